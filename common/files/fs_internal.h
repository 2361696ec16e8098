// What the file-system files share among themselves.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "common/core/com.h"
#include "common/files/fs.h"
#include "common/mpq/mpq.h"
#include "common/core/recursive_lock.h"

extern char fs_share_dir[MAX_OSPATH];
extern char fs_home_dir[MAX_OSPATH];
extern recursive_lock_t fs_lock;

// A game directory. The per-user directory (user) answers every name only
// for the user's own configuration reads (FS_HideMapSources); for every
// other read, whose names may come from a server, a map or another player,
// it answers only for its "Maps" folder, so the user's own files are never
// readable by such a name.
struct fs_game_dir_t {
  char path[MAX_OSPATH];
  bool user;
};
extern fs_game_dir_t fs_game_dirs[MAX_GAME_DIRECTORIES];

// A mounted archive or the priority archive. While a use lasts (an open
// file, a search, a read in progress) the archive is not closed; one that
// left the tables meanwhile is closed when its last use ends.
struct fs_archive_ref_t {
  mpq_archive_t *archive;
  char name[MAX_OSPATH];  // the path it was opened from
  bool owned;             // opened by the file system, closed by it
  bool in_slot;
  bool is_priority;
  int uses;
  int waiters;
};
extern fs_archive_ref_t *fs_archives[MAX_ARCHIVES];
extern fs_archive_ref_t *fs_priority;

struct fs_map_source_t {
  char archive[MAX_OSPATH];  // base name of the mounted archive
  char catalog[MAX_OSPATH];
  char virtual_prefix[MAX_OSPATH];
  char member_prefix[MAX_OSPATH];
};
extern fs_map_source_t fs_map_sources[MAX_MAP_SOURCES];
extern int fs_map_source_count;

// Uses are registered under fs_lock while the archive is in the tables.
void FS_UseArchive(fs_archive_ref_t *ref, const void *key);
// Ends a use in two steps, so the key (a handle) can be freed in between
// without another thread's new handle at the same address mixing them up.
fs_archive_ref_t *FS_TakeUse(const void *key);
void FS_DropUse(fs_archive_ref_t *ref);
// The mounted archive with this base name, searched from slot 63 down
// (under fs_lock).
fs_archive_ref_t *FS_MountedArchiveByBase(const char *base);
// Opens a member of an archive in the tables and registers its use.
mpq_file_t *FS_OpenInArchive(fs_archive_ref_t *ref, const char *name);

struct fs_opened_t {
  mpq_file_t *file;
  bool from_priority;
};
// The layered open; the caller holds fs_lock and closes with FS_CloseFile.
bool FS_OpenFileLayered(const char *name, bool allow_priority, fs_opened_t *out);

bool FS_IsDirectory(const char *path);
bool FS_MapSourcesHidden();
void FS_AddUserGameDirectory(const char *path);
// The disk path of a game path in one game directory, or false when that
// directory may not answer it (unsafe path, outside the maps of the
// per-user directory in a read that is not the user's own, inside the save
// directory, too long).
bool FS_GameDirPath(const fs_game_dir_t &dir, const char *name, char *buffer, size_t size);
void FS_ForgetSaveDirectory();
// The file name of a save in the save directory ("name.sav"), for every
// name a save may have; its binding is named after it.
bool FS_SaveFileName(const char *name, char *buffer, size_t size);

// An owned file descriptor.
class fs_fd {
 public:
  fs_fd() = default;
  explicit fs_fd(int fd) : fd_(fd) {}
  ~fs_fd() { reset(); }
  fs_fd(fs_fd &&other) noexcept : fd_(other.release()) {}
  fs_fd &operator=(fs_fd &&other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  fs_fd(const fs_fd &) = delete;
  fs_fd &operator=(const fs_fd &) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);
  // Closes and reports whether the close went well.
  bool close_checked();

 private:
  int fd_ = -1;
};

// Under the save directory every path is opened one component at a time,
// as a directory, without following links and with close-on-exec.
// create makes a missing directory first (mode 0700). -1 with errno set.
int FS_OpenDirAt(int parent, const char *name, bool create);
// Opens each '/'-separated component of a relative path below parent.
int FS_OpenDirPathAt(int parent, const char *relative, bool create);
// The save directory itself (-1 when there is none).
int FS_OpenSaveDirectory();
// 0 missing, 1 regular file, -1 anything else (links included) or an error.
int FS_RegularOrMissingAt(int dir, const char *name);
bool FS_RandomBytes(void *out, size_t size);
void FS_RandomHex(char *out, size_t bytes);  // out holds 2 * bytes + 1
bool FS_WriteAll(int fd, const void *data, size_t size);
// Reads up to size bytes; the count read, -1 on an error.
ssize_t FS_ReadUpTo(int fd, void *data, size_t size);
bool FS_SyncDirectory(int dir);

// The live tree of the session's script storage.
int FS_OpenLiveRoot(bool create);
bool FS_LiveRootPath(char *buffer, size_t size);
// The session identity, made when asked for and missing (empty on failure).
const char *FS_SessionIdentity(bool make);
bool FS_AdoptNewSessionIdentity(int campaigns);
// Checks a tree as FS_CheckpointTreeHasData does and adds up its files.
int FS_CheckpointTreeScan(int directory, int depth, const char *top, fs_copy_budget_t *totals);
// The map file names a map source's catalog lists, one a line.
void FS_CatalogMapNames(const char *text, size_t length, fs_name_callback_t callback, void *user);
// A binding line: "KELSCOPE2", the checkpoint id (id holds 33 bytes), the
// save's size and hash; nothing but white space after them.
bool FS_ParseBindingLine(const char *text, size_t length, char *id, uint64_t *size, uint64_t *hash);
// Inflates a compressed checkpoint file (magic and gzip stream) from in to
// out, at most limit bytes; false unless the stream ends with the file.
bool FS_CheckpointInflate(int in, int out, uint64_t limit, uint64_t *written);
// Names of the save directory's script folders.
constexpr const char *FS_SCRIPT_DIR = "script";
constexpr const char *FS_CHECKPOINTS_DIR = "checkpoints";
constexpr const char *FS_BINDINGS_DIR = "bindings";
constexpr const char *FS_CAMPAIGNS_DIR = "campaigns";
constexpr const char *FS_LIVE_DIR = "live";
