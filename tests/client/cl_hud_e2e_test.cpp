// The demo's HUD in the real program: the stand-in game authors it, the
// client draws it, and, once units are selected, a click on a command
// button (scripted through GVN_UI_TEST's click_at, and with real X input
// under Xvfb) reaches the game's ClientCommand, whose answer comes back to
// the console and the HUD's message box.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/recording.h"
#include "support/test_support.h"
#include "support/virtual_display.h"

namespace {

using gvn_test::RunOptions;

// Canvas points of the demo HUD's command card (0.8 x 0.6 canvas units).
struct CanvasPoint {
  float x, y;
};
constexpr CanvasPoint kStop{0.6609f + 0.02f, 0.466f + 0.02f};
constexpr CanvasPoint kScatter{0.7043f + 0.02f, 0.466f + 0.02f};
constexpr CanvasPoint kMove{0.6175f + 0.02f, 0.466f + 0.02f};

std::string Pixel(CanvasPoint p, int width, int height) {
  return std::to_string(static_cast<int>(p.x / 0.8f * width)) + " " +
         std::to_string(static_cast<int>(p.y / 0.6f * height));
}

class DemoHud : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gvn_test::Exists(gvn_test::BuildPath("mkdemo"))) GTEST_SKIP() << "mkdemo is not built";
    data_ = home_ / "data";
    gvn_test::RunResult made = gvn_test::Run("mkdemo", {data_});
    ASSERT_EQ(made.status, 0) << made.err;
    cmdfile_ = home_ / "commands.cfg";
  }
  RunOptions Options(std::vector<std::string> env) const {
    RunOptions options;
    options.env = {"HOME=" + home_.path(), "SDL_AUDIODRIVER=dummy", "GVN_UI_TEST=1", recording_.env()};
    options.env.insert(options.env.end(), env.begin(), env.end());
    return options;
  }
  std::vector<std::string> Args(std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {"-data", data_, "+set", "com_cmdfile", cmdfile_, "+set", "scr_showfps", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"+map", "Demo"});
    return args;
  }
  // Runs console text in the program through its command file.
  void Console(const std::string &text) {
    EXPECT_TRUE(gvn_test::SendCommands(cmdfile_, text)) << "the program took no command file";
  }
  // Selects the units of the player's base, as a drag over them would.
  void SelectBase(gvn_test::Process &program) {
    Console("cmd selectrect -2500 -2900 -1600 -1600");
    ASSERT_TRUE(program.WaitFor(" units selected", false, 30)) << program.Out();
  }
  // Waits until the recording shows the HUD's command card drawn.
  bool HudDrawn() { return recording_.WaitFor("kind=4"); }
  gvn_test::TempDir home_;
  gvn_test::Recording recording_{home_ / "record.txt"};
  std::string data_, cmdfile_;
};

TEST_F(DemoHud, AClickOnACommandButtonReachesTheGame) {
  gvn_test::Process program("veldmark", Args(), Options({"SDL_VIDEODRIVER=dummy"}));
  ASSERT_TRUE(program.WaitFor("Player 1 entered the game.", false, 60)) << program.Err();
  SelectBase(program);
  ASSERT_TRUE(HudDrawn()) << program.Err();
  Console("click_at " + Pixel(kStop, 640, 480));
  EXPECT_TRUE(program.WaitFor("units stop", false, 30)) << program.Out();
  Console("click_at " + Pixel(kMove, 640, 480));
  EXPECT_TRUE(program.WaitFor("units move to (0, 0)", false, 30)) << program.Out();
  Console("quit");
  EXPECT_EQ(program.Wait(30), 0) << program.Err();
  std::string calls;
  ASSERT_TRUE(gvn_test::ReadFile(recording_.path(), &calls));
  EXPECT_NE(calls.find(" units stop\""), std::string::npos) << "the outcome shows in the HUD's message box";
  EXPECT_NE(calls.find("DrawMinimap"), std::string::npos);
  EXPECT_NE(calls.find("RenderFrame portrait"), std::string::npos);
}

// Reads one pixel of a binary PPM (P6) screenshot as 0xRRGGBB.
bool PpmPixel(const std::string &path, int x, int y, uint32_t *rgb) {
  std::string bytes;
  if (!gvn_test::ReadFile(path, &bytes)) return false;
  int width = 0, height = 0, max = 0, used = 0;
  if (sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &max, &used) != 3 || x >= width || y >= height)
    return false;
  size_t at = static_cast<size_t>(used) + 1 + (static_cast<size_t>(y) * width + x) * 3;
  if (at + 3 > bytes.size()) return false;
  auto c = [&](int k) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + k])); };
  *rgb = c(0) << 16 | c(1) << 8 | c(2);
  return true;
}

TEST_F(DemoHud, TheHudOnAScreenTakesRealClicks) {
  gvn_test::VirtualDisplay display("1280x800x24");
  if (!display.ok() || !gvn_test::HaveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  // X11's libraries leave memory behind when they unload at exit; leaks
  // are checked in the run without a display.
  const char *asan = getenv("ASAN_OPTIONS");
  std::string no_leaks = std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
  gvn_test::Process program("veldmark", Args({"+set", "vid_mode", "2"}), Options({display.env(), no_leaks}));
  ASSERT_TRUE(program.WaitFor("Player 1 entered the game.", false, 60)) << program.Err();
  SelectBase(program);
  ASSERT_TRUE(HudDrawn()) << program.Err();
  std::string window = gvn_test::FindWindow(display, {"--name", "Gorvane"});
  ASSERT_FALSE(window.empty());
  std::string shot = home_ / "hud.ppm";
  Console("set scr_screenshot_file " + shot + "; screenshot");
  ASSERT_TRUE(program.WaitFor("Wrote " + shot, false, 30)) << program.Out();
  // The move button's green arrow, the stop button's red sign.
  uint32_t move = 0, stop = 0;
  ASSERT_TRUE(
      PpmPixel(shot, static_cast<int>(kMove.x / 0.8f * 1024) - 10, static_cast<int>(kMove.y / 0.6f * 768), &move));
  ASSERT_TRUE(
      PpmPixel(shot, static_cast<int>(kStop.x / 0.8f * 1024) - 12, static_cast<int>(kStop.y / 0.6f * 768) + 6, &stop));
  EXPECT_GT((move >> 8) & 0xff, (move >> 16) & 0xff) << std::hex << move;
  EXPECT_GT((stop >> 16) & 0xff, (stop >> 8) & 0xff) << std::hex << stop;
  std::string at = Pixel(kScatter, 1024, 768);
  std::string x = at.substr(0, at.find(' ')), y = at.substr(at.find(' ') + 1);
  gvn_test::RunOnDisplay(display, {"xdotool", "mousemove", "--window", window, x, y, "click", "1"});
  EXPECT_TRUE(program.WaitFor("units scatter", false, 30)) << program.Out();
  Console("quit");
  EXPECT_EQ(program.Wait(30), 0) << program.Err();
}

}  // namespace
