// WAV files: the chunk walk, PCM of 8, 16, 24 and 32 bits, 32-bit float,
// IMA ADPCM and MPEG audio inside RIFF, all turned into mono 16-bit samples
// at the mixing rate.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/sound/snd_local.h"

enum : uint32_t { WAV_PCM = 1, WAV_FLOAT = 3, WAV_IMA_ADPCM = 0x11, WAV_MPEG = 0x55, WAV_EXTENSIBLE = 0xfffe };

static uint16_t U16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
static uint32_t U32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

struct wav_info_t {
  uint32_t tag = 0, channels = 0, rate = 0, block_align = 0, bits = 0;
  uint32_t fact_frames = 0;
  int64_t cue = -1;  // sample offset of the first cue point
  const uint8_t *data = nullptr;
  size_t data_size = 0;
};

static void WalkChunks(const uint8_t *bytes, size_t length, wav_info_t *w) {
  size_t at = 12;
  while (length - at >= 8) {
    uint32_t id = U32(bytes + at);
    uint64_t declared = U32(bytes + at + 4);
    size_t remaining = length - at - 8;
    size_t usable = declared < remaining ? static_cast<size_t>(declared) : remaining;
    const uint8_t *chunk = bytes + at + 8;
    if (id == U32(reinterpret_cast<const uint8_t *>("fmt ")) && usable >= 16) {
      w->tag = U16(chunk);
      w->channels = U16(chunk + 2);
      w->rate = U32(chunk + 4);
      w->block_align = U16(chunk + 12);
      w->bits = U16(chunk + 14);
      if (usable >= 40 && w->tag == WAV_EXTENSIBLE) w->tag = U16(chunk + 24);
    } else if (id == U32(reinterpret_cast<const uint8_t *>("fact")) && usable >= 4) {
      w->fact_frames = U32(chunk);
    } else if (id == U32(reinterpret_cast<const uint8_t *>("cue ")) && usable >= 28) {
      w->cue = U32(chunk + 24);
    } else if (id == U32(reinterpret_cast<const uint8_t *>("data")) && !w->data) {
      w->data = chunk;
      w->data_size = usable;
    }
    // The next chunk starts after the usable bytes rounded up to even.
    size_t next = (usable + 1) & ~static_cast<size_t>(1);
    if (next >= length - at - 8) break;
    at += 8 + next;
  }
}

static void Fail(const char *name, const char *why, const wav_info_t &w) {
  fprintf(stderr, "[sound] %s: %s (format 0x%04x, %u channels, %u bits)\n", name, why, w.tag, w.channels, w.bits);
}

static void NoAudio(const char *name, uint32_t tag) {
  fprintf(stderr, "[sound] %s: WAV format 0x%04x holds no decodable audio\n", name, tag);
}

// One channel's sample as 16 bits.
static int32_t ReadSample(const uint8_t *p, uint32_t tag, uint32_t bits) {
  if (tag == WAV_FLOAT) {
    float x;
    memcpy(&x, p, 4);
    if (x >= 1) return 32767;
    if (x <= -1) return -32767;
    if (!(x == x)) return 0;
    return static_cast<int32_t>(x * 32767);
  }
  switch (bits) {
    case 8:
      return (p[0] - 128) * 256;
    case 16:
      return static_cast<int16_t>(U16(p));
    case 24:
      return static_cast<int16_t>(U16(p + 1));
    default:
      return static_cast<int16_t>(U16(p + 2));
  }
}

// Interleaved frames (block_align bytes each) to mono at the mixing rate:
// nearest earlier input frame in 8.8 fixed point.
static sound_data_t *Resample(const char *name, const uint8_t *data, uint64_t in_frames, const wav_info_t &w,
                              uint32_t tag, uint32_t channels, uint32_t bits, uint32_t block_align) {
  uint64_t out_frames = in_frames * MIX_RATE / w.rate;
  if (out_frames < 1 || out_frames >= 1073741823ull) {
    NoAudio(name, w.tag);
    return nullptr;
  }
  sound_data_t *sound = S_AllocSound(out_frames);
  if (!sound) {
    if (S_DecodeRefused()) return nullptr;
    if (out_frames > SFX_MAX_FRAMES)
      fprintf(stderr, "[sound] %s: too long to keep decoded (%llu frames)\n", name,
              static_cast<unsigned long long>(out_frames));
    else
      NoAudio(name, w.tag);
    return nullptr;
  }
  uint64_t step = static_cast<uint64_t>(w.rate) * 256 / MIX_RATE;
  uint32_t bytes_per_sample = bits / 8;
  int16_t *out = SoundSamples(sound);
  for (uint64_t k = 0; k < out_frames; k++) {
    const uint8_t *frame = data + (k * step / 256) * block_align;
    int32_t sum = 0;
    for (uint32_t c = 0; c < channels; c++) sum += ReadSample(frame + c * bytes_per_sample, tag, bits);
    out[k] = static_cast<int16_t>(sum / static_cast<int32_t>(channels));
  }
  if (w.cue >= 0) {
    uint64_t loop = static_cast<uint64_t>(w.cue) * MIX_RATE / w.rate;
    sound->loop_start = loop < static_cast<uint64_t>(out_frames) ? static_cast<int32_t>(loop) : -1;
  }
  return sound;
}

sound_data_t *S_DecodeWav(const char *name, const uint8_t *bytes, size_t length) {
  wav_info_t w;
  if (length < 20) {
    Fail(name, "missing or empty fmt chunk", w);
    return nullptr;
  }
  WalkChunks(bytes, length, &w);
  if (w.rate == 0 || w.channels == 0) {
    Fail(name, "missing or empty fmt chunk", w);
    return nullptr;
  }
  if (!w.data) {
    Fail(name, "missing data chunk", w);
    return nullptr;
  }
  // Outside these rates the file is damaged or hostile, not a sound.
  if (w.rate < SFX_MIN_RATE || w.rate > SFX_MAX_RATE) {
    Fail(name, "sample rate out of range", w);
    return nullptr;
  }
  uint64_t frame_bytes = static_cast<uint64_t>(w.channels) * w.bits / 8;
  if ((w.tag == WAV_PCM && (w.bits == 8 || w.bits == 16 || w.bits == 24 || w.bits == 32)) ||
      (w.tag == WAV_FLOAT && w.bits == 32)) {
    if (w.block_align < frame_bytes || frame_bytes == 0) {
      Fail(name, "block align smaller than one frame", w);
      return nullptr;
    }
    return Resample(name, w.data, w.data_size / w.block_align, w, w.tag, w.channels, w.bits, w.block_align);
  }
  if (w.tag == WAV_MPEG) {
    sound_data_t *sound = S_DecodeMp3(name, w.data, w.data_size);
    if (!sound && !S_DecodeRefused()) NoAudio(name, w.tag);
    return sound;
  }
  if (w.tag == WAV_IMA_ADPCM) {
    if (w.block_align <= static_cast<uint64_t>(w.channels) * 4) {
      Fail(name, "IMA ADPCM block too small", w);
      return nullptr;
    }
    uint32_t frames = 0;
    int16_t *pcm = S_DecodeImaAdpcm(w.data, w.data_size, w.channels, w.block_align, w.fact_frames, &frames);
    if (!pcm || frames == 0) {
      free(pcm);
      NoAudio(name, w.tag);
      return nullptr;
    }
    sound_data_t *sound = Resample(name, reinterpret_cast<const uint8_t *>(pcm), frames, w, WAV_PCM, 1, 16, 2);
    free(pcm);
    return sound;
  }
  Fail(name, "unsupported WAV format", w);
  return nullptr;
}
