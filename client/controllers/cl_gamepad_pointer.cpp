// The pointer as the controller moves it: the centre of the world view,
// and the motion, press and release events it pushes into SDL's queue so
// that the event pump hands them on like the mouse's own; key taps and the
// action cvars the roles run.
#include <SDL.h>

#include <cstdio>

#include "client/client.h"
#include "client/controllers/cl_gamepad.h"
#include "client/input/input.h"
#include "client/input/keys.h"
#include "client/world/cl_world.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"

// The controller's own presses come from a mouse of their own.
constexpr uint32_t GAMEPAD_MOUSE_ID = static_cast<uint32_t>(-2);

bool CL_GamepadWorldView(float out[4]) {
  uint64_t size = re.DrawableSize ? re.DrawableSize() : 0;
  float width = static_cast<float>(size & 0xffffffffu), height = static_cast<float>(size >> 32);
  // The 3D view fills the drawable unless it was given a viewport.
  ui_rect_t view{0.0f, 0.0f, 1.0f, 1.0f};
  if (const refdef_t *refdef = V_CurrentRefdef())
    if (refdef->viewport[0].w > 0.0f && refdef->viewport[0].h > 0.0f) view = refdef->viewport[0];
  if (!(width > 0.0f) || !(height > 0.0f) || !(view.w > 0.0f) || !(view.h > 0.0f)) return false;
  out[0] = view.x * width;
  out[1] = (1.0f - view.y - view.h) * height;
  out[2] = view.w * width;
  out[3] = view.h * height;
  return true;
}

void CL_GamepadPushMotion() {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.which = 0;
  event.motion.state = 0;
  event.motion.x = static_cast<int32_t>(mouse.x);
  event.motion.y = static_cast<int32_t>(mouse.y);
  SDL_PushEvent(&event);
}

void CL_GamepadPushButton(int button, bool down, float x, float y) {
  SDL_Event event{};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.which = GAMEPAD_MOUSE_ID;
  event.button.button = static_cast<uint8_t>(button);
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = 0;
  event.button.x = static_cast<int32_t>(x);
  event.button.y = static_cast<int32_t>(y);
  SDL_PushEvent(&event);
}

void CL_GamepadClick() {
  CL_GamepadPushButton(SDL_BUTTON_LEFT, true, mouse.x, mouse.y);
  CL_GamepadPushButton(SDL_BUTTON_LEFT, false, mouse.x, mouse.y);
}

void CL_GamepadCenterCursor() {
  if (CL_GamepadModal()) return;
  float view[4];
  if (!CL_GamepadWorldView(view)) return;
  mouse.x = view[0] + view[2] / 2.0f;
  mouse.y = view[1] + view[3] / 2.0f;
  CL_UpdateHover(mouse.x, mouse.y);
  CL_GamepadPushMotion();
}

void CL_GamepadExecuteAction(const char *cvar, bool with_point) {
  const char *text = Cvar_String(cvar, "");
  if (!text || !text[0]) return;
  char line[64];
  if (with_point) {
    float point[3];
    if (!re.ScreenToGround || !re.ScreenToGround(mouse.x, mouse.y, point)) return;
    snprintf(line, sizeof(line), "%s %d %d", text, static_cast<int>(point[0]), static_cast<int>(point[1]));
  } else {
    snprintf(line, sizeof(line), "%s", text);
  }
  Cmd_ExecuteString(line);
}

void CL_GamepadKeyTap(int key, uint32_t time) {
  Key_Event(key, 0, true, time);
  Cbuf_Execute();
  Key_Event(key, 0, false, time);
  Cbuf_Execute();
}
