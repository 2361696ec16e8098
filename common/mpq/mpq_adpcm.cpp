// IMA ADPCM as the MPQ audio sectors hold it: a shift byte, one initial
// 16-bit sample per channel, then one code byte per sample with the
// channels interleaved.
#include "common/core/ima_adpcm.h"
#include "common/mpq/mpq_internal.h"

static const int8_t mpq_adpcm_next[32] = {
    -1, 0, -1, 4, -1, 2, -1, 6, -1, 1, -1, 5, -1, 3, -1, 7,
    -1, 1, -1, 5, -1, 3, -1, 7, -1, 2, -1, 4, -1, 6, -1, 8,
};

bool Mpq_AdpcmDecode(const uint8_t *input, uint32_t count, uint8_t *output, uint32_t output_size, int channels,
                     uint32_t *out_size) {
  *out_size = 0;
  if (channels != 1 && channels != 2) return false;
  uint32_t header = 2 + 2 * uint32_t(channels);
  if (!input || count < header) return false;

  uint32_t written = 0;
  auto put = [&](int32_t sample) {
    output[written++] = uint8_t(sample & 0xFF);
    output[written++] = uint8_t((sample >> 8) & 0xFF);
  };
  uint32_t shift = input[1];
  int32_t sample[2] = {0, 0};
  int32_t index[2] = {44, 44};
  for (int ch = 0; ch < channels; ch++) {
    sample[ch] = int16_t(input[2 + 2 * ch] | input[3 + 2 * ch] << 8);
    if (output_size - written < 2) break;
    put(sample[ch]);
  }

  int channel = 0;
  bool first = true;
  for (uint32_t i = header; i < count && output_size - written >= 2; i++) {
    if (!first) channel = (channel + 1) % channels;
    first = false;
    uint8_t code = input[i];
    if (code == 0x80) {
      if (index[channel] > 0) index[channel]--;
      put(sample[channel]);
    } else if (code == 0x81) {
      index[channel] += 8;
      if (index[channel] > 88) index[channel] = 88;
      channel = (channel + 1) % channels;  // the next code is for the same channel
    } else {
      int32_t step = kImaAdpcmSteps[index[channel]];
      int32_t delta = shift < 32 ? step >> shift : 0;
      for (int bit = 0; bit < 6; bit++)
        if (code & (1 << bit)) delta += step >> bit;
      if (code & 0x40) delta = -delta;
      int32_t value = sample[channel] + delta;
      if (value > 32767) value = 32767;
      if (value < -32768) value = -32768;
      sample[channel] = value;
      put(value);
      index[channel] += mpq_adpcm_next[code & 0x1F];
      if (index[channel] < 0) index[channel] = 0;
      if (index[channel] > 88) index[channel] = 88;
    }
  }
  *out_size = written;
  return written > 0;
}
