// IMA ADPCM as WAV stores it: blocks of a 4-byte header per channel, then
// 4-byte words of eight codes interleaved by channel. Every nibble read lies
// inside its block and inside the data; a short last block is decoded from
// the bytes it has.
#include <cstdlib>

#include "client/sound/snd_local.h"
#include "common/core/ima_adpcm.h"

static const int8_t kIndexChange[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Frames one block of the given size holds: its header sample, then eight
// per whole group of 4 x channels bytes.
static uint64_t BlockFrames(uint64_t bytes, uint32_t channels) {
  uint64_t header = 4ull * channels;
  if (bytes < header) return 0;
  return 1 + 8 * ((bytes - header) / header);
}

struct adpcm_channel_t {
  int32_t sample;
  int32_t index;
};

static int32_t Step(adpcm_channel_t *st, uint32_t code) {
  int32_t step = kImaAdpcmSteps[st->index];
  int32_t diff = step >> 3;
  if (code & 4) diff += step;
  if (code & 2) diff += step >> 1;
  if (code & 1) diff += step >> 2;
  st->sample += (code & 8) ? -diff : diff;
  if (st->sample > 32767) st->sample = 32767;
  if (st->sample < -32768) st->sample = -32768;
  st->index += kIndexChange[code & 7];
  if (st->index < 0) st->index = 0;
  if (st->index > 88) st->index = 88;
  return st->sample;
}

int16_t *S_DecodeImaAdpcm(const uint8_t *data, size_t length, uint32_t channels, uint32_t block_align,
                          uint32_t fact_frames, uint32_t *frames) {
  *frames = 0;
  if (channels == 0 || block_align <= 4ull * channels) return nullptr;
  uint64_t whole = length / block_align, rest = length % block_align;
  uint64_t total = whole * BlockFrames(block_align, channels) + BlockFrames(rest, channels);
  if (fact_frames && fact_frames < total) total = fact_frames;
  if (total == 0 || total > SFX_MAX_FRAMES) return nullptr;
  auto *out = static_cast<int16_t *>(malloc(total * sizeof(int16_t)));
  auto *state = static_cast<adpcm_channel_t *>(malloc(channels * sizeof(adpcm_channel_t)));
  if (!out || !state) {
    free(out);
    free(state);
    return nullptr;
  }
  uint64_t done = 0;
  for (uint64_t offset = 0; offset < length && done < total; offset += block_align) {
    uint64_t size = length - offset < block_align ? length - offset : block_align;
    uint64_t in_block = BlockFrames(size, channels);
    if (in_block == 0) break;
    const uint8_t *block = data + offset;
    for (uint32_t c = 0; c < channels; c++) {
      const uint8_t *h = block + 4 * c;
      state[c].sample = static_cast<int16_t>(h[0] | h[1] << 8);
      state[c].index = h[2] > 88 ? 88 : h[2];
    }
    for (uint64_t j = 0; j < in_block && done < total; j++) {
      int64_t sum = 0;
      for (uint32_t c = 0; c < channels; c++) {
        if (j == 0) {
          sum += state[c].sample;
          continue;
        }
        // Code j lies in word (j - 1) / 8 after the headers, in channel c's
        // 4 bytes of that word group, low nibble first.
        uint64_t at = 4ull * c + ((j - 1) / 2) % 4 + 4ull * channels * ((j - 1) / 8 + 1);
        uint8_t byte = block[at];
        uint32_t code = ((j - 1) % 2 == 0) ? (byte & 0x0f) : (byte >> 4);
        sum += Step(&state[c], code);
      }
      out[done++] = static_cast<int16_t>(sum / static_cast<int64_t>(channels));
    }
  }
  free(state);
  *frames = static_cast<uint32_t>(done);
  if (done == 0) {
    free(out);
    return nullptr;
  }
  return out;
}
