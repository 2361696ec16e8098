// The per-user directory, the save directory and the saves in it.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "common/files/fs.h"
#include "common/files/fs_internal.h"

static std::mutex fs_save_mutex;
static char fs_save_dir[MAX_OSPATH];

bool FS_DirectoryExists(const char *path) { return FS_IsDirectory(path); }

bool FS_CreateDirectoryPath(const char *path) {
  char partial[MAX_OSPATH];
  if (!path || !*path || strlen(path) >= sizeof(partial)) return false;
  snprintf(partial, sizeof(partial), "%s", path);
  for (char *p = partial + 1; *p; p++) {
    if (*p != '/') continue;
    *p = 0;
    if (mkdir(partial, 0755) != 0 && errno != EEXIST) return false;
    *p = '/';
  }
  if (mkdir(partial, 0755) != 0 && errno != EEXIST) return false;
  return FS_IsDirectory(partial) && access(partial, W_OK) == 0;
}

bool FS_SetHomeDirectory(const char *path) {
  // A folder that exists but cannot be written (a read-only home) is still
  // the user's: its saves, maps and configuration are read from it, and
  // what would be written there is refused, never put elsewhere.
  if (!FS_CreateDirectoryPath(path) && !(path && strlen(path) < sizeof(fs_home_dir) && FS_IsDirectory(path)))
    return false;
  FS_ResetScriptSaveScope();
  snprintf(fs_home_dir, sizeof(fs_home_dir), "%s", path);
  FS_ForgetSaveDirectory();
  return true;
}

void FS_ForgetSaveDirectory() {
  std::lock_guard<std::mutex> guard(fs_save_mutex);
  fs_save_dir[0] = 0;
}

static bool ensure_save_directory() {
  if (fs_save_dir[0]) return true;
  char path[MAX_OSPATH];
  if (fs_home_dir[0]) {
    // The user's saves are read from here whether or not it can be
    // written; a save that cannot be written here is refused, not put in
    // the installation.
    snprintf(path, sizeof(path), "%s/saves", fs_home_dir);
    if (mkdir(path, 0755) != 0 && errno != EEXIST && FS_IsDirectory(fs_home_dir) && access(fs_home_dir, W_OK) == 0)
      fprintf(stderr, "FS_EnsureSaveDirectory: cannot create %s: %s\n", path, strerror(errno));
    snprintf(fs_save_dir, sizeof(fs_save_dir), "%s", path);
    return true;
  }
  fprintf(stderr, "FS_EnsureSaveDirectory: no writable home path, using the portable game directory\n");
  if (snprintf(path, sizeof(path), "%s/%s/saves", FS_BasePath(), GVN_GAME_DIR) >= static_cast<int>(sizeof(path))) {
    fprintf(stderr, "FS_EnsureSaveDirectory: portable save path is too long\n");
    return false;
  }
  if (!FS_CreateDirectoryPath(path)) return false;
  snprintf(fs_save_dir, sizeof(fs_save_dir), "%s", path);
  return true;
}

const char *FS_SaveDirectory() {
  std::lock_guard<std::mutex> guard(fs_save_mutex);
  ensure_save_directory();
  return fs_save_dir;
}

int FS_OpenSaveDirectory() {
  char path[MAX_OSPATH];
  {
    std::lock_guard<std::mutex> guard(fs_save_mutex);
    if (!ensure_save_directory()) return -1;
    snprintf(path, sizeof(path), "%s", fs_save_dir);
  }
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Removed while running: made again rather than losing every save.
  if (fd < 0 && errno == ENOENT && mkdir(path, 0755) == 0) fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

// A save name is one file name: no folder part, so no caller can reach a
// file outside the save directory.
static bool save_name_plain(const char *name) {
  return name && *name && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 && !strchr(name, '/') &&
         !strchr(name, '\\');
}

bool FS_SaveNameValid(const char *name) { return save_name_plain(name); }

bool FS_SaveFileName(const char *name, char *buffer, size_t size) {
  if (!save_name_plain(name)) return false;
  const char *extension = FS_PathHasExtension(name, ".sav") ? "" : ".sav";
  return snprintf(buffer, size, "%s%s", name, extension) < static_cast<int>(size);
}

void FS_SavePath(const char *name, char *buffer, size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  char file[MAX_OSPATH];
  if (!FS_SaveFileName(name, file, sizeof(file))) return;
  const char *dir = FS_SaveDirectory();
  if (!*dir) return;
  // A cut path would name another file.
  if (snprintf(buffer, size, "%s/%s", dir, file) >= static_cast<int>(size)) buffer[0] = 0;
}

namespace {
struct save_entry {
  std::string name;
  struct timespec mtime;
};
}  // namespace

static std::vector<save_entry> collect_saves() {
  std::vector<save_entry> saves;
  fs_fd dir(FS_OpenSaveDirectory());
  if (!dir.ok()) return saves;
  int listing = fcntl(dir.get(), F_DUPFD_CLOEXEC, 0);
  DIR *d = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!d) {
    if (listing >= 0) close(listing);
    return saves;
  }
  while (dirent *entry = readdir(d)) {
    size_t length = strlen(entry->d_name);
    if (length <= 4 || !FS_PathHasExtension(entry->d_name, ".sav")) continue;
    struct stat st;
    if (fstatat(dir.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    try {
      saves.push_back({std::string(entry->d_name, length - 4), st.st_mtim});
    } catch (const std::bad_alloc &) {
      fprintf(stderr, "FS_ListSaves: cannot grow save-entry list for %s\n", entry->d_name);
    }
  }
  closedir(d);
  std::sort(saves.begin(), saves.end(), [](const save_entry &a, const save_entry &b) {
    if (a.mtime.tv_sec != b.mtime.tv_sec) return a.mtime.tv_sec > b.mtime.tv_sec;
    if (a.mtime.tv_nsec != b.mtime.tv_nsec) return a.mtime.tv_nsec > b.mtime.tv_nsec;
    return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  return saves;
}

uint32_t FS_VisitSaveNames(fs_name_callback_t callback, void *user) {
  std::vector<save_entry> saves = collect_saves();
  if (callback)
    for (const save_entry &save : saves) callback(save.name.c_str(), user);
  return static_cast<uint32_t>(saves.size());
}

uint32_t FS_ListSaves(char *buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  std::vector<save_entry> saves = collect_saves();
  size_t used = 0;
  uint32_t count = 0;
  for (const save_entry &save : saves) {
    // Room for the name, its NUL and the closing empty name.
    if (used + save.name.size() + 2 > size) break;
    memcpy(buffer + used, save.name.c_str(), save.name.size() + 1);
    used += save.name.size() + 1;
    count++;
  }
  buffer[used] = 0;
  return count;
}

bool FS_DeleteSave(const char *name) {
  if (!save_name_plain(name)) {
    fprintf(stderr, "FS_DeleteSave: invalid save basename\n");
    return false;
  }
  char path[MAX_OSPATH], file[MAX_OSPATH];
  FS_SavePath(name, path, sizeof(path));
  fs_fd dir(FS_OpenSaveDirectory());
  if (!path[0] || !dir.ok() || !FS_SaveFileName(name, file, sizeof(file))) {
    fprintf(stderr, "FS_DeleteSave: cannot remove %s: %s\n", path[0] ? path : name, strerror(errno ? errno : ENOENT));
    return false;
  }
  if (unlinkat(dir.get(), file, 0) != 0) {
    fprintf(stderr, "FS_DeleteSave: cannot remove %s: %s\n", path, strerror(errno));
    return false;
  }
  char groups[MAX_OSPATH];
  if (strlen(path) + strlen(".groups") < sizeof(groups)) {
    snprintf(groups, sizeof(groups), "%s.groups", file);
    unlinkat(dir.get(), groups, 0);
  }
  FS_UnbindScriptSaveScope(name);
  return true;
}

// What a save that died on its way (a killed process, a power cut) left in
// the save folder: the save's temporary ("NAME.sav.tmp", a whole copy) and
// its control groups' ("NAME.sav.groups.tmp"). A save that another process
// still writes holds its temporary and keeps it.
void FS_ClearStaleSaveTemporaries() {
  if (!fs_home_dir[0]) return;
  char path[MAX_OSPATH];
  if (snprintf(path, sizeof(path), "%s/saves", fs_home_dir) >= static_cast<int>(sizeof(path))) return;
  fs_fd dir(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int listing = dir.ok() ? fcntl(dir.get(), F_DUPFD_CLOEXEC, 0) : -1;
  DIR *d = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!d) {
    if (listing >= 0) close(listing);
    return;
  }
  while (dirent *entry = readdir(d)) {
    const char *name = entry->d_name;
    size_t length = strlen(name);
    bool save = length > 8 && strcmp(name + length - 8, ".sav.tmp") == 0;
    bool groups = length > 15 && strcmp(name + length - 15, ".sav.groups.tmp") == 0;
    struct stat st;
    if ((!save && !groups) || fstatat(dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (FS_RemoveUnheldAt(dir.get(), name, &st)) fprintf(stderr, "FS: removed the unfinished save %s/%s\n", path, name);
  }
  closedir(d);
  FS_ScopeClearTemporaries();
}
