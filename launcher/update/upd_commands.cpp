// The updater's console commands: update_check, update_install and
// update_status (update_restart is with the relaunch).
#include <cstdio>

#include "launcher/update/upd_local.h"

void CL_UpdateCheck_f() {
  if (const char *reason = CL_UpdateSkipReason(true)) {
    upd_say("update: no update check in %s", reason);
    return;
  }
  if (SDL_AtomicGet(&upd.busy)) {
    upd_say("update: busy");
    return;
  }
  SDL_LockMutex(upd.lock);
  upd.skip_reason[0] = 0;
  SDL_UnlockMutex(upd.lock);
  static int manual = 1;
  CL_UpdateStart(CL_UpdateCheckThread, "update-check", &manual);
}

void CL_UpdateInstall_f() {
  CL_UpdateRecheck();
  SDL_LockMutex(upd.lock);
  bool newer = upd.newer != 0, installed = upd.state == UPDATE_INSTALLED;
  char cannot[sizeof(upd.cannot_install)], tag[sizeof(upd.release.tag)];
  snprintf(cannot, sizeof(cannot), "%s", upd.cannot_install);
  snprintf(tag, sizeof(tag), "%s", upd.release.tag);
  SDL_UnlockMutex(upd.lock);
  if (installed) {
    upd_say("update: %s is installed already (update_restart starts it)", tag);
    return;
  }
  if (!newer) {
    upd_say("update: no newer release known (update_check looks)");
    return;
  }
  if (cannot[0]) {
    upd_say("update: this copy cannot update itself: %s", cannot);
    return;
  }
  if (SDL_AtomicGet(&upd.busy)) {
    upd_say("update: busy");
    return;
  }
  // The state changes before the worker starts, so a quick worker's result
  // is never overwritten.
  SDL_LockMutex(upd.lock);
  uint32_t before = upd.state, percent = upd.percent;
  char error[sizeof(upd.error)];
  snprintf(error, sizeof(error), "%s", upd.error);
  upd.state = UPDATE_DOWNLOADING;
  upd.percent = 0;
  upd.error[0] = 0;
  SDL_UnlockMutex(upd.lock);
  if (!CL_UpdateStart(CL_UpdateInstallThread, "update-install", nullptr)) {
    SDL_LockMutex(upd.lock);
    upd.state = before;
    upd.percent = percent;
    snprintf(upd.error, sizeof(upd.error), "%s", error);
    SDL_UnlockMutex(upd.lock);
    if (SDL_AtomicGet(&upd.busy)) upd_say("update: busy");
  }
}

static const char *state_name(uint32_t state) {
  static const char *const names[] = {"none", "available", "downloading", "ready", "failed", "installed"};
  return state < 6 ? names[state] : "none";
}

void CL_UpdateStatus_f() {
  CL_UpdateRecheck();
  update_status_t s;
  CL_UpdateStatus(&s);
  upd_say("update: %s, this %s, release %s, %u%%%s%s%s%s", state_name(s.state), s.running, s.tag[0] ? s.tag : "-",
          s.percent, s.error[0] ? ", " : "", s.error, s.cannot_install[0] ? ", cannot install: " : "",
          s.cannot_install);
}
