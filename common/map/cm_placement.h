// What the two placement readers (war3map.doo and war3mapUnits.doo) share:
// the header, counted lists and dropped item sets.
#pragma once

#include <cstdint>

#include "common/map/cm.h"
#include "common/map/cm_bytes.h"
#include "common/map/cm_limits.h"

constexpr uint32_t W3DO_MAGIC = 0x6F643357;  // "W3do"

struct cm_placement_header_t {
  uint32_t magic;
  uint32_t version;
  uint32_t subversion;
  uint32_t count;
  bool item_drops;  // item table number and dropped item sets follow
  bool skin;        // a skin id follows the scale
  // What the file's placements may still hold of item sets, items,
  // inventories, abilities and random choices together.
  uint32_t parts_left = CM_MAX_PLACEMENT_PARTS;
};

bool CM_ReadPlacementHeader(cm_bytes_t &r, const char *member, const map_info_t *info, cm_placement_header_t *header);
// A count whose elements must fit in the bytes left and stay within `limit`
// and, when given, within the file's `parts_left`, which they then use up.
bool CM_ReadCount(cm_bytes_t &r, const char *label, uint32_t element, uint32_t limit, uint32_t *count,
                  uint32_t *parts_left = nullptr);
// The item sets of one placement; a failing set frees them all.
bool CM_ReadDroppedItemSets(cm_bytes_t &r, cm_placement_header_t &h, const char *label, cm_placement_t *placement);
// A new record with the defaults of fields a file may not carry.
cm_placement_t *CM_NewPlacement(const map_info_t *info);

typedef void (*cm_placement_parser_t)(const uint8_t *data, uint32_t size, const cm_placement_context_t &context,
                                      cm_placement_t **list, cm_placement_counts_t *counts);
// Reads one placement member of the map archive into the world's list; false
// (with the reader's line) when the member is missing.
bool CM_ReadPlacementMember(mpq_archive_t *archive, const char *member, const char *reader,
                            cm_placement_parser_t parse, cm_placement_counts_t *counts);
