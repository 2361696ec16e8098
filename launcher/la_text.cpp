// Character-safe copies and formats for the launcher's fixed buffers.
#include "launcher/la_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

static bool continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// Length of the sequence a lead byte starts (1 for anything that is not a
// lead byte, so stray bytes pass one at a time).
static size_t sequence_length(unsigned char c) {
  if (c >= 0xf0 && c < 0xf8) return 4;
  if (c >= 0xe0) return c < 0xf0 ? 3 : 1;
  if (c >= 0xc0) return 2;
  return 1;
}

size_t LA_Utf8Fit(const char *text, size_t limit) {
  size_t length = strnlen(text, limit + 1);
  if (length <= limit) return length;
  // The byte after the cut continues a character: leave that character out.
  size_t cut = limit;
  for (int back = 0; back < 3 && cut > 0 && continuation(static_cast<unsigned char>(text[cut])); back++) cut--;
  if (continuation(static_cast<unsigned char>(text[cut]))) return limit;  // not UTF-8: cut anywhere
  return cut;
}

void LA_Utf8Trim(char *text) {
  size_t length = strlen(text);
  size_t at = length;
  for (int back = 0; back < 4 && at > 0; back++) {
    unsigned char c = static_cast<unsigned char>(text[--at]);
    if (continuation(c)) continue;
    if (c >= 0xc0 && at + sequence_length(c) > length) text[at] = 0;
    return;
  }
}

void LA_CopyText(char *buffer, size_t size, const char *text) {
  if (!size) return;
  if (!text) text = "";
  size_t length = LA_Utf8Fit(text, size - 1);
  memmove(buffer, text, length);
  buffer[length] = 0;
}

void LA_Format(char *buffer, size_t size, const char *format, ...) {
  if (!size) return;
  va_list args;
  va_start(args, format);
  int written = vsnprintf(buffer, size, format, args);
  va_end(args);
  if (written >= static_cast<int>(size)) LA_Utf8Trim(buffer);
}
