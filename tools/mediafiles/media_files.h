// Sound and movie files of our own for the demo data folder and the tests:
// a WAV writer for every sample kind the mixer reads, tones, and files made
// with FFmpeg's own encoders and muxers (IMA ADPCM, MP3, small movies).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gvn_media {

inline void Put16(std::string *out, uint32_t v) {
  out->push_back(static_cast<char>(v & 0xff));
  out->push_back(static_cast<char>((v >> 8) & 0xff));
}
inline void Put32(std::string *out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

// What a WAV file says of itself; zero fields are worked out from the rest.
struct WavSpec {
  uint16_t tag = 1;  // 1 PCM, 3 float, 0x11 IMA ADPCM, 0x55 MPEG
  uint16_t channels = 1;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  uint16_t block_align = 0;
  bool extensible = false;     // tag 0xFFFE with the real tag as sub-format
  int64_t cue = -1;            // sample offset of one cue point
  int64_t fact = -1;           // a fact chunk with this frame count
  int64_t declared_data = -1;  // a data size other than the bytes given
};

inline std::string Chunk(const char *id, const std::string &body) {
  std::string out(id, 4);
  Put32(&out, static_cast<uint32_t>(body.size()));
  out += body;
  if (body.size() % 2) out.push_back(0);
  return out;
}

inline std::string WriteWav(const WavSpec &spec, const std::string &data) {
  uint16_t align = spec.block_align ? spec.block_align : static_cast<uint16_t>(spec.channels * spec.bits / 8);
  std::string fmt;
  Put16(&fmt, spec.extensible ? 0xfffe : spec.tag);
  Put16(&fmt, spec.channels);
  Put32(&fmt, spec.rate);
  Put32(&fmt, spec.rate * align);
  Put16(&fmt, align);
  Put16(&fmt, spec.bits);
  if (spec.extensible) {
    Put16(&fmt, 22);
    Put16(&fmt, spec.bits);
    Put32(&fmt, 0);
    Put16(&fmt, spec.tag);  // the sub-format GUID starts with the tag
    static const uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                     0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
    fmt.append(reinterpret_cast<const char *>(rest), sizeof(rest));
  }
  std::string body = "WAVE" + Chunk("fmt ", fmt);
  if (spec.fact >= 0) {
    std::string fact;
    Put32(&fact, static_cast<uint32_t>(spec.fact));
    body += Chunk("fact", fact);
  }
  if (spec.cue >= 0) {
    std::string cue;
    Put32(&cue, 1);  // one cue point
    Put32(&cue, 1);  // its id
    Put32(&cue, 0);  // position
    cue += "data";
    Put32(&cue, 0);  // chunk start
    Put32(&cue, 0);  // block start
    Put32(&cue, static_cast<uint32_t>(spec.cue));
    body += Chunk("cue ", cue);
  }
  if (spec.declared_data >= 0) {
    body += "data";
    Put32(&body, static_cast<uint32_t>(spec.declared_data));
    body += data;
  } else {
    body += Chunk("data", data);
  }
  std::string out = "RIFF";
  Put32(&out, static_cast<uint32_t>(body.size()));
  return out + body;
}

// Sample bytes of interleaved 16-bit values at a given width: 8-bit
// unsigned, 16, 24 or 32-bit signed (the value in the top 16 bits), or
// 32-bit float.
inline std::string Samples(const std::vector<int32_t> &values, int bits, bool is_float = false) {
  std::string out;
  for (int32_t v : values) {
    if (is_float) {
      float f = static_cast<float>(v) / 32767.0f;
      uint32_t raw;
      memcpy(&raw, &f, 4);
      Put32(&out, raw);
    } else if (bits == 8) {
      out.push_back(static_cast<char>((v >> 8) + 128));
    } else if (bits == 16) {
      Put16(&out, static_cast<uint16_t>(v));
    } else if (bits == 24) {
      out.push_back(0);
      Put16(&out, static_cast<uint16_t>(v));
    } else {
      Put16(&out, 0);
      Put16(&out, static_cast<uint16_t>(v));
    }
  }
  return out;
}

inline std::string FloatSamples(const std::vector<float> &values) {
  std::string out;
  for (float f : values) {
    uint32_t raw;
    memcpy(&raw, &f, 4);
    Put32(&out, raw);
  }
  return out;
}

// A tone of `frames` frames, the same in every channel (interleaved).
inline std::vector<int16_t> Tone(double hz, int rate, int frames, int channels = 1, double amplitude = 12000) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; i++) {
    auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    for (int c = 0; c < channels; c++) out[static_cast<size_t>(i) * channels + c] = v;
  }
  return out;
}

inline std::string Pcm16(const std::vector<int16_t> &samples) {
  std::string out;
  for (int16_t v : samples) Put16(&out, static_cast<uint16_t>(v));
  return out;
}

namespace detail {

// Fills one frame of the encoder's sample format from interleaved 16-bit.
inline void FillAudio(AVFrame *frame, const int16_t *in, int frames, int channels) {
  for (int i = 0; i < frame->nb_samples; i++)
    for (int c = 0; c < channels; c++) {
      int16_t v = i < frames ? in[static_cast<size_t>(i) * channels + c] : 0;
      switch (frame->format) {
        case AV_SAMPLE_FMT_S16:
          reinterpret_cast<int16_t *>(frame->data[0])[i * channels + c] = v;
          break;
        case AV_SAMPLE_FMT_S16P:
          reinterpret_cast<int16_t *>(frame->data[c])[i] = v;
          break;
        case AV_SAMPLE_FMT_S32P:
          reinterpret_cast<int32_t *>(frame->data[c])[i] = v * 65536;
          break;
        case AV_SAMPLE_FMT_FLTP:
          reinterpret_cast<float *>(frame->data[c])[i] = v / 32768.0f;
          break;
        case AV_SAMPLE_FMT_FLT:
          reinterpret_cast<float *>(frame->data[0])[i * channels + c] = v / 32768.0f;
          break;
        default:
          break;
      }
    }
}

inline bool Drain(AVCodecContext *codec, AVFormatContext *format, AVStream *stream, AVPacket *packet) {
  for (;;) {
    int r = avcodec_receive_packet(codec, packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (av_interleaved_write_frame(format, packet) < 0) return false;
  }
}

struct Track {
  AVCodecContext *codec = nullptr;
  AVStream *stream = nullptr;
};

inline bool AddAudio(AVFormatContext *format, const char *codec_name, int rate, int channels, int bitrate,
                     int block_align, Track *track) {
  const AVCodec *encoder = avcodec_find_encoder_by_name(codec_name);
  if (!encoder) return false;
  track->stream = avformat_new_stream(format, nullptr);
  track->codec = avcodec_alloc_context3(encoder);
  if (!track->stream || !track->codec) return false;
  AVCodecContext *c = track->codec;
  c->sample_rate = rate;
  av_channel_layout_default(&c->ch_layout, channels);
  c->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  if (bitrate) c->bit_rate = bitrate;
  // ADPCM encoders take their block size as an option of their own.
  if (block_align && c->priv_data) av_opt_set_int(c->priv_data, "block_size", block_align, 0);
  c->time_base = AVRational{1, rate};
  if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(c, encoder, nullptr) < 0) return false;
  return avcodec_parameters_from_context(track->stream->codecpar, c) >= 0;
}

inline bool WriteAudio(AVFormatContext *format, Track *track, const std::vector<int16_t> &samples, int channels,
                       AVPacket *packet) {
  AVCodecContext *c = track->codec;
  int total = static_cast<int>(samples.size() / channels);
  int size = c->frame_size > 0 ? c->frame_size : 1024;
  bool small_last = (c->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
  AVFrame *frame = av_frame_alloc();
  bool ok = frame != nullptr;
  for (int at = 0; ok && at < total; at += size) {
    int n = std::min(size, total - at);
    frame->nb_samples = small_last ? n : size;
    frame->format = c->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    frame->sample_rate = c->sample_rate;
    ok = av_frame_get_buffer(frame, 0) >= 0;
    if (!ok) break;
    FillAudio(frame, samples.data() + static_cast<size_t>(at) * channels, n, channels);
    frame->pts = at;
    ok = avcodec_send_frame(c, frame) >= 0 && Drain(c, format, track->stream, packet);
    av_frame_unref(frame);
  }
  av_frame_free(&frame);
  return ok && avcodec_send_frame(c, nullptr) >= 0 && Drain(c, format, track->stream, packet);
}

inline bool Finish(AVFormatContext *format, bool ok) {
  if (ok) ok = av_write_trailer(format) >= 0;
  avio_closep(&format->pb);
  avformat_free_context(format);
  return ok;
}

}  // namespace detail

// An audio file written by FFmpeg: container "wav" with "adpcm_ima_wav",
// "mp3" with "libmp3lame", and so on; samples are interleaved.
inline bool EncodeAudioFile(const std::string &path, const char *container, const char *codec,
                            const std::vector<int16_t> &samples, int channels, int rate, int bitrate = 0,
                            int block_align = 0) {
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext *format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, container, path.c_str()) < 0 || !format) return false;
  detail::Track track;
  AVPacket *packet = av_packet_alloc();
  bool ok = packet && detail::AddAudio(format, codec, rate, channels, bitrate, block_align, &track) &&
            avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(format, nullptr) >= 0 &&
            detail::WriteAudio(format, &track, samples, channels, packet);
  av_packet_free(&packet);
  avcodec_free_context(&track.codec);
  if (!format->pb) {
    avformat_free_context(format);
    return false;
  }
  return detail::Finish(format, ok);
}

// A movie of solid pictures (colours 0xRRGGBB, one a frame) at fps, with
// optional 16-bit stereo sound at 44100 Hz, written losslessly so every
// colour comes back as it went in.
struct MovieSpec {
  const char *container = "avi";
  int width = 64, height = 32;
  int fps = 10;
  std::vector<uint32_t> colours;
  std::vector<int16_t> sound;  // interleaved stereo; empty: no audio stream
};

inline bool EncodeMovieFile(const std::string &path, const MovieSpec &spec) {
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext *format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, spec.container, path.c_str()) < 0 || !format) return false;
  const AVCodec *encoder = avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO);
  AVStream *stream = encoder ? avformat_new_stream(format, nullptr) : nullptr;
  AVCodecContext *video = encoder ? avcodec_alloc_context3(encoder) : nullptr;
  AVPacket *packet = av_packet_alloc();
  detail::Track audio;
  bool ok = stream && video && packet;
  if (ok) {
    video->width = spec.width;
    video->height = spec.height;
    video->pix_fmt = AV_PIX_FMT_BGR24;
    video->time_base = AVRational{1, spec.fps};
    video->framerate = AVRational{spec.fps, 1};
    stream->time_base = video->time_base;
    stream->avg_frame_rate = video->framerate;
    ok = avcodec_open2(video, encoder, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, video) >= 0;
  }
  if (ok && !spec.sound.empty()) ok = detail::AddAudio(format, "pcm_s16le", 44100, 2, 0, 0, &audio);
  ok = ok && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(format, nullptr) >= 0;
  AVFrame *frame = ok ? av_frame_alloc() : nullptr;
  for (size_t i = 0; ok && frame && i < spec.colours.size(); i++) {
    frame->format = AV_PIX_FMT_BGR24;
    frame->width = spec.width;
    frame->height = spec.height;
    ok = av_frame_get_buffer(frame, 0) >= 0;
    if (!ok) break;
    for (int y = 0; y < spec.height; y++)
      for (int x = 0; x < spec.width; x++) {
        uint8_t *p = frame->data[0] + y * frame->linesize[0] + 3 * x;
        p[0] = spec.colours[i] & 0xff;
        p[1] = (spec.colours[i] >> 8) & 0xff;
        p[2] = (spec.colours[i] >> 16) & 0xff;
      }
    frame->pts = static_cast<int64_t>(i);
    ok = avcodec_send_frame(video, frame) >= 0 && detail::Drain(video, format, stream, packet);
    av_frame_unref(frame);
  }
  av_frame_free(&frame);
  if (ok) ok = avcodec_send_frame(video, nullptr) >= 0 && detail::Drain(video, format, stream, packet);
  if (ok && audio.codec) ok = detail::WriteAudio(format, &audio, spec.sound, 2, packet);
  av_packet_free(&packet);
  avcodec_free_context(&video);
  avcodec_free_context(&audio.codec);
  if (!format->pb) {
    avformat_free_context(format);
    return false;
  }
  return detail::Finish(format, ok);
}

}  // namespace gvn_media
