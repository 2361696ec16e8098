// A page from the map site (or anyone who answers in its place): read as a
// search page and as a map page, with every text and number it yields kept
// within its field.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "launcher/mapsite/mapsite.h"

static void check_text(const char *text, size_t size) {
  if (strnlen(text, size) >= size) __builtin_trap();
}

static void check_map(const mapsite_map_t &m) {
  check_text(m.title, sizeof(m.title));
  check_text(m.author, sizeof(m.author));
  check_text(m.file, sizeof(m.file));
  check_text(m.size_text, sizeof(m.size_text));
  check_text(m.category, sizeof(m.category));
  check_text(m.date, sizeof(m.date));
  check_text(m.download, sizeof(m.download));
  check_text(m.image, sizeof(m.image));
  check_text(m.game_version, sizeof(m.game_version));
  check_text(m.recommended, sizeof(m.recommended));
  check_text(m.description, sizeof(m.description));
  // What a download starts from is on the site; what a preview starts from
  // is on its image store.
  if (m.download[0] && strncmp(m.download, MS_Site(), strlen(MS_Site())) != 0) __builtin_trap();
  if (m.image[0] && strncmp(m.image, MS_Store(), strlen(MS_Store())) != 0) __builtin_trap();
  if (m.size != MS_ParseSize(m.size_text) && m.size_text[0]) __builtin_trap();
  char path[256];
  if (MS_MapPath(&m, true, path, sizeof(path)) &&
      (strncmp(path, "Maps\\tessary\\", 13) != 0 || strstr(path, "..") || strchr(path, '/')))
    __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size >= MS_PAGE_SIZE) return 0;
  // Pages sit in a NUL-terminated buffer, as the cache keeps them.
  std::string page(reinterpret_cast<const char *>(data), size);
  static mapsite_result_t result;
  if (MS_ParseSearch(page.c_str(), page.size(), &result)) {
    if (result.count > MS_PAGE_ROWS) __builtin_trap();
    for (uint32_t i = 0; i < result.count; i++) {
      if (!result.maps[i].id || !result.maps[i].title[0]) __builtin_trap();
      check_map(result.maps[i]);
    }
  }
  static mapsite_map_t map;
  memset(&map, 0, sizeof(map));
  if (MS_ParseMap(page.c_str(), page.size(), &map) != (map.detail_read != 0)) __builtin_trap();
  check_map(map);
  char text[64];
  ms_text(page.c_str(), page.c_str() + page.size(), text, sizeof(text), size & 1);
  check_text(text, sizeof(text));
  MS_ParseSize(page.c_str());
  return 0;
}
