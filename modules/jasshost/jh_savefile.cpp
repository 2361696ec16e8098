// Save-file framing: see jh_savefile.h.
#include "jh_savefile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

static void put_u32(std::string *out, uint32_t v) {
  for (int i = 0; i < 4; i++) out->push_back((char)(v >> (8 * i)));
}

static uint32_t get_u32(const char *p) {
  const auto *b = reinterpret_cast<const uint8_t *>(p);
  return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

// zlib takes lengths as uInt: long payloads go in pieces.
static uint32_t crc_of(uint32_t crc, const char *bytes, size_t length) {
  while (length > 0) {
    uInt piece = length > 0x40000000u ? 0x40000000u : (uInt)length;
    crc = (uint32_t)crc32(crc, reinterpret_cast<const Bytef *>(bytes), piece);
    bytes += piece;
    length -= piece;
  }
  return crc;
}

static uint32_t file_crc(const char *header, std::string_view payload) {
  uint32_t crc = (uint32_t)crc32(0, Z_NULL, 0);
  crc = crc_of(crc, header, 16);
  return crc_of(crc, payload.data(), payload.size());
}

std::string jh_save_frame(const char *magic, uint32_t version, std::string_view payload) {
  std::string out(magic, 8);
  put_u32(&out, version);
  put_u32(&out, (uint32_t)payload.size());
  put_u32(&out, file_crc(out.data(), payload));
  out.append(payload);
  return out;
}

jh_save_status_t jh_save_unframe(const char *magic, uint32_t version, std::string_view file,
                                 std::string_view *payload, uint32_t *found_version) {
  // A file cut inside its header still shows whose it was.
  if (!file.empty() && memcmp(file.data(), magic, std::min<size_t>(file.size(), 8)) != 0) return JH_SAVE_FOREIGN;
  if (file.size() < JH_SAVE_HEADER) return JH_SAVE_CUT;
  uint32_t length = get_u32(file.data() + 12);
  if (file.size() - JH_SAVE_HEADER != length) return JH_SAVE_CUT;
  std::string_view body = file.substr(JH_SAVE_HEADER);
  if (file_crc(file.data(), body) != get_u32(file.data() + 16)) return JH_SAVE_DAMAGED;
  // Only a whole file's version is worth naming.
  uint32_t stored = get_u32(file.data() + 8);
  if (found_version) *found_version = stored;
  if (stored != version) return JH_SAVE_VERSION;
  *payload = body;
  return JH_SAVE_OK;
}

const char *jh_save_status_text(jh_save_status_t status) {
  switch (status) {
    case JH_SAVE_OK:
      return "is whole";
    case JH_SAVE_UNREADABLE:
      return "cannot be read";
    case JH_SAVE_FOREIGN:
      return "is no save of this kind";
    case JH_SAVE_TOO_LARGE:
      return "is too large for a save";
    case JH_SAVE_CUT:
      return "is damaged (cut short or lengthened)";
    case JH_SAVE_DAMAGED:
      return "is damaged (its checksum does not match)";
    case JH_SAVE_VERSION:
      return "was saved in another format version";
  }
  return "cannot be read";
}

static bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t wrote = write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix((size_t)wrote);
  }
  return true;
}

// The temporary, created exclusively and locked while it is written: the
// engine's start-up sweep removes only a temporary whose lock it gets, so
// a save that another process writes at that moment keeps its own.
static int create_temporary(const std::string &temporary) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  for (int attempt = 0; attempt < 3; attempt++) {
    int fd = open(temporary.c_str(), flags, 0600);
    if (fd < 0 && errno == EEXIST) {
      // Left by a run that died while saving; removing it never follows a link.
      unlink(temporary.c_str());
      fd = open(temporary.c_str(), flags, 0600);
    }
    if (fd < 0) return -1;
    struct stat opened, named;
    // A sweep may take the name between the create and the lock.
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &opened) == 0 && lstat(temporary.c_str(), &named) == 0 &&
        opened.st_ino == named.st_ino && opened.st_dev == named.st_dev)
      return fd;
    close(fd);
  }
  errno = EAGAIN;
  return -1;
}

bool jh_save_write(const std::string &path, std::string_view bytes) {
  std::string temporary = path + ".tmp";
  int fd = create_temporary(temporary);
  if (fd < 0) return false;
  bool ok = write_all(fd, bytes) && fsync(fd) == 0;
  int saved = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    errno = saved;
  }
  return ok;
}

jh_save_status_t jh_save_read(const std::string &path, const char *magic, uint32_t version, size_t limit,
                              std::string *payload, uint32_t *found_version) {
  // Not blocking: a pipe given as a save would wait for a writer at open.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return JH_SAVE_UNREADABLE;
  struct stat st;
  // A device or a pipe might never end, or change under the reader.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return JH_SAVE_UNREADABLE;
  }
  if ((uint64_t)st.st_size > (uint64_t)limit + JH_SAVE_HEADER) {
    close(fd);
    return JH_SAVE_TOO_LARGE;
  }
  std::string file((size_t)st.st_size, '\0');
  size_t got = 0;
  while (got < file.size()) {
    ssize_t n = read(fd, file.data() + got, file.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return JH_SAVE_UNREADABLE;
    }
    if (n == 0) break;
    got += (size_t)n;
  }
  close(fd);
  file.resize(got);  // a file cut while it was read is judged as it was read
  std::string_view body;
  jh_save_status_t status = jh_save_unframe(magic, version, file, &body, found_version);
  if (status == JH_SAVE_OK) payload->assign(body);
  return status;
}
