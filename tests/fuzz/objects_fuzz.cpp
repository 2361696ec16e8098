// Object-data bytes (w3u, w3t, w3a, w3b, w3d, w3h, w3q); the first byte
// picks the file's level rule.
#include <cstddef>
#include <cstdint>

#include "common/map/cm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 0xFFFFFFFFu) return 0;
  cm_levels_t levels = static_cast<cm_levels_t>(data[0] % 3);
  uint32_t counts[2] = {0, 0};
  map_object_t *tables[2] = {nullptr, nullptr};
  bool ok = CM_ParseObjectData(data + 1, static_cast<uint32_t>(size - 1), "war3map.w3a", levels, counts, tables);
  for (int set = 0; set < 2; set++) {
    if (!ok && (counts[set] || tables[set])) __builtin_trap();
    for (uint32_t i = 0; i < counts[set]; i++) {
      const map_object_t &o = tables[set][i];
      for (uint32_t m = 0; m < o.modification_count; m++)
        if (!o.modifications[m].value) __builtin_trap();
    }
    CM_ClearObjectOverrides(&counts[set], &tables[set]);
  }
  return 0;
}
