// What a desktop folder picker prints: only its first line is taken, as a
// folder name, cut between characters and without trailing slashes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "launcher/page/la_local.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char folder[256];
  const char *output = reinterpret_cast<const char *>(data);
  if (!CL_SetupPickerAnswer(output, size, folder, sizeof(folder))) {
    if (folder[0]) __builtin_trap();
    return 0;
  }
  size_t length = strlen(folder);
  if (!length || length > 255 || strpbrk(folder, "\r\n") || (length > 1 && folder[length - 1] == '/')) __builtin_trap();
  // The folder is the start of the output.
  if (memcmp(folder, output, length) != 0) __builtin_trap();
  return 0;
}
