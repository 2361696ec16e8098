// Movies: a video file of the game data decoded with FFmpeg on the main
// thread, three pictures ahead, each shown when its time comes, fitted to
// the window keeping its shape; its sound goes to the movie stream slot.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "client/sound/cl_movie_local.h"
#include "client/sound/snd_local.h"

movie_state_t cl_movie;

constexpr int MOVIE_PACKETS_PER_UPDATE = 128;
constexpr uint32_t MOVIE_AUDIO_AHEAD = 44100;  // one second
constexpr int64_t NO_TIME = INT64_MIN;

static void FreePictures() {
  for (auto &slot : cl_movie.queue) {
    free(slot.pixels);
    slot = movie_picture_t{};
  }
  free(cl_movie.picture);
  cl_movie.picture = nullptr;
}

void CL_MovieClose() {
  if (!cl_movie.active && !cl_movie.media.format) return;
  if (S_Ready()) S_StreamStop(STREAM_MOVIE);
  if (cl_movie.music_held) CL_MusicResumeFromSuspend();
  if (re.DrawRawFrame) re.DrawRawFrame(nullptr, 0, 0, ui_rect_t{});
  av_packet_free(&cl_movie.packet);
  av_frame_free(&cl_movie.video_frame);
  av_frame_free(&cl_movie.audio_frame);
  avcodec_free_context(&cl_movie.video);
  avcodec_free_context(&cl_movie.audio);
  sws_freeContext(cl_movie.scaler);
  S_ResamplerFree(&cl_movie.resampler);
  FreePictures();
  S_MediaClose(&cl_movie.media);
  cl_movie = movie_state_t{};
  cl_movie.video_index = cl_movie.audio_index = -1;
}

// The first picture fixes the size: the queue's buffers and the current
// picture, sized in 64 bits and capped.
static bool SetUpPictures(const AVFrame *frame) {
  if (frame->width < 1 || frame->height < 1 || frame->width > S_MAX_PICTURE_SIDE || frame->height > S_MAX_PICTURE_SIDE)
    return false;
  cl_movie.width = static_cast<uint32_t>(frame->width);
  cl_movie.height = static_cast<uint32_t>(frame->height);
  size_t bytes = static_cast<size_t>(static_cast<uint64_t>(cl_movie.width) * cl_movie.height * 4);
  for (auto &slot : cl_movie.queue)
    if (!(slot.pixels = static_cast<uint8_t *>(calloc(1, bytes)))) return false;
  cl_movie.picture = static_cast<uint8_t *>(calloc(1, bytes));
  return cl_movie.picture != nullptr;
}

static bool TakePicture(AVFrame *frame) {
  if (!cl_movie.picture && !SetUpPictures(frame)) return false;
  // Later pictures of another size are scaled to the first one's.
  cl_movie.scaler =
      sws_getCachedContext(cl_movie.scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                           static_cast<int>(cl_movie.width), static_cast<int>(cl_movie.height), AV_PIX_FMT_RGBA,
                           SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!cl_movie.scaler) return false;
  movie_picture_t &slot = cl_movie.queue[(cl_movie.head + cl_movie.count) % MOVIE_QUEUE];
  uint8_t *planes[4] = {slot.pixels, nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(cl_movie.width * 4), 0, 0, 0};
  if (sws_scale(cl_movie.scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0) return false;
  int64_t time = cl_movie.next_ms;
  if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
    AVRational base = cl_movie.media.format->streams[cl_movie.video_index]->time_base;
    int64_t ms = av_rescale_q(frame->best_effort_timestamp, base, AVRational{1, 1000});
    if (cl_movie.first_ms == NO_TIME) cl_movie.first_ms = ms;
    time = ms - cl_movie.first_ms;
    if (time < 0) time = 0;
  }
  slot.time = time;
  cl_movie.next_ms = time + cl_movie.frame_ms;
  cl_movie.count++;
  return true;
}

static bool DrainVideo() {
  while (cl_movie.count < MOVIE_QUEUE && !cl_movie.video_done) {
    int r = avcodec_receive_frame(cl_movie.video, cl_movie.video_frame);
    if (r == AVERROR(EAGAIN)) return true;
    if (r == AVERROR_EOF) {
      cl_movie.video_done = 1;
      return true;
    }
    if (r < 0) return false;
    bool ok = TakePicture(cl_movie.video_frame);
    av_frame_unref(cl_movie.video_frame);
    if (!ok) return false;
  }
  return true;
}

static bool TakeSound(const AVFrame *frame) {
  int got = S_ResampleFrame(&cl_movie.resampler, frame);
  if (got < 0) return false;
  S_StreamSamples(STREAM_MOVIE, cl_movie.resampler.buffer, static_cast<uint32_t>(got));
  return true;
}

static bool DrainAudio() {
  if (!cl_movie.audio) return true;
  while (!cl_movie.audio_done && S_StreamBufferedFrames(STREAM_MOVIE) < MOVIE_AUDIO_AHEAD) {
    int r = avcodec_receive_frame(cl_movie.audio, cl_movie.audio_frame);
    if (r == AVERROR(EAGAIN)) return true;
    if (r == AVERROR_EOF) {
      cl_movie.audio_done = 1;
      return true;
    }
    if (r < 0) return false;
    bool ok = TakeSound(cl_movie.audio_frame);
    av_frame_unref(cl_movie.audio_frame);
    if (!ok) return false;
  }
  return true;
}

// Enough is decoded: a picture, and with sound either a second of it or a
// full picture queue.
static bool Enough() {
  if (cl_movie.count < 1) return false;
  if (!cl_movie.audio) return true;
  return S_StreamBufferedFrames(STREAM_MOVIE) >= MOVIE_AUDIO_AHEAD || cl_movie.count >= MOVIE_QUEUE;
}

// Hands the held packet to its decoder; false on a decoder error, and the
// packet stays held while the decoder is full for now.
static bool SendHeld() {
  if (!cl_movie.holding) return true;
  AVCodecContext *decoder = cl_movie.packet->stream_index == cl_movie.video_index ? cl_movie.video : cl_movie.audio;
  int r = avcodec_send_packet(decoder, cl_movie.packet);
  if (r == AVERROR(EAGAIN)) return true;
  av_packet_unref(cl_movie.packet);
  cl_movie.holding = 0;
  return r >= 0;
}

bool CL_MoviePump() {
  if (!DrainVideo() || !DrainAudio() || !SendHeld()) return false;
  for (int n = 0; n < MOVIE_PACKETS_PER_UPDATE && !cl_movie.input_ended && !cl_movie.holding && !Enough(); n++) {
    int r = av_read_frame(cl_movie.media.format, cl_movie.packet);
    if (r < 0) {
      cl_movie.input_ended = 1;
      break;
    }
    int index = cl_movie.packet->stream_index;
    if (index != cl_movie.video_index && (index != cl_movie.audio_index || !cl_movie.audio)) {
      av_packet_unref(cl_movie.packet);
      continue;
    }
    cl_movie.holding = 1;
    if (!SendHeld() || !DrainVideo() || !DrainAudio()) return false;
  }
  if (cl_movie.input_ended && !cl_movie.holding) {
    if (!cl_movie.video_flushed) {
      cl_movie.video_flushed = 1;
      avcodec_send_packet(cl_movie.video, nullptr);
    }
    if (cl_movie.audio && !cl_movie.audio_flushed) {
      cl_movie.audio_flushed = 1;
      avcodec_send_packet(cl_movie.audio, nullptr);
    }
  }
  return DrainVideo() && DrainAudio();
}

void CL_MoviePresentFrames() {
  uint32_t elapsed = S_Milliseconds() - cl_movie.start_time;
  while (cl_movie.count > 0) {
    movie_picture_t &head = cl_movie.queue[cl_movie.head];
    if (cl_movie.shown && static_cast<int64_t>(elapsed) < head.time) break;
    memcpy(cl_movie.picture, head.pixels,
           static_cast<size_t>(static_cast<uint64_t>(cl_movie.width) * cl_movie.height * 4));
    cl_movie.shown = 1;
    cl_movie.head = (cl_movie.head + 1) % MOVIE_QUEUE;
    cl_movie.count--;
  }
}

static int64_t FrameTime(const AVStream *stream) {
  AVRational rate = stream->avg_frame_rate;
  if (rate.num >= 1 && rate.den >= 1) {
    int64_t ms = (1000ll * rate.den + rate.num / 2) / rate.num;
    return ms >= 1 ? ms : 1;
  }
  return 40;
}

bool CL_PlayMovie(const char *name) {
  if (!name || !name[0]) return false;
  CL_MovieClose();
  cl_movie = movie_state_t{};
  snprintf(cl_movie.name, sizeof(cl_movie.name), "%s", name);
  snprintf(cl_movie.path, sizeof(cl_movie.path), "%s", name);
  cl_movie.video_index = cl_movie.audio_index = -1;
  cl_movie.first_ms = NO_TIME;
  char shown[256];
  S_PrintableName(name, shown, sizeof(shown));
  media_open_t opened = S_MediaOpen(&cl_movie.media, name, S_MOVIE_FORMATS);
  if (opened != MEDIA_OPENED) {
    CON_printf(opened == MEDIA_UNREADABLE ? "Unable to open movie: %s\n" : "Movie not found: %s\n", shown);
    CL_MovieClose();
    return false;
  }
  AVFormatContext *format = cl_movie.media.format;
  int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video >= 0) cl_movie.video = S_MediaOpenDecoder(format->streams[video]);
  if (!cl_movie.video) {
    CON_printf("Movie has no supported video stream: %s\n", shown);
    CL_MovieClose();
    return false;
  }
  cl_movie.video_index = video;
  int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
  if (audio >= 0 && (cl_movie.audio = S_MediaOpenDecoder(format->streams[audio]))) cl_movie.audio_index = audio;
  cl_movie.packet = av_packet_alloc();
  cl_movie.video_frame = av_frame_alloc();
  cl_movie.audio_frame = av_frame_alloc();
  if (!cl_movie.packet || !cl_movie.video_frame || !cl_movie.audio_frame) {
    CL_MovieClose();
    return false;
  }
  cl_movie.frame_ms = FrameTime(format->streams[video]);
  if (!CL_MusicIsSuspended()) {
    CL_MusicSuspend();
    cl_movie.music_held = CL_MusicIsSuspended();
  }
  S_StopAllSounds();
  S_StreamStart(STREAM_MOVIE);
  cl_movie.start_time = S_Milliseconds();
  cl_movie.active = 1;
  if (!CL_MoviePump() || cl_movie.count == 0) {
    CON_printf("Unable to decode movie: %s\n", shown);
    CL_MovieClose();
    return false;
  }
  CL_MoviePresentFrames();
  return true;
}

void CL_MovieUpdateVideo() {
  if (!cl_movie.active) return;
  CL_MoviePresentFrames();
  if (!CL_MoviePump()) {
    char shown[256];
    S_PrintableName(cl_movie.name, shown, sizeof(shown));
    CON_printf("Movie decode failed: %s\n", shown);
    CL_MovieClose();
    return;
  }
  CL_MoviePresentFrames();
  bool sound_left = cl_movie.audio && (!cl_movie.audio_done || S_StreamBufferedFrames(STREAM_MOVIE) > 0);
  if (cl_movie.input_ended && cl_movie.video_done && cl_movie.count == 0 && !sound_left) CL_MovieClose();
}

// The picture inside the screen rectangle, keeping its shape against the
// window's: letterboxed when wider, pillarboxed when narrower.
ui_rect_t CL_MovieFit(ui_rect_t screen, uint32_t picture_w, uint32_t picture_h, uint32_t window_w, uint32_t window_h) {
  if (!picture_w || !picture_h || !window_w || !window_h) return screen;
  double picture = static_cast<double>(picture_w) / picture_h, window = static_cast<double>(window_w) / window_h;
  ui_rect_t r = screen;
  if (picture > window) {
    r.h = static_cast<float>(screen.h * window / picture);
    r.y = screen.y + (screen.h - r.h) / 2;
  } else {
    r.w = static_cast<float>(screen.w * picture / window);
    r.x = screen.x + (screen.w - r.w) / 2;
  }
  return r;
}

void CL_MovieDrawVideo() {
  if (!cl_movie.active || !re.ScreenRect || !re.FillRect) return;
  ui_rect_t screen = re.ScreenRect();
  re.FillRect(screen, 0xff000000u);
  if (!cl_movie.shown || !re.DrawRawFrame) return;
  uint64_t drawable = re.DrawableSize ? re.DrawableSize() : 0;
  ui_rect_t rect = CL_MovieFit(screen, cl_movie.width, cl_movie.height, static_cast<uint32_t>(drawable),
                               static_cast<uint32_t>(drawable >> 32));
  re.DrawRawFrame(cl_movie.picture, cl_movie.width, cl_movie.height, rect);
}
