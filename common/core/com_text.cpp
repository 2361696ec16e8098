// Text from peers made safe to show: a peer's control bytes must not reach
// a terminal as escape sequences, bells or a reordering of what follows.
// The same rule cleans a peer's text in place and, with line breaks and
// tabs kept, everything the program writes to its standard output and
// error, whatever put a host's text into it.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/core/com.h"

namespace {

// Length of the well-formed UTF-8 sequence at p (of `available` bytes) and
// its code point; 0 for a byte that starts none (a stray continuation such
// as a raw 0x9B, an overlong form, a surrogate, a cut sequence); -1 for the
// start of a well-formed one that goes on past `available`.
int utf8_sequence(const unsigned char *p, size_t available, unsigned *code) {
  unsigned c = p[0];
  int length;
  unsigned least;
  if (c >= 0xC2 && c <= 0xDF) length = 2, least = 0x80, c &= 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) length = 3, least = 0x800, c &= 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) length = 4, least = 0x10000, c &= 0x07;
  else return 0;
  for (int i = 1; i < length; i++) {
    if (static_cast<size_t>(i) >= available) return -1;  // what the rest says decides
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

// Cleans `length` bytes into out (which may be in); returns the bytes
// written. With more to come, a well-formed sequence cut at the end is not
// taken: *taken says how far the input was read.
size_t clean(const unsigned char *in, size_t length, unsigned char *out, bool keep_lines, bool more, size_t *taken) {
  size_t i = 0, n = 0;
  while (i < length) {
    unsigned char c = in[i];
    if (c < 0x80) {
      bool line = keep_lines && (c == '\n' || c == '\t');
      out[n++] = (c < 32 && !line) || c == 127 ? ' ' : c;
      i++;
      continue;
    }
    unsigned code = 0;
    int sequence = utf8_sequence(in + i, length - i, &code);
    if (sequence < 0 && more) break;
    if (sequence <= 0 || is_control(code)) {
      // One space for the whole sequence: what stays is always valid UTF-8.
      out[n++] = ' ';
      i += sequence > 0 ? static_cast<size_t>(sequence) : 1;
      continue;
    }
    for (int k = 0; k < sequence; k++) out[n++] = in[i++];
  }
  if (taken) *taken = i;
  return n;
}

// A standard stream over its descriptor, cleaned as it is written; the
// start of a character a write cut off waits for the next.
struct clean_stream_t {
  int fd;
  unsigned char carry[4];
  size_t carried;
  bool owned;  // freed with the stream (the program's own two are static)
};

bool write_all(int fd, const unsigned char *data, size_t size) {
  while (size) {
    ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

ssize_t clean_write(void *cookie, const char *data, size_t size) {
  auto *stream = static_cast<clean_stream_t *>(cookie);
  unsigned char in[4096 + 4], out[sizeof(in)];
  size_t done = 0;
  while (done < size) {
    size_t chunk = size - done < 4096 ? size - done : 4096;
    memcpy(in, stream->carry, stream->carried);
    memcpy(in + stream->carried, data + done, chunk);
    size_t length = stream->carried + chunk, taken = 0;
    size_t cleaned = clean(in, length, out, true, true, &taken);
    stream->carried = length - taken;
    memcpy(stream->carry, in + taken, stream->carried);
    if (!write_all(stream->fd, out, cleaned)) return -1;
    done += chunk;
  }
  return static_cast<ssize_t>(size);
}

// The descriptor stays open: it is the caller's.
int clean_close(void *cookie) {
  auto *stream = static_cast<clean_stream_t *>(cookie);
  if (stream->carried) write_all(stream->fd, reinterpret_cast<const unsigned char *>(" "), 1);
  stream->carried = 0;
  if (stream->owned) delete stream;
  return 0;
}

FILE *open_clean(clean_stream_t *state, int buffering) {
  cookie_io_functions_t functions{};
  functions.write = clean_write;
  functions.close = clean_close;
  FILE *stream = fopencookie(state, "w", functions);
  if (stream) setvbuf(stream, nullptr, buffering, 0);
  return stream;
}

}  // namespace

void Com_CleanText(char *text) {
  auto *bytes = reinterpret_cast<unsigned char *>(text);
  bytes[clean(bytes, strlen(text), bytes, false, false, nullptr)] = 0;
}

void Com_WriteTerminal(FILE *stream, const char *text) {
  if (!stream || !text) return;
  const auto *in = reinterpret_cast<const unsigned char *>(text);
  size_t length = strlen(text), done = 0;
  unsigned char out[1024];
  while (done < length) {
    // A character cut at the end of a piece waits for the next piece.
    size_t chunk = length - done < sizeof(out) ? length - done : sizeof(out), taken = 0;
    size_t cleaned = clean(in + done, chunk, out, true, done + chunk < length, &taken);
    fwrite(out, 1, cleaned, stream);
    done += taken;
  }
  fflush(stream);
}

FILE *Com_OpenCleanStream(int fd, int buffering) {
  auto *state = new clean_stream_t{fd, {}, 0, true};
  FILE *stream = open_clean(state, buffering);
  if (!stream) delete state;
  return stream;
}

void Com_CleanOutputStreams() {
  static clean_stream_t out_state{STDOUT_FILENO, {}, 0, false}, err_state{STDERR_FILENO, {}, 0, false};
  static bool done;
  if (done) return;
  done = true;
  fflush(stdout);
  fflush(stderr);
  // Standard output keeps whole lines together; standard error writes at
  // once, as it did. The program's own streams stay open to its end.
  if (FILE *out = open_clean(&out_state, _IOLBF)) stdout = out;
  if (FILE *err = open_clean(&err_state, _IONBF)) stderr = err;
}
