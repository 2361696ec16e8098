// The natives every script host gives alike (the test host now, the game
// module later): number and text conversions, the string natives and text
// output, with the small helpers they are made of.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Pushes a string holding exactly these bytes. The runtime's own push undoes
// backslash escapes, which a native handing back script text must not do
// a second time. Returns 1 like every push.
int jh_pushbytes(jass_state_t *state, const char *bytes, uint32_t length);

// snprintf in the C locale, whatever the process's locale says, so numbers
// read the same on every machine.
void jh_cformat(char *out, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

// StringHash's value for the bytes of a text.
int32_t jh_stringhash(const char *text, size_t length);
