// war3map.wpm pathing bytes.
#include <cstddef>
#include <cstdint>

#include "common/map/cm.h"
#include "common/core/com.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  cm_path_map_t path{};
  CM_ParsePathMap(data, static_cast<uint32_t>(size), &path);
  if (path.bytes) {
    if (static_cast<uint64_t>(path.width) * path.height + 16 > size) __builtin_trap();
    volatile uint8_t last = path.bytes[static_cast<size_t>(path.width) * path.height - 1];
    (void)last;
  }
  CM_SetupPathMap(0, 0, nullptr);
  MemFree(path.bytes);
  return 0;
}
