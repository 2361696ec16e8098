// The map list (loose "Maps" folders, archive listings and map sources),
// resolving a map argument, and the game module's catalog service.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/com.h"
#include "common/files/fs.h"
#include "common/files/fs_internal.h"

constexpr size_t MAX_MAPS = 4096;
constexpr uint32_t MAX_CATALOG = 65536;

int FS_CompareMapPaths(const char *a, const char *b) { return strcasecmp(a, b); }

static bool map_file_name(const char *name) {
  return FS_IsMapPath(name) && strlen(BaseNamePtr(name)) > 4;
}

static bool listed(const std::vector<std::string> &maps, const char *name) {
  return std::any_of(maps.begin(), maps.end(), [&](const std::string &m) { return strcasecmp(m.c_str(), name) == 0; });
}

// Adds the maps a source's catalog names and its archive holds (fs_lock held).
static void add_catalog_maps(const fs_map_source_t &source, std::vector<std::string> &maps) {
  fs_archive_ref_t *ref = FS_MountedArchiveByBase(source.archive);
  if (!ref) return;
  mpq_file_t *file = FS_OpenInArchive(ref, source.catalog);
  if (!file) return;
  uint32_t size = SFileGetFileSize(file, nullptr);
  std::string text;
  bool whole = false;
  if (size > 0 && size <= MAX_CATALOG) {
    text.resize(size);
    uint32_t got = 0;
    whole = SFileReadFile(file, text.data(), size, &got, nullptr) && got == size;
  }
  FS_CloseFile(file);
  if (!whole) return;

  struct adding {
    const fs_map_source_t *source;
    fs_archive_ref_t *ref;
    std::vector<std::string> *maps;
  } state{&source, ref, &maps};
  FS_CatalogMapNames(text.data(), text.size(), [](const char *line, void *user) {
    auto *s = static_cast<adding *>(user);
    if (s->maps->size() >= MAX_MAPS) return;
    char path[MAX_OSPATH], member[MAX_OSPATH];
    if (snprintf(path, sizeof(path), "%s%s", s->source->virtual_prefix, line) >= static_cast<int>(sizeof(path)) ||
        snprintf(member, sizeof(member), "%s%s", s->source->member_prefix, line) >= static_cast<int>(sizeof(member)))
      return;
    if (listed(*s->maps, path)) return;
    mpq_file_t *map = FS_OpenInArchive(s->ref, member);
    if (!map) return;
    FS_CloseFile(map);
    s->maps->emplace_back(path);
  }, &state);
}

void FS_CatalogMapNames(const char *text, size_t length, fs_name_callback_t callback, void *user) {
  std::string_view all(text, length);
  size_t position = 0;
  while (position < all.size()) {
    size_t end = all.find_first_of("\r\n", position);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(position, end - position);
    position = all.find_first_not_of("\r\n", end);
    if (position == std::string_view::npos) position = all.size();

    size_t start = line.find_first_not_of(" \t");
    line = start == std::string_view::npos ? std::string_view() : line.substr(start);
    // A quoted name is what lies between the first and the last quote.
    if (!line.empty() && line[0] == '"') {
      size_t close = line.rfind('"');
      if (close > 0) line = line.substr(1, close - 1);
    }
    std::string name(line);
    if (name.empty() || name.find_first_of("\\/") != std::string::npos || name.find('\0') != std::string::npos ||
        !map_file_name(name.c_str()))
      continue;
    callback(name.c_str(), user);
  }
}

uint32_t FS_ListMaps(fs_name_callback_t callback, void *user) {
  std::vector<std::string> maps;
  try {
    mpq_find_data_t data;
    if (fs_find_t *find = FS_FindFirstFile("Maps\\*", &data)) {
      do {
        char name[MAX_OSPATH];
        FS_NormalizePath(data.file_name, name);
        if (!FS_IsMapPath(name) || maps.size() >= MAX_MAPS || listed(maps, name)) continue;
        maps.emplace_back(name);
      } while (FS_FindNextFile(find, &data));
      FS_FindClose(find);
    }
    RecursiveLockGuard guard(fs_lock);
    for (int i = 0; i < fs_map_source_count && maps.size() < MAX_MAPS; i++) add_catalog_maps(fs_map_sources[i], maps);
  } catch (const std::bad_alloc &) {
    // What was listed so far stands.
  }
  std::sort(maps.begin(), maps.end(),
            [](const std::string &a, const std::string &b) { return FS_CompareMapPaths(a.c_str(), b.c_str()) < 0; });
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
  if (buffer && size) buffer[0] = 0;
  if (!argument || !*argument || !buffer || size == 0) return FS_MAP_MISSING;
  if (strchr(argument, '/') || strchr(argument, '\\') || FS_IsMapPath(argument)) {
    char normal[MAX_OSPATH];
    FS_NormalizePath(argument, normal);
    snprintf(buffer, size, "%s", normal);
    return FS_FileExists(normal) ? FS_MAP_FOUND : FS_MAP_MISSING;
  }
  resolve_state state{argument, buffer, size, 0};
  FS_ListMaps(resolve_one, &state);
  if (state.matches == 1) return FS_MAP_FOUND;
  return state.matches ? FS_MAP_AMBIGUOUS : FS_MAP_MISSING;
}

int PF_VisitCatalog(int kind, fs_name_callback_t callback, void *user) {
  if (kind == 0) return static_cast<int>(FS_ListMaps(callback, user));
  if (kind == 1) return static_cast<int>(FS_VisitSaveNames(callback, user));
  return 0;
}
