// The pump's dispatcher fed events with chosen times: mouse buttons as
// keys, modifiers between press and release, the console holding the
// keyboard, wheel notches, the chat line, the loading pause, focus, mouse
// look, and the movement buttons sent when the queue is empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "tests/client/input/input_test.h"

namespace {

using gvn_test::ButtonEvent;
using gvn_test::Feed;
using gvn_test::InputTest;
using gvn_test::KeyEvent;
using gvn_test::Tap;
using gvn_test::TextEvent;
using gvn_test::TypeText;
using Lines = std::vector<std::string>;

class Dispatch : public InputTest {};

TEST_F(Dispatch, MouseButtonsPressTheirKeys) {
  Cmd_ExecuteString("bind MOUSE1 +probe");
  Cmd_ExecuteString("bind MOUSE2 +probe");
  Cmd_ExecuteString("bind MOUSE3 +probe");
  struct ButtonCase {
    int button;
    const char *down, *up;
  } cases[] = {
      {SDL_BUTTON_LEFT, "+probe 200 10 @3,4", "-probe 200 11 @5,6"},
      {SDL_BUTTON_MIDDLE, "+probe 202 10 @3,4", "-probe 202 11 @5,6"},
      {SDL_BUTTON_RIGHT, "+probe 201 10 @3,4", "-probe 201 11 @5,6"},
  };
  for (const ButtonCase &c : cases) {
    SCOPED_TRACE(c.button);
    Feed(ButtonEvent(true, c.button, 3, 4, 10));
    Feed(ButtonEvent(false, c.button, 5, 6, 11));
    EXPECT_EQ(Probed(), (Lines{c.down, c.up}));
  }
  Feed(ButtonEvent(true, SDL_BUTTON_X1, 3, 4, 10));
  Feed(ButtonEvent(false, SDL_BUTTON_X1, 3, 4, 11));
  EXPECT_TRUE(Probed().empty()) << "other buttons press no key";
}

TEST_F(Dispatch, AReleaseAfterTheModifiersChangedEndsThePressedBinding) {
  Cmd_ExecuteString("bind shift+MOUSE1 +probe");
  Cmd_ExecuteString("bind MOUSE1 probe plain");
  SDL_SetModState(KMOD_LSHIFT);
  Feed(ButtonEvent(true, SDL_BUTTON_LEFT, 1, 1, 100));
  SDL_SetModState(KMOD_NONE);
  Feed(ButtonEvent(false, SDL_BUTTON_LEFT, 1, 1, 150));
  EXPECT_EQ(Probed(), (Lines{"+probe 200 100 @1,1", "-probe 200 150 @1,1"}));

  // A key pressed without Ctrl and released with it.
  Cmd_ExecuteString("bind w +probe");
  Feed(KeyEvent(true, SDLK_w, 7));
  SDL_SetModState(KMOD_LCTRL);
  Feed(KeyEvent(false, SDLK_w, 8));
  SDL_SetModState(KMOD_NONE);
  EXPECT_EQ(Probed(), (Lines{"+probe 119 7 @1,1", "-probe 119 8 @1,1"}));
}

// Events of a quick chord are all queued before the pump runs, when SDL's
// modifier state has already moved on: each key keeps its own.
TEST_F(Dispatch, AKeyKeepsTheModifiersItCameWith) {
  Cmd_ExecuteString("bind ctrl+shift+k probe chord");
  Cmd_ExecuteString("bind k probe plain");
  SDL_Event press = KeyEvent(true, SDLK_k, 1);
  press.key.keysym.mod = KMOD_LCTRL | KMOD_RSHIFT;
  Feed(press);
  Feed(KeyEvent(false, SDLK_k, 2));
  EXPECT_EQ(Probed(), (Lines{"probe chord"}));
}

TEST_F(Dispatch, TheConsoleHoldsTheKeyboard) {
  Cmd_ExecuteString("bind MOUSE1 +probe");
  Cmd_ExecuteString("bind a +probe");
  CON_ToggleConsole();
  Feed(ButtonEvent(true, SDL_BUTTON_LEFT, 1, 1, 1));
  Feed(ButtonEvent(false, SDL_BUTTON_LEFT, 1, 1, 2));
  Tap(SDLK_a);
  EXPECT_TRUE(Probed().empty());
  CON_ToggleConsole();

  // Pressed in the game, released in the console: the release still ends
  // the held command, once, and a later release with the console gone
  // finds nothing held.
  Feed(ButtonEvent(true, SDL_BUTTON_LEFT, 1, 1, 3));
  CON_ToggleConsole();
  Feed(ButtonEvent(false, SDL_BUTTON_LEFT, 1, 1, 4));
  EXPECT_EQ(Probed(), (Lines{"+probe 200 3 @1,1", "-probe 200 4 @1,1"}));
  CON_ToggleConsole();
  Feed(ButtonEvent(false, SDL_BUTTON_LEFT, 1, 1, 5));
  EXPECT_TRUE(Probed().empty());

  // The same for a key; one pressed while the console is open sends
  // nothing when it comes up.
  Feed(KeyEvent(true, SDLK_a, 6));
  CON_ToggleConsole();
  Feed(KeyEvent(false, SDLK_a, 7));
  Feed(KeyEvent(true, SDLK_a, 8));
  Feed(KeyEvent(false, SDLK_a, 9));
  CON_ToggleConsole();
  EXPECT_EQ(Probed(), (Lines{"+probe 97 6 @1,1", "-probe 97 7 @1,1"}));
}

TEST_F(Dispatch, EachWheelNotchIsAPressAndARelease) {
  Cmd_ExecuteString("bind MWHEELUP +probe");
  Cmd_ExecuteString("bind MWHEELDOWN +probe");
  struct WheelCase {
    int amount;
    size_t pairs;
    const char *first;
  } cases[] = {{1, 1, "+probe 203 9"}, {3, 3, "+probe 203 9"}, {-2, 2, "+probe 204 9"}, {0, 0, ""}};
  for (const WheelCase &c : cases) {
    SCOPED_TRACE(c.amount);
    Feed(gvn_test::WheelEvent(c.amount, 9));
    Lines lines = Probed();
    ASSERT_EQ(lines.size(), 2 * c.pairs);
    for (size_t i = 0; i < c.pairs; i++) {
      EXPECT_EQ(lines[2 * i].substr(0, 12), c.first);
      EXPECT_EQ(lines[2 * i + 1][0], '-');
    }
  }
  CON_ToggleConsole();
  Feed(gvn_test::WheelEvent(2, 9));
  EXPECT_TRUE(Probed().empty()) << "not while the console has the keyboard";
  CON_ToggleConsole();
}

TEST_F(Dispatch, KeysInTheGame) {
  Cmd_ExecuteString("bind a +probe");
  Cmd_ExecuteString("bind LALT +probe");
  Cmd_ExecuteString("bind ENTER probe enter");
  Feed(KeyEvent(true, SDLK_a, 1));
  Feed(KeyEvent(true, SDLK_a, 2, true));  // repeats go only to a focused edit box
  Feed(KeyEvent(false, SDLK_a, 3));
  SDL_SetModState(KMOD_LALT);
  Feed(KeyEvent(true, SDLK_LALT, 4));  // the Alt key does not carry its own modifier
  SDL_SetModState(KMOD_NONE);
  Feed(KeyEvent(false, SDLK_LALT, 5));
  Tap(SDLK_KP_ENTER, 6);
  EXPECT_EQ(Probed(), (Lines{"+probe 97 1 @0,0", "-probe 97 3 @0,0", "+probe 148 4 @0,0", "-probe 148 5 @0,0",
                             "probe enter"}));
  // The back quote opens and closes the console; a held one does not flicker.
  Feed(KeyEvent(true, SDLK_BACKQUOTE, 7));
  Feed(KeyEvent(true, SDLK_BACKQUOTE, 8, true));
  EXPECT_EQ(cls.key_dest, key_console);
  Tap(SDLK_BACKQUOTE);
  EXPECT_EQ(cls.key_dest, key_game);
}

TEST_F(Dispatch, LettingGoOfTheLastShiftEndsTheOrderQueue) {
  SDL_SetModState(KMOD_RSHIFT);
  Feed(KeyEvent(false, SDLK_LSHIFT, 1));
  EXPECT_TRUE(Sent().empty()) << "the right Shift is still down";
  SDL_SetModState(KMOD_NONE);
  Feed(KeyEvent(false, SDLK_RSHIFT, 2));
  EXPECT_EQ(Sent(), (Lines{"orderqueuerelease"}));
  cls.state = CLS_CONNECTED;
  Feed(KeyEvent(false, SDLK_LSHIFT, 3));
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Dispatch, TheChatLine) {
  Cmd_ExecuteString("messagemode");
  ASSERT_TRUE(CL_ChatActive());
  TypeText("a\"b");
  Feed(TextEvent("\r\nc"));
  EXPECT_STREQ(CL_ChatText(), "abc") << "quotes and line breaks never enter the line";
  Feed(TextEvent("\xc3\xa9"));
  Tap(SDLK_BACKSPACE);
  EXPECT_STREQ(CL_ChatText(), "abc") << "Backspace takes the whole character";
  Tap(SDLK_RETURN);
  EXPECT_FALSE(CL_ChatActive());
  EXPECT_EQ(Sent(), (Lines{"say abc"}));

  // Enter on an empty line closes it and sends nothing.
  Cmd_ExecuteString("messagemode");
  Tap(SDLK_KP_ENTER);
  EXPECT_EQ(cls.key_dest, key_game);
  EXPECT_TRUE(Sent().empty());

  // Escape drops the text.
  Cmd_ExecuteString("messagemode");
  TypeText("gone");
  Tap(SDLK_ESCAPE);
  EXPECT_EQ(cls.key_dest, key_game);
  EXPECT_TRUE(Sent().empty());

  // Keys that are not the chat's do nothing; their text arrives as text.
  Cmd_ExecuteString("bind a +probe");
  Cmd_ExecuteString("messagemode");
  Tap(SDLK_a);
  for (const std::string &line : Probed()) EXPECT_NE(line[0], '+') << "no press reaches the bindings";
  EXPECT_TRUE(CL_ChatActive());

  // Without an active connection any key closes it unsent.
  TypeText("late");
  cls.state = CLS_CONNECTED;
  Tap(SDLK_RETURN);
  EXPECT_EQ(cls.key_dest, key_game);
  EXPECT_TRUE(Sent().empty());
  Cmd_ExecuteString("messagemode");
  EXPECT_FALSE(CL_ChatActive()) << "opens only in an active game";
  cls.state = CLS_ACTIVE;
  cls.key_dest = key_console;
  Cmd_ExecuteString("messagemode");
  EXPECT_FALSE(CL_ChatActive()) << "opens only from the game";
  cls.key_dest = key_game;
}

TEST_F(Dispatch, TheChatLineIsCutBetweenCharacters) {
  struct CutCase {
    size_t filler;
    const char *added;
    size_t length;
  } cases[] = {
      {197, "\xc3\xa9", 199},          // fits exactly
      {198, "\xc3\xa9", 198},          // one byte short: the character stays out
      {196, "\xe2\x82\xac!", 199},     // a three-byte character and one more
      {197, "\xe2\x82\xac!", 197},     // the character does not fit, nor what follows
      {199, "x", 199},
  };
  for (const CutCase &c : cases) {
    SCOPED_TRACE(c.filler);
    Cmd_ExecuteString("messagemode");
    Feed(TextEvent(std::string(c.filler > 31 ? 31 : c.filler, 'a').c_str()));
    for (size_t used = 31; used < c.filler; used++) Feed(TextEvent("a"));
    Feed(TextEvent(c.added));
    EXPECT_EQ(strlen(CL_ChatText()), c.length);
    Tap(SDLK_ESCAPE);
  }
}

TEST_F(Dispatch, TheLoadingPauseTakesAnyPressAsContinue) {
  cls.state = CLS_CONNECTED;
  cl.prepared = 1;
  cl.loading_wait = 1;
  cl.loading_wait_start = 50;
  Cmd_ExecuteString("bind a +probe");
  Feed(gvn_test::MotionEvent(40, 30));
  Feed(KeyEvent(true, SDLK_a, 60, true));
  EXPECT_EQ(mouse.x, 0.0f) << "motion is dropped";
  EXPECT_EQ(cl.loading_wait, 1) << "a repeat does not continue";
  Feed(ButtonEvent(true, SDL_BUTTON_LEFT, 1, 1, 70));
  EXPECT_EQ(cl.loading_wait, 0);
  Lines sent = Sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "begin"), sent.end());
  EXPECT_TRUE(Probed().empty());
  cl.prepared = 0;
  cls.state = CLS_ACTIVE;
}

TEST_F(Dispatch, LosingTheFocusReleasesHeldMouseKeys) {
  Cmd_ExecuteString("bind MOUSE2 +probe");
  Cmd_ExecuteString("+forward");
  Feed(ButtonEvent(true, SDL_BUTTON_RIGHT, 1, 1, 10));
  SDL_Event lost{};
  lost.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  lost.window.timestamp = 20;
  SDL_SetModState(KMOD_LSHIFT);
  Feed(lost);
  SDL_SetModState(KMOD_NONE);
  EXPECT_EQ(Probed(), (Lines{"+probe 201 10 @1,1", "-probe 201 20 @1,1"}));
  EXPECT_EQ(input.focused, 0);
  EXPECT_EQ(input.buttons, 0u);
  EXPECT_FALSE(CL_GameplayInputReady());
  Feed(ButtonEvent(false, SDL_BUTTON_RIGHT, 1, 1, 30));
  EXPECT_TRUE(Probed().empty()) << "the key was already released";
  lost.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  Feed(lost);
  EXPECT_TRUE(CL_GameplayInputReady());
  EXPECT_EQ(Sent(), (Lines{"orderqueuerelease"}));
}

TEST_F(Dispatch, MouseLookTurnsTheViewWithinThePitchLimits) {
  cl.current_view.angles[0] = 370.0f;  // wrapped: 10
  cl.current_view.angles[1] = cl.current_view.angles[2] = 0.0f;
  cl.current_view.distance = 1650.0f;
  Cmd_ExecuteString("+look");
  ASSERT_EQ(input.looking, 1);
  EXPECT_TRUE(CL_MouseCaptured());
  Feed(gvn_test::MotionEvent(0, 0, 10, 100));
  std::vector<input_event_t> inputs = SentInputs();
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0].kind, INPUT_VIEW);
  EXPECT_FLOAT_EQ(inputs[0].view.values[0], 28.0f);  // 10 + 100 x 0.18
  EXPECT_FLOAT_EQ(inputs[0].view.values[1], 0.0f) << "the roll stays";
  EXPECT_FLOAT_EQ(inputs[0].view.values[2], -1.8f) << "the yaw turns";
  EXPECT_FLOAT_EQ(inputs[0].view.values[3], 1650.0f);
  Feed(gvn_test::MotionEvent(0, 0, 0, 1000));
  inputs = SentInputs();
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_FLOAT_EQ(inputs[0].view.values[0], 85.0f);
  EXPECT_FLOAT_EQ(input.look_motion[1], 1100.0f);
  Cmd_ExecuteString("-look");
  EXPECT_FALSE(CL_MouseCaptured());
}

TEST_F(Dispatch, LegacyWrappedPitchLimitsBecomeSignedDegrees) {
  struct PitchCase {
    const char *low, *high;
    float min, max;
    bool converted;
  } cases[] = {
      {"275", "85", -85.0f, 85.0f, true},
      {"85", "275", -85.0f, 85.0f, true},
      {"-60", "300", -60.0f, -60.0f, true},
      {"-85", "85", -85.0f, 85.0f, false},
      {"180", "10", 180.0f, 10.0f, false},
  };
  for (const PitchCase &c : cases) {
    SCOPED_TRACE(std::string(c.low) + " " + c.high);
    Cvar_Set("cl_camera_min_pitch", c.low);
    Cvar_Set("cl_camera_max_pitch", c.high);
    testing::internal::CaptureStderr();
    CL_ConvertLegacyPitchLimits();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("converted legacy wrapped camera pitch limits") != std::string::npos, c.converted);
    EXPECT_FLOAT_EQ(Cvar_Value("cl_camera_min_pitch", 0), c.min);
    EXPECT_FLOAT_EQ(Cvar_Value("cl_camera_max_pitch", 0), c.max);
  }
  Cvar_Set("cl_camera_min_pitch", "-85");
  Cvar_Set("cl_camera_max_pitch", "85");
}

TEST_F(Dispatch, HeldMovementButtonsGoToTheServerUntilLetGo) {
  CL_InputFrame(1000);
  SentInputs();
  Cmd_ExecuteString("+forward");
  Cmd_ExecuteString("+moveleft");
  CL_InputFrame(1040);
  CL_InputFrame(1400);
  Cmd_ExecuteString("-forward");
  Cmd_ExecuteString("-moveleft");
  CL_InputFrame(1410);
  CL_InputFrame(1420);
  std::vector<input_event_t> inputs = SentInputs();
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(inputs[0].buttons.flags, BUTTON_FORWARD | BUTTON_MOVELEFT);
  EXPECT_EQ(inputs[0].buttons.msec, 40u);
  EXPECT_EQ(inputs[1].buttons.msec, 250u) << "at most 250 ms a record";
  EXPECT_EQ(inputs[2].buttons.flags, 0u);
  EXPECT_EQ(inputs[2].buttons.msec, 10u);

  // The reset when input stops being ready sends the stop at once.
  Cmd_ExecuteString("+back");
  CL_InputFrame(1430);
  SentInputs();
  cls.key_dest = key_console;
  CL_InputFrame(1440);
  inputs = SentInputs();
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0].buttons.flags, 0u);
  EXPECT_EQ(input.buttons, 0u);
  cls.key_dest = key_game;
}

}  // namespace
