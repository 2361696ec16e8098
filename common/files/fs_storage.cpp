// Script storage: the session identity, the live tree of the current play
// session, the names scripts may use and the storage services of the game
// module.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/files/fs.h"
#include "common/files/fs_internal.h"

static std::mutex fs_session_mutex;
static char fs_script_session[33];

constexpr size_t SCRIPT_NAME_MAX = 200;
constexpr size_t SCRIPT_COMPONENT_MAX = 64;
constexpr uint64_t SCRIPT_COPY_MAX = 536870912;
constexpr size_t COPY_PIECE = 65536;

const char *FS_SessionIdentity(bool make) {
  std::lock_guard<std::mutex> guard(fs_session_mutex);
  if (!fs_script_session[0] && make) FS_RandomHex(fs_script_session, 16);
  return fs_script_session;
}

const char *FS_ScriptScopeIdentity() { return FS_SessionIdentity(true); }

bool FS_AdoptNewSessionIdentity(int campaigns) {
  for (int attempt = 0; attempt < 8; attempt++) {
    char id[33];
    FS_RandomHex(id, 16);
    if (!id[0]) return false;
    if (mkdirat(campaigns, id, 0700) == 0) {
      std::lock_guard<std::mutex> guard(fs_session_mutex);
      memcpy(fs_script_session, id, sizeof(id));
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

int FS_OpenLiveRoot(bool create) {
  char id[33];
  snprintf(id, sizeof(id), "%s", FS_SessionIdentity(create));
  if (!id[0]) {
    errno = ENOENT;
    return -1;
  }
  fs_fd save(FS_OpenSaveDirectory());
  if (!save.ok()) return -1;
  fs_fd campaigns(FS_OpenDirAt(save.get(), FS_CAMPAIGNS_DIR, create));
  if (!campaigns.ok()) return -1;
  fs_fd session(FS_OpenDirAt(campaigns.get(), id, create));
  if (!session.ok()) return -1;
  return FS_OpenDirAt(session.get(), FS_LIVE_DIR, create);
}

bool FS_LiveRootPath(char *buffer, size_t size) {
  const char *id = FS_SessionIdentity(false);
  const char *dir = FS_SaveDirectory();
  if (!*id || !*dir) return false;
  return snprintf(buffer, size, "%s/%s/%s/%s", dir, FS_CAMPAIGNS_DIR, id, FS_LIVE_DIR) < static_cast<int>(size);
}

void FS_ResetScriptSaveScope() {
  char id[33];
  snprintf(id, sizeof(id), "%s", FS_SessionIdentity(false));
  if (id[0]) {
    fs_fd save(FS_OpenSaveDirectory());
    fs_fd campaigns(save.ok() ? FS_OpenDirAt(save.get(), FS_CAMPAIGNS_DIR, false) : -1);
    fs_fd session(campaigns.ok() ? FS_OpenDirAt(campaigns.get(), id, false) : -1);
    if (session.ok()) {
      fs_fd live(FS_OpenDirAt(session.get(), FS_LIVE_DIR, false));
      if (live.ok()) {
        FS_CheckpointRemoveTree(live.get());
        live.reset();
        unlinkat(session.get(), FS_LIVE_DIR, AT_REMOVEDIR);
      }
      session.reset();
      unlinkat(campaigns.get(), id, AT_REMOVEDIR);
    }
  }
  std::lock_guard<std::mutex> guard(fs_session_mutex);
  fs_script_session[0] = 0;
}

static bool reserved_device_name(const char *text, size_t length) {
  size_t stem = 0;
  while (stem < length && text[stem] != '.') stem++;
  while (stem > 0 && text[stem - 1] == ' ') stem--;
  char upper[8];
  if (stem >= sizeof(upper)) return false;
  for (size_t i = 0; i < stem; i++) upper[i] = static_cast<char>(toupper(static_cast<unsigned char>(text[i])));
  upper[stem] = 0;
  for (const char *device : {"CON", "PRN", "AUX", "NUL"})
    if (strcmp(upper, device) == 0) return true;
  return stem == 4 && (strncmp(upper, "COM", 3) == 0 || strncmp(upper, "LPT", 3) == 0) && upper[3] >= '1' &&
         upper[3] <= '9';
}

bool FS_ScriptComponent(const char *text, size_t length) {
  if (!text || length == 0 || length > SCRIPT_COMPONENT_MAX) return false;
  for (size_t i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!isalnum(c) && c != ' ' && c != '-' && c != '.' && c != '_') return false;
  }
  if (text[0] == '.' || text[length - 1] == '.' || text[length - 1] == ' ') return false;
  return !reserved_device_name(text, length);
}

// Splits a name at '/' and '\' into at most max valid components.
static int split_components(const char *name, std::string *out, int max) {
  int count = 0;
  const char *p = name;
  for (;;) {
    const char *end = p;
    while (*end && *end != '/' && *end != '\\') end++;
    size_t length = static_cast<size_t>(end - p);
    if (count == max || !FS_ScriptComponent(p, length)) return -1;
    out[count++].assign(p, length);
    if (!*end) return count;
    p = end + 1;
  }
}

bool FS_ParseScriptName(const char *name, bool directory, char *scope, size_t scope_size, char *file,
                        size_t file_size) {
  if (!name || !scope || !file) return false;
  size_t length = strlen(name);
  if (length == 0 || length > SCRIPT_NAME_MAX) return false;
  std::string text(name, length);
  if (directory && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  std::string parts[3];
  int count = split_components(text.c_str(), parts, 3);
  int written_scope, written_file;
  if (directory) {
    if (count != 2 || strcasecmp(parts[0].c_str(), "Blizzard") != 0) return false;
    written_scope = snprintf(scope, scope_size, "Blizzard");
    written_file = snprintf(file, file_size, "%s", parts[1].c_str());
  } else if (count == 1 || count == 3) {
    if (count == 1) {
      written_scope = snprintf(scope, scope_size, "%s", "");
    } else {
      if (strcasecmp(parts[0].c_str(), "Blizzard") != 0) return false;
      const char *second = strcasecmp(parts[1].c_str(), "Zones") == 0 ? "Zones" : parts[1].c_str();
      written_scope = snprintf(scope, scope_size, "Blizzard/%s", second);
    }
    const std::string &leaf = parts[count - 1];
    const char *extension = FS_PathHasExtension(leaf.c_str(), ".sav") ? "" : ".sav";
    written_file = snprintf(file, file_size, "%s%s", leaf.c_str(), extension);
  } else {
    return false;
  }
  return written_scope >= 0 && written_scope < static_cast<int>(scope_size) && written_file >= 0 &&
         written_file < static_cast<int>(file_size);
}

// The directory of a scope below the live root ("" is the root itself).
static int open_scope(const char *scope, bool create) {
  fs_fd root(FS_OpenLiveRoot(create));
  if (!root.ok() || !*scope) return root.release();
  return FS_OpenDirPathAt(root.get(), scope, create);
}

static bool live_path(const char *scope, const char *file, char *buffer, size_t size) {
  char root[MAX_OSPATH];
  if (!FS_LiveRootPath(root, sizeof(root))) return false;
  int written = snprintf(buffer, size, "%s/%s%s%s", root, scope, *scope ? "/" : "", file);
  if (written < 0 || written >= static_cast<int>(size)) {
    buffer[0] = 0;
    return false;
  }
  return true;
}

bool FS_ScriptSavePath(const char *name, char *buffer, size_t size) {
  if (!buffer || size == 0) return false;
  buffer[0] = 0;
  char scope[MAX_OSPATH], file[MAX_OSPATH];
  if (!FS_ParseScriptName(name, false, scope, sizeof(scope), file, sizeof(file))) return false;
  fs_fd dir(open_scope(scope, true));
  if (!dir.ok() || FS_RegularOrMissingAt(dir.get(), file) < 0) return false;
  return live_path(scope, file, buffer, size);
}

bool FS_ScriptSaveExists(const char *name) {
  char scope[MAX_OSPATH], file[MAX_OSPATH];
  if (!FS_ParseScriptName(name, false, scope, sizeof(scope), file, sizeof(file))) return false;
  fs_fd dir(open_scope(scope, false));
  return dir.ok() && FS_RegularOrMissingAt(dir.get(), file) == 1;
}

static bool cache_path(const char *name, char *buffer, size_t size, bool create) {
  if (!buffer || size == 0) return false;
  buffer[0] = 0;
  if (!name || !FS_ScriptComponent(name, strlen(name))) return false;
  fs_fd dir(open_scope("cache", create));
  if (!dir.ok() || FS_RegularOrMissingAt(dir.get(), name) < 0) return false;
  return live_path("cache", name, buffer, size);
}

bool FS_ScriptCachePath(const char *name, char *buffer, size_t size) { return cache_path(name, buffer, size, true); }
bool FS_ScriptCacheReadPath(const char *name, char *buffer, size_t size) {
  return cache_path(name, buffer, size, false);
}

bool FS_ScriptCopySave(const char *from, const char *to) {
  char from_scope[MAX_OSPATH], from_file[MAX_OSPATH], to_scope[MAX_OSPATH], to_file[MAX_OSPATH];
  if (!FS_ParseScriptName(from, false, from_scope, sizeof(from_scope), from_file, sizeof(from_file)) ||
      !FS_ParseScriptName(to, false, to_scope, sizeof(to_scope), to_file, sizeof(to_file)))
    return false;
  if (strcmp(from_scope, to_scope) == 0 && strcmp(from_file, to_file) == 0) return FS_ScriptSaveExists(from);

  fs_fd source_dir(open_scope(from_scope, false));
  if (!source_dir.ok()) return false;
  fs_fd source(openat(source_dir.get(), from_file, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!source.ok() || fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > SCRIPT_COPY_MAX)
    return false;

  fs_fd dest_dir(open_scope(to_scope, true));
  if (!dest_dir.ok()) return false;
  char temp[32];
  fs_fd out;
  for (int attempt = 0; attempt < 32 && !out.ok(); attempt++) {
    unsigned char raw[8];
    if (!FS_RandomBytes(raw, sizeof(raw))) return false;
    snprintf(temp, sizeof(temp), ".copy-%02x%02x%02x%02x%02x%02x%02x%02x", raw[0], raw[1], raw[2], raw[3], raw[4],
             raw[5], raw[6], raw[7]);
    out.reset(openat(dest_dir.get(), temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.ok() && errno != EEXIST) return false;
  }
  if (!out.ok()) return false;

  bool ok = true;
  uint64_t total = 0;
  std::vector<char> piece(COPY_PIECE);
  for (;;) {
    ssize_t got = FS_ReadUpTo(source.get(), piece.data(), piece.size());
    if (got < 0) ok = false;
    if (got <= 0) break;
    total += static_cast<uint64_t>(got);
    if (total > SCRIPT_COPY_MAX || !FS_WriteAll(out.get(), piece.data(), static_cast<size_t>(got))) {
      ok = false;
      break;
    }
  }
  ok = ok && fsync(out.get()) == 0;
  ok = out.close_checked() && ok;
  ok = ok && FS_RegularOrMissingAt(dest_dir.get(), to_file) >= 0;
  ok = ok && renameat(dest_dir.get(), temp, dest_dir.get(), to_file) == 0;
  if (!ok) {
    unlinkat(dest_dir.get(), temp, 0);
    return false;
  }
  FS_SyncDirectory(dest_dir.get());
  return true;
}

static int open_blizzard(bool create) { return open_scope("Blizzard", create); }

bool FS_ScriptRenameDirectory(const char *from, const char *to) {
  char scope[MAX_OSPATH], from_dir[MAX_OSPATH], to_dir[MAX_OSPATH];
  if (!FS_ParseScriptName(from, true, scope, sizeof(scope), from_dir, sizeof(from_dir)) ||
      !FS_ParseScriptName(to, true, scope, sizeof(scope), to_dir, sizeof(to_dir)) ||
      strcasecmp(from_dir, to_dir) == 0)
    return false;
  fs_fd blizzard(open_blizzard(false));
  if (!blizzard.ok()) return false;
  struct stat st;
  if (fstatat(blizzard.get(), from_dir, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (fstatat(blizzard.get(), to_dir, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
  // No replacing: a destination made meanwhile stays as it is.
  if (renameat2(blizzard.get(), from_dir, blizzard.get(), to_dir, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  return renameat(blizzard.get(), from_dir, blizzard.get(), to_dir) == 0;
}

bool FS_ScriptRemoveDirectory(const char *name) {
  char scope[MAX_OSPATH], dir_name[MAX_OSPATH];
  if (!FS_ParseScriptName(name, true, scope, sizeof(scope), dir_name, sizeof(dir_name))) return false;
  fs_fd blizzard(open_blizzard(false));
  if (!blizzard.ok()) return false;
  fs_fd dir(FS_OpenDirAt(blizzard.get(), dir_name, false));
  if (!dir.ok()) return false;
  std::vector<std::string> files;
  int listing = fcntl(dir.get(), F_DUPFD_CLOEXEC, 0);
  DIR *d = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!d) {
    if (listing >= 0) close(listing);
    return false;
  }
  bool only_files = true;
  errno = 0;
  while (dirent *entry = readdir(d)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    struct stat st;
    if (fstatat(dir.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      only_files = false;
      break;
    }
    files.emplace_back(entry->d_name);
  }
  closedir(d);
  if (!only_files) return false;
  for (const std::string &file : files)
    if (unlinkat(dir.get(), file.c_str(), 0) != 0) return false;
  dir.reset();
  return unlinkat(blizzard.get(), dir_name, AT_REMOVEDIR) == 0;
}

// A path in the per-user directory that a script names: every component
// valid, no "..", nothing absolute, and no link on the way or at the end.
static bool user_path(const char *name, char *buffer, size_t size) {
  if (strlen(name) > SCRIPT_NAME_MAX) return false;
  std::string parts[16];
  int count = split_components(name, parts, 16);
  if (count <= 0) return false;
  char base[MAX_OSPATH];
  FS_UserPath("", base, sizeof(base));
  size_t base_length = strlen(base);
  if (base_length > 1 && base[base_length - 1] == '/') base[base_length - 1] = 0;
  fs_fd dir(open(base, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::string relative;
  bool present = dir.ok();
  for (int i = 0; i < count; i++) {
    if (i) relative += '/';
    relative += parts[i];
    if (!present) continue;
    if (i + 1 == count) {
      if (FS_RegularOrMissingAt(dir.get(), parts[i].c_str()) < 0) return false;
      break;
    }
    fs_fd next(FS_OpenDirAt(dir.get(), parts[i].c_str(), false));
    if (!next.ok()) {
      // A missing folder holds nothing to follow; anything else (a link, a
      // file) refuses the path.
      if (errno != ENOENT) return false;
      present = false;
    }
    dir = std::move(next);
  }
  FS_UserPath(relative.c_str(), buffer, size);
  if (strlen(buffer) + 1 >= size) {
    buffer[0] = 0;
    return false;
  }
  return true;
}

// A save path for the storage service: a plain name whose file is missing
// or a regular file.
static bool storage_save_path(const char *name, char *buffer, size_t size) {
  FS_SavePath(name, buffer, size);
  if (!buffer[0]) return false;
  fs_fd dir(FS_OpenSaveDirectory());
  if (!dir.ok() || FS_RegularOrMissingAt(dir.get(), BaseNamePtr(buffer)) < 0) {
    buffer[0] = 0;
    return false;
  }
  return true;
}

bool PF_StoragePath(int area, int access, const char *name, char *buffer, size_t size) {
  if (buffer && size) buffer[0] = 0;
  if (!name || !*name) return false;
  bool exists = access == STORAGE_EXISTS;
  if (!exists && (!buffer || size == 0)) return false;
  if (access != STORAGE_READ && access != STORAGE_WRITE && !exists) return false;
  switch (area) {
    case STORAGE_USER:
      return !exists && user_path(name, buffer, size);
    case STORAGE_SAVE:
      return !exists && storage_save_path(name, buffer, size);
    case STORAGE_SCRIPT_SAVE:
      if (exists) return FS_ScriptSaveExists(name);
      return access == STORAGE_WRITE && FS_ScriptSavePath(name, buffer, size);
    case STORAGE_SCRIPT_CACHE:
      if (exists) return false;
      return access == STORAGE_WRITE ? FS_ScriptCachePath(name, buffer, size)
                                     : FS_ScriptCacheReadPath(name, buffer, size);
    default:
      return false;
  }
}

bool PF_EditStorage(int area, int operation, const char *name, const char *second) {
  if (!name || !*name) return false;
  bool has_second = second && *second;
  if (area == STORAGE_SAVE) return operation == STORAGE_REMOVE && !has_second && FS_DeleteSave(name);
  if (area != STORAGE_SCRIPT_SAVE) return false;
  switch (operation) {
    case STORAGE_COPY:
      return has_second && FS_ScriptCopySave(name, second);
    case STORAGE_RENAME:
      return has_second && FS_ScriptRenameDirectory(name, second);
    case STORAGE_REMOVE:
      return !has_second && FS_ScriptRemoveDirectory(name);
    default:
      return false;
  }
}
