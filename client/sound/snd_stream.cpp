// The two stereo stream slots (movie audio, music): a two-second ring each
// that a decoder on the main thread fills and the mixer drains.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "client/sound/snd_local.h"

static sound_stream_t *Slot(int slot) {
  if (!s.ready || slot < 0 || slot > 1) return nullptr;
  return &s.streams[slot];
}

void S_StreamStart(int slot) {
  sound_stream_t *st = Slot(slot);
  if (!st) return;
  // The ring is allocated once and kept, so later starts never allocate.
  int16_t *ring = st->ring;
  if (!ring) ring = static_cast<int16_t *>(calloc(STREAM_CAPACITY, 4));
  S_Lock();
  st->ring = ring;
  st->capacity = ring ? STREAM_CAPACITY : 0;
  st->read = st->write = st->buffered = 0;
  st->played = 0;
  st->volume = 1;
  st->paused = 0;
  st->active = ring != nullptr;
  S_Unlock();
}

uint32_t S_StreamSamples(int slot, const int16_t *samples, uint32_t frames) {
  sound_stream_t *st = Slot(slot);
  if (!st || !samples) return 0;
  S_Lock();
  uint32_t copied = 0;
  if (st->active && st->ring) {
    while (copied < frames && st->buffered < st->capacity) {
      uint32_t run = std::min(frames - copied, std::min(st->capacity - st->buffered, st->capacity - st->write));
      memcpy(st->ring + 2 * st->write, samples + 2 * copied, run * 4);
      st->write = (st->write + run) % st->capacity;
      st->buffered += run;
      copied += run;
    }
  }
  S_Unlock();
  return copied;
}

uint32_t S_StreamBufferedFrames(int slot) {
  sound_stream_t *st = Slot(slot);
  if (!st) return 0;
  S_Lock();
  uint32_t n = st->active ? st->buffered : 0;
  S_Unlock();
  return n;
}

uint64_t S_StreamPlayedFrames(int slot) {
  sound_stream_t *st = Slot(slot);
  if (!st) return 0;
  S_Lock();
  uint64_t n = st->active ? st->played : 0;
  S_Unlock();
  return n;
}

void S_StreamSetVolume(int slot, float volume) {
  sound_stream_t *st = Slot(slot);
  if (!st) return;
  if (!(volume >= 0)) volume = 0;
  if (volume > 1) volume = 1;
  S_Lock();
  st->volume = volume;
  S_Unlock();
}

void S_StreamSetPaused(int slot, bool paused) {
  sound_stream_t *st = Slot(slot);
  if (!st) return;
  S_Lock();
  st->paused = paused;
  S_Unlock();
}

void S_StreamStop(int slot) {
  sound_stream_t *st = Slot(slot);
  if (!st) return;
  S_Lock();
  st->active = st->paused = 0;
  st->read = st->write = st->buffered = 0;
  st->played = 0;
  S_Unlock();
}

// Audio thread: adds what each playing stream holds at its own volume (the
// master volume is the sounds' alone).
void S_MixStreams(int16_t *out, uint32_t frames) {
  for (auto &st : s.streams) {
    if (!st.active || st.paused || !st.ring || !st.capacity) continue;
    uint32_t n = std::min(st.buffered, frames);
    for (uint32_t i = 0; i < n; i++) {
      const int16_t *frame = st.ring + 2 * st.read;
      out[2 * i] = S_Clip16(out[2 * i] + static_cast<int32_t>(frame[0] * st.volume));
      out[2 * i + 1] = S_Clip16(out[2 * i + 1] + static_cast<int32_t>(frame[1] * st.volume));
      st.read = (st.read + 1) % st.capacity;
    }
    st.played += n;
    st.buffered -= n;
  }
}

void S_FreeStreams() {
  for (auto &st : s.streams) {
    free(st.ring);
    st = sound_stream_t{};
  }
}
