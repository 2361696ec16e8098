// FFmpeg reads game files only through the file system's stream: a custom
// I/O context over fs_stream_t, a short list of demuxers, and no nested
// opens, so a playlist, a concat list or a reference inside a file can never
// make it fetch a URL or read another file.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <cstdio>
#include <cstring>

#include "client/sound/snd_local.h"
#include "client/sound/snd_media.h"

// Containers of game music and movies; none of these opens other inputs.
const char *const S_MUSIC_FORMATS = "mp3,wav,ogg,flac";
const char *const S_MOVIE_FORMATS = "avi,mov,matroska,webm,nut,bink,smk,mpeg,ogg";

constexpr int IO_BUFFER = 32768;

void S_MediaInit() {
  static bool done;
  if (done) return;
  done = true;
  av_log_set_level(AV_LOG_ERROR);
}

static int ReadPacket(void *opaque, uint8_t *buffer, int size) {
  auto *media = static_cast<snd_media_t *>(opaque);
  uint64_t left = media->stream.size > media->position ? media->stream.size - media->position : 0;
  if (left == 0) return AVERROR_EOF;
  uint32_t want = size < 0 ? 0 : static_cast<uint32_t>(size);
  if (want > left) want = static_cast<uint32_t>(left);
  if (!FS_ReadStream(&media->stream, static_cast<uint32_t>(media->position), buffer, want)) return AVERROR(EIO);
  media->position += want;
  return static_cast<int>(want);
}

static int64_t Seek(void *opaque, int64_t offset, int whence) {
  auto *media = static_cast<snd_media_t *>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return media->stream.size;
  int64_t base = whence == SEEK_CUR   ? static_cast<int64_t>(media->position)
                 : whence == SEEK_END ? static_cast<int64_t>(media->stream.size)
                                      : 0;
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
  int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(media->stream.size)) return AVERROR(EINVAL);
  media->position = static_cast<uint64_t>(target);
  return target;
}

// Every nested open a demuxer asks for (playlists, references) is refused.
static int RefuseOpen(AVFormatContext *, AVIOContext **, const char *url, int, AVDictionary **) {
  fprintf(stderr, "[sound] refused a nested open of %.120s\n", url ? url : "");
  return AVERROR(EPERM);
}

media_open_t S_MediaOpen(snd_media_t *media, const char *name, const char *formats) {
  S_MediaInit();
  *media = snd_media_t{};
  if (!S_GamePathAllowed(name)) return MEDIA_REFUSED;
  if (!FS_OpenStream(name, &media->stream)) return MEDIA_MISSING;
  auto *buffer = static_cast<uint8_t *>(av_malloc(IO_BUFFER));
  media->io = buffer ? avio_alloc_context(buffer, IO_BUFFER, 0, media, ReadPacket, nullptr, Seek) : nullptr;
  if (!media->io) av_free(buffer);
  media->format = media->io ? avformat_alloc_context() : nullptr;
  if (!media->format) {
    S_MediaClose(media);
    return MEDIA_UNREADABLE;
  }
  media->format->pb = media->io;
  media->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  media->format->io_open = RefuseOpen;
  AVDictionary *options = nullptr;
  av_dict_set(&options, "format_whitelist", formats, 0);
  av_dict_set(&options, "protocol_whitelist", "none", 0);
  int opened = avformat_open_input(&media->format, nullptr, nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) media->format = nullptr;  // freed by avformat_open_input
  if (opened < 0 || avformat_find_stream_info(media->format, nullptr) < 0) {
    S_MediaClose(media);
    return MEDIA_UNREADABLE;
  }
  return MEDIA_OPENED;
}

void S_MediaClose(snd_media_t *media) {
  if (media->format) avformat_close_input(&media->format);
  if (media->io) {
    av_freep(&media->io->buffer);
    avio_context_free(&media->io);
  }
  FS_CloseStream(&media->stream);
  *media = snd_media_t{};
}

AVCodecContext *S_MediaOpenDecoder(const AVStream *stream) {
  if (!stream) return nullptr;
  const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
      (stream->codecpar->width > S_MAX_PICTURE_SIDE || stream->codecpar->height > S_MAX_PICTURE_SIDE))
    return nullptr;
  AVCodecContext *context = avcodec_alloc_context3(codec);
  if (!context) return nullptr;
  if (avcodec_parameters_to_context(context, stream->codecpar) < 0 || avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    return nullptr;
  }
  return context;
}

int S_ResampleFrame(snd_resampler_t *r, const AVFrame *frame) {
  if (frame->sample_rate < static_cast<int>(SFX_MIN_RATE) || frame->sample_rate > static_cast<int>(SFX_MAX_RATE))
    return -1;
  if (!r->context) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&r->context, &stereo, AV_SAMPLE_FMT_S16, MIX_RATE,
                            const_cast<AVChannelLayout *>(&frame->ch_layout),
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
        swr_init(r->context) < 0) {
      swr_free(&r->context);
      return -1;
    }
    r->rate = frame->sample_rate;
  }
  int64_t delay = swr_get_delay(r->context, r->rate);
  int64_t frames = av_rescale_rnd(delay + frame->nb_samples, MIX_RATE, r->rate, AV_ROUND_UP);
  if (frames <= 0) return 0;
  // More than a stream ring holds is no frame of real audio.
  if (frames > STREAM_CAPACITY) return -1;
  if (frames > r->capacity) {
    av_freep(&r->buffer);
    r->capacity = 0;
    if (av_samples_alloc(reinterpret_cast<uint8_t **>(&r->buffer), nullptr, 2, static_cast<int>(frames),
                         AV_SAMPLE_FMT_S16, 0) < 0)
      return -1;
    r->capacity = static_cast<int>(frames);
  }
  auto *out = reinterpret_cast<uint8_t *>(r->buffer);
  return swr_convert(r->context, &out, static_cast<int>(frames), const_cast<const uint8_t **>(frame->extended_data),
                     frame->nb_samples);
}

void S_ResamplerReset(snd_resampler_t *r) { swr_free(&r->context); }

void S_ResamplerFree(snd_resampler_t *r) {
  swr_free(&r->context);
  av_freep(&r->buffer);
  *r = snd_resampler_t{};
}
