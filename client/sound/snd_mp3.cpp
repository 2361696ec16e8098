// MPEG audio (raw MP3 files and MP3 inside WAV) decoded whole with FFmpeg's
// parser and decoder from memory, then brought to mono at the mixing rate
// by taking the nearest earlier sample.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/sound/snd_local.h"
#include "client/sound/snd_media.h"

namespace {

struct mp3_output_t {
  std::vector<int16_t> samples;
  double position = 0;  // fractional input position, carried between frames
  bool failed = false;
};

int16_t ToInt16(float x) {
  float v = std::nearbyint(x * 32768.0f);
  if (!(v == v)) return 0;
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// One channel's sample i of a frame in any of the decoder's formats.
float FrameSample(const AVFrame *frame, int channel, int i) {
  int channels = frame->ch_layout.nb_channels;
  switch (frame->format) {
    case AV_SAMPLE_FMT_FLTP:
      return reinterpret_cast<const float *>(frame->extended_data[channel])[i];
    case AV_SAMPLE_FMT_FLT:
      return reinterpret_cast<const float *>(frame->extended_data[0])[i * channels + channel];
    case AV_SAMPLE_FMT_S16P:
      return reinterpret_cast<const int16_t *>(frame->extended_data[channel])[i] / 32768.0f;
    case AV_SAMPLE_FMT_S16:
      return reinterpret_cast<const int16_t *>(frame->extended_data[0])[i * channels + channel] / 32768.0f;
    default:
      return 0;
  }
}

void TakeFrame(const AVFrame *frame, mp3_output_t *out) {
  int channels = frame->ch_layout.nb_channels;
  if ((channels != 1 && channels != 2) || frame->sample_rate < static_cast<int>(SFX_MIN_RATE) ||
      frame->sample_rate > static_cast<int>(SFX_MAX_RATE)) {
    out->failed = true;
    return;
  }
  double step = frame->sample_rate / static_cast<double>(MIX_RATE);
  while (out->position < frame->nb_samples) {
    int i = static_cast<int>(out->position);
    int32_t value = ToInt16(FrameSample(frame, 0, i));
    if (channels == 2) value = (value + ToInt16(FrameSample(frame, 1, i))) / 2;
    if (out->samples.size() >= SFX_MAX_FRAMES || !S_DecodeFits(out->samples.size() + 1)) {
      out->failed = true;
      return;
    }
    if (out->samples.capacity() == out->samples.size())
      out->samples.reserve(std::max<size_t>(4096, out->samples.size() * 2));
    out->samples.push_back(static_cast<int16_t>(value));
    out->position += step;
  }
  out->position -= frame->nb_samples;
}

void Receive(AVCodecContext *codec, AVFrame *frame, mp3_output_t *out) {
  while (!out->failed && avcodec_receive_frame(codec, frame) == 0) {
    TakeFrame(frame, out);
    av_frame_unref(frame);
  }
}

// An ID3v2 tag ahead of the frames: its syncsafe size and the header.
size_t Id3Length(const uint8_t *bytes, size_t length) {
  if (length < 10 || memcmp(bytes, "ID3", 3) != 0) return 0;
  if ((bytes[6] | bytes[7] | bytes[8] | bytes[9]) & 0x80) return 0;
  size_t size = static_cast<size_t>(bytes[6]) << 21 | bytes[7] << 14 | bytes[8] << 7 | bytes[9];
  size += 10 + ((bytes[5] & 0x10) ? 10 : 0);
  return size < length ? size : length;
}

}  // namespace

sound_data_t *S_DecodeMp3(const char *, const uint8_t *bytes, size_t length) {
  if (!bytes || length < 4) return nullptr;
  S_MediaInit();
  // Whatever is not MPEG audio is told once, by the caller, not frame by
  // frame by FFmpeg.
  int log_level = av_log_get_level();
  av_log_set_level(AV_LOG_QUIET);
  const AVCodec *decoder = avcodec_find_decoder(AV_CODEC_ID_MP3);
  if (!decoder) return nullptr;
  AVCodecParserContext *parser = av_parser_init(AV_CODEC_ID_MP3);
  AVCodecContext *codec = avcodec_alloc_context3(decoder);
  AVPacket *packet = av_packet_alloc();
  AVFrame *frame = av_frame_alloc();
  mp3_output_t out;
  if (parser && codec && packet && frame && avcodec_open2(codec, decoder, nullptr) == 0) {
    size_t at = Id3Length(bytes, length);
    // The parser reads up to its padding past the end, so it gets a copy.
    std::vector<uint8_t> input(length - at + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    memcpy(input.data(), bytes + at, length - at);
    const uint8_t *p = input.data();
    size_t remaining = length - at;
    while (!out.failed) {
      int chunk = remaining > 1 << 20 ? 1 << 20 : static_cast<int>(remaining);
      uint8_t *frame_data = nullptr;
      int frame_size = 0;
      // An empty input asks the parser for the frame it still holds.
      int used = av_parser_parse2(parser, codec, &frame_data, &frame_size, chunk ? p : nullptr, chunk, AV_NOPTS_VALUE,
                                  AV_NOPTS_VALUE, 0);
      if (used < 0) break;
      p += used;
      remaining -= static_cast<size_t>(used);
      if (frame_size > 0) {
        packet->data = frame_data;
        packet->size = frame_size;
        // A damaged frame is skipped; the rest still decodes.
        if (avcodec_send_packet(codec, packet) == 0) Receive(codec, frame, &out);
      } else if (chunk == 0 || used == 0) {
        break;
      }
    }
    avcodec_send_packet(codec, nullptr);
    Receive(codec, frame, &out);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  av_parser_close(parser);
  av_log_set_level(log_level);
  if (out.failed || out.samples.empty()) return nullptr;
  sound_data_t *sound = S_AllocSound(out.samples.size());
  if (!sound) return nullptr;
  memcpy(SoundSamples(sound), out.samples.data(), out.samples.size() * sizeof(int16_t));
  return sound;
}
