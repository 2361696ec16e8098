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

}  // extern "C"
