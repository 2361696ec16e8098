// Characters, numbers and names in the C locale. Script text comes from map
// authors and the host may run under any locale, so nothing here asks libc's
// locale-dependent classifiers or readers.
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include "jdo_internal.h"

static locale_t c_locale;

locale_t jass_c_locale(void) {
  if (!c_locale) c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return c_locale;
}

double jass_strtod(const char *text, char **end) {
  if (jass_c_locale()) return strtod_l(text, end, c_locale);
  return strtod(text, end);
}

static inline int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "$" followed by hexadecimal digits, otherwise strtol's base 0; the value
// must fit 32 bits as a signed number or as the unsigned pattern of a "$" or
// 0x literal (rawcodes and colours are written that way).
int jass_read_integer(const char *text, int32_t *out) {
  if (!text || !*text) return 0;
  // Most literals are a few decimal digits: read here, as strtoll reads
  // them (a leading 0 is octal there, and anything else goes to it too).
  if (text[0] == '0' && text[1] == 0) {
    if (out) *out = 0;
    return 1;
  }
  if (text[0] >= '1' && text[0] <= '9') {
    uint32_t value = (uint32_t)(text[0] - '0');
    int i = 1;
    for (; i < 9 && text[i] >= '0' && text[i] <= '9'; i++) value = value * 10u + (uint32_t)(text[i] - '0');
    if (text[i] == 0) {  // at most nine digits: within 32 bits
      if (out) *out = (int32_t)value;
      return 1;
    }
  }
  // So are rawcodes and colours: "$" or 0x and up to eight hexadecimal
  // digits (strtoll would take a 0x after the "$" too, and it takes every
  // other form).
  const char *digits = text[0] == '$' ? text + 1 : text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? text + 2 : nullptr;
  if (digits && *digits) {
    uint32_t value = 0;
    int i = 0;
    for (int d; i < 8 && (d = hex_digit(digits[i])) >= 0; i++) value = value << 4 | (uint32_t)d;
    if (digits[i] == 0) {
      if (out) *out = (int32_t)value;
      return 1;
    }
  }
  char *end = nullptr;
  long long value;
  if (text[0] == '$') {
    if (!text[1]) return 0;
    value = strtoll(text + 1, &end, 16);
  } else {
    value = strtoll(text, &end, 0);
  }
  if (out) *out = (int32_t)(uint32_t)(unsigned long long)value;
  return end && *end == 0;
}

// The bucket is the top bits of the sum times a large odd number: a map's
// names differ in their last digits, and the low bits alone of the sum left
// half the buckets empty and chains of a hundred.
static_assert(JASS_HASH_BUCKETS == 1u << 12, "the bucket takes the top 12 bits");

uint32_t jass_name_hash(const char *name) {
  // The sum h * 31 + c over the characters, four of them a step (declared
  // names are long: the natives' run to thirty characters and more).
  const unsigned char *p = (const unsigned char *)name;
  size_t n = strlen(name);
  uint32_t h = 0;
  for (; n >= 4; n -= 4, p += 4) h = h * 923521u + p[0] * 29791u + p[1] * 961u + p[2] * 31u + p[3];
  for (; n; n--, p++) h = h * 31u + *p;
  return (h * 2654435769u) >> 20;
}

// Texts a parse into an arena has made, so that each is kept once (a name is
// written again and again): their hashes and the copies, at most half full.
struct intern_table {
  uint32_t *hashes;
  char **texts;
  uint32_t mask, count;
  uint32_t first;  // slots of the first table, sized for the text
  bool on;
};
static intern_table interned;

// A text holds about one distinct token text in 65 bytes (the outside
// game's files: 65 to 99), so the first table has a slot per 64 bytes:
// grown at most once on a denser text, and no larger than the names need,
// since every page of it is touched.
void jass_parse_intern(uint32_t expect) {
  jass_free(interned.hashes);
  jass_free(interned.texts);
  memset(&interned, 0, sizeof(interned));
  interned.on = expect != 0;
  uint32_t want = expect / 64 < (1u << 20) ? expect / 64 : 1u << 20;
  for (interned.first = 1024; interned.first < want;) interned.first *= 2;
}
// Eight characters a step (names are a dozen characters or two), every
// character counted, so that no choice of names makes them collide.
static uint32_t text_hash(const char *text, uint32_t length) {
  uint64_t h = 0x9e3779b97f4a7c15ull ^ length;
  uint32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    memcpy(&word, text + i, 8);
    h = (h ^ word) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  }
  uint32_t rest = length - i;
  if (rest) {
    // The last characters in two overlapping reads, none past the end.
    const char *tail = text + i;
    uint64_t word;
    if (length >= 8) {
      memcpy(&word, text + length - 8, 8);
    } else if (rest >= 4) {
      uint32_t a, b;
      memcpy(&a, tail, 4);
      memcpy(&b, tail + rest - 4, 4);
      word = (uint64_t)a << 32 | b;
    } else {
      word = (uint64_t)(unsigned char)tail[0] << 16 | (uint64_t)(unsigned char)tail[rest / 2] << 8 |
             (unsigned char)tail[rest - 1];
    }
    h = (h ^ word) * 0xff51afd7ed558ccdull;
  }
  h ^= h >> 29;
  return (uint32_t)h | 1u;  // never 0, the mark of a free slot
}

static bool intern_grow(void) {
  uint32_t size = interned.mask ? (interned.mask + 1) * 2 : interned.first;
  auto *hashes = (uint32_t *)jass_alloc((uint32_t)sizeof(uint32_t) * size);
  auto *texts = (char **)jass_alloc((uint32_t)sizeof(char *) * size);
  if (!hashes || !texts || size > (1u << 28)) {
    jass_free(hashes);
    jass_free(texts);
    return false;
  }
  for (uint32_t k = 0; interned.mask && k <= interned.mask; k++) {
    if (!interned.hashes[k]) continue;
    uint32_t i = interned.hashes[k] & (size - 1);
    while (hashes[i]) i = (i + 1) & (size - 1);
    hashes[i] = interned.hashes[k];
    texts[i] = interned.texts[k];
  }
  jass_free(interned.hashes);
  jass_free(interned.texts);
  interned.hashes = hashes;
  interned.texts = texts;
  interned.mask = size - 1;
  return true;
}

// Whether the first and the last `Word` of two texts of `length` bytes
// (at least a word long) are the same: together they cover the texts.
template <typename Word>
static inline bool ends_same(const char *a, const char *b, uint32_t length) {
  Word a0, a1, b0, b1;
  memcpy(&a0, a, sizeof(Word));
  memcpy(&b0, b, sizeof(Word));
  memcpy(&a1, a + length - sizeof(Word), sizeof(Word));
  memcpy(&b1, b + length - sizeof(Word), sizeof(Word));
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Whether two texts of `length` bytes, both that long, are the same: names
// are short, and two overlapping reads from each end compare them whole
// without reading past either.
static inline bool same_text(const char *a, const char *b, uint32_t length) {
  if (length > 16) {
    // Word by word in line (a call would cost its callers saved registers).
    for (uint32_t i = 0; i + 8 < length; i += 8)
      if (!ends_same<uint64_t>(a + i, b + i, 8)) return false;
    return ends_same<uint64_t>(a + length - 8, b + length - 8, 8);
  }
  if (length >= 8) return ends_same<uint64_t>(a, b, length);
  if (length >= 4) return ends_same<uint32_t>(a, b, length);
  for (uint32_t i = 0; i < length; i++)
    if (a[i] != b[i]) return false;
  return true;
}

// A copy of a text in the parse's arena, kept in the intern table's slot
// when it has a hash (0: the table could not grow, so it is not kept).
__attribute__((noinline)) static char *intern_copy(const char *text, uint32_t length, uint32_t h, uint32_t slot) {
  auto *copy = (char *)jass_parse_alloc(length + 1);
  if (!copy) return nullptr;
  memcpy(copy, text, length);
  if (h) {
    interned.hashes[slot] = h;
    interned.texts[slot] = copy;
    interned.count++;
  }
  return copy;
}

// The roads off the common one: no interning (a copy of its own, or in the
// arena of a parse that does not intern), or a table to grow first.
__attribute__((noinline)) static char *copy_aside(const char *text, uint32_t length) {
  // Interning is on only for a parse into an arena.
  if (!interned.on && !jass_parse_arena_set()) {
    auto *copy = (char *)malloc((size_t)length + 1);
    if (copy) {
      memcpy(copy, text, length);
      copy[length] = 0;
    }
    return copy;
  }
  if (interned.on && intern_grow()) return jass_strndup(text, length);
  return intern_copy(text, length, 0, 0);
}

char *jass_strndup(const char *text, uint32_t length) {
  // Most names of a parse are known already: found with no more work than
  // the hash and the compare.
  if (!interned.on || 2 * (interned.count + 1) > interned.mask + 1) return copy_aside(text, length);
  uint32_t h = text_hash(text, length), slot;
  for (slot = h & interned.mask; interned.hashes[slot]; slot = (slot + 1) & interned.mask) {
    char *known = interned.texts[slot];
    if (interned.hashes[slot] == h && !known[length] && same_text(known, text, length)) return known;
  }
  return intern_copy(text, length, h, slot);
}

uint32_t jass_strlen32(const char *text) {
  size_t length = strlen(text);
  return length > 0x7fffffffu ? 0x7fffffffu : (uint32_t)length;
}
