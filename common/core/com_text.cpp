// Text from peers made safe to show: a peer's control bytes must not reach
// a terminal as escape sequences, bells or a reordering of what follows.
#include <cstring>

#include "common/core/com.h"

namespace {

// Length of the well-formed UTF-8 sequence at p and its code point, or 0
// for a byte that starts none (a stray continuation such as a raw 0x9B, an
// overlong form, a surrogate, a cut sequence).
int utf8_sequence(const unsigned char *p, unsigned *code) {
  unsigned c = p[0];
  int length;
  unsigned least;
  if (c >= 0xC2 && c <= 0xDF) length = 2, least = 0x80, c &= 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) length = 3, least = 0x800, c &= 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) length = 4, least = 0x10000, c &= 0x07;
  else return 0;
  for (int i = 1; i < length; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;  // also stops at the NUL
    c = (c << 6) | (p[i] & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *code = c;
  return length;
}

// C1 controls (U+009B is a one-character CSI) and the bidirectional
// embeddings, overrides and isolates, which turn the rest of a line around.
bool is_control(unsigned code) {
  return (code >= 0x80 && code <= 0x9F) || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

void Com_WriteTerminal(FILE *stream, const char *text) {
  if (!stream || !text) return;
  char line[1024];
  while (*text) {
    size_t length = strcspn(text, "\n\t"), piece = length < sizeof(line) - 1 ? length : sizeof(line) - 1;
    // A line longer than the buffer goes out in pieces, each cleaned.
    memcpy(line, text, piece);
    line[piece] = 0;
    Com_CleanText(line);
    fputs(line, stream);
    text += piece;
    if (piece == length && (*text == '\n' || *text == '\t')) fputc(*text++, stream);
  }
  fflush(stream);
}

void Com_CleanText(char *text) {
  unsigned char *in = reinterpret_cast<unsigned char *>(text);
  unsigned char *out = in;
  while (*in) {
    unsigned char c = *in;
    if (c < 0x80) {
      *out++ = (c < 32 || c == 127) ? ' ' : c;
      in++;
      continue;
    }
    unsigned code = 0;
    int length = utf8_sequence(in, &code);
    if (length == 0 || is_control(code)) {
      // One space for the whole sequence: what stays is always valid UTF-8.
      *out++ = ' ';
      in += length ? length : 1;
      continue;
    }
    for (int i = 0; i < length; i++) *out++ = *in++;
  }
  *out = 0;
}
