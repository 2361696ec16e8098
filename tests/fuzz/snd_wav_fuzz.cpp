// Sound files from anyone's map or data folder: WAV of every kind, IMA
// ADPCM and MPEG audio inside it, and raw MP3, decoded whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "client/sound/snd_local.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  sound_data_t *sound = S_DecodeSound("fuzz.wav", data, size);
  if (sound) {
    // A decoded sound is never empty, and its loop start lies inside it.
    if (sound->frame_count <= 0 || sound->loop_start >= sound->frame_count || sound->loop_start < -1) __builtin_trap();
    volatile int32_t sum = 0;
    const int16_t *samples = SoundSamples(sound);
    for (int32_t i = 0; i < sound->frame_count; i++) sum += samples[i];
    free(sound);
  }
  return 0;
}
