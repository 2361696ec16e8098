#include "tests/client/controllers/gamepad_test.h"

#include <cmath>

#include "client/world/cl_world.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"

namespace gvn_test {

uint32_t GamepadTest::now;
std::vector<PadEntity> GamepadTest::entities;

static uint32_t test_clock() { return GamepadTest::now; }
static uint64_t drawable() { return 640u | (uint64_t{480} << 32); }

static uint32_t pick(float x, float y) {
  for (const PadEntity &e : GamepadTest::entities)
    if (std::fabs(e.x - x) <= 8.0f && std::fabs(e.y - y) <= 8.0f) return e.number;
  return 0;
}

static uint32_t in_rect(ui_rect_t rect, uint32_t *numbers, uint32_t max) {
  uint32_t count = 0;
  for (const PadEntity &e : GamepadTest::entities)
    if (count < max && e.x >= rect.x && e.x <= rect.x + rect.w && e.y >= rect.y && e.y <= rect.y + rect.h)
      numbers[count++] = e.number;
  return count;
}

static bool ground(float x, float y, float point[3]) {
  point[0] = x * 10.0f;
  point[1] = y * 10.0f;
  point[2] = 0.0f;
  return true;
}

void GamepadTest::SetUp() {
  InputTest::SetUp();
  Cvar_Set("cl_gamepad", "1");
  Cvar_Set("cl_gamepad_nintendo", "0");
  Cvar_Set("cl_gamepad_deadzone", "0.2");
  Cvar_Set("cl_gamepad_radial_hold_confirm", "1");
  Cvar_Set("cl_gamepad_paint_radius", "72");
  Cvar_Set("joy_advanced", "0");
  gamepad_clock = test_clock;
  now = 1000;
  entities.clear();
  re.DrawableSize = drawable;
  re.PickEntity = pick;
  re.EntitiesInRect = in_rect;
  re.ScreenToGround = ground;
  cl.selection_count = 0;
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void GamepadTest::TearDown() {
  Detach();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SCR_GamepadRadialCancel();
  gamepad_clock = SDL_GetTicks;
  Cvar_Set("cl_gamepad", "0");
  for (const PadEntity &e : entities)
    if (e.number < static_cast<uint32_t>(MAX_CL_ENTITIES)) cl.entities[e.number].current = entity_state_t{};
  cl.selection_count = 0;
  InputTest::TearDown();
}

void GamepadTest::Attach(bool controller, uint16_t vendor, uint16_t product) {
  handle_ = CL_GamepadAttachVirtual(controller, vendor, product, controller ? "Test controller" : "Test joystick",
                                    &device_);
  ASSERT_GE(device_, 0) << SDL_GetError();
  instance_ = SDL_JoystickGetDeviceInstanceID(device_);
  CL_GamepadOpen(device_);
  ASSERT_TRUE(CL_GamepadAttached());
  ASSERT_EQ(controller, gamepad.controller != nullptr);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void GamepadTest::Detach() {
  if (CL_GamepadAttached()) CL_GamepadDetach();
  if (handle_) SDL_JoystickClose(handle_);
  handle_ = nullptr;
  if (instance_ >= 0) {
    for (int i = 0; i < SDL_NumJoysticks(); i++)
      if (SDL_JoystickGetDeviceInstanceID(i) == instance_) SDL_JoystickDetachVirtual(i);
  }
  instance_ = -1;
}

SDL_Event GamepadTest::Axis(int axis, int value, uint32_t time) const {
  SDL_Event event{};
  event.type = SDL_CONTROLLERAXISMOTION;
  event.caxis.timestamp = time;
  event.caxis.which = instance_;
  event.caxis.axis = static_cast<uint8_t>(axis);
  event.caxis.value = static_cast<int16_t>(value);
  return event;
}

SDL_Event GamepadTest::Button(int button, bool down, uint32_t time) const {
  SDL_Event event{};
  event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  event.cbutton.timestamp = time;
  event.cbutton.which = instance_;
  event.cbutton.button = static_cast<uint8_t>(button);
  event.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
  return event;
}

SDL_Event GamepadTest::RawAxis(int axis, int value) const {
  SDL_Event event{};
  event.type = SDL_JOYAXISMOTION;
  event.jaxis.which = instance_;
  event.jaxis.axis = static_cast<uint8_t>(axis);
  event.jaxis.value = static_cast<int16_t>(value);
  return event;
}

SDL_Event GamepadTest::RawButton(int button, bool down) const {
  SDL_Event event{};
  event.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
  event.jbutton.which = instance_;
  event.jbutton.button = static_cast<uint8_t>(button);
  return event;
}

SDL_Event GamepadTest::RawHat(int value) const {
  SDL_Event event{};
  event.type = SDL_JOYHATMOTION;
  event.jhat.which = instance_;
  event.jhat.hat = 0;
  event.jhat.value = static_cast<uint8_t>(value);
  return event;
}

void GamepadTest::Role(const char *command, uint32_t time) {
  Cmd_ExecuteString((std::string(command) + " 0 " + std::to_string(time)).c_str());
}

void GamepadTest::Pump() {
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) CL_InputEvent(&event);
}

}  // namespace gvn_test
