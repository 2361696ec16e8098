// Placement records of doodads and units, and the parts of their files
// that both readers share.
#include "common/map/cm_placement.h"

#include <cstdio>
#include <cstring>

#include "common/core/com.h"
#include "common/files/fs.h"

cm_placement_t *CM_NewPlacement(const map_info_t *info) {
  auto *p = static_cast<cm_placement_t *>(MemAlloc(sizeof(cm_placement_t)));
  if (!p) return nullptr;
  p->owner = info && (info->version > 27 || info->more_than_12_players) ? 27 : 15;
  p->hit_points = -1;
  p->mana = -1;
  p->item_table = -1;
  p->gold = 12500;
  p->acquisition_range = -1.0f;
  return p;
}

static void free_item_sets(cm_placement_t *p) {
  for (uint32_t i = 0; p->item_sets && i < p->item_set_count; i++) MemFree(p->item_sets[i].items);
  MemFree(p->item_sets);
  p->item_sets = nullptr;
  p->item_set_count = 0;
}

void CM_FreePlacement(cm_placement_t *p) {
  if (!p) return;
  free_item_sets(p);
  MemFree(p->inventory);
  MemFree(p->abilities);
  MemFree(p->random_choices);
  MemFree(p);
}

void CM_FreePlacements(cm_placement_t **list) {
  for (cm_placement_t *p = *list; p;) {
    cm_placement_t *next = p->next;
    CM_FreePlacement(p);
    p = next;
  }
  *list = nullptr;
}

bool CM_ReadPlacementHeader(cm_bytes_t &r, const char *member, const map_info_t *info, cm_placement_header_t *h) {
  if (!(r.U32(&h->magic) && r.U32(&h->version) && r.U32(&h->subversion) && r.U32(&h->count))) {
    CM_ReportDamage("CM_ReadPlacementHeader: short %s header\n", member);
    return false;
  }
  if (h->magic != W3DO_MAGIC) {
    CM_ReportDamage("CM_ReadPlacementHeader: invalid %s magic 0x%08x\n", member, h->magic);
    return false;
  }
  if (h->version != 7 && h->version != 8 && h->version != 13) {
    CM_ReportDamage("CM_ReadPlacementHeader: unsupported %s version %u subversion %u\n", member, h->version,
            h->subversion);
    return false;
  }
  h->item_drops = h->version > 7;
  uint32_t game = info ? info->game_version[0] * 100 + info->game_version[1] : 0;
  h->skin = h->version == 13 || (h->subversion > 10 && info && info->version > 27 && game > 131);
  return true;
}

bool CM_ReadCount(cm_bytes_t &r, const char *label, uint32_t element, uint32_t limit, uint32_t *count,
                  uint32_t *parts_left) {
  *count = 0;
  uint32_t value;
  if (!r.U32(&value)) {
    CM_ReportDamage("CM_ReadCount: short count for %s\n", label);
    return false;
  }
  uint32_t max = r.Left() / element;
  if (limit < max) max = limit;
  if (parts_left && *parts_left < max) max = *parts_left;
  if (value > max) {
    CM_ReportDamage("CM_ReadCount: invalid %s count %u max=%u remaining=%u elem=%u\n", label, value, max, r.Left(),
            element);
    r.ok = false;
    return false;
  }
  if (parts_left) *parts_left -= value;
  *count = value;
  return true;
}

// The items of one set.
static bool CM_ReadDroppableItems(cm_bytes_t &r, cm_placement_header_t &h, const char *label, cm_item_set_t *set) {
  uint32_t count;
  if (!CM_ReadCount(r, label, 8, CM_MAX_DROPPED_ITEMS, &count, &h.parts_left)) return false;
  if (count == 0) return true;
  set->items = static_cast<cm_item_drop_t *>(MemAlloc(count * sizeof(cm_item_drop_t)));
  if (!set->items) return false;
  set->item_count = count;
  for (uint32_t i = 0; i < count; i++) {
    r.U32(&set->items[i].item_id);
    r.U32(&set->items[i].chance);
  }
  return r.ok;
}

bool CM_ReadDroppedItemSets(cm_bytes_t &r, cm_placement_header_t &h, const char *label, cm_placement_t *p) {
  uint32_t count;
  if (!CM_ReadCount(r, label, 4, CM_MAX_DROPPED_ITEM_SETS, &count, &h.parts_left)) return false;
  if (count == 0) return true;
  p->item_sets = static_cast<cm_item_set_t *>(MemAlloc(count * sizeof(cm_item_set_t)));
  if (!p->item_sets) return false;
  for (uint32_t i = 0; i < count; i++) {
    p->item_set_count = i + 1;
    char set_label[160];
    snprintf(set_label, sizeof(set_label), "%s item set %u", label, i);
    if (!CM_ReadDroppableItems(r, h, set_label, &p->item_sets[i])) {
      free_item_sets(p);
      return false;
    }
  }
  return true;
}

bool CM_ReadPlacementMember(mpq_archive_t *archive, const char *member, const char *reader,
                            cm_placement_parser_t parse, cm_placement_counts_t *counts) {
  uint32_t length = 0;
  bool refused = false;
  uint8_t *data = CM_ReadMember(archive, member, CM_MAX_PLACEMENT_BYTES, &length, &refused);
  if (!data) {
    if (!refused) fprintf(stderr, "%s: missing %s\n", reader, member);
    return false;
  }
  parse(data, length, {&world.info, world.terrain}, &world.placements, counts);
  FS_FreeFile(data);
  return true;
}
