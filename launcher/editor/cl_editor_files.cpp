// The editor's file listing: every game file that matches a pattern, sorted
// without regard to case, each name once however many archives hold it.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/files/fs.h"
#include "launcher/editor/editor.h"

typedef char file_slot_t[256];

static bool has_suffix(const char *name, size_t length, const char *suffix) {
  size_t suffix_length = strlen(suffix);
  return length >= suffix_length && strncasecmp(name + length - suffix_length, suffix, suffix_length) == 0;
}

static int compare_slots(const void *a, const void *b) {
  return strcasecmp(*static_cast<const file_slot_t *>(a), *static_cast<const file_slot_t *>(b));
}

uint32_t CL_EditorFindFiles(const char *pattern, editor_name_callback_t callback, void *context) {
  if (!pattern || !callback) return 0;
  // "*" and a suffix: the archives' listings know no such pattern, so
  // everything is listed and the suffix kept here.
  const char *suffix = pattern[0] == '*' && pattern[1] ? pattern + 1 : nullptr;
  uint32_t capacity = 1024, count = 0;
  auto *slots = static_cast<file_slot_t *>(malloc(capacity * sizeof(file_slot_t)));
  if (!slots) {
    fprintf(stderr, "editor: out of memory listing %s after %u files\n", pattern, 0u);
    return 0;
  }
  mpq_find_data_t data;
  fs_find_t *find = FS_FindFirstFile(suffix ? "*" : pattern, &data);
  for (bool more = find != nullptr; more; more = FS_FindNextFile(find, &data)) {
    const char *name = data.file_name;
    size_t length = strnlen(name, sizeof(data.file_name));
    if (suffix && !has_suffix(name, length, suffix)) continue;
    if (length > 255) {
      fprintf(stderr, "editor: %.*s is longer than a path the file system reads; left out\n",
              static_cast<int>(length), name);
      continue;
    }
    if (count == capacity) {
      void *grown = capacity <= UINT32_MAX / 2 ? realloc(slots, 2ull * capacity * sizeof(file_slot_t)) : nullptr;
      if (!grown) {
        fprintf(stderr, "editor: out of memory listing %s after %u files\n", pattern, count);
        break;
      }
      slots = static_cast<file_slot_t *>(grown);
      capacity *= 2;
    }
    snprintf(slots[count++], sizeof(file_slot_t), "%s", name);
  }
  FS_FindClose(find);
  qsort(slots, count, sizeof(file_slot_t), compare_slots);
  uint32_t calls = 0;
  for (uint32_t i = 0; i < count; i++) {
    if (i > 0 && strcasecmp(slots[i], slots[i - 1]) == 0) continue;
    callback(slots[i], context);
    calls++;
  }
  free(slots);
  return calls;
}
