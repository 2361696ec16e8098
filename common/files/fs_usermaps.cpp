// Maps in the per-user directory: downloaded maps and the editor's maps.
// A download is written to "<map>.part" and renamed over the map only once
// it is complete and on disk.
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/files/fs.h"
#include "common/files/fs_internal.h"

constexpr size_t USER_MAP_PATH_MAX = 224;

void FS_AddUserMapsDirectory() {
  if (!fs_home_dir[0]) return;
  char maps[MAX_OSPATH];
  if (snprintf(maps, sizeof(maps), "%s/Maps/Download", fs_home_dir) >= static_cast<int>(sizeof(maps))) return;
  // Only its maps answer game paths: the user's own files stay private.
  if (FS_CreateDirectoryPath(maps)) FS_AddGameDirectoryMapsOnly(fs_home_dir);
}

bool FS_UserMapPathValid(const char *path) {
  if (!path || strncasecmp(path, "Maps", 4) != 0 || (path[4] != '\\' && path[4] != '/')) return false;
  if (strlen(path) >= USER_MAP_PATH_MAX || strstr(path, "..") || !FS_IsMapPath(path)) return false;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(path); *p; p++)
    if (*p < ' ' || strchr(":*?\"<>|", *p)) return false;
  return true;
}

// The disk path of a user map and of its download, parent folders created.
static bool user_map_paths(const char *path, char *disk, char *part) {
  if (!FS_UserMapPathValid(path) || !fs_home_dir[0]) return false;
  int length = snprintf(disk, MAX_OSPATH, "%s/%s", fs_home_dir, path);
  if (length < 0 || length >= MAX_OSPATH) return false;
  for (char *p = disk + strlen(fs_home_dir); *p; p++)
    if (*p == '\\') *p = '/';
  if (snprintf(part, MAX_OSPATH, "%s.part", disk) >= MAX_OSPATH) return false;
  char parent[MAX_OSPATH];
  snprintf(parent, sizeof(parent), "%s", disk);
  char *slash = strrchr(parent, '/');
  if (!slash) return false;
  *slash = 0;
  return FS_CreateDirectoryPath(parent);
}

bool FS_UserMapDiskPath(const char *path, char *buffer, size_t size) {
  if (!buffer || size == 0) return false;
  buffer[0] = 0;
  char disk[MAX_OSPATH], part[MAX_OSPATH];
  if (!user_map_paths(path, disk, part) || strlen(disk) >= size) return false;
  snprintf(buffer, size, "%s", disk);
  return true;
}

FILE *FS_CreateUserMap(const char *path) {
  char disk[MAX_OSPATH], part[MAX_OSPATH];
  if (!user_map_paths(path, disk, part)) return nullptr;
  // A link planted at the download's name is not followed.
  int fd = open(part, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE *file = fdopen(fd, "wb");
  if (!file) close(fd);
  return file;
}

bool FS_CloseUserMap(const char *path, FILE *file, bool success) {
  char disk[MAX_OSPATH], part[MAX_OSPATH];
  bool paths = user_map_paths(path, disk, part);
  bool closed = false;
  if (file) {
    // On disk before the rename, so a crash leaves the old map or the new.
    bool flushed = fflush(file) == 0 && fsync(fileno(file)) == 0;
    closed = fclose(file) == 0 && flushed;
  }
  if (!paths) return false;
  // Renamed over the old map, never removing it first: a failing rename
  // keeps the map the user had.
  if (closed && success && rename(part, disk) == 0) return true;
  unlink(part);
  return false;
}
