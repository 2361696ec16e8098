// The SDL event pump and input set-up. Until key bindings and client
// windows take input, the pump feeds the menus, the window events and, in
// a game, the layouts; everything else is read and dropped so SDL's queue
// never fills.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "client/sound/sound.h"
#include "client/ui/layout.h"
#include "client/world/cl_world.h"
#include "common/core/cmd.h"

static bool input_initialized;
bool CL_InputInitialized() { return input_initialized; }

void CL_ClickAt_f();

void CL_InitInput() {
  const char *test = getenv("GVN_UI_TEST");
  if (test && strcmp(test, "1") == 0) Cmd_AddCommand("click_at", CL_ClickAt_f);
  Cmd_AddCommand("cmd", CL_ForwardToServer_f);
  Cmd_AddCommand("zoom", CL_Zoom_f);
  Cmd_AddCommand("zoomkey", CL_ZoomKey_f);
  Cmd_AddCommand("zoomdefault", CL_ZoomDefault_f);
  Cmd_AddCommand("camera", CL_Camera_f);
  CL_ControlGroupsInit();
  input_initialized = true;
}

void CL_ResetInput() {}

// SDL key codes as key numbers.
static int key_number(SDL_Keycode code) {
  if (code >= SDLK_F1 && code <= SDLK_F12) return 128 + (code - SDLK_F1);
  switch (code) {
    case SDLK_UP: return 140;
    case SDLK_DOWN: return 141;
    case SDLK_LEFT: return 142;
    case SDLK_RIGHT: return 143;
    case SDLK_PAGEUP: return 144;
    case SDLK_PAGEDOWN: return 145;
    case SDLK_HOME: return 146;
    case SDLK_END: return 147;
    case SDLK_KP_ENTER: return 13;
    case SDLK_LALT: return 148;
    case SDLK_RALT: return 149;
    default: return code & 0xff;
  }
}

static int modifier_set() {
  SDL_Keymod mod = SDL_GetModState();
  return ((mod & KMOD_SHIFT) ? 1 : 0) | ((mod & KMOD_CTRL) ? 2 : 0) | ((mod & KMOD_ALT) ? 4 : 0);
}

// The menus take keys, text and the pointer while no world is shown.
static bool menu_owns_input() {
  return cls.key_dest == key_menu && cls.state != CLS_ACTIVE && cl.playerstate.client_ui_state != 1 &&
         cl_menu_life == MENU_LIFE_RUNNING;
}

static void window_event(const SDL_WindowEvent &event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      if (re.WindowEvent) re.WindowEvent(event.event, event.data1, event.data2);
      CL_CanvasWindowChanged();
      break;
    case SDL_WINDOWEVENT_CLOSE: Cbuf_AddText("quit\n"); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: SCR_LayoutFocusLost(); break;
    default: break;
  }
}

static int mouse_button_number(int sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_MIDDLE: return 3;
    case SDL_BUTTON_RIGHT: return 2;
    default: return sdl_button;
  }
}

// In a game the pointer and the keys without bindings go to the layouts.
static bool layouts_own_input() { return cls.state == CLS_ACTIVE && !menu_owns_input(); }

static void layout_pointer(int32_t kind, int x, int y, int button) {
  if (!layouts_own_input()) return;
  // A held "+" command ends on every left release, whatever takes it.
  if (kind == LAYOUT_POINTER_RELEASE && button == SDL_BUTTON_LEFT) SCR_LayoutReleaseHeldCommand();
  layout_pointer_event_t pointer{kind, x, y, button, static_cast<uint8_t>(modifier_set() & 1)};
  SCR_LayoutMouseEvent(&pointer);
}

void CL_Input() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_WINDOWEVENT: window_event(event.window); break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        // A running cinematic takes every key; Escape ends it.
        if (CL_MovieKeyEvent(key_number(event.key.keysym.sym), event.type == SDL_KEYDOWN)) break;
        if (menu_owns_input() && menu.KeyEvent)
          menu.KeyEvent(key_number(event.key.keysym.sym), modifier_set(), event.type == SDL_KEYDOWN,
                        event.key.timestamp);
        else if (layouts_own_input() && cls.key_dest == key_game && event.type == SDL_KEYDOWN && !event.key.repeat)
          SCR_LayoutKeyEvent(key_number(event.key.keysym.sym), modifier_set() & 1);
        break;
      case SDL_TEXTINPUT:
        if (menu_owns_input()) menu.TextInput(event.text.text);
        break;
      case SDL_MOUSEMOTION:
        if (menu_owns_input() && menu.MouseEvent)
          menu.MouseEvent(MENU_MOUSE_MOVE, event.motion.x, event.motion.y, 0, modifier_set());
        layout_pointer(LAYOUT_POINTER_MOTION, event.motion.x, event.motion.y, 0);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (menu_owns_input() && menu.MouseEvent)
          menu.MouseEvent(event.type == SDL_MOUSEBUTTONDOWN ? MENU_MOUSE_PRESS : MENU_MOUSE_RELEASE, event.button.x,
                          event.button.y, mouse_button_number(event.button.button), modifier_set());
        layout_pointer(event.type == SDL_MOUSEBUTTONDOWN ? LAYOUT_POINTER_PRESS : LAYOUT_POINTER_RELEASE,
                       event.button.x, event.button.y, event.button.button);
        break;
      case SDL_MOUSEWHEEL:
        if (menu_owns_input() && menu.MouseEvent) {
          int x = 0, y = 0;
          SDL_GetMouseState(&x, &y);
          int value = (event.wheel.x & 0xffff) | (event.wheel.y << 16);
          menu.MouseEvent(MENU_MOUSE_WHEEL, x, y, value, modifier_set());
        }
        break;
      default: break;
    }
  }
}
