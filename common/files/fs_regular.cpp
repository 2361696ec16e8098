// Regular disk files opened for reading without waiting, and read whole.
#include "common/files/fs_regular.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool FS_ReadRegular(const char *path, uint64_t limit, std::string *out, const char **why) {
  const char *unused;
  if (!why) why = &unused;
  out->clear();
  uint64_t size = 0;
  int fd = FS_OpenRegular(path, 0, &size, why);
  if (fd < 0) return false;
  if (size > limit) {
    close(fd);
    *why = "it is larger than any file of its kind";
    return false;
  }
  // Read to the end, not to the size taken: a file that grows or shrinks
  // meanwhile is read as it ends, within the bound. Room for the size taken
  // is made at once, so a large file is not copied again as it grows.
  out->reserve(static_cast<size_t>(size));
  bool ok = true;
  char chunk[65536];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *why = strerror(errno);
      ok = false;
      break;
    }
    if (got == 0) break;
    if (out->size() + static_cast<size_t>(got) > limit) {
      *why = "it is larger than any file of its kind";
      ok = false;
      break;
    }
    out->append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  if (!ok) out->clear();
  return ok;
}
