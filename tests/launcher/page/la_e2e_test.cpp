// The launcher as a new player meets it, in a real window on a private X
// display: the first start without a folder shows the setup page, which
// finds a folder laid out like an installation; Return takes it; a click on
// Play starts the game in a child process with that folder; the page at two
// window sizes; the page and its settings dialog, opened and closed by
// clicks, on the windows of four desktops from 800 x 600 up.
// GVN_LAUNCHER_SHOTS=<folder> keeps PNG screenshots there.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/la_test_kit.h"
#include "launcher/page/la_local.h"
#include "support/test_support.h"
#include "support/virtual_display.h"

namespace {

using gvn_test::TempDir;

struct ProcessInfo {
  int pid, parent;
  std::vector<std::string> args;
};

std::vector<ProcessInfo> Processes() {
  std::vector<ProcessInfo> all;
  DIR *proc = opendir("/proc");
  if (!proc) return all;
  while (dirent *entry = readdir(proc)) {
    int pid = atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    ProcessInfo info{pid, 0, {}};
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\0', start);
      if (end == std::string::npos) end = text.size();
      info.args.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t close_paren = line.rfind(')');
    if (close_paren != std::string::npos) info.parent = atoi(line.c_str() + close_paren + 4);
    all.push_back(info);
  }
  closedir(proc);
  return all;
}

// A binary PPM's size and the colour of one pixel.
bool PpmPixel(const std::string &path, int x, int y, int *width, int *height, uint32_t *rgb) {
  std::string data;
  if (!gvn_test::ReadFile(path, &data)) return false;
  int w = 0, h = 0, max = 0, header = 0;
  if (sscanf(data.c_str(), "P6 %d %d %d%n", &w, &h, &max, &header) != 3) return false;
  header++;  // the single blank after the maximum
  *width = w;
  *height = h;
  if (x < 0 || y < 0 || x >= w || y >= h || data.size() < static_cast<size_t>(header + w * h * 3)) return false;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(data.data()) + header + (y * w + x) * 3;
  *rgb = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  return true;
}

// The page's window: the newest of that name (SDL may make and drop one
// while it starts).
std::string Window(const gvn_test::VirtualDisplay &display) {
  return gvn_test::FindWindow(display, {"--onlyvisible", "--name", "Gorvane"}, true);
}

class LauncherWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = home_ / "Games/Warcraft III";
    la_test::MakeInstall(folder_, true, "1.26.0.6401");
    cmdfile_ = home_ / "commands.cfg";
    shots_ = getenv("GVN_LAUNCHER_SHOTS") ? getenv("GVN_LAUNCHER_SHOTS") : "";
  }
  gvn_test::RunOptions Options(const gvn_test::VirtualDisplay &display) const {
    gvn_test::RunOptions options;
    // X11's libraries keep memory at exit that LeakSanitizer would count.
    const char *asan = getenv("ASAN_OPTIONS");
    options.env = {"HOME=" + home_.path(), display.env(), "SDL_AUDIODRIVER=dummy",
                   std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0"};
    return options;
  }
  // Hands the running launcher console commands through its command file.
  void Say(const std::string &commands) {
    EXPECT_TRUE(gvn_test::SendCommands(cmdfile_, commands)) << "the launcher took no command file";
  }
  // A screenshot of the next frames, as PPM for the checks and, when asked
  // for, as PNG to look at. The file is whole once the program says so.
  std::string Shot(gvn_test::Process &program, const std::string &name) {
    std::string path = home_ / (name + ".ppm");
    Say("set scr_screenshot_file \"" + path + "\"\nscreenshot 2");
    EXPECT_TRUE(program.WaitFor("Wrote " + path + "\n", false, 30)) << program.Out() << program.Err();
    if (!shots_.empty()) {
      std::string png = shots_ + "/" + name + ".png";
      Say("set scr_screenshot_file \"" + png + "\"\nscreenshot 2");
      EXPECT_TRUE(program.WaitFor("Wrote " + png + "\n", false, 30));
    }
    return path;
  }
  std::vector<std::string> BaseArgs() const {
    return {"+set", "com_cmdfile", cmdfile_, "+set", "com_maxfps", "60"};
  }
  TempDir home_;
  std::string folder_, cmdfile_, shots_;
};

TEST_F(LauncherWindow, AFirstStartFindsTheFolderAndPlayStartsTheGame) {
  gvn_test::VirtualDisplay display("1920x1080x24");
  if (!display.ok() || !gvn_test::HaveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  gvn_test::Process launcher("veldmark", BaseArgs(), Options(display));
  ASSERT_TRUE(launcher.WaitFor("CL_SetupOpen: 1 Warcraft III folder(s) found\n", true, 30)) << launcher.Err();
  ASSERT_TRUE(launcher.WaitFor("CL_Launcher: no Warcraft III folder yet\n", true, 30)) << launcher.Err();
  std::string window = Window(display);
  ASSERT_FALSE(window.empty());

  // The setup page over the veiled launcher page: the window is 90% of the
  // desktop's width at 16:9 (1440 x 810); the title bar is not veiled.
  int width = 0, height = 0;
  uint32_t rgb = 0;
  std::string setup = Shot(launcher, "setup-page");
  ASSERT_TRUE(PpmPixel(setup, 5, 5, &width, &height, &rgb)) << setup;
  EXPECT_EQ(width, 1440);
  EXPECT_EQ(height, 810);
  EXPECT_EQ(rgb, 0x0e0f12u) << "the title bar's colour";

  // Return takes the found folder (it has the focus); Play is then a
  // click away: the button's middle, in window pixels.
  gvn_test::RunOnDisplay(display, {"xdotool", "windowfocus", "--sync", window});
  gvn_test::RunOnDisplay(display, {"xdotool", "key", "Return"});
  ASSERT_TRUE(launcher.WaitFor("Added archive", true, 20));
  std::string page = Shot(launcher, "launcher-page-1440x810");
  float unit = 0.6f / 810;
  int play_x = static_cast<int>((0.02667f + 0.16667f / 2) / unit), play_y = static_cast<int>((0.48667f + 0.04667f / 2) / unit);
  ASSERT_TRUE(PpmPixel(page, play_x, play_y - 12, &width, &height, &rgb));
  EXPECT_EQ(rgb, 0x1666d8u) << "Play in the fallback accent";
  window = Window(display);
  gvn_test::RunOnDisplay(display, {"xdotool", "mousemove", "--window", window, std::to_string(play_x),
                                   std::to_string(play_y), "click", "1"});
  ASSERT_TRUE(launcher.WaitFor(" -play\n", true, 20)) << launcher.Err();

  // The game runs in a child of the launcher with the chosen folder.
  std::vector<ProcessInfo> games;
  for (int i = 0; i < 200 && games.empty(); i++) {
    for (const ProcessInfo &p : Processes())
      if (p.args.size() == 5 && p.args[1] == "-play" && p.args[2] == "-data" && p.args[3] == folder_) games.push_back(p);
    if (games.empty()) usleep(25000);
  }
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].args[4], "-tft");
  bool child_of_launcher = false;
  for (const ProcessInfo &p : Processes())
    if (p.pid == games[0].parent)
      for (const std::string &a : p.args) child_of_launcher = child_of_launcher || a == cmdfile_;
  EXPECT_TRUE(child_of_launcher);
  EXPECT_TRUE(launcher.Running()) << "the launcher stays open";
  Shot(launcher, "launcher-starting");

  Say("launcher_quit");
  EXPECT_EQ(launcher.Wait(30), 0) << launcher.Err();
  EXPECT_NE(launcher.Err().find("CL_Launcher: closed " + folder_ + "\n"), std::string::npos) << launcher.Err();
  std::string config;
  ASSERT_TRUE(gvn_test::ReadFile(home_ / ".local/share/vidavazo-3/config.cfg", &config));
  EXPECT_NE(config.find("seta data \"" + folder_ + "\""), std::string::npos) << config;
  kill(games[0].pid, SIGTERM);
  for (int i = 0; i < 200 && kill(games[0].pid, 0) == 0; i++) usleep(25000);
  kill(games[0].pid, SIGKILL);
}

TEST_F(LauncherWindow, ThePageAtALargerSize) {
  gvn_test::VirtualDisplay display("2560x1440x24");
  if (!display.ok() || !gvn_test::HaveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  std::vector<std::string> args = BaseArgs();
  args.insert(args.end(), {"+set", "data", folder_, "-launcher", "-roc"});
  gvn_test::Process launcher("veldmark", args, Options(display));
  ASSERT_TRUE(launcher.WaitFor("CL_Launcher: " + folder_ + "\n", true, 30)) << launcher.Err();
  std::string page = Shot(launcher, "launcher-page-1920x1080");
  int width = 0, height = 0;
  uint32_t rgb = 0;
  float unit = 0.6f / 1080;
  // Reign of Chaos, asked for by -roc, is the selected edition: its bar.
  ASSERT_TRUE(PpmPixel(page, static_cast<int>((0.02667f + 0.001f) / unit), static_cast<int>(0.415f / unit), &width,
                       &height, &rgb));
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);
  EXPECT_EQ(rgb, 0x1666d8u);

  // The window grew from its first size to the page's, and stays on the
  // screen: its Close button is where a click reaches it.
  std::string window = Window(display);
  std::string geometry = gvn_test::RunOnDisplay(display, {"xdotool", "getwindowgeometry", "--shell", window});
  int x = -1, y = -1;
  if (size_t at = geometry.find("X="); at != std::string::npos) x = atoi(geometry.c_str() + at + 2);
  if (size_t at = geometry.find("Y="); at != std::string::npos) y = atoi(geometry.c_str() + at + 2);
  EXPECT_GE(x, 0) << geometry;
  EXPECT_GE(y, 0) << geometry;
  EXPECT_LE(x + 1920, 2560) << geometry;
  EXPECT_LE(y + 1080, 1440) << geometry;
  int close_x = static_cast<int>(1920 - 0.03833f / 2 / unit), close_y = static_cast<int>(0.03333f / 2 / unit);
  gvn_test::RunOnDisplay(display, {"xdotool", "mousemove", "--window", window, std::to_string(close_x),
                                   std::to_string(close_y), "click", "1"});
  EXPECT_EQ(launcher.Wait(30), 0) << launcher.Err();
  EXPECT_NE(launcher.Err().find("CL_Launcher: closed " + folder_ + "\n"), std::string::npos) << launcher.Err();
}

// On each desktop the window is the page's size for it; a click on the
// settings button opens the dialog where the layout puts it (its Done
// button), and a click on Done closes it.
TEST_F(LauncherWindow, ThePageAndItsSettingsOnFourDesktops) {
  const struct {
    int width, height;
  } desktops[] = {{800, 600}, {1024, 768}, {1280, 800}, {1920, 1080}};
  for (const auto &desktop : desktops) {
    std::string size = std::to_string(desktop.width) + "x" + std::to_string(desktop.height);
    SCOPED_TRACE(size);
    gvn_test::VirtualDisplay display(size + "x24");
    if (!display.ok() || !gvn_test::HaveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    std::vector<std::string> args = BaseArgs();
    args.insert(args.end(), {"+set", "data", folder_, "-launcher"});
    gvn_test::Process launcher("veldmark", args, Options(display));
    ASSERT_TRUE(launcher.WaitFor("CL_Launcher: " + folder_ + "\n", true, 30)) << launcher.Err();
    int expected_width = 0, expected_height = 0, width = 0, height = 0;
    CL_LauncherWindowSize(desktop.width, desktop.height, &expected_width, &expected_height);
    uint32_t rgb = 0;
    std::string page = Shot(launcher, "page-on-" + size);
    ASSERT_TRUE(PpmPixel(page, 5, 5, &width, &height, &rgb)) << page;
    EXPECT_EQ(width, expected_width);
    EXPECT_EQ(height, expected_height);

    float unit = 0.6f / static_cast<float>(height), pw = 0.6f * static_cast<float>(width) / static_cast<float>(height);
    auto pixel = [unit](float page_units) { return std::to_string(static_cast<int>(page_units / unit)); };
    std::string window = Window(display);
    ASSERT_FALSE(window.empty());
    gvn_test::RunOnDisplay(display, {"xdotool", "mousemove", "--window", window, pixel(0.19333f + 0.02333f),
                                     pixel(0.48667f + 0.02333f), "click", "1"});
    // Done's face, clear of its label.
    float done_x = pw / 2 - 0.23f + 0.16f, done_y = 0.375f;
    int face_x = static_cast<int>((done_x + 0.005f) / unit), face_y = static_cast<int>((done_y + 0.005f) / unit);
    std::string settings = Shot(launcher, "settings-on-" + size);
    ASSERT_TRUE(PpmPixel(settings, face_x, face_y, &width, &height, &rgb)) << settings;
    EXPECT_EQ(rgb, 0x2a2d34u) << "Done, not hovered";
    gvn_test::RunOnDisplay(display, {"xdotool", "mousemove", "--window", window, pixel(done_x + 0.07f),
                                     pixel(done_y + 0.015f), "click", "1"});
    std::string closed = Shot(launcher, "settings-closed-on-" + size);
    ASSERT_TRUE(PpmPixel(closed, face_x, face_y, &width, &height, &rgb)) << closed;
    EXPECT_NE(rgb, 0x2a2d34u) << "the dialog is closed";
    Say("launcher_quit");
    EXPECT_EQ(launcher.Wait(30), 0) << launcher.Err();
  }
}

// A -data folder without the game's archives, where a window can be shown:
// the setup page asks for the folder again.
TEST_F(LauncherWindow, ADataFolderWithoutTheGameOpensTheSetupPage) {
  gvn_test::VirtualDisplay display("1280x800x24");
  if (!display.ok()) GTEST_SKIP() << "needs Xvfb";
  std::string empty = home_ / "empty";
  gvn_test::MakeDirs(empty);
  std::vector<std::string> args = BaseArgs();
  args.insert(args.end(), {"-data", empty});
  gvn_test::Process launcher("veldmark", args, Options(display));
  ASSERT_TRUE(launcher.WaitFor("CL_Launcher: no Warcraft III folder yet\n", true, 30)) << launcher.Err();
  EXPECT_NE(launcher.Err().find("CL_SetupOpen: "), std::string::npos) << launcher.Err();
  EXPECT_EQ(launcher.Err().find("starting as the command line asks"), std::string::npos) << launcher.Err();
  Shot(launcher, "setup-page-data-gone");
  Say("launcher_quit");
  EXPECT_EQ(launcher.Wait(30), 0) << launcher.Err();
}

}  // namespace
