// Starting the installed program in place of this process, at start-up once
// a release is applied or at quit when the player asked for the restart.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/core/cmd.h"
#include "launcher/update/upd_local.h"

void CL_UpdateRelaunch() {
  char target[UPD_PATH];
  if (upd_launch.appimage[0]) {
    snprintf(target, sizeof(target), "%s", upd_launch.appimage);
  } else if (!upd_launch.install_root[0] || !upd_join(upd_launch.install_root, "bin/veldmark", target)) {
    fprintf(stderr, "update: the game's own executable was not found\n");
    return;
  }
  fprintf(stderr, "update: starting %s\n", target);
  fflush(nullptr);
  SDL_Quit();
  char *fallback[] = {target, nullptr};
  execv(target, upd_launch.argv ? upd_launch.argv : fallback);
  fprintf(stderr, "update: cannot start %s: %s\n", target, strerror(errno));
}

void CL_UpdateRelaunchIfAsked() {
  if (upd_launch.relaunch) CL_UpdateRelaunch();
}

void CL_UpdateRestart() { upd_launch.relaunch = 1; }

void CL_UpdateRestart_f() {
  CL_UpdateRestart();
  Cbuf_AddText("quit\n");
}
