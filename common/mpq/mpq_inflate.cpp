// Inflating a whole zlib stream into a buffer of known size: the walk over
// its blocks for the streams it has to walk anyway, libdeflate for a stream
// of one dynamic block that it decodes exactly as zlib does, zlib for every
// other one and for what the others turn down, so that zlib's answer is the
// one that counts.
#include <libdeflate.h>
#include <zlib.h>

#include <atomic>

#include "common/mpq/mpq_internal.h"

namespace {

std::atomic<bool> zlib_only{false};

// One libdeflate decompressor and one zlib stream per thread, made on first
// use: a stream reset between sectors answers as a new one does, without
// allocating its state for each sector.
struct inflaters_t {
  libdeflate_decompressor *decompressor = nullptr;
  bool tried = false;
  z_stream stream{};
  bool stream_ready = false;
  ~inflaters_t() {
    if (decompressor) libdeflate_free_decompressor(decompressor);
    if (stream_ready) inflateEnd(&stream);
  }
};

inflaters_t &thread_inflaters() {
  static thread_local inflaters_t inflaters;
  return inflaters;
}

libdeflate_decompressor *thread_decompressor() {
  inflaters_t &inflaters = thread_inflaters();
  if (!inflaters.tried) {
    inflaters.tried = true;
    inflaters.decompressor = libdeflate_alloc_decompressor();
  }
  return inflaters.decompressor;
}

// The thread's zlib stream, ready for a new stream; null when it cannot be
// made.
z_stream *thread_stream() {
  inflaters_t &inflaters = thread_inflaters();
  if (inflaters.stream_ready) return inflateReset(&inflaters.stream) == Z_OK ? &inflaters.stream : nullptr;
  if (inflateInit(&inflaters.stream) != Z_OK) return nullptr;
  inflaters.stream_ready = true;
  return &inflaters.stream;
}

}  // namespace

bool Mpq_ZlibInflate(const uint8_t *data, uint32_t size, uint32_t expected, uint8_t *output, uint32_t *out_size) {
  *out_size = 0;
  z_stream *stream = thread_stream();
  if (!stream) return false;
  stream->next_in = const_cast<Bytef *>(data);
  stream->avail_in = size;
  stream->next_out = output;
  stream->avail_out = expected;
  int result = inflate(stream, Z_FINISH);
  uint32_t produced = expected - stream->avail_out;
  if (result != Z_STREAM_END) return false;
  *out_size = produced;
  return true;
}

bool Mpq_Inflate(const uint8_t *data, uint32_t size, uint32_t expected, uint8_t *output, uint32_t *out_size) {
  *out_size = 0;
  libdeflate_decompressor *decompressor = nullptr;
  if (!zlib_only.load(std::memory_order_relaxed)) {
    mpq_inflate_way_t way = Mpq_InflateWalked(data, size, expected, output, out_size);
    if (way == INFLATE_DONE) return true;
    if (way == INFLATE_BY_LIBDEFLATE) decompressor = thread_decompressor();
  }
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
