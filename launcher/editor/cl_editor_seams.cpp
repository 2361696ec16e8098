// Entries the editor host shares with the launcher page: starting this
// program again, reaping its children, the renderer in a window. Each
// default here is weak, so the launcher's entry replaces it as soon as it
// is linked in; until then the editor runs without them.
#include <sys/wait.h>

#include <cstdio>

#include "client/client.h"
#include "launcher/editor/editor.h"

__attribute__((weak)) bool CL_StartSelf(const char *const *, int) {
  fprintf(stderr, "cannot start this program again: %s\n", "this copy has no launcher");
  return false;
}

__attribute__((weak)) void CL_ReapProcesses() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

__attribute__((weak)) void CL_InitRendererWindowed() { CL_InitRenderer(); }
