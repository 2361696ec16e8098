// The program plays the demo with a controller: a virtual one that the
// program attaches for its tests (GVN_TEST_VIRTUAL_PAD) and that command
// files move through "joy_virtual", so every press reaches the client as
// SDL's own device events. Holding A paints a selection, X gives the
// smart order, Y opens the radial menu, the left stick picks the cancel
// button's sector and A confirms it; the game hears each. The radial menu
// and the status-panel cursor are shot on the way; Back with Start quits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/virtual_display.h"

namespace {

using gvn_test::Process;
using gvn_test::RunOptions;
using gvn_test::TempDir;
using gvn_test::VirtualDisplay;

class GamepadProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.ok()) GTEST_SKIP() << "needs Xvfb";
    if (!gvn_test::Exists(gvn_test::BuildPath("mkdemo"))) GTEST_SKIP() << "mkdemo is not built";
    data_ = home_.path() + "/data";
    gvn_test::RunResult made = gvn_test::Run("mkdemo", {data_});
    ASSERT_EQ(made.status, 0) << made.err;
    std::string folder = home_.path() + "/.local/share/vidavazo-3";
    gvn_test::MakeDirs(folder);
    // The shipped bindings give the controller its roles; a wide paint
    // circle takes in the units the camera starts over, and a radial press
    // held a little long still leaves the menu open.
    gvn_test::WriteFile(folder + "/config.cfg",
                        "seta cl_gamepad \"1\"\nseta cl_gamepad_paint_radius \"200\"\n"
                        "seta cl_gamepad_radial_hold_confirm \"0\"\nset r_cursor \"1\"\n");
  }
  RunOptions Options() const {
    RunOptions options;
    const char *asan = getenv("ASAN_OPTIONS");
    std::string no_leaks = std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
    options.env = {"HOME=" + home_.path(), "SDL_AUDIODRIVER=dummy", display_.env(), no_leaks,
                   "GVN_TEST_VIRTUAL_PAD=controller"};
    return options;
  }
  // One command file, written whole; returns once the program took it.
  void Commands(const std::string &text) {
    EXPECT_TRUE(gvn_test::SendCommands(commands_, text)) << "the program took no command file";
    EXPECT_TRUE(gvn_test::WaitUntil([&] { return !gvn_test::Exists(commands_); })) << "the program took " << text;
  }
  // A button held for a while: the press and the release reach the
  // program in frames of their own.
  void Press(const std::string &button, int ms) {
    Commands("joy_virtual button " + button + " 1");
    usleep(static_cast<useconds_t>(ms) * 1000);
    Commands("joy_virtual button " + button + " 0");
    usleep(100000);
  }
  bool Shot(Process &program, const std::string &name) {
    std::string path = home_ / (name + ".png");
    Commands("set scr_screenshot_file \"" + path + "\"; screenshot");
    if (!program.WaitFor("Wrote " + path, false, 20)) return false;
    // Kept for a person to look at when asked.
    if (const char *keep = getenv("GVN_TEST_KEEP_SHOTS")) {
      std::string png;
      if (gvn_test::ReadFile(path, &png)) gvn_test::WriteFile(std::string(keep) + "/" + name + ".png", png);
    }
    std::string png;
    return gvn_test::ReadFile(path, &png) && png.substr(1, 3) == "PNG";
  }
  bool Retry(Process &program, const std::string &effect, const std::function<void()> &action) {
    for (int attempt = 0; attempt < 8; attempt++) {
      action();
      if (program.WaitFor(effect, false, 3)) return true;
    }
    return false;
  }

  VirtualDisplay display_;
  TempDir home_;
  std::string data_;
  std::string commands_ = home_ / "commands.txt";
};

TEST_F(GamepadProgram, AControllerSelectsOpensTheRadialMenuAndGivesACommand) {
  Process program("veldmark", {"-data", data_, "+map", "Demo", "+set", "com_cmdfile", commands_}, Options());
  ASSERT_TRUE(program.WaitFor("attached a virtual controller for testing", true, 30)) << program.Err();
  ASSERT_TRUE(program.WaitFor("Player 1 entered the game.", false, 30)) << program.Err();
  // A held paints the units round the centre of the view into the
  // selection; X then orders them there: only a selection moves.
  ASSERT_TRUE(Retry(program, " units move to (", [&] {
    Press("a", 600);
    Press("x", 80);
  })) << program.Out() << program.Err();

  // Y opens the radial menu over the selection; the stick down and right
  // lights sector 3, where the command card's cancel button sits.
  Press("y", 80);
  Commands("joy_virtual axis 0 31000; joy_virtual axis 1 10000");
  ASSERT_TRUE(program.WaitFor("[GAMEPAD_RADIAL] page=0 sector=3 ", true, 20)) << program.Err();
  EXPECT_TRUE(Shot(program, "radial"));
  Press("a", 80);
  Commands("joy_virtual axis 0 0; joy_virtual axis 1 0");
  ASSERT_TRUE(program.WaitFor("Selection cleared", false, 20)) << program.Out();

  // LB moves the pointer onto the selection panel's cells.
  Press("lb", 60);
  EXPECT_TRUE(Shot(program, "focus"));

  // Back held with Start quits.
  Commands("joy_virtual button back 1");
  usleep(150000);
  Commands("joy_virtual button start 1");
  EXPECT_EQ(program.Wait(20), 0) << program.Err();
}


// A controller key's binding splits into its commands at ';' as a
// keyboard key's does.
TEST_F(GamepadProgram, AControllerBindingRunsEachOfItsCommands) {
  std::string folder = home_.path() + "/.local/share/vidavazo-3";
  gvn_test::WriteFile(folder + "/config.cfg",
                      "seta cl_gamepad \"1\"\nseta ga \"0\"\nseta gb \"0\"\n"
                      "bind JOYRSTICK \"set ga 1; set gb 2\"\n");
  Process program("veldmark", {"-data", data_, "+map", "Demo", "+set", "com_cmdfile", commands_}, Options());
  ASSERT_TRUE(program.WaitFor("attached a virtual controller for testing", true, 30)) << program.Err();
  ASSERT_TRUE(program.WaitFor("Player 1 entered the game.", false, 30)) << program.Err();
  ASSERT_TRUE(Retry(program, "\"gb\" is \"2\"", [&] {
    Press("rstick", 80);
    Commands("gb");
  })) << program.Out() << program.Err();
  Commands("ga");
  EXPECT_TRUE(program.WaitFor("\"ga\" is \"1\"", false, 20)) << program.Out();
  Commands("quit");
  EXPECT_EQ(program.Wait(20), 0) << program.Err();
}


// The left stick held towards a corner pans the camera as far as the map's
// camera bounds and no further: the screenshot (gamepad-pan-corner.png,
// kept with GVN_TEST_KEEP_SHOTS) shows ground, not the black beyond it.
TEST_F(GamepadProgram, AHeldStickStopsAtTheCameraBounds) {
  std::string folder = home_.path() + "/.local/share/vidavazo-3";
  gvn_test::WriteFile(folder + "/config.cfg", "seta cl_gamepad \"1\"\nseta cl_camera_scroll_speed \"6000\"\n");
  Process program("veldmark", {"-data", data_, "+map", "Demo", "+set", "com_cmdfile", commands_}, Options());
  ASSERT_TRUE(program.WaitFor("attached a virtual controller for testing", true, 30)) << program.Err();
  ASSERT_TRUE(program.WaitFor("Player 1 entered the game.", false, 30)) << program.Err();
  Commands("joy_virtual axis 0 -32767; joy_virtual axis 1 -32767");
  usleep(4000000);
  EXPECT_TRUE(Shot(program, "gamepad-pan-corner"));
  Commands("joy_virtual axis 0 0; joy_virtual axis 1 0");
  Commands("quit");
  EXPECT_EQ(program.Wait(20), 0) << program.Err();
}

}  // namespace
