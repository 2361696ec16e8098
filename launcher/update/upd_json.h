// The release feed's JSON reader. Every function reads within [value, end).
#pragma once

#include <cstddef>
#include <cstdint>

// The value of the member called name in the object at the start of text,
// or null when the object holds none or is malformed before it.
const char *upd_json_member(const char *text, const char *end, const char *name);
// Past the value at p, or null when a string or bracket is never closed.
const char *upd_json_skip(const char *p, const char *end);
// A string without escapes that fits dest (shorter than size).
bool upd_json_text(const char *value, const char *end, char *dest, size_t size);
// 1 to 23 decimal digits that fit 64 bits; no sign, fraction or exponent.
bool upd_json_number(const char *value, const char *end, uint64_t *out);
// A string decoded to UTF-8 in at most size - 1 bytes.
bool upd_json_string(const char *value, const char *end, char *dest, size_t size);
