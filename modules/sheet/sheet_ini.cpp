// INI files for the engine (the launcher theme): sections of key=value
// lines read once into a cache.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/api/sheet.h"

struct sheet_ini_entry_t {
  std::string section, key, value;
};
struct sheet_ini_t {
  std::vector<sheet_ini_entry_t> entries;
};

static void trim(const char *&start, const char *&end) {
  while (start < end && (*start == ' ' || *start == '\t')) start++;
  while (end > start && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) end--;
}

extern "C" int Stb_IniCacheParse(sheet_ini_t **cache, const char *text, size_t length) {
  if (!cache) return 0;
  *cache = nullptr;
  if (!text) return 0;
  auto *ini = new sheet_ini_t;
  std::string section;
  const char *at = text, *end = text + length;
  // A byte-order mark is not part of the first line.
  if (length >= 3 && memcmp(text, "\xef\xbb\xbf", 3) == 0) at += 3;
  while (at < end) {
    const char *stop = at;
    while (stop < end && *stop != '\n' && *stop != '\0') stop++;
    const char *line = at, *line_end = stop;
    at = stop < end ? stop + 1 : stop;
    trim(line, line_end);
    if (line == line_end || *line == ';' || *line == '#' || (line_end - line >= 2 && line[0] == '/' && line[1] == '/'))
      continue;
    if (*line == '[') {
      const char *close = static_cast<const char *>(memchr(line, ']', static_cast<size_t>(line_end - line)));
      if (!close) continue;  // not a header: the section goes on
      const char *name = line + 1, *name_end = close;
      trim(name, name_end);
      section.assign(name, static_cast<size_t>(name_end - name));
      continue;
    }
    const char *equals = static_cast<const char *>(memchr(line, '=', static_cast<size_t>(line_end - line)));
    if (!equals) continue;
    const char *key = line, *key_end = equals, *value = equals + 1, *value_end = line_end;
    trim(key, key_end);
    trim(value, value_end);
    if (key == key_end) continue;
    // A value in double quotes keeps its blanks.
    if (value_end - value >= 2 && *value == '"' && value_end[-1] == '"') {
      value++;
      value_end--;
    }
    ini->entries.push_back({section, std::string(key, static_cast<size_t>(key_end - key)),
                            std::string(value, static_cast<size_t>(value_end - value))});
  }
  *cache = ini;
  return 1;
}

extern "C" int Stb_IniCacheLoad(sheet_ini_t **cache, const char *path) {
  if (!cache) return 0;
  *cache = nullptr;
  if (!path || !*path) return 0;
  char *text = FS_ReadFileIntoString(path);
  if (!text) return 0;
  int parsed = Stb_IniCacheParse(cache, text, strlen(text));
  FS_FreeFileString(text);
  return parsed;
}

extern "C" const char *Stb_IniCacheFind(const sheet_ini_t *cache, const char *section, const char *key) {
  if (!cache || !key) return nullptr;
  if (!section) section = "";
  for (const sheet_ini_entry_t &entry : cache->entries)
    if (strcasecmp(entry.section.c_str(), section) == 0 && strcasecmp(entry.key.c_str(), key) == 0)
      return entry.value.c_str();
  return nullptr;
}

extern "C" void Stb_IniCacheFree(sheet_ini_t *cache) { delete cache; }
