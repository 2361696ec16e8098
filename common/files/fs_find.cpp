// Searching the game folders on disk and the listings of the mounted
// archives for a pattern.
#include <strings.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/files/fs.h"
#include "common/files/fs_internal.h"

struct fs_find_t {
  char pattern[256];
  int archive_index;          // slot being searched, -1 before the first
  mpq_find_t *archive_find;   // its listing, or null
  fs_archive_ref_t *archive;  // kept alive while the listing is open
  std::vector<std::string> loose;  // relative game paths, in the order found
  size_t served = 0;
};

constexpr int MAX_WALK_DEPTH = 32;

bool FS_IsMapPath(const char *path) {
  return FS_PathHasExtension(path, ".w3m") || FS_PathHasExtension(path, ".w3x");
}

static bool loose_matches(const std::string &relative, const char *pattern) {
  if (strcmp(pattern, "*") == 0) return true;
  if (strcasecmp(relative.c_str(), pattern) == 0) return true;
  size_t length = strlen(pattern);
  return length && pattern[length - 1] == '*' && strncasecmp(relative.c_str(), pattern, length - 1) == 0;
}

namespace {
// A folder entered: links are followed only inside the maps folders, and no
// folder is entered twice in one search, however many links lead to it.
struct folder_id {
  dev_t dev;
  ino_t ino;
  bool operator==(const folder_id &other) const { return dev == other.dev && ino == other.ino; }
};
struct folder_hash {
  size_t operator()(const folder_id &id) const {
    return std::hash<uint64_t>()(static_cast<uint64_t>(id.ino) * 0x9e3779b97f4a7c15ull ^ static_cast<uint64_t>(id.dev));
  }
};
struct walk_folders {
  std::vector<folder_id> above;  // the folders above the start of a walk
  std::unordered_set<folder_id, folder_hash> visited;  // every folder walked
};
struct walk_state {
  const char *pattern;
  std::vector<std::string> *out;
  std::string relative;
  int depth;
  bool failed;
  walk_folders *folders;
};
}  // namespace

static void walk_folder(const char *disk, walk_state *state);

// Whether a relative path lies in a "Maps" folder at the top (any case).
static bool in_maps_folder(const std::string &relative) {
  return relative.size() >= 4 && strncasecmp(relative.c_str(), "Maps", 4) == 0 &&
         (relative.size() == 4 || relative[4] == '\\');
}

static void walk_entry(const char *name, const char *path, bool is_dir, bool is_file, void *user) {
  auto *state = static_cast<walk_state *>(user);
  if (state->failed) return;
  try {
    std::string relative = state->relative.empty() ? name : state->relative + "\\" + name;
    // A name cut to fit a listing row would name another file.
    if (relative.size() >= sizeof(mpq_find_data_t::file_name)) return;
    // A linked folder among the maps (maps kept on another disk) is walked
    // like one of its own; elsewhere links to folders are not entered (a
    // Wine prefix links a drive to the root).
    if (!is_dir && !is_file && in_maps_folder(relative)) is_dir = FS_IsDirectory(path);
    if (is_dir) {
      // Maps may be stored unpacked, as folders; like files they must match.
      if (FS_IsMapPath(relative.c_str()) && loose_matches(relative, state->pattern)) state->out->push_back(relative);
      walk_state inner{state->pattern, state->out, relative, state->depth + 1, false, state->folders};
      walk_folder(path, &inner);
      state->failed = inner.failed;
    } else if (is_file && loose_matches(relative, state->pattern)) {
      state->out->push_back(relative);
    }
  } catch (const std::bad_alloc &) {
    state->failed = true;
  }
}

// The depth is bounded and no folder is entered twice in a search, nor one
// that holds where a walk began (a link to a parent, or to the root): a
// cycle of links cannot hang the walk, and a lattice of links (each folder
// linked twice from the one above) is walked in as many steps as it has
// folders, each listed once, under the first path that reaches it.
static void walk_folder(const char *disk, walk_state *state) {
  if (state->depth > MAX_WALK_DEPTH) return;
  struct stat st;
  if (stat(disk, &st) != 0) return;
  folder_id id{st.st_dev, st.st_ino};
  for (const folder_id &above : state->folders->above)
    if (above == id) return;
  try {
    if (!state->folders->visited.insert(id).second) return;
  } catch (const std::bad_alloc &) {
    state->failed = true;
    return;
  }
  FS_ForEachDiskEntry(disk, walk_entry, state);
}

namespace {
struct maps_folder_search {
  std::string found;
};
}  // namespace

static void find_maps_folder(const char *name, const char *, bool is_dir, bool, void *user) {
  auto *search = static_cast<maps_folder_search *>(user);
  if (is_dir && search->found.empty() && strcasecmp(name, "Maps") == 0) search->found = name;
}

// Walks the folder at disk from the top, with every folder above it (as
// the system resolves it) counted as already on the way down.
static void walk_from(const std::string &disk, walk_state *state) {
  char real[PATH_MAX];
  if (!realpath(disk.c_str(), real)) return;
  std::vector<folder_id> &above = state->folders->above;
  try {
    above.clear();
    struct stat st;
    if (strcmp(real, "/") != 0 && stat("/", &st) == 0) above.push_back({st.st_dev, st.st_ino});
    std::string prefix;
    for (const char *slash = strchr(real + 1, '/'); slash; slash = strchr(slash + 1, '/')) {
      prefix.assign(real, size_t(slash - real));
      if (stat(prefix.c_str(), &st) == 0) above.push_back({st.st_dev, st.st_ino});
    }
  } catch (const std::bad_alloc &) {
    state->failed = true;
    return;
  }
  walk_folder(disk.c_str(), state);
}

static void collect_loose(fs_find_t *find) {
  bool maps = strncasecmp(find->pattern, "Maps\\", 5) == 0;
  walk_folders folders;
  for (auto &dir : fs_game_dirs) {
    if (!dir.path[0]) continue;
    if (maps || dir.user) {
      // "Maps" itself, else the folder spelt in another case on disk.
      std::string name = "Maps";
      if (!FS_IsDirectory((std::string(dir.path) + "/Maps").c_str())) {
        maps_folder_search search;
        FS_ForEachDiskEntry(dir.path, find_maps_folder, &search);
        if (search.found.empty()) continue;
        name = search.found;
      }
      walk_state state{find->pattern, &find->loose, name, 1, false, &folders};
      walk_from(std::string(dir.path) + "/" + name, &state);
      if (state.failed) return;
    } else {
      walk_state state{find->pattern, &find->loose, "", 0, false, &folders};
      walk_from(dir.path, &state);
      if (state.failed) return;
    }
  }
}

static void fill_loose(mpq_find_data_t *data, const std::string &name) {
  memset(data, 0, sizeof(*data));
  snprintf(data->file_name, sizeof(data->file_name), "%s", name.c_str());
  data->plain_name = data->file_name;
}

static void close_archive_search(fs_find_t *find) {
  if (!find->archive_find) return;
  mpq_find_t *listing = find->archive_find;
  find->archive_find = nullptr;
  fs_archive_ref_t *ref = FS_TakeUse(listing);
  SFileFindClose(listing);
  FS_DropUse(ref);
  find->archive = nullptr;
}

// The next visible match of the listing being read (fs_lock held).
static bool next_archive_match(fs_find_t *find, mpq_find_data_t *data) {
  while (find->archive_find) {
    if (!SFileFindNextFile(find->archive_find, data)) {
      close_archive_search(find);
      return false;
    }
    if (FS_ArchiveFileVisible(find->archive->name, data->file_name)) return true;
  }
  return false;
}

// Starts the listing of a slot; true with its first match when that is
// visible, or else (when look_further) with its first visible one.
static bool start_archive_search(fs_find_t *find, int slot, mpq_find_data_t *data, bool look_further) {
  find->archive_index = slot;
  fs_archive_ref_t *ref = fs_archives[slot];
  if (!ref) return false;
  mpq_find_t *listing = SFileFindFirstFile(ref->archive, find->pattern, data);
  if (!listing) return false;
  find->archive_find = listing;
  find->archive = ref;
  FS_UseArchive(ref, listing);
  if (FS_ArchiveFileVisible(ref->name, data->file_name)) return true;
  return look_further && next_archive_match(find, data);
}

static bool advance(fs_find_t *find, mpq_find_data_t *data) {
  if (find->served < find->loose.size()) {
    fill_loose(data, find->loose[find->served++]);
    return true;
  }
  if (next_archive_match(find, data)) return true;
  for (int slot = find->archive_index + 1; slot < MAX_ARCHIVES; slot++)
    if (start_archive_search(find, slot, data, true)) return true;
  find->archive_index = MAX_ARCHIVES;
  return false;
}

fs_find_t *FS_FindFirstFile(const char *pattern, mpq_find_data_t *data) {
  if (!pattern || !*pattern || !data) return nullptr;
  auto *find = new (std::nothrow) fs_find_t;
  if (!find) return nullptr;
  snprintf(find->pattern, sizeof(find->pattern), "%s", pattern);
  for (char *p = find->pattern; *p; p++)
    if (*p == '/') *p = '\\';
  find->archive_index = -1;
  find->archive_find = nullptr;
  find->archive = nullptr;
  RecursiveLockGuard guard(fs_lock);
  collect_loose(find);
  // The lowest mounted archive may answer first; the loose matches follow.
  int lowest = -1;
  for (int slot = 0; slot < MAX_ARCHIVES && lowest < 0; slot++)
    if (fs_archives[slot]) lowest = slot;
  if (lowest >= 0 && start_archive_search(find, lowest, data, false)) return find;
  if (lowest < 0) find->archive_index = MAX_ARCHIVES;
  if (advance(find, data)) return find;
  FS_FindClose(find);
  return nullptr;
}

bool FS_FindNextFile(fs_find_t *find, mpq_find_data_t *data) {
  if (!find || !data) return false;
  RecursiveLockGuard guard(fs_lock);
  return advance(find, data);
}

void FS_FindClose(fs_find_t *find) {
  if (!find) return;
  {
    RecursiveLockGuard guard(fs_lock);
    close_archive_search(find);
  }
  delete find;
}
