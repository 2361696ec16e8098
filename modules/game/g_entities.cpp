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

// A few unit types of the outside game's data, by their rawcodes, and a
// type the game does not know.
const g_unit_type_t types[] = {
    {"hpea", "Units\\Human\\Peasant\\Peasant.mdl", 28, false, "Peasant", "BTNPeasant"},
    {"hfoo", "Units\\Human\\Footman\\Footman.mdl", 32, false, "Footman", "BTNFootman"},
    {"Hpal", "Units\\Human\\HeroPaladin\\HeroPaladin.mdl", 36, false, "Paladin", "BTNHeroPaladin"},
    {"htow", "Buildings\\Human\\TownHall\\TownHall.mdl", 112, true, "Town Hall", "BTNTownHall"},
    {"hhou", "Buildings\\Human\\Farm\\Farm.mdl", 64, true, "Farm", "BTNFarm"},
    {"opeo", "Units\\Orc\\Peon\\Peon.mdl", 28, false, "Peon", "BTNPeon"},
    {"ogru", "Units\\Orc\\Grunt\\Grunt.mdl", 32, false, "Grunt", "BTNGrunt"},
    {"ogre", "Buildings\\Orc\\GreatHall\\GreatHall.mdl", 112, true, "Great Hall", "BTNGreatHall"},
    {"ngol", "Buildings\\Other\\GoldMine\\GoldMine.mdl", 96, true, "Gold Mine", "BTNGoldMine"},
    {"nshe", "Units\\Critters\\Sheep\\Sheep.mdl", 20, false, "Sheep", "BTNSheep"},
};
const g_unit_type_t unknown_type = {"", "Objects\\InvalidObject\\InvalidObject.mdl", 32, false, "Unit", "BTNSelectUnit"};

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

const g_unit_type_t *G_UnitType(int32_t type_id) {
  for (const g_unit_type_t &row : types)
    if (code(row.type) == type_id) return &row;
  return &unknown_type;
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
  const g_unit_type_t *type = G_UnitType(type_id);
  unit->speed = type->building ? 0.0f : G_UNIT_SPEED;
  media_request_t request{};
  request.kind = MEDIA_MODEL;
  request.name = type->model;
  entity_state_t &s = unit->e.s;
  s.number = number;
  s.class_id = type_id;
  s.model = static_cast<uint16_t>(game.gi.RegisterMedia ? game.gi.RegisterMedia(&request) : 0);
  s.origin[0] = x;
  s.origin[1] = y;
  s.scale = 1.0f;
  s.radius = type->radius;
  s.collision = 16.0f;
  s.player = static_cast<uint8_t>(owner);
  // Health in the second stats byte, varied a little so the HUD's bars differ;
  // neutral units in a colour of their own (bits 3..7 of the first: the
  // colour index and one), the others in their player's.
  s.stats = static_cast<int32_t>((255u - (static_cast<uint32_t>(number) * 53u) % 120u) << 8);
  if (owner >= game.first_neutral) s.stats |= static_cast<int32_t>((G_NEUTRAL_COLOR + 1) << 3);
  unit->e.radius = s.radius;
  unit->e.player_mask = 0;  // selected by nobody yet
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

// A unit that goes leaves every selection it was in: its edict may become
// another unit.
// Returns the players whose selection changed, a bit each.
static uint32_t forget_unit(uint32_t number) {
  uint32_t changed = 0;
  for (int32_t slot = 0; slot < G_MAX_CLIENTS; slot++) {
    g_client_t &client = game.clients[slot];
    uint32_t kept = 0;
    for (uint32_t k = 0; k < client.selected; k++)
      if (client.selection[k] != number) client.selection[kept++] = client.selection[k];
    if (kept != client.selected || client.inspected == number) changed |= 1u << slot;
    client.selected = kept;
    if (client.inspected == number) client.inspected = 0;
  }
  return changed;
}

void G_RemoveUnit(g_edict_t *unit) {
  if (game.gi.UnlinkEntity) game.gi.UnlinkEntity(&unit->e);
  game.handles.Remove(unit);
  int32_t number = G_EdictIndex(unit);
  uint32_t changed = forget_unit(static_cast<uint32_t>(number));
  memset(unit, 0, sizeof(*unit));
  unit->e.s.number = number;
  unit->e.svflags = SVF_NOCLIENT;
  while (game.api.num_edicts > G_MAX_CLIENTS + 1 && game.edicts[game.api.num_edicts - 1].kind == G_FREE)
    game.api.num_edicts--;
  for (int32_t slot = 0; slot < G_MAX_CLIENTS; slot++)
    if (changed & (1u << slot)) G_HudShow(slot);
}

void G_OrderMove(g_edict_t *unit, float x, float y) {
  if (!finite2(x, y) || !G_UnitMoves(unit)) return;
  unit->moving = true;
  unit->target[0] = x;
  unit->target[1] = y;
}

// Places on a square grid round the point, a little more than two radii
// apart, in the order the units come.
uint32_t G_OrderGroupMove(g_edict_t *const *units, uint32_t count, float x, float y) {
  if (!finite2(x, y)) return 0;
  uint32_t walkers = 0;
  float spacing = 0.0f;
  for (uint32_t i = 0; i < count; i++)
    if (G_UnitMoves(units[i])) {
      walkers++;
      spacing = std::fmax(spacing, 2.0f * units[i]->e.radius + 24.0f);
    }
  uint32_t side = 1;
  while (side * side < walkers) side++;
  uint32_t rows = (walkers + side - 1) / side;
  for (uint32_t i = 0, k = 0; i < count; i++) {
    if (!G_UnitMoves(units[i])) continue;
    float dx = (static_cast<float>(k % side) - static_cast<float>(side - 1) / 2.0f) * spacing;
    float dy = (static_cast<float>(rows - 1) / 2.0f - static_cast<float>(k / side)) * spacing;
    G_OrderMove(units[i], x + dx, y + dy);
    k++;
  }
  return walkers;
}

bool G_UnitMoves(const g_edict_t *unit) { return unit->speed > 0.0f; }

void G_SelectionChanged(int32_t slot) {
  if (slot < 0 || slot >= G_MAX_CLIENTS || !game.edicts) return;
  const uint32_t bit = 1u << slot;
  for (int32_t i = G_MAX_CLIENTS + 1; i < game.api.num_edicts; i++) game.edicts[i].e.player_mask &= ~bit;
  const g_client_t &client = game.clients[slot];
  for (uint32_t k = 0; k < client.selected; k++)
    if (g_edict_t *unit = G_EdictNum(static_cast<int32_t>(client.selection[k]))) unit->e.player_mask |= bit;
  if (g_edict_t *unit = client.inspected ? G_EdictNum(static_cast<int32_t>(client.inspected)) : nullptr)
    unit->e.player_mask |= bit;
  // What the box said of the selection before is no longer so.
  G_HudForget(slot, G_SUBJECT_SELECTION);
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
