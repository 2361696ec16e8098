// The file system: the share and per-user directories, game directories,
// mounted archives and the priority archive, layered reads and streams,
// searches and map lists, user maps, saves, script storage and checkpoints.
//
// Game paths use backslashes and are compared without regard to case; disk
// paths are built with '/' from a game directory and the game path.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "common/api/asset_api.h"
#include "common/mpq/mpq.h"

struct mpq_archive_t;
struct mpq_file_t;

constexpr int MAX_GAME_DIRECTORIES = 16;
constexpr int MAX_ARCHIVES = 64;
constexpr int MAX_MAP_SOURCES = 32;

enum { FS_MAP_FOUND = 0, FS_MAP_MISSING = 1, FS_MAP_AMBIGUOUS = 2 };


// A whole file read piece by piece: from an archive member or from disk.
struct fs_stream_t {
  mpq_file_t *archive_file;  // exactly one of the two is set on an open stream
  FILE *disk_file;
  uint32_t size;
};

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
// Copies the game directories; takes no lock (start-up sets them).
int FS_GameDirectories(char (*out)[256], int max);
bool FS_ResolveLoosePath(const char *name, char *buffer, size_t size);
bool FS_LooseFileTime(const char *name, time_t *time);
// Each entry of one disk folder but "." and "..". A link to a folder is
// reported as neither folder nor file, so walks never enter it.
typedef void (*fs_disk_entry_callback_t)(const char *name, const char *path, bool is_directory, bool is_file,
                                         void *user);
void FS_ForEachDiskEntry(const char *directory, fs_disk_entry_callback_t callback, void *user);
bool FS_CreateDirectoryPath(const char *path);
bool FS_DirectoryExists(const char *path);

// Path utilities.
bool FS_PathHasExtension(const char *path, const char *extension);
bool FS_IsFontPath(const char *name);
void FS_NormalizePath(const char *name, char *buffer);
void FS_MakeDiskPath(const char *directory, const char *name, char *buffer);
int FS_ComparePaths(const char *a, const char *b);
// A game path that stays inside the game folders: relative, no "..", no
// empty component.
bool FS_GamePathSafe(const char *name);
extern "C" const char *BaseNamePtr(const char *path);
extern "C" void TrimEdgeSlashes(char *path);

// Archives.
mpq_archive_t *FS_AddArchive(const char *path);
void FS_RemoveArchive(mpq_archive_t *archive);
bool FS_IsArchiveMounted(const char *name);
// Name of archive slot i (0..63), or null for an empty slot.
const char *FS_ArchiveName(int slot);
bool FS_ArchiveFileVisible(const char *archive_path, const char *name);
// The priority archive stays the caller's. Replacing it waits until reads
// on other threads that use the old one have ended, so the caller may close
// the old archive as soon as this returns.
void FS_SetPriorityArchive(mpq_archive_t *archive);
mpq_archive_t *FS_GetPriorityArchive();
void FS_RegisterArchiveMapSource(const char *archive, const char *catalog, const char *virtual_prefix,
                                 const char *member_prefix);
// While set on this thread, reads are the user's own configuration reads:
// they skip the map's own archive, map sources and archives nested in loose
// files (configuration never comes from a map), and the per-user directory
// answers every name in them, not only its maps.
bool FS_HideMapSources(bool hide);

// Reading. Buffers come from MemAlloc with a NUL after the data, not counted
// in the length, and are freed with FS_FreeFile.
mpq_file_t *FS_OpenFile(const char *name);
// Closes a handle of FS_OpenFile (never SFileCloseFile on such a handle: the
// file system keeps the archive alive until this).
void FS_CloseFile(mpq_file_t *file);
bool FS_FileExists(const char *name);
extern "C" void *FS_ReadFile(const char *name, uint32_t *length);
extern "C" int FS_ReadFileQ3(const char *name, void **buffer);
void *FS_ReadPriorityFile(const char *name, uint32_t *length);
void *FS_ReadLooseFile(const char *name, uint32_t *length, uint32_t extra);
// The same two reads; refused tells a file that is there but was not read
// (too large, damaged, no regular file, unreadable), its reason said.
void *FS_ReadFileOrSay(const char *name, uint32_t *length, bool *refused);
void *FS_ReadLooseFileOrSay(const char *name, uint32_t *length, uint32_t extra, bool *refused);
int FS_ReadFileAll(const char *name, fs_file_callback_t callback, void *user);
bool FS_ExtractFile(const char *name, const char *disk_path);
extern "C" void *FS_MmapFile(const char *name, uint32_t *length);
extern "C" void FS_MunmapFile(void *data);
extern "C" void FS_FreeFile(void *buffer);
int PF_TextRemoveBom(char *text);
bool PF_AccessAsset(const char *name, int kind, fs_asset_request_t *request);

// Streams.
bool FS_OpenStream(const char *name, fs_stream_t *stream);
bool FS_ReadStream(fs_stream_t *stream, uint32_t offset, void *buffer, uint32_t length);
bool FS_CrcStream(fs_stream_t *stream, uint32_t *crc);
void FS_CloseStream(fs_stream_t *stream);

// Search, map list and user maps.
struct fs_find_t;
fs_find_t *FS_FindFirstFile(const char *pattern, mpq_find_data_t *data);
bool FS_FindNextFile(fs_find_t *handle, mpq_find_data_t *data);
void FS_FindClose(fs_find_t *handle);
bool FS_IsMapPath(const char *path);
uint32_t FS_ListMaps(fs_name_callback_t callback, void *user);
int FS_ResolveMapPath(const char *argument, char *buffer, size_t size);
bool FS_MapBaseEquals(const char *path, const char *name);
int FS_CompareMapPaths(const char *a, const char *b);
int PF_VisitCatalog(int kind, fs_name_callback_t callback, void *user);
void FS_AddUserMapsDirectory();
bool FS_UserMapPathValid(const char *path);
bool FS_UserMapDiskPath(const char *path, char *buffer, size_t size);
FILE *FS_CreateUserMap(const char *path);
bool FS_CloseUserMap(const char *path, FILE *file, bool success);
// Removes every ".part" under the user's Maps that no download holds.
void FS_ClearStaleUserMapParts();

// Saves.
// A save name is one file name: not empty, "." or "..", no separator.
bool FS_SaveNameValid(const char *name);
// The longest save file name (with ".sav") beside which the control
// groups, the campaign storage binding and their temporaries, the longest
// of them ".<file>.<session>.tmp", still have names the system takes.
constexpr size_t FS_SAVE_FILE_NAME_MAX = 255 - 38;
void FS_SavePath(const char *name, char *buffer, size_t size);
uint32_t FS_VisitSaveNames(fs_name_callback_t callback, void *user);
uint32_t FS_ListSaves(char *buffer, size_t size);
bool FS_DeleteSave(const char *name);
// The save directory, found on first use; empty when there is none.
const char *FS_SaveDirectory();
// Removes the temporaries of saves and bindings that no process writes.
void FS_ClearStaleSaveTemporaries();
// Temporaries several processes may meet (one per-user directory): a writer
// creates one exclusively and holds a flock on it while it writes; a sweep
// removes only one whose lock it gets, seen as the file listed.
int FS_CreateHeldAt(int dir, const char *name, mode_t mode);
bool FS_RemoveUnheldAt(int dir, const char *name, const struct stat *seen);

// Script storage of the current play session.
const char *FS_ScriptScopeIdentity();
void FS_ResetScriptSaveScope();
bool FS_ScriptComponent(const char *text, size_t length);
bool FS_ParseScriptName(const char *name, bool directory, char *scope, size_t scope_size, char *file,
                        size_t file_size);
bool FS_ScriptSavePath(const char *name, char *buffer, size_t size);
bool FS_ScriptSaveExists(const char *name);
bool FS_ScriptCachePath(const char *name, char *buffer, size_t size);
bool FS_ScriptCacheReadPath(const char *name, char *buffer, size_t size);
bool FS_ScriptCopySave(const char *from, const char *to);
bool FS_ScriptRenameDirectory(const char *from, const char *to);
bool FS_ScriptRemoveDirectory(const char *name);
bool PF_StoragePath(int area, int access, const char *name, char *buffer, size_t size);
bool PF_EditStorage(int area, int operation, const char *name, const char *second);

// Checkpoints of script storage bound to named saves.
constexpr uint32_t CHECKPOINT_MAX_FILES = 2048;
constexpr uint64_t CHECKPOINT_MAX_BYTES = 512ull * 1024 * 1024;
struct fs_copy_budget_t {
  uint32_t files;
  uint64_t bytes;
};
bool FS_BindScriptSaveScope(const char *save_name);
bool FS_RestoreScriptSaveScope(const char *save_name);
bool FS_UnbindScriptSaveScope(const char *save_name);
void FS_ScopeCollectOrphans();
void FS_ScopeClearTemporaries();
// The tree functions work on open directories (descriptors).
int FS_CheckpointTreeHasData(int directory, int depth, const char *top);
bool FS_CheckpointCopyTree(int source, int destination, int depth, const char *top, fs_copy_budget_t *budget,
                           bool compress);
bool FS_CheckpointRemoveTree(int directory);
