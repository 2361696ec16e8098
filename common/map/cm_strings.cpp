// war3map.wts: the map's trigger strings, blocks of the form
//   STRING 12
//   {
//   text lines
//   }
// read line by line into a list of numbered texts.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/map/cm.h"
#include "common/map/cm_limits.h"
#include "common/core/com.h"
#include "common/files/fs.h"

constexpr size_t MAX_LINE = 1023;

static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Drops space, tab, line feed, vertical tab, form feed and carriage return
// from the end of a line; returns the new length.
static size_t removeTrailingWhitespace(char *line, size_t length) {
  while (length && strchr(" \t\n\v\f\r", line[length - 1])) line[--length] = 0;
  return length;
}

// The number after "STRING", as the pattern "STRING %d" reads it; 0 when
// there is none, and clamped rather than wrapped when it is too large.
static int32_t string_number(const char *line) {
  const char *p = line + 6;
  while (isspace(static_cast<unsigned char>(*p))) p++;
  char *end = nullptr;
  long long value = strtoll(p, &end, 10);
  if (end == p) return 0;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int32_t>(value);
}

void CM_ParseStrings(const char *text, map_info_t *info) {
  if (!text) return;
  map_trigger_string_t *pending = nullptr;
  bool in_block = false;
  size_t used = 0;  // characters of the pending node's text
  uint32_t kept = 0;
  char line[MAX_LINE + 1];
  const char *p = text;
  for (;;) {
    while (*p == '\n' || *p == '\r') p++;
    if (!*p) break;
    size_t length = 0;
    while (*p && *p != '\n' && *p != '\r') {
      if (length < MAX_LINE) line[length++] = *p;
      p++;
    }
    line[length] = 0;
    const char *first = line;
    while (is_blank(*first)) first++;
    if (!in_block) {
      if (strncmp(first, "STRING ", 7) == 0) {
        MemFree(pending);
        pending = static_cast<map_trigger_string_t *>(MemAlloc(sizeof(map_trigger_string_t)));
        if (!pending) break;
        pending->number = string_number(first);
        used = 0;
      } else if (*first == '{' && pending) {
        in_block = true;
      }
      continue;
    }
    if (*first == '}') {
      pending->next = info->trigger_strings;
      info->trigger_strings = pending;
      pending = nullptr;
      in_block = false;
      if (++kept == CM_MAX_TRIGGER_STRINGS) break;
      continue;
    }
    length = removeTrailingWhitespace(line, length);
    size_t room = MAP_TRIGGER_STRING_CHARS - used;
    size_t take = length < room ? length : room;
    memcpy(pending->text + used, line, take);
    used += take;
    pending->text[used] = 0;
  }
  while (*p == '\n' || *p == '\r') p++;
  if (kept == CM_MAX_TRIGGER_STRINGS && *p) {
    CM_ReportDamage("CM_ReadStrings: war3map.wts holds more than %u strings; the rest is not read\n", kept);
  } else if (pending && in_block) {
    // A block still open at the end of the text is kept.
    pending->next = info->trigger_strings;
    info->trigger_strings = pending;
  } else {
    MemFree(pending);
  }
}

const char *CM_TriggerString(const map_info_t *info, int32_t number) {
  for (const map_trigger_string_t *node = info->trigger_strings; node; node = node->next)
    if (node->number == number) return node->text;
  return nullptr;
}

const char *CM_InfoText(const map_info_t *info, const char *text) {
  static const char prefix[] = "TRIGSTR_";
  if (!text || strncmp(text, prefix, sizeof(prefix) - 1) != 0) return text;
  const char *digits = text + sizeof(prefix) - 1;
  int64_t number = 0;
  const char *p = digits;
  for (; *p >= '0' && *p <= '9' && number <= INT32_MAX; p++) number = number * 10 + (*p - '0');
  if (p == digits || *p || number > INT32_MAX) return text;
  const char *found = CM_TriggerString(info, static_cast<int32_t>(number));
  return found ? found : text;
}

bool CM_ReadStringsInto(mpq_archive_t *archive, map_info_t *info) {
  uint32_t length = 0;
  uint8_t *data = CM_ReadMember(archive, "war3map.wts", CM_MAX_STRINGS_BYTES, &length);
  if (!data) return false;
  char *text = reinterpret_cast<char *>(data);
  PF_TextRemoveBom(text);
  CM_ParseStrings(text, info);
  FS_FreeFile(data);
  return true;
}

bool CM_ReadStrings(mpq_archive_t *archive) { return CM_ReadStringsInto(archive, &world.info); }
