// The controller's steps once a client frame: opening a device, relative
// axes coming to rest, the control-group and radial holds, the pointer in
// menus, the panel cursors' repeat, paint selection and the stick zoom;
// and its part of the input reset.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "client/client.h"
#include "client/controllers/cl_gamepad.h"
#include "client/input/input.h"
#include "client/world/cl_world.h"
#include "common/api/shared.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"

constexpr uint32_t CURSOR_REPEAT_MS = 180;
constexpr uint32_t RADIAL_HOLD_MS = 249;

static uint32_t instance_of_open() {
  if (gamepad.controller)
    return static_cast<uint32_t>(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gamepad.controller)));
  return gamepad.joystick ? static_cast<uint32_t>(SDL_JoystickInstanceID(gamepad.joystick)) : 0;
}

// A relative axis without motion for a second frame comes back to 0.
static void settle_relative_axes() {
  for (int axis = 0; axis < GAMEPAD_STICK_AXES; axis++) {
    if (!gamepad.relative_flags[axis]) continue;
    if (gamepad.relative_frames[axis]++ == 0) continue;
    gamepad.relative_flags[axis] = 0;
    SDL_Event event{};
    event.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.which = static_cast<SDL_JoystickID>(instance_of_open());
    event.caxis.axis = static_cast<uint8_t>(axis);
    event.caxis.value = 0;
    CL_GamepadEvent(&event);
  }
}

static void group_hold(uint32_t now, bool ready) {
  if (!gamepad.rt_held || gamepad.system_held || !ready || CL_GamepadModal()) return;
  int32_t hold = Cvar_Integer("cl_gamepad_group_hold_ms", 550);
  uint32_t limit = hold < 0 ? 0u : static_cast<uint32_t>(hold);
  for (int p = 0; p < 4; p++) {
    if (!gamepad.dpad_held[p] || gamepad.dpad_hold_done[p] || now - gamepad.dpad_press[p] < limit) continue;
    char line[32];
    snprintf(line, sizeof(line), "group assign %d", p + 1);
    Cmd_ExecuteString(line);
    gamepad.dpad_hold_done[p] = 1;
  }
}

static void radial_hold(uint32_t now, bool ready) {
  if (!Cvar_Integer("cl_gamepad_radial_hold_confirm", 1) || !gamepad.radial_held || gamepad.radial_acted) return;
  if (now - gamepad.radial_press <= RADIAL_HOLD_MS) return;
  gamepad.radial_acted = 1;
  if (!SCR_GamepadRadialActive() && ready && cl.selection_count) SCR_GamepadRadialOpen();
}

// In menus and modal windows the left stick moves the pointer freely.
static void menu_pointer(float dt) {
  if (gamepad.radial_held || SCR_GamepadRadialActive() || gamepad.stick_latch || CL_GamepadStickAtRest()) return;
  if (!(dt > 0.0f) || !re.DrawableSize) return;
  uint64_t size = re.DrawableSize();
  float width = static_cast<float>(size & 0xffffffffu), height = static_cast<float>(size >> 32);
  float speed = Cvar_Value("cl_gamepad_menu_cursor_speed", 600.0f);
  if (!std::isfinite(speed)) return;
  float x = mouse.x + gamepad.stick[0] * dt * speed, y = mouse.y + gamepad.stick[1] * dt * speed;
  mouse.x = std::clamp(x, 0.0f, std::max(width - 1.0f, 0.0f));
  mouse.y = std::clamp(y, 0.0f, std::max(height - 1.0f, 0.0f));
  CL_GamepadPushMotion();
}

// The dominant left-stick axis steps the panel cursor, once at once and
// then every 180 ms while it is held.
static void cursor_repeat(uint32_t now) {
  float x = gamepad.stick[0], y = gamepad.stick[1];
  int direction;
  if (std::fabs(x) > std::fabs(y) && std::fabs(x) >= 0.5f)
    direction = x > 0.0f ? 1 : 3;
  else if (std::fabs(y) >= 0.5f)
    direction = y > 0.0f ? 2 : 0;
  else {
    gamepad.repeat_next = 0;
    gamepad.repeat_direction = -1;
    return;
  }
  if (direction == gamepad.repeat_direction && static_cast<int32_t>(now - gamepad.repeat_next) < 0) return;
  float out[2];
  bool moved =
      gamepad.queue_cursor ? SCR_GamepadBuildQueueMove(direction, out) : SCR_GamepadStatusPanelMove(direction, out);
  if (moved) {
    mouse.x = out[0];
    mouse.y = out[1];
    CL_GamepadPushMotion();
  }
  gamepad.repeat_direction = direction;
  gamepad.repeat_next = now + CURSOR_REPEAT_MS;
}

static float current_zoom_distance() {
  if (cl.current_view.distance > 0.0f) return cl.current_view.distance;
  cl_default_camera_t camera;
  CL_GameDefaultCamera(&camera);
  return camera.distance;
}

static void stick_zoom(float dt) {
  if (!(dt > 0.0f) || SCR_GamepadRadialActive()) return;
  float rate = Cvar_Value("cl_gamepad_zoom_rate", 3.0f);
  if (!std::isfinite(rate)) return;
  gamepad.zoom_accumulator -= rate * gamepad.stick[3] * dt;
  if (std::fabs(gamepad.zoom_accumulator) < 0.02f) return;
  CL_ApplyPlayerZoom(false, current_zoom_distance() - gamepad.zoom_accumulator * Cvar_Value("zoom_speed", 1.0f));
  gamepad.zoom_accumulator = 0.0f;
}

void CL_GamepadFrame(float dt) {
  CL_GamepadVirtualInit();
  bool enabled = Cvar_Integer("cl_gamepad", 0) != 0;
  if (!CL_GamepadAttached() && enabled && SDL_WasInit(SDL_INIT_GAMECONTROLLER))
    for (int i = 0, n = SDL_NumJoysticks(); i < n && !CL_GamepadAttached(); i++) CL_GamepadOpen(i);
  if (!enabled) {
    if (CL_GamepadAttached()) CL_GamepadDetach();
    return;
  }
  if (!CL_GamepadAttached()) return;
  settle_relative_axes();
  uint32_t now = gamepad_clock();
  bool ready = CL_GameplayInputReady();
  group_hold(now, ready);
  radial_hold(now, ready);
  if (SCR_GamepadRadialActive()) SCR_GamepadRadialSetAxis(gamepad.stick[0], gamepad.stick[1]);
  if (CL_GamepadModal()) {
    menu_pointer(dt);
  } else if (gamepad.status_cursor || gamepad.queue_cursor) {
    cursor_repeat(now);
  } else if (ready || SCR_GamepadRadialActive()) {
    CL_GamepadPaintFrame();
    stick_zoom(dt);
  }
}

// Where an entity stands on screen, in drawable pixels.
static bool project(const refdef_t *refdef, const float view[4], const float origin[3], float out[2]) {
  float in[4] = {origin[0], origin[1], origin[2], 1.0f}, clip[4];
  Matrix4_transform(refdef->view_projection, in, clip);
  if (!(clip[3] > 0.0001f)) return false;
  float nx = clip[0] / clip[3], ny = clip[1] / clip[3];
  uint64_t size = re.DrawableSize();
  float width = static_cast<float>(size & 0xffffffffu), height = static_cast<float>(size >> 32);
  float vx = view[0] / width, vw = view[2] / width, vh = view[3] / height;
  float vy = 1.0f - view[1] / height - vh;
  out[0] = ((nx + 1.0f) / 2.0f * vw + vx) * width;
  out[1] = height * (1.0f - vy - (ny + 1.0f) / 2.0f * vh);
  return true;
}

void CL_GamepadPaintFrame() {
  if (!gamepad.select_held || !CL_GameplayInputReady() || SCR_GamepadRadialActive()) return;
  int32_t hold = Cvar_Integer("cl_gamepad_hold_ms", 180);
  if (hold >= 0 && gamepad_clock() - gamepad.select_press < static_cast<uint32_t>(hold)) return;
  bool first = !gamepad.painted;
  if (first) {
    gamepad.paint_removes = gamepad.lt_held;
    gamepad.paint_adds = gamepad.rt_held && !gamepad.lt_held;
    gamepad.painted = 1;
  }
  float radius = Cvar_Value("cl_gamepad_paint_radius", 72.0f);
  radius = std::isfinite(radius) ? std::clamp(radius, 24.0f, 200.0f) : 72.0f;
  float centre[2] = {mouse.x, mouse.y};
  SCR_GamepadSelectionCircle(true, centre, radius);
  uint32_t before = gamepad.paint_count;
  const refdef_t *refdef = V_CurrentRefdef();
  float view[4];
  if (re.EntitiesInRect && re.DrawableSize && refdef && CL_GamepadWorldView(view)) {
    static std::vector<uint32_t> found(32768);
    ui_rect_t square{mouse.x - radius, mouse.y - radius, 2.0f * radius, 2.0f * radius};
    uint32_t count = std::min<uint32_t>(re.EntitiesInRect(square, found.data(), 32768), 32768);
    for (uint32_t i = 0; i < count && gamepad.paint_count < GAMEPAD_PAINT_MAX; i++) {
      uint32_t number = found[i];
      if (number < 1 || number > 32767 || !cl.entities[number].current.model) continue;
      float at[2];
      if (!project(refdef, view, cl.entities[number].current.origin, at)) continue;
      float dx = at[0] - mouse.x, dy = at[1] - mouse.y;
      if (dx * dx + dy * dy > radius * radius) continue;
      if (std::find(gamepad.paint, gamepad.paint + gamepad.paint_count, number) == gamepad.paint + gamepad.paint_count)
        gamepad.paint[gamepad.paint_count++] = number;
    }
  }
  if (!gamepad.paint_count || (!first && gamepad.paint_count == before)) return;
  if (gamepad.paint_removes)
    CL_GamepadSelectChange(gamepad.paint, gamepad.paint_count, -1);
  else if (gamepad.paint_adds)
    CL_GamepadSelectChange(gamepad.paint, gamepad.paint_count, 1);
  else
    CL_ApplySelectionCandidates(gamepad.paint, gamepad.paint_count);
}

void CL_GamepadResetRoles(bool keep_sticks) {
  if (gamepad_a_pointer_down) {
    gamepad_a_cancel_release = 1;
    if (!gamepad_a_release_pending) {
      CL_GamepadPushButton(SDL_BUTTON_LEFT, false, -1.0f, -1.0f);
      gamepad_a_release_pending = 1;
    }
  }
  if (gamepad.smart_held && !gamepad.smart_secondary_pending)
    CL_GamepadPushButton(SDL_BUTTON_RIGHT, false, mouse.x, mouse.y);
  gamepad_state_t &g = gamepad;
  if (!keep_sticks)
    for (float &value : g.stick) value = 0.0f;
  g.status_cursor = g.queue_cursor = 0;
  g.radial_acted = g.radial_shown_at_press = 0;
  g.repeat_next = 0;
  g.repeat_direction = -1;
  g.select_held = g.cancel_held = g.smart_held = g.smart_secondary_pending = 0;
  g.paint_count = 0;
  for (int p = 0; p < 4; p++) g.dpad_held[p] = g.dpad_lt_chord[p] = g.dpad_hold_done[p] = 0;
  g.radial_consumed = 0;
  g.rt_held = g.rt_used = g.lt_held = g.lt_used = 0;
  g.status_held = g.status_consumed = g.visible_held = g.visible_consumed = 0;
  g.system_held = g.system_used = g.escape_held = 0;
  g.painted = g.paint_adds = g.paint_removes = 0;
  g.last_visible_release = 0;
  g.stick_latch = 0;
  g.zoom_accumulator = 0.0f;
  SCR_GamepadSelectionCircle(false, nullptr, 0.0f);
  SCR_GamepadRadialCancel();
}

void CL_GamepadResetInput(bool keep_sticks, uint32_t time) {
  CL_GamepadReleaseBindings(time);
  CL_GamepadResetRoles(keep_sticks);
}

bool CL_GamepadHoldsPointer() { return gamepad.radial_held || SCR_GamepadRadialActive(); }

bool CL_GamepadPanStick(float *x, float *y) {
  if (!CL_GamepadAttached() || !Cvar_Integer("cl_gamepad", 0) || gamepad.radial_held || gamepad.status_cursor ||
      gamepad.queue_cursor || gamepad.stick_latch || SCR_GamepadRadialActive())
    return false;
  float m = gamepad.status_held ? Cvar_Value("cl_gamepad_fast_pan_multiplier", 5.0f) : 1.0f;
  if (!std::isfinite(m)) m = 1.0f;
  *x = gamepad.stick[0] * m;
  *y = -gamepad.stick[1] * m;
  return true;
}
