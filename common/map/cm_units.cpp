// war3mapUnits.doo: the units and items placed on the map, with their
// owners, heroes' levels and attributes, inventories, abilities and random
// choices.
#include <cstdio>
#include <cstring>

#include "common/map/cm.h"
#include "common/map/cm_placement.h"
#include "common/core/com.h"
#include "common/files/fs.h"

template <typename T>
static T *allocate(uint32_t count) {
  return count ? static_cast<T *>(MemAlloc(static_cast<size_t>(count) * sizeof(T))) : nullptr;
}

// One unit; false when it cannot be read whole.
static bool CM_ReadUnit(cm_bytes_t &r, cm_placement_header_t &h, uint32_t index, cm_placement_t *p) {
  char label[64], list_label[96];
  snprintf(label, sizeof(label), "war3mapUnits.doo unit %u", index);
  r.U32(&p->type_id);
  r.U32(&p->variation);
  r.F32(&p->x);
  r.F32(&p->y);
  r.F32(&p->z);
  r.F32(&p->angle);
  r.F32(&p->scale_x);
  r.F32(&p->scale_y);
  r.F32(&p->scale_z);
  if (h.skin) r.Skip(4);
  r.U8(&p->flags);
  r.U32(&p->owner);
  r.Bytes(p->reserved, 2);
  r.I32(&p->hit_points);
  r.I32(&p->mana);
  if (h.subversion > 10) r.I32(&p->item_table);
  if (!r.ok || !CM_ReadDroppedItemSets(r, h, label, p)) return false;
  r.I32(&p->gold);
  r.F32(&p->acquisition_range);
  r.I32(&p->hero_level);
  if (h.subversion > 10) {
    r.I32(&p->hero_strength);
    r.I32(&p->hero_agility);
    r.I32(&p->hero_intelligence);
  }
  if (!r.ok) return false;

  snprintf(list_label, sizeof(list_label), "%s inventory", label);
  uint32_t count;
  if (!CM_ReadCount(r, list_label, 8, CM_MAX_INVENTORY, &count, &h.parts_left)) return false;
  p->inventory = allocate<cm_inventory_item_t>(count);
  if (count && !p->inventory) return false;
  p->inventory_count = count;
  for (uint32_t i = 0; i < count; i++) {
    r.I32(&p->inventory[i].slot);
    r.U32(&p->inventory[i].item_id);
  }

  snprintf(list_label, sizeof(list_label), "%s abilities", label);
  if (!CM_ReadCount(r, list_label, 12, CM_MAX_UNIT_ABILITIES, &count, &h.parts_left)) return false;
  p->abilities = allocate<cm_unit_ability_t>(count);
  if (count && !p->abilities) return false;
  p->ability_count = count;
  for (uint32_t i = 0; i < count; i++) {
    r.U32(&p->abilities[i].id);
    r.U32(&p->abilities[i].autocast);
    r.U32(&p->abilities[i].level);
  }

  if (!r.U32(&p->random_kind)) return false;
  switch (p->random_kind) {
    case 0:
      r.U32(&p->random_data);
      break;
    case 1:
      r.U32(&p->random_group);
      r.U32(&p->random_position);
      break;
    case 2:
      snprintf(list_label, sizeof(list_label), "%s random unit choices", label);
      if (!CM_ReadCount(r, list_label, 8, CM_MAX_RANDOM_CHOICES, &count, &h.parts_left)) return false;
      p->random_choices = allocate<cm_random_choice_t>(count);
      if (count && !p->random_choices) return false;
      p->random_choice_count = count;
      for (uint32_t i = 0; i < count; i++) {
        r.U32(&p->random_choices[i].unit_id);
        r.U32(&p->random_choices[i].chance);
      }
      break;
    default:
      // Nothing tells how long the data of an unknown kind is, so nothing
      // after it can be read.
      CM_ReportDamage("CM_ReadUnitDoodads: %s has unknown random kind %u\n", label, p->random_kind);
      return false;
  }
  r.I32(&p->custom_color);
  r.I32(&p->waygate);
  r.U32(&p->editor_id);
  return r.ok;
}

void CM_ParseUnits(const uint8_t *data, uint32_t size, const cm_placement_context_t &context,
                   cm_placement_t **list, cm_placement_counts_t *counts) {
  cm_bytes_t r(data, size);
  cm_placement_header_t h;
  if (!CM_ReadPlacementHeader(r, "war3mapUnits.doo", context.info, &h)) return;
  uint32_t read = 0;
  for (; read < h.count; read++) {
    if (read == CM_MAX_UNITS) {
      CM_ReportDamage("CM_ReadUnitDoodads: war3mapUnits.doo holds more than %u units; the rest is not read\n", read);
      return;
    }
    cm_placement_t *p = CM_NewPlacement(context.info);
    if (!p) break;
    if (!CM_ReadUnit(r, h, read, p)) {
      CM_FreePlacement(p);
      break;
    }
    p->next = *list;
    *list = p;
    counts->units++;
  }
  if (read < h.count)
    CM_ReportDamage("CM_ReadUnitDoodads: war3mapUnits.doo ends after %u of %u units\n", read, h.count);
}

bool CM_ReadUnitDoodads(mpq_archive_t *archive) {
  cm_placement_counts_t counts{};
  if (!CM_ReadPlacementMember(archive, "war3mapUnits.doo", "CM_ReadUnitDoodads", CM_ParseUnits, &counts))
    return false;
  world.unit_count += counts.units;
  return true;
}
