// The music player's reports to the game module: client commands, sent
// only in a game.
#include "client/client.h"
#include "client/sound/cl_music_local.h"

void CL_MusicSendCommand(const char *text) {
  if (cls.state <= CLS_CONNECTED) return;
  CL_WriteUserCommand(text);
}
