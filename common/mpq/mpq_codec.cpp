// Decoding one stored MPQ sector: the method byte picks zlib, PKWare DCL or
// the audio methods (ADPCM, alone or after Huffman coding).
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/mpq/mpq_internal.h"
#include "common/api/blast.h"

bool TryInflateSector(const uint8_t *data, uint32_t size, uint32_t expected, uint8_t *output, uint32_t *out_size) {
  if (size > 1 && data[0] == MPQ_COMP_ZLIB) {
    data++;
    size--;
  }
  return Mpq_Inflate(data, size, expected, output, out_size);
}

struct mpq_blast_output_t {
  const uint8_t *input;
  uint32_t input_size;
  uint8_t *output;
  uint32_t capacity;
  uint32_t written;
};

// The whole input is handed over up front.
static unsigned Mpq_BlastInput(void *, unsigned char **) { return 0; }

static int Mpq_BlastOutput(void *context, unsigned char *data, unsigned length) {
  auto *record = static_cast<mpq_blast_output_t *>(context);
  if (length > record->capacity - record->written) return 1;
  if (length) memcpy(record->output + record->written, data, length);
  record->written += length;
  return 0;
}

bool Mpq_ExplodeSector(const uint8_t *data, uint32_t size, uint32_t expected, uint8_t *output, uint32_t *out_size) {
  mpq_blast_output_t record{data, size, output, expected, 0};
  unsigned left = size;
  unsigned char *next = const_cast<unsigned char *>(data);
  int result = blast(Mpq_BlastInput, nullptr, Mpq_BlastOutput, &record, &left, &next);
  *out_size = result == 0 ? record.written : 0;
  return result == 0;
}

// Huffman first, then ADPCM from a temporary holding the Huffman output.
static bool huffman_then_adpcm(const uint8_t *data, uint32_t size, uint32_t expected, int channels, uint8_t *output,
                               uint32_t *out_size) {
  uint32_t header = channels == 1 ? 4 : 6;
  auto *temporary = static_cast<uint8_t *>(malloc(expected ? expected : 1));
  if (!temporary) return false;
  uint32_t huffed = 0;
  bool ok = Mpq_HuffDecode(data, size, temporary, expected, &huffed) && huffed >= header &&
            expected >= uint32_t(channels * 2) &&
            Mpq_AdpcmDecode(temporary, huffed, output, expected, channels, out_size);
  free(temporary);
  return ok;
}

bool Mpq_DecodeSector(const uint8_t *data, uint32_t size, uint32_t expected, uint8_t *output, uint32_t *out_size) {
  *out_size = 0;
  if (size == expected) {
    if (size) memcpy(output, data, size);
    *out_size = size;
    return true;
  }
  if (TryInflateSector(data, size, expected, output, out_size)) return true;

  bool decoded = false;
  if (size > 0) {
    uint8_t mask = data[0];
    const uint8_t *body = data + 1;
    uint32_t count = size - 1;
    switch (mask) {
      case MPQ_COMP_PKWARE:
        decoded = Mpq_ExplodeSector(body, count, expected, output, out_size);
        break;
      case MPQ_COMP_ZLIB: {
        uLongf length = expected;
        decoded = uncompress(output, &length, body, count) == Z_OK;
        *out_size = decoded ? uint32_t(length) : 0;
        break;
      }
      case MPQ_COMP_ADPCM_MONO:
      case MPQ_COMP_ADPCM_STEREO: {
        int channels = mask == MPQ_COMP_ADPCM_MONO ? 1 : 2;
        if (count < uint32_t(channels == 1 ? 4 : 6)) break;
        if (expected < uint32_t(channels * 2)) {
          // Too small for even one sample per channel: the bytes as stored.
          memcpy(output, data, expected);
          *out_size = expected;
          decoded = true;
        } else {
          decoded = Mpq_AdpcmDecode(body, count, output, expected, channels, out_size);
        }
        break;
      }
      case MPQ_COMP_ADPCM_MONO | MPQ_COMP_HUFFMAN:
      case MPQ_COMP_ADPCM_STEREO | MPQ_COMP_HUFFMAN:
        decoded = huffman_then_adpcm(body, count, expected, mask == (MPQ_COMP_ADPCM_MONO | MPQ_COMP_HUFFMAN) ? 1 : 2,
                                     output, out_size);
        break;
      default:
        fprintf(stderr, "MPQ: unsupported sector compression mask 0x%02x\n", mask);
        break;
    }
  }
  if (decoded) return true;
  *out_size = 0;
  if (size < expected) return false;
  if (expected) memcpy(output, data, expected);
  *out_size = expected;
  return true;
}

// Members flagged as imploded carry PKWare streams without a method byte.
bool Mpq_DecodeImplodedSector(const uint8_t *data, uint32_t size, uint32_t expected, uint8_t *output,
                              uint32_t *out_size) {
  *out_size = 0;
  if (size != expected && Mpq_ExplodeSector(data, size, expected, output, out_size)) return true;
  if (size < expected) return false;
  if (expected) memcpy(output, data, expected);
  *out_size = expected;
  return true;
}
