// Entries the editor host shares with parts built elsewhere: the launcher
// page (starting this program again, reaping its children, the renderer in
// a window) and the sound mixer (a device that may be missing, flat sounds).
// Each one here is weak, so the owner's entry replaces it as soon as it is
// linked in; until then these keep the editor whole.
#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/sound/snd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "launcher/editor/editor.h"

extern char **environ;

__attribute__((weak)) bool CL_StartSelf(const char *const *args, int count) {
  if (count < 0 || count > 32) {
    fprintf(stderr, "cannot start this program again: %s\n", "too many arguments");
    return false;
  }
  const char *self = COM_Argv(0);
  const char *name = self;
  for (const char *p = self; *p; p++)
    if (*p == '/' || *p == '\\') name = p + 1;
  char *base = SDL_GetBasePath();
  char path[MAX_OSPATH];
  int length = base && *name ? snprintf(path, sizeof(path), "%s%s", base, name) : -1;
  SDL_free(base);
  if (length < 0 || length > 255) {
    fprintf(stderr, "cannot start this program again: %s\n", "this program's own path is unknown");
    return false;
  }
  char *argv[34];
  argv[0] = path;
  for (int i = 0; i < count; i++) argv[i + 1] = const_cast<char *>(args[i]);
  argv[count + 1] = nullptr;
  pid_t pid;
  int error = posix_spawn(&pid, path, nullptr, nullptr, argv, environ);
  if (error != 0) {
    fprintf(stderr, "cannot start %s: %s\n", path, strerror(error));
    return false;
  }
  fprintf(stderr, "started %s %s\n", path, count > 0 ? args[0] : "");
  return true;
}

__attribute__((weak)) void CL_ReapProcesses() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

__attribute__((weak)) void CL_InitRendererWindowed() {
  char fullscreen[16], native[16];
  snprintf(fullscreen, sizeof(fullscreen), "%s", Cvar_String("vid_fullscreen", "0"));
  snprintf(native, sizeof(native), "%s", Cvar_String("vid_native", "0"));
  Cvar_Set("vid_fullscreen", "0");
  Cvar_Set("vid_native", "0");
  CL_InitRenderer();
  Cvar_Set("vid_fullscreen", fullscreen);
  Cvar_Set("vid_native", native);
}

// Without the mixer there is no device.
__attribute__((weak)) bool S_Ready() { return false; }
__attribute__((weak)) void S_PlaySoundFile(const char *) {}
