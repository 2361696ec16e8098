// Sounds and music for every player: a sound file started through the
// server with an admission policy that asks for reports, and the map's
// music as svc_music messages; the clients' reports come back as commands.
#include <cstring>

#include "modules/game/g_local.h"

void G_WriteByte(int value) { game.gi.Write(WRITE_BYTE, &value); }

namespace {

void write_long(int32_t value) { game.gi.Write(WRITE_LONG, &value); }

int n_PlaySound(jass_state_t *state, const char *) {
  const char *name = jass_checkstring(state, 1);
  if (!name || !*name || !game.gi.RegisterMedia || !game.gi.StartSound) return 0;
  media_request_t request{};
  request.kind = MEDIA_SOUND;
  request.name = name;
  int index = game.gi.RegisterMedia(&request);
  if (index <= 0) return 0;
  // Any number of voices, one group: the reports tell the game it played.
  sound_policy_t policy{};
  policy.priority = 1;
  policy.id = static_cast<uint32_t>(index);
  policy.request = ++game.sound_requests;
  policy.group_limit = 24;
  policy.voice_limit = 24;
  game.gi.StartSound(nullptr, nullptr, 0, index, &policy, 1.0f, 1.0f, 0.0f);
  return 0;
}

// Begins an svc_music message of one sub-command for everyone.
void begin_music(int command) {
  G_WriteByte(svc_music);
  G_WriteByte(command);
}

int n_SetMapMusic(jass_state_t *state, const char *) {
  const char *names = jass_checkstring(state, 1);
  bool random = jass_checkboolean(state, 2);
  int32_t index = jass_checkinteger(state, 3);
  if (!game.gi.Write) return 0;
  begin_music(MUSIC_PLAYLIST);
  G_WriteByte(random);
  write_long(index);
  write_long(static_cast<int32_t>(++game.music_requests));
  game.gi.Write(WRITE_STRING, names ? names : "");
  game.gi.Multicast();
  return 0;
}

int n_PlayMusic(jass_state_t *state, const char *) {
  const char *names = jass_checkstring(state, 1);
  if (!game.gi.Write) return 0;
  begin_music(MUSIC_PLAY);
  G_WriteByte(0);                             // in order
  for (int i = 0; i < 4; i++) write_long(0);  // index, position, fade-in, played
  write_long(static_cast<int32_t>(++game.music_requests));
  game.gi.Write(WRITE_STRING, names ? names : "");
  game.gi.Multicast();
  return 0;
}

int n_StopMusic(jass_state_t *state, const char *) {
  bool fade = jass_checkboolean(state, 1);
  if (!game.gi.Write) return 0;
  begin_music(MUSIC_STOP);
  G_WriteByte(fade);
  game.gi.Multicast();
  return 0;
}

}  // namespace

const jh_native_t g_sound_natives[] = {
    {"PlaySound", n_PlaySound, "takes string soundName returns nothing"},
    {"SetMapMusic", n_SetMapMusic, "takes string musicName, boolean random, integer index returns nothing"},
    {"PlayMusic", n_PlayMusic, "takes string musicName returns nothing"},
    {"StopMusic", n_StopMusic, "takes boolean fadeOut returns nothing"},
    {nullptr, nullptr, nullptr},
};

bool G_SoundNotice(int32_t, int argc, const char *const *argv) {
  if (argc < 1 || !argv[0]) return false;
  if (strcmp(argv[0], "sound_event") == 0) {
    game.sound_notices++;
    return true;
  }
  if (strcmp(argv[0], "music_selected") == 0 || strcmp(argv[0], "music_finished") == 0 ||
      strcmp(argv[0], "music_snapshot") == 0) {
    game.music_notices++;
    return true;
  }
  return false;
}
