// The movie player's and the model cinematic's state, shared by their files
// and read by their tests.
#pragma once

#include <cstdint>

#include "client/sound/snd_media.h"
#include "common/api/renderer_api.h"

struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwsContext;

constexpr int MOVIE_QUEUE = 3;
constexpr int CINEMATIC_QUEUE = 8;

struct movie_picture_t {
  uint8_t *pixels;  // width x height x 4 bytes, RGBA
  int64_t time;     // ms from the movie's start
};

struct movie_state_t {
  uint8_t active;
  uint8_t music_held;
  char name[256];
  char path[256];
  uint32_t width, height;
  uint32_t start_time;  // ms
  uint8_t *picture;     // the current picture
  uint8_t shown;        // a picture has been shown
  snd_media_t media;
  AVCodecContext *video, *audio;
  AVPacket *packet;
  uint8_t holding;  // the packet waits for a full decoder
  AVFrame *video_frame, *audio_frame;
  SwsContext *scaler;
  snd_resampler_t resampler;
  int32_t video_index, audio_index;
  int64_t first_ms;  // INT64_MIN: none yet
  int64_t next_ms;   // predicted time of a picture without a timestamp
  int64_t frame_ms;
  movie_picture_t queue[MOVIE_QUEUE];
  int head, count;
  uint8_t input_ended, video_flushed, audio_flushed;
  uint8_t video_done, audio_done;  // the decoders gave their last frame
};
extern movie_state_t cl_movie;

struct model_cinematic_t {
  r_handle_t model;
  uint32_t sequence;
  uint32_t sequence_count;
  uint32_t camera_count;
  uint32_t duration;        // ms of the current sequence, at least 1
  uint32_t sequence_start;  // ms
  uint32_t last_draw;       // ms
  uint32_t generation;
  uint8_t active;
  uint8_t music_held;
};
extern model_cinematic_t cl_model_cinematic;
extern uint32_t cl_model_cinematic_generation;

struct cinematic_entry_t {
  uint8_t is_model;
  char name[256];
};
extern cinematic_entry_t cl_cinematic_queue[CINEMATIC_QUEUE];
extern uint32_t cl_cinematic_queue_count;

void CL_MovieClose();
bool CL_MoviePump();
void CL_MoviePresentFrames();
void CL_MovieUpdateVideo();
void CL_MovieDrawVideo();
// The picture's rectangle inside the screen's, keeping its shape against
// the window's pixel size.
ui_rect_t CL_MovieFit(ui_rect_t screen, uint32_t picture_w, uint32_t picture_h, uint32_t window_w, uint32_t window_h);
void CL_ModelCinematicClose();
