// The natives scripts steer by: ExecuteFunc, GetHandleId, GetLocalPlayer,
// and the player counts the game's scripts read when they start.
#include <stdio.h>
#include <string.h>

#include "jh_natives.h"

namespace {
int32_t (*handle_ids)(void *object);

// Like the game, a function run by name is a thread of its own, run at
// once: what it does before it first waits is done when ExecuteFunc
// returns, and the rest follows as any waiting thread's.
int n_ExecuteFunc(jass_state_t *state, const char *) {
  // The argument's text stays on the stack while the native runs; no
  // std::string here, as a runtime error leaves natives by a non-local exit.
  const char *argument = jass_checkstring(state, 1);
  jass_function_t *f = jass_functionbyname(state, argument);
  if (!f || f->isnative) {
    char name[256];
    snprintf(name, sizeof(name), "%s", argument);
    if (jh_first_time(std::string("ExecuteFunc ") + name))
      fprintf(stderr, "ExecuteFunc: %s is no function of the script\n", name);
    return 0;
  }
  jass_context_t context = *jass_getcontext(state);
  context.function = f;
  context.timercheck = 0;
  if (jass_coroutine_t *thread = jass_startcoroutine(state, &context)) jass_resume(state, thread);
  return 0;
}

// A removed handle keeps the id it had, as it does through the return bug.
int n_GetHandleId(jass_state_t *state, const char *) {
  void *object = jass_checkhandle(state, 1, "handle");
  const jass_value_t *v = state->framebase + 1;
  if (!object && v < state->stack + state->count && v->data && v->info && v->info->invalid) object = v->data;
  return jass_pushinteger(state, object && handle_ids ? handle_ids(object) : 0);
}

int n_GetLocalPlayer(jass_state_t *state, const char *) { return jass_pushlocalplayer(state); }

// 28 slots, as the game's later releases have them: 24 players, then the
// neutral victim and extra, the passive and the aggressive neutral.
struct player_constant_t {
  const char *name;
  int32_t value;
};
constexpr player_constant_t player_constants[] = {
    {"GetBJMaxPlayers", 24},     {"GetBJPlayerNeutralVictim", 25}, {"GetBJPlayerNeutralExtra", 26},
    {"GetBJMaxPlayerSlots", 28}, {"GetPlayerNeutralPassive", 27},  {"GetPlayerNeutralAggressive", 24},
};

// One function a constant: a native called by a name it was not declared
// under is given no name.
template <int I>
int n_PlayerConstant(jass_state_t *state, const char *) {
  return jass_pushinteger(state, player_constants[I].value);
}
}  // namespace

void jh_set_handle_ids(int32_t (*handle_id)(void *object)) { handle_ids = handle_id; }

bool jh_player_constant(const char *name, int32_t *value) {
  for (const player_constant_t &c : player_constants)
    if (name && strcmp(name, c.name) == 0) {
      *value = c.value;
      return true;
    }
  return false;
}

const jh_native_t jh_control_natives[] = {
    {"ExecuteFunc", n_ExecuteFunc, "takes string funcName returns nothing"},
    {"GetHandleId", n_GetHandleId, "takes handle h returns integer"},
    {"GetLocalPlayer", n_GetLocalPlayer, "takes nothing returns player"},
    {player_constants[0].name, n_PlayerConstant<0>, "takes nothing returns integer"},
    {player_constants[1].name, n_PlayerConstant<1>, "takes nothing returns integer"},
    {player_constants[2].name, n_PlayerConstant<2>, "takes nothing returns integer"},
    {player_constants[3].name, n_PlayerConstant<3>, "takes nothing returns integer"},
    {player_constants[4].name, n_PlayerConstant<4>, "takes nothing returns integer"},
    {player_constants[5].name, n_PlayerConstant<5>, "takes nothing returns integer"},
    {nullptr, nullptr, nullptr},
};
