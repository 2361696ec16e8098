// The mixer's own state, shared by its files and read by its tests: the
// channels, cooldowns, listener, notification queue, registered sounds,
// kits and stream slots.
#pragma once

#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>

#include "client/sound/sound.h"
#include "common/api/sheet.h"

constexpr int MAX_CHANNELS = 24;
constexpr int MIX_RATE = 44100;
constexpr int MIX_BUFFER_FRAMES = 1024;
constexpr uint32_t COOLDOWN_IDS = 32768;
constexpr uint32_t MAX_SOUND_ID_COOLDOWN = 0x7fff;
constexpr uint32_t SOUND_EVENT_RESERVE = 51;
constexpr int MAX_KITS = 8192;  // kit numbers 1..8191
constexpr int KIT_FILES = 10;
constexpr int KIT_BUCKETS = 256;
constexpr uint32_t STREAM_CAPACITY = 88200;  // 2 s of stereo frames
constexpr int SFX_PATH = 512;

// Full and near distances of a spatial sound, in world units.
constexpr float SOUND_FULL_DISTANCE = 400.0f;
constexpr float SOUND_MAX_DISTANCE = 3000.0f;

// A decoded sound: one heap block, mono 16-bit at 44100 Hz.
struct sound_data_t {
  int32_t frame_count;
  int32_t loop_start;  // -1: loops from 0
};
static_assert(sizeof(sound_data_t) == 8);
inline int16_t *SoundSamples(sound_data_t *data) { return reinterpret_cast<int16_t *>(data + 1); }
inline const int16_t *SoundSamples(const sound_data_t *data) { return reinterpret_cast<const int16_t *>(data + 1); }

struct sound_channel_t {
  const sound_data_t *data;
  int32_t position;  // samples consumed
  float volume, left, right;
  float origin[2];
  float attenuation;  // exponent of the distance curve
  uint32_t priority;
  sound_policy_t policy;  // zero without one
  uint64_t sequence;
  uint32_t start_time;  // ms
  int32_t delay;        // output frames still to wait
  int32_t loop_id;
  int32_t loop_generation;
  uint8_t looping;
  uint8_t spatial;
  uint8_t active;
  uint8_t audible_sent;
};
static_assert(offsetof(sound_channel_t, policy) == 40);
static_assert(offsetof(sound_channel_t, sequence) == 64);
static_assert(offsetof(sound_channel_t, loop_id) == 80);
static_assert(offsetof(sound_channel_t, looping) == 88);
static_assert(sizeof(sound_channel_t) == 96);

struct sound_cooldown_t {
  uint32_t until;  // ms
  uint8_t valid;
};

struct sfx_t {
  char path[SFX_PATH];
  sound_data_t *data;
  uint32_t touched;  // the registration pass that last named it
  uint32_t tried_pass;
  uint8_t tried;
};
static_assert(offsetof(sfx_t, data) == 512);
static_assert(sizeof(sfx_t) == 536);

struct sound_kit_t {
  uint32_t number;  // equal to its slot when filled
  const char *name;
  const char *files[KIT_FILES];
  const char *directory;
  float volume;
  uint32_t touched;
};

struct kit_node_t {
  uint32_t kit;
  int32_t next;  // node index, -1 ends the bucket
};

// One row of UI\SoundInfo\UISounds.slk as Stb_SlkLoad lays it out.
struct kit_row_t {
  char *key;
  char *file_names;
  char *directory_base;
  float volume;
  uint32_t pad;
};
static_assert(sizeof(kit_row_t) == 32);

struct sound_stream_t {
  int16_t *ring;  // interleaved stereo frames
  uint32_t capacity;
  uint32_t read, write, buffered;
  uint64_t played;
  float volume;
  uint8_t active;
  uint8_t paused;
};
static_assert(sizeof(sound_stream_t) == 40);

struct sound_state_t {
  sound_channel_t channels[MAX_CHANNELS];
  sound_cooldown_t cooldowns[COOLDOWN_IDS];
  float listener_origin[2];
  float listener_right[2];
  uint64_t sequence;
  int32_t loop_generation;
  SDL_AudioDeviceID device;
  float master_volume;
  uint8_t ready;

  // Notifications; grown on the main thread only, filled by both threads.
  sound_event_t *events;
  uint32_t event_count, event_read, event_capacity;
  uint64_t events_dropped, events_dropped_reported;

  // Registered sounds.
  sfx_t *sounds;
  uint32_t sound_count, sound_capacity;
  uint32_t pass;

  // Kits and the sheet they point into.
  sound_kit_t kits[MAX_KITS];
  uint32_t kit_count;
  int32_t kit_buckets[KIT_BUCKETS];
  kit_node_t kit_nodes[MAX_KITS];
  uint32_t kit_node_count;
  kit_row_t *kit_rows;
  int kit_row_count;
  char last_missing_kit[64];

  sound_stream_t streams[2];
};
extern sound_state_t s;

// The audio-device lock around every change of mixer state.
void S_Lock();
void S_Unlock();

// Internal to the mixer (audio lock held).
bool S_StartSound(const sound_data_t *data, const float *origin, bool spatial, uint32_t flags,
                  const sound_policy_t *policy, float volume, float attenuation, float delay);
void S_EndChannel(sound_channel_t *channel);
void S_SoundEvent(const sound_policy_t *policy, int32_t kind);
// Main thread: room for SOUND_EVENT_RESERVE more notifications.
void S_ReserveSoundEvents();
void S_FreeSoundEvents();

// Names from servers and maps name game files only: false (and a line
// saying so) for anything that is not a game path.
bool S_GamePathAllowed(const char *name);
// A name for log lines: text from a server may hold control bytes.
void S_PrintableName(const char *name, char *out, size_t size);

// Registered sounds.
sfx_t *S_FindSfx(const char *path);
const sound_data_t *S_LoadSfx(sfx_t *sfx);
void S_FreeSounds();
// Decoders: a sound from a whole file's bytes, or null (with the message
// printed under the given name).
sound_data_t *S_DecodeSound(const char *name, const uint8_t *bytes, size_t length);
sound_data_t *S_DecodeWav(const char *name, const uint8_t *bytes, size_t length);
// MPEG audio frames; null when none decode (nothing printed).
sound_data_t *S_DecodeMp3(const char *name, const uint8_t *bytes, size_t length);
// IMA ADPCM blocks to mono 16-bit at the file's rate; frames in *frames.
int16_t *S_DecodeImaAdpcm(const uint8_t *data, size_t length, uint32_t channels, uint32_t block_align,
                          uint32_t fact_frames, uint32_t *frames);
// A decoded sound of the given frame count (samples zeroed), or null.
sound_data_t *S_AllocSound(uint64_t frames);
// Whether a decoded sound of this many frames fits what the bound on all
// decoded sounds leaves (always while no sound loads); a refusal is noted
// for the loader, which reports it, so the decoders say nothing of it.
bool S_DecodeFits(uint64_t frames);
bool S_DecodeRefused();
// The longest decoded sound accepted (30 minutes).
constexpr uint64_t SFX_MAX_FRAMES = uint64_t(MIX_RATE) * 60 * 30;
// Sample rates a sound file may have.
constexpr uint32_t SFX_MIN_RATE = 1000, SFX_MAX_RATE = 192000;

// Kits.
void S_LoadSoundEntries();
void S_FreeKits();
const sound_data_t *S_LoadKit(const sound_kit_t *kit);
uint32_t S_KitHash(const char *name);

// Streams.
void S_MixStreams(int16_t *out, uint32_t frames);
void S_FreeStreams();

// Saturated 16-bit add.
inline int16_t S_Clip16(int32_t value) {
  return static_cast<int16_t>(value < -32768 ? -32768 : (value > 32767 ? 32767 : value));
}
