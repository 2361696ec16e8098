// Descriptor helpers for the save directory: every path below it is opened
// one component at a time from an open directory, never following a link,
// so a link planted anywhere inside cannot send a write elsewhere.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/files/fs_internal.h"

void fs_fd::reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

bool fs_fd::close_checked() {
  if (fd_ < 0) return true;
  int fd = release();
  return close(fd) == 0;
}

static bool plain_component(const char *name) {
  return name && *name && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 && !strchr(name, '/');
}

int FS_OpenDirAt(int parent, const char *name, bool create) {
  if (parent < 0 || !plain_component(name)) {
    errno = EINVAL;
    return -1;
  }
  if (create && mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return -1;
  return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int FS_OpenDirPathAt(int parent, const char *relative, bool create) {
  if (parent < 0 || !relative) {
    errno = EINVAL;
    return -1;
  }
  fs_fd current(fcntl(parent, F_DUPFD_CLOEXEC, 0));
  if (!current.ok()) return -1;
  char component[MAX_OSPATH];
  const char *p = relative;
  while (*p) {
    const char *end = strchr(p, '/');
    size_t length = end ? static_cast<size_t>(end - p) : strlen(p);
    if (length == 0 || length >= sizeof(component)) {
      errno = EINVAL;
      return -1;
    }
    memcpy(component, p, length);
    component[length] = 0;
    fs_fd next(FS_OpenDirAt(current.get(), component, create));
    if (!next.ok()) return -1;
    current = std::move(next);
    p += length;
    if (*p == '/') p++;
  }
  return current.release();
}

int FS_RegularOrMissingAt(int dir, const char *name) {
  struct stat st;
  if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : -1;
  return S_ISREG(st.st_mode) ? 1 : -1;
}

bool FS_RemoveUnheldAt(int dir, const char *name, const struct stat *seen) {
  fs_fd file(openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened;
  // The lock is the writer's while it lives; the same file, not one that
  // took the name meanwhile.
  return file.ok() && flock(file.get(), LOCK_EX | LOCK_NB) == 0 && fstat(file.get(), &opened) == 0 &&
         S_ISREG(opened.st_mode) && opened.st_ino == seen->st_ino && opened.st_dev == seen->st_dev &&
         unlinkat(dir, name, 0) == 0;
}

int FS_CreateHeldAt(int dir, const char *name, mode_t mode) {
  for (int attempt = 0; attempt < 3; attempt++) {
    fs_fd file(openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file.ok()) return -1;
    struct stat opened, named;
    // A sweep may take the name between the create and the lock: then the
    // file is made again.
    if (flock(file.get(), LOCK_EX) == 0 && fstat(file.get(), &opened) == 0 &&
        fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && opened.st_ino == named.st_ino &&
        opened.st_dev == named.st_dev)
      return file.release();
  }
  errno = EAGAIN;
  return -1;
}

bool FS_RandomBytes(void *out, size_t size) {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t got = FS_ReadUpTo(fd, out, size);
  close(fd);
  return got == static_cast<ssize_t>(size);
}

void FS_RandomHex(char *out, size_t bytes) {
  unsigned char raw[32];
  out[0] = 0;
  if (bytes > sizeof(raw) || !FS_RandomBytes(raw, bytes)) return;
  for (size_t i = 0; i < bytes; i++) snprintf(out + 2 * i, 3, "%02x", raw[i]);
}

bool FS_WriteAll(int fd, const void *data, size_t size) {
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t wrote = write(fd, p, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    p += wrote;
    size -= static_cast<size_t>(wrote);
  }
  return true;
}

ssize_t FS_ReadUpTo(int fd, void *data, size_t size) {
  char *p = static_cast<char *>(data);
  size_t total = 0;
  while (total < size) {
    ssize_t got = read(fd, p + total, size - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    total += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(total);
}

bool FS_SyncDirectory(int dir) { return fsync(dir) == 0; }
