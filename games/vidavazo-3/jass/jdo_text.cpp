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

// "$" followed by hexadecimal digits, otherwise strtol's base 0; the value
// must fit 32 bits as a signed number or as the unsigned pattern of a "$" or
// 0x literal (rawcodes and colours are written that way).
int jass_read_integer(const char *text, int32_t *out) {
  if (!text || !*text) return 0;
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

uint32_t jass_name_hash(const char *name) {
  uint32_t h = 0;
  for (const unsigned char *p = (const unsigned char *)name; *p; p++) h = h * 63u + *p;
  return h % JASS_HASH_BUCKETS;
}

char *jass_strdup(const char *text) {
  if (!text) text = "";
  size_t length = strlen(text);
  if (length < UINT32_MAX) {
    if (auto *copy = (char *)jass_parse_alloc((uint32_t)length + 1)) return (char *)memcpy(copy, text, length + 1);
  }
  return strdup(text);
}

uint32_t jass_strlen32(const char *text) {
  size_t length = strlen(text);
  return length > 0x7fffffffu ? 0x7fffffffu : (uint32_t)length;
}
