// The updater's status snapshot for the launcher and update_status, the
// staged release read again from the disk, and the updater's shutdown.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "common/api/protocol.h"
#include "common/core/com.h"
#include "launcher/update/upd_local.h"

void CL_UpdateStatus(update_status_t *out) {
  memset(out, 0, sizeof(*out));
  snprintf(out->running, sizeof(out->running), "%s", GVN_VERSION_TEXT);
  if (!upd.lock) return;
  out->check_allowed = CL_UpdateSkipReason(true) == nullptr;
  SDL_LockMutex(upd.lock);
  out->state = upd.state;
  out->percent = upd.percent;
  out->can_install = upd.cannot_install[0] == 0;
  out->install_offered = out->can_install && upd.newer;
  out->checking = SDL_AtomicGet(&upd.busy) != 0 && upd.state != UPDATE_DOWNLOADING;
  out->release_read = upd.release_read;
  out->protocol_differs = upd.newer && upd.release.protocol != static_cast<uint32_t>(PROTOCOL_VERSION);
  if (upd.newer) snprintf(out->tag, sizeof(out->tag), "%s", upd.release.tag);
  snprintf(out->error, sizeof(out->error), "%s", upd.error);
  snprintf(out->skip_reason, sizeof(out->skip_reason), "%s", upd.skip_reason);
  out->updates_off = upd.no_key;
  snprintf(out->check_error, sizeof(out->check_error), "%s", upd.check_error);
  snprintf(out->cannot_install, sizeof(out->cannot_install), "%s", upd.cannot_install);
  SDL_UnlockMutex(upd.lock);
}

void CL_UpdateRecheck() {
  if (!upd.lock || SDL_AtomicGet(&upd.busy)) return;
  char root[UPD_PATH], tag[32];
  SDL_LockMutex(upd.lock);
  bool ready = upd.state == UPDATE_READY;
  snprintf(root, sizeof(root), "%s", upd.install_root);
  snprintf(tag, sizeof(tag), "%s", upd.release.tag);
  SDL_UnlockMutex(upd.lock);
  // An AppImage is replaced in place: nothing waits to be put there.
  char folder[UPD_PATH], staged[UPD_PATH], program[UPD_PATH], image[UPD_PATH];
  struct stat st, installed, running;
  if (!ready || !root[0] || UPD_AppImagePath(image, sizeof(image)) || !upd_folder(root, folder) ||
      !upd_join(folder, "ready", staged) || stat(staged, &st) == 0 || !upd_join(root, "bin/veldmark", program))
    return;
  // A start that applied it put another file in the program's place.
  bool replaced = stat(program, &installed) == 0 && stat("/proc/self/exe", &running) == 0 &&
                  (installed.st_dev != running.st_dev || installed.st_ino != running.st_ino);
  SDL_LockMutex(upd.lock);
  if (upd.state == UPDATE_READY) upd.state = replaced ? UPDATE_INSTALLED : upd.newer ? UPDATE_AVAILABLE : UPDATE_NONE;
  SDL_UnlockMutex(upd.lock);
  if (replaced)
    fprintf(stderr, "update: %s was installed by another start of the game\n", tag);
  else
    fprintf(stderr, "update: the downloaded %s was removed by another start of the game\n", tag);
}

void CL_UpdateShutdown() {
  SDL_AtomicSet(&upd.cancel, 1);
  // A worker still busy after two seconds finishes on its own (detached).
  for (int waited = 0; SDL_AtomicGet(&upd.busy) && waited < 2000; waited += 10) SDL_Delay(10);
}
