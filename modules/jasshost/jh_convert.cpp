// The conversion natives: integers, reals and their texts.
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <climits>

#include "jh_natives.h"

// As "%d" writes it, without printf's parsing of the format (scripts build
// strings from numbers in their busiest loops).
static int n_I2S(jass_state_t *state, const char *) {
  int32_t value = jh_checkinteger(state, jh_frame(state, 1), 1);
  char text[16];
  char *end = text + sizeof(text), *p = end;
  uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
  // Two digits a step: half the divisions.
  static const char pairs[] =
      "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
      "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
  while (magnitude >= 100) {
    p -= 2;
    memcpy(p, pairs + 2 * (magnitude % 100), 2);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    p -= 2;
    memcpy(p, pairs + 2 * magnitude, 2);
  } else {
    *--p = (char)('0' + magnitude);
  }
  if (value < 0) *--p = '-';
  return jass_pushstringlen(state, p, (uint32_t)(end - p));
}

// As "%.3f" writes the real, without printf where it can: a float times 1000
// is exact in a double (24 bits times 10), so that product rounded to the
// nearest integer, a tie to the even one, gives the digits printf rounds to.
// Past 2^53, and for an infinity or not a number, printf writes it.
static int n_R2S(jass_state_t *state, const char *) {
  float value = jh_checknumber(state, jh_frame(state, 1), 1);
  char text[64];
  double milli = (double)value * 1000.0;
  if (!std::isfinite(milli) || std::fabs(milli) >= 9007199254740992.0) {
    jh_cformat(text, sizeof(text), "%.3f", value);
    return jass_pushstring(state, text);
  }
  auto digits = (uint64_t)std::fabs(std::nearbyint(milli));
  char *end = text + sizeof(text), *p = end;
  for (int i = 0; i < 3; i++, digits /= 10) *--p = (char)('0' + digits % 10);
  *--p = '.';
  do {
    *--p = (char)('0' + digits % 10);
    digits /= 10;
  } while (digits);
  if (std::signbit(value)) *--p = '-';  // as printf writes -0.000
  return jass_pushstringlen(state, p, (uint32_t)(end - p));
}

// As printf's "%*.*f": a negative width pads on the right, a negative
// precision gives six digits. Both are bounded so the text stays short.
static int n_R2SW(jass_state_t *state, const char *) {
  float value = jass_checknumber(state, 1);
  int width = std::clamp<int32_t>(jass_checkinteger(state, 2), -255, 255);
  int precision = std::clamp<int32_t>(jass_checkinteger(state, 3), -1, 64);
  char text[512];
  jh_cformat(text, sizeof(text), "%*.*f", width, precision, value);
  return jass_pushstring(state, text);
}

// Leading blanks and a sign, then decimal digits; what follows is ignored,
// and a value past the integer range is held at its end. Read here rather
// than by strtoll, whose locale and base handling cost more than the rest of
// the call in a script's busiest loops; the blanks are those of the C locale.
static int n_S2I(jass_state_t *state, const char *) {
  const char *p = jh_checkstring(state, jh_frame(state, 1), 1);
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  // Past 2^31 the value is held, so the sum never needs more than 64 bits.
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; p++)
    if (value <= (int64_t)INT32_MAX + 1) value = value * 10 + (*p - '0');
  if (negative) value = -value;
  value = std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
  return jass_pushinteger(state, (int32_t)value);
}

static int n_S2R(jass_state_t *state, const char *) {
  static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return jass_pushnumber(state, (float)strtod_l(jh_checkstring(state, jh_frame(state, 1), 1), nullptr, c));
}

static int n_I2R(jass_state_t *state, const char *) { return jass_pushnumber(state, (float)jh_checkinteger(state, jh_frame(state, 1), 1)); }

// Toward zero, held at the integer range; an infinity or not a number
// gives 0.
static int n_R2I(jass_state_t *state, const char *) {
  float value = jh_checknumber(state, jh_frame(state, 1), 1);
  // Inside the range (the floats from -2^31 up to below 2^31) one
  // truncation; a finite value past it is held at its end.
  if (value > -2147483904.0f && value < 2147483648.0f) return jass_pushinteger(state, (int32_t)value);
  int32_t result = 0;
  if (std::isfinite(value)) result = value < 0 ? INT32_MIN : INT32_MAX;
  return jass_pushinteger(state, result);
}

const jh_native_t jh_conversion_natives[] = {
    {"I2S", n_I2S, "takes integer i returns string"},
    {"R2S", n_R2S, "takes real r returns string"},
    {"R2SW", n_R2SW, "takes real r, integer width, integer precision returns string"},
    {"S2I", n_S2I, "takes string s returns integer"},
    {"S2R", n_S2R, "takes string s returns real"},
    {"I2R", n_I2R, "takes integer i returns real"},
    {"R2I", n_R2I, "takes real r returns integer"},
    {nullptr, nullptr, nullptr},
};
