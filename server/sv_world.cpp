// Spatial queries for the game: which linked edicts touch a rectangle. The
// edicts keep their absolute bounds; a query looks at every linked edict in
// number order (the bucketed grid over the world bounds is not kept yet).
#include <cstdio>

#include "server/server.h"

namespace {
game_bounds_t world{};

bool linked(const edict_t *edict) { return edict->area.next != nullptr; }

void clear_link(edict_t *edict) {
  edict->area.prev = edict->area.next = nullptr;
  edict->area_cell = -1;
}
}  // namespace

void SV_ClearWorld() {
  world = ge && ge->WorldBounds ? ge->WorldBounds() : game_bounds_t{};
  for (int32_t i = 0; ge && i < ge->max_edicts; i++)
    if (edict_t *edict = SV_EdictNum(i)) clear_link(edict);
}

void SV_UnlinkEntity(edict_t *edict) {
  if (SV_NumForEdict(edict) < 0) return;
  clear_link(edict);
}

void SV_LinkEntity(edict_t *edict) {
  int32_t number = SV_NumForEdict(edict);
  if (number < 0) return;
  if (number == 0 || !edict->inuse) {
    SV_UnlinkEntity(edict);
    return;
  }
  float r = edict->radius + 1;
  edict->absmin[0] = edict->s.origin[0] - r;
  edict->absmin[1] = edict->s.origin[1] - r;
  edict->absmax[0] = edict->s.origin[0] + r;
  edict->absmax[1] = edict->s.origin[1] + r;
  edict->cell_bounds[0] = world.mins[0];
  edict->cell_bounds[1] = world.mins[1];
  edict->cell_bounds[2] = world.maxs[0];
  edict->cell_bounds[3] = world.maxs[1];
  edict->area.prev = edict->area.next = &edict->area;
}

int SV_AreaEdicts(const float *rect, edict_t **list, int max, area_filter_t filter) {
  if (!rect || !list || max <= 0) return 0;
  int count = 0;
  for (int32_t i = 1; i < SV_NumEdicts(); i++) {
    edict_t *edict = SV_EdictNum(i);
    if (!edict || !linked(edict)) continue;
    if (edict->absmin[0] > rect[2] || edict->absmin[1] > rect[3] || edict->absmax[0] < rect[0] ||
        edict->absmax[1] < rect[1])
      continue;
    if (filter && !filter(edict)) continue;
    if (count == max) {
      printf("SV_AreaEdicts: MAXCOUNT\n");
      return max;
    }
    list[count++] = edict;
  }
  return count;
}
