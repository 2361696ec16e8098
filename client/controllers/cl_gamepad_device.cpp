// The controller device: opening one game controller (or a raw joystick),
// its buttons, triggers, hat and axes as controller keys and stick values,
// and the key bindings, which run at once and end with the "-" form of
// what ran at the press.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/controllers/cl_gamepad.h"
#include "client/input/input.h"
#include "client/input/keys.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"

gamepad_state_t gamepad = [] {
  gamepad_state_t state{};
  state.repeat_direction = -1;
  return state;
}();
char gamepad_bind_held[256][GAMEPAD_BIND_SIZE];
uint8_t gamepad_axis_prethresholded;
joy_map_t joy_map;
uint32_t (*gamepad_clock)() = SDL_GetTicks;

const gamepad_button_name_t gamepad_button_names[GAMEPAD_BUTTON_ROWS] = {
    {"a", SDL_CONTROLLER_BUTTON_A},
    {"b", SDL_CONTROLLER_BUTTON_B},
    {"x", SDL_CONTROLLER_BUTTON_X},
    {"y", SDL_CONTROLLER_BUTTON_Y},
    {"lb", SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {"rb", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
    {"start", SDL_CONTROLLER_BUTTON_START},
    {"back", SDL_CONTROLLER_BUTTON_BACK},
    {"lstick", SDL_CONTROLLER_BUTTON_LEFTSTICK},
    {"rstick", SDL_CONTROLLER_BUTTON_RIGHTSTICK},
    {"dpup", SDL_CONTROLLER_BUTTON_DPAD_UP},
    {"dpdown", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {"dpleft", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {"dpright", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
    {"lt", GAMEPAD_TRIGGER_LEFT},
    {"rt", GAMEPAD_TRIGGER_RIGHT},
};
const char *const joy_control_names[6] = {"", "forward", "pitch", "side", "yaw", "up"};

// The controller axis each raw-joystick control drives (up drives none).
static const int control_axis[6] = {-1, SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_AXIS_RIGHTY,
                                    SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_RIGHTX, -1};

bool CL_GamepadAttached() { return gamepad.controller || gamepad.joystick; }

// The instance id of the open device, -1 when none.
static SDL_JoystickID open_instance() {
  if (gamepad.controller) return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gamepad.controller));
  if (gamepad.joystick) return SDL_JoystickInstanceID(gamepad.joystick);
  return -1;
}

void CL_JoyAdvancedUpdate_f() {
  joy_map_t map{};
  if (Cvar_Integer("joy_advanced", 0)) {
    const char *name = Cvar_String("joy_name", "joystick");
    if (strcmp(name, "joystick") != 0) CON_printf("\n%s configured\n\n", name);
    for (int i = 0; i < GAMEPAD_RAW_AXES; i++) {
      char cvar[32];
      snprintf(cvar, sizeof(cvar), "joy_advaxis%d", i);
      int32_t value = Cvar_Integer(cvar, 0);
      int control = value & 15;
      map.control[i] = static_cast<uint8_t>(control <= JOY_UP ? control : JOY_NONE);
      map.relative[i] = (value >> 4) & 1;
    }
  } else {
    map.control[0] = JOY_SIDE;
    map.control[1] = JOY_FORWARD;
  }
  for (int c = 1; c <= JOY_UP; c++) {
    char cvar[48];
    snprintf(cvar, sizeof(cvar), "joy_%sthreshold", joy_control_names[c]);
    float threshold = Cvar_Value(cvar, 0.15f);
    map.threshold[c] = std::isfinite(threshold) ? std::fmin(std::fmax(threshold, 0.0f), 1.0f) : 0.0f;
    snprintf(cvar, sizeof(cvar), "joy_%ssensitivity", joy_control_names[c]);
    float sensitivity = Cvar_Value(cvar, 1.0f);
    map.sensitivity[c] = std::isfinite(sensitivity) ? sensitivity : 0.0f;
  }
  joy_map = map;
}

void CL_GamepadOpen(int index) {
  if (CL_GamepadAttached() || !Cvar_Integer("cl_gamepad", 0)) return;
  if (index < 0 || index >= SDL_NumJoysticks()) return;
  if (SDL_IsGameController(index)) {
    gamepad.controller = SDL_GameControllerOpen(index);
    return;
  }
  if (!Cvar_Integer("in_joystick", 1)) return;
  gamepad.joystick = SDL_JoystickOpen(index);
  if (!gamepad.joystick) return;
  const char *name = SDL_JoystickName(gamepad.joystick);
  CON_printf("joystick: %s (%d axes, %d buttons, %d hats)\n", name ? name : "unknown",
             SDL_JoystickNumAxes(gamepad.joystick), SDL_JoystickNumButtons(gamepad.joystick),
             SDL_JoystickNumHats(gamepad.joystick));
  CL_JoyAdvancedUpdate_f();
  // The per-device file is configuration: exec reads it from the user's
  // own folders and archives, never from a map a server sent.
  char line[32];
  snprintf(line, sizeof(line), "exec pad_%04x%04x.cfg\n", SDL_JoystickGetVendor(gamepad.joystick),
           SDL_JoystickGetProduct(gamepad.joystick));
  Cbuf_AddText(line);
}

void CL_GamepadReleaseBindings(uint32_t time) {
  for (int key = 0; key < 256; key++)
    if (gamepad_bind_held[key][0]) CL_GamepadRunBound(key, false, time);
}

void CL_GamepadDetach() {
  CL_GamepadReleaseBindings(SDL_GetTicks());
  CL_GamepadResetRoles(false);
  SDL_GameController *controller = gamepad.controller;
  SDL_Joystick *joystick = gamepad.joystick;
  gamepad = gamepad_state_t{};
  gamepad.repeat_direction = -1;
  if (controller) SDL_GameControllerClose(controller);
  if (joystick) SDL_JoystickClose(joystick);
}

// A binding is console text: its commands, split where the command buffer
// splits a line, run at once one after the other, as a keyboard key's do
// through the buffer.
static void run_binding_line(const char *text) {
  uint32_t size = static_cast<uint32_t>(strlen(text));
  while (size) {
    uint32_t separator = 0;
    uint32_t length = Cbuf_ScanLine(text, size, &separator);
    char command[GAMEPAD_BIND_SIZE + 32];
    snprintf(command, sizeof(command), "%.*s", static_cast<int>(length), text);
    Cmd_ExecuteString(command);
    text += length + separator;
    size -= length + separator;
  }
}

void CL_GamepadRunBound(int key, bool down, uint32_t time) {
  if (key < 0 || key > 255) return;
  char *held = gamepad_bind_held[key];
  char line[GAMEPAD_BIND_SIZE + 32];
  if (down) {
    const char *binding = Key_GetBinding(key, 0);
    snprintf(held, GAMEPAD_BIND_SIZE, "%s", binding ? binding : "");
    if (!held[0]) return;
    if (held[0] == '+')
      snprintf(line, sizeof(line), "%s %i %u", held, key, time);
    else
      snprintf(line, sizeof(line), "%s", held);
    run_binding_line(line);
    return;
  }
  if (held[0] == '+') {
    snprintf(line, sizeof(line), "-%s %i %u", held + 1, key, time);
    held[0] = 0;
    run_binding_line(line);
  }
  held[0] = 0;
}

void CL_GamepadKey(int key, bool down, uint32_t time) {
  if (key < 0 || key > 255) return;
  bool held = gamepad_bind_held[key][0] != 0;
  if (held == down) return;
  if (down) {
    const char *binding = Key_GetBinding(key, 0);
    if (!binding || !binding[0]) return;
  }
  CL_GamepadRunBound(key, down, time);
}

void CL_GamepadPress(int button, bool down, uint32_t time) {
  for (int row = 0; row < GAMEPAD_BUTTON_ROWS; row++)
    if (gamepad_button_names[row].button == button) {
      CL_GamepadKey(K_JOY_FIRST + row, down, time);
      return;
    }
}

static void controller_axis(const SDL_ControllerAxisEvent &event) {
  int axis = event.axis;
  float v = event.value < 0 ? event.value / 32768.0f : event.value / 32767.0f;
  float d = gamepad_axis_prethresholded ? 0.0f : Cvar_Value("cl_gamepad_deadzone", 0.2f);
  if (!std::isfinite(d)) d = 0.2f;
  d = std::fmin(std::fmax(d, 0.0f), 0.9f);
  float magnitude = std::fabs(v);
  float value = magnitude <= d ? 0.0f : std::copysign((magnitude - d) / (1.0f - d), v);
  if (axis >= 0 && axis < GAMEPAD_STICK_AXES) {
    gamepad.stick[axis] = value;
  } else if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
    // The trigger's own travel decides, not the value past the dead zone:
    // a dead zone of 0.2 would otherwise hold back a trigger at 0.6.
    CL_GamepadPress(axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? GAMEPAD_TRIGGER_LEFT : GAMEPAD_TRIGGER_RIGHT, v > 0.5f,
                    event.timestamp);
  } else {
    return;
  }
  if (gamepad.stick[0] == 0.0f && gamepad.stick[1] == 0.0f) gamepad.stick_latch = 0;
  if (value != 0.0f && !CL_GamepadModal() && !gamepad.status_cursor && !gamepad.queue_cursor)
    CL_GamepadCenterCursor();
  if (SCR_GamepadRadialActive()) SCR_GamepadRadialSetAxis(gamepad.stick[0], gamepad.stick[1]);
}

static void controller_button(const SDL_ControllerButtonEvent &event) {
  int button = event.button;
  if (Cvar_Integer("cl_gamepad_nintendo", 0) && button >= 0 && button <= 3) button ^= 1;
  CL_GamepadPress(button, event.type == SDL_CONTROLLERBUTTONDOWN, event.timestamp);
}

static void raw_hat(const SDL_JoyHatEvent &event) {
  if (event.hat != 0) return;
  uint8_t changed = static_cast<uint8_t>((event.value ^ gamepad.hat) & 15);
  gamepad.hat = static_cast<uint8_t>(event.value & 15);
  for (int bit = 0; bit < 4; bit++)
    if (changed & (1 << bit)) CL_GamepadKey(249 + bit, (event.value >> bit) & 1, event.timestamp);
}

static void raw_axis(const SDL_JoyAxisEvent &event) {
  int axis = event.axis;
  if (axis < 0 || axis >= GAMEPAD_RAW_AXES) return;
  int control = joy_map.control[axis];
  if (control < JOY_FORWARD || control > JOY_YAW) return;
  float value;
  if (joy_map.relative[axis]) {
    value = static_cast<float>(event.value - gamepad.axis_previous[axis]) / 1024.0f;
    value = std::fmin(std::fmax(value, -1.0f), 1.0f);
    gamepad.axis_previous[axis] = event.value;
  } else {
    value = event.value < 0 ? event.value / 32768.0f : event.value / 32767.0f;
  }
  if (std::fabs(value) < joy_map.threshold[control])
    value = 0.0f;
  else
    value = std::fmin(std::fmax(value * joy_map.sensitivity[control], -1.0f), 1.0f);
  int target = control_axis[control];
  SDL_Event synthesized{};
  synthesized.type = SDL_CONTROLLERAXISMOTION;
  synthesized.caxis.timestamp = event.timestamp;
  synthesized.caxis.which = event.which;
  synthesized.caxis.axis = static_cast<uint8_t>(target);
  synthesized.caxis.value = static_cast<int16_t>(value * 32767.0f);
  if (joy_map.relative[axis] && value != 0.0f) {
    gamepad.relative_frames[target] = 0;
    gamepad.relative_flags[target] = 1;
  }
  gamepad_axis_prethresholded = 1;
  CL_GamepadEvent(&synthesized);
  gamepad_axis_prethresholded = 0;
}

// Whether the event comes from the open device and the controller is on.
static bool from_open(SDL_JoystickID which) {
  SDL_JoystickID id = open_instance();
  return id >= 0 && id == which && Cvar_Integer("cl_gamepad", 0);
}

static bool from_open_joystick(SDL_JoystickID which) {
  return gamepad.joystick && SDL_JoystickInstanceID(gamepad.joystick) == which && Cvar_Integer("cl_gamepad", 0);
}

bool CL_GamepadEvent(const SDL_Event *event) {
  switch (event->type) {
    case SDL_CONTROLLERDEVICEADDED: CL_GamepadOpen(event->cdevice.which); return true;
    case SDL_JOYDEVICEADDED: CL_GamepadOpen(event->jdevice.which); return true;
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYDEVICEREMOVED:
      // Both carry the instance id at the same place.
      if (CL_GamepadAttached() && open_instance() == event->cdevice.which) CL_GamepadDetach();
      return true;
    case SDL_CONTROLLERDEVICEREMAPPED: return true;
    case SDL_CONTROLLERAXISMOTION:
      if (from_open(event->caxis.which)) controller_axis(event->caxis);
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (from_open(event->cbutton.which)) controller_button(event->cbutton);
      return true;
    case SDL_JOYAXISMOTION:
      if (from_open_joystick(event->jaxis.which)) raw_axis(event->jaxis);
      return true;
    case SDL_JOYHATMOTION:
      if (from_open_joystick(event->jhat.which)) raw_hat(event->jhat);
      return true;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      if (from_open_joystick(event->jbutton.which) && event->jbutton.button < 32)
        CL_GamepadKey(K_AUX1 + event->jbutton.button, event->type == SDL_JOYBUTTONDOWN, event->jbutton.timestamp);
      return true;
    default: return false;
  }
}
