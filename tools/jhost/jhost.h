// The test host's shared pieces: the counting allocator, the clock, the
// players, the host objects with their registry, the natives table built for
// a set of scripts, and saving the whole state to a file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "jass.h"
#include "common/files/fs_regular.h"
#include "jh_clock.h"
#include "jhost_blockset.h"

namespace jhost {

// The largest file the host reads whole (scripts, and files scripts load):
// far above any script, below what a 32-bit length holds.
constexpr uint64_t kScriptFileMax = 1ull << 30;

// What a host object is. Natives look every handle up in the registry and
// check its kind, since a script may pass any handle anywhere.
enum kind_t : uint32_t {
  K_PLAYER = 1,
  K_UNIT,
  K_TRIGGER,
  K_TIMER,
  K_BOOLEXPR,   // a boolean expression record made by jass_makeboolexpr
  K_EVENT,      // the markers natives hand back: registered events,
  K_ACTION,     // trigger actions
  K_CONDITION,  // and trigger conditions
  K_FUNCTION,   // a script function handed out as a handle (Condition, Filter)
};

struct player_t {
  int slot;
};

struct unit_t {
  jass_unit_t jass;  // first: the runtime reads the owner from it
  int32_t type_id;   // as the host receives it: little-endian rawcode
  float x, y;
};

// Triggers and timers are the records every host keeps alike.
using trigger_t = jh_trigger_t;
using game_timer_t = jh_timer_t;

// A boolean expression record and what it was made of (the record's own
// fields belong to the runtime).
struct boolexpr_t {
  jass_function_t *record;
  char op;
  jass_function_t *left;
  jass_function_t *right;
};

// An owned location block, made by the runtime through jass_newhandle (and
// again, byte for byte, when it reads a save). Its id is the host's, given
// when Location made it; the bytes carry it through saves.
struct location_t {
  uint32_t magic;
  int32_t id;
  float x, y;
};
constexpr uint32_t kLocationMagic = 0x4e434f4c;

struct entry_t {
  uint32_t kind;
  int32_t id;
};

struct host_t {
  uint64_t live_blocks = 0;
  uint64_t total_blocks = 0;
  uint32_t now = 0;
  uint32_t live_slots = 1;  // bit per live player slot
  player_t players[28];
  int32_t next_id = 0x100000 + 100;
  // Host objects in creation order, and the registry over them.
  std::vector<std::pair<uint32_t, void *>> objects;
  std::map<const void *, entry_t> by_pointer;
  std::map<int32_t, void *> by_id;
  std::vector<std::pair<uint32_t, void *>> retired;  // replaced by a loaded save; freed at exit
  // Live blocks of a location's size: the runtime makes location blocks both
  // for Location and when it reads a save, so they are known by their size
  // and then by their magic.
  BlockSet location_blocks;
  std::map<const jass_function_t *, boolexpr_t> boolexprs;
  const jass_native_t *natives = nullptr;  // built for the scripts of the run
  int runtime_errors = 0;
  jass_state_t *state = nullptr;
};

extern host_t host;
extern bool trace_globals;
extern bool trace_threads;
extern std::string files_folder;

// A script file as the runtime's ReadFile reads it (a relative name under
// --files): false when it cannot be read (said when it exists).
std::string ScriptPath(const char *name);  // where a script named on the command line is read
bool ReadScript(const char *name, FS_Block *bytes);
void InstallHost(bool with_natives);
void BuildNatives();
void FreeObjects();
void FireDueTimers();

// The registry.
void Register(uint32_t kind, void *object, int32_t id);
void Unregister(const void *object);
const entry_t *Lookup(const void *object);
void *ObjectById(int32_t id, uint32_t kind);
void RetireObjects();
template <typename T>
T *NewObject(uint32_t kind, int32_t id) {
  T *o = new T();
  Register(kind, o, id);
  return o;
}

// Saving: the host's objects beside the script state, in one file.
bool SaveState(const std::string &path);
bool LoadState(const std::string &path);

}  // namespace jhost
