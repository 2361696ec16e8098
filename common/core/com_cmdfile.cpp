// The command file: a script outside the program drops console commands into
// the file named by com_cmdfile; each one found runs once and is deleted.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"

bool Com_RunCommandFile() {
  char path[MAX_OSPATH * 4];
  snprintf(path, sizeof(path), "%s", Cvar_String("com_cmdfile", ""));
  if (!path[0]) return false;
  FILE *file = fopen(path, "rb");
  if (!file) return false;
  long size = -1;
  struct stat st;
  if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode)) size = static_cast<long>(st.st_size);
  uint32_t room = Cbuf_FreeRoom();
  if (size < 0 || static_cast<unsigned long>(size) > room) {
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
