// The demo's settings window in the real program under Xvfb, driven with
// real X input: the menu strip's Settings button opens it, the volume
// slider is dragged and the music box ticked, Cancel puts both settings
// back as they were; the game waits while the window is open. Screenshots of each step are kept in the build
// folder (window-e2e-*.ppm).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/recording.h"
#include "support/test_support.h"
#include "support/virtual_display.h"

namespace {

// Canvas points of the demo's windows (0.8 x 0.6 canvas units).
struct CanvasPoint {
  float x, y;
};
constexpr CanvasPoint kSettingsButton{0.70f, 0.0575f};
constexpr float kSliderLeft = 0.37f, kSliderWidth = 0.21f, kSliderY = 0.177f;
constexpr CanvasPoint kMusicBox{0.382f, 0.217f};
constexpr CanvasPoint kCancel{0.475f, 0.423f};
constexpr CanvasPoint kOk{0.325f, 0.423f};
constexpr CanvasPoint kGreetingEnd{0.57f, 0.258f};
constexpr CanvasPoint kHardRow{0.475f, 0.294f + 2.5f * 0.022f};

class SettingsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gvn_test::Exists(gvn_test::BuildPath("mkdemo"))) GTEST_SKIP() << "mkdemo is not built";
    if (!display_.ok() || !gvn_test::HaveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    data_ = home_ / "data";
    gvn_test::RunResult made = gvn_test::Run("mkdemo", {data_});
    ASSERT_EQ(made.status, 0) << made.err;
    cmdfile_ = home_ / "commands.cfg";
  }
  gvn_test::RunOptions Options() const {
    gvn_test::RunOptions options;
    // X11's libraries leave memory behind when they unload at exit.
    const char *asan = getenv("ASAN_OPTIONS");
    std::string no_leaks = std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
    options.env = {"HOME=" + home_.path(), "SDL_AUDIODRIVER=dummy", recording_.env(), display_.env(), no_leaks};
    return options;
  }
  std::vector<std::string> Args() const {
    // The cursor drawn by the renderer shows in the recording where the
    // program has read the pointer to.
    return {"-data", data_,      "+set",       "com_cmdfile", cmdfile_, "+set", "scr_showfps", "0",
            "+set",  "vid_mode", "2",          "+set",        "s_volume", "0.25", "+set",     "s_music",
            "1",     "+set",     "r_cursor",   "1",           "+map",     "Demo"};
  }
  void Console(const std::string &text) {
    EXPECT_TRUE(gvn_test::SendCommands(cmdfile_, text)) << "the program took no command file";
  }
  // Waits until the renderer is asked to draw this text, in a frame after
  // those already waited past.
  bool Drawn(const std::string &text) { return recording_.WaitFor("\"" + text + "\"", 30); }
  // A variable's value as the console prints it, asked now.
  std::string Value(gvn_test::Process &program, const std::string &name) {
    std::string prefix = "\"" + name + "\" is \"";
    size_t seen = gvn_test::CountOf(program.Out(), prefix);
    Console(name);
    std::string out;
    if (!gvn_test::WaitUntil([&] { return gvn_test::CountOf(out = program.Out(), prefix) > seen; }, 30))
      return "(no answer)";
    size_t start = out.rfind(prefix) + prefix.size();
    return out.substr(start, out.find('"', start) - start);
  }
  void Shot(gvn_test::Process &program, const std::string &name) {
    std::string shot = gvn_test::BuildPath("window-e2e-" + name + ".ppm");
    Console("set scr_screenshot_file " + shot + "; screenshot");
    EXPECT_TRUE(program.WaitFor("Wrote " + shot, false, 30)) << program.Out();
  }
  // Waits for the game with its menu strip drawn and finds its window.
  void GameShown(gvn_test::Process &program) {
  ASSERT_TRUE(program.WaitFor("Player 1 entered the game.", false, 60)) << program.Err();
  ASSERT_TRUE(Drawn("Settings [O]")) << program.Err();
  window_ = gvn_test::FindWindow(display_, {"--name", "Gorvane"});
  ASSERT_FALSE(window_.empty());
  }
  static int PixelX(float x) { return static_cast<int>(x / 0.8f * 1024); }
  static int PixelY(float y) { return static_cast<int>(y / 0.6f * 768); }
  // Moves the pointer to the window's pixel and waits until the program
  // draws its cursor there: by then it has read every input sent before
  // the move, which a loaded machine may otherwise leave for the frame
  // after the next command file.
  void MoveTo(int x, int y) {
    pointer_[0] = x, pointer_[1] = y;
    Xdo({"mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
    char cursor[64];
    snprintf(cursor, sizeof(cursor), "DrawCursor %.4f %.4f ", x / 1024.0f * 0.8f, y / 768.0f * 0.6f);
    EXPECT_TRUE(recording_.WaitFor(cursor)) << "the pointer at " << x << "," << y << " was read";
  }
  void Move(float x, float y) { MoveTo(PixelX(x), PixelY(y)); }
  // Waits until the program has read the input sent so far: the pointer
  // goes a few pixels aside.
  void Settle() { MoveTo(pointer_[0] + (pointer_[0] % 2 ? -3 : 3), pointer_[1]); }
  void Xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    gvn_test::RunOnDisplay(display_, args);
  }
  void Click(CanvasPoint p) {
    Move(p.x, p.y);
    Xdo({"click", "1"});
    Settle();
  }
  void Key(std::vector<std::string> keys) {
    keys.insert(keys.begin(), "key");
    Xdo(keys);
    Settle();
  }

  gvn_test::VirtualDisplay display_{"1280x800x24"};
  gvn_test::TempDir home_;
  gvn_test::Recording recording_{home_ / "record.txt"};
  std::string data_, cmdfile_, window_;
  int pointer_[2] = {0, 0};
};

TEST_F(SettingsWindow, CancelPutsBackWhatTheSliderAndCheckBoxChanged) {
  gvn_test::Process program("veldmark", Args(), Options());
  ASSERT_NO_FATAL_FAILURE(GameShown(program));
  Shot(program, "1-game");

  Click(kSettingsButton);
  ASSERT_TRUE(Drawn("Sound volume")) << program.Err();
  EXPECT_EQ(Value(program, "paused"), "1") << "the modal window holds the game";
  Shot(program, "2-opened");

  Move(kSliderLeft + 0.25f * kSliderWidth, kSliderY);
  Xdo({"mousedown", "1"});
  Move(kSliderLeft + 0.5f * kSliderWidth, kSliderY);
  Move(kSliderLeft + 0.8f * kSliderWidth, kSliderY);
  Xdo({"mouseup", "1"});
  Settle();
  EXPECT_NEAR(atof(Value(program, "s_volume").c_str()), 0.8, 0.01);
  Click(kMusicBox);
  EXPECT_EQ(Value(program, "s_music"), "0");
  Shot(program, "3-changed");

  Click(kCancel);
  EXPECT_TRUE(program.WaitFor("Settings cancelled", false, 30)) << program.Out();
  EXPECT_EQ(Value(program, "s_volume"), "0.25") << "the very text it had";
  EXPECT_EQ(Value(program, "s_music"), "1");
  EXPECT_EQ(Value(program, "paused"), "0");
  Shot(program, "4-cancelled");
  Console("quit");
  EXPECT_EQ(program.Wait(30), 0) << program.Err();
  std::string err = program.Err();
  EXPECT_EQ(err.find("CL_ParseWindow"), std::string::npos) << err;
}

TEST_F(SettingsWindow, OkSendsTheTypedGreetingAndTheChosenRow) {
  gvn_test::Process program("veldmark", Args(), Options());
  ASSERT_NO_FATAL_FAILURE(GameShown(program));
  Click(kSettingsButton);
  ASSERT_TRUE(Drawn("Sound volume")) << program.Err();
  // The caret goes to the end of "Hello"; a typed quote travels escaped
  // and reaches the game as part of the one argument.
  Click(kGreetingEnd);
  // Text input starts once the program has read the click: a console
  // round trip makes sure it has before anything is typed.
  Value(program, "s_volume");
  Xdo({"type", "--delay", "30", " \"you\""});
  Click(kHardRow);
  Shot(program, "5-filled");
  Click(kOk);
  EXPECT_TRUE(program.WaitFor("Settings kept: hard, greeting \"Hello \"you\"\"", false, 30)) << program.Out();
  EXPECT_EQ(Value(program, "s_volume"), "0.25");
  // Opened again, the page shows what was kept, and OK keeps it again.
  Click(kSettingsButton);
  ASSERT_TRUE(Drawn("Hello \"you\"")) << program.Err();
  Shot(program, "6-reopened");
  const std::string kept = "Settings kept: hard, greeting \"Hello \"you\"\"";
  size_t once = gvn_test::CountOf(program.Out(), kept);
  Click(kOk);
  gvn_test::WaitUntil([&] { return gvn_test::CountOf(program.Out(), kept) >= 2 * once; }, 30);
  EXPECT_EQ(gvn_test::CountOf(program.Out(), kept), 2 * once) << program.Out();
  Console("quit");
  EXPECT_EQ(program.Wait(30), 0) << program.Err();
}

// The page opens with the greeting field taking the keyboard: one Escape
// closes the page (and the game goes on), as it does without a field.
TEST_F(SettingsWindow, OneEscapeClosesThePageWhoseFieldHasTheKeyboard) {
  gvn_test::Process program("veldmark", Args(), Options());
  ASSERT_NO_FATAL_FAILURE(GameShown(program));
  Click(kSettingsButton);
  ASSERT_TRUE(Drawn("Sound volume")) << program.Err();
  EXPECT_EQ(Value(program, "paused"), "1");
  Key({"Escape"});
  EXPECT_EQ(Value(program, "paused"), "0") << "closed at the first Escape";
  Console("quit");
  EXPECT_EQ(program.Wait(30), 0) << program.Err();
}


// The console opened and closed over the focused greeting leaves its text
// alone, and Backspace after typed accented letters takes a whole one: the
// game gets valid UTF-8.
TEST_F(SettingsWindow, TheGreetingKeepsItsTextOverTheConsoleKeyAndWholeCharacters) {
  if (!gvn_test::HaveProgram("setxkbmap")) GTEST_SKIP() << "needs setxkbmap";
  // A keyboard with e-acute on AltGr+e and a plain back quote.
  gvn_test::RunOnDisplay(display_, {"setxkbmap", "-layout", "us", "-variant", "altgr-intl"});
  gvn_test::RunOptions options = Options();
  options.env.push_back("LC_ALL=C.UTF-8");  // the input method hands over UTF-8 text
  gvn_test::Process program("veldmark", Args(), options);
  ASSERT_NO_FATAL_FAILURE(GameShown(program));
  Click(kSettingsButton);
  ASSERT_TRUE(Drawn("Sound volume")) << program.Err();
  Click(kGreetingEnd);
  Value(program, "s_volume");
  Key({"grave"});
  Key({"grave"});
  Value(program, "s_volume");
  Xdo({"key", "--delay", "60", "h", "eacute", "eacute"});
  Xdo({"key", "BackSpace"});
  Click(kHardRow);
  Click(kOk);
  EXPECT_TRUE(program.WaitFor("Settings kept: hard, greeting \"Helloh\xc3\xa9\"", false, 30)) << program.Out() << program.Err();
  Console("quit");
  EXPECT_EQ(program.Wait(30), 0) << program.Err();
}

}  // namespace
