// Regular disk files opened for reading without waiting, and read whole.
#include "common/files/fs_regular.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

const char *FS_NotRegularText(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder, not a regular file";
  if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  if (S_ISLNK(mode)) return "it is a link, which is not followed here";
  return "it is not a regular file";
}

int FS_OpenRegularAt(int dir, const char *path, int flags, uint64_t *size, const char **why) {
  const char *unused;
  if (!why) why = &unused;
  *why = nullptr;
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  // Not blocking: a FIFO would wait at the open for a writer that may
  // never come. A regular file reads the same either way.
  int fd = openat(dir, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags);
  if (fd < 0) {
    int error = errno;
    if (error == ELOOP && (flags & O_NOFOLLOW)) {
      *why = FS_NotRegularText(S_IFLNK);
    } else if (error != ENOENT && error != ENOTDIR) {
      *why = strerror(error);
    }
    errno = error;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int error = errno;
    *why = strerror(error);
    close(fd);
    errno = error;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = FS_NotRegularText(st.st_mode);
    close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  // Reads then block as reads of a file do.
  int status = fcntl(fd, F_GETFL);
  if (status != -1) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  if (size) *size = static_cast<uint64_t>(st.st_size);
  return fd;
}

namespace {
const char kTooLarge[] = "it is larger than any file of its kind";

// Reads fd to its end within limit into the memory room(n) gives (at least
// n bytes, those read so far kept), the number read in *length. To the end,
// not to the size taken: a file that grows or shrinks meanwhile is read as
// it ends. The first room is the size taken and one byte more, so that a
// file of that size is read in two calls (the second shows its end) and
// its bytes go straight to where they stay.
template <typename Room>
bool read_whole(int fd, uint64_t limit, uint64_t expect, Room room, size_t *length, const char **why) {
  size_t have = 0;
  size_t size = static_cast<size_t>(expect) + 1;
  char *at = room(size);
  for (;;) {
    if (!at) {
      *why = strerror(ENOMEM);
      return false;
    }
    if (have == size) {
      size = have + (have > 65536 ? have : 65536);
      at = room(size);
      continue;
    }
    ssize_t got = read(fd, at + have, size - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *why = strerror(errno);
      return false;
    }
    if (got == 0) break;
    if (have + static_cast<size_t>(got) > limit) {
      *why = kTooLarge;
      return false;
    }
    have += static_cast<size_t>(got);
  }
  *length = have;
  return true;
}

// The regular file at path read whole (see read_whole), when it is not
// already larger than limit.
template <typename Room>
bool read_file(const char *path, uint64_t limit, Room room, size_t *length, const char **why) {
  uint64_t size = 0;
  int fd = FS_OpenRegular(path, 0, &size, why);
  if (fd < 0) return false;
  bool ok = false;
  if (size > limit)
    *why = kTooLarge;
  else
    ok = read_whole(fd, limit, size, room, length, why);
  close(fd);
  return ok;
}
}  // namespace

bool FS_ReadRegular(const char *path, uint64_t limit, std::string *out, const char **why) {
  const char *unused;
  out->clear();
  size_t length = 0;
  auto room = [out](size_t n) {
    out->resize(n);
    return out->data();
  };
  bool ok = read_file(path, limit, room, &length, why ? why : &unused);
  out->resize(ok ? length : 0);
  return ok;
}

bool FS_ReadRegular(const char *path, uint64_t limit, FS_Block *out, const char **why) {
  const char *unused;
  out->size = 0;
  size_t length = 0;
  auto room = [out](size_t n) -> char * {
    if (n >= out->room) {  // and the NUL after them
      char *grown = static_cast<char *>(realloc(out->data, n + 1));
      if (!grown) return nullptr;
      out->data = grown;
      out->room = n + 1;
    }
    return out->data;
  };
  bool ok = read_file(path, limit, room, &length, why ? why : &unused);
  out->size = ok ? length : 0;
  if (out->data) out->data[out->size] = 0;
  return ok;
}

void FS_FreeBlock(FS_Block *block) {
  free(block->data);
  *block = FS_Block();
}
