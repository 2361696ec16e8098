// The mixer's notification queue: admitted, audible, ended and rejected
// reports of sounds that asked for them, drained by the client each frame.
#include <deque>

#include "client/sound/snd.h"

static std::deque<sound_event_t> sound_events;

bool S_PollSoundEvent(sound_event_t *event) {
  if (sound_events.empty()) return false;
  *event = sound_events.front();
  sound_events.pop_front();
  return true;
}

void S_PushSoundEvent(const sound_event_t &event) { sound_events.push_back(event); }
void S_ClearSoundEvents() { sound_events.clear(); }
uint32_t S_PendingSoundEvents() { return static_cast<uint32_t>(sound_events.size()); }
