// The controller's roles: what each press and release of a bound role
// command does (select, cancel, smart order, radial menu, escape, the
// system layer, the status-panel cursor, select-visible, the d-pad and the
// two trigger modifiers), and the console commands that carry them.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "client/client.h"
#include "client/controllers/cl_gamepad.h"
#include "client/input/input.h"
#include "client/input/keys.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"

uint8_t gamepad_a_pointer_down, gamepad_a_release_pending, gamepad_a_cancel_release;

struct gamepad_command_t {
  const char *name;
  int role;
};
static const gamepad_command_t gamepad_commands[12] = {
    {"cancel", ROLE_CANCEL},         {"radial", ROLE_RADIAL},       {"statuspanel", ROLE_STATUS_PANEL},
    {"selectvisible", ROLE_SELECT_VISIBLE}, {"selectremove", ROLE_LT}, {"selectadd", ROLE_RT},
    {"system", ROLE_SYSTEM},         {"escape", ROLE_ESCAPE},       {"dpadup", ROLE_DPAD_UP},
    {"dpadright", ROLE_DPAD_RIGHT},  {"dpaddown", ROLE_DPAD_DOWN},  {"dpadleft", ROLE_DPAD_LEFT},
};

static const char *const dpad_actions[4] = {"cl_gamepad_dpad_up_action", "cl_gamepad_dpad_right_action",
                                            "cl_gamepad_dpad_down_action", "cl_gamepad_dpad_left_action"};
static const char *const dpad_cursor_points[4] = {
    "cl_gamepad_dpad_up_cursor_point", "cl_gamepad_dpad_right_cursor_point", "cl_gamepad_dpad_down_cursor_point",
    "cl_gamepad_dpad_left_cursor_point"};
static const char *const system_dpad_actions[4] = {
    "cl_gamepad_start_dpad_up_action", "cl_gamepad_start_dpad_right_action", "cl_gamepad_start_dpad_down_action",
    "cl_gamepad_start_dpad_left_action"};
static const int arrow_keys[4] = {K_UPARROW, K_RIGHTARROW, K_DOWNARROW, K_LEFTARROW};

// A negative double-tap or group-hold time counts as 0.
static uint32_t ms_cvar(const char *name, int32_t fallback) {
  int32_t value = Cvar_Integer(name, fallback);
  return value < 0 ? 0u : static_cast<uint32_t>(value);
}

static bool ready() { return CL_GameplayInputReady(); }
static bool radial_shown() { return SCR_GamepadRadialActive(); }
static bool cursor_mode() { return gamepad.status_cursor || gamepad.queue_cursor; }

static void end_cursor_modes() {
  gamepad.status_cursor = gamepad.queue_cursor = 0;
  gamepad.repeat_next = 0;
  gamepad.repeat_direction = -1;
}

bool CL_GamepadMenuInput() {
  return cls.state != CLS_ACTIVE && cl.playerstate.client_ui_state != 1 && cls.key_dest == key_menu;
}

bool CL_GamepadModal() {
  return CL_GamepadMenuInput() || CL_WindowModalActive() || SCR_LayoutModalActive() || CL_WindowPresentationActive() ||
         (cls.key_dest == key_game && radial_shown());
}

static void move_pointer(const float to[2]) {
  mouse.x = to[0];
  mouse.y = to[1];
  CL_GamepadPushMotion();
}

static void repeat_cast() {
  gamepad.radial_consumed = gamepad.radial_acted = gamepad.status_consumed = 1;
  SCR_GamepadRadialCancel();
  CL_GamepadExecuteAction("cl_gamepad_repeat_cast_action", false);
}

static void open_radial_if_allowed() {
  if (!radial_shown() && ready() && cl.selection_count) SCR_GamepadRadialOpen();
}

// The focus moves over the interface while a modal state holds the
// controller.
static void dpad_modal(int p) {
  if (gamepad.radial_held || radial_shown()) return;
  bool menu_input = CL_GamepadMenuInput();
  if (menu_input && menu.GamepadTarget) {
    float out[2];
    if (menu.GamepadTarget(p, mouse.x, mouse.y, &out[0], &out[1])) {
      move_pointer(out);
      return;
    }
  }
  ui_point_t at = SCR_ScreenToUI(mouse.x, mouse.y);
  float point[2] = {at.x, at.y}, out[2];
  bool found = CL_WindowModalActive() ? CL_WindowGamepadNavigate(p, out, point) : SCR_GamepadNavigate(p, out, point);
  if (found) {
    const canvas_t *canvas = CL_Canvas();
    float pixels[2] = {
        canvas->width > 0.0f ? static_cast<float>(canvas->pixel_width) * out[0] / canvas->width : 0.0f,
        canvas->height > 0.0f ? static_cast<float>(canvas->pixel_height) * out[1] / canvas->height : 0.0f};
    move_pointer(pixels);
    return;
  }
  if (menu_input) CL_GamepadKeyTap(arrow_keys[p], SDL_GetTicks());
}

static void dpad_press(int p, uint32_t time) {
  if (gamepad.dpad_held[p]) return;
  gamepad.dpad_held[p] = 1;
  gamepad.dpad_press[p] = time;
  gamepad.dpad_hold_done[p] = 0;
  if (gamepad.rt_held) gamepad.rt_used = 1;
  if (gamepad.system_held) {
    CL_GamepadExecuteAction(system_dpad_actions[p], false);
  } else if (cursor_mode()) {
    float out[2];
    bool moved = gamepad.queue_cursor ? SCR_GamepadBuildQueueMove(p, out) : SCR_GamepadStatusPanelMove(p, out);
    if (moved) move_pointer(out);
  } else if (CL_GamepadModal()) {
    dpad_modal(p);
  } else if (radial_shown()) {
  } else if (gamepad.lt_held) {
    gamepad.dpad_lt_chord[p] = 1;
    gamepad.lt_used = 1;
    if (gamepad.rt_held) gamepad.rt_used = 1;
    if (ready()) CL_GamepadKeyTap(K_F1 + p, time);
  } else if (gamepad.rt_held) {
    // The control-group gesture acts on the release and in the frame.
  } else if (ready()) {
    CL_GamepadExecuteAction(dpad_actions[p], Cvar_Integer(dpad_cursor_points[p], 0) != 0);
  }
}

static void dpad_release(int p, uint32_t time) {
  if (!gamepad.dpad_held[p]) return;
  gamepad.dpad_held[p] = 0;
  if (gamepad.dpad_hold_done[p]) {
    gamepad.dpad_hold_done[p] = 0;
    return;
  }
  if (gamepad.dpad_lt_chord[p]) {
    gamepad.dpad_lt_chord[p] = 0;
    return;
  }
  if (gamepad.system_held || !gamepad.rt_held || !ready() || CL_GamepadModal()) return;
  char line[32];
  bool recall = time - gamepad.dpad_press[p] < ms_cvar("cl_gamepad_group_hold_ms", 550);
  snprintf(line, sizeof(line), recall ? "group %d" : "group assign %d", p + 1);
  Cmd_ExecuteString(line);
}

// Both triggers held pick the focused subgroup of the selection panel.
static void trigger_chord() {
  if (!gamepad.system_held && !gamepad.radial_held && !radial_shown() && ready()) CL_GamepadSelectFocusedSubgroup();
}

static void press(int role, uint32_t time) {
  if (gamepad.system_held && role != ROLE_SYSTEM) gamepad.system_used = 1;
  if (role == ROLE_LT) {
    if (gamepad.lt_held) return;
    if (gamepad.system_held) {
      gamepad.lt_used = 1;
      CL_GamepadExecuteAction("cl_gamepad_start_left_trigger_action", false);
    } else {
      gamepad.lt_used = gamepad.radial_held || gamepad.rt_held || radial_shown();
    }
    if (gamepad.rt_held) {
      gamepad.rt_used = 1;
      trigger_chord();
    }
    gamepad.lt_held = 1;
    return;
  }
  if (role == ROLE_RT) {
    if (gamepad.rt_held) return;
    if (gamepad.system_held) {
      gamepad.rt_used = 1;
      CL_GamepadExecuteAction("cl_gamepad_start_right_trigger_action", false);
    } else {
      gamepad.rt_used = gamepad.radial_held || radial_shown();
      if (radial_shown()) SCR_GamepadRadialNextPage();
    }
    if (gamepad.lt_held) {
      gamepad.lt_used = gamepad.rt_used = 1;
      trigger_chord();
    }
    gamepad.rt_held = 1;
    return;
  }
  bool known = role == ROLE_SELECT || role == ROLE_CANCEL || role == ROLE_SMART || role == ROLE_RADIAL ||
               role == ROLE_ESCAPE || role == ROLE_SYSTEM || role == ROLE_STATUS_PANEL ||
               role == ROLE_SELECT_VISIBLE || (role >= ROLE_DPAD_UP && role <= ROLE_DPAD_RIGHT);
  if (!known) return;
  if (gamepad.lt_held) gamepad.lt_used = 1;
  if (!cursor_mode() && role != ROLE_STATUS_PANEL) CL_GamepadCenterCursor();
  switch (role) {
    case ROLE_SELECT:
      if (gamepad.select_held) return;
      if (gamepad.rt_held) gamepad.rt_used = 1;
      gamepad.select_press = time;
      gamepad.select_held = 1;
      gamepad.paint_count = 0;
      gamepad.painted = gamepad.paint_adds = gamepad.paint_removes = 0;
      if (radial_shown()) return;
      if (CL_GamepadModal()) {
        CL_GamepadPushButton(SDL_BUTTON_LEFT, true, mouse.x, mouse.y);
        gamepad_a_pointer_down = 1;
      }
      return;
    case ROLE_CANCEL:
      if (gamepad.cancel_held) return;
      gamepad.cancel_held = 1;
      if (gamepad.rt_held) gamepad.rt_used = 1;
      return;
    case ROLE_SMART:
      if (gamepad.smart_held) return;
      gamepad.smart_held = 1;
      gamepad.smart_secondary_pending = radial_shown();
      if (!gamepad.smart_secondary_pending) CL_GamepadPushButton(SDL_BUTTON_RIGHT, true, mouse.x, mouse.y);
      return;
    case ROLE_RADIAL:
      if (gamepad.radial_held) return;
      if (gamepad.rt_held) gamepad.rt_used = 1;
      gamepad.radial_press = time;
      gamepad.radial_held = 1;
      gamepad.radial_acted = 0;
      gamepad.radial_shown_at_press = radial_shown();
      if (gamepad.status_held && !gamepad.system_held) {
        repeat_cast();
      } else if (radial_shown()) {
        // A second press closes the menu.
        gamepad.stick_latch = !CL_GamepadStickAtRest();
        gamepad.radial_acted = 1;
        SCR_GamepadRadialCancel();
      }
      return;
    case ROLE_ESCAPE:
      if (gamepad.escape_held) return;
      gamepad.escape_held = 1;
      if (gamepad.system_held)
        Cmd_ExecuteString("quit");
      else
        CL_GamepadKeyTap(K_ESCAPE, time);
      return;
    case ROLE_SYSTEM:
      if (gamepad.system_held) return;
      gamepad.system_held = 1;
      if (gamepad.escape_held) {
        gamepad.system_used = 1;
        Cmd_ExecuteString("quit");
      }
      if (gamepad.rt_held || gamepad.lt_held || gamepad.status_held || gamepad.visible_held ||
          gamepad.dpad_held[0] || gamepad.dpad_held[1] || gamepad.dpad_held[2] || gamepad.dpad_held[3])
        gamepad.system_used = 1;
      if (gamepad.rt_held) gamepad.rt_used = 1;
      if (gamepad.lt_held) gamepad.lt_used = 1;
      if (gamepad.visible_held) gamepad.visible_consumed = 1;
      return;
    case ROLE_STATUS_PANEL:
      if (gamepad.status_held) return;
      gamepad.status_held = 1;
      if (gamepad.queue_cursor) {
        end_cursor_modes();
        CL_GamepadCenterCursor();
        gamepad.status_consumed = 1;
        return;
      }
      gamepad.status_consumed = 0;
      gamepad.status_press = time;
      if (gamepad.system_held)
        CL_GamepadExecuteAction("cl_gamepad_start_left_shoulder_action", false);
      else if (gamepad.radial_held)
        repeat_cast();
      return;
    case ROLE_SELECT_VISIBLE:
      if (gamepad.visible_held) return;
      gamepad.visible_held = 1;
      gamepad.visible_consumed = gamepad.system_held;
      if (gamepad.system_held) CL_GamepadExecuteAction("cl_gamepad_start_right_shoulder_action", false);
      return;
    default: break;
  }
  // The d-pad roles stand in the order up, down, left, right; their
  // positions are up, right, down, left.
  static const int positions[4] = {0, 2, 3, 1};
  dpad_press(positions[role - ROLE_DPAD_UP], time);
}

static void select_release(uint32_t time) {
  if (!gamepad.select_held) return;
  gamepad.select_held = 0;
  if (gamepad_a_pointer_down) {
    gamepad_a_release_pending = 1;
    if (CL_GamepadModal()) {
      CL_GamepadPushButton(SDL_BUTTON_LEFT, false, mouse.x, mouse.y);
    } else {
      // What was pressed has gone: the release lands where nothing is.
      CL_GamepadPushButton(SDL_BUTTON_LEFT, false, -1.0f, -1.0f);
      gamepad_a_cancel_release = 1;
    }
    return;
  }
  if (radial_shown()) {
    gamepad.stick_latch = !CL_GamepadStickAtRest();
    SCR_GamepadRadialRelease();
    gamepad.last_select_release = 0;
    return;
  }
  SCR_GamepadSelectionCircle(false, nullptr, 0.0f);
  if (CL_GamepadModal()) {
    gamepad.last_select_release = 0;
    return;
  }
  if (cursor_mode()) {
    gamepad.last_select_release = 0;
    CL_GamepadClick();
    end_cursor_modes();
    CL_GamepadCenterCursor();
    return;
  }
  if (!ready() || gamepad.painted) {
    gamepad.last_select_release = 0;
    return;
  }
  if (gamepad.last_select_release && time - gamepad.last_select_release <= ms_cvar("cl_gamepad_double_ms", 350)) {
    CL_GamepadSameType(gamepad.rt_held ? 1 : 0);
    gamepad.last_select_release = 0;
  } else if (gamepad.rt_held) {
    uint32_t entity = re.PickEntity ? re.PickEntity(mouse.x, mouse.y) : 0;
    if (entity) CL_GamepadSelectChange(&entity, 1, 1);
    gamepad.last_select_release = 0;
  } else {
    CL_GamepadClick();
  }
  if (!gamepad.rt_held) gamepad.last_select_release = time;
}

static void cancel_release(uint32_t time) {
  if (!gamepad.cancel_held) return;
  gamepad.cancel_held = 0;
  if (radial_shown()) {
    gamepad.stick_latch = !CL_GamepadStickAtRest();
    SCR_GamepadRadialCancel();
  } else if (cursor_mode()) {
    end_cursor_modes();
    CL_GamepadCenterCursor();
  } else if (gamepad.rt_held && ready()) {
    if (gamepad.last_cancel_release && time - gamepad.last_cancel_release <= ms_cvar("cl_gamepad_double_ms", 350)) {
      CL_GamepadSameType(-1);
    } else if (uint32_t entity = re.PickEntity ? re.PickEntity(mouse.x, mouse.y) : 0) {
      CL_GamepadRemoveFromSelection(entity);
    }
    gamepad.last_cancel_release = time;
  } else {
    CL_GamepadKeyTap(K_ESCAPE, time);
  }
}

static void radial_release(uint32_t time) {
  if (!gamepad.radial_held) return;
  gamepad.radial_held = 0;
  if (gamepad.radial_consumed) {
    gamepad.radial_consumed = gamepad.radial_acted = 0;
    return;
  }
  if (gamepad.radial_shown_at_press) {
    gamepad.radial_acted = gamepad.radial_shown_at_press = 0;
    return;
  }
  bool hold = gamepad.radial_acted || time - gamepad.radial_press > 249;
  if (Cvar_Integer("cl_gamepad_radial_hold_confirm", 1) && hold) {
    if (!radial_shown()) {
      open_radial_if_allowed();
    } else {
      SCR_GamepadRadialSetAxis(gamepad.stick[0], gamepad.stick[1]);
      gamepad.stick_latch = !CL_GamepadStickAtRest();
      SCR_GamepadRadialRelease();
    }
  } else {
    open_radial_if_allowed();
  }
  gamepad.radial_acted = gamepad.radial_shown_at_press = 0;
}

static void status_release(uint32_t time) {
  if (!gamepad.status_held) return;
  gamepad.status_held = 0;
  bool skip = gamepad.system_held || time - gamepad.status_press > 250 || gamepad.status_consumed || !ready();
  if (!skip) {
    end_cursor_modes();
    float out[2];
    if (SCR_GamepadBuildQueueCursor(out)) {
      gamepad.queue_cursor = 1;
      move_pointer(out);
    } else if (SCR_GamepadStatusPanelCursor(out)) {
      gamepad.status_cursor = 1;
      move_pointer(out);
    } else {
      CL_GamepadCenterCursor();
    }
  }
  gamepad.status_consumed = 0;
}

static void release(int role, uint32_t time) {
  switch (role) {
    case ROLE_SELECT: select_release(time); return;
    case ROLE_CANCEL: cancel_release(time); return;
    case ROLE_SMART:
      if (!gamepad.smart_held) return;
      gamepad.smart_held = 0;
      if (gamepad.smart_secondary_pending) {
        gamepad.smart_secondary_pending = 0;
        SCR_GamepadRadialSecondaryClick();
      } else {
        CL_GamepadPushButton(SDL_BUTTON_RIGHT, false, mouse.x, mouse.y);
      }
      return;
    case ROLE_RADIAL: radial_release(time); return;
    case ROLE_ESCAPE: gamepad.escape_held = 0; return;
    case ROLE_SYSTEM:
      if (!gamepad.system_held) return;
      gamepad.system_held = 0;
      if (!gamepad.system_used) CL_GamepadExecuteAction("cl_gamepad_start_tap_action", false);
      gamepad.system_used = 0;
      return;
    case ROLE_STATUS_PANEL: status_release(time); return;
    case ROLE_SELECT_VISIBLE:
      if (!gamepad.visible_held) return;
      gamepad.visible_held = 0;
      if (!gamepad.visible_consumed && !gamepad.system_held && ready()) {
        if (gamepad.last_visible_release &&
            time - gamepad.last_visible_release <= ms_cvar("cl_gamepad_double_ms", 350)) {
          CL_GamepadSelectVisible(true);
          gamepad.last_visible_release = 0;
        } else {
          CL_GamepadSelectVisible(false);
          gamepad.last_visible_release = time;
        }
      }
      gamepad.visible_consumed = 0;
      return;
    case ROLE_DPAD_UP: dpad_release(0, time); return;
    case ROLE_DPAD_RIGHT: dpad_release(1, time); return;
    case ROLE_DPAD_DOWN: dpad_release(2, time); return;
    case ROLE_DPAD_LEFT: dpad_release(3, time); return;
    case ROLE_LT:
      if (gamepad.lt_held) {
        if (!gamepad.lt_used && ready()) CL_GamepadExecuteAction("cl_gamepad_left_trigger_tap_action", false);
        gamepad.lt_used = 0;
      }
      gamepad.lt_held = 0;
      return;
    case ROLE_RT:
      if (gamepad.rt_held) {
        if (!gamepad.rt_used && ready()) CL_GamepadExecuteAction("cl_gamepad_right_trigger_tap_action", false);
        gamepad.rt_used = 0;
      }
      gamepad.rt_held = 0;
      return;
    default: return;
  }
}

void CL_GamepadRole(int role, bool down, uint32_t time) {
  if (down)
    press(role, time);
  else
    release(role, time);
}

static uint32_t time_argument(int index) {
  return static_cast<uint32_t>(strtoul(Cmd_Argv(index), nullptr, 10));
}

void CL_GamepadCommand_f() {
  const char *name = Cmd_Argv(0);
  if (!name[0]) return;
  for (const gamepad_command_t &command : gamepad_commands)
    if (strcasecmp(name + 1, command.name) == 0) {
      uint32_t time = Cmd_Argc() > 2 ? time_argument(2) : gamepad_clock();
      CL_GamepadRole(command.role, name[0] == '+', time);
      return;
    }
}

bool CL_GamepadKeyCommand(int role, bool down) {
  if (Cmd_Argc() < 2) return false;
  const char *text = Cmd_Argv(1);
  char *end = nullptr;
  long key = strtol(text, &end, 10);
  if (end == text || *end || key < K_JOY_FIRST || key > 252) return false;
  uint32_t time = Cmd_Argc() >= 3 ? time_argument(2) : gamepad_clock();
  CL_GamepadRole(role, down, time);
  return true;
}
