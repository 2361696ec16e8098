// FFmpeg over the engine's file system: a demuxer reads one game file
// through the file system's stream and nothing else (no URL, no other
// file, only the listed demuxers), for music and movies alike.
#pragma once

#include <cstdint>

#include "common/files/fs.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct SwrContext;

// Demuxers music may use, and movies.
extern const char *const S_MUSIC_FORMATS;
extern const char *const S_MOVIE_FORMATS;
// The largest picture a movie may have, each side.
constexpr int S_MAX_PICTURE_SIDE = 4096;

struct snd_media_t {
  fs_stream_t stream;
  uint64_t position;
  AVIOContext *io;
  AVFormatContext *format;
};

// Once per process: FFmpeg prints errors only.
void S_MediaInit();
enum media_open_t { MEDIA_OPENED = 0, MEDIA_MISSING = 1, MEDIA_UNREADABLE = 2, MEDIA_REFUSED = 3 };
// Opens a game file (after the path check) with one of the demuxers in the
// comma-separated list and reads its stream information. On failure the
// media is closed again; only a refused path is printed.
media_open_t S_MediaOpen(snd_media_t *media, const char *name, const char *formats);
void S_MediaClose(snd_media_t *media);
// Opens a decoder for one stream; null when it has none or it fails.
AVCodecContext *S_MediaOpenDecoder(const AVStream *stream);

// Decoded audio brought to interleaved 16-bit stereo at the mixing rate;
// made on the first frame from that frame's layout, format and rate.
struct snd_resampler_t {
  SwrContext *context;
  int rate;
  int16_t *buffer;
  int capacity;  // frames
};
// The frames converted into the resampler's buffer, or -1 when the frame
// cannot be converted.
int S_ResampleFrame(snd_resampler_t *resampler, const AVFrame *frame);
// Drops the conversion (its next frame makes a new one); keeps the buffer.
void S_ResamplerReset(snd_resampler_t *resampler);
void S_ResamplerFree(snd_resampler_t *resampler);
