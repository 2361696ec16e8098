// Whether libdeflate inflates a zlib stream exactly as zlib does, judged
// from the stream's block headers and a walk over the symbols of its fixed
// blocks and of the dynamic blocks that others follow, without producing
// any output.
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
// Stored blocks are stepped over. Every refusal of a dynamic block is in
// its header; a fixed block's lie in its symbols, so fixed blocks are
// walked symbol by symbol. A dynamic block's symbols need no look when it
// is the last block; when another follows, the block is walked with tables
// built from its header, as an inflater's are but producing nothing, to
// find where the next begins. What cannot be read to its end (a cut
// stream) goes to zlib, whose answer is the one that counts.
#include <libdeflate.h>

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
  // The byte of the next bit not taken.
  const uint8_t *At() const { return next - (count / 8 - padded); }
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

// What the walk does with a word of a code, as a table entry: the bits it
// takes (the word and the extra bits of a length or a distance after it),
// what its symbol is, how many of those bits are extra and the value they
// add to (a literal's byte, a length's or a distance's base). STEP_SUB
// marks an entry that leads on to the subtable numbered by the value. Bits
// 5 to 7 stay clear, so that the low six bits are the bits taken and shift
// the stream's buffer as they are.
constexpr uint32_t STEP_BITS = 63, STEP_SUB = 1 << 12, STEP_MATCH = 1 << 13, STEP_END = 1 << 14, STEP_BAD = 1 << 15;
constexpr int STEP_EXTRA_SHIFT = 8, STEP_VALUE_SHIFT = 16;

constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};

constexpr uint32_t step_of(int extra, uint32_t value, uint32_t flags) {
  return uint32_t(extra) | uint32_t(extra) << STEP_EXTRA_SHIFT | value << STEP_VALUE_SHIFT | flags;
}

// The step of each symbol but for the length of its word, which a table
// adds to it. A code-length word's step tells a length (in the value's
// second byte) and how many times it comes (in its first byte, with the
// extra bits added); STEP_MATCH marks the repeat of the length before.
struct symbol_steps_t {
  uint32_t litlen[288], distance[32], precode[19];
  constexpr symbol_steps_t() : litlen(), distance(), precode() {
    for (int s = 0; s < 288; s++) {
      if (s < 256)
        litlen[s] = step_of(0, uint32_t(s), 0);
      else if (s == 256)
        litlen[s] = step_of(0, 0, STEP_END);
      else if (s > 285)
        litlen[s] = step_of(0, 0, STEP_BAD);  // zlib refuses lengths 286 and 287
      else
        litlen[s] = step_of(kLengthExtra[s - 257], kLengthBase[s - 257], STEP_MATCH);
    }
    for (int s = 0; s < 32; s++)  // zlib refuses distances 30 and 31
      distance[s] = s > 29 ? step_of(0, 0, STEP_BAD) : step_of(s < 4 ? 0 : s / 2 - 1, kDistanceBase[s], 0);
    for (int s = 0; s < 16; s++) precode[s] = step_of(0, 1 | uint32_t(s) << 8, 0);
    precode[16] = step_of(2, 3, STEP_MATCH);
    precode[17] = step_of(3, 3, 0);
    precode[18] = step_of(7, 11, 0);
  }
};
constexpr symbol_steps_t kSteps;

// How many words of each length `lengths` holds (length 0 counted too).
// Four counts side by side, so that runs of one length do not wait on the
// count they add to.
void count_lengths(const uint8_t *lengths, int n, uint16_t count[16]) {
  uint16_t part[4][16] = {};
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    part[0][lengths[i]]++;
    part[1][lengths[i + 1]]++;
    part[2][lengths[i + 2]]++;
    part[3][lengths[i + 3]]++;
  }
  for (; i < n; i++) part[0][lengths[i]]++;
  for (int l = 0; l < 16; l++) count[l] = uint16_t(part[0][l] + part[1][l] + part[2][l] + part[3][l]);
}

// Doubles the first 2^bits entries of a table until they are 2^to: each
// copy is what the bits after a shorter word may be. Sixteen bytes a copy,
// as a small table's copies are too short for a block copy to pay.
void double_table(uint32_t *table, int bits, int to) {
  typedef uint32_t four_t __attribute__((vector_size(16)));
  for (; bits < to && bits < 2; bits++)
    for (uint32_t i = 0; i < 1u << bits; i++) table[(1u << bits) + i] = table[i];
  for (; bits < to; bits++) {
    uint32_t n = 1u << bits;
    for (uint32_t i = 0; i < n; i += 4) {
      four_t entries;
      memcpy(&entries, table + i, sizeof(entries));
      memcpy(table + n + i, &entries, sizeof(entries));
    }
  }
}

// A complete code as a table over the next `main_bits` bits of the stream
// (`kMainBits`, or fewer when no word is that long, as in small blocks,
// whose table is then quick to fill), with the step of each word; a longer
// word's first `kMainBits` bits lead to a subtable over the bits after
// them. Every used subtable holds at least two words, so half the symbols
// is room enough.
template <int kMainBits, int kSymbols, int kLongest = 15>
struct code_table_t {
  uint32_t main[1 << kMainBits];
  uint32_t sub[std::max(1, kSymbols / 2 << (kLongest - kMainBits))];
  uint32_t main_mask;
  int sub_bits;

  uint32_t Look(uint64_t buffer) const { return Look(buffer, main_mask); }
  // With the mask held by the caller, in a register.
  uint32_t Look(uint64_t buffer, uint32_t mask) const {
    uint32_t step = main[buffer & mask];
    if (step & STEP_SUB) [[unlikely]]
      step = sub[(step >> STEP_VALUE_SHIFT << sub_bits) | (uint32_t(buffer >> kMainBits) & ((1u << sub_bits) - 1))];
    return step;
  }

  // Fills every entry, for a complete code of `symbols` symbols whose word
  // lengths are `lengths` and counted by length in `count`. Words are taken
  // in their canonical order (by length, then symbol). A word of n bits is
  // put once in the table of the first n bits, which is then doubled for
  // the longer words; the first bits of the long words never go back, so
  // each new prefix opens the next subtable.
  void Build(const uint8_t *lengths, int symbols, const uint16_t count[16], const uint32_t *steps) {
    uint16_t at[20];
    int shortest = 0, longest = 0, used = 0;
    for (int length = 1; length <= 15; length++) {
      at[length] = uint16_t(used);
      used += count[length];
      if (count[length]) {
        if (!shortest) shortest = length;
        longest = length;
      }
    }
    // Unused symbols go past the used ones, four ways round, so that a run
    // of them waits on no single count.
    uint16_t order[kSymbols * 2];
    for (int i = 16; i < 20; i++) at[i] = uint16_t(used);
    for (int s = 0; s < symbols; s++) {
      if (s % 8 == 0 && s + 8 <= symbols) {  // runs of unused symbols, eight at a time
        uint64_t eight;
        memcpy(&eight, lengths + s, 8);
        if (!eight) {
          s += 7;
          continue;
        }
      }
      int length = lengths[s];
      order[at[length ? length : 16 + (s & 3)]++] = uint16_t(s);
    }
    int main_bits = std::min(longest, kMainBits);
    main_mask = (1u << main_bits) - 1;
    sub_bits = std::max(0, longest - kMainBits);
    int filled = std::min(shortest, main_bits);  // main[0 .. 2^filled) holds the words so far
    uint32_t word = 0, prefix = ~0u, subtables = 0;
    for (int k = 0, length = 0; k < used; k++, word++) {
      int s = order[k];
      word <<= lengths[s] - length;
      length = lengths[s];
      uint32_t value = steps[s] + uint32_t(length);
      if (length <= kMainBits) {
        if (length > filled) {
          double_table(main, filled, length);
          filled = length;
        }
        main[reverse_bits(word, length)] = value;
        continue;
      }
      if (filled < kMainBits) {
        double_table(main, filled, kMainBits);
        filled = kMainBits;
      }
      int rest = length - kMainBits;
      if (word >> rest != prefix) {
        prefix = word >> rest;
        main[reverse_bits(prefix, kMainBits)] = STEP_SUB | subtables++ << STEP_VALUE_SHIFT;
      }
      uint32_t base = (subtables - 1) << sub_bits;
      for (uint32_t fill = reverse_bits(word & ((1u << rest) - 1), rest); fill < (1u << sub_bits); fill += 1u << rest)
        sub[base + fill] = value;
    }
    double_table(main, filled, main_bits);
  }
};

using litlen_table_t = code_table_t<10, 288>;
using distance_table_t = code_table_t<8, 32>;
using precode_table_t = code_table_t<7, 19, 7>;

// The fixed codes, built once.
struct fixed_codes_t {
  litlen_table_t litlen;
  distance_table_t distance;
  fixed_codes_t() {
    uint8_t lengths[288];
    uint16_t count[16];
    for (int s = 0; s < 288; s++) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    count_lengths(lengths, 288, count);
    litlen.Build(lengths, 288, count, kSteps.litlen);
    memset(lengths, 5, 32);
    count_lengths(lengths, 32, count);
    distance.Build(lengths, 32, count, kSteps.distance);
  }
};

// Where a walk puts what a block holds: nowhere, when it only looks for
// where the block ends and whether zlib would refuse it.
struct no_output_t {
  bool Literal(uint32_t) { return true; }
  bool Match(uint32_t, uint32_t) { return true; }
  bool Stored(const uint8_t *, uint32_t) { return true; }
};

// Into a buffer of `room` bytes; false where zlib too would stop (a
// distance before the first byte, no room left), so that zlib answers.
struct output_t {
  uint8_t *out;
  uint32_t at, room;
  bool Literal(uint32_t byte) {
    if (at == room) return false;
    out[at++] = uint8_t(byte);
    return true;
  }
  bool Match(uint32_t length, uint32_t distance) {
    if (distance > at || length > room - at) return false;
    uint8_t *to = out + at;
    const uint8_t *from = to - distance;
    if (distance >= 8 && room - at - length >= 16) {
      // Eight bytes at a time, each word from bytes already final; what
      // lands past the match is written again after it. Most matches are
      // short: sixteen bytes go without a test.
      memcpy(to, from, 8);
      memcpy(to + 8, from + 8, 8);
      for (uint32_t i = 16; i < length; i += 8) memcpy(to + i, from + i, 8);
    } else {
      for (uint32_t i = 0; i < length; i++) to[i] = from[i];  // a short distance repeats what it copies
    }
    at += length;
    return true;
  }
  bool Stored(const uint8_t *bytes, uint32_t length) {
    if (length > room - at) return false;
    memcpy(out + at, bytes, length);
    at += length;
    return true;
  }
};

// The value of a step with its extra bits, which lie past the word in
// `buffer`.
uint32_t step_value(uint32_t step, uint64_t buffer) {
  int extra = int(step >> STEP_EXTRA_SHIFT & 15), word = int(step & STEP_BITS) - extra;
  return (step >> STEP_VALUE_SHIFT) + (uint32_t(buffer >> word) & ((1u << extra) - 1));
}

// Walks a block's symbols to its end-of-block code; false at a symbol zlib
// refuses (a fixed block's length codes 286 and 287 and distance codes 30
// and 31), when the walk runs past the input or when the output stops it.
// Literals, the most of what a block holds, are taken three to a fill. The
// low bits of the buffer stay as they are when it fills, so a step looked
// up before a fill still holds after it: the next symbol is looked up
// before the fill whenever the bits left hold its word, and does not wait
// on the fill.
template <class Output>
bool walk_block(bit_reader_t &in, const litlen_table_t &litlen, const distance_table_t &distances, Output &into) {
  constexpr uint32_t kNotLiteral = STEP_MATCH | STEP_END | STEP_BAD;
  // Copies of their own, which the bytes put out cannot overwrite as far
  // as the compiler knows: they stay in registers.
  bit_reader_t bits = in;
  Output output = into;
  const uint32_t litlen_mask = litlen.main_mask, distance_mask = distances.main_mask;
  // At least the most one length and distance take: 15 + 5 + 15 + 13 bits.
  // Only a fill from the last bytes can run past them, and stops the walk
  // when it has gone well past.
  auto fill = [&bits]() {
    if (bits.end - bits.next >= 8) [[likely]] {
      bits.Fill(48);
      return true;
    }
    bits.Fill(48);
    return bits.padded <= 8;
  };
  if (!fill()) return false;
  uint32_t step = litlen.Look(bits.buffer, litlen_mask);
  // The next step and a fill, after a symbol that may leave too few bits.
  auto step_and_fill = [&]() {
    step = litlen.Look(bits.buffer, litlen_mask);
    bool held = bits.count >= 15;  // the longest word
    if (!fill()) return false;
    if (!held) step = litlen.Look(bits.buffer, litlen_mask);
    return true;
  };
  for (;;) {
    if (!(step & kNotLiteral)) {
      if (!output.Literal(step >> STEP_VALUE_SHIFT)) return false;
      bits.Drop(int(step & STEP_BITS));
      step = litlen.Look(bits.buffer, litlen_mask);  // of the 48 bits or more, a literal takes 15 at most
      if (!(step & kNotLiteral)) {
        if (!output.Literal(step >> STEP_VALUE_SHIFT)) return false;
        bits.Drop(int(step & STEP_BITS));
        step = litlen.Look(bits.buffer, litlen_mask);
        if (!(step & kNotLiteral)) {
          if (!output.Literal(step >> STEP_VALUE_SHIFT)) return false;
          bits.Drop(int(step & STEP_BITS));
          if (!step_and_fill()) return false;
          continue;
        }
      }
      if (!fill()) return false;
    }
    if (step & (STEP_END | STEP_BAD)) {
      bits.Drop(int(step & STEP_BITS));
      in = bits;
      into = output;
      return !(step & STEP_BAD) && !bits.Overran();
    }
    int taken = int(step & STEP_BITS);
    uint32_t distance = distances.Look(bits.buffer >> taken, distance_mask);
    if (distance & STEP_BAD) return false;
    if (!output.Match(step_value(step, bits.buffer), step_value(distance, bits.buffer >> taken))) return false;
    bits.Drop(taken + int(distance & STEP_BITS));
    if (!step_and_fill()) return false;
  }
}

// The word lengths of a dynamic block's two codes, as its header gives
// them: those of the literal/length code, then those of the distance code.
struct block_lengths_t {
  uint8_t length[286 + 30 + 16];  // a run is put eight lengths at a time, sixteen at least
  int litlens, distances;
  uint16_t litlen_count[16], distance_count[16];
};

// Reads a dynamic block's header; false where zlib would refuse it or
// libdeflate would read it otherwise. A walk that ran past the input only
// reads zero bits after it, which Overran() tells at the end.
bool dynamic_header_alike(bit_reader_t &in, block_lengths_t *block) {
  bit_reader_t bits = in;  // in registers, as the lengths put out cannot change it
  bits.Fill(14);
  int litlens = int(bits.Take(5)) + 257;
  int distances = int(bits.Take(5)) + 1;
  int code_lengths = int(bits.Take(4)) + 4;
  if (litlens > 286 || distances > 30) return false;

  static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  uint8_t precode_lengths[19] = {};
  for (int i = 0; i < code_lengths; i++) precode_lengths[order[i]] = uint8_t(bits.Take(3));
  uint16_t count[16];
  count_lengths(precode_lengths, 19, count);
  count[0] = 0;
  if (bits.Overran() || code_shape(count) != CODE_COMPLETE) return false;
  precode_table_t precode;
  precode.Build(precode_lengths, 19, count, kSteps.precode);

  // Each word gives a length and how many times it comes, without a branch
  // on which kind of word it was.
  uint8_t *lengths = block->length;
  int total = litlens + distances;
  uint32_t previous = 0;
  memset(count, 0, sizeof(count));
  for (int i = 0; i < total;) {
    // Three words to a fill, each of at most 14 bits with a repeat's extra
    // bits: a fill waits on the words before it, a word only on the shift.
    bits.Fill(42);
#pragma GCC unroll 3
    for (int n = 0; n < 3 && i < total; n++) {
      uint32_t step = precode.Look(bits.buffer);
      uint32_t value = step_value(step, bits.buffer);
      bits.Drop(int(step & STEP_BITS));
      uint32_t repeats = step & STEP_MATCH;
      if (i == 0 && repeats) return false;  // nothing to repeat yet
      uint32_t length = repeats ? previous : value >> 8;
      int times = int(value & 255);
      if (i + times > total) return false;
      count[length] = uint16_t(count[length] + times);
      uint64_t run = length * 0x0101010101010101u;
      memcpy(lengths + i, &run, 8);
      memcpy(lengths + i + 8, &run, 8);
      for (int k = 16; k < times; k += 8) memcpy(lengths + i + k, &run, 8);
      previous = length;
      i += times;
    }
  }
  in = bits;
  if (bits.Overran() || !lengths[256]) return false;  // a code needs its end-of-block word
  block->litlens = litlens;
  block->distances = distances;
  count_lengths(lengths + litlens, distances, block->distance_count);
  for (int l = 0; l < 16; l++) block->litlen_count[l] = uint16_t(count[l] - block->distance_count[l]);
  block->litlen_count[0] = block->distance_count[0] = 0;
  return code_shape(block->litlen_count) == CODE_COMPLETE && code_shape(block->distance_count) == CODE_COMPLETE;
}

enum stream_walk_t {
  WALK_REFUSED,     // zlib answers
  WALK_LIBDEFLATE,  // one last dynamic block: libdeflate reads it as zlib does
  WALK_DONE,        // every block walked (and put into the output)
};

// Reads the stream's blocks. A stream of one dynamic block needs only its
// header looked at; any other is walked block by block, and what the walk
// puts out is the stream's output, so that no inflater reads it again.
template <class Output>
stream_walk_t walk_stream(const uint8_t *data, uint32_t size, Output &output, bit_reader_t *after) {
  // The zlib header as both read it: deflate, a window of at most 32 KiB,
  // the check, no preset dictionary.
  if (size < 2 || (data[0] & 0x0F) != 8 || (data[0] >> 4) > 7 || (data[0] * 256u + data[1]) % 31 != 0 ||
      (data[1] & 0x20))
    return WALK_REFUSED;
  static const fixed_codes_t fixed;
  bit_reader_t bits{data + 2, data + size};
  for (bool first = true;; first = false) {
    bits.Fill(3);
    bool last = bits.Take(1);
    uint32_t type = bits.Take(2);
    if (bits.Overran()) return WALK_REFUSED;
    if (type == 0) {
      bits.Drop(bits.count & 7);
      if (bits.Overran()) return WALK_REFUSED;
      const uint8_t *at = bits.At();
      if (bits.end - at < 4) return WALK_REFUSED;
      uint32_t length = at[0] | uint32_t(at[1]) << 8, complement = at[2] | uint32_t(at[3]) << 8;
      if (length != (~complement & 0xFFFF) || uint32_t(bits.end - at - 4) < length) return WALK_REFUSED;
      if (!output.Stored(at + 4, length)) return WALK_REFUSED;
      bits = bit_reader_t{at + 4 + length, bits.end};
    } else if (type == 1) {
      if (!walk_block(bits, fixed.litlen, fixed.distance, output)) return WALK_REFUSED;
    } else if (type == 2) {
      block_lengths_t block;
      if (!dynamic_header_alike(bits, &block)) return WALK_REFUSED;
      if (first && last) return WALK_LIBDEFLATE;
      litlen_table_t litlen;
      distance_table_t distance;
      litlen.Build(block.length, block.litlens, block.litlen_count, kSteps.litlen);
      distance.Build(block.length + block.litlens, block.distances, block.distance_count, kSteps.distance);
      if (!walk_block(bits, litlen, distance, output)) return WALK_REFUSED;
    } else {
      return WALK_REFUSED;
    }
    if (last) {
      *after = bits;
      return WALK_DONE;
    }
  }
}

}  // namespace

bool Mpq_InflatesAlike(const uint8_t *data, uint32_t size) {
  no_output_t nowhere;
  bit_reader_t after{};
  return walk_stream(data, size, nowhere, &after) != WALK_REFUSED;
}

mpq_inflate_way_t Mpq_InflateWalked(const uint8_t *data, uint32_t size, uint32_t expected, uint8_t *output,
                                    uint32_t *out_size) {
  output_t into{output, 0, expected};
  bit_reader_t bits{};
  stream_walk_t walk = walk_stream(data, size, into, &bits);
  if (walk != WALK_DONE) return walk == WALK_LIBDEFLATE ? INFLATE_BY_LIBDEFLATE : INFLATE_BY_ZLIB;
  // The check value after the last block, from the next whole byte.
  bits.Drop(bits.count & 7);
  const uint8_t *at = bits.At();
  if (bits.Overran() || bits.end - at < 4) return INFLATE_BY_ZLIB;
  uint32_t check = uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
  if (check != libdeflate_adler32(1, output, into.at)) return INFLATE_BY_ZLIB;
  *out_size = into.at;
  return INFLATE_DONE;
}
