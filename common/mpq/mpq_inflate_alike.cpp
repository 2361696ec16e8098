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
// marks an entry that leads on to the subtable numbered by the value.
constexpr uint32_t STEP_BITS = 31, STEP_MATCH = 1 << 5, STEP_END = 1 << 6, STEP_BAD = 1 << 7, STEP_SUB = 1 << 12;
constexpr int STEP_EXTRA_SHIFT = 8, STEP_VALUE_SHIFT = 16;

constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};

uint32_t step_of(int length, int extra, uint32_t value, uint32_t flags) {
  return uint32_t(length + extra) | uint32_t(extra) << STEP_EXTRA_SHIFT | value << STEP_VALUE_SHIFT | flags;
}

uint32_t litlen_step(int symbol, int length) {
  if (symbol < 256) return step_of(length, 0, uint32_t(symbol), 0);
  if (symbol == 256) return step_of(length, 0, 0, STEP_END);
  if (symbol > 285) return step_of(length, 0, 0, STEP_BAD);  // zlib refuses lengths 286 and 287
  return step_of(length, kLengthExtra[symbol - 257], kLengthBase[symbol - 257], STEP_MATCH);
}

uint32_t distance_step(int symbol, int length) {
  if (symbol > 29) return step_of(length, 0, 0, STEP_BAD);  // zlib refuses distances 30 and 31
  return step_of(length, symbol < 4 ? 0 : symbol / 2 - 1, kDistanceBase[symbol], 0);
}

// A code's used symbols in symbol order with the lengths of their words,
// and how many words have each length.
struct code_words_t {
  uint16_t symbol[288];
  uint8_t length[288];
  int used = 0;
  uint16_t count[16] = {};

  void Add(int s, int l) {
    symbol[used] = uint16_t(s);
    length[used++] = uint8_t(l);
  }
};

// A complete code as a table over the next `kMainBits` bits of the stream,
// with the step of each word; a longer word's first `kMainBits` bits lead to
// a subtable over the bits after them. Every used subtable holds at least
// two words, so half the symbols is room enough.
template <int kMainBits, int kSymbols>
struct code_table_t {
  uint32_t main[1 << kMainBits];
  uint32_t sub[kSymbols / 2 << (15 - kMainBits)];
  int sub_bits;

  uint32_t Look(uint64_t buffer) const {
    uint32_t step = main[buffer & ((1u << kMainBits) - 1)];
    if (step & STEP_SUB) [[unlikely]]
      step = sub[(step >> STEP_VALUE_SHIFT << sub_bits) | (uint32_t(buffer >> kMainBits) & ((1u << sub_bits) - 1))];
    return step;
  }

  // Fills every entry, for a complete code only. Words are taken in their
  // canonical order (by length, then symbol). A word of n bits is put once
  // in the table of the first n bits, which is then doubled for the longer
  // words (each copy is what the bits after the word may be); the first
  // bits of the long words never go back, so each new prefix opens the
  // next subtable.
  void Build(const code_words_t &code, uint32_t (*step)(int, int)) {
    uint16_t at[16] = {};
    int shortest = 0, longest = 0;
    for (int length = 1; length <= 15; length++) {
      if (length > 1) at[length] = uint16_t(at[length - 1] + code.count[length - 1]);
      if (code.count[length]) {
        if (!shortest) shortest = length;
        longest = length;
      }
    }
    uint16_t order[kSymbols];
    for (int i = 0; i < code.used; i++) order[at[code.length[i]]++] = uint16_t(i);
    sub_bits = std::max(0, longest - kMainBits);
    int filled = std::min(shortest, kMainBits);  // main[0 .. 2^filled) holds the words so far
    auto grow_to = [&](int bits) {
      for (; filled < bits; filled++) memcpy(main + (1u << filled), main, sizeof(main[0]) << filled);
    };
    uint32_t word = 0, prefix = ~0u, subtables = 0;
    for (int k = 0, length = 0; k < code.used; k++, word++) {
      int i = order[k];
      word <<= code.length[i] - length;
      length = code.length[i];
      uint32_t value = step(code.symbol[i], length);
      if (length <= kMainBits) {
        grow_to(length);
        main[reverse_bits(word, length)] = value;
        continue;
      }
      grow_to(kMainBits);
      int rest = length - kMainBits;
      if (word >> rest != prefix) {
        prefix = word >> rest;
        main[reverse_bits(prefix, kMainBits)] = STEP_SUB | subtables++ << STEP_VALUE_SHIFT;
      }
      uint32_t base = (subtables - 1) << sub_bits;
      for (uint32_t fill = reverse_bits(word & ((1u << rest) - 1), rest); fill < (1u << sub_bits); fill += 1u << rest)
        sub[base + fill] = value;
    }
    grow_to(kMainBits);
  }
};

using litlen_table_t = code_table_t<10, 288>;
using distance_table_t = code_table_t<8, 32>;

// The fixed codes, built once.
struct fixed_codes_t {
  litlen_table_t litlen;
  distance_table_t distance;
  fixed_codes_t() {
    code_words_t words;
    for (int s = 0; s < 288; s++) words.Add(s, s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8);
    words.count[7] = 24;
    words.count[8] = 152;
    words.count[9] = 112;
    litlen.Build(words, litlen_step);
    words = code_words_t();
    for (int s = 0; s < 32; s++) words.Add(s, 5);
    words.count[5] = 32;
    distance.Build(words, distance_step);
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
    if (distance >= 8 && room - at >= length + 8) {
      // Eight bytes at a time, each word from bytes already final; what
      // lands past the match is written again after it.
      for (uint32_t i = 0; i < length; i += 8) memcpy(to + i, from + i, 8);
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
// Literals, the most of what a block holds, are taken two to a fill; the
// low bits of the buffer stay as they are when it fills, so a step looked
// up before a fill still holds after it.
template <class Output>
bool walk_block(bit_reader_t &in, const litlen_table_t &litlen, const distance_table_t &distances, Output &into) {
  constexpr uint32_t kNotLiteral = STEP_MATCH | STEP_END | STEP_BAD;
  // Copies of their own, which the bytes put out cannot overwrite as far
  // as the compiler knows: they stay in registers.
  bit_reader_t bits = in;
  Output output = into;
  for (;;) {
    bits.Fill(48);  // the most one length and distance take: 15 + 5 + 15 + 13
    if (bits.padded > 8) return false;
    uint32_t step = litlen.Look(bits.buffer);
    if (!(step & kNotLiteral)) {
      if (!output.Literal(step >> STEP_VALUE_SHIFT)) return false;
      bits.Drop(int(step & STEP_BITS));
      step = litlen.Look(bits.buffer);
      if (!(step & kNotLiteral)) {
        if (!output.Literal(step >> STEP_VALUE_SHIFT)) return false;
        bits.Drop(int(step & STEP_BITS));
        continue;
      }
      bits.Fill(48);
    }
    if (step & (STEP_END | STEP_BAD)) {
      bits.Drop(int(step & STEP_BITS));
      in = bits;
      into = output;
      return !(step & STEP_BAD) && !bits.Overran();
    }
    int taken = int(step & STEP_BITS);
    uint32_t distance = distances.Look(bits.buffer >> taken);
    if (distance & STEP_BAD) return false;
    if (!output.Match(step_value(step, bits.buffer), step_value(distance, bits.buffer >> taken))) return false;
    bits.Drop(taken + int(distance & STEP_BITS));
  }
}

// The code-length code (at most 7 bits a word) as a table over the next
// seven bits of the stream: the symbol, and the word's length in the top
// three bits.
struct precode_t {
  uint8_t entry[128];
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
    for (uint32_t fill = reverse_bits(next_word[length]++, length); fill < 128; fill += 1u << length)
      table->entry[fill] = uint8_t(length << 5 | s);
  }
  return true;
}

// Reads a dynamic block's header into the words of its two codes; false
// where zlib would refuse it or libdeflate would read it otherwise.
bool dynamic_header_alike(bit_reader_t &bits, code_words_t *litlen, code_words_t *distance) {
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

  // The lengths as they come: those of the literal/length code, then those
  // of the distance code.
  uint16_t *counts[2] = {litlen->count, distance->count};
  int total = litlens + distances, previous = -1, end_of_block = 0;
  for (int i = 0; i < total;) {
    bits.Fill(14);  // a word and a repeat's extra bits
    int entry = precode.entry[bits.buffer & 127];
    bits.Drop(entry >> 5);
    int symbol = entry & 31;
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
    for (int k = i; value && k < i + times; k++) {
      if (k < litlens)
        litlen->Add(k, value);
      else
        distance->Add(k - litlens, value);
    }
    int literal_part = i < litlens ? std::min(times, litlens - i) : 0;
    counts[0][value] = uint16_t(counts[0][value] + literal_part);
    counts[1][value] = uint16_t(counts[1][value] + times - literal_part);
    previous = value;
    i += times;
  }
  counts[0][0] = counts[1][0] = 0;
  return end_of_block != 0 && code_shape(counts[0]) == CODE_COMPLETE && code_shape(counts[1]) == CODE_COMPLETE;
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
      code_words_t litlen_words, distance_words;
      if (!dynamic_header_alike(bits, &litlen_words, &distance_words)) return WALK_REFUSED;
      if (first && last) return WALK_LIBDEFLATE;
      litlen_table_t litlen;
      distance_table_t distance;
      litlen.Build(litlen_words, litlen_step);
      distance.Build(distance_words, distance_step);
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
