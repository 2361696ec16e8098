// The area grid: which linked edicts touch a rectangle of the map. Edicts
// sit in a uniform grid of 128-unit cells over the world bounds (large ones
// in one list of their own), so a query visits only the cells around it.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/core/com.h"
#include "server/server.h"

namespace {
constexpr float CELL = 128.0f;
constexpr int MAX_CELLS_PER_AXIS = 1024;

struct grid_t {
  float mins[2];
  float maxs[2];
  int32_t count[2];
  area_link_t *cells;  // count[0] x count[1] heads, row-major
  int32_t capacity;    // heads allocated
  area_link_t big;     // entities larger than a cell
  const void *edicts;  // the edict array the lists hold nodes of
};
grid_t sv_grid;

void empty_list(area_link_t *head) { head->prev = head->next = head; }

void clear_link(edict_t *edict) {
  edict->area.prev = edict->area.next = nullptr;
  edict->area_cell = -1;
}

bool linked(const edict_t *edict) { return edict->area.prev != nullptr && edict->area.next != nullptr; }

void append(area_link_t *head, area_link_t *node) {
  node->prev = head->prev;
  node->next = head;
  head->prev->next = node;
  head->prev = node;
}

void empty_all() {
  empty_list(&sv_grid.big);
  int32_t cells = sv_grid.cells ? sv_grid.count[0] * sv_grid.count[1] : 0;
  for (int32_t i = 0; i < cells; i++) empty_list(&sv_grid.cells[i]);
}

// A module that replaced its edicts leaves lists of nodes in freed memory;
// they are dropped, never walked, and the new edicts start unlinked
// whatever their link fields hold.
void check_edicts() {
  const void *edicts = ge ? ge->edicts : nullptr;
  if (edicts == sv_grid.edicts) return;
  sv_grid.edicts = edicts;
  empty_all();
  for (int32_t i = 0; ge && i < ge->max_edicts; i++)
    if (edict_t *edict = SV_EdictNum(i)) clear_link(edict);
}

// Cells per axis for an extent: 2 for a narrow world, else one per 128
// units and one more, at most 1024.
int32_t cells_for(float extent) {
  if (!(extent >= CELL)) return 2;  // NaN too
  float cells = std::ceil(extent / CELL);
  if (cells > MAX_CELLS_PER_AXIS - 1) cells = MAX_CELLS_PER_AXIS - 1;
  return static_cast<int32_t>(cells) + 1;
}

// The cell holding a coordinate, clamped in float before it becomes an
// integer, so NaN and huge values land in an edge cell.
int32_t cell_of(float value, float mins, int32_t count) {
  float cell = std::floor((value - mins) / CELL);
  if (!(cell >= 0)) return 0;
  if (cell > static_cast<float>(count - 1)) return count - 1;
  return static_cast<int32_t>(cell);
}

edict_t *edict_of(area_link_t *node) {
  return reinterpret_cast<edict_t *>(reinterpret_cast<uint8_t *>(node) - offsetof(edict_t, area));
}

bool touches(const edict_t *edict, const float *rect) {
  // Written so that NaN bounds touch nothing.
  return edict->absmin[0] <= rect[2] && edict->absmin[1] <= rect[3] && edict->absmax[0] >= rect[0] &&
         edict->absmax[1] >= rect[1];
}

struct query_t {
  const float *rect;
  edict_t **list;
  int max;
  area_filter_t filter;
  int count;
  bool full;
};

// Adds what counts of one list; false once the list of results is full.
bool collect(query_t *q, area_link_t *head) {
  for (area_link_t *node = head->next; node != head; node = node->next) {
    edict_t *edict = edict_of(node);
    if (!touches(edict, q->rect)) continue;
    if (q->filter && !q->filter(edict)) continue;
    if (q->count == q->max) {
      printf("SV_AreaEdicts: MAXCOUNT\n");
      q->full = true;
      return false;
    }
    q->list[q->count++] = edict;
  }
  return true;
}
}  // namespace

void SV_ClearWorld() {
  game_bounds_t bounds = ge && ge->WorldBounds ? ge->WorldBounds() : game_bounds_t{};
  int32_t count_x = cells_for(bounds.maxs[0] - bounds.mins[0]);
  int32_t count_y = cells_for(bounds.maxs[1] - bounds.mins[1]);
  for (int32_t i = 0; ge && i < ge->max_edicts; i++)
    if (edict_t *edict = SV_EdictNum(i)) clear_link(edict);
  sv_grid.edicts = ge ? ge->edicts : nullptr;
  int32_t needed = count_x * count_y;
  if (!sv_grid.cells || sv_grid.capacity < needed) {
    MemFree(sv_grid.cells);
    sv_grid.cells = static_cast<area_link_t *>(MemAlloc(sizeof(area_link_t) * static_cast<size_t>(needed)));
    sv_grid.capacity = sv_grid.cells ? needed : 0;
    if (!sv_grid.cells)
      Com_Error(ERR_INTERNAL, "SV_ClearWorld: out of memory for a %dx%d area grid", count_x, count_y);
  }
  for (int axis = 0; axis < 2; axis++) {
    sv_grid.mins[axis] = bounds.mins[axis];
    sv_grid.maxs[axis] = bounds.maxs[axis];
  }
  sv_grid.count[0] = count_x;
  sv_grid.count[1] = count_y;
  empty_all();
}

void SV_UnlinkEntity(edict_t *edict) {
  if (SV_NumForEdict(edict) < 0) return;
  check_edicts();
  if (linked(edict)) {
    edict->area.prev->next = edict->area.next;
    edict->area.next->prev = edict->area.prev;
  }
  clear_link(edict);
}

void SV_LinkEntity(edict_t *edict) {
  int32_t number = SV_NumForEdict(edict);
  if (number < 0) return;
  check_edicts();
  if (number == 0 || !edict->inuse) {
    SV_UnlinkEntity(edict);
    return;
  }
  float r = edict->radius + 1;
  float mins[2] = {edict->s.origin[0] - r, edict->s.origin[1] - r};
  float maxs[2] = {edict->s.origin[0] + r, edict->s.origin[1] + r};
  if (linked(edict) && edict->absmin[0] == mins[0] && edict->absmin[1] == mins[1] && edict->absmax[0] == maxs[0] &&
      edict->absmax[1] == maxs[1])
    return;
  SV_UnlinkEntity(edict);
  edict->absmin[0] = mins[0];
  edict->absmin[1] = mins[1];
  edict->absmax[0] = maxs[0];
  edict->absmax[1] = maxs[1];
  if (!sv_grid.cells) return;
  if (r > CELL) {
    edict->area_cell = -1;
    edict->cell_bounds[0] = sv_grid.mins[0];
    edict->cell_bounds[1] = sv_grid.mins[1];
    edict->cell_bounds[2] = sv_grid.maxs[0];
    edict->cell_bounds[3] = sv_grid.maxs[1];
    append(&sv_grid.big, &edict->area);
    return;
  }
  int32_t x = cell_of(edict->s.origin[0], sv_grid.mins[0], sv_grid.count[0]);
  int32_t y = cell_of(edict->s.origin[1], sv_grid.mins[1], sv_grid.count[1]);
  edict->area_cell = x + y * sv_grid.count[0];
  edict->cell_bounds[0] = sv_grid.mins[0] + CELL * static_cast<float>(x);
  edict->cell_bounds[1] = sv_grid.mins[1] + CELL * static_cast<float>(y);
  edict->cell_bounds[2] = edict->cell_bounds[0] + CELL;
  edict->cell_bounds[3] = edict->cell_bounds[1] + CELL;
  append(&sv_grid.cells[edict->area_cell], &edict->area);
}

int SV_AreaEdicts(const float *rect, edict_t **list, int max, area_filter_t filter) {
  if (!rect || !list || max < 0 || !sv_grid.cells) return 0;
  check_edicts();
  query_t q{rect, list, max, filter, 0, false};
  if (!collect(&q, &sv_grid.big)) return q.count;
  int32_t first_y = cell_of(rect[1] - CELL, sv_grid.mins[1], sv_grid.count[1]);
  int32_t last_y = cell_of(rect[3] + CELL, sv_grid.mins[1], sv_grid.count[1]);
  int32_t first_x = cell_of(rect[0] - CELL, sv_grid.mins[0], sv_grid.count[0]);
  int32_t last_x = cell_of(rect[2] + CELL, sv_grid.mins[0], sv_grid.count[0]);
  // A rectangle wholly below the grid clamps both ends to cell 0: its
  // neighbours there are still tested against it, which finds nothing.
  for (int32_t y = first_y; y <= last_y; y++)
    for (int32_t x = first_x; x <= last_x; x++)
      if (!collect(&q, &sv_grid.cells[x + y * sv_grid.count[0]])) return q.count;
  return q.count;
}
