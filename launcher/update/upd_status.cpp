// The updater's status snapshot for the launcher and update_status, and its
// shutdown.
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

void CL_UpdateShutdown() {
  SDL_AtomicSet(&upd.cancel, 1);
  // A worker still busy after two seconds finishes on its own (detached).
  for (int waited = 0; SDL_AtomicGet(&upd.busy) && waited < 2000; waited += 10) SDL_Delay(10);
}
