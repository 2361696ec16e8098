// The music player's state, shared by its files and read by its tests.
#pragma once

#include <cstdint>

#include "client/sound/snd_media.h"
#include "common/api/protocol.h"

struct AVCodecContext;
struct AVPacket;
struct AVFrame;

constexpr uint32_t MUSIC_PLAYLIST_NAMES = 32;
constexpr uint32_t MUSIC_NAME_SIZE = 256;
constexpr uint32_t MUSIC_PLAYLIST_TEXT = 2048;

// Fades of the music stream.
enum : uint32_t { FADE_NONE = 0, FADE_IN = 1, FADE_OUT = 2 };

struct music_playlist_t {
  char names[MUSIC_PLAYLIST_NAMES][MUSIC_NAME_SIZE];
  uint32_t count;
  uint8_t random;  // the next start picks a random track
  int32_t index;
  uint32_t played;  // bit (track mod 32): that track was started
};

// The playlist a thematic track interrupted.
struct music_snapshot_t {
  music_playlist_t playlist;
  uint32_t mode;
  int32_t position;  // ms
  uint32_t request;
  uint8_t stopped;
  uint8_t valid;
};

struct music_state_t {
  char map_playlist[MUSIC_PLAYLIST_TEXT];
  uint8_t map_random;
  int32_t map_index;
  uint32_t map_request;
  music_playlist_t playlist;
  music_snapshot_t snapshot;
  uint8_t switch_pending;  // at the next track end switch to the map playlist
  // The tracks of this list that could not play (bit = track), passed over
  // until a playlist of other names starts; whether the list's end was told.
  music_playlist_t failed_list;
  uint32_t failed;
  uint8_t dead_reported;
  uint32_t mode;
  uint32_t request;
  int32_t base_position;                   // ms where the track was started or sought to
  uint32_t music_volume, thematic_volume;  // 0..127
  uint8_t stopped, suspended, open;
  uint32_t fade_start, pause_clock;
  uint32_t fade_length;
  float fade_start_factor;
  uint32_t fade;
  uint8_t input_ended, decoder_flushed, decoding_ended;
  char current_name[MUSIC_NAME_SIZE];
  char path[MUSIC_NAME_SIZE];
  snd_media_t media;
  AVCodecContext *decoder;
  AVPacket *packet;
  AVFrame *frame;
  snd_resampler_t resampler;
  int32_t stream_index;
};
extern music_state_t cl_music;

uint32_t CL_MusicParsePlaylist(const char *text, music_playlist_t *playlist);
void CL_MusicApplyVolume();
void CL_MusicCloseTrack();
bool CL_MusicPumpDecoder();
void CL_MusicSeekDecoder(int32_t ms);
bool CL_MusicOpenTrack(const char *name);
// s_music is on.
bool CL_MusicEnabled();
// Stopped, suspended or switched off: the stream stays paused.
bool CL_MusicHeld();
void CL_MusicApplyPauseState();
// Hands a notification to the game as a client command (only in a game).
void CL_MusicSendCommand(const char *text);
