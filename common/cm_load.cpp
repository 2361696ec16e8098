// Loading a map: its checksum, its archive as the file system's priority
// archive, and the readers run in their fixed order.
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "common/cm.h"
#include "common/com.h"

cm_world_t world;
char cm_loaded_map[256];
uint32_t cm_map_checksum;

uint32_t CM_Crc32(const uint8_t *data, uint32_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  return static_cast<uint32_t>(crc32(crc, data, size));
}

bool CM_IsMapLoaded(const char *path) {
  return path && world.terrain && strcmp(path, cm_loaded_map) == 0;
}

uint32_t CM_GetMapChecksum() { return cm_map_checksum; }

cm_placement_t *CM_GetDoodads() { return world.placements; }
