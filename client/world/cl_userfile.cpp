// Small files the client keeps for the player (rejoin credentials, control
// groups): read whole with a size limit, and replaced in one piece.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "common/files/fs.h"
#include "common/files/fs_regular.h"

// The old file stays until the new one is complete on disk: the new bytes
// go to an exclusive temporary file (never a link someone left there), are
// flushed and then renamed over the old name.
bool CL_ReplaceFile(const char *path, const char *temp_suffix, const void *data, size_t size) {
  char temp[1024];
  if (!path || !*path || snprintf(temp, sizeof(temp), "%s%s", path, temp_suffix) >= static_cast<int>(sizeof(temp)))
    return false;
  // A temporary file left by a crash is ours to drop; the exclusive create
  // below then refuses anything that appears in its place meanwhile, and
  // its lock keeps it from another process's start-up sweep.
  unlink(temp);
  int fd = FS_CreateHeldAt(AT_FDCWD, temp, 0600);
  if (fd < 0) return false;
  bool ok = true;
  const auto *bytes = static_cast<const uint8_t *>(data);
  for (size_t done = 0; ok && done < size;) {
    ssize_t written = write(fd, bytes + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(written);
  }
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp, path) == 0;
  if (!ok) unlink(temp);
  return ok;
}

// Reads a regular file of at most limit bytes; null when it is missing,
// larger, not a regular file (links are not followed) or unreadable.
uint8_t *CL_ReadSmallFile(const char *path, size_t limit, size_t *size) {
  *size = 0;
  int fd = FS_OpenRegular(path, O_NOFOLLOW, nullptr, nullptr);
  if (fd < 0) return nullptr;
  // One byte more than allowed tells a file that is too long.
  auto *data = static_cast<uint8_t *>(malloc(limit + 2));
  size_t have = 0;
  bool ok = data != nullptr;
  while (ok && have <= limit) {
    ssize_t got = read(fd, data + have, limit + 1 - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  ok = close(fd) == 0 && ok;
  if (!ok || have > limit) {
    free(data);
    return nullptr;
  }
  data[have] = 0;
  *size = have;
  return data;
}
