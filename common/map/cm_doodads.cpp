// war3map.doo: the doodads placed on the map (trees, rocks, props), then
// the terrain doodads laid on cells (cliff and ramp pieces).
#include <cstdio>

#include "common/map/cm.h"
#include "common/map/cm_placement.h"
#include "common/core/com.h"
#include "common/files/fs.h"

static void push(cm_placement_t **list, cm_placement_t *p) {
  p->next = *list;
  *list = p;
}

// One doodad after its type id; false when it cannot be read whole.
static bool read_doodad(cm_bytes_t &r, cm_placement_header_t &h, uint32_t index, cm_placement_t *p) {
  r.U32(&p->variation);
  r.F32(&p->x);
  r.F32(&p->y);
  r.F32(&p->z);
  r.F32(&p->angle);
  r.F32(&p->scale_x);
  r.F32(&p->scale_y);
  r.F32(&p->scale_z);
  if (h.skin) r.Skip(4);
  if (h.version == 13) r.I32(&p->custom_color);
  r.U8(&p->flags);
  r.U8(&p->life);
  if (!r.ok) return false;
  if (h.item_drops) {
    char label[64];
    snprintf(label, sizeof(label), "war3map.doo doodad %u", index);
    if (!r.I32(&p->item_table) || !CM_ReadDroppedItemSets(r, h, label, p)) return false;
  }
  r.U32(&p->editor_id);
  if (h.version == 13) r.Skip(16);
  return r.ok;
}

static void read_terrain_doodads(cm_bytes_t &r, const cm_terrain_t &t, const map_info_t *info,
                                 cm_placement_t **list, cm_placement_counts_t *counts) {
  uint32_t version, count;
  if (!r.U32(&version) || version != 0) return;
  if (!CM_ReadCount(r, "war3map.doo terrain doodads", 16, CM_MAX_TERRAIN_DOODADS, &count)) return;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t type = 0, ignored = 0, column = 0, row = 0;
    r.U32(&type);
    r.U32(&ignored);
    r.U32(&column);
    r.U32(&row);
    if (column >= t.width || row >= t.height) continue;
    cm_placement_t *p = CM_NewPlacement(info);
    if (!p) return;
    p->type_id = type;
    p->x = t.offset_x + CM_CELL_SIZE * static_cast<float>(column);
    p->y = t.offset_y + CM_CELL_SIZE * static_cast<float>(row);
    p->scale_x = p->scale_y = p->scale_z = 1.0f;
    p->life = 100;
    p->flags = 2;
    p->terrain_doodad = 1;
    push(list, p);
    counts->terrain_doodads++;
  }
}

void CM_ParseDoodads(const uint8_t *data, uint32_t size, const cm_placement_context_t &context,
                     cm_placement_t **list, cm_placement_counts_t *counts) {
  cm_bytes_t r(data, size);
  cm_placement_header_t h;
  if (!CM_ReadPlacementHeader(r, "war3map.doo", context.info, &h)) return;
  uint32_t read = 0, empty = 0;
  while (read < h.count) {
    if (read == CM_MAX_DOODADS) {
      CM_ReportDamage("CM_ReadDoodads: war3map.doo holds more than %u doodads; the rest is not read\n", read);
      return;
    }
    uint32_t type;
    if (!r.U32(&type)) break;
    // Version 13 marks an empty slot with a type id of 0; it is no doodad
    // and does not count towards the header's count.
    if (h.version == 13 && type == 0) {
      if (!r.Skip(32)) break;
      empty++;
      continue;
    }
    cm_placement_t *p = CM_NewPlacement(context.info);
    if (!p) break;
    p->type_id = type;
    if (!read_doodad(r, h, read, p)) {
      CM_FreePlacement(p);
      break;
    }
    push(list, p);
    counts->doodads++;
    read++;
  }
  if (empty) fprintf(stderr, "CM_ReadDoodads: skipped %u empty version-13 placement slots\n", empty);
  if (read < h.count) {
    CM_ReportDamage("CM_ReadDoodads: war3map.doo ends after %u of %u doodads\n", read, h.count);
    return;
  }
  if (context.terrain && context.terrain->vertices)
    read_terrain_doodads(r, *context.terrain, context.info, list, counts);
}

bool CM_ReadDoodads(mpq_archive_t *archive) {
  cm_placement_counts_t counts{};
  if (!CM_ReadPlacementMember(archive, "war3map.doo", "CM_ReadDoodads", CM_ParseDoodads, &counts)) return false;
  world.doodad_count += counts.doodads;
  world.terrain_doodad_count += counts.terrain_doodads;
  return true;
}
