// What the file-system files share among themselves.
#pragma once

#include <cstddef>

#include "common/com.h"
#include "common/fs.h"
#include "common/recursive_lock.h"

extern char fs_share_dir[MAX_OSPATH];
extern char fs_home_dir[MAX_OSPATH];
extern char fs_game_dirs[MAX_GAME_DIRECTORIES][MAX_OSPATH];
extern recursive_lock_t fs_lock;

bool FS_IsDirectory(const char *path);
bool FS_GamePathSafe(const char *name);
bool FS_ResolveLoosePath(const char *name, char *buffer, size_t size);
bool FS_FileExists(const char *name);
bool FS_MapSourcesHidden();
bool FS_MakeDirectories(const char *path);
