// Maps in the per-user directory: downloaded maps and the editor's maps.
// A download is written to "<map>.part" and renamed over the map only once
// it is complete and on disk; what a killed download left is swept away at
// the next start.
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/files/fs.h"
#include "common/files/fs_internal.h"

constexpr size_t USER_MAP_PATH_MAX = 224;

void FS_AddUserMapsDirectory() {
  if (!fs_home_dir[0]) return;
  char maps[MAX_OSPATH];
  if (snprintf(maps, sizeof(maps), "%s/Maps/Download", fs_home_dir) >= static_cast<int>(sizeof(maps))) return;
  // Its maps answer every read; its other files only the user's own
  // configuration reads, so they stay private to servers and maps.
  // A folder that cannot be written still lends its maps.
  if (FS_CreateDirectoryPath(maps) || FS_IsDirectory(fs_home_dir)) FS_AddUserGameDirectory(fs_home_dir);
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

// A download holds an exclusive lock on its ".part" for as long as it
// writes: the start-up sweep of another process leaves it alone, and two
// downloads of one map never write into one file.
FILE *FS_CreateUserMap(const char *path) {
  char disk[MAX_OSPATH], part[MAX_OSPATH];
  if (!user_map_paths(path, disk, part)) return nullptr;
  for (int attempt = 0; attempt < 3; attempt++) {
    // A link planted at the download's name is not followed.
    int fd = open(part, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Another process's start-up sweep may have taken the folder away
    // just after it was made: it is made again.
    if (fd < 0 && errno == ENOENT && user_map_paths(path, disk, part)) continue;
    if (fd < 0) return nullptr;
    struct stat opened, named;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      usleep(10000);  // a sweep holds it a moment; a download holds it long
      continue;
    }
    // The name may have been swept away between the open and the lock.
    if (fstat(fd, &opened) != 0 || lstat(part, &named) != 0 || opened.st_ino != named.st_ino ||
        opened.st_dev != named.st_dev) {
      close(fd);
      continue;
    }
    FILE *file = ftruncate(fd, 0) == 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) close(fd);
    return file;
  }
  return nullptr;
}

bool FS_CloseUserMap(const char *path, FILE *file, bool success) {
  char disk[MAX_OSPATH], part[MAX_OSPATH];
  bool paths = user_map_paths(path, disk, part);
  // On disk before the rename, so a crash leaves the old map or the new.
  bool flushed = file && fflush(file) == 0 && fsync(fileno(file)) == 0;
  // Renamed, or removed, while the lock still holds: a sweep never takes a
  // finished download. Renamed over the old map, never removing it first,
  // so a failing rename keeps the map the user had.
  bool placed = paths && success && flushed && rename(part, disk) == 0;
  if (paths && !placed) unlink(part);
  // What fclose could still fail on was already synced.
  if (file) fclose(file);
  return placed;
}

// A name the engine gives a map while it downloads: the map's own name
// with ".part" added. Other ".part" files under Maps are the user's.
static bool download_part_name(const char *name) {
  size_t length = strlen(name);
  if (length <= 5 || strcmp(name + length - 5, ".part") != 0) return false;
  std::string map(name, length - 5);
  return FS_IsMapPath(map.c_str());
}

// The folder of a map-site download: one the map browser made for one map,
// directly in Maps/tessary.
static bool map_site_folder(const char *maps, const char *folder) {
  size_t length = strlen(maps);
  if (strncmp(folder, maps, length) != 0 || strncmp(folder + length, "/tessary/", 9) != 0) return false;
  const char *name = folder + length + 9;
  return *name && !strchr(name, '/');
}

static const char *sweep_root;

// The sweep's walk: a download ".part" whose lock it gets is no download's
// any more.
static int sweep_part(const char *name, const struct stat *info, int type, struct FTW *) {
  if (type != FTW_F || !S_ISREG(info->st_mode) || !download_part_name(name)) return 0;
  if (!FS_RemoveUnheldAt(AT_FDCWD, name, info)) return 0;
  fprintf(stderr, "FS: removed the unfinished download %s\n", name);
  // The folder the map browser made for it goes too once it is empty
  // (rmdir takes only an empty one).
  std::string folder(name, static_cast<size_t>(strrchr(name, '/') - name));
  if (map_site_folder(sweep_root, folder.c_str()) && rmdir(folder.c_str()) == 0)
    fprintf(stderr, "FS: removed the empty download folder %s\n", folder.c_str());
  return 0;
}

void FS_ClearStaleUserMapParts() {
  if (!fs_home_dir[0]) return;
  char maps[MAX_OSPATH];
  if (snprintf(maps, sizeof(maps), "%s/Maps", fs_home_dir) >= static_cast<int>(sizeof(maps))) return;
  sweep_root = maps;
  nftw(maps, sweep_part, 16, FTW_PHYS);
  sweep_root = nullptr;
}
