// The natives every script host gives alike (jhost and the game module):
// number and text conversions, the math and string natives, text output,
// the natives of threads, handles and players, with the small helpers they
// are made of;
// and the natives table a host builds from its lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "jass.h"

// A native a host gives, in one row: its name, its function and what
// follows the name in its declaration ("takes integer i returns string").
// The host's own declarations are made from its rows; a row without a
// signature is a native the host's scripts call by name only (a tool's
// probes), declared nowhere.
struct jh_native_t {
  const char *name;
  jass_cfunction_t function;
  const char *signature;
};

// Lists of rows, each ended by a row without name.
extern const jh_native_t jh_conversion_natives[];  // jh_convert.cpp
extern const jh_native_t jh_string_natives[];      // jh_strings.cpp
extern const jh_native_t jh_text_natives[];        // jh_text.cpp
extern const jh_native_t jh_math_natives[];        // jh_math.cpp
// ExecuteFunc, GetHandleId, GetLocalPlayer and the player counts the
// game's scripts read at start (jh_control.cpp).
extern const jh_native_t jh_control_natives[];

// A text a script shows a player. The player is the handle as the script
// passed it (NULL for a null or removed one): the host checks it is one of
// its players before it shows anything.
struct jh_text_t {
  void *player;
  float x, y;
  float seconds;  // below 0: the host's usual time
  const char *text;
};
typedef void (*jh_text_output_t)(jass_state_t *state, const jh_text_t *message);

// Where the text natives send their texts; none set: they show nothing.
void jh_set_text_output(jh_text_output_t output);

// The host's integer id of one of its objects (its HandleToInteger), which
// GetHandleId answers; none set: every id is 0.
void jh_set_handle_ids(int32_t (*handle_id)(void *object));

// The value of a player-count native the scripts read at start
// (GetBJMaxPlayers and the rest: 28 slots, the last four neutral); false
// for any other name.
bool jh_player_constant(const char *name, int32_t *value);

// The runtime's base types (its jass_types) as this host reached them: a
// host that links the runtime passes jass_types, one that loads it by name
// what it found there. Until then (or given NULL) the natives read every
// argument through the runtime's readers.
void jh_set_base_types(const jass_type_t *types);
extern const jass_type_t *jh_base_types;

// The argument readers of the busiest natives. jh_frame finds the first of
// a native's `n` arguments where a call plainly placed them all (above its
// frame base, below the top), NULL elsewhere; an argument there of the very
// type asked for is read in place through jass.h's layout, without a call
// into the runtime, and every other goes to the runtime's reader of that
// type (jass_checkinteger and the rest), which answers it and raises what
// it raises. The base types lie in the order jass_gettype answers.
enum { JH_INTEGER = 0, JH_REAL = 1, JH_STRING = 2, JH_BOOLEAN = 3 };
inline const jass_value_t *jh_frame(const jass_state_t *state, uint32_t n) {
  // Unsigned offsets, as the runtime's own readers test them: a frame base
  // outside the stack wraps far past any slot.
  const uintptr_t size = sizeof(jass_value_t);
  uint32_t count = state->count < JASS_STACK_SIZE ? state->count : JASS_STACK_SIZE;
  uintptr_t base = (uintptr_t)state->framebase - (uintptr_t)state->stack;
  uintptr_t last = base + (uintptr_t)n * size;
  return jh_base_types && base < last && last < (uintptr_t)count * size ? state->framebase + 1 : nullptr;
}
// The argument at `index` of a frame jh_frame found, when it is of the
// base type `type`; NULL for any other (or no frame).
inline const jass_value_t *jh_argument(const jass_value_t *frame, int index, int type) {
  const jass_value_t *v = frame ? &frame[index - 1] : nullptr;
  return v && v->type == &jh_base_types[type] ? v : nullptr;
}
inline int32_t jh_checkinteger(jass_state_t *state, const jass_value_t *frame, int index) {
  if (const jass_value_t *v = jh_argument(frame, index, JH_INTEGER)) return v->data ? *(const int32_t *)v->data : 0;
  return jass_checkinteger(state, index);
}
inline float jh_checknumber(jass_state_t *state, const jass_value_t *frame, int index) {
  if (const jass_value_t *v = jh_argument(frame, index, JH_REAL)) return v->data ? *(const float *)v->data : 0.0f;
  return jass_checknumber(state, index);
}
inline int jh_checkboolean(jass_state_t *state, const jass_value_t *frame, int index) {
  if (const jass_value_t *v = jh_argument(frame, index, JH_BOOLEAN)) return v->data ? *(const uint8_t *)v->data != 0 : 0;
  return jass_checkboolean(state, index);
}
inline const char *jh_checkstring(jass_state_t *state, const jass_value_t *frame, int index) {
  if (const jass_value_t *v = jh_argument(frame, index, JH_STRING)) return v->data ? (const char *)v->data : "";
  return jass_checkstring(state, index);
}

// Pushes a string holding exactly these bytes (NULL: the empty string).
// Returns 1 like every push.
int jh_pushbytes(jass_state_t *state, const char *bytes, uint32_t length);

// snprintf in the C locale, whatever the process's locale says, so numbers
// read the same on every machine.
void jh_cformat(char *out, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

// StringHash's value for the bytes of a text.
int32_t jh_stringhash(const char *text, size_t length);

// ---------------------------------------------------------------------------
// The natives table of a host (jh_declare.cpp).

// The declarations of the rows with a signature, one line each ("native
// NAME SIGNATURE"), the first row of a name winning: what a host loads
// after the game's common.j, so the natives it gives are declared even
// where that file has no line for them.
std::string jh_declarations(const std::vector<const jh_native_t *> &lists);

// Pushes the default value of a declared return type (nothing for
// "nothing"); returns how many values it pushed, as a native does.
int jh_push_default(jass_state_t *state, const char *type);

// Builds the host's natives table: the rows of the lists (the first row of
// a name wins), then the end row, whose stub the runtime gives every other
// native the scripts declare. A stub answers the zero of its declared
// return type and, the first time it is called after this build, says so
// on standard error: "NAME is not modelled by HOST; it returns 0" (HOST as
// given, "this game" say). The table stays valid until the next build.
const jass_native_t *jh_build_natives(const std::vector<const jh_native_t *> &lists, const char *host);

// True the first time it is asked about a subject since the table was
// built: what a native says once per map.
bool jh_first_time(const std::string &subject);
