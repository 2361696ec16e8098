// The mixer callback: streams first, then the 24 channels with distance,
// pan, delay and loops. Runs on SDL's audio thread with the device lock
// held; it allocates nothing.
#include <cmath>
#include <cstring>

#include "client/sound/snd_local.h"

void S_EndChannel(sound_channel_t *channel) {
  if (!channel->active) return;
  const sound_policy_t &policy = channel->policy;
  if (policy.cooldown && policy.id <= MAX_SOUND_ID_COOLDOWN)
    s.cooldowns[policy.id] = {S_Milliseconds() + policy.cooldown, 1};
  S_SoundEvent(&policy, SOUND_EVENT_ENDED);
  channel->active = 0;
}

// Left and right gains of a channel from its place around the listener.
static void ChannelGains(sound_channel_t *c) {
  if (!c->spatial) {
    c->left = c->right = c->volume;
    return;
  }
  float dx = c->origin[0] - s.listener_origin[0];
  float dy = c->origin[1] - s.listener_origin[1];
  float d = std::sqrt(dx * dx + dy * dy);
  if (!(d < SOUND_MAX_DISTANCE)) {
    // Out of earshot, and still playing on in silence.
    c->left = c->right = 0;
    return;
  }
  float a = d <= SOUND_FULL_DISTANCE ? 1.0f : (SOUND_MAX_DISTANCE - d) / (SOUND_MAX_DISTANCE - SOUND_FULL_DISTANCE);
  if (c->attenuation == 0)
    a = 1;
  else if (c->attenuation > 1)
    a = std::pow(a, c->attenuation);
  float left = 0.5f, right = 0.5f;
  if (d > 1) {
    float p = (dx / d) * s.listener_right[0] + (dy / d) * s.listener_right[1];
    right = (1 + p) / 2;
    left = (1 - p) / 2;
  }
  c->left = left * a * c->volume;
  c->right = right * a * c->volume;
}

static void MixChannel(sound_channel_t *c, int16_t *out, uint32_t frames) {
  ChannelGains(c);
  uint32_t start = 0;
  if (c->delay > 0) {
    uint32_t wait = static_cast<uint32_t>(c->delay) < frames ? static_cast<uint32_t>(c->delay) : frames;
    bool starts_here = static_cast<uint32_t>(c->delay) < frames;
    c->delay -= static_cast<int32_t>(wait);
    if (!starts_here) return;
    start = wait;
  }
  if (!c->audible_sent) {
    c->audible_sent = 1;
    S_SoundEvent(&c->policy, SOUND_EVENT_AUDIBLE);
  }
  const sound_data_t *data = c->data;
  const int16_t *samples = SoundSamples(data);
  if (data->frame_count <= 0) {
    S_EndChannel(c);
    return;
  }
  float left = s.master_volume * c->left, right = s.master_volume * c->right;
  for (uint32_t i = start; i < frames; i++) {
    if (c->position >= data->frame_count) {
      if (!c->looping) {
        S_EndChannel(c);
        return;
      }
      c->position = data->loop_start >= 0 && data->loop_start < data->frame_count ? data->loop_start : 0;
    }
    int32_t sample = samples[c->position++];
    out[2 * i] = S_Clip16(out[2 * i] + static_cast<int32_t>(left * sample));
    out[2 * i + 1] = S_Clip16(out[2 * i + 1] + static_cast<int32_t>(right * sample));
  }
  if (!c->looping && c->position >= data->frame_count) S_EndChannel(c);
}

void S_MixAudio(void *, uint8_t *buffer, int bytes) {
  if (!buffer || bytes <= 0) return;
  memset(buffer, 0, static_cast<size_t>(bytes));
  auto *out = reinterpret_cast<int16_t *>(buffer);
  uint32_t frames = static_cast<uint32_t>(bytes) / 4;
  S_MixStreams(out, frames);
  for (auto &c : s.channels)
    if (c.active && c.data) MixChannel(&c, out, frames);
}
