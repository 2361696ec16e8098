// What the page's buttons start: the game or the editor as a child process,
// and the updater's actions with the view of its status the page shows.
#include <cstdio>
#include <cstring>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "launcher/la_text.h"
#include "launcher/launcher.h"
#include "launcher/page/la_local.h"
#include "launcher/page/la_theme.h"

// Milliseconds since the last successful start (its stored time has bit 0
// set, so it may lie one millisecond ahead).
static uint32_t since_start() {
  int32_t elapsed = static_cast<int32_t>(CL_LauncherNow() - ln.start_time);
  return elapsed < 0 ? 0u : static_cast<uint32_t>(elapsed);
}

bool CL_LauncherStarting() { return ln.start_time && since_start() < LAUNCHER_STARTING_MS; }

void CL_LauncherStart(bool editor) {
  if (!ln.install.ok) return;
  if (ln.start_time && since_start() < LAUNCHER_RESTART_MS) return;
  Cvar_Set("data", ln.install.path);
  Cmd_ExecuteString("writeconfig");
  ln.config_dirty = 0;
  ln.message[0] = 0;
  const char *args[4] = {editor ? "-editor" : "-play", "-data", ln.install.path, ln.edition ? "-tft" : "-roc"};
  if (CL_StartSelf(args, 4)) {
    ln.started_editor = editor;
    ln.start_time = CL_LauncherNow() | 1;
  } else {
    LA_Format(ln.message, sizeof(ln.message), "%s did not start. The log says why.",
              editor ? "The editor" : "The game");
  }
}

void CL_LauncherUpdateView(const update_status_t *status, launcher_update_view_t *view) {
  *view = launcher_update_view_t{};
  LA_CopyText(view->label, sizeof(view->label), "Check Now");
  view->action = status->check_allowed ? 1 : 0;
  view->progress = -1;
  char *text = view->text;
  size_t size = sizeof(view->text);
  // Without a release key nothing is checked or offered; a failed start-up
  // apply still says why it failed.
  if (status->updates_off && status->state != UPDATE_FAILED) {
    LA_CopyText(text, size, "Updates are off: no release key.");
    LA_CopyText(view->label, sizeof(view->label), "Releases");
    view->action = 4;
    return;
  }
  switch (status->state) {
    case UPDATE_AVAILABLE:
      if (status->can_install) {
        LA_Format(text, size, "Gorvane %s is out%s.%s", status->tag, status->protocol_differs ? ": LAN games need it" : "",
                  status->check_error[0] ? " The last check failed." : "");
        LA_CopyText(view->label, sizeof(view->label), "Update");
        view->action = 2;
      } else {
        LA_Format(text, size, "Gorvane %s is out. This copy cannot update itself (%s).", status->tag,
                  status->cannot_install);
        LA_CopyText(view->label, sizeof(view->label), "Releases");
        view->action = 4;
      }
      break;
    case UPDATE_DOWNLOADING:
      LA_Format(text, size, "Downloading Gorvane %s: %u%%", status->tag, status->percent);
      LA_CopyText(view->label, sizeof(view->label), "Update");
      view->action = 0;
      view->progress = static_cast<float>(status->percent) / 100.0f;
      break;
    case UPDATE_READY:
      LA_Format(text, size, "Gorvane %s is ready: restart to finish the update.", status->tag);
      LA_CopyText(view->label, sizeof(view->label), "Restart");
      view->action = 3;
      break;
    case UPDATE_INSTALLED:
      // A game this page started put it in place; Play starts it, and a
      // restart brings this page up to it.
      LA_Format(text, size, "Gorvane %s is installed.", status->tag);
      LA_CopyText(view->label, sizeof(view->label), "Restart");
      view->action = 3;
      break;
    case UPDATE_FAILED:
      LA_Format(text, size, "The update failed: %s.", status->error);
      LA_CopyText(view->label, sizeof(view->label), status->install_offered ? "Try Again" : "Releases");
      view->action = status->install_offered ? 2 : 4;
      break;
    default: {
      update_version_t running;
      if (status->checking) {
        LA_CopyText(text, size, "Looking for a newer release...");
        view->action = 0;
      } else if (status->check_error[0]) {
        LA_Format(text, size, "The last check failed: %s.", status->check_error);
      } else if (status->release_read) {
        if (UPD_ParseVersion(status->running, &running))
          LA_Format(text, size, "Gorvane %s is the newest release.", status->running);
        else
          LA_CopyText(text, size, "A development build: it does not update itself.");
      } else if (status->skip_reason[0]) {
        LA_Format(text, size, "No update check: %s.", status->skip_reason);
      } else {
        LA_CopyText(text, size, "The newest release could not be read.");
      }
      break;
    }
  }
}

static void open_releases() {
  char url[512];
  if (UPD_ReleasesUrl(url, sizeof(url))) Sys_OpenURL(url);
}

void CL_LauncherUpdateAction() {
  update_status_t status;
  CL_UpdateStatus(&status);
  launcher_update_view_t view;
  CL_LauncherUpdateView(&status, &view);
  switch (view.action) {
    case 1: Cmd_ExecuteString("update_check"); break;
    case 2: Cmd_ExecuteString("update_install"); break;
    case 3:
      CL_UpdateRestart();
      ln.quit = 1;
      break;
    case 4: open_releases(); break;
  }
}

void CL_LauncherOpenNotes() {
  static update_news_t news;
  if (CL_UpdateNews(&news)) {
    static char url[4096];
    if (UPD_NotesUrl(news.tag, url, sizeof(url))) {
      Sys_OpenURL(url);
      return;
    }
  }
  open_releases();
}
