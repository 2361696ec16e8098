// The notification queue: admitted, audible, ended and rejected reports of
// sounds that asked for them. Both threads add to it under the audio lock;
// only the main thread grows it, so every start that asks for reports first
// makes room for all it and the audio thread may add.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/sound/snd_local.h"

void S_SoundEvent(const sound_policy_t *policy, int32_t kind) {
  if (!policy || !policy->request) return;
  if (s.event_count >= s.event_capacity) {
    // Never stop the game over a report: drop it and count the loss.
    s.events_dropped++;
    return;
  }
  s.events[s.event_count++] = {policy->id, policy->request, kind};
}

void S_ReserveSoundEvents() {
  // The block is allocated outside the lock so the audio thread never waits
  // on the allocator; the count may have grown meanwhile, so check again.
  for (;;) {
    S_Lock();
    if (s.event_read > 0) {
      memmove(s.events, s.events + s.event_read, (s.event_count - s.event_read) * sizeof(sound_event_t));
      s.event_count -= s.event_read;
      s.event_read = 0;
    }
    uint64_t needed = static_cast<uint64_t>(s.event_count) + SOUND_EVENT_RESERVE;
    uint32_t capacity = s.event_capacity;
    S_Unlock();
    if (needed <= capacity) return;
    uint64_t grown = std::max<uint64_t>(2ull * capacity, needed);
    auto *block = static_cast<sound_event_t *>(malloc(grown * sizeof(sound_event_t)));
    if (!block) {
      fprintf(stderr, "S_ReserveSoundEvents: out of memory\n");
      return;  // the reports that do not fit are dropped and counted
    }
    S_Lock();
    sound_event_t *old = nullptr;
    uint32_t unread = s.event_count - s.event_read;
    if (unread <= grown) {
      if (unread) memcpy(block, s.events + s.event_read, unread * sizeof(sound_event_t));
      old = s.events;
      s.events = block;
      s.event_count = unread;
      s.event_read = 0;
      s.event_capacity = static_cast<uint32_t>(grown);
      block = nullptr;
    }
    S_Unlock();
    free(old);
    free(block);
  }
}

bool S_PollSoundEvent(sound_event_t *out) {
  bool got = false;
  uint64_t dropped = 0;
  S_Lock();
  if (s.event_read < s.event_count) {
    if (out) *out = s.events[s.event_read];
    s.event_read++;
    got = true;
  }
  if (s.event_read >= s.event_count) s.event_count = s.event_read = 0;
  if (s.events_dropped != s.events_dropped_reported) {
    dropped = s.events_dropped - s.events_dropped_reported;
    s.events_dropped_reported = s.events_dropped;
  }
  S_Unlock();
  if (dropped)
    fprintf(stderr, "[sound] notification queue full: %llu reports dropped\n",
            static_cast<unsigned long long>(dropped));
  return got;
}

void S_ClearSoundEvents() {
  S_Lock();
  s.event_count = s.event_read = 0;
  S_Unlock();
}

uint64_t S_DroppedSoundEvents() {
  S_Lock();
  uint64_t dropped = s.events_dropped;
  S_Unlock();
  return dropped;
}

void S_FreeSoundEvents() {
  free(s.events);
  s.events = nullptr;
  s.event_count = s.event_read = s.event_capacity = 0;
}
