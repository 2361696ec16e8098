// The sheet library keeps its own copy of the host record: the engine builds
// it on its stack.
#include <cstring>

#include "common/api/sheet.h"
#include "modules/sheet/sheet_local.h"

static sheet_host_t host;
static bool host_set;

const sheet_host_t *Sheet_Host() { return host_set ? &host : nullptr; }

extern "C" void FS_SetSheetHost(const sheet_host_t *record) {
  host_set = record != nullptr;
  host = record ? *record : sheet_host_t{};
}

extern "C" char *FS_ReadFileIntoString(const char *name) {
  if (!host_set || !host.ReadFile || !host.Alloc || !name) return nullptr;
  uint32_t length = 0;
  void *data = host.ReadFile(name, &length);
  if (!data) return nullptr;
  // The text is the caller's, made by the host allocator and freed by
  // FS_FreeFileString; the host's file buffer goes back at once.
  auto *text = static_cast<char *>(host.Alloc(static_cast<size_t>(length) + 1));
  if (text) {
    memcpy(text, data, length);
    text[length] = 0;
  }
  if (host.FreeFile) host.FreeFile(data);
  return text;
}

extern "C" void FS_FreeFileString(char *text) {
  if (text && host.Free) host.Free(text);
}
