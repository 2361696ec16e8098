// The client brought up for input tests: an active game with the keyboard,
// no bindings, an empty console, and a probe command that records what the
// bindings ran. Events are built here and fed to the pump's dispatcher
// with chosen times.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client.h"
#include "client/input/input.h"
#include "client/input/keys.h"

namespace gvn_test {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // What the client wrote to the server since the last call.
  std::vector<std::string> Sent();
  std::vector<input_event_t> SentInputs();
  // Lines the probe commands ran ("+probe 200 1000 @10,20"), then cleared.
  std::vector<std::string> Probed();
  renderer_api_t saved_re_;
};

// The probe commands: "+probe"/"-probe" record their arguments and the
// pointer; "probe" records its arguments.
extern std::vector<std::string> probe_lines;

SDL_Event KeyEvent(bool down, SDL_Keycode code, uint32_t time = 0, bool repeat = false);
SDL_Event TextEvent(const char *text);
SDL_Event ButtonEvent(bool down, int button, int x, int y, uint32_t time = 0);
SDL_Event MotionEvent(int x, int y, int xrel = 0, int yrel = 0);
SDL_Event WheelEvent(int y, uint32_t time = 0);
SDL_Event FingerEvent(uint32_t type, int64_t finger, float x, float y, uint32_t time, int64_t device = 1);
void Feed(SDL_Event event);
// Presses and releases a key through the dispatcher.
void Tap(SDL_Keycode code, uint32_t time = 0);
void TypeText(const char *text);

}  // namespace gvn_test
