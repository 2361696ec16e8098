// SLK (SYLK) sheets: the C records of a game sheet laid out as fixed-size
// rows. Row 1 names the columns, column 1 holds each row's key; the caller's
// schema says which named columns land where, as text or as a number.
#include <strings.h>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "common/api/sheet.h"
#include "modules/sheet/sheet_local.h"

namespace {

// Sheets larger than this are damaged or hostile; what lies past is ignored.
constexpr uint32_t kMaxRows = 65536;
constexpr uint32_t kMaxColumns = 4096;

struct cell_t {
  uint32_t x, y;
  std::string value;
};

// The fields of one record; ";;" inside a field is a semicolon.
std::vector<std::string> Fields(const char *line, size_t length) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < length; i++) {
    if (line[i] == ';') {
      if (i + 1 < length && line[i + 1] == ';') {
        fields.back() += ';';
        i++;
      } else {
        fields.emplace_back();
      }
    } else {
      fields.back() += line[i];
    }
  }
  return fields;
}

bool Number(const std::string &text, uint32_t *out) {
  if (text.empty()) return false;
  uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  *out = value;
  return true;
}

std::string CellText(const std::string &k) {
  if (!k.empty() && k[0] == '"') {
    size_t end = k.size() > 1 && k.back() == '"' ? k.size() - 1 : k.size();
    return k.substr(1, end - 1);
  }
  return k;
}

std::vector<cell_t> ReadCells(const char *text) {
  std::vector<cell_t> cells;
  uint32_t x = 1, y = 1;
  for (const char *p = text; *p;) {
    const char *end = p;
    while (*end && *end != '\n' && *end != '\r') end++;
    std::vector<std::string> fields = Fields(p, static_cast<size_t>(end - p));
    p = end;
    while (*p == '\n' || *p == '\r') p++;
    if (fields[0] != "C" && fields[0] != "F") continue;
    const std::string *value = nullptr;
    for (size_t i = 1; i < fields.size(); i++) {
      const std::string &f = fields[i];
      if (f.empty()) continue;
      uint32_t n;
      if (f[0] == 'X' && Number(f.substr(1), &n)) x = n;
      if (f[0] == 'Y' && Number(f.substr(1), &n)) y = n;
      if (f[0] == 'K') value = &f;
    }
    if (fields[0] == "C" && value && x >= 1 && y >= 1 && x <= kMaxColumns && y <= kMaxRows)
      cells.push_back({x, y, CellText(value->substr(1))});
  }
  return cells;
}

char *CopyText(const sheet_host_t *host, const std::string &text) {
  auto *copy = static_cast<char *>(host->Alloc(text.size() + 1));
  if (copy) {
    memcpy(copy, text.data(), text.size());
    copy[text.size()] = 0;
  }
  return copy;
}

float ToFloat(const std::string &text) {
  float value = 0;
  const char *begin = text.data(), *end = begin + text.size();
  while (begin < end && (*begin == ' ' || *begin == '+')) begin++;
  std::from_chars(begin, end, value);
  return value;
}

}  // namespace

extern "C" int Stb_SlkLoad(const char *path, const sheet_column_t *schema, uint32_t columns, uint32_t row_size,
                           void **rows) {
  if (rows) *rows = nullptr;
  const sheet_host_t *host = Sheet_Host();
  if (!host || !host->Alloc || !host->Free || !path || !schema || !rows || row_size == 0) return 0;
  // Every column must fit its row.
  uint32_t used = 0;
  for (; used < columns && schema[used].name; used++) {
    uint32_t width = schema[used].type == SHEET_FLOAT ? sizeof(float) : sizeof(char *);
    if (schema[used].offset > row_size || row_size - schema[used].offset < width) return 0;
  }
  char *text = FS_ReadFileIntoString(path);
  if (!text) return 0;
  std::vector<cell_t> cells = ReadCells(text);
  FS_FreeFileString(text);

  // Which sheet column each schema column reads: the key is column 1, the
  // others are found by their names in row 1.
  std::vector<uint32_t> source(used, 0);
  uint32_t last_row = 1;
  for (const cell_t &cell : cells) {
    if (cell.y > last_row) last_row = cell.y;
    if (cell.y != 1) continue;
    for (uint32_t i = 0; i < used; i++)
      if (schema[i].name[0] && !source[i] && strcasecmp(schema[i].name, cell.value.c_str()) == 0) source[i] = cell.x;
  }
  for (uint32_t i = 0; i < used; i++)
    if (!schema[i].name[0]) source[i] = 1;
  int count = static_cast<int>(last_row - 1);
  if (count <= 0) return 0;
  auto *block = static_cast<uint8_t *>(host->Alloc(static_cast<size_t>(count) * row_size));
  if (!block) return 0;
  memset(block, 0, static_cast<size_t>(count) * row_size);
  for (const cell_t &cell : cells) {
    if (cell.y < 2) continue;
    uint8_t *row = block + static_cast<size_t>(cell.y - 2) * row_size;
    for (uint32_t i = 0; i < used; i++) {
      if (source[i] != cell.x) continue;
      uint8_t *field = row + schema[i].offset;
      if (schema[i].type == SHEET_FLOAT) {
        float value = ToFloat(cell.value);
        memcpy(field, &value, sizeof(value));
      } else if (schema[i].type == SHEET_STRING) {
        char *old;
        memcpy(&old, field, sizeof(old));
        if (old) host->Free(old);  // a cell given twice keeps its last value
        char *copy = CopyText(host, cell.value);
        memcpy(field, &copy, sizeof(copy));
      }
    }
  }
  *rows = block;
  return count;
}

extern "C" void Stb_SlkFree(void *rows, int count, const sheet_column_t *schema, uint32_t columns, uint32_t row_size) {
  const sheet_host_t *host = Sheet_Host();
  if (!rows || !host || !host->Free) return;
  for (int r = 0; r < count; r++)
    for (uint32_t i = 0; i < columns && schema && schema[i].name; i++) {
      if (schema[i].type != SHEET_STRING) continue;
      char *text;
      memcpy(&text, static_cast<uint8_t *>(rows) + static_cast<size_t>(r) * row_size + schema[i].offset, sizeof(text));
      if (text) host->Free(text);
    }
  host->Free(rows);
}
