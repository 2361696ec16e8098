// The file system: game directories, archives and loose files, map lists,
// and the per-user directory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/mpq.h"

constexpr int MAX_GAME_DIRECTORIES = 16;
constexpr int MAX_ARCHIVES = 64;

enum { FS_MAP_FOUND = 0, FS_MAP_MISSING = 1, FS_MAP_AMBIGUOUS = 2 };

// Directories.
void FS_SetShareDirectory(const char *path);
bool FS_SetHomeDirectory(const char *path);
const char *FS_BasePath();
const char *FS_HomePath();
void FS_UserPath(const char *name, char *buffer, size_t size);
void FS_ConfigPath(const char *name, char *buffer, size_t size);
void FS_Init();
void FS_Shutdown();
void FS_AddGameDirectory(const char *path);
bool FS_AddDataDirectory(const char *path);
int FS_GameDirectories(char (*out)[256], int max);
// Name of archive slot i (0..63), or null for an empty slot.
const char *FS_ArchiveName(int slot);

// Reading. Buffers come from MemAlloc with a NUL after the data.
extern "C" void *FS_ReadFile(const char *name, uint32_t *length);
extern "C" void FS_FreeFile(void *buffer);
// While set on this thread, reads skip the map's own archive and map
// sources: configuration files never come from a map.
bool FS_HideMapSources(bool hide);

// Paths.
bool FS_PathHasExtension(const char *path, const char *extension);
void FS_NormalizePath(const char *name, char *buffer);
void FS_MakeDiskPath(const char *directory, const char *name, char *buffer);
const char *BaseNamePtr(const char *path);

// Search, map list and user maps.
struct fs_find_t;
fs_find_t *FS_FindFirstFile(const char *pattern, mpq_find_data_t *data);
bool FS_FindNextFile(fs_find_t *handle, mpq_find_data_t *data);
void FS_FindClose(fs_find_t *handle);
bool FS_IsMapPath(const char *path);
uint32_t FS_ListMaps(void (*callback)(const char *path, void *user), void *user);
int FS_ResolveMapPath(const char *argument, char *buffer, size_t size);
bool FS_MapBaseEquals(const char *path, const char *name);
void FS_AddUserMapsDirectory();

// Script storage of the current session.
void FS_ResetScriptSaveScope();
