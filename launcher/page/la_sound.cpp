// The mixer's and music player's entries the theme calls. Where the client
// does not offer one yet, a weak default stands in (the real entry replaces
// it as soon as it is linked in): a sound file plays nothing and the music
// keeps its volume.
#include "launcher/page/la_sound.h"

bool LA_SoundStart() {
  S_Init();
  return true;
}

__attribute__((weak)) void S_PlaySoundFile(const char *) {}
__attribute__((weak)) void CL_MusicSetVolume(int32_t) {}
