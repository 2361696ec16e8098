// The mixer's life and its main-thread entries: device start and shutdown,
// the starts of the client, the view's looping sounds, listener and volume.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/sound/snd_local.h"
#include "common/core/cvar.h"

sound_state_t s;

static std::atomic<uint32_t> test_clock;
static std::atomic<bool> test_clock_set;

uint32_t S_Milliseconds() { return test_clock_set.load() ? test_clock.load() : SDL_GetTicks(); }

void S_SetTestClock(uint32_t now, bool set) {
  test_clock.store(now);
  test_clock_set.store(set);
}

void S_Lock() {
  if (s.device) SDL_LockAudioDevice(s.device);
}

void S_Unlock() {
  if (s.device) SDL_UnlockAudioDevice(s.device);
}

bool S_Ready() { return s.ready != 0; }

bool S_Init() {
  // A second start keeps the running device and everything loaded.
  if (s.ready) return true;
  S_FreeSoundEvents();  // rejections queued while there was no mixer
  memset(&s, 0, sizeof(s));
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    fprintf(stderr, "[sound] SDL_Init: %s\n", SDL_GetError());
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = MIX_RATE;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = MIX_BUFFER_FRAMES;
  want.callback = S_MixAudio;
  s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!s.device) {
    fprintf(stderr, "[sound] SDL_OpenAudioDevice: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  s.master_volume = 1.0f;
  Cvar_GetD("s_max_decoded_mb", "256", CVAR_ARCHIVE, "megabytes all decoded sounds together may take");
  SDL_PauseAudioDevice(s.device, 0);
  S_LoadSoundEntries();
  s.ready = 1;
  return true;
}

void S_Shutdown() {
  if (!s.ready) return;
  S_StopAllSounds();
  SDL_CloseAudioDevice(s.device);
  s.device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  S_FreeSounds();
  S_FreeKits();
  S_FreeStreams();
  S_FreeSoundEvents();
  memset(&s, 0, sizeof(s));
}

static bool LimitsValid(const sound_policy_t *policy) {
  if (policy->voice_limit < 1 || policy->voice_limit > MAX_CHANNELS || policy->group_limit == 0) return false;
  return policy->cooldown == 0 || policy->id <= MAX_SOUND_ID_COOLDOWN;
}

static const sound_data_t *LoadPath(const char *path) {
  sfx_t *sfx = S_FindSfx(path);
  if (!sfx) return nullptr;
  sfx->touched = s.pass;
  return S_LoadSfx(sfx);
}

bool S_PlaySoundPolicy(const char *path, const float *origin, bool spatial, uint32_t flags,
                       const sound_policy_t *policy, float volume, float attenuation, float delay) {
  if (policy && policy->request) S_ReserveSoundEvents();
  bool admitted = false;
  bool named = path && path[0];
  if (s.ready && named && policy) {
    if (!LimitsValid(policy)) {
      fprintf(stderr, "S_PlaySoundPolicy: invalid admission limits for %s\n", path);
    } else {
      const sound_data_t *data = LoadPath(path);
      float where[2] = {0, 0};
      if (spatial && origin) where[0] = origin[0], where[1] = origin[1];
      admitted = S_StartSound(data, where, spatial, flags, policy, volume, attenuation, delay);
    }
  } else if (s.ready && !named) {
    fprintf(stderr, "S_PlaySoundPolicy: unresolved sound path (request %u)\n", policy ? policy->request : 0u);
  } else if (s.ready) {
    fprintf(stderr, "S_PlaySoundPolicy: invalid admission limits for %s\n", path);
  }
  if (!admitted && policy) {
    S_Lock();
    S_SoundEvent(policy, SOUND_EVENT_REJECTED);
    S_Unlock();
  }
  return admitted;
}

bool S_PlaySoundPacket(const char *path, const float *origin, bool spatial, uint32_t flags, float volume,
                       float attenuation, float delay) {
  if (!s.ready || !path || !path[0]) return false;
  const sound_data_t *data = LoadPath(path);
  float where[2] = {0, 0};
  if (origin) where[0] = origin[0], where[1] = origin[1];
  return S_StartSound(data, where, spatial && origin, flags, nullptr, volume, attenuation, delay);
}

void S_PlaySoundAt(const char *path, const float *origin) { S_PlaySoundPacket(path, origin, true, 0, 1, 1, 0); }

void S_PlaySoundFile(const char *path) { S_PlaySoundPacket(path, nullptr, false, 0, 1, 1, 0); }

void S_BeginLoopingSounds() {
  if (!s.ready) return;
  S_Lock();
  s.loop_generation = s.loop_generation == -1 ? 1 : s.loop_generation + 1;
  S_Unlock();
}

void S_UpdateLoopingSound(int32_t id, const char *path, const float *origin, float volume, float attenuation) {
  if (!s.ready || id == 0 || !path || !path[0]) return;
  const sound_data_t *data = LoadPath(path);
  if (!data) return;
  S_Lock();
  sound_channel_t *found = nullptr;
  for (auto &c : s.channels)
    if (c.active && c.looping && c.loop_id == id) {
      found = &c;
      break;
    }
  if (!found) {
    for (auto &c : s.channels)
      if (!c.active) {
        found = &c;
        memset(found, 0, sizeof(*found));
        found->data = data;
        found->active = 1;
        found->looping = 1;
        found->loop_id = id;
        found->sequence = ++s.sequence;
        found->start_time = S_Milliseconds();
        break;
      }
  }
  if (found) {
    if (found->data != data) {
      found->data = data;
      found->position = 0;
    }
    found->origin[0] = origin ? origin[0] : 0;
    found->origin[1] = origin ? origin[1] : 0;
    found->loop_generation = s.loop_generation;
    found->volume = found->left = found->right = volume;
    found->attenuation = attenuation;
    found->spatial = origin != nullptr;
  }
  S_Unlock();
}

void S_EndLoopingSounds() {
  if (!s.ready) return;
  S_Lock();
  // Cut without a notification or cooldown: the view simply stopped naming it.
  for (auto &c : s.channels)
    if (c.active && c.looping && c.loop_generation != s.loop_generation) memset(&c, 0, sizeof(c));
  S_Unlock();
}

void S_SetListener(const float *origin, const float *right) {
  if (!s.ready || !origin || !right) return;
  S_Lock();
  s.listener_origin[0] = origin[0];
  s.listener_origin[1] = origin[1];
  s.listener_right[0] = right[0];
  s.listener_right[1] = right[1];
  S_Unlock();
}

void S_SetUserVolume(float volume) {
  if (!(volume >= 0)) volume = 0;  // NaN as well
  if (volume > 1) volume = 1;
  if (!s.ready || volume == s.master_volume) return;
  S_Lock();
  s.master_volume = volume;
  S_Unlock();
}

void S_StopAllSounds() {
  if (!s.ready) return;
  S_ReserveSoundEvents();  // every channel may report its end
  S_Lock();
  for (auto &c : s.channels) S_EndChannel(&c);
  memset(s.channels, 0, sizeof(s.channels));
  memset(s.cooldowns, 0, sizeof(s.cooldowns));
  S_Unlock();
}
