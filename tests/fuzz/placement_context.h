// The map around a fuzzed placement file: the first input byte picks the
// w3i version, the game version and whether a terrain is loaded.
#pragma once

#include <cstdint>

#include "common/map/cm.h"

struct fuzz_placement_map_t {
  map_info_t info{};
  cm_terrain_t terrain{};
  cm_vertex_t vertices[16 * 8]{};

  explicit fuzz_placement_map_t(uint8_t choice) {
    static const uint32_t versions[4] = {18, 25, 28, 33};
    info.version = versions[choice & 3];
    info.game_version[0] = 1;
    info.game_version[1] = (choice & 4) ? 32 : 31;
    info.more_than_12_players = (choice & 8) ? 1 : 0;
    terrain.version = 11;
    terrain.width = 16;
    terrain.height = 8;
    terrain.offset_x = -1024;
    terrain.offset_y = -512;
    terrain.vertices = vertices;
  }
  cm_placement_context_t Context(uint8_t choice) const { return {&info, (choice & 16) ? &terrain : nullptr}; }
};
