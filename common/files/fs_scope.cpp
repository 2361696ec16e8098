// Binding a named save to a checkpoint of the script storage, restoring it
// when the save is loaded, and sweeping checkpoints nobody names any more.
// Processes that share the per-user directory take turns through a flock
// on ".storage.lock" in the bindings folder.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/files/fs.h"
#include "common/files/fs_internal.h"

constexpr uint64_t SAVE_MAX_BYTES = 536870912;
constexpr size_t BINDING_MAX = 158;
constexpr time_t ORPHAN_AGE = 604800;
constexpr int ORPHANS_PER_SWEEP = 8;
constexpr size_t PIECE = 65536;

namespace {

bool is_hex_id(const char *text, size_t length) {
  if (strlen(text) != length) return false;
  for (size_t i = 0; i < length; i++)
    if (!isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

int open_script_dir(const char *name, bool create) {
  fs_fd save(FS_OpenSaveDirectory());
  if (!save.ok()) return -1;
  fs_fd script(FS_OpenDirAt(save.get(), FS_SCRIPT_DIR, create));
  if (!script.ok()) return -1;
  return FS_OpenDirAt(script.get(), name, create);
}

// The flock on ".storage.lock", held while the object lives.
class scope_lock {
 public:
  scope_lock(int bindings, bool exclusive) {
    fd_.reset(openat(bindings, ".storage.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd_.ok()) return;
    int result;
    do result = flock(fd_.get(), exclusive ? LOCK_EX : LOCK_SH);
    while (result != 0 && errno == EINTR);
    held_ = result == 0;
  }
  ~scope_lock() {
    if (held_) flock(fd_.get(), LOCK_UN);
  }
  bool held() const { return held_; }

 private:
  fs_fd fd_;
  bool held_ = false;
};

struct fingerprint {
  uint64_t size;
  uint64_t hash;
};

// Size and FNV-1a hash of a save file, which must be a regular file.
bool fingerprint_save(const char *file, fingerprint *out) {
  fs_fd dir(FS_OpenSaveDirectory());
  if (!dir.ok()) return false;
  fs_fd save(openat(dir.get(), file, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!save.ok() || fstat(save.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > SAVE_MAX_BYTES)
    return false;
  uint64_t hash = 0xcbf29ce484222325ull, size = 0;
  std::vector<unsigned char> piece(PIECE);
  for (;;) {
    ssize_t got = FS_ReadUpTo(save.get(), piece.data(), piece.size());
    if (got < 0) return false;
    if (got == 0) break;
    for (ssize_t i = 0; i < got; i++) {
      hash ^= piece[static_cast<size_t>(i)];
      hash *= 0x100000001b3ull;
    }
    size += static_cast<uint64_t>(got);
    if (size > SAVE_MAX_BYTES) return false;
  }
  out->size = size;
  out->hash = hash;
  return true;
}

// Reads a binding file: up to 159 bytes; -1 when it cannot be opened.
ssize_t read_binding(int bindings, const char *name, char *text) {
  fs_fd file(openat(bindings, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.ok()) return -1;
  ssize_t got = FS_ReadUpTo(file.get(), text, BINDING_MAX + 1);
  if (got >= 0) text[got] = 0;
  return got;
}

bool remove_checkpoint(int checkpoints, const char *id) {
  fs_fd dir(FS_OpenDirAt(checkpoints, id, false));
  bool emptied = dir.ok() && FS_CheckpointRemoveTree(dir.get());
  dir.reset();
  return unlinkat(checkpoints, id, AT_REMOVEDIR) == 0 && emptied;
}

// The sweep, with the exclusive lock held.
void collect_orphans(int bindings) {
  fs_fd checkpoints(open_script_dir(FS_CHECKPOINTS_DIR, false));
  if (!checkpoints.ok()) return;
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec <= ORPHAN_AGE) return;

  // What the bindings name; a binding that cannot be read or is too long
  // keeps every checkpoint, since it might name any of them.
  std::vector<std::string> lines;
  bool keep_all = false;
  {
    int listing = openat(bindings, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *d = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!d) {
      if (listing >= 0) close(listing);
      return;
    }
    while (dirent *entry = readdir(d)) {
      if (!FS_PathHasExtension(entry->d_name, ".scope") || strcasecmp(entry->d_name, ".scope") == 0) continue;
      char text[BINDING_MAX + 2];
      ssize_t got = read_binding(bindings, entry->d_name, text);
      if (got < 0 || static_cast<size_t>(got) > BINDING_MAX) {
        keep_all = true;
        break;
      }
      lines.emplace_back(text, static_cast<size_t>(got));
    }
    closedir(d);
  }
  if (keep_all) return;

  std::vector<std::string> orphans;
  {
    int listing = openat(checkpoints.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *d = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!d) {
      if (listing >= 0) close(listing);
      return;
    }
    while (dirent *entry = readdir(d)) {
      if (!is_hex_id(entry->d_name, 32)) continue;
      struct stat st;
      if (fstatat(checkpoints.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
      if (st.st_mtime > now.tv_sec - ORPHAN_AGE) continue;
      std::string prefix = std::string("KELSCOPE2 ") + entry->d_name;
      bool named = false;
      for (const std::string &line : lines) named = named || line.compare(0, prefix.size(), prefix) == 0;
      if (!named) orphans.emplace_back(entry->d_name);
    }
    closedir(d);
  }
  int removed = 0;
  for (const std::string &id : orphans) {
    if (removed == ORPHANS_PER_SWEEP) break;
    remove_checkpoint(checkpoints.get(), id.c_str());
    removed++;
  }
}

// Makes the checkpoint and writes the binding, with the exclusive lock held.
bool bind_locked(int bindings, int live, const char *file) {
  fingerprint print;
  if (!fingerprint_save(file, &print)) return false;
  char binding[MAX_OSPATH];
  if (snprintf(binding, sizeof(binding), "%s.scope", file) >= static_cast<int>(sizeof(binding))) return false;
  if (unlinkat(bindings, binding, 0) != 0 && errno != ENOENT) return false;

  // A tree over the budget fails before anything is copied.
  fs_copy_budget_t totals{0, 0};
  if (FS_CheckpointTreeScan(live, 0, "", &totals) < 0 || totals.files > CHECKPOINT_MAX_FILES ||
      totals.bytes > CHECKPOINT_MAX_BYTES)
    return false;

  fs_fd checkpoints(open_script_dir(FS_CHECKPOINTS_DIR, true));
  if (!checkpoints.ok()) return false;
  char id[33] = "";
  for (int attempt = 0; attempt < 8; attempt++) {
    FS_RandomHex(id, 16);
    if (!id[0]) return false;
    if (mkdirat(checkpoints.get(), id, 0700) == 0) break;
    if (errno != EEXIST || attempt == 7) return false;
  }
  {
    fs_fd checkpoint(FS_OpenDirAt(checkpoints.get(), id, false));
    fs_copy_budget_t budget{0, 0};
    bool copied =
        checkpoint.ok() && FS_CheckpointCopyTree(live, checkpoint.get(), 0, "", &budget, true) &&
        FS_SyncDirectory(checkpoints.get());
    if (!copied) {
      checkpoint.reset();
      remove_checkpoint(checkpoints.get(), id);
      return false;
    }
  }

  char line[BINDING_MAX + 1];
  int length = snprintf(line, sizeof(line), "KELSCOPE2 %s %016llx %016llx\n", id,
                        static_cast<unsigned long long>(print.size), static_cast<unsigned long long>(print.hash));
  char temp[MAX_OSPATH];
  if (length <= 0 || length > static_cast<int>(BINDING_MAX) ||
      snprintf(temp, sizeof(temp), ".%s.%s.tmp", file, FS_SessionIdentity(false)) >= static_cast<int>(sizeof(temp)))
    return false;
  fs_fd out(openat(bindings, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.ok()) return false;
  bool ok = FS_WriteAll(out.get(), line, static_cast<size_t>(length)) && fsync(out.get()) == 0;
  ok = out.close_checked() && ok;
  ok = ok && renameat(bindings, temp, bindings, binding) == 0;
  if (!ok) {
    unlinkat(bindings, temp, 0);
    return false;
  }
  return FS_SyncDirectory(bindings);
}

bool unbind_file(const char *file) {
  fs_fd bindings(open_script_dir(FS_BINDINGS_DIR, false));
  if (!bindings.ok()) return errno == ENOENT;
  scope_lock lock(bindings.get(), true);
  if (!lock.held()) return false;
  char binding[MAX_OSPATH];
  if (snprintf(binding, sizeof(binding), "%s.scope", file) >= static_cast<int>(sizeof(binding))) return false;
  bool removed = unlinkat(bindings.get(), binding, 0) == 0 || errno == ENOENT;
  if (removed) FS_SyncDirectory(bindings.get());
  collect_orphans(bindings.get());
  return removed;
}

// Checks the binding against the save and copies its checkpoint into a
// new live tree, with the shared lock held.
bool restore_locked(int bindings, const char *file) {
  fingerprint print;
  if (!fingerprint_save(file, &print)) return false;
  char binding[MAX_OSPATH], text[BINDING_MAX + 2];
  if (snprintf(binding, sizeof(binding), "%s.scope", file) >= static_cast<int>(sizeof(binding))) return false;
  ssize_t got = read_binding(bindings, binding, text);
  char id[33];
  uint64_t size = 0, hash = 0;
  if (got < 0 || !FS_ParseBindingLine(text, static_cast<size_t>(got), id, &size, &hash)) return false;
  if (size != print.size || hash != print.hash) return false;

  fs_fd checkpoints(open_script_dir(FS_CHECKPOINTS_DIR, false));
  fs_fd checkpoint(checkpoints.ok() ? FS_OpenDirAt(checkpoints.get(), id, false) : -1);
  if (!checkpoint.ok()) return false;
  fs_fd save(FS_OpenSaveDirectory());
  fs_fd campaigns(save.ok() ? FS_OpenDirAt(save.get(), FS_CAMPAIGNS_DIR, true) : -1);
  if (!campaigns.ok() || !FS_AdoptNewSessionIdentity(campaigns.get())) return false;
  fs_fd live(FS_OpenLiveRoot(true));
  fs_copy_budget_t budget{0, 0};
  if (!live.ok() || !FS_CheckpointCopyTree(checkpoint.get(), live.get(), 0, "", &budget, false)) {
    live.reset();
    FS_ResetScriptSaveScope();
    return false;
  }
  return true;
}

}  // namespace

bool FS_ParseBindingLine(const char *text, size_t length, char *id, uint64_t *size, uint64_t *hash) {
  if (length < 1 || length > BINDING_MAX || memchr(text, 0, length)) return false;
  char line[BINDING_MAX + 1];
  memcpy(line, text, length);
  line[length] = 0;
  char trailing;
  unsigned long long read_size = 0, read_hash = 0;
  if (sscanf(line, "KELSCOPE2 %32s %llx %llx %c", id, &read_size, &read_hash, &trailing) != 3) return false;
  if (!is_hex_id(id, 32)) return false;
  *size = read_size;
  *hash = read_hash;
  return true;
}

bool FS_BindScriptSaveScope(const char *save_name) {
  char file[MAX_OSPATH];
  if (!FS_SaveFileName(save_name, file, sizeof(file))) return false;
  int has_data = 0;
  fs_fd live;
  if (*FS_SessionIdentity(false)) {
    live.reset(FS_OpenLiveRoot(false));
    if (!live.ok() && errno != ENOENT) return false;
    if (live.ok()) has_data = FS_CheckpointTreeHasData(live.get(), 0, "");
  }
  // A tree that cannot be kept leaves the save without a binding, as any
  // failed bind does: the old one belongs to the save as it was before.
  if (has_data < 0) {
    unbind_file(file);
    return false;
  }
  if (has_data == 0) return unbind_file(file);

  fs_fd bindings(open_script_dir(FS_BINDINGS_DIR, true));
  if (!bindings.ok()) return false;
  scope_lock lock(bindings.get(), true);
  if (!lock.held()) return false;
  bool bound = bind_locked(bindings.get(), live.get(), file);
  if (bound) collect_orphans(bindings.get());
  return bound;
}

bool FS_UnbindScriptSaveScope(const char *save_name) {
  char file[MAX_OSPATH];
  // A name that cannot be bound has no binding.
  if (!FS_SaveFileName(save_name, file, sizeof(file))) return true;
  return unbind_file(file);
}

bool FS_RestoreScriptSaveScope(const char *save_name) {
  FS_ResetScriptSaveScope();
  char file[MAX_OSPATH];
  if (!FS_SaveFileName(save_name, file, sizeof(file))) return false;
  fs_fd bindings(open_script_dir(FS_BINDINGS_DIR, false));
  if (!bindings.ok()) return false;
  scope_lock lock(bindings.get(), false);
  if (!lock.held()) return false;
  return restore_locked(bindings.get(), file);
}

void FS_ScopeCollectOrphans() {
  fs_fd bindings(open_script_dir(FS_BINDINGS_DIR, false));
  if (!bindings.ok()) return;
  scope_lock lock(bindings.get(), true);
  if (lock.held()) collect_orphans(bindings.get());
}

void FS_ScopeClearTemporaries() {
  fs_fd bindings(open_script_dir(FS_BINDINGS_DIR, false));
  if (!bindings.ok()) return;
  // Binding files are written only under the exclusive lock: with it held,
  // every temporary is one that a bind which died left.
  scope_lock lock(bindings.get(), true);
  if (!lock.held()) return;
  int listing = openat(bindings.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *d = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!d) {
    if (listing >= 0) close(listing);
    return;
  }
  std::vector<std::string> stale;
  while (dirent *entry = readdir(d)) {
    size_t length = strlen(entry->d_name);
    struct stat st;
    if (entry->d_name[0] == '.' && length > 5 && strcmp(entry->d_name + length - 4, ".tmp") == 0 &&
        fstatat(bindings.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      stale.emplace_back(entry->d_name);
  }
  closedir(d);
  for (const std::string &name : stale) unlinkat(bindings.get(), name.c_str(), 0);
}
