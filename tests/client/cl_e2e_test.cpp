// The client in the real program: its banner, one shutdown when "quit"
// runs it before Com_Quit does, the UI-test command, and the start menu
// driven by real X key presses in a window on a private display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "support/virtual_display.h"

namespace {

using gvn_test::RunOptions;
using gvn_test::TempDir;

class ClientProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = home_.path() + "/data";
    gvn_test::MakeDirs(data_ + "/Maps");
  }
  RunOptions Options(std::vector<std::string> env = {}) const {
    RunOptions options;
    options.env = {"HOME=" + home_.path(), "SDL_AUDIODRIVER=dummy"};
    options.env.insert(options.env.end(), env.begin(), env.end());
    options.timeout_seconds = 60;
    return options;
  }
  gvn_test::RunResult Veldmark(std::vector<std::string> args, std::vector<std::string> env = {}) const {
    args.insert(args.begin(), {"-data", data_});
    return gvn_test::Run("veldmark", args, Options(env));
  }
  TempDir home_;
  std::string data_;
};

TEST_F(ClientProgram, PrintsItsBanner) {
  auto result = Veldmark({"+set", "com_frame_limit", "3"}, {"SDL_VIDEODRIVER=dummy"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Gorvane 0.3.0\n"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("Console initialized.\n"), std::string::npos) << result.err;
}

TEST_F(ClientProgram, QuitShutsTheClientDownOnce) {
  std::string record = home_.path() + "/record.txt";
  auto result = Veldmark({"+quit"}, {"SDL_VIDEODRIVER=dummy", "GVN_RENDERER_RECORD=" + record});
  EXPECT_EQ(result.status, 0) << result.err;
  std::string calls;
  ASSERT_TRUE(gvn_test::ReadFile(record, &calls));
  size_t count = 0;
  for (size_t at = calls.find("  Shutdown\n"); at != std::string::npos; at = calls.find("  Shutdown\n", at + 1)) count++;
  EXPECT_EQ(count, 1u) << calls;
}

struct ClickCase {
  const char *name;
  const char *ui_test;  // GVN_UI_TEST, or null for unset
  std::vector<std::string> args;
  const char *err;
  bool absent;  // err must not appear
};

TEST_F(ClientProgram, ClickAtExistsOnlyForUiTests) {
  const ClickCase cases[] = {
      {"unset", nullptr, {"+click_at", "10", "20"}, "Unknown command \"click_at", false},
      {"not exactly 1", "yes", {"+click_at", "10", "20"}, "Unknown command \"click_at", false},
      {"set, two numbers", "1", {"+click_at", "10", "20"}, "click_at", true},  // neither unknown nor its usage
      {"set, one number", "1", {"+click_at", "10"}, "usage: click_at <x> <y>\n", false},
  };
  for (const ClickCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy"};
    if (c.ui_test) env.push_back(std::string("GVN_UI_TEST=") + c.ui_test);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"+set", "com_frame_limit", "3"});
    auto result = Veldmark(args, env);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.find(c.err) == std::string::npos, c.absent) << result.err;
  }
}

TEST_F(ClientProgram, TheStartMenuTakesRealKeys) {
  gvn_test::VirtualDisplay display;
  if (!display.ok() || !gvn_test::HaveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  std::string shot = home_.path() + "/menu.png";
  gvn_test::RunResult result;
  std::atomic<bool> done{false};
  // X11's libraries are unloaded at exit with memory their globals held,
  // which LeakSanitizer would count; with unloading switched off the run
  // leaks nothing, so leaks are checked in the other runs, not this one.
  const char *asan = getenv("ASAN_OPTIONS");
  std::string no_leaks = std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
  std::thread program([&] {
    result = Veldmark({"+set", "scr_screenshot_file", shot, "+screenshot", "3"}, {display.env(), no_leaks});
    done = true;
  });
  // The menu lists "Look for LAN games" and "Quit" after the (no) maps.
  std::string window = gvn_test::FindWindow(display, {"--name", "Gorvane"});
  EXPECT_FALSE(window.empty());
  for (int i = 0; i < 100 && !gvn_test::Exists(shot); i++) usleep(50000);
  gvn_test::RunOnDisplay(display,
                         {"xdotool", "windowfocus", "--sync", gvn_test::FindWindow(display, {"--name", "Gorvane"})});
  gvn_test::RunOnDisplay(display, {"xdotool", "key", "Down", "Return"});
  for (int i = 0; i < 200 && !done; i++) usleep(50000);
  if (!done) gvn_test::RunOnDisplay(display, {"xdotool", "search", "--name", "Gorvane", "windowclose"});
  program.join();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("Wrote "), std::string::npos) << "quit wrote the configuration:\n" << result.err;
  std::string png;
  ASSERT_TRUE(gvn_test::ReadFile(shot, &png));
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

}  // namespace
