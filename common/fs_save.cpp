// The per-user directory and what lives under it.
#include <errno.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "common/fs.h"
#include "common/fs_internal.h"

// Creates a directory and its parents (mode 0700 for what is new).
bool FS_MakeDirectories(const char *path) {
  char partial[MAX_OSPATH];
  if (!path || !*path || strlen(path) >= sizeof(partial)) return false;
  snprintf(partial, sizeof(partial), "%s", path);
  for (char *p = partial + 1; *p; p++) {
    if (*p != '/') continue;
    *p = 0;
    if (mkdir(partial, 0700) != 0 && errno != EEXIST) return false;
    *p = '/';
  }
  if (mkdir(partial, 0700) != 0 && errno != EEXIST) return false;
  return FS_IsDirectory(partial);
}

bool FS_SetHomeDirectory(const char *path) {
  if (!FS_MakeDirectories(path)) return false;
  FS_ResetScriptSaveScope();
  snprintf(fs_home_dir, sizeof(fs_home_dir), "%s", path);
  return true;
}

void FS_ResetScriptSaveScope() {}

void FS_AddUserMapsDirectory() {
  if (!fs_home_dir[0]) return;
  char maps[MAX_OSPATH];
  if (snprintf(maps, sizeof(maps), "%s/Maps/Download", fs_home_dir) >= static_cast<int>(sizeof(maps))) return;
  if (FS_MakeDirectories(maps)) FS_AddGameDirectory(fs_home_dir);
}
