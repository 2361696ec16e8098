// Map previews: a WebP or JPEG picture from the image store (or the feed
// folder), decoded by FFmpeg straight from memory and cached as a 32-bit TGA
// file under the per-user directory. The data reaches FFmpeg only as one
// packet handed to the decoder the magic bytes chose: no demuxer, no probing,
// no URL and no file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "common/files/fs.h"
#include "launcher/mapsite/mapsite.h"
#include "launcher/update/update.h"

bool CL_MapSiteHomePath(char *out, const char *relative) {
  out[0] = 0;
  const char *home = FS_HomePath();
  if (!relative || strlen(relative) > 255 || !home || !*home) return false;
  char path[256];
  snprintf(path, sizeof(path), "%s", relative);
  for (char *p = path; *p; p++)
    if (*p == '\\') *p = '/';
  int n = snprintf(out, 256, "%s/%s", home, path);
  if (n < 0 || n >= 256) {
    out[0] = 0;
    return false;
  }
  return true;
}

bool CL_MapSitePreviewPath(uint32_t id, char *out) {
  char relative[64], disk[256];
  snprintf(relative, sizeof(relative), "cache/mapsite/%u.tga", id);
  struct stat st;
  if (CL_MapSiteHomePath(disk, relative) && stat(disk, &st) == 0 && S_ISREG(st.st_mode)) {
    for (char *p = relative; *p; p++)
      if (*p == '/') *p = '\\';
    snprintf(out, 256, "%s", relative);
    return true;
  }
  out[0] = 0;
  return false;
}

namespace {
struct decoder_t {
  AVCodecContext *context = nullptr;
  AVPacket *packet = nullptr;
  AVFrame *frame = nullptr;
  SwsContext *scaler = nullptr;
  ~decoder_t() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
  }
};
}  // namespace

// The full-range JPEG formats under their plain names, so the scaler is told
// the range instead of guessing it.
static AVPixelFormat plain_format(int format, bool *full_range) {
  *full_range = true;
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: *full_range = false; return static_cast<AVPixelFormat>(format);
  }
}

// One picture into BGRA pixels, rows top to bottom.
static bool decode_picture(const uint8_t *data, size_t length, bool jpeg, std::vector<uint8_t> *pixels, int *width,
                           int *height) {
  decoder_t d;
  const AVCodec *codec = avcodec_find_decoder(jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_WEBP);
  if (!codec || length > static_cast<size_t>(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return false;
  d.context = avcodec_alloc_context3(codec);
  if (!d.context) return false;
  // A picture claiming more pixels than a preview may have is refused before
  // the decoder allocates anything for it.
  d.context->max_pixels = static_cast<int64_t>(MS_PREVIEW_MAX) * MS_PREVIEW_MAX;
  d.context->thread_count = 1;
  if (avcodec_open2(d.context, codec, nullptr) < 0) return false;
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  // av_new_packet zeroes the padding after the copy.
  if (!d.packet || !d.frame || av_new_packet(d.packet, static_cast<int>(length)) < 0) return false;
  memcpy(d.packet->data, data, length);
  if (avcodec_send_packet(d.context, d.packet) < 0) return false;
  int received = avcodec_receive_frame(d.context, d.frame);
  if (received == AVERROR(EAGAIN)) {
    avcodec_send_packet(d.context, nullptr);
    received = avcodec_receive_frame(d.context, d.frame);
  }
  if (received < 0) return false;
  int w = d.frame->width, h = d.frame->height;
  if (w < 1 || h < 1 || w > MS_PREVIEW_MAX || h > MS_PREVIEW_MAX || d.frame->format < 0) return false;
  bool full_range;
  AVPixelFormat format = plain_format(d.frame->format, &full_range);
  d.scaler = sws_getContext(w, h, format, w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!d.scaler) return false;
  if (full_range) {
    const int *coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
    sws_setColorspaceDetails(d.scaler, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
  }
  pixels->assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  uint8_t *planes[4] = {pixels->data(), nullptr, nullptr, nullptr};
  int strides[4] = {w * 4, 0, 0, 0};
  if (sws_scale(d.scaler, d.frame->data, d.frame->linesize, 0, h, planes, strides) != h) return false;
  *width = w;
  *height = h;
  return true;
}

// Why a write failed: the path and the system's reason.
static bool write_failed(const char *what, const char *path, char *error, size_t error_size) {
  snprintf(error, error_size, "cannot %s %s: %s", what, path, errno ? strerror(errno) : "no such folder");
  return false;
}

// Written under a temporary name and renamed, so a preview that exists is
// always whole (its presence is what marks it cached).
static bool write_tga(const char *disk_path, const std::vector<uint8_t> &pixels, int width, int height, char *error,
                      size_t error_size) {
  char parent[256], temporary[256];
  snprintf(parent, sizeof(parent), "%s", disk_path);
  if (char *slash = strrchr(parent, '/')) *slash = 0;
  errno = 0;
  if (!FS_CreateDirectoryPath(parent)) return write_failed("write", parent, error, error_size);
  int n = snprintf(temporary, sizeof(temporary), "%s.tmp", disk_path);
  if (n < 0 || static_cast<size_t>(n) >= sizeof(temporary)) {
    errno = ENAMETOOLONG;
    return write_failed("write", disk_path, error, error_size);
  }
  uint8_t header[18] = {};
  header[2] = 2;  // uncompressed true colour
  header[12] = static_cast<uint8_t>(width & 0xFF);
  header[13] = static_cast<uint8_t>(width >> 8);
  header[14] = static_cast<uint8_t>(height & 0xFF);
  header[15] = static_cast<uint8_t>(height >> 8);
  header[16] = 32;
  header[17] = 0x28;  // 8 alpha bits, top-left origin
  int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  FILE *file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!file) {
    write_failed("write", temporary, error, error_size);
    if (fd >= 0) close(fd);
    return false;
  }
  errno = 0;
  bool ok = fwrite(header, 1, sizeof(header), file) == sizeof(header) &&
            fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
  ok = fclose(file) == 0 && ok;
  if (!ok) {
    write_failed("write", temporary, error, error_size);
  } else if (rename(temporary, disk_path) != 0) {
    ok = write_failed("rename", temporary, error, error_size);
  }
  if (!ok) unlink(temporary);
  return ok;
}

int MS_PreviewToTga(const uint8_t *data, size_t length, const char *disk_path, char *error, size_t error_size) {
  if (error_size) error[0] = 0;
  if (length <= 12) return MS_PREVIEW_TOO_SHORT;
  bool webp = memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "WEBP", 4) == 0;
  bool jpeg = data[0] == 0xFF && data[1] == 0xD8;
  if (!webp && !jpeg) return MS_PREVIEW_NO_PICTURE;
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  if (!decode_picture(data, length, jpeg, &pixels, &width, &height)) {
    unlink(disk_path);
    return MS_PREVIEW_UNDECODABLE;
  }
  if (!write_tga(disk_path, pixels, width, height, error, error_size)) {
    unlink(disk_path);
    return MS_PREVIEW_UNWRITABLE;
  }
  return MS_PREVIEW_OK;
}

void CL_MapSiteRunPreview(uint32_t id, const char *image) {
  char relative[64], disk[256];
  snprintf(relative, sizeof(relative), "cache/mapsite/%u.tga", id);
  struct stat st;
  if (!image[0] || !CL_MapSiteHomePath(disk, relative) || stat(disk, &st) == 0) return;
  char *data = static_cast<char *>(malloc(MS_PAGE_SIZE));
  if (!data) return;
  size_t length = 0;
  char error[160] = "";
  bool fetched;
  if (ms.feed_folder[0]) {
    char name[32];
    snprintf(name, sizeof(name), "map-%u.webp", id);
    fetched = ms_feed_read(name, data, &length, error, sizeof(error));
  } else {
    fetched = ms_get(image, data, &length, error, sizeof(error));
  }
  if (!fetched) {
    // A fetch the shutdown stopped is no news.
    if (!SDL_AtomicGet(&ms.stop)) fprintf(stderr, "mapsite: no preview for map %u: %s\n", id, error);
  } else {
    char why[320];
    int result = MS_PreviewToTga(reinterpret_cast<const uint8_t *>(data), length, disk, why, sizeof(why));
    if (result == MS_PREVIEW_NO_PICTURE) fprintf(stderr, "mapsite: the preview of map %u is no picture\n", id);
    if (result == MS_PREVIEW_UNDECODABLE) fprintf(stderr, "mapsite: the preview of map %u could not be decoded\n", id);
    if (result == MS_PREVIEW_UNWRITABLE) fprintf(stderr, "mapsite: the preview of map %u could not be written: %s\n", id, why);
  }
  free(data);
}
