// Searching the game folders, the map list and map-name resolution.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/fs.h"
#include "common/fs_internal.h"

struct fs_find_t {
  char pattern[256];
  std::vector<std::string> loose;  // relative game paths, in the order found
  size_t served = 0;
};

constexpr int MAX_WALK_DEPTH = 32;
constexpr size_t MAX_MAPS = 4096;

static bool starts_with_nocase(const char *text, const char *prefix) {
  return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

bool FS_IsMapPath(const char *path) {
  return FS_PathHasExtension(path, ".w3m") || FS_PathHasExtension(path, ".w3x");
}

static bool loose_matches(const std::string &relative, const char *pattern) {
  if (strcmp(pattern, "*") == 0) return true;
  if (strcasecmp(relative.c_str(), pattern) == 0) return true;
  size_t length = strlen(pattern);
  return length && pattern[length - 1] == '*' && strncasecmp(relative.c_str(), pattern, length - 1) == 0;
}

// Walks one disk folder and its subfolders. Directory links are not
// followed and the depth is bounded, so a link cycle cannot hang the walk.
static void walk(const std::string &disk, const std::string &relative, const char *pattern, int depth,
                 std::vector<std::string> &out) {
  if (depth > MAX_WALK_DEPTH) return;
  DIR *dir = opendir(disk.c_str());
  if (!dir) return;
  std::vector<std::pair<std::string, bool>> entries;
  while (dirent *entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    std::string path = disk + "/" + entry->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      // A link to a file is read like the file; a link to a folder is not entered.
      if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) entries.emplace_back(entry->d_name, S_ISDIR(st.st_mode));
  }
  closedir(dir);
  for (auto &[name, is_dir] : entries) {
    std::string rel = relative.empty() ? name : relative + "\\" + name;
    if (is_dir) {
      if (FS_IsMapPath(rel.c_str())) out.push_back(rel);
      walk(disk + "/" + name, rel, pattern, depth + 1, out);
    } else if (loose_matches(rel, pattern)) {
      out.push_back(rel);
    }
  }
}

static void fill(mpq_find_data_t *data, const std::string &name) {
  memset(data, 0, sizeof(*data));
  snprintf(data->file_name, sizeof(data->file_name), "%s", name.c_str());
  data->plain_name = data->file_name;
}

fs_find_t *FS_FindFirstFile(const char *pattern, mpq_find_data_t *data) {
  if (!pattern || !*pattern || !data) return nullptr;
  auto *find = new (std::nothrow) fs_find_t;
  if (!find) return nullptr;
  snprintf(find->pattern, sizeof(find->pattern), "%s", pattern);
  for (char *p = find->pattern; *p; p++)
    if (*p == '/') *p = '\\';
  bool maps = starts_with_nocase(find->pattern, "Maps\\");
  {
    RecursiveLockGuard guard(fs_lock);
    for (auto &dir : fs_game_dirs) {
      if (!dir[0]) continue;
      if (maps) {
        std::string folder = std::string(dir) + "/Maps";
        // The folder may be spelt in any case on disk.
        if (DIR *top = opendir(dir)) {
          while (dirent *entry = readdir(top))
            if (strcasecmp(entry->d_name, "Maps") == 0) folder = std::string(dir) + "/" + entry->d_name;
          closedir(top);
        }
        walk(folder, "Maps", find->pattern, 0, find->loose);
      } else {
        walk(dir, "", find->pattern, 0, find->loose);
      }
    }
  }
  if (!FS_FindNextFile(find, data)) {
    delete find;
    return nullptr;
  }
  return find;
}

bool FS_FindNextFile(fs_find_t *find, mpq_find_data_t *data) {
  if (!find || find->served >= find->loose.size()) return false;
  fill(data, find->loose[find->served++]);
  return true;
}

void FS_FindClose(fs_find_t *find) { delete find; }

uint32_t FS_ListMaps(void (*callback)(const char *, void *), void *user) {
  std::vector<std::string> maps;
  mpq_find_data_t data;
  if (fs_find_t *find = FS_FindFirstFile("Maps\\*", &data)) {
    do {
      char name[256];
      FS_NormalizePath(data.file_name, name);
      if (!FS_IsMapPath(name) || maps.size() >= MAX_MAPS) continue;
      bool listed = std::any_of(maps.begin(), maps.end(),
                                [&](const std::string &m) { return strcasecmp(m.c_str(), name) == 0; });
      if (!listed) maps.emplace_back(name);
    } while (FS_FindNextFile(find, &data));
    FS_FindClose(find);
  }
  std::sort(maps.begin(), maps.end(),
            [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  for (auto &map : maps)
    if (callback) callback(map.c_str(), user);
  return static_cast<uint32_t>(maps.size());
}

bool FS_MapBaseEquals(const char *path, const char *name) {
  if (!path || !name || !*name) return false;
  const char *base = BaseNamePtr(path);
  size_t length = strlen(base);
  if (!FS_IsMapPath(base) || length <= 4) return false;
  return strlen(name) == length - 4 && strncasecmp(base, name, length - 4) == 0;
}

namespace {
struct resolve_state {
  const char *name;
  char *buffer;
  size_t size;
  int matches;
};
}  // namespace

static void resolve_one(const char *path, void *user) {
  auto *state = static_cast<resolve_state *>(user);
  if (!FS_MapBaseEquals(path, state->name)) return;
  if (state->matches++ == 0) snprintf(state->buffer, state->size, "%s", path);
}

int FS_ResolveMapPath(const char *argument, char *buffer, size_t size) {
  if (!argument || !*argument) return FS_MAP_MISSING;
  if (strchr(argument, '/') || strchr(argument, '\\') || FS_IsMapPath(argument)) {
    char normal[256];
    FS_NormalizePath(argument, normal);
    snprintf(buffer, size, "%s", normal);
    return FS_FileExists(normal) ? FS_MAP_FOUND : FS_MAP_MISSING;
  }
  resolve_state state{argument, buffer, size, 0};
  FS_ListMaps(resolve_one, &state);
  if (state.matches == 1) return FS_MAP_FOUND;
  return state.matches ? FS_MAP_AMBIGUOUS : FS_MAP_MISSING;
}
