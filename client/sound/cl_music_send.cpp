// The music player's reports to the game module.
#include "client/client.h"
#include "client/sound/cl_music_local.h"

void CL_MusicSendCommand(const char *) {}
