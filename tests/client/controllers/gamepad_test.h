// A game controller for the controller tests: one of SDL's virtual
// joysticks (a game controller or a raw joystick), opened by the client;
// events built for it with chosen values and times; the controller's own
// clock set by the test; the renderer's picking slots answered from a
// small table of entities on a 640 x 480 drawable.
#pragma once

#include <SDL.h>

#include <map>
#include <string>
#include <vector>

#include "client/controllers/cl_gamepad.h"
#include "tests/client/input/input_test.h"

namespace gvn_test {

struct PadEntity {
  uint32_t number;
  float x, y;  // where it stands on screen, in pixels
  int32_t class_id;
  int32_t flags;
};

class GamepadTest : public InputTest {
 public:
  static uint32_t now;  // the controller's clock
  static std::vector<PadEntity> entities;

 protected:
  void SetUp() override;
  void TearDown() override;
  // Attaches a virtual device and lets the client open it.
  void Attach(bool controller, uint16_t vendor = 0x45e, uint16_t product = 0x28e);
  void Detach();
  SDL_Event Axis(int axis, int value, uint32_t time = 0) const;
  SDL_Event Button(int button, bool down, uint32_t time = 0) const;
  SDL_Event RawAxis(int axis, int value) const;
  SDL_Event RawButton(int button, bool down) const;
  SDL_Event RawHat(int value) const;
  // Runs a role command with a time ("+radial", 1000).
  void Role(const char *command, uint32_t time);
  // Hands the events the controller pushed into SDL's queue to the pump.
  void Pump();
  // The user commands written since the last call, "select" ones included.
  std::vector<std::string> Commands() { return Sent(); }
  SDL_JoystickID instance_ = -1;
  int device_ = -1;
  SDL_Joystick *handle_ = nullptr;
};

}  // namespace gvn_test
