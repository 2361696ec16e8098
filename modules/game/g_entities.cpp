// Units: edicts with a model, an owner and a position, moved a step toward
// their order every game frame.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "modules/game/g_local.h"

namespace {
constexpr float kDegrees = 3.14159265358979f / 180.0f;

int32_t code(const char (&text)[5]) {
  return static_cast<int32_t>(static_cast<uint32_t>(text[0]) << 24 | static_cast<uint32_t>(text[1]) << 16 |
                              static_cast<uint32_t>(text[2]) << 8 | static_cast<uint32_t>(text[3]));
}

struct model_row_t {
  const char type[5];
  const char *model;
};

// A few unit types of the outside game's data, by their rawcodes.
const model_row_t models[] = {
    {"hpea", "Units\\Human\\Peasant\\Peasant.mdl"},
    {"hfoo", "Units\\Human\\Footman\\Footman.mdl"},
    {"Hpal", "Units\\Human\\HeroPaladin\\HeroPaladin.mdl"},
    {"htow", "Buildings\\Human\\TownHall\\TownHall.mdl"},
    {"hhou", "Buildings\\Human\\Farm\\Farm.mdl"},
    {"opeo", "Units\\Orc\\Peon\\Peon.mdl"},
    {"ogru", "Units\\Orc\\Grunt\\Grunt.mdl"},
    {"ogre", "Buildings\\Orc\\GreatHall\\GreatHall.mdl"},
    {"ngol", "Buildings\\Other\\GoldMine\\GoldMine.mdl"},
};
const char *const unknown_model = "Objects\\InvalidObject\\InvalidObject.mdl";

bool finite2(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

void relink(g_edict_t *unit) {
  if (game.gi.LinkEntity) game.gi.LinkEntity(&unit->e);
}

// The lowest free edict above the players', growing num_edicts as needed.
g_edict_t *allocate() {
  for (int32_t i = G_MAX_CLIENTS + 1; i < game.max_edicts; i++) {
    g_edict_t *edict = &game.edicts[i];
    if (edict->kind == G_FREE) return edict;
  }
  return nullptr;
}
}  // namespace

const char *G_ModelForType(int32_t type_id) {
  for (const model_row_t &row : models)
    if (code(row.type) == type_id) return row.model;
  return unknown_model;
}

g_edict_t *G_EdictNum(int32_t number) {
  return number >= 0 && number < game.max_edicts ? &game.edicts[number] : nullptr;
}

int32_t G_EdictIndex(const g_edict_t *edict) { return static_cast<int32_t>(edict - game.edicts); }

g_edict_t *G_UnitFromHandle(void *handle) {
  if (!handle || !game.edicts) return nullptr;
  // Only an exact edict address, never a pointer into the middle of one.
  auto at = reinterpret_cast<uintptr_t>(handle), first = reinterpret_cast<uintptr_t>(game.edicts);
  if (at < first || at >= first + sizeof(g_edict_t) * static_cast<size_t>(game.max_edicts) ||
      (at - first) % sizeof(g_edict_t) != 0)
    return nullptr;
  auto *edict = static_cast<g_edict_t *>(handle);
  return edict->kind == G_UNIT ? edict : nullptr;
}

// A unit of that owner and type standing at (x, y) in a free edict.
static g_edict_t *place_unit(g_edict_t *unit, int32_t owner, int32_t type_id, float x, float y) {
  int32_t number = G_EdictIndex(unit);
  if (number + 1 > game.api.num_edicts) game.api.num_edicts = number + 1;
  memset(unit, 0, sizeof(*unit));
  unit->kind = G_UNIT;
  unit->type_id = type_id;
  unit->speed = G_UNIT_SPEED;
  media_request_t request{};
  request.kind = MEDIA_MODEL;
  request.name = G_ModelForType(type_id);
  entity_state_t &s = unit->e.s;
  s.number = number;
  s.class_id = type_id;
  s.model = static_cast<uint16_t>(game.gi.RegisterMedia ? game.gi.RegisterMedia(&request) : 0);
  s.origin[0] = x;
  s.origin[1] = y;
  s.scale = 1.0f;
  s.radius = 32.0f;
  s.collision = 16.0f;
  s.player = static_cast<uint8_t>(owner);
  // Health in the second stats byte, varied a little so the HUD's bars differ.
  s.stats = static_cast<int32_t>((255u - (static_cast<uint32_t>(number) * 53u) % 120u) << 8);
  unit->e.radius = 32.0f;
  unit->e.player_mask = 1u << owner;
  unit->e.area_cell = -1;
  unit->e.inuse = 1;
  return unit;
}

g_edict_t *G_SpawnUnit(int32_t owner, int32_t type_id, float x, float y, float facing_degrees) {
  if (owner < 0 || owner >= G_MAX_CLIENTS || !finite2(x, y)) return nullptr;
  g_edict_t *unit = allocate();
  if (!unit) {
    game.gi.Error("CreateUnit: no free edict for a unit (%d in use)", game.max_edicts);
    return nullptr;
  }
  place_unit(unit, owner, type_id, x, y);
  unit->e.s.angle = std::isfinite(facing_degrees) ? std::fmod(facing_degrees, 360.0f) * kDegrees : 0.0f;
  game.handles.Add(unit, GH_UNIT);
  relink(unit);
  return unit;
}

g_edict_t *G_RestoreUnit(int32_t number, int32_t owner, int32_t type_id, float x, float y) {
  g_edict_t *unit = G_EdictNum(number);
  if (number <= G_MAX_CLIENTS || !unit || unit->kind != G_FREE || owner < 0 || owner >= G_MAX_CLIENTS ||
      !finite2(x, y))
    return nullptr;
  return place_unit(unit, owner, type_id, x, y);
}

void G_RemoveUnit(g_edict_t *unit) {
  if (game.gi.UnlinkEntity) game.gi.UnlinkEntity(&unit->e);
  game.handles.Remove(unit);
  int32_t number = G_EdictIndex(unit);
  memset(unit, 0, sizeof(*unit));
  unit->e.s.number = number;
  unit->e.svflags = SVF_NOCLIENT;
  while (game.api.num_edicts > G_MAX_CLIENTS + 1 && game.edicts[game.api.num_edicts - 1].kind == G_FREE)
    game.api.num_edicts--;
}

void G_OrderMove(g_edict_t *unit, float x, float y) {
  if (!finite2(x, y)) return;
  unit->moving = true;
  unit->target[0] = x;
  unit->target[1] = y;
}

void G_SetUnitPosition(g_edict_t *unit, float x, float y) {
  if (!finite2(x, y)) return;
  unit->e.s.origin[0] = x;
  unit->e.s.origin[1] = y;
  unit->moving = false;
  relink(unit);
}

void G_MoveUnits() {
  float step_length = G_FRAME_MS / 1000.0f;
  for (int32_t i = G_MAX_CLIENTS + 1; i < game.api.num_edicts; i++) {
    g_edict_t *unit = &game.edicts[i];
    if (unit->kind != G_UNIT) continue;
    if (unit->e.s.player < G_MAX_CLIENTS && game.clients[unit->e.s.player].halted) continue;
    if (unit->wander && !unit->moving) {
      const game_bounds_t &b = game.bounds;
      G_OrderMove(unit, b.mins[0] + (b.maxs[0] - b.mins[0]) * G_RandomUnit(),
                  b.mins[1] + (b.maxs[1] - b.mins[1]) * G_RandomUnit());
    }
    if (!unit->moving) continue;
    float *origin = unit->e.s.origin;
    float dx = unit->target[0] - origin[0], dy = unit->target[1] - origin[1];
    float distance = std::sqrt(dx * dx + dy * dy);
    float step = unit->speed * step_length;
    if (distance <= step) {
      origin[0] = unit->target[0];
      origin[1] = unit->target[1];
      unit->moving = false;
    } else {
      origin[0] += dx / distance * step;
      origin[1] += dy / distance * step;
      unit->e.s.angle = std::atan2(dy, dx);
    }
    relink(unit);
  }
}

// Units that wander about the map, for measuring the server with many
// moving entities (the cvar game_bench_units).
void G_SpawnBenchUnits(int count) {
  const game_bounds_t &b = game.bounds;
  for (int n = 0; n < count; n++) {
    float x = b.mins[0] + (b.maxs[0] - b.mins[0]) * G_RandomUnit();
    float y = b.mins[1] + (b.maxs[1] - b.mins[1]) * G_RandomUnit();
    g_edict_t *unit = G_SpawnUnit(n % G_MAX_CLIENTS, code("hfoo"), x, y, 0.0f);
    if (!unit) return;
    unit->wander = true;
  }
}

void G_ClearEntities() {
  for (int32_t i = 0; i < game.max_edicts; i++) {
    g_edict_t *edict = &game.edicts[i];
    if (i > G_MAX_CLIENTS) {
      if (edict->kind == G_UNIT) game.handles.Remove(edict);
      memset(edict, 0, sizeof(*edict));
      edict->e.svflags = SVF_NOCLIENT;
    }
    edict->e.s.number = i;
  }
  game.api.num_edicts = G_MAX_CLIENTS + 1;
}
