// PKWare DCL explode. The stream is two header bytes (literal mode 0 binary
// or 1 ASCII; dictionary 4, 5 or 6 bits of low distance) and then tokens read
// least significant bit first: a 0 flag bit and a literal, or a 1 flag bit, a
// length code with extra bits and a distance code with low bits. Length 519
// ends the stream. The three prefix codes are canonical codes whose bits are
// stored inverted and most significant first.
#include "common/api/blast.h"

#include <cstdint>

namespace {

constexpr int kMaxCodeBits = 13;
constexpr unsigned kWindow = 4096;
constexpr unsigned kEndLength = 519;

// Code lengths of the 16 length symbols, the 64 distance-high symbols and
// the 256 literals of ASCII mode.
constexpr uint8_t kLengthBits[16] = {2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};
constexpr uint16_t kLengthBase[16] = {3, 2, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
constexpr uint8_t kLengthExtra[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

constexpr uint8_t kDistanceBits[64] = {
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};

constexpr uint8_t kLiteralBits[256] = {
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12,  // 0x00
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 12, 12, 12, 12,  // 0x10
    4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,   // 0x20
    7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8,  12, 11, 7,  9,  11,  // 0x30
    12, 6,  7,  6,  6,  5,  7,  8,  8,  6,  11, 9,  6,  7,  6,  6,   // 0x40
    7,  11, 6,  6,  6,  7,  9,  8,  9,  9,  11, 8,  11, 9,  12, 8,   // 0x50
    12, 5,  6,  6,  6,  5,  6,  6,  6,  5,  11, 7,  5,  6,  5,  5,   // 0x60
    6,  10, 5,  5,  5,  5,  8,  7,  8,  8,  10, 11, 11, 12, 12, 12,  // 0x70
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 0x80
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 0x90
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 0xA0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // 0xB0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // 0xC0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // 0xD0
    13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13,  // 0xE0
    13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 0xF0
};

// A canonical code: how many codes of each length, and the symbols ordered
// by length and then by value.
struct prefix_code {
  uint16_t count[kMaxCodeBits + 1];
  uint16_t symbol[256];
};

constexpr prefix_code make_code(const uint8_t *bits, int symbols) {
  prefix_code code{};
  for (int s = 0; s < symbols; s++) code.count[bits[s]]++;
  uint16_t offset[kMaxCodeBits + 2] = {};
  for (int len = 1; len <= kMaxCodeBits; len++) offset[len + 1] = uint16_t(offset[len] + code.count[len]);
  for (int s = 0; s < symbols; s++) code.symbol[offset[bits[s]]++] = uint16_t(s);
  return code;
}

constexpr prefix_code kLengthCode = make_code(kLengthBits, 16);
constexpr prefix_code kDistanceCode = make_code(kDistanceBits, 64);
constexpr prefix_code kLiteralCode = make_code(kLiteralBits, 256);

struct exploder {
  blast_in input;
  void *input_context;
  unsigned char *in = nullptr;
  unsigned left = 0;
  uint32_t bit_buffer = 0;
  int bit_count = 0;
  bool exhausted = false;

  blast_out output;
  void *output_context;
  unsigned char window[kWindow];
  unsigned filled = 0;  // bytes in the window not yet handed out
  bool wrapped = false;  // the window has been handed out at least once
  bool refused = false;

  bool need(int bits) {
    while (bit_count < bits) {
      if (left == 0) {
        left = input ? input(input_context, &in) : 0;
        if (left == 0) {
          exhausted = true;
          return false;
        }
      }
      bit_buffer |= uint32_t(*in++) << bit_count;
      left--;
      bit_count += 8;
    }
    return true;
  }

  // Takes `bits` bits, least significant first; -1 when the input ran out.
  int take(int bits) {
    if (bits == 0) return 0;
    if (!need(bits)) return -1;
    int value = int(bit_buffer & ((1u << bits) - 1));
    bit_buffer >>= bits;
    bit_count -= bits;
    return value;
  }

  int decode(const prefix_code &code) {
    int value = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxCodeBits; len++) {
      int bit = take(1);
      if (bit < 0) return -1;
      value |= bit ^ 1;
      int count = code.count[len];
      if (value - first < count) return code.symbol[index + value - first];
      index += count;
      first = (first + count) << 1;
      value <<= 1;
    }
    return -1;  // cannot happen with complete codes
  }

  bool flush() {
    if (filled == 0) return true;
    if (output(output_context, window, filled) != 0) {
      refused = true;
      return false;
    }
    filled = 0;
    wrapped = true;
    return true;
  }

  bool put(unsigned char byte) {
    window[filled++] = byte;
    return filled < kWindow || flush();
  }
};

int explode(exploder &s) {
  int mode = s.take(8);
  int dictionary = s.take(8);
  if (mode < 0 || dictionary < 0) return BLAST_INPUT_EXHAUSTED;
  if (mode > 1) return BLAST_BAD_LITERAL_MODE;
  if (dictionary < 4 || dictionary > 6) return BLAST_BAD_DICTIONARY;

  for (;;) {
    int flag = s.take(1);
    if (flag < 0) return BLAST_INPUT_EXHAUSTED;
    if (flag == 0) {
      int literal = mode ? s.decode(kLiteralCode) : s.take(8);
      if (literal < 0) return BLAST_INPUT_EXHAUSTED;
      if (!s.put(static_cast<unsigned char>(literal))) return BLAST_OUTPUT_REFUSED;
      continue;
    }
    int symbol = s.decode(kLengthCode);
    if (symbol < 0) return BLAST_INPUT_EXHAUSTED;
    int extra = s.take(kLengthExtra[symbol]);
    if (extra < 0) return BLAST_INPUT_EXHAUSTED;
    unsigned length = kLengthBase[symbol] + unsigned(extra);
    if (length == kEndLength) break;

    int low_bits = length == 2 ? 2 : dictionary;
    int high = s.decode(kDistanceCode);
    if (high < 0) return BLAST_INPUT_EXHAUSTED;
    int low = s.take(low_bits);
    if (low < 0) return BLAST_INPUT_EXHAUSTED;
    unsigned distance = (unsigned(high) << low_bits) + unsigned(low) + 1;
    if (distance > s.filled && !s.wrapped) return BLAST_DISTANCE_TOO_FAR;

    // Copied byte by byte: a match may overlap the bytes it produces.
    unsigned from = (s.filled + kWindow - distance) % kWindow;
    while (length--) {
      unsigned char byte = s.window[from];
      from = (from + 1) % kWindow;
      if (!s.put(byte)) return BLAST_OUTPUT_REFUSED;
    }
  }
  return s.flush() ? BLAST_OK : BLAST_OUTPUT_REFUSED;
}

}  // namespace

extern "C" int blast(blast_in input, void *input_context, blast_out output, void *output_context, unsigned *left,
                     unsigned char **in) {
  if (!output) return BLAST_OUTPUT_REFUSED;
  exploder s{};
  s.input = input;
  s.input_context = input_context;
  s.output = output;
  s.output_context = output_context;
  if (left && in && *in) {
    s.left = *left;
    s.in = *in;
  }
  int result = explode(s);
  if (left) *left = s.left;
  if (in) *in = s.in;
  return result;
}
