// File streams: a whole file (a map being transferred) read in pieces at
// any offset, from an archive member or from a loose file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/files/fs.h"
#include "common/files/fs_internal.h"
#include "common/files/fs_regular.h"

constexpr uint32_t CRC_PIECE = 65536;

bool FS_OpenStream(const char *name, fs_stream_t *stream) {
  if (!stream) return false;
  *stream = fs_stream_t{};
  if (!name || !*name) return false;
  {
    RecursiveLockGuard guard(fs_lock);
    fs_opened_t opened;
    if (FS_OpenFileLayered(name, true, &opened)) {
      if (opened.from_priority && SFileGetFileSize(opened.file, nullptr) == 0) {
        FS_CloseFile(opened.file);
        if (!FS_OpenFileLayered(name, false, &opened)) opened.file = nullptr;
      }
      if (opened.file) {
        stream->archive_file = opened.file;
        stream->size = SFileGetFileSize(opened.file, nullptr);
        return true;
      }
    }
  }
  char path[512];
  for (auto &dir : fs_game_dirs) {
    if (!FS_GameDirPath(dir, name, path, sizeof(path))) continue;
    uint64_t bytes = 0;
    const char *why = nullptr;
    int fd = FS_OpenRegular(path, 0, &bytes, &why);
    if (fd < 0) {
      if (why) fprintf(stderr, "FS_OpenStream: cannot read %s: %s\n", path, why);
      continue;
    }
    long size = static_cast<long>(bytes);
    if (bytes >= 0x100000000ull) {
      fprintf(stderr, "FS_OpenStream: cannot take the size of %s (%ld)\n", path, size);
      close(fd);
      continue;
    }
    FILE *file = fdopen(fd, "rb");
    if (!file) {
      close(fd);
      continue;
    }
    stream->disk_file = file;
    stream->size = static_cast<uint32_t>(size);
    return true;
  }
  return false;
}

bool FS_ReadStream(fs_stream_t *stream, uint32_t offset, void *buffer, uint32_t length) {
  if (!stream || (!buffer && length)) return false;
  if (static_cast<uint64_t>(offset) + length > stream->size) return false;
  if (length == 0) return stream->archive_file || stream->disk_file;
  if (stream->archive_file) {
    if (SFileSetFilePointer(stream->archive_file, offset, nullptr, 0) != offset) return false;
    uint32_t got = 0;
    return SFileReadFile(stream->archive_file, buffer, length, &got, nullptr) && got == length;
  }
  if (!stream->disk_file) return false;
  // pread keeps no shared position, so pieces may come in any order.
  int fd = fileno(stream->disk_file);
  size_t done = 0;
  auto *out = static_cast<char *>(buffer);
  while (done < length) {
    ssize_t got = pread(fd, out + done, length - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

bool FS_CrcStream(fs_stream_t *stream, uint32_t *crc) {
  if (!stream || !crc) return false;
  std::vector<unsigned char> piece;
  try {
    piece.resize(CRC_PIECE);
  } catch (...) {
    return false;
  }
  uLong value = crc32(0, nullptr, 0);
  for (uint32_t offset = 0; offset < stream->size;) {
    uint32_t length = std::min(CRC_PIECE, stream->size - offset);
    if (!FS_ReadStream(stream, offset, piece.data(), length)) return false;
    value = crc32(value, piece.data(), length);
    offset += length;
  }
  *crc = static_cast<uint32_t>(value);
  return true;
}

void FS_CloseStream(fs_stream_t *stream) {
  if (!stream) return;
  if (stream->archive_file) FS_CloseFile(stream->archive_file);
  if (stream->disk_file) fclose(stream->disk_file);
  *stream = fs_stream_t{};
}
