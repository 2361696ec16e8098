// UI\SoundInfo\UISounds.slk from anyone's data folder: the sheet read
// through the sheet library and turned into sound kits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/sound/snd_local.h"

static const uint8_t *input;
static size_t input_size;

static void *ReadInput(const char *, uint32_t *length) {
  auto *copy = static_cast<char *>(malloc(input_size + 1));
  memcpy(copy, input, input_size);
  copy[input_size] = 0;
  *length = static_cast<uint32_t>(input_size);
  return copy;
}

static void *Alloc(size_t size) { return calloc(1, size); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const sheet_host_t host = {ReadInput, free, Alloc, free};
  FS_SetSheetHost(&host);
  input = data;
  input_size = size;
  S_LoadSoundEntries();
  for (uint32_t k = 1; k <= s.kit_count; k++) {
    const sound_kit_t &kit = s.kits[k];
    if (kit.number != k || !kit.name || !(kit.volume >= 0 && kit.volume <= 1)) __builtin_trap();
    for (const char *file : kit.files)
      if (file && !file[0]) __builtin_trap();
    if (s.kit_buckets[S_KitHash(kit.name)] < 0) __builtin_trap();
  }
  S_FreeKits();
  return 0;
}
