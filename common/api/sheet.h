// The sheet library: reads game text files through the host's file and
// memory functions.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct sheet_host_t {
  void *(*ReadFile)(const char *name, uint32_t *length);
  void (*FreeFile)(void *buffer);
  void *(*Alloc)(size_t size);
  void (*Free)(void *pointer);
};

void FS_SetSheetHost(const sheet_host_t *host);
// A whole game file as NUL-terminated text, or null; freed with
// FS_FreeFileString.
char *FS_ReadFileIntoString(const char *name);
void FS_FreeFileString(char *text);

// SLK sheets: each row of a sheet becomes a row_size-byte record whose
// columns land at the schema's offsets.
enum : uint32_t { SHEET_FLOAT = 1, SHEET_STRING = 3 };
struct sheet_column_t {
  const char *name;  // "" is the row key
  uint32_t offset;
  uint32_t type;
};
// The row count and the rows (freed with Stb_SlkFree), or 0 and no rows.
int Stb_SlkLoad(const char *path, const sheet_column_t *schema, uint32_t columns, uint32_t row_size, void **rows);
void Stb_SlkFree(void *rows, int count, const sheet_column_t *schema, uint32_t columns, uint32_t row_size);

// INI files: "[section]" headers and "key=value" lines, read whole into a
// cache; sections and keys are matched without regard to case, the first
// of a repeated key wins, and lines outside any section belong to the
// section "". Stb_IniCacheLoad returns non-zero when the file was read.
struct sheet_ini_t;
int Stb_IniCacheLoad(sheet_ini_t **cache, const char *path);
// Parses a text already in memory (the cache keeps its own copy).
int Stb_IniCacheParse(sheet_ini_t **cache, const char *text, size_t length);
const char *Stb_IniCacheFind(const sheet_ini_t *cache, const char *section, const char *key);
void Stb_IniCacheFree(sheet_ini_t *cache);

}  // extern "C"
