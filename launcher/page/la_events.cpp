// Input of the launcher page: the window-wide handling (window state, the
// title bar's buttons, dropped folders, controllers), the settings dialog,
// and the main page's buttons with their focus moves and activations.
#include <SDL.h>

#include <cstdio>

#include "client/client.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "launcher/kit/kit.h"
#include "launcher/la_text.h"
#include "launcher/page/la_local.h"
#include "launcher/page/la_theme.h"

// Up, down, left, right from each button.
const int8_t launcher_moves[LAUNCHER_BUTTONS][4] = {
    {0, 1, 0, 5}, {0, 2, 1, 7}, {1, 4, 2, 3}, {1, 4, 2, 7}, {2, 4, 4, 7}, {5, 7, 0, 6}, {6, 7, 5, 6}, {6, 7, 2, 7},
};

// Page units per window pixel, also before the first frame was laid out
// (the window reports the pointer as soon as it appears).
float LA_Unit() {
  if (look.unit > 0 || !re.DrawableSize) return look.unit;
  uint32_t height = static_cast<uint32_t>(re.DrawableSize() >> 32);
  return height ? 0.6f / static_cast<float>(height) : 0.0f;
}

static launcher_update_view_t current_view() {
  update_status_t status;
  CL_UpdateStatus(&status);
  launcher_update_view_t view;
  CL_LauncherUpdateView(&status, &view);
  return view;
}

bool CL_LauncherButtonVisible(int code) {
  if (code < 0 || code >= LAUNCHER_BUTTONS) return false;
  if (code == LB_UPDATE) return ln.update_button_shown;
  if (code == LB_EDITOR) return ln.editor_present;
  return true;
}

bool CL_LauncherButtonEnabled(int code) {
  if (!CL_LauncherButtonVisible(code)) return false;
  switch (code) {
    case LB_ROC:
    case LB_PLAY:
    case LB_EDITOR: return ln.install.ok;
    case LB_TFT: return ln.install.ok && ln.install.tft;
    case LB_UPDATE: return current_view().action != 0;
    default: return true;
  }
}

static void choose_edition(int edition) {
  ln.edition = static_cast<uint8_t>(edition);
  Cvar_Set("cl_launcher_expansion", edition ? "1" : "0");
  ln.config_dirty = 1;
  CL_SkinEdition(edition);
}

static void open_settings() {
  ln.settings_open = 1;
  ln.settings_focus = 0;
  ln.settings_hover = -1;
}

static void open_setup() {
  CL_SetupOpen("", ln.install.ok);
  ln.setup_open = 1;
}

void CL_LauncherActivate(int code) {
  CL_SkinClick();
  if (!CL_LauncherButtonEnabled(code)) return;
  switch (code) {
    case LB_ROC: choose_edition(0); break;
    case LB_TFT: choose_edition(1); break;
    case LB_PLAY: CL_LauncherStart(false); break;
    case LB_SETTINGS: open_settings(); break;
    case LB_UPDATE: CL_LauncherUpdateAction(); break;
    case LB_EDITOR: CL_LauncherStart(true); break;
    case LB_FOLDER: open_setup(); break;
    case LB_NOTES: CL_LauncherOpenNotes(); break;
  }
}

void CL_LauncherTab(bool backwards) {
  int step = backwards ? LAUNCHER_BUTTONS - 1 : 1;
  int next = ln.focus;
  for (int tries = 0; tries < LAUNCHER_BUTTONS; tries++) {
    next = (next + step) % LAUNCHER_BUTTONS;
    if (CL_LauncherButtonVisible(next)) break;
  }
  ln.focus = next;
}

void CL_LauncherMove(int move) {
  if (ln.focus < 0 || ln.focus >= LAUNCHER_BUTTONS || move < 0 || move > 3) return;
  int t = launcher_moves[ln.focus][move];
  int t2 = launcher_moves[t][move];
  if (CL_LauncherButtonVisible(t))
    ln.focus = t;
  else if (CL_LauncherButtonVisible(t2))
    ln.focus = t2;
}

void CL_LauncherSettingsActivate() {
  CL_SkinClick();
  if (ln.settings_focus == 0 || ln.settings_focus == 1) {
    const char *name = ln.settings_focus == 0 ? "cl_launcher" : "cl_launcher_music";
    Cvar_Set(name, Cvar_Integer(name, 1) != 0 ? "0" : "1");
    ln.config_dirty = 1;
  } else {
    ln.settings_open = 0;
  }
}

static int hit(const ui_rect_t *rects, int count, float x, float y) {
  for (int i = 0; i < count; i++)
    if (CL_SetupInside(rects[i], x, y)) return i;
  return -1;
}

static bool activate_key(SDL_Keycode key) { return key == SDLK_RETURN || key == SDLK_SPACE || key == SDLK_KP_ENTER; }

static void settings_event(const SDL_Event *e) {
  switch (e->type) {
    case SDL_KEYDOWN: {
      SDL_Keycode key = e->key.keysym.sym;
      if (key == SDLK_TAB || key == SDLK_DOWN)
        ln.settings_focus++;
      else if (key == SDLK_UP)
        ln.settings_focus--;
      else if (activate_key(key))
        CL_LauncherSettingsActivate();
      else if (key == SDLK_ESCAPE)
        ln.settings_open = 0;
      else if ((key == SDLK_RIGHT || key == SDLK_LEFT) && ln.settings_focus != 2)
        CL_LauncherSettingsActivate();
      break;
    }
    case SDL_MOUSEMOTION:
      ln.settings_hover = hit(ln.settings_rects, 3, e->motion.x * LA_Unit(), e->motion.y * LA_Unit());
      break;
    case SDL_MOUSEBUTTONDOWN: {
      if (e->button.button != SDL_BUTTON_LEFT) break;
      int i = hit(ln.settings_rects, 3, e->button.x * LA_Unit(), e->button.y * LA_Unit());
      if (i >= 0) {
        ln.settings_focus = i;
        CL_LauncherSettingsActivate();
      }
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
      switch (e->cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A: CL_LauncherSettingsActivate(); break;
        case SDL_CONTROLLER_BUTTON_B:
        case SDL_CONTROLLER_BUTTON_Y: ln.settings_open = 0; break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: ln.settings_focus--; break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: ln.settings_focus++; break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
          if (ln.settings_focus != 2) CL_LauncherSettingsActivate();
          break;
      }
      break;
  }
  if (ln.settings_focus < 0) ln.settings_focus = 0;
  if (ln.settings_focus > 2) ln.settings_focus = 2;
}

static void page_event(const SDL_Event *e) {
  switch (e->type) {
    case SDL_KEYDOWN: {
      SDL_Keycode key = e->key.keysym.sym;
      if (key == SDLK_TAB)
        CL_LauncherTab((e->key.keysym.mod & KMOD_SHIFT) != 0);
      else if (activate_key(key))
        CL_LauncherActivate(ln.focus);
      else if (key == SDLK_UP)
        CL_LauncherMove(MOVE_UP);
      else if (key == SDLK_DOWN)
        CL_LauncherMove(MOVE_DOWN);
      else if (key == SDLK_LEFT)
        CL_LauncherMove(MOVE_LEFT);
      else if (key == SDLK_RIGHT)
        CL_LauncherMove(MOVE_RIGHT);
      break;
    }
    case SDL_MOUSEMOTION: ln.hover = hit(ln.buttons, LAUNCHER_BUTTONS, e->motion.x * LA_Unit(), e->motion.y * LA_Unit()); break;
    case SDL_MOUSEBUTTONDOWN: {
      if (e->button.button != SDL_BUTTON_LEFT) break;
      int i = hit(ln.buttons, LAUNCHER_BUTTONS, e->button.x * LA_Unit(), e->button.y * LA_Unit());
      if (i >= 0) {
        ln.focus = i;
        CL_LauncherActivate(i);
      }
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
      switch (e->cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A: CL_LauncherActivate(ln.focus); break;
        case SDL_CONTROLLER_BUTTON_B: ln.quit = 1; break;
        case SDL_CONTROLLER_BUTTON_X:
          CL_SkinClick();
          open_setup();
          break;
        case SDL_CONTROLLER_BUTTON_Y:
          CL_SkinClick();
          open_settings();
          break;
        case SDL_CONTROLLER_BUTTON_START:
          CL_SkinClick();
          if (ln.install.ok) CL_LauncherStart(false);
          break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: CL_LauncherMove(MOVE_UP); break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: CL_LauncherMove(MOVE_DOWN); break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: CL_LauncherMove(MOVE_LEFT); break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: CL_LauncherMove(MOVE_RIGHT); break;
      }
      break;
  }
}

static void title_button(int i) {
  if (i == 0) {
    ln.quit = 1;
  } else if (i == 1) {
    if (re.SetWindowState) re.SetWindowState(re.WindowState && re.WindowState() == 1 ? 0 : 1);
  } else if (i == 2) {
    if (re.SetWindowState) re.SetWindowState(2);
  }
}

void CL_LauncherEvent(const SDL_Event *e) {
  switch (e->type) {
    case SDL_WINDOWEVENT:
      if (re.WindowEvent) re.WindowEvent(e->window.event, e->window.data1, e->window.data2);
      switch (e->window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED: ln.minimized = 0; break;
        case SDL_WINDOWEVENT_MINIMIZED: ln.minimized = 1; break;
        case SDL_WINDOWEVENT_LEAVE: ln.pointer_inside = 0; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: ln.unfocused = 0; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: ln.unfocused = 1; break;
      }
      return;
    case SDL_KEYDOWN: ln.keyboard_mode = 1; break;
    case SDL_MOUSEMOTION: {
      float x = e->motion.x * LA_Unit(), y = e->motion.y * LA_Unit();
      ln.title_hover = hit(ln.title_buttons, 3, x, y);
      ln.pointer_inside = 1;
      ln.pointer[0] = x;
      ln.pointer[1] = y;
      break;
    }
    case SDL_MOUSEBUTTONDOWN: {
      ln.keyboard_mode = 0;
      int i = hit(ln.title_buttons, 3, e->button.x * LA_Unit(), e->button.y * LA_Unit());
      if (e->button.button == SDL_BUTTON_LEFT && i >= 0) {
        title_button(i);
        return;
      }
      break;
    }
    case SDL_QUIT: ln.quit = 1; return;
    case SDL_CONTROLLERBUTTONDOWN: look.controller_present = 1; break;
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_GameControllerOpen(e->cdevice.which)) look.controller_present = 1;
      return;
    case SDL_DROPFILE:
      if (e->drop.file) {
        if (setup.open)
          CL_SetupUseFolder(e->drop.file);
        else
          CL_LauncherUseFolder(e->drop.file);
        SDL_free(e->drop.file);
      }
      return;
  }
  if (CL_SetupEvent(e)) return;
  if (ln.settings_open)
    settings_event(e);
  else
    page_event(e);
}
