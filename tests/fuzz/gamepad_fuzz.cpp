// What a controller sends, as a hostile device could send it: a stream of
// 4-byte records {kind, index, value low, value high} turned into
// controller and raw-joystick events of the open device, frames on the
// controller's clock, pointer events the roles pushed, and the radial
// menu's moves. The renderer's picking slots answer with numbers taken
// from the input, in range or not. Stick values stay within -1..1, the
// radial page and sector in range, the paint list and selection within
// their limits, and nothing reads outside its tables.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "client/controllers/cl_gamepad.h"
#include "client/input/input.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "fuzz/fuzz_client.h"

namespace {

uint32_t now = 1000;
uint32_t clock_now() { return now; }
uint32_t picked;
uint32_t pick(float, float) { return picked; }
uint32_t in_rect(ui_rect_t, uint32_t *numbers, uint32_t max) {
  uint32_t count = 0;
  for (uint32_t n = picked; count < 8 && count < max; n = n * 7 + 1) numbers[count++] = n;
  return count;
}
uint64_t drawable() { return 640u | (uint64_t{480} << 32); }
bool ground(float x, float y, float point[3]) {
  point[0] = x, point[1] = y, point[2] = 0;
  return true;
}
void quit_ignored() {}

SDL_JoystickID instance = -1;

void start() {
  fuzz_init_core();
  fuzz_home("gamepad");
  fuzz_start_client();
  // The system layer's quit would end the run.
  Cmd_RemoveCommand("quit");
  Cmd_AddCommand("quit", quit_ignored);
  const char *binds[][2] = {{"JOYA", "+select"},      {"JOYB", "+cancel"},        {"JOYX", "+smart"},
                            {"JOYY", "+radial"},      {"JOYLB", "+statuspanel"},  {"JOYRB", "+selectvisible"},
                            {"JOYLT", "+selectremove"}, {"JOYRT", "+selectadd"},  {"JOYBACK", "+system"},
                            {"JOYSTART", "+escape"},  {"JOYDPUP", "+dpadup"},     {"JOYDPRIGHT", "+dpadright"},
                            {"JOYDPDOWN", "+dpaddown"}, {"JOYDPLEFT", "+dpadleft"}, {"MOUSE1", "+select"},
                            {"MOUSE2", "+smart"},     {"JOY1", "+select"},        {"AUX29", "+radial"}};
  for (auto &bind : binds) Cmd_ExecuteString((std::string("bind ") + bind[0] + " " + bind[1]).c_str());
  Cvar_Set("cl_gamepad", "1");
  Cvar_Set("joy_advanced", "1");
  Cvar_Set("joy_advaxis2", "20");
  Cvar_Set("joy_advaxis3", "18");
  gamepad_clock = clock_now;
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = 6;
  desc.nbuttons = 15;
  SDL_JoystickAttachVirtualEx(&desc);
}

void pump() {
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) CL_InputEvent(&event);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = (start(), true);
  (void)started;
  if (!size) return 0;
  re.PickEntity = pick;
  re.EntitiesInRect = in_rect;
  re.DrawableSize = drawable;
  re.ScreenToGround = ground;
  cls.state = CLS_ACTIVE;
  cls.key_dest = key_game;
  input.focused = 1;
  CL_JoyAdvancedUpdate_f();
  // The first byte: a controller, or the same device as a raw joystick
  // (the device stays open from one input to the next).
  bool raw = data[0] & 1;
  if (!CL_GamepadAttached()) CL_GamepadOpen(0);
  if (raw && gamepad.controller) {
    SDL_GameController *controller = gamepad.controller;
    gamepad.controller = nullptr;
    gamepad.joystick = SDL_JoystickOpen(0);
    SDL_GameControllerClose(controller);
  } else if (!raw && gamepad.joystick) {
    SDL_Joystick *joystick = gamepad.joystick;
    gamepad.joystick = nullptr;
    gamepad.controller = SDL_GameControllerOpen(0);
    SDL_JoystickClose(joystick);
  }
  fuzz_check(CL_GamepadAttached());
  instance = gamepad.controller ? SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gamepad.controller))
                                : SDL_JoystickInstanceID(gamepad.joystick);
  for (size_t at = 1; at + 4 <= size; at += 4) {
    uint8_t kind = data[at], index = data[at + 1];
    int16_t value = static_cast<int16_t>(data[at + 2] | data[at + 3] << 8);
    SDL_Event event{};
    switch (kind % 12) {
      case 0:
        event.type = SDL_CONTROLLERAXISMOTION;
        event.caxis.which = instance;
        event.caxis.axis = index;
        event.caxis.value = value;
        break;
      case 1:
      case 2:
        event.type = kind % 12 == 1 ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        event.cbutton.which = instance;
        event.cbutton.button = index;
        event.cbutton.timestamp = now;
        break;
      case 3:
        event.type = SDL_JOYAXISMOTION;
        event.jaxis.which = instance;
        event.jaxis.axis = index;
        event.jaxis.value = value;
        break;
      case 4:
      case 5:
        event.type = kind % 12 == 4 ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
        event.jbutton.which = instance;
        event.jbutton.button = index;
        break;
      case 6:
        event.type = SDL_JOYHATMOTION;
        event.jhat.which = instance;
        event.jhat.hat = index & 1;
        event.jhat.value = static_cast<uint8_t>(value);
        break;
      case 7:
        now += static_cast<uint16_t>(value) % 700;
        CL_GamepadFrame(static_cast<float>(index) / 100.0f);
        break;
      case 8: pump(); break;
      case 9: picked = static_cast<uint16_t>(value) | (index & 1u) << 16; break;
      case 10:
        gamepad_radial[index % GAMEPAD_RADIAL_PAGES][static_cast<uint16_t>(value) % GAMEPAD_RADIAL_SECTORS].filled ^= 1;
        break;
      case 11: SCR_GamepadBeginUIFrame(); break;
    }
    if (event.type) CL_GamepadEvent(&event);
    for (float stick : gamepad.stick) fuzz_check(stick >= -1.0f && stick <= 1.0f);
    fuzz_check(gamepad_radial_page >= 0 && gamepad_radial_page < GAMEPAD_RADIAL_PAGES);
    fuzz_check(gamepad_radial_sector >= -1 && gamepad_radial_sector < GAMEPAD_RADIAL_SECTORS);
    fuzz_check(gamepad.paint_count <= GAMEPAD_PAINT_MAX);
    fuzz_check(cl.selection_count <= MAX_SELECTION);
  }
  pump();
  CL_GamepadResetInput(false, now);
  pump();
  memset(gamepad_radial, 0, sizeof(gamepad_radial));
  SZ_Clear(CL_Message());
  Cbuf_Execute();
  return 0;
}
