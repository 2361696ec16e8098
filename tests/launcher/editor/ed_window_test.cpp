// The editor in a real window on a private X display: a real click from
// xdotool and the scripted input after it reach the stand-in in order, and
// a screenshot shows its frame where the input put the pointer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/editor/ed_test_kit.h"
#include "support/virtual_display.h"

namespace {

using ed_test::EditorProgram;

struct picture_t {
  int width = 0, height = 0;
  std::string rgb;
  // "#rrggbb" of one pixel.
  std::string At(int x, int y) const {
    size_t at = (static_cast<size_t>(y) * width + x) * 3;
    char text[8];
    snprintf(text, sizeof(text), "#%02x%02x%02x", static_cast<uint8_t>(rgb[at]), static_cast<uint8_t>(rgb[at + 1]),
             static_cast<uint8_t>(rgb[at + 2]));
    return text;
  }
};

bool read_ppm(const std::string &path, picture_t *out) {
  std::string data;
  if (!gvn_test::ReadFile(path, &data)) return false;
  int consumed = 0;
  if (sscanf(data.c_str(), "P6 %d %d 255%n", &out->width, &out->height, &consumed) != 2 || consumed <= 0) return false;
  out->rgb = data.substr(static_cast<size_t>(consumed) + 1);
  return out->rgb.size() == static_cast<size_t>(out->width) * out->height * 3;
}

class EditorWindow : public EditorProgram {
 protected:
  void Say(const std::string &commands) {
    ASSERT_TRUE(gvn_test::SendCommands(commands_, commands)) << "the editor took no command file";
  }
  std::string Log() const {
    std::string text;
    for (const std::string &line : LogLines()) text += line + "\n";
    return text;
  }
  bool LogHolds(const std::string &line) {
    for (int i = 0; i < 200; i++) {
      for (const std::string &have : LogLines())
        if (have == line) return true;
      usleep(50000);
    }
    return false;
  }
};

TEST_F(EditorWindow, RealAndScriptedInputArriveInOrderAndTheFrameShowsThem) {
  gvn_test::VirtualDisplay display;
  if (!display.ok() || !gvn_test::HaveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  std::string shot = dir_ / "editor.ppm";
  // X11's libraries are unloaded at exit with memory their globals held,
  // which LeakSanitizer would count; leaks are checked in the other runs.
  const char *asan = getenv("ASAN_OPTIONS");
  std::string no_leaks = std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
  gvn_test::RunOptions options;
  options.env = Options({display.env(), no_leaks});
  gvn_test::Process program("veldmark", Arguments("", {"+set", "scr_screenshot_file", shot}, 0), options);

  std::string window = gvn_test::FindWindow(display, {"--name", "Gorvane"});
  ASSERT_FALSE(window.empty()) << program.Err();
  // The window is shown, hidden and shown again as it is maximized on
  // start; a click while it is hidden goes to the screen behind it. The
  // first frames have seen that through.
  ASSERT_TRUE(LogHolds("frame 3")) << program.Err() << Log();
  gvn_test::RunOnDisplay(display, {"xdotool", "mousemove", "--window", window, "100", "120", "click", "1"});
  ASSERT_TRUE(LogHolds("release left clicks 1 at 100 120")) << program.Err() << Log();

  Say("ed_click 200 150 right\ned_type \"done typing\"\nscreenshot\neditor_note shot");
  ASSERT_TRUE(program.WaitFor("Wrote " + shot, false, 30)) << program.Err();
  ASSERT_TRUE(LogHolds("note shot"));
  Say("editor_quit");
  EXPECT_EQ(program.Wait(30), 0) << program.Err();

  std::vector<std::string> order;
  for (const std::string &line : LogLines())
    if (line.rfind("press ", 0) == 0 || line.rfind("release ", 0) == 0 || line.rfind("text ", 0) == 0 ||
        line.rfind("shutdown", 0) == 0)
      order.push_back(line);
  EXPECT_EQ(order, (std::vector<std::string>{"press left clicks 1 at 100 120", "release left clicks 1 at 100 120",
                                             "press right clicks 1 at 200 150", "release right clicks 1 at 200 150",
                                             "text \"done typing\"", order.back()}));
  EXPECT_EQ(order.back().rfind("shutdown after ", 0), 0u);

  picture_t picture;
  ASSERT_TRUE(read_ppm(shot, &picture));
  ASSERT_GE(picture.width, 640);
  ASSERT_GE(picture.height, 480);
  EXPECT_EQ(picture.At(4, 4), "#304c6a") << "the title bar";
  EXPECT_EQ(picture.At(10, 40), "#18202a") << "the work area";
  EXPECT_EQ(picture.At(205, 150), "#ffc840") << "the pointer's cross where the script put it";
  EXPECT_EQ(picture.At(picture.width - 100, 300), "#222e3a") << "the event panel";
}

}  // namespace
