// The test host's shared pieces: the counting allocator, the clock, the
// players, the host objects and the natives table built for a set of scripts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "jass.h"

namespace jhost {

// Every host object starts with its kind and its integer id, so the return
// bug and the natives can tell what a handle holds.
enum kind_t : uint32_t { K_PLAYER = 1, K_UNIT, K_TRIGGER, K_TIMER, K_BOOLEXPR, K_LOCATION, K_EVENT, K_ACTION };

struct object_t {
  uint32_t kind;
  int32_t id;
};

struct marker_t {
  object_t head;
};

struct player_t {
  object_t head;
  int slot;
};

struct unit_t {
  object_t head;
  player_t *owner;
  int32_t type_id;  // as the host receives it: little-endian rawcode
  float x, y;
};

struct boolexpr_t {
  object_t head;
  char op;  // 'c' a function, '&', '|', '!'
  jass_function_t *function;
  boolexpr_t *left;
  boolexpr_t *right;
};

struct trigger_t {
  object_t head;
  bool disabled;
  std::vector<jass_function_t *> actions;
  std::vector<boolexpr_t *> conditions;
};

struct game_timer_t {
  object_t head;
  bool running;
  bool periodic;
  uint32_t due;
  uint32_t period;
  jass_function_t *handler;
  trigger_t *trigger;  // a timer event of a trigger
};

// An owned location block, made by the runtime through jass_newhandle.
struct location_t {
  object_t head;
  float x, y;
};

struct host_t {
  uint64_t live_blocks = 0;
  uint64_t total_blocks = 0;
  uint32_t now = 0;
  uint32_t live_slots = 1;  // bit per live player slot
  player_t players[28];
  int32_t next_id = 0x100000 + 100;
  std::vector<object_t *> objects;  // units, triggers, timers, boolexprs: freed at exit
  std::vector<game_timer_t *> timers;
  game_timer_t *expired = nullptr;
  std::map<std::string, std::string> native_returns;  // declared natives and their return types
  std::vector<jass_native_t> natives;
  std::vector<std::string> native_names;
  uint64_t stub_calls = 0;
  int runtime_errors = 0;
  jass_state_t *state = nullptr;
  std::vector<std::string> not_yet_said;
};

extern host_t host;

void InstallHost(bool with_natives);
void BuildNatives(const std::vector<std::string> &files);
void FreeObjects();
void FireDueTimers();
void NotYet(const char *what);

}  // namespace jhost
