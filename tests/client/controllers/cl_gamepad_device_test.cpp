// The controller device through SDL's virtual joysticks: raw axis values to
// stick values and trigger keys, buttons to controller keys (with the
// Nintendo swap), bindings that end with the "-" form of what ran at the
// press, the raw joystick's buttons, hat and axes, its per-device file
// (read from the user's folders, never from a map) and detaching.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/api/sheet.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "support/test_support.h"
#include "tests/client/controllers/gamepad_test.h"
#include "tests/common/files/fs_fixture.h"

namespace {

using gvn_test::Feed;
using gvn_test::GamepadTest;
using Lines = std::vector<std::string>;

class GamepadDevice : public GamepadTest {};

TEST_F(GamepadDevice, AxisValuesPassTheDeadZone) {
  Attach(true);
  struct AxisCase {
    const char *deadzone;
    int axis, value;
    float stick;
  } cases[] = {
      {"0.2", 0, 19661, 0.5f},   // 60 % reads (0.6 - 0.2) / 0.8
      {"0.2", 0, 4915, 0.0f},    // 15 % is inside
      {"0.2", 1, -32768, -1.0f}, // negative values scale by 32768
      {"0.2", 2, 32767, 1.0f},
      {"0.2", 3, -19661, -0.5f},
      {"0", 0, 19661, 0.6f},
      {"5", 1, 29490, 0.0f},     // the dead zone stops at 0.9
      {"5", 1, 32767, 1.0f},
      {"-1", 2, 6554, 0.2f},     // and starts at 0
  };
  for (const AxisCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.axis) + " " + std::to_string(c.value) + " dead zone " + c.deadzone);
    Cvar_Set("cl_gamepad_deadzone", c.deadzone);
    Feed(Axis(c.axis, c.value));
    EXPECT_NEAR(gamepad.stick[c.axis], c.stick, 1e-4f);
  }
}

TEST_F(GamepadDevice, ATriggerPressesAtItsOwnTravel) {
  Attach(true);
  Cmd_ExecuteString("bind JOYLT +probe");
  Cmd_ExecuteString("bind JOYRT +probe");
  struct TriggerCase {
    int axis, value;
    Lines ran;
  } cases[] = {
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 13107, {}},                     // 0.4
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 19661, {"+probe 219 7 @320,240"}},  // 0.6 presses, dead zone or not
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 26000, {}},                     // already held
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16383, {"-probe 219 7 @320,240"}},  // back to 0.5
      {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, {"+probe 220 7 @320,240"}},
      {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0, {"-probe 220 7 @320,240"}},
  };
  // A trigger moved re-centres the pointer in the world view, as any
  // axis does.
  for (const TriggerCase &c : cases) {
    SCOPED_TRACE(c.value);
    Feed(Axis(c.axis, c.value, 7));
    EXPECT_EQ(Probed(), c.ran);
  }
}

TEST_F(GamepadDevice, SdlsOwnEventsReachTheSticks) {
  Attach(true);
  ASSERT_EQ(SDL_JoystickSetVirtualAxis(handle_, SDL_CONTROLLER_AXIS_LEFTX, 19661), 0);
  SDL_JoystickUpdate();
  SDL_GameControllerUpdate();
  SDL_Event event;
  while (SDL_PollEvent(&event)) CL_InputEvent(&event);
  EXPECT_NEAR(gamepad.stick[0], 0.5f, 1e-3f);
}

TEST_F(GamepadDevice, ButtonsPressTheirKeys) {
  Attach(true);
  Cmd_ExecuteString("bind JOYA +probe");
  Cmd_ExecuteString("bind JOYDPRIGHT +probe");
  Cmd_ExecuteString("bind JOYSTART +probe");
  struct ButtonCase {
    const char *nintendo;
    int button;
    const char *ran;
  } cases[] = {
      {"0", SDL_CONTROLLER_BUTTON_A, "+probe 205 3 @0,0"},
      {"1", SDL_CONTROLLER_BUTTON_B, "+probe 205 3 @0,0"},  // the swap
      {"0", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "+probe 218 3 @0,0"},
      {"1", SDL_CONTROLLER_BUTTON_START, "+probe 211 3 @0,0"},
  };
  for (const ButtonCase &c : cases) {
    SCOPED_TRACE(c.button);
    Cvar_Set("cl_gamepad_nintendo", c.nintendo);
    Feed(Button(c.button, true, 3));
    Feed(Button(c.button, false, 4));
    Lines ran = Probed();
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0], c.ran);
  }
  Cvar_Set("cl_gamepad_nintendo", "1");
  Feed(Button(SDL_CONTROLLER_BUTTON_A, true, 3));
  EXPECT_TRUE(Probed().empty()) << "A is B's key then, and B has no binding";
}

TEST_F(GamepadDevice, AReleaseRunsTheMinusFormOfWhatRanAtThePress) {
  Attach(true);
  Cmd_ExecuteString("bind JOYA +probe");
  Feed(Button(SDL_CONTROLLER_BUTTON_A, true, 10));
  Cmd_ExecuteString("bind JOYA +select");
  Feed(Button(SDL_CONTROLLER_BUTTON_A, false, 20));
  EXPECT_EQ(Probed(), (Lines{"+probe 205 10 @0,0", "-probe 205 20 @0,0"}));

  // A key without a binding does nothing, and its release neither, even
  // once it has one.
  Feed(Button(SDL_CONTROLLER_BUTTON_X, true, 30));
  Cmd_ExecuteString("bind JOYX +probe");
  Feed(Button(SDL_CONTROLLER_BUTTON_X, false, 40));
  EXPECT_TRUE(Probed().empty());

  // A binding without '+' runs its text at the press only.
  Cmd_ExecuteString("bind JOYY \"probe plain\"");
  Feed(Button(SDL_CONTROLLER_BUTTON_Y, true, 50));
  Feed(Button(SDL_CONTROLLER_BUTTON_Y, false, 60));
  EXPECT_EQ(Probed(), (Lines{"probe plain"}));
}

// A controller key runs its binding as a keyboard key does: split at every
// ';' outside quotes, the key and the time on the last command.
TEST_F(GamepadDevice, ABindingSplitsAtSemicolonsAsAKeysDoes) {
  Attach(true);
  struct SplitCase {
    const char *binding;
    Lines ran;
    const char *ga, *gb;
  } cases[] = {
      {"set ga 1; set gb 2", {}, "1", "2"},
      {"set ga \"1; set gb 3\"", {}, "1; set gb 3", "0"},
      {"probe one;probe two", {"probe one", "probe two"}, "0", "0"},
      {"+probe;probe two", {"+probe @0,0", "probe two 207 70", "-probe @0,0", "probe two 207 80"}, "0", "0"},
      {"set ga 5 // ; set gb 6", {}, "5", "0"},
  };
  for (const SplitCase &c : cases) {
    SCOPED_TRACE(c.binding);
    Cvar_Set("ga", "0");
    Cvar_Set("gb", "0");
    Key_SetBinding(207, 0, c.binding);  // JOYX
    Feed(Button(SDL_CONTROLLER_BUTTON_X, true, 70));
    Feed(Button(SDL_CONTROLLER_BUTTON_X, false, 80));
    EXPECT_EQ(Probed(), c.ran);
    EXPECT_STREQ(Cvar_String("ga", ""), c.ga);
    EXPECT_STREQ(Cvar_String("gb", ""), c.gb);
  }
}

TEST_F(GamepadDevice, EventsOfAnotherDeviceOrWithTheControllerOffAreIgnored) {
  Attach(true);
  Cmd_ExecuteString("bind JOYA +probe");
  SDL_Event other = Button(SDL_CONTROLLER_BUTTON_A, true, 1);
  other.cbutton.which = instance_ + 100;
  Feed(other);
  Cvar_Set("cl_gamepad", "0");
  Feed(Button(SDL_CONTROLLER_BUTTON_A, true, 1));
  EXPECT_TRUE(Probed().empty());
  SDL_Event ball{};
  ball.type = SDL_JOYBALLMOTION;
  EXPECT_FALSE(CL_GamepadEvent(&ball)) << "ball motion is not the controller's";
  EXPECT_TRUE(CL_GamepadEvent(&other));
  CL_GamepadFrame(0.016f);
  EXPECT_FALSE(CL_GamepadAttached()) << "turning the controller off detaches it";
}

TEST_F(GamepadDevice, DetachingReleasesWhatIsHeld) {
  Attach(true);
  Cmd_ExecuteString("bind JOYA +probe");
  Feed(Button(SDL_CONTROLLER_BUTTON_A, true, 10));
  Feed(Axis(0, 32767));
  SCR_GamepadRadialOpen();
  SDL_Event removed{};
  removed.type = SDL_CONTROLLERDEVICEREMOVED;
  removed.cdevice.which = instance_;
  Feed(removed);
  Lines ran = Probed();
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[1].substr(0, 11), "-probe 205 ");
  EXPECT_FALSE(CL_GamepadAttached());
  EXPECT_EQ(gamepad.stick[0], 0.0f);
  EXPECT_FALSE(SCR_GamepadRadialActive());
}

TEST_F(GamepadDevice, ARawJoystickPressesTheAuxiliaryKeys) {
  Attach(false, 0x12, 0x34);
  Cmd_ExecuteString("bind JOY4 +probe");
  Cmd_ExecuteString("bind AUX29 +probe");
  Cmd_ExecuteString("bind AUX30 +probe");
  Feed(RawButton(3, true));
  Feed(RawButton(3, false));
  Feed(RawHat(SDL_HAT_UP | SDL_HAT_RIGHT));
  Feed(RawHat(SDL_HAT_RIGHT));
  Feed(RawHat(SDL_HAT_CENTERED));
  EXPECT_EQ(Probed(), (Lines{"+probe 224 0 @0,0", "-probe 224 0 @0,0", "+probe 249 0 @0,0", "+probe 250 0 @0,0",
                             "-probe 249 0 @0,0", "-probe 250 0 @0,0"}));

  // Without joy_advanced axis 0 is side (left x) and axis 1 forward (left
  // y), with the controls' thresholds and no dead zone.
  Feed(RawAxis(0, 16384));
  EXPECT_NEAR(gamepad.stick[0], 0.5f, 1e-3f);
  Feed(RawAxis(1, -3000));
  EXPECT_EQ(gamepad.stick[1], 0.0f) << "below the threshold of 0.15";
  Cvar_Set("joy_sidesensitivity", "3");
  CL_JoyAdvancedUpdate_f();
  Feed(RawAxis(0, 16384));
  EXPECT_EQ(gamepad.stick[0], 1.0f);
  Cvar_Set("joy_sidesensitivity", "1");

  // A relative yaw axis: the change over 1024, back to rest on the second
  // frame without motion.
  Cvar_Set("joy_advanced", "1");
  Cvar_Set("joy_advaxis2", "20");  // 16 (relative) + 4 (yaw)
  CL_JoyAdvancedUpdate_f();
  Feed(RawAxis(2, 512));
  EXPECT_NEAR(gamepad.stick[2], 0.5f, 1e-3f);
  CL_GamepadFrame(0.016f);
  EXPECT_NEAR(gamepad.stick[2], 0.5f, 1e-3f);
  CL_GamepadFrame(0.016f);
  EXPECT_EQ(gamepad.stick[2], 0.0f);
  Cvar_Set("joy_advanced", "0");
  Cvar_Set("joy_advaxis2", "0");
  CL_JoyAdvancedUpdate_f();
}

// The per-device file is configuration: a map the server sent cannot put
// one there, since a plugged-in joystick would then run the map's
// commands.
class GamepadPadFile : public GamepadTest {
 protected:
  void SetUp() override {
    GamepadTest::SetUp();
    // exec reads game files through the sheet host, as the program sets it.
    sheet_host_t host{FS_ReadFile, FS_FreeFile, MemAlloc, MemFree};
    FS_SetSheetHost(&host);
  }
  void TearDown() override {
    FS_SetPriorityArchive(nullptr);
    if (map_) SFileCloseArchive(map_);
    GamepadTest::TearDown();
  }
  std::string OpenRawJoystick() {
    testing::internal::CaptureStderr();
    Attach(false, 0x12, 0x34);
    Cbuf_Execute();
    return testing::internal::GetCapturedStderr();
  }
  gvn_test::TempDir folder_;
  mpq_archive_t *map_ = nullptr;
};

TEST_F(GamepadPadFile, TheFileComesFromTheUsersFoldersOnly) {
  std::string path = folder_ / "map.w3x";
  fs_test::MakeArchive(path, {{"pad_00120034.cfg", "probe from the map\n"}});
  ASSERT_TRUE(SFileOpenArchive(path.c_str(), 0, 0, &map_));
  FS_SetPriorityArchive(map_);
  std::string err = OpenRawJoystick();
  EXPECT_NE(err.find("exec: pad_00120034.cfg is no game file and no disk file"), std::string::npos) << err;
  EXPECT_TRUE(Probed().empty()) << "the map's file never runs";
  EXPECT_NE(CON_Line(CON_LineCount() - 1), nullptr);
  Detach();

  gvn_test::TempDir user;
  fs_test::Write(user / "pad_00120034.cfg", "probe from the user\n");
  FS_AddGameDirectory(user.path().c_str());
  err = OpenRawJoystick();
  EXPECT_EQ(Probed(), (Lines{"probe from the user"})) << err;
  bool printed = false;
  for (uint32_t i = 0; i < CON_LineCount() && i < 64; i++) {
    const char *line = CON_Line(i);
    printed |= line && std::string(line).find("joystick: Test joystick (6 axes, 12 buttons, 1 hats)") == 0;
  }
  EXPECT_TRUE(printed);
}

// The per-user folder is searched as the program sets it up: for the
// user's own configuration it answers every name, so the file is found
// there, and the map's copy still never runs.
TEST_F(GamepadPadFile, TheFileComesFromThePerUserFolder) {
  gvn_test::TempDir home;
  ASSERT_TRUE(FS_SetHomeDirectory(home.path().c_str()));
  FS_AddUserMapsDirectory();
  fs_test::Write(home / "pad_00120034.cfg", "probe from the user\n");
  std::string path = folder_ / "map.w3x";
  fs_test::MakeArchive(path, {{"pad_00120034.cfg", "probe from the map\n"}});
  ASSERT_TRUE(SFileOpenArchive(path.c_str(), 0, 0, &map_));
  FS_SetPriorityArchive(map_);
  std::string err = OpenRawJoystick();
  EXPECT_EQ(err.find("is no game file and no disk file"), std::string::npos) << err;
  EXPECT_EQ(Probed(), (Lines{"probe from the user"})) << err;
}

// A pad file in the data folder (loose, and in one of its archives) and in
// the per-user folder: the user's own runs.
TEST_F(GamepadPadFile, TheUsersOwnFileWinsOverTheDataFolders) {
  gvn_test::TempDir data, home;
  fs_test::Write(data / "pad_00120034.cfg", "probe from the data folder\n");
  fs_test::MakeArchive(data / "Extra.mpq", {{"pad_00120034.cfg", "probe from the data archive\n"}});
  ASSERT_TRUE(FS_AddDataDirectory(data.path().c_str()));
  ASSERT_TRUE(FS_SetHomeDirectory(home.path().c_str()));
  FS_AddUserMapsDirectory();
  std::string err = OpenRawJoystick();
  EXPECT_EQ(Probed(), (Lines{"probe from the data archive"})) << "without a file of the user's: " << err;
  Detach();
  fs_test::Write(home / "pad_00120034.cfg", "probe from the user\n");
  err = OpenRawJoystick();
  EXPECT_EQ(Probed(), (Lines{"probe from the user"})) << err;
  // The folders and the archive go with the test.
  FS_Shutdown();
  FS_Init();
}

}  // namespace
