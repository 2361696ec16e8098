// Sound, music, movies and model cinematics as the rest of the client calls
// them: the mixer and its admission rules, registered sounds and kits, the
// two stereo stream slots, the music player and the movie player.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/api/protocol.h"
#include "common/net/msg.h"

extern "C" {

// Admission policy flags of sound_policy_t.
enum : uint16_t {
  SPF_GROUP_STEAL_WEAKER = 0x04,
  SPF_STEAL_OLDEST = 0x08,
  SPF_VOICE_STEAL_WEAKER = 0x10,
  SPF_VOICE_STEAL_OLDEST = 0x20,
  SPF_SINGLE_INSTANCE = 0x40,
  SPF_REPLACE_INSTANCE = 0x80,
  SPF_UNIQUE_ID = 0x400,
  SPF_RESTART_ID = 0x800,
  SPF_ID_EXEMPT = 0x8000,  // a playing channel left out of the unique-id test
};

// What happened to a sound that asked for notifications.
enum : int32_t { SOUND_EVENT_ADMITTED = 1, SOUND_EVENT_AUDIBLE = 2, SOUND_EVENT_ENDED = 3, SOUND_EVENT_REJECTED = 4 };
struct sound_event_t {
  uint32_t sound_id;
  uint32_t request;
  int32_t kind;
};
static_assert(sizeof(sound_event_t) == 12);

}  // extern "C"

enum : int { STREAM_MOVIE = 0, STREAM_MUSIC = 1 };

// The mixer. Origins are world x, y pairs (a third value is not read).
bool S_Init();
void S_Shutdown();
bool S_Ready();
bool S_PlaySoundPolicy(const char *path, const float *origin, bool spatial, uint32_t flags,
                       const sound_policy_t *policy, float volume, float attenuation, float delay);
bool S_PlaySoundPacket(const char *path, const float *origin, bool spatial, uint32_t flags, float volume,
                       float attenuation, float delay);
void S_PlaySoundAt(const char *path, const float *origin);
void S_PlaySoundFile(const char *path);
void S_BeginLoopingSounds();
void S_UpdateLoopingSound(int32_t id, const char *path, const float *origin, float volume, float attenuation);
void S_EndLoopingSounds();
void S_SetListener(const float *origin, const float *right);
void S_SetUserVolume(float volume);
void S_StopAllSounds();
bool S_PollSoundEvent(sound_event_t *out);
void S_ClearSoundEvents();
// Notifications lost because the queue had no room (never expected: each
// start that asks for them reserves room first).
uint64_t S_DroppedSoundEvents();
// SDL's audio callback: fills bytes of signed 16-bit stereo.
void S_MixAudio(void *user, uint8_t *buffer, int bytes);

// Registered sounds and kits.
void S_BeginRegistration();
void S_RegisterSound(const char *path);
void S_EndRegistration();
void S_PlaySound(int kit);
void S_PlaySoundByName(const char *name);

// The stereo stream slots (STREAM_MOVIE, STREAM_MUSIC) at 44100 Hz.
void S_StreamStart(int slot);
uint32_t S_StreamSamples(int slot, const int16_t *samples, uint32_t frames);
uint32_t S_StreamBufferedFrames(int slot);
uint64_t S_StreamPlayedFrames(int slot);
void S_StreamSetVolume(int slot, float volume);
void S_StreamSetPaused(int slot, bool paused);
void S_StreamStop(int slot);

// The clock of sounds, music and movies (SDL milliseconds). Tests set their
// own; set false goes back to SDL's.
uint32_t S_Milliseconds();
void S_SetTestClock(uint32_t now, bool set);

// Music (stream slot 1).
enum : uint32_t {
  MUSIC_MODE_NONE = 0,
  MUSIC_MODE_MAP = 1,
  MUSIC_MODE_EXPLICIT = 2,
  MUSIC_MODE_THEMATIC = 3,
  MUSIC_MODE_MENU = 4
};
void CL_MusicInit();
void CL_MusicReset();
void CL_MusicShutdown();
void CL_MusicUpdate();
void CL_ParseMusic(sizebuf_t *message);
void CL_MusicPlayMenu(const char *playlist);
void CL_MusicStopMenu();
void CL_MusicSetVolume(int32_t volume);
void CL_MusicSetThematicVolume(int32_t volume);
void CL_MusicSetPosition(int32_t ms);
void CL_MusicSetThematicPosition(int32_t ms);
void CL_MusicStop(bool fade);
void CL_MusicResume();
void CL_MusicSetMap(const char *playlist, bool random, int32_t index, uint32_t request);
void CL_MusicClearMap();
void CL_MusicPlay(const char *playlist, bool random, int32_t index, int32_t position, int32_t fade_in, uint32_t played,
                  uint32_t request);
void CL_MusicPlayThematic(const char *playlist, int32_t index, int32_t position, uint32_t request);
void CL_MusicEndThematic();
void CL_MusicSuspend();
void CL_MusicResumeFromSuspend();
bool CL_MusicIsSuspended();
uint32_t CL_MusicMode();
// Where the current track plays, in ms (what the notifications report).
int32_t CL_MusicPosition();
const char *CL_MusicCurrentName();

// Movies and model cinematics.
void CL_MovieInit();
void CL_MovieShutdown();
bool CL_PlayMovie(const char *name);
bool CL_PlayModelCinematic(const char *path);
void CL_MovieUpdate();
void CL_MovieDraw();
bool CL_MovieActive();
bool CL_MovieKeyEvent(int key, bool down);
void CL_MovieCancel();
void CL_QueueCinematic(const char *name, bool is_model);
bool CL_StartNextCinematic(bool movies_allowed);
uint32_t CL_CinematicQueueCount();
void CL_ClearCinematicQueue();
