// The music player's decoder: a track opened through the file system,
// decoded with FFmpeg and resampled into the music stream slot, about half a
// second ahead and at most 128 packets a frame.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <cstdio>

#include "client/sound/cl_music_local.h"
#include "client/sound/snd_local.h"

constexpr uint32_t MUSIC_AHEAD_FRAMES = 22049;  // decode until more than this is buffered
constexpr int MUSIC_PACKETS_PER_FRAME = 128;

void CL_MusicCloseTrack() {
  if (S_Ready()) S_StreamStop(STREAM_MUSIC);
  avcodec_free_context(&cl_music.decoder);
  av_packet_free(&cl_music.packet);
  av_frame_free(&cl_music.frame);
  S_ResamplerFree(&cl_music.resampler);
  S_MediaClose(&cl_music.media);
  cl_music.current_name[0] = 0;
  cl_music.path[0] = 0;
  cl_music.input_ended = cl_music.decoder_flushed = cl_music.decoding_ended = 0;
  cl_music.stream_index = -1;
  cl_music.open = 0;
}

// Converts one decoded frame; the stream must take all of it.
static bool TakeFrame(const AVFrame *frame) {
  int got = S_ResampleFrame(&cl_music.resampler, frame);
  if (got < 0) return false;
  return S_StreamSamples(STREAM_MUSIC, cl_music.resampler.buffer, static_cast<uint32_t>(got)) ==
         static_cast<uint32_t>(got);
}

static bool DrainDecoder() {
  while (S_StreamBufferedFrames(STREAM_MUSIC) <= MUSIC_AHEAD_FRAMES) {
    int r = avcodec_receive_frame(cl_music.decoder, cl_music.frame);
    if (r == AVERROR(EAGAIN)) return true;
    if (r == AVERROR_EOF) {
      cl_music.decoding_ended = 1;
      return true;
    }
    if (r < 0) return false;
    bool ok = TakeFrame(cl_music.frame);
    av_frame_unref(cl_music.frame);
    if (!ok) return false;
  }
  return true;
}

bool CL_MusicPumpDecoder() {
  if (!cl_music.open) return false;
  if (!DrainDecoder()) return false;
  for (int n = 0; n < MUSIC_PACKETS_PER_FRAME && !cl_music.input_ended; n++) {
    if (S_StreamBufferedFrames(STREAM_MUSIC) > MUSIC_AHEAD_FRAMES) return true;
    int r = av_read_frame(cl_music.media.format, cl_music.packet);
    if (r < 0) {
      cl_music.input_ended = 1;
      break;
    }
    if (cl_music.packet->stream_index != cl_music.stream_index) {
      av_packet_unref(cl_music.packet);
      continue;
    }
    int sent = avcodec_send_packet(cl_music.decoder, cl_music.packet);
    if (sent == AVERROR(EAGAIN)) {
      // The decoder is full for now: drain, then give it the packet again.
      if (!DrainDecoder()) {
        av_packet_unref(cl_music.packet);
        return false;
      }
      sent = avcodec_send_packet(cl_music.decoder, cl_music.packet);
    }
    av_packet_unref(cl_music.packet);
    if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) return false;
    if (!DrainDecoder()) return false;
  }
  if (cl_music.input_ended && !cl_music.decoder_flushed) {
    cl_music.decoder_flushed = 1;
    avcodec_send_packet(cl_music.decoder, nullptr);
  }
  return DrainDecoder();
}

bool CL_MusicOpenTrack(const char *name) {
  snprintf(cl_music.current_name, sizeof(cl_music.current_name), "%s", name);
  snprintf(cl_music.path, sizeof(cl_music.path), "%s", name);
  media_open_t opened = S_MediaOpen(&cl_music.media, name, S_MUSIC_FORMATS);
  char shown[MUSIC_NAME_SIZE];
  S_PrintableName(name, shown, sizeof(shown));
  if (opened == MEDIA_MISSING) fprintf(stderr, "[sound] %s: music file not found\n", shown);
  if (opened == MEDIA_UNREADABLE) fprintf(stderr, "[sound] %s: not a music file this player reads\n", shown);
  if (opened != MEDIA_OPENED) return false;
  int index = av_find_best_stream(cl_music.media.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return false;
  cl_music.stream_index = index;
  cl_music.decoder = S_MediaOpenDecoder(cl_music.media.format->streams[index]);
  cl_music.packet = av_packet_alloc();
  cl_music.frame = av_frame_alloc();
  return cl_music.decoder && cl_music.packet && cl_music.frame;
}

bool CL_MusicHeld() { return cl_music.stopped || cl_music.suspended || !CL_MusicEnabled(); }

void CL_MusicApplyPauseState() { S_StreamSetPaused(STREAM_MUSIC, CL_MusicHeld()); }

void CL_MusicSeekDecoder(int32_t ms) {
  if (!cl_music.open) return;
  if (ms < 0) ms = 0;
  AVStream *stream = cl_music.media.format->streams[cl_music.stream_index];
  int64_t target = av_rescale_q(ms, AVRational{1, 1000}, stream->time_base);
  av_seek_frame(cl_music.media.format, cl_music.stream_index, target, AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(cl_music.decoder);
  S_ResamplerReset(&cl_music.resampler);
  cl_music.input_ended = cl_music.decoder_flushed = cl_music.decoding_ended = 0;
  S_StreamStart(STREAM_MUSIC);
  cl_music.base_position = ms;
  CL_MusicApplyVolume();
  CL_MusicApplyPauseState();
}
