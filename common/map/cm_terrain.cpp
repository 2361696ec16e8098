// war3map.w3e: the terrain heightmap, formats 11 and 12.
#include <cstdio>
#include <cstring>

#include "common/map/cm.h"
#include "common/map/cm_bytes.h"
#include "common/map/cm_limits.h"
#include "common/core/com.h"
#include "common/files/fs.h"

constexpr uint32_t VERTEX_PIECE = 4096;

void CM_FreeTerrain(cm_terrain_t *terrain) {
  if (!terrain) return;
  MemFree(terrain->ground_tilesets);
  MemFree(terrain->cliff_tilesets);
  MemFree(terrain->vertices);
  memset(terrain, 0, sizeof(*terrain));
}

static bool read_tilesets(cm_bytes_t &r, uint32_t *count, uint32_t **ids) {
  if (!r.U32(count) || *count > CM_MAX_TILESETS || !r.Holds(*count, 4)) {
    *count = 0;
    return false;
  }
  if (*count == 0) return true;
  *ids = static_cast<uint32_t *>(MemAlloc(*count * sizeof(uint32_t)));
  if (!*ids) return false;
  for (uint32_t i = 0; i < *count; i++) r.U32(&(*ids)[i]);
  return true;
}

static void decode_vertex(const uint8_t *b, uint32_t version, cm_vertex_t *v) {
  v->ground_height = static_cast<uint16_t>(b[0] | b[1] << 8);
  uint16_t water = static_cast<uint16_t>(b[2] | b[3] << 8);
  v->water_level = water & 0x3FFF;
  v->map_edge = (water & 0x4000) ? 1 : 0;
  if (version == 11) {
    v->ground_texture = b[4] & 0x0F;
    v->ramp = (b[4] & 0x10) ? 1 : 0;
    v->blight = (b[4] & 0x20) ? 1 : 0;
    v->water = (b[4] & 0x40) ? 1 : 0;
    v->boundary = (b[4] & 0x80) ? 1 : 0;
    v->texture_variation = b[5] & 0x1F;
    v->cliff_variation = b[5] >> 5;
    b += 6;
  } else {
    uint16_t texture = static_cast<uint16_t>(b[4] | b[5] << 8);
    v->ground_texture = texture & 0x3F;
    v->ramp = (texture & 0x40) ? 1 : 0;
    v->blight = (texture & 0x80) ? 1 : 0;
    v->water = (texture & 0x100) ? 1 : 0;
    v->boundary = (texture & 0x200) ? 1 : 0;
    v->texture_variation = b[6] >> 3;
    v->cliff_variation = b[6] & 0x07;
    b += 7;
  }
  v->layer_height = b[0] & 0x0F;
  v->cliff_texture = b[0] >> 4;
}

// The sizes are judged before anything is allocated.
static bool W3E_ReadVertexBlock(cm_bytes_t &r, cm_terrain_t *t) {
  if (t->version != 11 && t->version != 12) return false;
  if (t->width < CM_MIN_TERRAIN_SIZE || t->width > CM_MAX_TERRAIN_SIZE) return false;
  if (t->height < CM_MIN_TERRAIN_SIZE || t->height > CM_MAX_TERRAIN_SIZE) return false;
  uint32_t count = t->width * t->height;  // at most 2049 * 2049, no overflow
  if (count > CM_MAX_TERRAIN_VERTICES) return false;
  const uint32_t stride = t->version == 11 ? 7 : 8;
  if (!r.Holds(count, stride)) return false;
  t->vertices = static_cast<cm_vertex_t *>(MemAlloc(static_cast<size_t>(count) * sizeof(cm_vertex_t)));
  if (!t->vertices) return false;
  uint8_t piece[VERTEX_PIECE * 8];
  for (uint32_t done = 0; done < count;) {
    uint32_t n = count - done < VERTEX_PIECE ? count - done : VERTEX_PIECE;
    if (!r.Bytes(piece, n * stride)) return false;
    for (uint32_t i = 0; i < n; i++) decode_vertex(piece + i * stride, t->version, &t->vertices[done + i]);
    done += n;
  }
  return true;
}

cm_terrain_result_t CM_ParseTerrain(const uint8_t *data, uint32_t size, cm_terrain_t *t) {
  cm_bytes_t r(data, size);
  bool header = r.Bytes(t->magic, 4) && r.U32(&t->version) && r.Char(&t->main_tileset) &&
                r.U32(&t->custom_tilesets) && read_tilesets(r, &t->ground_tileset_count, &t->ground_tilesets) &&
                read_tilesets(r, &t->cliff_tileset_count, &t->cliff_tilesets) && r.U32(&t->width) &&
                r.U32(&t->height) && r.F32(&t->offset_x) && r.F32(&t->offset_y);
  if (!header) {
    CM_ReportDamage("CM_ReadHeightmap: invalid W3E header\n");
    return CM_TERRAIN_BAD_HEADER;
  }
  if (!W3E_ReadVertexBlock(r, t)) {
    MemFree(t->vertices);
    t->vertices = nullptr;
    CM_ReportDamage("CM_ReadHeightmap: invalid or truncated W3E vertex block\n");
    return CM_TERRAIN_BAD_VERTICES;
  }
  return CM_TERRAIN_OK;
}

bool CM_ReadHeightmap(mpq_archive_t *archive) {
  uint32_t length = 0;
  bool refused = false;
  uint8_t *data = CM_ReadMember(archive, "war3map.w3e", CM_MAX_TERRAIN_BYTES, &length, &refused);
  if (!data) {
    if (!refused) Com_Error(ERR_DATA, "CM_ReadHeightmap: missing war3map.w3e\n");
    return false;
  }
  if (world.terrain) {
    CM_FreeTerrain(world.terrain);
    MemFree(world.terrain);
  }
  // Hung in the world before it is read: a damaged vertex block leaves a
  // terrain without vertices, which the map load refuses.
  world.terrain = static_cast<cm_terrain_t *>(MemAlloc(sizeof(cm_terrain_t)));
  bool ok = world.terrain && CM_ParseTerrain(data, length, world.terrain) == CM_TERRAIN_OK;
  FS_FreeFile(data);
  return ok;
}
