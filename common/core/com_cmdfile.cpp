// The command file: a script outside the program drops console commands into
// the file named by com_cmdfile; each one found runs once and is deleted.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs_regular.h"

namespace {

// The file last seen and left where it is (no regular file, or one that
// could not be removed): it is said once, and a file that cannot be removed
// is not run again, until the path holds something else or the file
// changes.
struct seen_file {
  char path[MAX_OSPATH * 4];
  dev_t dev;
  ino_t ino;
  off_t size;
  struct timespec mtime, ctime;
  bool undeletable;  // said to be so; said once for the path
};
seen_file kept;

bool same_file(const char *path, const struct stat &st) {
  return strcmp(kept.path, path) == 0 && kept.dev == st.st_dev && kept.ino == st.st_ino && kept.size == st.st_size &&
         kept.mtime.tv_sec == st.st_mtim.tv_sec && kept.mtime.tv_nsec == st.st_mtim.tv_nsec &&
         kept.ctime.tv_sec == st.st_ctim.tv_sec && kept.ctime.tv_nsec == st.st_ctim.tv_nsec;
}

void keep(const char *path, const struct stat &st) {
  if (strcmp(kept.path, path) != 0) kept.undeletable = false;
  snprintf(kept.path, sizeof(kept.path), "%s", path);
  kept.dev = st.st_dev;
  kept.ino = st.st_ino;
  kept.size = st.st_size;
  kept.mtime = st.st_mtim;
  kept.ctime = st.st_ctim;
}

// Removes the file handled; one that stays (a folder not ours to write, a
// file of another user in a sticky folder) is remembered and said once.
void remove_handled(const char *path, const struct stat &st) {
  if (unlink(path) == 0 || errno == ENOENT) return;
  int error = errno;
  // The times after the removal failed: what a failed unlink changed (none
  // should) is not taken for a change of the file.
  struct stat now;
  keep(path, stat(path, &now) == 0 ? now : st);
  if (kept.undeletable) return;
  kept.undeletable = true;
  fprintf(stderr, "com_cmdfile: %s cannot be removed (%s); it is not run again until it changes\n", path,
          strerror(error));
}

}  // namespace

bool Com_RunCommandFile() {
  char path[MAX_OSPATH * 4];
  snprintf(path, sizeof(path), "%s", Cvar_String("com_cmdfile", ""));
  if (!path[0]) return false;
  struct stat st;
  if (stat(path, &st) != 0) {
    kept = seen_file{};
    return false;
  }
  if (same_file(path, st)) return true;
  // Opened without waiting (a FIFO would block the loop until a writer
  // came) and read only when it is a regular file.
  uint64_t bytes = 0;
  const char *why = nullptr;
  int fd = FS_OpenRegular(path, 0, &bytes, &why);
  if (fd < 0) {
    if (!why) return false;  // gone meanwhile
    keep(path, st);
    fprintf(stderr, "com_cmdfile: %s is no regular file; it is not run\n", path);
    return true;
  }
  if (fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  long size = static_cast<long>(bytes);
  uint32_t room = Cbuf_FreeRoom();
  if (bytes > room) {
    close(fd);
    remove_handled(path, st);
    fprintf(stderr, "com_cmdfile: %s not run: %ld bytes, the command buffer has %u free\n", path, size, room);
    return true;
  }
  char *tail = Cbuf_Tail();
  ssize_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, tail + got, static_cast<size_t>(size - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  close(fd);
  remove_handled(path, st);
  if (got != size) {
    fprintf(stderr, "com_cmdfile: %s does not read\n", path);
    return true;
  }
  tail[size] = '\n';
  Cbuf_Commit(static_cast<uint32_t>(size) + 1);
  fprintf(stderr, "com_cmdfile: running %ld bytes from %s\n", size, path);
  Cbuf_Execute();
  return true;
}
