// Inflating a whole zlib stream into a buffer of known size: libdeflate for
// the streams it decodes exactly as zlib does (Mpq_InflatesAlike), zlib for
// every other one and for what libdeflate turns down, so that zlib's answer
// is the one that counts.
#include <libdeflate.h>
#include <zlib.h>

#include <atomic>

#include "common/mpq/mpq_internal.h"

namespace {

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
  if (!zlib_only.load(std::memory_order_relaxed) && Mpq_InflatesAlike(data, size)) decompressor = thread_decompressor();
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

void Mpq_InflateWithZlibOnly(bool only) { zlib_only.store(only, std::memory_order_relaxed); }
