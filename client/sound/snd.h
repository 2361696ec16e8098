// Sound, music and movies as the rest of the client calls them: the mixer's
// entries, its notification queue, the music player and the movie player.
#pragma once

#include <cstdint>

#include "common/api/protocol.h"
#include "common/net/msg.h"

// A notification of the mixer about a sound that asked for them.
enum : uint32_t { SOUND_EVENT_ADMITTED = 0, SOUND_EVENT_AUDIBLE = 1, SOUND_EVENT_ENDED = 2, SOUND_EVENT_REJECTED = 3 };
struct sound_event_t {
  uint32_t sound_id;
  uint32_t request;
  uint32_t kind;
};

void S_Init();
void S_Shutdown();
void S_StopAllSounds();
void S_SetUserVolume(float volume);
// The notification queue, drained by the client every frame.
bool S_PollSoundEvent(sound_event_t *event);
void S_PushSoundEvent(const sound_event_t &event);
void S_ClearSoundEvents();
uint32_t S_PendingSoundEvents();
void S_PlaySoundPacket(const char *path, const float origin[3], bool origin_given, uint32_t channel, float volume,
                       float attenuation, float delay);
void S_PlaySoundPolicy(const char *path, const float origin[3], bool origin_given, uint32_t channel,
                       const sound_policy_t *policy, float volume, float attenuation, float delay);
void S_PlaySoundAt(const char *path, const float origin[3]);
void S_PlaySound(int kit);
void S_PlaySoundByName(const char *name);
void S_BeginRegistration();
void S_RegisterSound(const char *name);
void S_EndRegistration();

// Music.
void CL_MusicInit();
void CL_MusicUpdate();
void CL_MusicReset();
void CL_MusicShutdown();
void CL_ParseMusic(sizebuf_t *message);
void CL_MusicPlayMenu(const char *playlist);
void CL_MusicStopMenu();

// Movies and model cinematics.
void CL_MovieInit();
void CL_MovieUpdate();
void CL_MovieShutdown();
bool CL_MovieActive();
void CL_MovieDraw();
bool CL_PlayMovie(const char *name);
void CL_QueueCinematic(uint32_t kind, const char *name);
bool CL_StartNextCinematic();
bool CL_CinematicsQueued();
void CL_ClearCinematicQueue();
