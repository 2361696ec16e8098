// The sound mixer's entries. This build has no mixer yet: sounds are
// accepted and not played, so no notification is ever queued by a sound.
#include "client/sound/snd.h"

void S_Init() {}
void S_Shutdown() { S_ClearSoundEvents(); }
void S_StopAllSounds() {}
void S_SetUserVolume(float) {}
void S_PlaySoundPacket(const char *, const float *, bool, uint32_t, float, float, float) {}
void S_PlaySoundPolicy(const char *, const float *, bool, uint32_t, const sound_policy_t *, float, float, float) {}
void S_PlaySoundAt(const char *, const float *) {}
void S_PlaySound(int) {}
void S_PlaySoundByName(const char *) {}
void S_BeginRegistration() {}
void S_RegisterSound(const char *) {}
void S_EndRegistration() {}
