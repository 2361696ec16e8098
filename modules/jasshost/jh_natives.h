// The natives every script host gives alike (the test host and the game
// module): number and text conversions, the string natives and text
// output, with the small helpers they are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "jass.h"

// Rows for a host's natives table, each list ended by a NULL name.
extern const jass_native_t jh_conversion_natives[];  // jh_convert.cpp
extern const jass_native_t jh_string_natives[];      // jh_strings.cpp
extern const jass_native_t jh_text_natives[];        // jh_text.cpp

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

// Pushes a string holding exactly these bytes (NULL: the empty string).
// Returns 1 like every push.
int jh_pushbytes(jass_state_t *state, const char *bytes, uint32_t length);

// snprintf in the C locale, whatever the process's locale says, so numbers
// read the same on every machine.
void jh_cformat(char *out, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

// StringHash's value for the bytes of a text.
int32_t jh_stringhash(const char *text, size_t length);

// ---------------------------------------------------------------------------
// The natives table of a host (jh_declare.cpp): every native the scripts
// declare gets a row, the host's own or a stub giving the default value of
// its return type.

// Adds the natives a script text declares, by name, with their return types
// ("nothing" for none). Parse errors are not reported here: the text reports
// them when it loads.
void jh_scan_natives(const char *text, size_t length, std::map<std::string, std::string> *returns);

// Pushes the default value of a declared return type (nothing for
// "nothing"); returns how many values it pushed, as a native does.
int jh_push_default(jass_state_t *state, const std::string &type);

// The rows of each list (the first row of a name wins), then a row with
// stub for every declared native no list has, then the NULL row. Names of
// stub rows point into returns, which must outlive the table.
std::vector<jass_native_t> jh_build_natives(const std::vector<const jass_native_t *> &lists,
                                            const std::map<std::string, std::string> &returns, jass_cfunction_t stub);
