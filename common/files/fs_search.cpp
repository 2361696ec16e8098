// The search path: share and per-user directories, game directories, the
// archive table with the priority archive and map sources, and the layered
// open that answers a game path from them.
#include <dirent.h>
#include <errno.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "common/files/fs_internal.h"
#include "common/core/recursive_lock.h"

char fs_share_dir[MAX_OSPATH];
char fs_home_dir[MAX_OSPATH];
fs_game_dir_t fs_game_dirs[MAX_GAME_DIRECTORIES];
recursive_lock_t fs_lock;
fs_archive_ref_t *fs_archives[MAX_ARCHIVES];
fs_archive_ref_t *fs_priority;
fs_map_source_t fs_map_sources[MAX_MAP_SOURCES];
int fs_map_source_count;
static thread_local bool fs_map_sources_hidden;

constexpr int MAX_DATA_WALK_DEPTH = 16;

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

static void add_game_directory(const char *path, bool user) {
  if (!path || !*path) return;
  RecursiveLockGuard guard(fs_lock);
  for (auto &dir : fs_game_dirs)
    if (dir.path[0] && strcasecmp(dir.path, path) == 0) return;
  for (auto &dir : fs_game_dirs) {
    if (dir.path[0]) continue;
    snprintf(dir.path, sizeof(dir.path), "%s", path);
    dir.user = user;
    fprintf(stderr, "Added game directory '%s'.\n", dir.path);
    return;
  }
}

void FS_AddGameDirectory(const char *path) { add_game_directory(path, false); }
void FS_AddUserGameDirectory(const char *path) { add_game_directory(path, true); }

void FS_Init() {
  char path[MAX_OSPATH];
  int length = snprintf(path, sizeof(path), "%s/%s", FS_BasePath(), GVN_GAME_DIR);
  if (length >= static_cast<int>(sizeof(path)))
    fprintf(stderr, "FS_Init: game directory path is too long: %s\n", path);
  else
    FS_AddGameDirectory(path);
  FS_AddGameDirectory(FS_BasePath());
}

int FS_GameDirectories(char (*out)[256], int max) {
  int count = 0;
  for (auto &dir : fs_game_dirs) {
    if (!dir.path[0] || count >= max) continue;
    snprintf(out[count++], 256, "%s", dir.path);
  }
  return count;
}

void FS_ForEachDiskEntry(const char *directory, fs_disk_entry_callback_t callback, void *user) {
  if (!directory || !callback) return;
  DIR *dir = opendir(directory);
  if (!dir) return;
  while (dirent *entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    char path[1024];
    if (snprintf(path, sizeof(path), "%s/%s", directory, entry->d_name) >= static_cast<int>(sizeof(path))) continue;
    struct stat st;
    if (lstat(path, &st) != 0) continue;
    bool is_dir = S_ISDIR(st.st_mode), is_file = S_ISREG(st.st_mode);
    // A link to a file reads as the file; a link to a folder is never
    // entered (a Wine prefix links a drive to the root).
    if (S_ISLNK(st.st_mode)) {
      if (stat(path, &st) != 0) continue;
      is_dir = false;
      is_file = S_ISREG(st.st_mode);
    }
    callback(entry->d_name, path, is_dir, is_file, user);
  }
  closedir(dir);
}

// The save folder may sit inside a game directory (without a per-user
// directory it lies in the shipped folder): it never answers a game path.
static bool inside_save_area(const char *path) {
  char candidates[2][MAX_OSPATH];
  int count = 0;
  if (fs_home_dir[0]) snprintf(candidates[count++], MAX_OSPATH, "%s/saves", fs_home_dir);
  snprintf(candidates[count++], MAX_OSPATH, "%s/%s/saves", FS_BasePath(), GVN_GAME_DIR);
  for (int i = 0; i < count; i++) {
    size_t length = strlen(candidates[i]);
    if (strncmp(path, candidates[i], length) == 0 && (path[length] == '/' || path[length] == 0)) return true;
  }
  return false;
}

bool FS_GameDirPath(const fs_game_dir_t &dir, const char *name, char *buffer, size_t size) {
  if (!dir.path[0] || !FS_GamePathSafe(name)) return false;
  if (dir.user && !FS_MapSourcesHidden() && !(strncasecmp(name, "Maps", 4) == 0 && (name[4] == '\\' || name[4] == '/')))
    return false;
  char path[512];
  FS_MakeDiskPath(dir.path, name, path);
  if (strlen(path) >= 511 || strlen(path) >= size || inside_save_area(path)) return false;
  snprintf(buffer, size, "%s", path);
  return true;
}

static bool regular_file(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool FS_ResolveLoosePath(const char *name, char *buffer, size_t size) {
  if (!buffer || size == 0 || !FS_GamePathSafe(name)) return false;
  char path[512];
  for (auto &dir : fs_game_dirs) {
    if (FS_GameDirPath(dir, name, path, sizeof(path)) && regular_file(path)) {
      snprintf(buffer, size, "%s", path);
      return strlen(path) < size;
    }
  }
  // Archives name files in any case; the install may hold them in capitals.
  char upper[512];
  snprintf(upper, sizeof(upper), "%s", name);
  for (char *p = const_cast<char *>(BaseNamePtr(upper)); *p; p++) *p = static_cast<char>(toupper(*p));
  for (auto &dir : fs_game_dirs) {
    if (FS_GameDirPath(dir, upper, path, sizeof(path)) && regular_file(path)) {
      snprintf(buffer, size, "%s", path);
      return strlen(path) < size;
    }
  }
  return false;
}

bool FS_LooseFileTime(const char *name, time_t *time) {
  if (!name || !*name) return false;
  char path[512];
  struct stat st;
  const char *disk = FS_ResolveLoosePath(name, path, sizeof(path)) ? path : name;
  if (stat(disk, &st) != 0) return false;
  if (time) *time = st.st_mtime;
  return true;
}

// Archive uses.

namespace {
struct fs_use_t {
  fs_archive_ref_t *ref;
  pthread_t thread;
};
std::mutex fs_use_mutex;
std::condition_variable fs_use_cv;
std::unordered_map<const void *, fs_use_t> fs_uses;
}  // namespace

static bool ref_unused_and_gone(const fs_archive_ref_t *ref) {
  return !ref->in_slot && !ref->is_priority && ref->uses == 0 && ref->waiters == 0;
}

static void finalize_ref(fs_archive_ref_t *ref) {
  if (ref->owned) SFileCloseArchive(ref->archive);
  delete ref;
}

void FS_UseArchive(fs_archive_ref_t *ref, const void *key) {
  if (!ref || !key) return;
  std::lock_guard<std::mutex> guard(fs_use_mutex);
  ref->uses++;
  fs_uses[key] = fs_use_t{ref, pthread_self()};
}

fs_archive_ref_t *FS_TakeUse(const void *key) {
  std::lock_guard<std::mutex> guard(fs_use_mutex);
  auto found = fs_uses.find(key);
  if (found == fs_uses.end()) return nullptr;
  fs_archive_ref_t *ref = found->second.ref;
  fs_uses.erase(found);
  return ref;
}

void FS_DropUse(fs_archive_ref_t *ref) {
  if (!ref) return;
  bool finalize;
  {
    std::lock_guard<std::mutex> guard(fs_use_mutex);
    ref->uses--;
    finalize = ref_unused_and_gone(ref);
  }
  fs_use_cv.notify_all();
  if (finalize) finalize_ref(ref);
}

// A record's roles (a table slot, the priority) are read by readers whose
// use ends, under fs_use_mutex, so they change under it too. Taking a role
// away returns whether the record is now unused and must be closed; a caller
// that will wait for other threads' reads is counted as a waiter in the same
// step, so no reader can close the record before it waits.
static void ref_set_role(fs_archive_ref_t *ref, bool fs_archive_ref_t::*role) {
  std::lock_guard<std::mutex> guard(fs_use_mutex);
  ref->*role = true;
}

static bool ref_drop_role(fs_archive_ref_t *ref, bool fs_archive_ref_t::*role, bool will_wait) {
  std::lock_guard<std::mutex> guard(fs_use_mutex);
  ref->*role = false;
  if (will_wait) {
    ref->waiters++;
    return false;
  }
  return ref_unused_and_gone(ref);
}

// Called when a ref has left a table; closes it now when nothing uses it.
static void ref_left_table(fs_archive_ref_t *ref, bool fs_archive_ref_t::*role) {
  if (ref_drop_role(ref, role, false)) finalize_ref(ref);
}

// Takes the priority away from a record; one that stays the caller's is
// returned for wait_for_other_threads once fs_lock is released.
static fs_archive_ref_t *ref_leave_priority(fs_archive_ref_t *old) {
  bool wait = !old->owned;
  if (ref_drop_role(old, &fs_archive_ref_t::is_priority, wait)) finalize_ref(old);
  return wait ? old : nullptr;
}

// An archive that stays the caller's (the priority archive) is handed back
// only once reads on other threads have ended with it. The caller was
// counted as a waiter when it took the role away.
static void wait_for_other_threads(fs_archive_ref_t *ref) {
  pthread_t self = pthread_self();
  std::unique_lock<std::mutex> lock(fs_use_mutex);
  fs_use_cv.wait(lock, [&] {
    int own = 0;
    for (auto &[key, use] : fs_uses)
      if (use.ref == ref && pthread_equal(use.thread, self)) own++;
    return ref->uses <= own;
  });
  ref->waiters--;
  bool finalize = ref_unused_and_gone(ref);
  lock.unlock();
  if (finalize) finalize_ref(ref);
}

mpq_file_t *FS_OpenInArchive(fs_archive_ref_t *ref, const char *name) {
  if (!ref || !name || !*name) return nullptr;
  mpq_file_t *file = nullptr;
  if (!SFileOpenFileEx(ref->archive, name, 0, &file) || !file) return nullptr;
  FS_UseArchive(ref, file);
  return file;
}

void FS_CloseFile(mpq_file_t *file) {
  if (!file) return;
  fs_archive_ref_t *ref = FS_TakeUse(file);
  SFileCloseFile(file);
  FS_DropUse(ref);
}

// The archive table.

static bool same_base(const char *path, const char *base) { return strcasecmp(BaseNamePtr(path), base) == 0; }

fs_archive_ref_t *FS_MountedArchiveByBase(const char *base) {
  for (int slot = MAX_ARCHIVES - 1; slot >= 0; slot--)
    if (fs_archives[slot] && same_base(fs_archives[slot]->name, base)) return fs_archives[slot];
  return nullptr;
}

mpq_archive_t *FS_AddArchive(const char *path) {
  if (!path || !*path) return nullptr;
  RecursiveLockGuard guard(fs_lock);
  int free_slot = -1;
  for (int slot = 0; slot < MAX_ARCHIVES; slot++) {
    if (fs_archives[slot] && strcasecmp(fs_archives[slot]->name, path) == 0) return fs_archives[slot]->archive;
    if (!fs_archives[slot] && free_slot < 0) free_slot = slot;
  }
  if (free_slot < 0) return nullptr;
  mpq_archive_t *archive = nullptr;
  if (!SFileOpenArchive(path, 0, 0, &archive) || !archive) {
    fprintf(stderr, "Can't add archive %s\n", path);
    return nullptr;
  }
  auto *ref = new fs_archive_ref_t{};
  ref->archive = archive;
  snprintf(ref->name, sizeof(ref->name), "%s", path);
  ref->owned = true;
  ref->in_slot = true;
  fs_archives[free_slot] = ref;
  fprintf(stderr, "Added archive '%s'.\n", path);
  return archive;
}

void FS_RemoveArchive(mpq_archive_t *archive) {
  if (!archive) return;
  fs_archive_ref_t *unowned_priority = nullptr;
  {
    RecursiveLockGuard guard(fs_lock);
    if (fs_priority && fs_priority->archive == archive) {
      fs_archive_ref_t *old = fs_priority;
      fs_priority = nullptr;
      unowned_priority = ref_leave_priority(old);
    }
    for (auto &slot : fs_archives) {
      if (!slot || slot->archive != archive) continue;
      fs_archive_ref_t *ref = slot;
      slot = nullptr;
      ref_left_table(ref, &fs_archive_ref_t::in_slot);
    }
  }
  if (unowned_priority) wait_for_other_threads(unowned_priority);
}

bool FS_IsArchiveMounted(const char *name) {
  if (!name || !*name) return false;
  RecursiveLockGuard guard(fs_lock);
  return FS_MountedArchiveByBase(BaseNamePtr(name)) != nullptr;
}

const char *FS_ArchiveName(int slot) {
  if (slot < 0 || slot >= MAX_ARCHIVES) return nullptr;
  RecursiveLockGuard guard(fs_lock);
  return fs_archives[slot] ? fs_archives[slot]->name : nullptr;
}

void FS_SetPriorityArchive(mpq_archive_t *archive) {
  fs_archive_ref_t *old = nullptr;
  fs_archive_ref_t *unowned_priority = nullptr;
  {
    RecursiveLockGuard guard(fs_lock);
    if (fs_priority && fs_priority->archive == archive) return;
    old = fs_priority;
    fs_priority = nullptr;
    if (archive) {
      // A mounted archive keeps its one record, so its uses are counted once.
      fs_archive_ref_t *ref = nullptr;
      for (auto *slot : fs_archives)
        if (slot && slot->archive == archive) ref = slot;
      if (!ref) {
        ref = new fs_archive_ref_t{};
        ref->archive = archive;
        snprintf(ref->name, sizeof(ref->name), "%s", "<priority>");
      }
      ref_set_role(ref, &fs_archive_ref_t::is_priority);
      fs_priority = ref;
    }
    if (old) unowned_priority = ref_leave_priority(old);
  }
  if (unowned_priority) wait_for_other_threads(unowned_priority);
}

mpq_archive_t *FS_GetPriorityArchive() {
  RecursiveLockGuard guard(fs_lock);
  return fs_priority ? fs_priority->archive : nullptr;
}

static void normalize_prefix(const char *prefix, char *out) {
  snprintf(out, MAX_OSPATH, "%s", prefix);
  for (char *p = out; *p; p++)
    if (*p == '/') *p = '\\';
}

void FS_RegisterArchiveMapSource(const char *archive, const char *catalog, const char *virtual_prefix,
                                 const char *member_prefix) {
  if (!archive || !*archive || !catalog || !*catalog || !virtual_prefix || !member_prefix) return;
  const char *base = BaseNamePtr(archive);
  if (strlen(base) >= MAX_OSPATH || strlen(catalog) >= MAX_OSPATH || strlen(virtual_prefix) >= MAX_OSPATH ||
      strlen(member_prefix) >= MAX_OSPATH)
    return;
  RecursiveLockGuard guard(fs_lock);
  fs_map_source_t *source = nullptr;
  for (int i = 0; i < fs_map_source_count; i++)
    if (strcasecmp(fs_map_sources[i].archive, base) == 0 && strcasecmp(fs_map_sources[i].catalog, catalog) == 0)
      source = &fs_map_sources[i];
  if (!source) {
    if (fs_map_source_count >= MAX_MAP_SOURCES) return;
    source = &fs_map_sources[fs_map_source_count++];
    snprintf(source->archive, sizeof(source->archive), "%s", base);
    snprintf(source->catalog, sizeof(source->catalog), "%s", catalog);
  }
  normalize_prefix(virtual_prefix, source->virtual_prefix);
  normalize_prefix(member_prefix, source->member_prefix);
}

bool FS_HideMapSources(bool hide) {
  bool previous = fs_map_sources_hidden;
  fs_map_sources_hidden = hide;
  return previous;
}

bool FS_MapSourcesHidden() { return fs_map_sources_hidden; }

bool FS_ArchiveFileVisible(const char *archive_path, const char *name) {
  if (!archive_path || !name) return false;
  if (Cvar_Integer("fs_expansion", 0) != 0) return true;
  const char *base = BaseNamePtr(archive_path);
  char prefix[MAX_OSPATH];
  snprintf(prefix, sizeof(prefix), "%s", Cvar_String("fs_expansion_archive_prefix", ""));
  if (prefix[0] && strncasecmp(base, prefix, strlen(prefix)) == 0)
    return strcasecmp(base, "War3xLocal.mpq") == 0 && FS_IsFontPath(name);
  if (strcasecmp(base, "War3Local.mpq") == 0 && strncasecmp(name, "Scripts\\", 8) == 0 &&
      FS_PathHasExtension(name, ".ai"))
    return false;
  return true;
}

// A map source answers names below its virtual folder from a mounted
// archive, under its member prefix.
static mpq_file_t *open_from_map_sources(const char *name) {
  char normal[MAX_OSPATH];
  if (strlen(name) >= sizeof(normal)) return nullptr;
  normalize_prefix(name, normal);
  for (int i = 0; i < fs_map_source_count; i++) {
    const fs_map_source_t &source = fs_map_sources[i];
    size_t length = strlen(source.virtual_prefix);
    if (!length || strncasecmp(normal, source.virtual_prefix, length) != 0 || !normal[length]) continue;
    fs_archive_ref_t *ref = FS_MountedArchiveByBase(source.archive);
    char member[MAX_OSPATH];
    if (!ref ||
        snprintf(member, sizeof(member), "%s%s", source.member_prefix, normal + length) >= static_cast<int>(sizeof(member)))
      continue;
    if (mpq_file_t *file = FS_OpenInArchive(ref, member)) return file;
  }
  return nullptr;
}

// A name that runs through an archive lying loose on disk, such as
// "Maps\x.w3x\war3map.j": the archive file is read whole and the rest of
// the name opened in it.
static mpq_file_t *open_nested_loose(const char *name) {
  for (const char *p = name; *p; p++) {
    if (*p != '.') continue;
    if (strncasecmp(p, ".mpq", 4) != 0 && strncasecmp(p, ".w3m", 4) != 0 && strncasecmp(p, ".w3x", 4) != 0) continue;
    if (p[4] != '/' && p[4] != '\\') continue;
    size_t outer_length = static_cast<size_t>(p + 4 - name);
    if (outer_length >= 512) return nullptr;
    char outer[512];
    memcpy(outer, name, outer_length);
    outer[outer_length] = 0;
    const char *inner = p + 4;
    while (*inner == '/' || *inner == '\\') inner++;
    if (!*inner) return nullptr;
    uint32_t length = 0;
    void *data = FS_ReadLooseFile(outer, &length, 0);
    if (!data) return nullptr;
    mpq_file_t *file = nullptr;
    if (!SFileOpenFileFromArchiveMemory(data, length, inner, 0, &file) || !file) {
      FS_FreeFile(data);
      return nullptr;
    }
    return file;  // the handle owns the buffer now
  }
  return nullptr;
}

bool FS_OpenFileLayered(const char *name, bool allow_priority, fs_opened_t *out) {
  *out = fs_opened_t{};
  if (!name || !*name) return false;
  bool hidden = FS_MapSourcesHidden();
  if (allow_priority && !hidden && fs_priority) {
    if ((out->file = FS_OpenInArchive(fs_priority, name))) {
      out->from_priority = true;
      return true;
    }
  }
  for (int slot = MAX_ARCHIVES - 1; slot >= 0; slot--) {
    fs_archive_ref_t *ref = fs_archives[slot];
    if (!ref || !FS_ArchiveFileVisible(ref->name, name)) continue;
    mpq_file_t *file = FS_OpenInArchive(ref, name);
    if (!file) continue;
    // Without the expansion its localised fonts give way to the patch's.
    if (FS_IsFontPath(name) && same_base(ref->name, "War3xLocal.mpq") && Cvar_Integer("fs_expansion", 0) == 0) {
      if (fs_archive_ref_t *patch = FS_MountedArchiveByBase("War3Patch.mpq")) {
        if (mpq_file_t *patched = FS_OpenInArchive(patch, name)) {
          FS_CloseFile(file);
          file = patched;
        }
      }
    }
    out->file = file;
    return true;
  }
  if (FS_PathHasExtension(name, ".blp")) {
    for (int slot = MAX_ARCHIVES - 1; slot >= 0; slot--)
      if (fs_archives[slot] && (out->file = FS_OpenInArchive(fs_archives[slot], name))) return true;
  }
  if (hidden) return false;
  if ((out->file = open_from_map_sources(name))) return true;
  return (out->file = open_nested_loose(name)) != nullptr;
}

mpq_file_t *FS_OpenFile(const char *name) {
  RecursiveLockGuard guard(fs_lock);
  fs_opened_t opened;
  return FS_OpenFileLayered(name, true, &opened) ? opened.file : nullptr;
}

bool FS_FileExists(const char *name) {
  if (!name || !*name) return false;
  if (mpq_file_t *file = FS_OpenFile(name)) {
    FS_CloseFile(file);
    return true;
  }
  char path[512];
  return FS_ResolveLoosePath(name, path, sizeof(path));
}

// Collects the archives of a data folder: each folder's files before its
// subfolders, never entering a linked folder, to a bounded depth.
namespace {
struct data_walk {
  std::vector<std::string> files;
  std::vector<std::string> dirs;
};
}  // namespace

static void collect_data_entry(const char *name, const char *path, bool is_dir, bool is_file, void *user) {
  auto *walk = static_cast<data_walk *>(user);
  if (is_file && FS_PathHasExtension(name, ".mpq")) walk->files.emplace_back(path);
  if (is_dir) walk->dirs.emplace_back(path);
}

// False when the folder cannot be listed (said here: its archives are
// missing, and a data folder without them gives no maps either).
static bool collect_archives(const std::string &dir, int depth, std::vector<std::string> &out) {
  if (depth > MAX_DATA_WALK_DEPTH || out.size() >= MAX_ARCHIVES) return true;
  if (DIR *listing = opendir(dir.c_str())) {
    closedir(listing);
  } else {
    fprintf(stderr, "FS_AddDataDirectory: %s cannot be read: %s\n", dir.c_str(), strerror(errno));
    return false;
  }
  data_walk walk;
  FS_ForEachDiskEntry(dir.c_str(), collect_data_entry, &walk);
  std::sort(walk.files.begin(), walk.files.end());
  std::sort(walk.dirs.begin(), walk.dirs.end());
  for (auto &file : walk.files) {
    if (out.size() >= MAX_ARCHIVES) return true;
    out.push_back(file);
  }
  for (auto &sub : walk.dirs) collect_archives(sub, depth + 1, out);
  return true;
}

bool FS_AddDataDirectory(const char *path) {
  if (!FS_IsDirectory(path)) return false;
  // A folder that cannot be listed is no data folder: refused here, not
  // later as a map that cannot be found.
  std::vector<std::string> archives;
  if (!collect_archives(path, 0, archives)) return false;
  FS_AddGameDirectory(path);
  std::sort(archives.begin(), archives.end(),
            [](const std::string &a, const std::string &b) { return FS_ComparePaths(a.c_str(), b.c_str()) < 0; });
  for (auto &archive : archives) FS_AddArchive(archive.c_str());
  return true;
}

void FS_Shutdown() {
  fs_archive_ref_t *unowned_priority = nullptr;
  {
    RecursiveLockGuard guard(fs_lock);
    if (fs_priority) {
      fs_archive_ref_t *old = fs_priority;
      fs_priority = nullptr;
      unowned_priority = ref_leave_priority(old);
    }
    fs_map_source_count = 0;
    memset(fs_map_sources, 0, sizeof(fs_map_sources));
    for (auto &slot : fs_archives) {
      if (!slot) continue;
      fs_archive_ref_t *ref = slot;
      slot = nullptr;
      ref_left_table(ref, &fs_archive_ref_t::in_slot);
    }
    memset(fs_game_dirs, 0, sizeof(fs_game_dirs));
  }
  if (unowned_priority) wait_for_other_threads(unowned_priority);
}
