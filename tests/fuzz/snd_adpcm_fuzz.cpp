// IMA ADPCM blocks as a WAV file's data chunk holds them: the first bytes
// pick the channel count, block size and fact count, the rest are blocks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/sound/snd_local.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5) return 0;
  uint32_t channels = 1 + data[0] % 8;
  uint32_t block_align = static_cast<uint32_t>(data[1] | data[2] << 8);
  uint32_t fact = static_cast<uint32_t>(data[3] | data[4] << 8);
  // A block of exactly the data's size, so reads past it are caught.
  std::vector<uint8_t> blocks(data + 5, data + size);
  uint32_t frames = 0;
  int16_t *pcm = S_DecodeImaAdpcm(blocks.data(), blocks.size(), channels, block_align, fact, &frames);
  if (pcm) {
    if (frames == 0 || (fact && frames > fact)) __builtin_trap();
    volatile int32_t sum = 0;
    for (uint32_t i = 0; i < frames; i++) sum += pcm[i];
    free(pcm);
  } else if (frames != 0) {
    __builtin_trap();
  }
  return 0;
}
