// The search path: share and per-user directories, game directories and
// loose-file reads. Game paths use backslashes and ignore case; disk paths
// are built with '/'.
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/com.h"
#include "common/fs.h"
#include "common/fs_internal.h"
#include "common/recursive_lock.h"

char fs_share_dir[MAX_OSPATH];
char fs_home_dir[MAX_OSPATH];
char fs_game_dirs[MAX_GAME_DIRECTORIES][MAX_OSPATH];
recursive_lock_t fs_lock;
static thread_local bool fs_map_sources_hidden;

bool FS_IsDirectory(const char *path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void FS_SetShareDirectory(const char *path) {
  if (fs_share_dir[0] || !FS_IsDirectory(path) || strlen(path) >= sizeof(fs_share_dir)) return;
  snprintf(fs_share_dir, sizeof(fs_share_dir), "%s", path);
}

const char *FS_BasePath() { return fs_share_dir[0] ? fs_share_dir : "share"; }
const char *FS_HomePath() { return fs_home_dir; }

void FS_UserPath(const char *name, char *buffer, size_t size) {
  if (fs_home_dir[0])
    snprintf(buffer, size, "%s/%s", fs_home_dir, name);
  else
    snprintf(buffer, size, "%s/%s/%s", FS_BasePath(), GVN_GAME_DIR, name);
}

void FS_ConfigPath(const char *name, char *buffer, size_t size) { FS_UserPath(name, buffer, size); }

void FS_AddGameDirectory(const char *path) {
  if (!path || !*path) return;
  RecursiveLockGuard guard(fs_lock);
  for (auto &dir : fs_game_dirs)
    if (dir[0] && strcasecmp(dir, path) == 0) return;
  for (auto &dir : fs_game_dirs) {
    if (dir[0]) continue;
    snprintf(dir, sizeof(dir), "%s", path);
    fprintf(stderr, "Added game directory '%s'.\n", dir);
    return;
  }
}

void FS_Init() {
  char path[MAX_OSPATH];
  int length = snprintf(path, sizeof(path), "%s/%s", FS_BasePath(), GVN_GAME_DIR);
  if (length >= static_cast<int>(sizeof(path)))
    fprintf(stderr, "FS_Init: game directory path is too long: %s\n", path);
  else
    FS_AddGameDirectory(path);
  FS_AddGameDirectory(FS_BasePath());
}

void FS_Shutdown() {
  RecursiveLockGuard guard(fs_lock);
  memset(fs_game_dirs, 0, sizeof(fs_game_dirs));
}

bool FS_AddDataDirectory(const char *path) {
  if (!FS_IsDirectory(path)) return false;
  FS_AddGameDirectory(path);
  return true;
}

int FS_GameDirectories(char (*out)[256], int max) {
  int count = 0;
  for (auto &dir : fs_game_dirs) {
    if (!dir[0] || count >= max) continue;
    snprintf(out[count++], 256, "%s", dir);
  }
  return count;
}

const char *FS_ArchiveName(int) { return nullptr; }

bool FS_HideMapSources(bool hide) {
  bool previous = fs_map_sources_hidden;
  fs_map_sources_hidden = hide;
  return previous;
}

bool FS_MapSourcesHidden() { return fs_map_sources_hidden; }

// A game path names a file inside the game folders: no absolute path, no
// ".." and no empty component, so no map or server can reach outside them.
bool FS_GamePathSafe(const char *name) {
  if (!name || !*name || name[0] == '/' || name[0] == '\\') return false;
  const char *p = name;
  for (;;) {
    const char *end = p;
    while (*end && *end != '/' && *end != '\\') end++;
    size_t length = static_cast<size_t>(end - p);
    if (length == 0) return false;
    if (length == 2 && p[0] == '.' && p[1] == '.') return false;
    if (!*end) return true;
    p = end + 1;
  }
}

void FS_MakeDiskPath(const char *directory, const char *name, char *buffer) {
  int length = snprintf(buffer, 512, "%s/", directory);
  if (length < 0 || length >= 512) return;
  char *out = buffer + length;
  for (; *name && out < buffer + 511; name++) *out++ = *name == '\\' ? '/' : *name;
  *out = 0;
}

bool FS_PathHasExtension(const char *path, const char *extension) {
  if (!path || !extension) return false;
  size_t a = strlen(path), b = strlen(extension);
  return a >= b && strcasecmp(path + a - b, extension) == 0;
}

void FS_NormalizePath(const char *name, char *buffer) {
  size_t i = 0;
  for (; name[i] && i < 255; i++) buffer[i] = name[i] == '/' ? '\\' : name[i];
  buffer[i] = 0;
  if (name[i]) fprintf(stderr, "FS_NormalizePath: path truncated to %u bytes: %s\n", 255u, name);
}

const char *BaseNamePtr(const char *path) {
  if (!path) return nullptr;
  const char *base = path;
  for (const char *p = path; *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

static void *read_disk_file(const char *path, uint32_t *length) {
  FILE *file = fopen(path, "rb");
  if (!file) return nullptr;
  void *data = nullptr;
  struct stat st;
  if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 0x7fffffff) {
    size_t size = static_cast<size_t>(st.st_size);
    data = MemAlloc(size + 1);
    // A short read is a failed read, never data padded with zeros.
    if (data && fread(data, 1, size, file) != size) {
      MemFree(data);
      data = nullptr;
    }
    if (data && length) *length = static_cast<uint32_t>(size);
  }
  fclose(file);
  return data;
}

bool FS_ResolveLoosePath(const char *name, char *buffer, size_t size) {
  if (!FS_GamePathSafe(name)) return false;
  RecursiveLockGuard guard(fs_lock);
  for (auto &dir : fs_game_dirs) {
    if (!dir[0]) continue;
    char path[512];
    FS_MakeDiskPath(dir, name, path);
    struct stat st;
    if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) {
      snprintf(buffer, size, "%s", path);
      return true;
    }
  }
  return false;
}

extern "C" void *FS_ReadFile(const char *name, uint32_t *length) {
  if (length) *length = 0;
  char path[512];
  if (!FS_ResolveLoosePath(name, path, sizeof(path))) return nullptr;
  return read_disk_file(path, length);
}

extern "C" void FS_FreeFile(void *buffer) { MemFree(buffer); }

bool FS_FileExists(const char *name) {
  char path[512];
  return FS_ResolveLoosePath(name, path, sizeof(path));
}
