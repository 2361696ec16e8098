// The sound and music the launcher theme plays, as the client's mixer and
// music player offer them.
#pragma once

#include <cstdint>

#include "client/sound/snd.h"

// Opens the audio device; false when there is none.
bool LA_SoundStart();
void S_PlaySoundFile(const char *path);
void CL_MusicSetVolume(int32_t volume);
