// The string natives: StringLength, SubString, StringCase, StringHash. Texts
// are bytes: lengths and positions count bytes, and bytes outside ASCII
// pass through untouched.
#include <string.h>

#include <algorithm>

#include "jh_natives.h"

// The new string's block, holding the bytes as given.
static char *push_copy(jass_state_t *state, const char *bytes, uint32_t length) {
  if (!jass_pushstringlen(state, bytes, length) || state->count == 0) return nullptr;
  return static_cast<char *>(state->stack[state->count - 1].data);
}

int jh_pushbytes(jass_state_t *state, const char *bytes, uint32_t length) {
  if (!bytes) return jass_pushstringlen(state, "", 0);
  jass_pushstringlen(state, bytes, length);
  return 1;
}

static uint32_t length_of(const char *text) { return (uint32_t)std::min<size_t>(strlen(text), INT32_MAX); }

static int n_StringLength(jass_state_t *state, const char *) {
  return jass_pushinteger(state, (int32_t)length_of(jh_checkstring(state, jh_frame(state, 1), 1)));
}

// The bytes from start up to end (not included). Bounds are held inside the
// text: a start below 0 reads from the beginning, an end past the text
// stops at its end, and an end at or before the start gives "". Only the
// text up to the end is read, not the whole of it: a character cut from a
// long text costs what its place does.
static int n_SubString(jass_state_t *state, const char *) {
  const jass_value_t *frame = jh_frame(state, 3);
  const char *source = jh_checkstring(state, frame, 1);
  int32_t start = jh_checkinteger(state, frame, 2);
  int32_t end = jh_checkinteger(state, frame, 3);
  // The answer is pushed straight from the source (never null here); a
  // failed push has raised its error already, and the native still says one
  // value, as every string native does.
  if (end <= 0 || start >= end) {
    jass_pushstringlen(state, "", 0);
    return 1;
  }
  int64_t to = (int64_t)strnlen(source, (size_t)end);
  int64_t from = start < 0 ? 0 : start > to ? to : start;
  jass_pushstringlen(state, source + from, (uint32_t)(to - from));
  return 1;
}

// ASCII letters change case; every other byte stays. A short text is
// changed into a buffer the push copies; a longer one is copied first and
// changed in its block.
// A letter from `from` ('a' or 'A') onwards in the other case; any other
// byte as it is.
static char changed_case(char c, char from) { return (unsigned char)(c - from) < 26 ? (char)(c ^ ('a' - 'A')) : c; }

// Eight bytes changed as changed_case changes each: to a byte's low seven
// bits are added what carries them into the high bit from `from` on, and
// from past its last letter on (neither sum carries into the next byte);
// a byte of its own high bit set is no letter.
static uint64_t changed_word(uint64_t w, char from) {
  const uint64_t ones = 0x0101010101010101ull, high = ones * 0x80;
  const uint64_t seven = w & ~high;
  const uint64_t at_least = seven + ones * (uint64_t)(0x80 - from), past = seven + ones * (uint64_t)(0x80 - from - 26);
  return w ^ ((at_least & ~past & ~w & high) >> 2);
}

// The `n` bytes of `source` changed into `to` (which may be `source`
// itself), eight at a time; the last eight again where `n` is no multiple
// of eight, which changes nothing twice (a changed letter is no letter of
// `from`'s case).
static void change_case(char *to, const char *source, size_t n, char from) {
  if (n < 8) {
    for (size_t i = 0; i < n; i++) to[i] = changed_case(source[i], from);
    return;
  }
  uint64_t w;
  for (size_t i = 0; i + 8 <= n; i += 8) {
    memcpy(&w, source + i, 8);
    w = changed_word(w, from);
    memcpy(to + i, &w, 8);
  }
  memcpy(&w, source + n - 8, 8);
  w = changed_word(w, from);
  memcpy(to + n - 8, &w, 8);
}

static int n_StringCase(jass_state_t *state, const char *) {
  const jass_value_t *frame = jh_frame(state, 2);
  const char *source = jh_checkstring(state, frame, 1);
  bool upper = jh_checkboolean(state, frame, 2) != 0;
  const char from = upper ? 'a' : 'A';
  char changed[128];
  uint32_t n = (uint32_t)strnlen(source, sizeof changed);
  if (n < sizeof changed) {
    change_case(changed, source, n, from);
    return jh_pushbytes(state, changed, n);
  }
  uint32_t length = length_of(source);
  if (char *block = push_copy(state, source, length)) change_case(block, block, length, from);
  return 1;
}

// The mixing step of Bob Jenkins' 1996 hash.
#define JH_MIX(a, b, c) \
  do {                  \
    a -= b;             \
    a -= c;             \
    a ^= c >> 13;       \
    b -= c;             \
    b -= a;             \
    b ^= a << 8;        \
    c -= a;             \
    c -= b;             \
    c ^= b >> 13;       \
    a -= b;             \
    a -= c;             \
    a ^= c >> 12;       \
    b -= c;             \
    b -= a;             \
    b ^= a << 16;       \
    c -= a;             \
    c -= b;             \
    c ^= b >> 5;        \
    a -= b;             \
    a -= c;             \
    a ^= c >> 3;        \
    b -= c;             \
    b -= a;             \
    b ^= a << 10;       \
    c -= a;             \
    c -= b;             \
    c ^= b >> 15;       \
  } while (0)

// Texts that name the same file hash alike: letters are taken in upper
// case and a slash as a backslash before Jenkins' hash (seed 0) runs over
// the bytes.
int32_t jh_stringhash(const char *text, size_t length) {
  auto byte = [&](size_t i) -> uint32_t {
    auto c = (uint8_t)text[i];
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    return c == '/' ? '\\' : c;
  };
  uint32_t a = 0x9e3779b9u, b = 0x9e3779b9u, c = 0;
  size_t at = 0, left = length;
  auto word = [&](size_t i) { return byte(i) | byte(i + 1) << 8 | byte(i + 2) << 16 | byte(i + 3) << 24; };
  while (left >= 12) {
    a += word(at);
    b += word(at + 4);
    c += word(at + 8);
    JH_MIX(a, b, c);
    at += 12;
    left -= 12;
  }
  c += (uint32_t)length;
  // The last bytes; the lowest byte of c holds the length.
  switch (left) {
    case 11: c += byte(at + 10) << 24; [[fallthrough]];
    case 10: c += byte(at + 9) << 16; [[fallthrough]];
    case 9: c += byte(at + 8) << 8; [[fallthrough]];
    case 8: b += byte(at + 7) << 24; [[fallthrough]];
    case 7: b += byte(at + 6) << 16; [[fallthrough]];
    case 6: b += byte(at + 5) << 8; [[fallthrough]];
    case 5: b += byte(at + 4); [[fallthrough]];
    case 4: a += byte(at + 3) << 24; [[fallthrough]];
    case 3: a += byte(at + 2) << 16; [[fallthrough]];
    case 2: a += byte(at + 1) << 8; [[fallthrough]];
    case 1: a += byte(at); break;
    default: break;
  }
  JH_MIX(a, b, c);
  return (int32_t)c;
}

static int n_StringHash(jass_state_t *state, const char *) {
  const char *text = jh_checkstring(state, jh_frame(state, 1), 1);
  return jass_pushinteger(state, jh_stringhash(text, strlen(text)));
}

const jh_native_t jh_string_natives[] = {
    {"StringLength", n_StringLength, "takes string s returns integer"},
    {"SubString", n_SubString, "takes string source, integer start, integer end returns string"},
    {"StringCase", n_StringCase, "takes string source, boolean upper returns string"},
    {"StringHash", n_StringHash, "takes string s returns integer"},
    {nullptr, nullptr, nullptr},
};
