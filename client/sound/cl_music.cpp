// Music: one track at a time from a playlist (the map's, an explicit one, a
// thematic one that gives the playlist back afterwards, or the menu's),
// decoded with FFmpeg on the main thread into the music stream slot, with
// fades, and the game told what plays through client commands.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "client/sound/cl_music_local.h"
#include "client/sound/snd_local.h"
#include "common/core/cvar.h"

music_state_t cl_music;
static cvar_t *s_music, *s_musicvolume;

constexpr uint32_t MUSIC_STOP_FADE_MS = 2000;

bool CL_MusicEnabled() { return !s_music || s_music->value != 0; }

// ---------------------------------------------------------------------------
// Playlists.

uint32_t CL_MusicParsePlaylist(const char *text, music_playlist_t *playlist) {
  playlist->count = 0;
  for (const char *p = text ? text : ""; *p && playlist->count < MUSIC_PLAYLIST_NAMES;) {
    const char *end = p;
    while (*end && *end != ';' && *end != ',') end++;
    const char *a = p, *b = end;
    while (a < b && (*a == ' ' || *a == '\t' || *a == '\r' || *a == '\n')) a++;
    while (b > a && (b[-1] == ' ' || b[-1] == '\t' || b[-1] == '\r' || b[-1] == '\n')) b--;
    if (b > a) {
      size_t n = static_cast<size_t>(b - a);
      if (n > MUSIC_NAME_SIZE - 1) n = MUSIC_NAME_SIZE - 1;
      memcpy(playlist->names[playlist->count], a, n);
      playlist->names[playlist->count][n] = 0;
      playlist->count++;
    }
    p = *end ? end + 1 : end;
  }
  return playlist->count;
}

// ---------------------------------------------------------------------------
// Notifications to the game.

int32_t CL_MusicPosition() {
  if (!cl_music.open) return cl_music.base_position;
  uint64_t ms = S_StreamPlayedFrames(STREAM_MUSIC) * 1000 / MIX_RATE + static_cast<uint64_t>(cl_music.base_position);
  return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

static void SendSelected() {
  if (!cl_music.request) return;
  char text[128];
  snprintf(text, sizeof(text), "music_selected %u %u %ld %u", cl_music.request,
           static_cast<uint32_t>(cl_music.playlist.index), static_cast<long>(CL_MusicPosition()),
           cl_music.playlist.played);
  CL_MusicSendCommand(text);
}

static void SendFinished(uint32_t request) {
  if (!request) return;
  char text[64];
  snprintf(text, sizeof(text), "music_finished %u", request);
  CL_MusicSendCommand(text);
}

// A track that could not play is not opened again, and says so again, for
// as long as the playlist holds the same names: a list of such tracks would
// otherwise be reopened in every frame.
static void NotePlaylist() {
  const music_playlist_t &list = cl_music.playlist;
  bool same = list.count == cl_music.failed_list.count;
  for (uint32_t i = 0; same && i < list.count; i++) same = strcmp(list.names[i], cl_music.failed_list.names[i]) == 0;
  if (same) return;
  cl_music.failed_list = list;
  cl_music.failed = 0;
  cl_music.dead_reported = 0;
}

static void MarkFailed(uint32_t track) { cl_music.failed |= 1u << (track % 32); }

static bool StartAvailableTrack(int32_t start, int32_t position, bool skip_played, bool notify) {
  uint32_t count = cl_music.playlist.count;
  if (count == 0) return false;
  if (start < 0) start = 0;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t candidate = (static_cast<uint32_t>(start) + i) % count;
    if (skip_played && (cl_music.playlist.played & (1u << (candidate % 32)))) continue;
    if (cl_music.failed & (1u << (candidate % 32))) continue;
    CL_MusicCloseTrack();
    if (!CL_MusicOpenTrack(cl_music.playlist.names[candidate])) {
      MarkFailed(candidate);
      CL_MusicCloseTrack();
      continue;
    }
    S_StreamStart(STREAM_MUSIC);
    cl_music.base_position = 0;
    cl_music.open = 1;
    if (cl_music.fade == FADE_IN) cl_music.fade_start = S_Milliseconds();
    CL_MusicApplyVolume();
    CL_MusicApplyPauseState();
    if (position > 0 && i == 0) CL_MusicSeekDecoder(position);
    if (!cl_music.stopped && !cl_music.suspended && !CL_MusicPumpDecoder()) {
      MarkFailed(candidate);
      CL_MusicCloseTrack();
      continue;
    }
    cl_music.playlist.played |= 1u << (candidate % 32);
    cl_music.playlist.index = static_cast<int32_t>(candidate);
    cl_music.playlist.random = 0;
    if (notify) SendSelected();
    return true;
  }
  uint32_t all = count >= 32 ? ~0u : (1u << count) - 1;
  if ((cl_music.failed & all) == all && !cl_music.dead_reported) {
    fprintf(stderr, "[sound] no track of the playlist can play: the music stops\n");
    cl_music.dead_reported = 1;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Modes.

static bool StartPlaylist(const char *text, bool random, int32_t index, uint32_t mode, int32_t position,
                          int32_t fade_in, uint32_t played, uint32_t request, bool notify) {
  CL_MusicCloseTrack();
  cl_music.request = request;
  cl_music.mode = mode;
  cl_music.stopped = 0;
  cl_music.fade = fade_in > 0 ? FADE_IN : FADE_NONE;
  cl_music.fade_length = fade_in > 0 ? static_cast<uint32_t>(fade_in) : 0;
  cl_music.fade_start_factor = 1.0f;
  cl_music.fade_start = S_Milliseconds();
  if (CL_MusicParsePlaylist(text, &cl_music.playlist) == 0) return false;
  NotePlaylist();
  cl_music.playlist.random = random;
  cl_music.playlist.played = played;
  cl_music.playlist.index = index > 0 ? index : 0;
  uint32_t count = cl_music.playlist.count;
  int32_t first = random ? rand() % static_cast<int32_t>(count)
                         : (static_cast<uint32_t>(cl_music.playlist.index) < count ? cl_music.playlist.index : 0);
  return StartAvailableTrack(first, position > 0 ? position : 0, false, notify);
}

// Nothing plays any more.
static void StopEverything() {
  CL_MusicCloseTrack();
  cl_music.mode = MUSIC_MODE_NONE;
  cl_music.request = 0;
  cl_music.stopped = 0;
  cl_music.fade = FADE_NONE;
  cl_music.playlist = music_playlist_t{};
}

static bool StartMap(bool notify) {
  if (!cl_music.map_playlist[0]) return false;
  return StartPlaylist(cl_music.map_playlist, cl_music.map_random, cl_music.map_index, MUSIC_MODE_MAP, 0, 0, 0,
                       cl_music.map_request, notify);
}

// After the music of a request ends: the map playlist if there is one, else
// silence; the game hears that the old request finished and what follows.
static void FallBackToMap(uint32_t finished, bool notify) {
  cl_music.switch_pending = 0;
  bool playing = StartMap(false);
  if (!playing) StopEverything();
  if (!notify) return;
  SendFinished(finished);
  if (playing) SendSelected();
}

static void FinishExplicit() {
  if (cl_music.mode != MUSIC_MODE_EXPLICIT) return;
  FallBackToMap(cl_music.request, true);
}

static void FinishThematic(bool notify) {
  if (cl_music.mode != MUSIC_MODE_THEMATIC) return;
  music_snapshot_t snapshot = cl_music.snapshot;
  cl_music.snapshot = music_snapshot_t{};
  uint32_t finished = cl_music.request;
  bool playing = false;
  if (snapshot.valid && snapshot.mode && snapshot.playlist.count) {
    CL_MusicCloseTrack();
    cl_music.playlist = snapshot.playlist;
    NotePlaylist();
    cl_music.fade = FADE_NONE;
    cl_music.stopped = snapshot.stopped;
    cl_music.mode = snapshot.mode;
    cl_music.request = snapshot.request;
    playing = StartAvailableTrack(snapshot.playlist.index, snapshot.position, false, false);
  }
  if (!playing) {
    FallBackToMap(finished, notify);
    return;
  }
  if (!notify) return;
  SendFinished(finished);
  SendSelected();
}

static void AdvancePlaylist() {
  if (cl_music.fade == FADE_IN) cl_music.fade = FADE_NONE;
  uint32_t next =
      cl_music.playlist.count ? (static_cast<uint32_t>(cl_music.playlist.index) + 1) % cl_music.playlist.count : 0;
  switch (cl_music.mode) {
    case MUSIC_MODE_THEMATIC:
      FinishThematic(true);
      break;
    case MUSIC_MODE_EXPLICIT:
      if (!StartAvailableTrack(static_cast<int32_t>(next), 0, true, true)) FinishExplicit();
      break;
    case MUSIC_MODE_MAP:
      if (cl_music.switch_pending) {
        uint32_t finished = cl_music.request;
        cl_music.switch_pending = 0;
        bool playing = StartMap(false);
        if (!playing) StopEverything();
        SendFinished(finished);
        if (playing) SendSelected();
        break;
      }
      [[fallthrough]];
    case MUSIC_MODE_MENU:
      if (!StartAvailableTrack(static_cast<int32_t>(next), 0, false, true)) {
        // No track of the list can play any more: the music stops, and the
        // game hears that it ended.
        uint32_t finished = cl_music.request;
        StopEverything();
        SendFinished(finished);
      }
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Volume and fades.

void CL_MusicApplyVolume() {
  uint32_t v = cl_music.mode == MUSIC_MODE_THEMATIC ? cl_music.thematic_volume : cl_music.music_volume;
  float target = v / 127.0f;
  if (target > 1) target = 1;
  float user = s_musicvolume ? s_musicvolume->value : 1.0f;
  if (!(user >= 0)) user = 0;
  if (user > 1) user = 1;
  target *= user;
  float factor = 1;
  if (cl_music.fade != FADE_NONE) {
    uint32_t elapsed = S_Milliseconds() - cl_music.fade_start;
    if (static_cast<int32_t>(elapsed) < 0) elapsed = 0;
    float t = cl_music.fade_length ? static_cast<float>(elapsed) / static_cast<float>(cl_music.fade_length) : 1;
    if (cl_music.fade == FADE_IN) {
      factor = t < 1 ? t : 1;
    } else {
      factor = (1 - t) * cl_music.fade_start_factor;
      if (factor < 0) factor = 0;
    }
    if (t >= 1) {
      if (cl_music.fade == FADE_OUT) {
        cl_music.fade = FADE_NONE;
        S_StreamSetVolume(STREAM_MUSIC, 0);
        cl_music.stopped = 1;
        S_StreamSetPaused(STREAM_MUSIC, true);
        return;
      }
      cl_music.fade = FADE_NONE;
      factor = 1;
    }
  }
  S_StreamSetVolume(STREAM_MUSIC, target * factor);
}

// ---------------------------------------------------------------------------
// Entries.

void CL_MusicInit() {
  s_music = Cvar_Get("s_music", "1", CVAR_ARCHIVE | CVAR_UI);
  s_musicvolume = Cvar_Get("s_musicvolume", "1", CVAR_ARCHIVE | CVAR_UI);
  CL_MusicCloseTrack();
  cl_music = music_state_t{};
  cl_music.music_volume = cl_music.thematic_volume = 127;
  cl_music.stream_index = -1;
}

void CL_MusicReset() {
  CL_MusicCloseTrack();
  uint32_t music_volume = cl_music.music_volume, thematic_volume = cl_music.thematic_volume;
  cl_music = music_state_t{};
  cl_music.music_volume = music_volume;
  cl_music.thematic_volume = thematic_volume;
  cl_music.stream_index = -1;
}

void CL_MusicShutdown() {
  CL_MusicCloseTrack();
  cl_music = music_state_t{};
  cl_music.stream_index = -1;
}

void CL_MusicUpdate() {
  if (cl_music.mode == MUSIC_MODE_NONE) return;
  uint32_t now = S_Milliseconds();
  if (CL_MusicHeld()) {
    // A fade waits while the music is held.
    if (cl_music.fade != FADE_NONE) cl_music.fade_start += now - cl_music.pause_clock;
    cl_music.pause_clock = now;
    CL_MusicApplyVolume();
    S_StreamSetPaused(STREAM_MUSIC, true);
    return;
  }
  cl_music.pause_clock = now;
  CL_MusicApplyVolume();
  if (cl_music.stopped) return;  // a fade-out just ended
  S_StreamSetPaused(STREAM_MUSIC, false);
  if (!cl_music.open) return;
  bool ok = CL_MusicPumpDecoder();
  if (!ok || (cl_music.decoding_ended && S_StreamBufferedFrames(STREAM_MUSIC) == 0)) {
    // A track that broke, or ended before it gave a single sample, cannot
    // play.
    if (!ok || (S_StreamPlayedFrames(STREAM_MUSIC) == 0 && cl_music.base_position == 0))
      MarkFailed(static_cast<uint32_t>(cl_music.playlist.index));
    if (cl_music.fade != FADE_OUT) AdvancePlaylist();
  }
}

void CL_MusicSetMap(const char *playlist, bool random, int32_t index, uint32_t request) {
  uint32_t previous = cl_music.map_request;
  snprintf(cl_music.map_playlist, sizeof(cl_music.map_playlist), "%s", playlist ? playlist : "");
  cl_music.map_random = random;
  cl_music.map_index = index > 0 ? index : 0;
  cl_music.map_request = request;
  switch (cl_music.mode) {
    case MUSIC_MODE_MAP:
      cl_music.switch_pending = request != 0 && request != cl_music.request;
      break;
    case MUSIC_MODE_THEMATIC:
      if (cl_music.snapshot.valid && cl_music.snapshot.mode == MUSIC_MODE_MAP)
        cl_music.switch_pending = request != 0 && request != cl_music.snapshot.request;
      break;
    case MUSIC_MODE_MENU:
      cl_music.switch_pending = 0;
      if (!StartMap(true)) StopEverything();
      break;
    case MUSIC_MODE_NONE: {
      bool quiet = previous != 0 && previous != request;
      bool playing = StartMap(!quiet);
      if (!playing) StopEverything();
      if (quiet) {
        SendFinished(previous);
        if (playing) SendSelected();
      }
      break;
    }
    default:
      break;  // explicit or thematic: the map playlist follows later
  }
}

void CL_MusicClearMap() {
  bool had = cl_music.map_playlist[0] || cl_music.map_request;
  uint32_t previous = cl_music.map_request;
  cl_music.map_playlist[0] = 0;
  cl_music.map_request = 0;
  if (!had) return;
  if (cl_music.mode == MUSIC_MODE_MAP ||
      (cl_music.mode == MUSIC_MODE_THEMATIC && cl_music.snapshot.valid && cl_music.snapshot.mode == MUSIC_MODE_MAP))
    cl_music.switch_pending = 1;
  else if (cl_music.mode == MUSIC_MODE_NONE)
    SendFinished(previous);
}

void CL_MusicPlay(const char *playlist, bool random, int32_t index, int32_t position, int32_t fade_in, uint32_t played,
                  uint32_t request) {
  cl_music.snapshot = music_snapshot_t{};
  cl_music.switch_pending = 0;
  if (!StartPlaylist(playlist, random, index, MUSIC_MODE_EXPLICIT, position, fade_in, played, request, true))
    FinishExplicit();
}

void CL_MusicPlayThematic(const char *playlist, int32_t index, int32_t position, uint32_t request) {
  if (cl_music.mode != MUSIC_MODE_THEMATIC) {
    cl_music.snapshot = music_snapshot_t{};
    if (cl_music.mode && cl_music.playlist.count && cl_music.request) {
      music_snapshot_t &snap = cl_music.snapshot;
      snap.playlist = cl_music.playlist;
      snap.mode = cl_music.mode;
      snap.position = CL_MusicPosition();
      snap.request = cl_music.request;
      snap.stopped = cl_music.stopped;
      snap.valid = 1;
    }
  }
  bool playing = StartPlaylist(playlist, false, index, MUSIC_MODE_THEMATIC, position, 0, 0, request, true);
  const music_snapshot_t &snap = cl_music.snapshot;
  if (request && snap.valid && snap.request) {
    char text[160];
    snprintf(text, sizeof(text), "music_snapshot %u %u %u %ld %u", request, snap.request,
             static_cast<uint32_t>(snap.playlist.index), static_cast<long>(snap.position), snap.playlist.played);
    CL_MusicSendCommand(text);
  }
  if (!playing) FinishThematic(true);
}

void CL_MusicEndThematic() { FinishThematic(false); }

void CL_MusicPlayMenu(const char *playlist) {
  music_playlist_t names;
  if (CL_MusicParsePlaylist(playlist, &names) == 0) {
    CL_MusicStopMenu();
    return;
  }
  if (cl_music.mode == MUSIC_MODE_MENU && names.count == cl_music.playlist.count) {
    bool same = true;
    for (uint32_t i = 0; i < names.count && same; i++) same = strcmp(names.names[i], cl_music.playlist.names[i]) == 0;
    if (same) return;
  }
  cl_music.snapshot = music_snapshot_t{};
  cl_music.switch_pending = 0;
  StartPlaylist(playlist, false, 0, MUSIC_MODE_MENU, 0, 0, 0, 0, false);
}

void CL_MusicStopMenu() {
  if (cl_music.mode != MUSIC_MODE_MENU) return;
  StopEverything();
}

void CL_MusicStop(bool fade) {
  if (cl_music.mode == MUSIC_MODE_NONE) return;
  if (fade && cl_music.fade == FADE_OUT) return;
  if (fade && !cl_music.stopped && cl_music.open) {
    float factor = 1.0f;
    if (cl_music.fade == FADE_IN && cl_music.fade_length) {
      float t = static_cast<float>(S_Milliseconds() - cl_music.fade_start) / static_cast<float>(cl_music.fade_length);
      factor = t < 1 ? (t > 0 ? t : 0) : 1;
    }
    cl_music.fade = FADE_OUT;
    cl_music.fade_start_factor = factor;
    cl_music.fade_length = MUSIC_STOP_FADE_MS;
    cl_music.fade_start = S_Milliseconds();
    return;
  }
  cl_music.fade = FADE_NONE;
  cl_music.stopped = 1;
  S_StreamSetPaused(STREAM_MUSIC, true);
}

void CL_MusicResume() {
  if (cl_music.mode == MUSIC_MODE_NONE || !cl_music.open) return;
  cl_music.stopped = 0;
  cl_music.fade = FADE_NONE;
  CL_MusicApplyVolume();
  S_StreamSetPaused(STREAM_MUSIC, cl_music.suspended || !CL_MusicEnabled());
}

static uint32_t ClampVolume(int32_t v) { return v < 0 ? 0 : (v > 127 ? 127 : static_cast<uint32_t>(v)); }

void CL_MusicSetVolume(int32_t volume) {
  cl_music.music_volume = ClampVolume(volume);
  if (cl_music.mode != MUSIC_MODE_THEMATIC) CL_MusicApplyVolume();
}

void CL_MusicSetThematicVolume(int32_t volume) {
  cl_music.thematic_volume = ClampVolume(volume);
  if (cl_music.mode == MUSIC_MODE_THEMATIC) CL_MusicApplyVolume();
}

void CL_MusicSetPosition(int32_t ms) { CL_MusicSeekDecoder(ms); }

void CL_MusicSetThematicPosition(int32_t ms) {
  if (cl_music.mode == MUSIC_MODE_THEMATIC) CL_MusicSeekDecoder(ms);
}

void CL_MusicSuspend() {
  if (cl_music.mode == MUSIC_MODE_NONE || cl_music.suspended) return;
  cl_music.pause_clock = S_Milliseconds();
  cl_music.suspended = 1;
  S_StreamSetPaused(STREAM_MUSIC, true);
}

void CL_MusicResumeFromSuspend() {
  if (!cl_music.suspended) return;
  cl_music.suspended = 0;
  if (!cl_music.stopped) CL_MusicApplyVolume();
  S_StreamSetPaused(STREAM_MUSIC, cl_music.stopped || !CL_MusicEnabled());
}

bool CL_MusicIsSuspended() { return cl_music.suspended != 0; }
uint32_t CL_MusicMode() { return cl_music.mode; }
const char *CL_MusicCurrentName() { return cl_music.current_name; }

// ---------------------------------------------------------------------------
// svc_music.

static int32_t ReadMs(sizebuf_t *message) {
  uint32_t value = static_cast<uint32_t>(MSG_ReadLong(message));
  return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// Fixed bytes each sub-command carries before its string, if any.
static uint32_t FixedBytes(int command) {
  switch (command) {
    case MUSIC_PLAYLIST:
      return 9;
    case MUSIC_PLAY:
      return 21;
    case MUSIC_STOP:
      return 1;
    case MUSIC_THEMATIC:
      return 12;
    case MUSIC_VOLUME:
    case MUSIC_POSITION:
    case MUSIC_THEMATIC_VOLUME:
    case MUSIC_THEMATIC_POSITION:
      return 4;
    default:
      return 0;
  }
}

void CL_ParseMusic(sizebuf_t *message) {
  char playlist[MUSIC_PLAYLIST_TEXT];
  int command = MSG_ReadByte(message);
  if (MSG_Remaining(message) < FixedBytes(command)) {
    // A cut payload would act on zeros: the rest of the message is dropped.
    fprintf(stderr, "CL_ParseMusic: truncated sub-command %d\n", command);
    CL_Abandon(message);
    return;
  }
  switch (command) {
    case MUSIC_PLAYLIST: {
      bool random = MSG_ReadByte(message) != 0;
      int32_t index = ReadMs(message);
      uint32_t request = static_cast<uint32_t>(MSG_ReadLong(message));
      MSG_ReadStringN(message, playlist, sizeof(playlist));
      CL_MusicSetMap(playlist, random, index, request);
      break;
    }
    case MUSIC_CLEAR:
      CL_MusicClearMap();
      break;
    case MUSIC_PLAY: {
      bool random = MSG_ReadByte(message) != 0;
      int32_t index = ReadMs(message);
      int32_t position = ReadMs(message);
      int32_t fade_in = ReadMs(message);
      uint32_t played = static_cast<uint32_t>(MSG_ReadLong(message));
      uint32_t request = static_cast<uint32_t>(MSG_ReadLong(message));
      MSG_ReadStringN(message, playlist, sizeof(playlist));
      CL_MusicPlay(playlist, random, index, position, fade_in, played, request);
      break;
    }
    case MUSIC_STOP:
      CL_MusicStop(MSG_ReadByte(message) > 0);
      break;
    case MUSIC_RESUME:
      CL_MusicResume();
      break;
    case MUSIC_THEMATIC: {
      int32_t index = ReadMs(message);
      int32_t position = ReadMs(message);
      uint32_t request = static_cast<uint32_t>(MSG_ReadLong(message));
      MSG_ReadStringN(message, playlist, sizeof(playlist));
      CL_MusicPlayThematic(playlist, index, position, request);
      break;
    }
    case MUSIC_END_THEMATIC:
      CL_MusicEndThematic();
      break;
    case MUSIC_VOLUME:
      CL_MusicSetVolume(ReadMs(message));
      break;
    case MUSIC_POSITION:
      CL_MusicSetPosition(ReadMs(message));
      break;
    case MUSIC_THEMATIC_VOLUME:
      CL_MusicSetThematicVolume(ReadMs(message));
      break;
    case MUSIC_THEMATIC_POSITION:
      CL_MusicSetThematicPosition(ReadMs(message));
      break;
    default:
      CL_Abandon(message);
      break;
  }
}
