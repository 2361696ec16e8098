// war3map.w3e terrain bytes.
#include <cstddef>
#include <cstdint>

#include "common/map/cm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  cm_terrain_t terrain{};
  if (CM_ParseTerrain(data, static_cast<uint32_t>(size), &terrain) == CM_TERRAIN_OK) {
    if (!terrain.vertices || terrain.width < 2 || terrain.height < 2 ||
        static_cast<uint64_t>(terrain.width) * terrain.height > CM_MAX_TERRAIN_VERTICES)
      __builtin_trap();
    // Touch the last vertex: the whole block must be there.
    volatile uint8_t last = terrain.vertices[terrain.width * terrain.height - 1].cliff_texture;
    (void)last;
  } else if (terrain.vertices) {
    __builtin_trap();
  }
  CM_FreeTerrain(&terrain);
  return 0;
}
