// Inflating a whole zlib stream into a buffer of known size: libdeflate for
// the streams it decodes exactly as zlib does, zlib for every other one.
//
// The two libraries part ways only on streams no encoder writes: libdeflate
// reads the fixed code's lengths 286 and 287 and distances 30 and 31,
// dynamic headers that declare more than 286 length or 30 distance codes,
// and codes that are incomplete, where zlib refuses them. A sector that
// zlib refuses must stay refused (it is then copied as stored or ends the
// read), so libdeflate is given only a stream whose first block is its last
// and is coded with a dynamic header that zlib accepts and whose codes are
// complete: inside such a block every code word means the same to both.
// That is the form zlib's own compressor gives a sector (its block holds
// 16,384 symbols, four sectors' worth). Whatever libdeflate does not decode
// goes to zlib, whose answer is the one that counts.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "common/mpq/mpq_internal.h"

namespace {

// Bits of the stream, least significant first, after its two header bytes.
struct bit_reader_t {
  const uint8_t *next, *end;
  uint64_t buffer = 0;
  int count = 0;
  bool short_input = false;

  // At least `wanted` (at most 56) bits in the buffer, unless the input ends.
  bool Fill(int wanted) {
    if (count >= wanted) return true;
    if (end - next >= 8) {
      uint64_t word;
      memcpy(&word, next, 8);  // little-endian
      buffer |= word << count;
      next += (63 - count) >> 3;
      count |= 56;
      return true;
    }
    while (count < wanted) {
      if (next == end) return false;
      buffer |= uint64_t(*next++) << count;
      count += 8;
    }
    return true;
  }
  uint32_t Take(int bits) {
    if (!Fill(bits)) {
      short_input = true;
      return 0;
    }
    uint32_t value = uint32_t(buffer & ((uint64_t(1) << bits) - 1));
    buffer >>= bits;
    count -= bits;
    return value;
  }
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

// The code-length code (at most 7 bits a word) as a table over the next
// seven bits of the stream: symbol and word length.
struct precode_t {
  uint8_t symbol[128], length[128];
};

bool build_precode(precode_t *table, const uint8_t lengths[19]) {
  uint16_t count[16] = {};
  for (int s = 0; s < 19; s++) count[lengths[s]]++;
  if (code_shape(count) != CODE_COMPLETE) return false;
  // Canonical words: words of one length are consecutive, shorter first.
  uint16_t next_word[16] = {};
  int word = 0;
  for (int length = 1; length <= 7; length++) {
    word <<= 1;
    next_word[length] = uint16_t(word);
    word += count[length];
  }
  for (int s = 0; s < 19; s++) {
    int length = lengths[s];
    if (!length) continue;
    int code = next_word[length]++, reversed = 0;
    for (int i = 0; i < length; i++) reversed |= (code >> i & 1) << (length - 1 - i);
    for (int fill = reversed; fill < 128; fill += 1 << length) {
      table->symbol[fill] = uint8_t(s);
      table->length[fill] = uint8_t(length);
    }
  }
  return true;
}

// Whether libdeflate decodes the stream exactly as zlib does (see above).
bool decoded_alike(const uint8_t *data, uint32_t size) {
  if (size < 2 || data[0] != 0x78 || (data[0] * 256u + data[1]) % 31 != 0 || (data[1] & 0x20)) return false;
  bit_reader_t bits{data + 2, data + size};
  if (bits.Take(3) != (1 | 2 << 1)) return false;  // the last block, with dynamic codes
  int lengths = int(bits.Take(5)) + 257;
  int distances = int(bits.Take(5)) + 1;
  int code_lengths = int(bits.Take(4)) + 4;
  if (bits.short_input || lengths > 286 || distances > 30) return false;

  static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  uint8_t precode_lengths[19] = {};
  for (int i = 0; i < code_lengths; i++) precode_lengths[order[i]] = uint8_t(bits.Take(3));
  precode_t precode;
  if (bits.short_input || !build_precode(&precode, precode_lengths)) return false;

  // The lengths are counted as they come: those of the literal/length code,
  // then those of the distance code.
  uint16_t counts[2][16] = {};
  int total = lengths + distances, previous = -1, end_of_block = 0;
  for (int i = 0; i < total;) {
    // A word may end the input short of seven bits.
    bits.Fill(7);
    int look = int(bits.buffer & 127);
    int length = precode.length[look];
    if (length > bits.count) return false;
    bits.buffer >>= length;
    bits.count -= length;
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
    if (bits.short_input || i + times > total) return false;
    if (i <= 256 && 256 < i + times) end_of_block = value;
    int literal_part = i < lengths ? std::min(times, lengths - i) : 0;
    counts[0][value] = uint16_t(counts[0][value] + literal_part);
    counts[1][value] = uint16_t(counts[1][value] + times - literal_part);
    previous = value;
    i += times;
  }
  return end_of_block != 0 && code_shape(counts[0]) == CODE_COMPLETE && code_shape(counts[1]) == CODE_COMPLETE;
}

std::atomic<bool> zlib_only{false};

// One decompressor per thread, made on first use.
struct decompressor_holder_t {
  libdeflate_decompressor *decompressor = nullptr;
  bool tried = false;
  ~decompressor_holder_t() {
    if (decompressor) libdeflate_free_decompressor(decompressor);
  }
};

libdeflate_decompressor *thread_decompressor() {
  static thread_local decompressor_holder_t holder;
  if (!holder.tried) {
    holder.tried = true;
    holder.decompressor = libdeflate_alloc_decompressor();
  }
  return holder.decompressor;
}

}  // namespace

bool Mpq_ZlibInflate(const uint8_t *data, uint32_t size, uint32_t expected, uint8_t *output, uint32_t *out_size) {
  *out_size = 0;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = const_cast<Bytef *>(data);
  stream.avail_in = size;
  stream.next_out = output;
  stream.avail_out = expected;
  int result = inflate(&stream, Z_FINISH);
  uint32_t produced = expected - stream.avail_out;
  inflateEnd(&stream);
  if (result != Z_STREAM_END) return false;
  *out_size = produced;
  return true;
}

bool Mpq_Inflate(const uint8_t *data, uint32_t size, uint32_t expected, uint8_t *output, uint32_t *out_size) {
  *out_size = 0;
  libdeflate_decompressor *decompressor = nullptr;
  if (!zlib_only.load(std::memory_order_relaxed) && decoded_alike(data, size)) decompressor = thread_decompressor();
  if (decompressor) {
    size_t used = 0, produced = 0;
    if (libdeflate_zlib_decompress_ex(decompressor, data, size, output, expected, &used, &produced) ==
        LIBDEFLATE_SUCCESS) {
      *out_size = uint32_t(produced);
      return true;
    }
  }
  return Mpq_ZlibInflate(data, size, expected, output, out_size);
}

bool Mpq_InflatesAlike(const uint8_t *data, uint32_t size) { return decoded_alike(data, size); }

void Mpq_InflateWithZlibOnly(bool only) { zlib_only.store(only, std::memory_order_relaxed); }
