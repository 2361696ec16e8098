// A virtual controller for the program's own end-to-end tests. Only when
// the environment variable GVN_TEST_VIRTUAL_PAD is set (to "controller",
// or "joystick" for a raw joystick) does the client attach one through
// SDL's virtual joysticks, and only then is the command "joy_virtual"
// there to move it: "joy_virtual button <a|b|...|index> <0|1>",
// "joy_virtual axis <index> <value>", "joy_virtual hat <mask>". What it
// sets reaches the client as SDL's own device events, through the same
// handlers as a real device's.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "client/controllers/cl_gamepad.h"
#include "common/core/cmd.h"

static SDL_Joystick *virtual_pad;

static int button_index(const char *name) {
  for (int row = 0; row < GAMEPAD_BUTTON_ROWS; row++)
    if (strcmp(gamepad_button_names[row].name, name) == 0 && gamepad_button_names[row].button < SDL_CONTROLLER_BUTTON_MAX)
      return gamepad_button_names[row].button;
  char *end = nullptr;
  long index = strtol(name, &end, 10);
  return end != name && !*end && index >= 0 && index < 32 ? static_cast<int>(index) : -1;
}

static void joy_virtual_f() {
  if (!virtual_pad || Cmd_Argc() < 3) {
    CON_printf("usage: joy_virtual button <name> <0|1> | axis <index> <value> | hat <mask>\n");
    return;
  }
  const char *what = Cmd_Argv(1);
  long value = strtol(Cmd_Argv(Cmd_Argc() - 1), nullptr, 10);
  int result = -1;
  if (strcmp(what, "button") == 0 && Cmd_Argc() == 4) {
    int button = button_index(Cmd_Argv(2));
    if (button >= 0) result = SDL_JoystickSetVirtualButton(virtual_pad, button, value ? SDL_PRESSED : SDL_RELEASED);
  } else if (strcmp(what, "axis") == 0 && Cmd_Argc() == 4) {
    long clamped = value < -32768 ? -32768 : value > 32767 ? 32767 : value;
    result = SDL_JoystickSetVirtualAxis(virtual_pad, atoi(Cmd_Argv(2)), static_cast<Sint16>(clamped));
  } else if (strcmp(what, "hat") == 0 && Cmd_Argc() == 3) {
    result = SDL_JoystickSetVirtualHat(virtual_pad, 0, static_cast<Uint8>(value & 15));
  }
  if (result < 0) CON_printf("joy_virtual: %s\n", SDL_GetError());
}

SDL_Joystick *CL_GamepadAttachVirtual(bool controller, uint16_t vendor, uint16_t product, const char *name,
                                      int *device) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
  desc.naxes = 6;
  desc.nbuttons = controller ? SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1 : 12;
  desc.nhats = controller ? 0 : 1;
  desc.vendor_id = vendor;
  desc.product_id = product;
  desc.name = name;
  *device = SDL_JoystickAttachVirtualEx(&desc);
  SDL_Joystick *opened = *device >= 0 ? SDL_JoystickOpen(*device) : nullptr;
  // A controller's triggers rest at the low end of the axis.
  if (opened && controller) {
    SDL_JoystickSetVirtualAxis(opened, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(opened, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  }
  return opened;
}

void CL_GamepadVirtualInit() {
  static bool tried;
  if (tried) return;
  tried = true;
  const char *kind = getenv("GVN_TEST_VIRTUAL_PAD");
  if (!kind || !kind[0] || !SDL_WasInit(SDL_INIT_JOYSTICK)) return;
  bool controller = strcmp(kind, "joystick") != 0;
  int device = -1;
  virtual_pad = CL_GamepadAttachVirtual(controller, 0x12, 0x34,
                                        controller ? "Virtual test controller" : "Virtual test joystick", &device);
  if (!virtual_pad) {
    fprintf(stderr, "CL_GamepadVirtualInit: %s\n", SDL_GetError());
    return;
  }
  Cmd_AddCommand("joy_virtual", joy_virtual_f);
  fprintf(stderr, "CL_GamepadVirtualInit: attached a virtual %s for testing\n", controller ? "controller" : "joystick");
}
