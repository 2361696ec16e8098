// The first-run setup page: the folders the search finds, the player's own
// choice (a row, a desktop picker, the built-in browser, a dropped folder),
// searching again, and leaving. It reports its outcome through a polled
// state and never writes a setting itself.
#include <strings.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/kit/kit.h"
#include "launcher/la_text.h"
#include "launcher/page/la_local.h"
#include "launcher/page/la_theme.h"

setup_state_t setup;

bool CL_SetupGameMode() {
  const char *desktop = getenv("XDG_CURRENT_DESKTOP");
  return (desktop && strcasestr(desktop, "gamescope")) || getenv("SteamGamepadUI") ||
         getenv("GAMESCOPE_WAYLAND_DISPLAY");
}

void CL_SetupNotice(bool error, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int written = vsnprintf(setup.notice, sizeof(setup.notice), format, args);
  va_end(args);
  if (written >= static_cast<int>(sizeof(setup.notice))) LA_Utf8Trim(setup.notice);
  setup.notice_error = error;
}

int CL_SetupRowCount() { return setup.count < SETUP_ROWS ? static_cast<int>(setup.count) : SETUP_ROWS; }

void CL_SetupScan() {
  setup.count = static_cast<uint32_t>(WC3Data_Find(setup.found, SETUP_FOUND));
  if (setup.count >= 1 && setup.found[0].ok) {
    setup.focus = 0;
    setup.selected = 0;
    CL_SkinLoad(&setup.found[0]);
  } else {
    setup.focus = CL_SetupRowCount() + 1;
    setup.selected = -1;
  }
}

void CL_SetupOpen(const char *notice, bool has_folder) {
  setup = setup_state_t{};
  browse.open = 0;
  setup.open = 1;
  setup.hover = -1;
  setup.has_folder = has_folder;
  CL_SetupScan();
  if (notice && *notice) CL_SetupNotice(true, "%s", notice);
  fprintf(stderr, "CL_SetupOpen: %u Warcraft III folder(s) found\n", setup.count);
}

uint32_t CL_SetupState(wc3data_install_t *out) {
  uint32_t result = setup.result;
  if (result == SETUP_CHOSEN || result == SETUP_QUIT) {
    if (result == SETUP_CHOSEN && out) *out = setup.chosen;
    setup.result = 0;
    setup.open = 0;
    browse.open = 0;
    return result;
  }
  return setup.open ? SETUP_OPEN : SETUP_CLOSED;
}

void CL_SetupClose() {
  setup.open = 0;
  browse.open = 0;
}

bool CL_SetupProbeFolder(const char *path, wc3data_install_t *out, char *message, size_t size) {
  if (message && size) message[0] = 0;
  if (!path) path = "";
  if (WC3Data_Probe(path, out)) return true;
  struct stat st;
  if (!out->reforged && *path && stat(path, &st) == 0 && !S_ISDIR(st.st_mode)) {
    // A picked War3.mpq (or any file in the folder) selects its folder.
    char folder[256];
    const char *slash = strrchr(path, '/');
    if (slash && static_cast<size_t>(slash - path) < sizeof(folder)) {
      size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
      memcpy(folder, path, length);
      folder[length] = 0;
      wc3data_install_t parent;
      if (WC3Data_Probe(folder, &parent)) {
        *out = parent;
        return true;
      }
      if (parent.reforged || parent.note[0]) *out = parent;
    }
  }
  if (!message || !size) return false;
  if (out->reforged)
    LA_CopyText(message, size,
                "That is Warcraft III: Reforged. Gorvane needs the classic files: in Battle.net, install the classic "
                "(Legacy) version, then choose the folder with War3.mpq.");
  else if (out->note[0])
    LA_CopyText(message, size, out->note);  // War3.mpq is there but damaged or cut short
  else
    LA_Format(message, size,
              "There is no War3.mpq in %s. Choose the folder that contains War3.mpq, usually \"Warcraft III\" or "
              "\"Warcraft III (Legacy)\".",
              path);
  return false;
}

void CL_SetupUseFolder(const char *path) {
  wc3data_install_t record;
  char message[512];
  if (CL_SetupProbeFolder(path, &record, message, sizeof(message))) {
    setup.chosen = record;
    setup.result = SETUP_CHOSEN;
  } else {
    CL_SetupNotice(true, "%s", message);
  }
}

void CL_SetupChooseFolder() {
  if (!CL_SetupGameMode()) {
    char folder[256];
    bool ran = false;
    if (CL_SetupRunPickers(folder, sizeof(folder), &ran)) {
      CL_SetupUseFolder(folder);
      return;
    }
    if (ran) return;  // the player cancelled the picker
  }
  CL_BrowseOpen(getenv("HOME"));
}

void CL_SetupRescan() {
  if (!setup.open) return;
  CL_SetupScan();
  if (setup.count)
    CL_SetupNotice(false, "%s", "Search finished.");
  else
    CL_SetupNotice(false, "%s", "Still nothing found. Choose the folder yourself, or drop it onto this window.");
}

static void leave() {
  if (setup.has_folder)
    CL_SetupClose();
  else
    setup.result = SETUP_QUIT;
}

void CL_SetupActivate(int i) {
  int rows = CL_SetupRowCount();
  CL_SkinClick();
  if (i >= 0 && i < rows) {
    setup.selected = i;
    CL_SetupUseFolder(setup.found[i].path);
  } else if (i == rows) {
    if (setup.selected >= 0 && setup.selected < rows && setup.found[setup.selected].ok)
      CL_SetupUseFolder(setup.found[setup.selected].path);
  } else if (i == rows + 1) {
    CL_SetupChooseFolder();
  } else if (i == rows + 2) {
    CL_SetupRescan();
  } else if (i == rows + 3) {
    leave();
  }
}

void CL_SetupMove(int dx, int dy) {
  int rows = CL_SetupRowCount();
  int f = setup.focus;
  if (f < rows) {
    if (dy) {
      f += dy;
      if (f < 0) f = 0;
      if (f > rows) f = rows;  // below the last row: the first button
    } else if (dx) {
      f = rows + (dx < 0 ? 0 : 1);
    }
  } else {
    int b = f - rows;
    if (dy < 0) {
      if (rows > 0) f = rows - 1;
    } else if (dy > 0) {
      f = rows;
    } else if (dx) {
      f = rows + ((b + dx) % 4 + 4) % 4;
    }
  }
  if (f > rows + 3) f = rows + 3;
  setup.focus = f;
  if (f < rows) setup.selected = f;
}

int CL_SetupHit(float x, float y) {
  int rows = CL_SetupRowCount();
  for (int i = 0; i < rows; i++)
    if (CL_SetupInside(setup.rows[i], x, y)) return i;
  for (int i = 0; i < 4; i++)
    if (CL_SetupInside(setup.buttons[i], x, y)) return rows + i;
  return -1;
}

static bool activate_key(SDL_Keycode key) { return key == SDLK_RETURN || key == SDLK_SPACE || key == SDLK_KP_ENTER; }

static int browse_hit(float x, float y) {
  for (int k = 0; k < BROWSE_ROWS; k++)
    if (CL_SetupInside(browse.rows[k], x, y)) return browse.first_visible + k;
  for (int j = 0; j < 4; j++)
    if (CL_SetupInside(browse.buttons[j], x, y)) return static_cast<int>(browse.count) + 1 + j;
  return -1;
}

static void browse_event(const SDL_Event *e) {
  int count = static_cast<int>(browse.count);
  switch (e->type) {
    case SDL_MOUSEWHEEL: {
      int f = browse.focus - e->wheel.y;
      browse.focus = f < 0 ? 0 : f > count ? count : f;
      break;
    }
    case SDL_MOUSEBUTTONDOWN: {
      int i = browse_hit(e->button.x * LA_Unit(), e->button.y * LA_Unit());
      if (i >= 0) {
        browse.focus = i;
        CL_BrowseActivate(i);
      }
      break;
    }
    case SDL_KEYDOWN: {
      SDL_Keycode key = e->key.keysym.sym;
      if (key == SDLK_BACKSPACE) CL_BrowseUp();
      else if (key == SDLK_TAB || key == SDLK_RIGHT) CL_BrowseMove(1, 0);
      else if (key == SDLK_LEFT) CL_BrowseMove(-1, 0);
      else if (key == SDLK_DOWN) CL_BrowseMove(0, 1);
      else if (key == SDLK_UP) CL_BrowseMove(0, -1);
      else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) CL_BrowseActivate(browse.focus);
      else if (key == SDLK_ESCAPE) CL_BrowseClose();
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
      switch (e->cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A: CL_BrowseActivate(browse.focus); break;
        case SDL_CONTROLLER_BUTTON_B: CL_BrowseUp(); break;
        case SDL_CONTROLLER_BUTTON_X: CL_BrowseClose(); break;
        case SDL_CONTROLLER_BUTTON_Y: CL_BrowseActivate(count + 1); break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: CL_BrowseMove(0, -1); break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: CL_BrowseMove(0, 1); break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: CL_BrowseMove(-1, 0); break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: CL_BrowseMove(1, 0); break;
      }
      break;
  }
}

bool CL_SetupEvent(const SDL_Event *e) {
  if (!setup.open) return false;
  if (browse.open) {
    browse_event(e);
    return true;
  }
  int rows = CL_SetupRowCount();
  switch (e->type) {
    case SDL_MOUSEBUTTONDOWN: {
      if (e->button.button != SDL_BUTTON_LEFT) break;
      int i = CL_SetupHit(e->button.x * LA_Unit(), e->button.y * LA_Unit());
      if (i >= 0) {
        setup.focus = i;
        CL_SetupActivate(i);
      }
      break;
    }
    case SDL_MOUSEMOTION: setup.hover = CL_SetupHit(e->motion.x * LA_Unit(), e->motion.y * LA_Unit()); break;
    case SDL_KEYDOWN: {
      SDL_Keycode key = e->key.keysym.sym;
      if (key == SDLK_TAB || key == SDLK_RIGHT) CL_SetupMove(1, 0);
      else if (key == SDLK_LEFT) CL_SetupMove(-1, 0);
      else if (key == SDLK_DOWN) CL_SetupMove(0, 1);
      else if (key == SDLK_UP) CL_SetupMove(0, -1);
      else if (activate_key(key)) CL_SetupActivate(setup.focus);
      else if (key == SDLK_ESCAPE) leave();
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
      switch (e->cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A: CL_SetupActivate(setup.focus); break;
        case SDL_CONTROLLER_BUTTON_B: leave(); break;
        case SDL_CONTROLLER_BUTTON_X: CL_SetupActivate(rows + 1); break;
        case SDL_CONTROLLER_BUTTON_Y: CL_SetupActivate(rows + 2); break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: CL_SetupMove(0, -1); break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: CL_SetupMove(0, 1); break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: CL_SetupMove(-1, 0); break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: CL_SetupMove(1, 0); break;
      }
      break;
  }
  return true;
}
