// The natives of players and units (the number, text and clock natives
// are those every host shares), the types the game's declarations need,
// and the Blizzard.j a script gets when the data folder has none. Every handle a script passes is checked against
// the game's own players and edicts: a script may pass any handle anywhere.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "modules/game/g_local.h"

namespace {
constexpr float kDegrees = 3.14159265358979f / 180.0f;

g_edict_t *unit_arg(jass_state_t *state, int index) { return G_UnitFromHandle(jass_checkhandle(state, index, "unit")); }

g_player_t *player_arg(jass_state_t *state, int index) {
  return G_PlayerFromHandle(jass_checkhandle(state, index, "player"));
}

int push_player(jass_state_t *state, int32_t slot) {
  if (slot < 0 || slot >= G_MAX_CLIENTS) return jass_pushnullhandle(state, "player");
  return jass_pushlighthandle(state, &game.players[slot], "player");
}

int n_Player(jass_state_t *state, const char *) { return push_player(state, jass_checkinteger(state, 1)); }

int n_GetPlayerId(jass_state_t *state, const char *) {
  g_player_t *p = player_arg(state, 1);
  return jass_pushinteger(state, p ? p->slot : 0);
}

int n_CreateUnit(jass_state_t *state, const char *) {
  g_player_t *owner = player_arg(state, 1);
  int32_t type = jass_checkinteger(state, 2);
  float x = jass_checknumber(state, 3), y = jass_checknumber(state, 4), face = jass_checknumber(state, 5);
  g_edict_t *unit = owner ? G_SpawnUnit(owner->slot, type, x, y, face) : nullptr;
  if (!unit) return jass_pushnullhandle(state, "unit");
  return jass_pushlighthandle(state, unit, "unit");
}

int n_RemoveUnit(jass_state_t *state, const char *) {
  if (g_edict_t *unit = unit_arg(state, 1)) {
    // While the edict is still this unit: its id is the one the return
    // bug's table holds it under. As any handle: it is one of the game's
    // units, whatever type the script held it as.
    jass_invalidateownedhandle(state, 1, "handle");
    G_RemoveUnit(unit);
  }
  return 0;
}

int n_GetUnitX(jass_state_t *state, const char *) {
  g_edict_t *unit = unit_arg(state, 1);
  return jass_pushnumber(state, unit ? unit->e.s.origin[0] : 0.0f);
}

int n_GetUnitY(jass_state_t *state, const char *) {
  g_edict_t *unit = unit_arg(state, 1);
  return jass_pushnumber(state, unit ? unit->e.s.origin[1] : 0.0f);
}

int n_GetUnitFacing(jass_state_t *state, const char *) {
  g_edict_t *unit = unit_arg(state, 1);
  return jass_pushnumber(state, unit ? unit->e.s.angle / kDegrees : 0.0f);
}

int n_SetUnitPosition(jass_state_t *state, const char *) {
  g_edict_t *unit = unit_arg(state, 1);
  float x = jass_checknumber(state, 2), y = jass_checknumber(state, 3);
  if (unit) G_SetUnitPosition(unit, x, y);
  return 0;
}

int n_SetUnitFacing(jass_state_t *state, const char *) {
  g_edict_t *unit = unit_arg(state, 1);
  float face = jass_checknumber(state, 2);
  if (unit && std::isfinite(face)) unit->e.s.angle = std::fmod(face, 360.0f) * kDegrees;
  return 0;
}

int n_IssuePointOrder(jass_state_t *state, const char *) {
  g_edict_t *unit = unit_arg(state, 1);
  const char *order = jass_checkstring(state, 2);
  float x = jass_checknumber(state, 3), y = jass_checknumber(state, 4);
  bool known = order && (strcmp(order, "move") == 0 || strcmp(order, "attack") == 0 || strcmp(order, "smart") == 0);
  if (!unit || !known || !std::isfinite(x) || !std::isfinite(y)) return jass_pushboolean(state, 0);
  G_OrderMove(unit, x, y);
  return jass_pushboolean(state, 1);
}

int n_GetOwningPlayer(jass_state_t *state, const char *) {
  g_edict_t *unit = unit_arg(state, 1);
  return unit ? push_player(state, unit->e.s.player) : jass_pushnullhandle(state, "player");
}

int n_GetUnitTypeId(jass_state_t *state, const char *) {
  g_edict_t *unit = unit_arg(state, 1);
  return jass_pushinteger(state, unit ? unit->type_id : 0);
}

int n_GetRandomInt(jass_state_t *state, const char *) {
  int64_t low = jass_checkinteger(state, 1), high = jass_checkinteger(state, 2);
  if (high < low) std::swap(low, high);
  int64_t span = high - low + 1;
  return jass_pushinteger(state, static_cast<int32_t>(low + static_cast<int64_t>(G_RandomUnit() * span)));
}

int n_GetRandomReal(jass_state_t *state, const char *) {
  float low = jass_checknumber(state, 1), high = jass_checknumber(state, 2);
  return jass_pushnumber(state, low + (high - low) * G_RandomUnit());
}

// The playable area: the four corners the script gives, as one rectangle.
int n_SetCameraBounds(jass_state_t *state, const char *) {
  float v[8];
  for (int i = 0; i < 8; i++) v[i] = jass_checknumber(state, i + 1);
  game_bounds_t b{{v[0], v[1]}, {v[0], v[1]}};
  for (int i = 0; i < 8; i += 2) {
    if (!std::isfinite(v[i]) || !std::isfinite(v[i + 1])) return 0;
    b.mins[0] = std::fmin(b.mins[0], v[i]);
    b.mins[1] = std::fmin(b.mins[1], v[i + 1]);
    b.maxs[0] = std::fmax(b.maxs[0], v[i]);
    b.maxs[1] = std::fmax(b.maxs[1], v[i + 1]);
  }
  game.bounds = b;
  return 0;
}

}  // namespace

// Texts the script shows go to the player's console and the HUD's message
// box, for the time the script gives.
void G_ShowText(jass_state_t *, const jh_text_t *message) {
  if (g_player_t *p = G_PlayerFromHandle(message->player)) G_PrintToPlayer(p->slot, message->text, message->seconds);
}

const jh_native_t g_unit_natives[] = {
    {"Player", n_Player, "takes integer number returns player"},
    {"GetPlayerId", n_GetPlayerId, "takes player whichPlayer returns integer"},
    {"CreateUnit", n_CreateUnit, "takes player id, integer unitid, real x, real y, real face returns unit"},
    {"RemoveUnit", n_RemoveUnit, "takes unit whichUnit returns nothing"},
    {"GetUnitX", n_GetUnitX, "takes unit whichUnit returns real"},
    {"GetUnitY", n_GetUnitY, "takes unit whichUnit returns real"},
    {"GetUnitFacing", n_GetUnitFacing, "takes unit whichUnit returns real"},
    {"SetUnitPosition", n_SetUnitPosition, "takes unit whichUnit, real newX, real newY returns nothing"},
    {"SetUnitFacing", n_SetUnitFacing, "takes unit whichUnit, real facingAngle returns nothing"},
    {"IssuePointOrder", n_IssuePointOrder, "takes unit whichUnit, string order, real x, real y returns boolean"},
    {"GetOwningPlayer", n_GetOwningPlayer, "takes unit whichUnit returns player"},
    {"GetUnitTypeId", n_GetUnitTypeId, "takes unit whichUnit returns integer"},
    {"GetRandomInt", n_GetRandomInt, "takes integer lowBound, integer highBound returns integer"},
    {"GetRandomReal", n_GetRandomReal, "takes real lowBound, real highBound returns real"},
    {"SetCameraBounds", n_SetCameraBounds,
     "takes real x1, real y1, real x2, real y2, real x3, real y3, real x4, real y4 returns nothing"},
    {nullptr, nullptr, nullptr},
};

// The types the game's natives take and give, as the game's common.j
// declares them; they come before the declarations made from the rows.
const char *const g_builtin_types = R"JASS(
type agent extends handle
type event extends agent
type player extends agent
type widget extends agent
type unit extends widget
type timer extends agent
type trigger extends agent
type triggercondition extends agent
type triggeraction extends handle
type boolexpr extends agent
type conditionfunc extends boolexpr
type filterfunc extends boolexpr
)JASS";

const char *const g_builtin_blizzard = R"JASS(
globals
    constant integer bj_MAX_PLAYERS = 12
endglobals

function BJDebugMsg takes string msg returns nothing
    local integer i = 0
    loop
        call DisplayTimedTextToPlayer(Player(i), 0, 0, 60, msg)
        set i = i + 1
        exitwhen i == bj_MAX_PLAYERS
    endloop
endfunction
)JASS";