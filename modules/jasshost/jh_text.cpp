// Text output and C-locale formatting: DisplayTextToPlayer and
// DisplayTimedTextToPlayer hand their text to the host's output.
#include <locale.h>
#include <stdarg.h>
#include <stdio.h>

#include "jh_natives.h"

static jh_text_output_t text_output;

void jh_set_text_output(jh_text_output_t output) { text_output = output; }

void jh_cformat(char *out, size_t size, const char *format, ...) {
  static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  locale_t old = uselocale(c);
  va_list args;
  va_start(args, format);
  vsnprintf(out, size, format, args);
  va_end(args);
  uselocale(old);
}

// The arguments are all read before the host is called: a bad one leaves
// the native by a runtime error, and the host never sees half a message.
static int show(jass_state_t *state, float seconds, int text_index) {
  jh_text_t message;
  message.player = jass_checkhandle(state, 1, "player");
  message.x = jass_checknumber(state, 2);
  message.y = jass_checknumber(state, 3);
  message.seconds = seconds;
  message.text = jass_checkstring(state, text_index);
  if (text_output) text_output(state, &message);
  return 0;
}

static int n_DisplayTextToPlayer(jass_state_t *state, const char *) { return show(state, -1.0f, 4); }

static int n_DisplayTimedTextToPlayer(jass_state_t *state, const char *) {
  float seconds = jass_checknumber(state, 4);
  return show(state, seconds < 0 ? 0.0f : seconds, 5);
}

const jh_native_t jh_text_natives[] = {
    {"DisplayTextToPlayer", n_DisplayTextToPlayer,
     "takes player toPlayer, real x, real y, string message returns nothing"},
    {"DisplayTimedTextToPlayer", n_DisplayTimedTextToPlayer,
     "takes player toPlayer, real x, real y, real duration, string message returns nothing"},
    {nullptr, nullptr, nullptr},
};
