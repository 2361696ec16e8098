// The command file: a script outside the program drops console commands into
// the file named by com_cmdfile; each one found runs once and is deleted.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"

// The path last said to be no regular file, so that it is said once, not
// every frame, until the path holds something else.
static char said_not_regular[MAX_OSPATH * 4];

bool Com_RunCommandFile() {
  char path[MAX_OSPATH * 4];
  snprintf(path, sizeof(path), "%s", Cvar_String("com_cmdfile", ""));
  if (!path[0]) return false;
  // Opened without waiting (a FIFO would block the loop until a writer
  // came) and read only when it is a regular file.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    said_not_regular[0] = 0;
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    if (strcmp(said_not_regular, path) != 0) {
      fprintf(stderr, "com_cmdfile: %s is no regular file; it is not run\n", path);
      snprintf(said_not_regular, sizeof(said_not_regular), "%s", path);
    }
    return true;
  }
  said_not_regular[0] = 0;
  FILE *file = fdopen(fd, "rb");
  if (!file) {
    close(fd);
    return false;
  }
  long size = static_cast<long>(st.st_size);
  uint32_t room = Cbuf_FreeRoom();
  if (static_cast<unsigned long>(size) > room) {
    fclose(file);
    unlink(path);
    fprintf(stderr, "com_cmdfile: %s not run: %ld bytes, the command buffer has %u free\n", path, size, room);
    return true;
  }
  char *tail = Cbuf_Tail();
  size_t got = fread(tail, 1, static_cast<size_t>(size), file);
  fclose(file);
  unlink(path);
  if (got != static_cast<size_t>(size)) {
    fprintf(stderr, "com_cmdfile: %s does not read\n", path);
    return true;
  }
  tail[size] = '\n';
  Cbuf_Commit(static_cast<uint32_t>(size) + 1);
  fprintf(stderr, "com_cmdfile: running %ld bytes from %s\n", size, path);
  Cbuf_Execute();
  return true;
}
