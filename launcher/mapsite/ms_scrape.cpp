// Reading the map site's HTML: search addresses, marker tables for search
// rows and map pages, text cleaning, download links, images and sizes. The
// pages are scanned from marker to marker; nothing else of the HTML counts.
#include <locale.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/mapsite/mapsite.h"

#define MS_AT(field) offsetof(mapsite_map_t, field)

const ms_field_t ms_row_fields[6] = {
    {"title=\"", " player slot", MS_AT(players), 0, MS_NUMBER, false},
    {"font-bold\" href=\"/maps/", "</a>", MS_AT(title), 128, MS_TEXT, true},
    {"by <span class=\"font-bold\">", "</span>", MS_AT(author), 64, MS_TEXT, false},
    {"Category: </span>", "</div>", MS_AT(category), 48, MS_TEXT, false},
    {"Date: </span>", "</div>", MS_AT(date), 24, MS_TEXT, false},
    {"Downloads: </span>", "</div>", MS_AT(downloads), 0, MS_NUMBER, false},
};

const ms_field_t ms_map_fields[13] = {
    {"title=\"", " player slot", MS_AT(players), 0, MS_NUMBER, false},
    {"<h1", "</h1>", MS_AT(title), 128, MS_TEXT, true},
    {"by <span class=\"font-bold\">", "</span>", MS_AT(author), 64, MS_TEXT, false},
    {"</span></div><div class=\"mt-1\">", "</div>", MS_AT(description), 1024, MS_TEXT_BREAKS, false},
    {">Download <!-- -->", "</a>", MS_AT(file), 128, MS_TEXT, false},
    {"nowrap\">Category<!-- -->:</div><div class=\"ml-1\">", "</div>", MS_AT(category), 48, MS_TEXT, false},
    {"nowrap\">Game Version<!-- -->:</div><div class=\"ml-1\">", "</div>", MS_AT(game_version), 32, MS_TEXT,
     false},
    {"nowrap\">Tileset<!-- -->:</div><div class=\"ml-1\">", "</div>", MS_AT(tileset), 0, MS_CHAR, false},
    {"nowrap\">Playable Area<!-- -->:</div><div class=\"ml-1\">", "</div>", MS_AT(area_width), 0, MS_AREA, false},
    {"nowrap\">Recommended Players<!-- -->:</div><div class=\"ml-1\">", "</div>", MS_AT(recommended), 48, MS_TEXT,
     false},
    {"nowrap\">Size<!-- -->:</div><div class=\"ml-1\">", "</div>", MS_AT(size_text), 24, MS_TEXT, false},
    {"nowrap\">Submitted<!-- -->:</div><div class=\"ml-1\">", "</div>", MS_AT(date), 24, MS_TEXT, false},
    {"nowrap\">Downloads<!-- -->:</div><div class=\"ml-1\">", "</div>", MS_AT(downloads), 0, MS_NUMBER, false},
};

static const struct {
  const char *unit;
  uint64_t bytes;
} ms_units[] = {{"GB", 1ull << 30}, {"MB", 1ull << 20}, {"KB", 1024}, {"B", 1}};

static const struct {
  const char *name;
  char c;
} ms_entities[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}, {"nbsp;", ' '}};

static bool is_digit(char c) { return c >= '0' && c <= '9'; }
static int hex_digit(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal digits from p (before end) into a u32; false when there are none
// or the number does not fit.
static bool read_u32(const char **p, const char *end, uint32_t *out) {
  const char *q = *p;
  uint64_t value = 0;
  while (q < end && is_digit(*q)) {
    value = value * 10 + static_cast<uint64_t>(*q - '0');
    if (value > UINT32_MAX) return false;
    q++;
  }
  if (q == *p) return false;
  *p = q;
  *out = static_cast<uint32_t>(value);
  return true;
}

const char *ms_find(const char *from, const char *end, const char *marker) {
  size_t length = strlen(marker);
  if (!from || !end || from >= end || length == 0 || static_cast<size_t>(end - from) < length) return nullptr;
  return static_cast<const char *>(memmem(from, static_cast<size_t>(end - from), marker, length));
}

namespace {
// Output of ms_text: blanks collapse, none at the start or after a break.
struct text_out_t {
  char *out;
  size_t size;
  size_t length;
  bool keep_breaks;
  void put(char c) {
    if (length + 1 < size) out[length++] = c;
  }
  void blank() {
    if (length == 0 || out[length - 1] == ' ' || out[length - 1] == '\n') return;
    put(' ');
  }
  void line_break() {
    if (!keep_breaks) return blank();
    if (length && out[length - 1] == ' ') length--;
    put('\n');
  }
};
}  // namespace

// "&#233;", "&#x41;": the length of a numeric reference at p and its value.
static size_t numeric_reference(const char *p, const char *end, uint32_t *value) {
  const char *q = p + 2;
  bool hex = q < end && (*q == 'x' || *q == 'X');
  if (hex) q++;
  const char *digits = q;
  uint32_t v = 0;
  while (q < end && (hex ? hex_digit(*q) >= 0 : is_digit(*q))) {
    if (v < 0x110000) v = v * (hex ? 16 : 10) + static_cast<uint32_t>(hex ? hex_digit(*q) : *q - '0');
    q++;
  }
  if (q == digits || q >= end || *q != ';') return 0;
  *value = v;
  return static_cast<size_t>(q + 1 - p);
}

void ms_text(const char *from, const char *end, char *out, size_t size, bool keep_breaks) {
  if (size == 0) return;
  text_out_t t{out, size, 0, keep_breaks};
  const char *p = from;
  while (p && p < end && t.length + 1 < size) {
    char c = *p;
    if (c == '<') {
      const char *close = static_cast<const char *>(memchr(p, '>', static_cast<size_t>(end - p)));
      if (end - p >= 3 && strncasecmp(p, "<br", 3) == 0) t.line_break();
      if (!close) break;
      p = close + 1;
      continue;
    }
    if (c == '&' && end - p >= 2 && p[1] == '#') {
      uint32_t value;
      if (size_t length = numeric_reference(p, end, &value)) {
        if (value == 10)
          t.line_break();
        else if (value > 32 && value < 127)
          t.put(static_cast<char>(value));
        else
          t.blank();
        p += length;
        continue;
      }
    } else if (c == '&') {
      bool named = false;
      for (const auto &entity : ms_entities) {
        size_t length = strlen(entity.name);
        if (static_cast<size_t>(end - p - 1) >= length && memcmp(p + 1, entity.name, length) == 0) {
          if (entity.c == ' ')
            t.blank();
          else
            t.put(entity.c);
          p += 1 + length;
          named = true;
          break;
        }
      }
      if (named) continue;
    }
    // Control bytes from the page (ESC, BEL, ...) would reach the rows and
    // the terminal: they count as blanks, as their references do.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      t.blank();
    else
      t.put(c);
    p++;
  }
  while (t.length && (out[t.length - 1] == ' ' || out[t.length - 1] == '\n')) t.length--;
  out[t.length] = 0;
}

bool ms_field(const ms_field_t &row, const char *from, const char *end, mapsite_map_t *map) {
  const char *at = ms_find(from, end, row.before);
  if (!at) return false;
  const char *start = at + strlen(row.before);
  if (row.skip) {
    const char *close = start < end ? static_cast<const char *>(memchr(start, '>', static_cast<size_t>(end - start)))
                                    : nullptr;
    if (!close) return false;
    start = close + 1;
  }
  const char *stop = ms_find(start, end, row.after);
  if (!stop) return false;
  char text[1024];
  ms_text(start, stop, text, sizeof(text), row.kind == MS_TEXT_BREAKS);
  char *field = reinterpret_cast<char *>(map) + row.offset;
  switch (row.kind) {
    case MS_TEXT:
    case MS_TEXT_BREAKS:
      snprintf(field, row.size, "%s", text);
      break;
    case MS_NUMBER: {
      // Thousands separators are skipped; a number too large stays at the top.
      uint64_t value = 0;
      for (const char *p = text; *p && (is_digit(*p) || *p == ','); p++)
        if (*p != ',') value = value * 10 + static_cast<uint64_t>(*p - '0') > UINT32_MAX
                                   ? UINT32_MAX
                                   : value * 10 + static_cast<uint64_t>(*p - '0');
      uint32_t number = static_cast<uint32_t>(value);
      memcpy(field, &number, sizeof(number));
      break;
    }
    case MS_CHAR:
      *field = text[0];
      break;
    case MS_AREA: {
      const char *p = text, *end_text = text + strlen(text);
      uint32_t width, height;
      if (read_u32(&p, end_text, &width) && p < end_text && *p == 'x' && (++p, read_u32(&p, end_text, &height))) {
        map->area_width = width;
        map->area_height = height;
      }
      break;
    }
  }
  return true;
}

void ms_download(const char *from, const char *end, mapsite_map_t *map) {
  char prefix[320];
  snprintf(prefix, sizeof(prefix), "href=\"%s/maps/", MS_Site());
  const size_t attribute = 6;  // href="
  for (const char *at = ms_find(from, end, prefix); at; at = ms_find(at + 1, end, prefix)) {
    const char *value = at + attribute;
    const char *quote = static_cast<const char *>(memchr(value, '"', static_cast<size_t>(end - value)));
    if (!quote || quote - value >= 1024) continue;
    const char *p = at + strlen(prefix);
    uint32_t id;
    if (!read_u32(&p, quote, &id) || quote - p < 10 || memcmp(p, "/download/", 10) != 0) continue;
    if (!memmem(value, static_cast<size_t>(quote - value), "/download/?", 11)) continue;
    ms_text(value, quote, map->download, sizeof(map->download), false);
    if (!map->id) map->id = id;
    if (!map->file[0]) {
      const char *close_tag = static_cast<const char *>(memchr(quote, '>', static_cast<size_t>(end - quote)));
      const char *close = close_tag ? ms_find(close_tag + 1, end, "</a>") : nullptr;
      if (close) {
        ms_text(close_tag + 1, close, map->file, sizeof(map->file), false);
        if (const char *div = ms_find(close + 4, end, "</div>")) {
          char text[256], size_text[24];
          ms_text(close + 4, div, text, sizeof(text), false);
          if (sscanf(text, " (%23[^)])", size_text) == 1) {
            snprintf(map->size_text, sizeof(map->size_text), "%s", size_text);
            map->size = MS_ParseSize(map->size_text);
          }
        }
      }
    }
    return;
  }
}

void ms_image(const char *from, const char *end, mapsite_map_t *map) {
  char prefix[320];
  snprintf(prefix, sizeof(prefix), "src=\"%s/tessary/mapimages/", MS_Store());
  const char *at = ms_find(from, end, prefix);
  if (!at) return;
  const char *value = at + 5;  // src="
  const char *quote = static_cast<const char *>(memchr(value, '"', static_cast<size_t>(end - value)));
  if (!quote || quote - value >= 1024) return;
  ms_text(value, quote, map->image, sizeof(map->image), false);
}

bool MS_ParseSearch(const char *page, size_t length, mapsite_result_t *result) {
  memset(result, 0, sizeof(*result));
  if (!page || length == 0) return false;
  const char *end = page + length;
  if (!ms_find(page, end, ms_hosts[0])) return false;
  bool paged = false;
  if (const char *at = ms_find(page, end, ">Page <!-- -->")) {
    if (const char *stop = ms_find(at + 1, end, "</div>")) {
      char text[256];
      ms_text(at + 1, stop, text, sizeof(text), false);
      unsigned number, count;
      if (sscanf(text, "Page %u of %u", &number, &count) == 2) {
        result->page = number;
        result->pages = count;
        paged = true;
      }
    }
  }
  static const char marker[] = "<div class=\"row-span-5\"><a href=\"/maps/";
  for (const char *at = ms_find(page, end, marker); at && result->count < MS_PAGE_ROWS;) {
    const char *body = at + sizeof(marker) - 1;
    const char *next = ms_find(body, end, marker);
    const char *row_end = next ? next : end;
    const char *p = body;
    uint32_t id = 0;
    if (read_u32(&p, row_end, &id) && p < row_end && *p == '/' && id) {
      mapsite_map_t *map = &result->maps[result->count];
      memset(map, 0, sizeof(*map));
      map->id = id;
      for (const ms_field_t &field : ms_row_fields) ms_field(field, body, row_end, map);
      ms_download(body, row_end, map);
      ms_image(body, row_end, map);
      if (map->title[0]) result->count++;
    }
    at = next;
  }
  if (result->count && !paged) result->page = result->pages = 1;
  return true;
}

bool MS_ParseMap(const char *page, size_t length, mapsite_map_t *map) {
  map->detail_read = 0;
  if (!page || length == 0) return false;
  const char *end = page + length;
  const char *start = ms_find(page, end, "PlayerIcon_playerIcon");
  if (!start) start = ms_find(page, end, "<h1");
  if (!start) return false;
  map->file[0] = 0;
  bool any = false;
  for (const ms_field_t &field : ms_map_fields) any = ms_field(field, start, end, map) || any;
  ms_download(start, end, map);
  ms_image(page, end, map);
  map->size = MS_ParseSize(map->size_text);
  map->newer = ms_find(page, end, "There is a more recent version of this map") != nullptr;
  map->detail_read = any && map->title[0];
  return map->detail_read;
}

uint64_t MS_ParseSize(const char *text) {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (!text) return 0;
  char *rest;
  double number = strtod_l(text, &rest, c_locale);
  if (rest == text || !std::isfinite(number) || number < 0) return 0;
  char unit[8];
  if (sscanf(rest, "%7s", unit) != 1) return 0;
  for (const auto &u : ms_units) {
    if (strcasecmp(unit, u.unit) != 0) continue;
    double bytes = number * static_cast<double>(u.bytes) + 0.5;
    // 2^64 and beyond does not fit the count.
    if (!(bytes < 18446744073709551616.0)) return 0;
    return static_cast<uint64_t>(bytes);
  }
  return 0;
}

bool MS_SearchUrl(const char *query, uint32_t sort, uint32_t players, uint32_t page, char *buffer, size_t size) {
  if (!buffer || size == 0) return false;
  int n = snprintf(buffer, size, "%s/maps/", MS_Site());
  if (n < 0 || static_cast<size_t>(n) >= size) return false;
  size_t used = static_cast<size_t>(n);
  bool fits = true;
  char separator = '?';
  // Each part after the first is introduced by '&'.
  auto add = [&](const char *part) {
    int wrote = snprintf(buffer + used, size - used, "%c%s", separator, part);
    if (wrote < 0 || static_cast<size_t>(wrote) >= size - used) {
      fits = false;
      buffer[used] = 0;
    } else {
      used += static_cast<size_t>(wrote);
    }
    separator = '&';
  };
  if (query && *query) {
    add("n=");
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(query); *p && fits; p++) {
      if (size - used < 5) break;
      unsigned char c = *p;
      bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(static_cast<char>(c)) ||
                   strchr("-_.~", c);
      if (plain)
        buffer[used++] = static_cast<char>(c);
      else if (c == ' ')
        buffer[used++] = '+';
      else
        used += static_cast<size_t>(snprintf(buffer + used, size - used, "%%%02X", c));
      buffer[used] = 0;
    }
  }
  if (sort == 1) add("sort=downloads&order=desc");
  if (sort == 2) add("sort=rating&order=desc");
  char number[32];
  if (players > 0) {
    snprintf(number, sizeof(number), "pf=1&p=%u", players);
    add(number);
  }
  if (page >= 2) {
    snprintf(number, sizeof(number), "page=%u", page);
    add(number);
  }
  return fits;
}

bool MS_MapUrl(uint32_t id, char *buffer, size_t size) {
  int n = snprintf(buffer, size, "%s/maps/%u/", MS_Site(), id);
  return n >= 0 && static_cast<size_t>(n) < size;
}
