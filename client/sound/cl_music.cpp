// Music driven by the game's svc_music messages. There is no music player
// yet; the messages are read whole so the rest of a message stays aligned.
#include "client/client.h"
#include "client/sound/snd.h"

enum {
  MUSIC_PLAYLIST = 1,
  MUSIC_CLEAR = 2,
  MUSIC_PLAY = 3,
  MUSIC_STOP = 4,
  MUSIC_RESUME = 5,
  MUSIC_THEMATIC = 6,
  MUSIC_END_THEMATIC = 7,
  MUSIC_VOLUME = 8,
  MUSIC_POSITION = 9,
  MUSIC_THEMATIC_VOLUME = 10,
  MUSIC_THEMATIC_POSITION = 11,
};

void CL_MusicInit() {}
void CL_MusicUpdate() {}
void CL_MusicReset() {}
void CL_MusicShutdown() {}
void CL_MusicPlayMenu(const char *) {}
void CL_MusicStopMenu() {}

void CL_ParseMusic(sizebuf_t *message) {
  char playlist[2048];
  switch (MSG_ReadByte(message)) {
    case MUSIC_PLAYLIST:
      MSG_ReadByte(message);
      MSG_ReadLong(message);
      MSG_ReadLong(message);
      MSG_ReadStringN(message, playlist, sizeof(playlist));
      break;
    case MUSIC_PLAY:
      MSG_ReadByte(message);
      for (int i = 0; i < 5; i++) MSG_ReadLong(message);
      MSG_ReadStringN(message, playlist, sizeof(playlist));
      break;
    case MUSIC_STOP: MSG_ReadByte(message); break;
    case MUSIC_THEMATIC:
      for (int i = 0; i < 3; i++) MSG_ReadLong(message);
      MSG_ReadStringN(message, playlist, sizeof(playlist));
      break;
    case MUSIC_VOLUME:
    case MUSIC_POSITION:
    case MUSIC_THEMATIC_VOLUME:
    case MUSIC_THEMATIC_POSITION: MSG_ReadLong(message); break;
    case MUSIC_CLEAR:
    case MUSIC_RESUME:
    case MUSIC_END_THEMATIC: break;
    default: CL_Abandon(message); break;
  }
}
