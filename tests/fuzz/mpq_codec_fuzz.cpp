// The MPQ sector codecs over arbitrary sectors: the first byte picks the
// decoder (0 the whole sector order with a 16-bit expected size, 1 PKWare
// DCL explode, 2 Huffman, 3 ADPCM, 4 an imploded sector). Whole sectors are
// also inflated both ways, which must agree with zlib's answer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/mpq/mpq_internal.h"
#include "common/api/blast.h"

static unsigned no_input(void *, unsigned char **) { return 0; }

static int bounded_output(void *context, unsigned char *, unsigned length) {
  auto *left = static_cast<uint32_t *>(context);
  if (length > *left) return 1;
  *left -= length;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 70000) return 0;
  uint8_t selector = data[0] % 5;
  const uint8_t *body = data + 1;
  uint32_t count = uint32_t(size - 1);
  uint32_t produced = 0;
  std::vector<uint8_t> out(65536);
  switch (selector) {
    case 0:
    case 4: {
      if (count < 2) return 0;
      uint32_t expected = body[0] | uint32_t(body[1]) << 8;
      body += 2;
      count -= 2;
      std::vector<uint8_t> sector(body, body + count);  // exact size, so overreads show
      std::vector<uint8_t> target(expected ? expected : 1);
      bool ok = selector == 0 ? Mpq_DecodeSector(sector.data(), count, expected, target.data(), &produced)
                              : Mpq_DecodeImplodedSector(sector.data(), count, expected, target.data(), &produced);
      if (ok && produced > expected) __builtin_trap();
      if (selector == 0) {
        const uint8_t *stream = sector.data();
        uint32_t length = count;
        if (length > 1 && stream[0] == 0x02) stream++, length--;
        std::vector<uint8_t> fast(target.size()), zlib(target.size());
        uint32_t fast_size = 0, zlib_size = 0;
        bool fast_ok = Mpq_Inflate(stream, length, expected, fast.data(), &fast_size);
        bool zlib_ok = Mpq_ZlibInflate(stream, length, expected, zlib.data(), &zlib_size);
        if (fast_ok != zlib_ok || fast_size != zlib_size || memcmp(fast.data(), zlib.data(), fast_size) != 0)
          __builtin_trap();
      }
      break;
    }
    case 1: {
      uint32_t left = 1 << 20;
      unsigned available = count;
      unsigned char *next = const_cast<unsigned char *>(body);
      blast(no_input, nullptr, bounded_output, &left, &available, &next);
      break;
    }
    case 2:
      if (Mpq_HuffDecode(body, count, out.data(), 4096, &produced) && produced > 4096) __builtin_trap();
      break;
    case 3:
      for (int channels : {1, 2})
        if (Mpq_AdpcmDecode(body, count, out.data(), 4096, channels, &produced) && produced > 4096) __builtin_trap();
      break;
  }
  return 0;
}
