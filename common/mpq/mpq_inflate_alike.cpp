// Whether libdeflate inflates a zlib stream exactly as zlib does, judged
// from the stream's block headers and, in fixed blocks, their symbols,
// without producing any output.
//
// The two libraries part ways only on streams no encoder writes: libdeflate
// reads the fixed code's lengths 286 and 287 and distances 30 and 31,
// dynamic headers that declare more than 286 length or 30 distance codes or
// whose lengths run past the declared count, a missing end-of-block code,
// and incomplete codes, where zlib refuses them. A stream that zlib refuses
// must stay refused (the sector is then copied as stored or ends the read),
// so every stream that may hold one of these goes to zlib. Everything else
// means the same to both, and so do the checks both make as they decode
// (distances that reach back too far, output room, the end of the input,
// the check value).
//
// Stored blocks are stepped over; fixed blocks are walked symbol by symbol
// for the forbidden ones, which costs less than zlib's decoding of them
// takes beyond libdeflate's. A dynamic block's symbols need no look when
// it is the last block. A dynamic block that another follows would have to
// be walked to find where the next begins; that walk, with the tables it
// needs, costs more than zlib's own decoding saves, so such streams stay
// with zlib. What cannot be read to its end (a cut stream) goes to zlib,
// whose answer is the one that counts.
#include <algorithm>
#include <cstring>

#include "common/mpq/mpq_internal.h"

namespace {

// Bits of the stream, least significant first. Past the end of the input
// the buffer fills with zero bytes, counted, so that a walk over a cut
// stream stops.
struct bit_reader_t {
  const uint8_t *next, *end;
  uint64_t buffer = 0;
  int count = 0;
  int padded = 0;  // zero bytes put in after the end

  // At least `wanted` (at most 56) bits in the buffer.
  void Fill(int wanted) {
    if (end - next >= 8) {  // also when enough bits are in: one branch less
      uint64_t word;
      memcpy(&word, next, 8);  // little-endian
      buffer |= word << count;
      next += (63 - count) >> 3;
      count |= 56;
      return;
    }
    if (count >= wanted) return;
    while (count < wanted) {
      if (next == end) {
        padded++;
      } else {
        buffer |= uint64_t(*next++) << count;
      }
      count += 8;
    }
  }
  void Drop(int bits) {
    buffer >>= bits;
    count -= bits;
  }
  uint32_t Take(int bits) {
    Fill(bits);
    uint32_t value = uint32_t(buffer & ((uint64_t(1) << bits) - 1));
    Drop(bits);
    return value;
  }
  // Whether any bit taken so far lay past the end of the input.
  bool Overran() const { return padded * 8 > count; }
};

enum code_shape_t { CODE_COMPLETE, CODE_INCOMPLETE, CODE_OVERSUBSCRIBED };

// How code words counted by length fill the code space, as zlib judges it.
code_shape_t code_shape(const uint16_t count[16]) {
  int left = 1;
  for (int length = 1; length <= 15; length++) {
    left = (left << 1) - count[length];
    if (left < 0) return CODE_OVERSUBSCRIBED;
  }
  return left == 0 ? CODE_COMPLETE : CODE_INCOMPLETE;
}

// Bytes with their bits in the opposite order.
struct byte_reversal_t {
  uint8_t of[256];
  constexpr byte_reversal_t() : of() {
    for (int b = 0; b < 256; b++)
      for (int i = 0; i < 8; i++) of[b] |= uint8_t((b >> i & 1) << (7 - i));
  }
};
constexpr byte_reversal_t kReversed;

// A word of at most 15 bits, as the stream holds it (first bit lowest).
uint32_t reverse_bits(uint32_t word, int length) {
  return (uint32_t(kReversed.of[word & 0xFF]) << 8 | kReversed.of[word >> 8 & 0xFF]) >> (16 - length);
}

// What the walk does with a word of the fixed codes: the bits it takes (the
// word and the extra bits of a length or a distance after it) and what its
// symbol is.
constexpr uint16_t STEP_BITS = 31, STEP_MATCH = 1 << 5, STEP_END = 1 << 6, STEP_BAD = 1 << 7;

constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

uint16_t litlen_step(int symbol, int length) {
  if (symbol < 256) return uint16_t(length);
  if (symbol == 256) return uint16_t(length | STEP_END);
  if (symbol > 285) return uint16_t(length | STEP_BAD);  // zlib refuses lengths 286 and 287
  return uint16_t((length + kLengthExtra[symbol - 257]) | STEP_MATCH);
}

uint16_t distance_step(int symbol, int length) {
  if (symbol > 29) return uint16_t(length | STEP_BAD);  // zlib refuses distances 30 and 31
  return uint16_t(length + (symbol < 4 ? 0 : symbol / 2 - 1));
}

// The fixed codes as tables over the next 9 bits of the stream (their
// longest word): the step of each word.
struct fixed_codes_t {
  uint16_t litlen[512], distance[512];

  static void Build(uint16_t *table, const uint8_t *lengths, int symbols, uint16_t (*step)(int, int)) {
    uint16_t count[16] = {}, next_word[16] = {};
    for (int s = 0; s < symbols; s++) count[lengths[s]]++;
    for (int length = 1, word = 0; length <= 15; length++) {
      word = (word + count[length - 1]) << 1;
      next_word[length] = uint16_t(word);
    }
    for (int s = 0; s < symbols; s++) {
      int length = lengths[s];
      for (uint32_t fill = reverse_bits(next_word[length]++, length); fill < 512; fill += 1u << length)
        table[fill] = step(s, length);
    }
  }

  fixed_codes_t() {
    uint8_t lengths[288];
    memset(lengths, 8, 144);
    memset(lengths + 144, 9, 112);
    memset(lengths + 256, 7, 24);
    memset(lengths + 280, 8, 8);
    Build(litlen, lengths, 288, litlen_step);
    memset(lengths, 5, 32);
    Build(distance, lengths, 32, distance_step);
  }
};

// Walks a fixed block's symbols to its end-of-block code; false when it
// holds a length code above 285 or a distance code above 29, or when the
// walk runs past the input. Without branches on what each symbol is: the
// distance that would follow is looked up every time and counted only
// after a length.
bool walk_fixed_block(bit_reader_t &bits, const fixed_codes_t &codes) {
  uint16_t bad = 0;
  for (;;) {
    bits.Fill(32);  // the most one length and distance take: 8 + 5 + 5 + 13
    if (bits.padded > 8) return false;
    uint16_t step = codes.litlen[bits.buffer & 511];
    int taken = step & STEP_BITS;
    uint16_t distance = codes.distance[bits.buffer >> taken & 511];
    uint16_t after_length = uint16_t(-(step >> 5 & 1));
    bad |= (step | (distance & after_length)) & STEP_BAD;
    bits.Drop(taken + (distance & STEP_BITS & after_length));
    if (step & STEP_END) return !bad && !bits.Overran();
  }
}

// The code-length code (at most 7 bits a word) as a table over the next
// seven bits of the stream: symbol and word length.
struct precode_t {
  uint8_t symbol[128], length[128];
};

bool build_precode(precode_t *table, const uint8_t lengths[19]) {
  uint16_t count[16] = {};
  for (int s = 0; s < 19; s++) count[lengths[s]]++;
  count[0] = 0;
  if (code_shape(count) != CODE_COMPLETE) return false;
  uint16_t next_word[16] = {};
  int word = 0;
  for (int length = 1; length <= 7; length++) {
    word = (word + count[length - 1]) << 1;
    next_word[length] = uint16_t(word);
  }
  for (int s = 0; s < 19; s++) {
    int length = lengths[s];
    if (!length) continue;
    for (uint32_t fill = reverse_bits(next_word[length]++, length); fill < 128; fill += 1u << length) {
      table->symbol[fill] = uint8_t(s);
      table->length[fill] = uint8_t(length);
    }
  }
  return true;
}

// Reads a dynamic block's header; false where zlib would refuse it or
// libdeflate would read it otherwise.
bool dynamic_header_alike(bit_reader_t &bits) {
  bits.Fill(14);
  int litlens = int(bits.Take(5)) + 257;
  int distances = int(bits.Take(5)) + 1;
  int code_lengths = int(bits.Take(4)) + 4;
  if (litlens > 286 || distances > 30) return false;

  static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  uint8_t precode_lengths[19] = {};
  for (int i = 0; i < code_lengths; i++) precode_lengths[order[i]] = uint8_t(bits.Take(3));
  precode_t precode;
  if (bits.Overran() || !build_precode(&precode, precode_lengths)) return false;

  // The lengths are counted as they come: those of the literal/length code,
  // then those of the distance code.
  uint16_t counts[2][16] = {};
  int total = litlens + distances, previous = -1, end_of_block = 0;
  for (int i = 0; i < total;) {
    bits.Fill(14);  // a word and a repeat's extra bits
    int look = int(bits.buffer & 127);
    bits.Drop(precode.length[look]);
    int symbol = precode.symbol[look];
    int value = symbol, times = 1;
    if (symbol == 16) {
      if (previous < 0) return false;
      value = previous;
      times = 3 + int(bits.Take(2));
    } else if (symbol == 17) {
      value = 0;
      times = 3 + int(bits.Take(3));
    } else if (symbol == 18) {
      value = 0;
      times = 11 + int(bits.Take(7));
    }
    if (bits.Overran() || i + times > total) return false;
    if (i <= 256 && 256 < i + times) end_of_block = value;
    int literal_part = i < litlens ? std::min(times, litlens - i) : 0;
    counts[0][value] = uint16_t(counts[0][value] + literal_part);
    counts[1][value] = uint16_t(counts[1][value] + times - literal_part);
    previous = value;
    i += times;
  }
  counts[0][0] = counts[1][0] = 0;
  return end_of_block != 0 && code_shape(counts[0]) == CODE_COMPLETE && code_shape(counts[1]) == CODE_COMPLETE;
}

}  // namespace

bool Mpq_InflatesAlike(const uint8_t *data, uint32_t size) {
  // The zlib header as both read it: deflate, a window of at most 32 KiB,
  // the check, no preset dictionary.
  if (size < 2 || (data[0] & 0x0F) != 8 || (data[0] >> 4) > 7 || (data[0] * 256u + data[1]) % 31 != 0 ||
      (data[1] & 0x20))
    return false;
  static const fixed_codes_t fixed;
  bit_reader_t bits{data + 2, data + size};
  for (;;) {
    bits.Fill(3);
    bool last = bits.Take(1);
    uint32_t type = bits.Take(2);
    if (bits.Overran()) return false;
    if (type == 0) {
      bits.Drop(bits.count & 7);
      if (bits.Overran()) return false;
      const uint8_t *at = bits.next - (bits.count / 8 - bits.padded);  // the first byte not taken
      if (bits.end - at < 4) return false;
      uint32_t length = at[0] | uint32_t(at[1]) << 8, complement = at[2] | uint32_t(at[3]) << 8;
      if (length != (~complement & 0xFFFF) || uint32_t(bits.end - at - 4) < length) return false;
      bits = bit_reader_t{at + 4 + length, bits.end};
    } else if (type == 1) {
      if (!walk_fixed_block(bits, fixed)) return false;
    } else if (type == 2) {
      if (!last || !dynamic_header_alike(bits)) return false;
    } else {
      return false;
    }
    if (last) return true;
  }
}
