// The demo played as a person plays it: the real program in a window on a
// private X display, driven by real X input through xdotool. What it drew
// comes from the stand-in renderer's recording (each unit's mark and where
// it stands on the screen, the minimap's dots and view, the texts); where
// the game holds its units comes from the game's own "units" command. A
// move order holds, texts reach the screen, the minimap centres the camera
// on the dot clicked, Shift+click adds to the selection, and a video mode
// larger than the screen is fitted to it. Screenshots of what was seen are
// kept in the build folder (demo-e2e-*.png) for a person to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/virtual_display.h"

namespace {

using gvn_test::Process;

struct Mark {
  unsigned player = 0;
  float world_x = 0, world_y = 0, x = 0, y = 0;
  bool seen = false, selected = false;
};

class DemoPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.ok() || !gvn_test::HaveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    if (!gvn_test::Exists(gvn_test::BuildPath("mkdemo"))) GTEST_SKIP() << "mkdemo is not built";
    data_ = home_ / "data";
    gvn_test::RunResult made = gvn_test::Run("mkdemo", {data_});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  // The demo in a window of the mode given, on the 1280 x 720 screen.
  std::unique_ptr<Process> Start(const std::string &mode) {
    gvn_test::RunOptions options;
    // X11's libraries leave memory behind when they unload at exit; leaks
    // are checked in the runs without a display.
    const char *asan = getenv("ASAN_OPTIONS");
    std::string no_leaks = std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
    options.env = {"HOME=" + home_.path(), "SDL_AUDIODRIVER=dummy", display_.env(), no_leaks,
                   "GVN_RENDERER_RECORD=" + record_};
    auto program = std::make_unique<Process>(
        "veldmark",
        std::vector<std::string>{"-data", data_, "+set", "com_cmdfile", commands_, "+set", "vid_mode", mode, "+map",
                                 "Demo"},
        options);
    window_ = gvn_test::FindWindow(display_, {"--all", "--pid", std::to_string(program->pid()), "--name", "Gorvane"});
    gvn_test::RunOnDisplay(display_, {"xdotool", "windowfocus", "--sync", window_});
    return program;
  }
  void X(std::vector<std::string> command) {
    command.insert(command.begin(), "xdotool");
    gvn_test::RunOnDisplay(display_, command);
  }
  void Click(float x, float y, const std::string &button = "1") {
    X({"mousemove", "--window", window_, std::to_string(static_cast<int>(x)), std::to_string(static_cast<int>(y)),
       "click", button});
  }
  // Console text through the command file.
  void Console(const std::string &text) {
    EXPECT_TRUE(gvn_test::SendCommands(commands_, text)) << "the program took no command file";
  }
  // The calls of the last frame the recording closed.
  std::vector<std::string> LastFrame() {
    std::string text;
    gvn_test::ReadFile(record_, &text);
    size_t end = text.rfind("\nframe ");
    size_t begin = end == std::string::npos ? std::string::npos : text.rfind("\nframe ", end - 1);
    std::vector<std::string> calls;
    if (begin == std::string::npos) return calls;
    std::istringstream lines(text.substr(begin + 1, end - begin));
    std::string line;
    while (std::getline(lines, line))
      if (line.rfind("  ", 0) == 0) calls.push_back(line.substr(2));
    return calls;
  }
  // The units of the last world frame, by number.
  std::map<unsigned, Mark> Marks() {
    std::map<unsigned, Mark> marks;
    for (const std::string &call : LastFrame()) {
      unsigned number, player, color;
      Mark m;
      float z;
      if (sscanf(call.c_str(), "Entity %u model=%*u origin=%f %f %f player=%u color=%u at=%f %f", &number, &m.world_x,
                 &m.world_y, &z, &player, &color, &m.x, &m.y) != 8)
        continue;
      m.player = player;
      m.seen = call.find(" unseen") == std::string::npos;
      m.selected = call.find(" selected") != std::string::npos;
      marks[number] = m;
    }
    return marks;
  }
  std::map<unsigned, Mark> Dots() {
    std::map<unsigned, Mark> dots;
    for (const std::string &call : LastFrame()) {
      unsigned number;
      Mark m;
      if (sscanf(call.c_str(), "MinimapDot %u %f %f", &number, &m.x, &m.y) != 3) continue;
      m.selected = call.find(" selected") != std::string::npos;
      dots[number] = m;
    }
    return dots;
  }
  // Waits until the recording shows what is wanted.
  bool Until(const std::function<bool()> &shown, int seconds = 30) {
    for (int i = 0; i < seconds * 10; i++) {
      if (shown()) return true;
      usleep(100000);
    }
    return false;
  }
  bool Recorded(const std::string &text) {
    std::string all;
    gvn_test::ReadFile(record_, &all);
    return all.find(text) != std::string::npos;
  }
  // The game's own account of its units now: the game time and each unit's
  // place, by number.
  struct GameUnits {
    uint32_t time = 0;
    std::map<unsigned, std::pair<float, float>> at;
  };
  GameUnits Units(Process &program) {
    size_t before = program.Out().size();
    Console("cmd units -4096 -4096 4096 4096");
    GameUnits units;
    for (int i = 0; i < 300; i++) {
      std::string out = program.Out().substr(before);
      size_t head = out.find("units t=");
      size_t end = head == std::string::npos ? head : out.find('\n', out.find('\n', head) + 1);
      if (end != std::string::npos) {
        sscanf(out.c_str() + head, "units t=%u", &units.time);
        std::istringstream records(out.substr(out.find('\n', head) + 1));
        std::string record;
        while (std::getline(records, record, ';')) {
          unsigned number;
          float x, y;
          if (sscanf(record.c_str(), "%u %f %f", &number, &x, &y) == 3) units.at[number] = {x, y};
        }
        return units;
      }
      usleep(50000);
    }
    return units;
  }
  void Shot(Process &program, const std::string &name) {
    std::string path = gvn_test::BuildPath("demo-e2e-" + name + ".png");
    Console("set scr_screenshot_file " + path + "; screenshot");
    program.WaitFor("Wrote " + path, false, 30);
  }

  gvn_test::VirtualDisplay display_{"1280x720x24"};
  gvn_test::TempDir home_;
  std::string data_, window_;
  std::string commands_ = home_ / "commands.cfg", record_ = home_ / "record.txt";
};

// A box dragged over the player's units selects them; a right click sends
// them, and they are where they were sent ten seconds of game time later.
// A chat line and the script's texts show in the message box.
TEST_F(DemoPlay, AMoveOrderHoldsAndTextsShowOnScreen) {
  std::unique_ptr<Process> program = Start("4");
  ASSERT_TRUE(program->WaitFor("Player 1 entered the game.", false, 60)) << program->Err();
  // The player's units in the world view, once the camera stands over
  // them (between the message box and the HUD).
  std::map<unsigned, Mark> marks;
  float x0, y0, x1, y1;
  ASSERT_TRUE(Until([&] {
    marks = Marks();
    int shown = 0;
    x0 = y0 = 1e9f, x1 = y1 = -1e9f;
    for (const auto &[number, m] : marks)
      if (m.player == 0 && m.seen && m.x > 40 && m.x < 1240 && m.y > 200 && m.y < 480) {
        shown++;
        x0 = std::fmin(x0, m.x), y0 = std::fmin(y0, m.y), x1 = std::fmax(x1, m.x), y1 = std::fmax(y1, m.y);
      }
    return shown >= 5;
  }));
  // Gameplay input is ready a little after the player entered: the drag
  // and the click are tried again until the game says the units move.
  std::string out;
  for (int attempt = 0; attempt < 8 && out.find(" units move to (") == std::string::npos; attempt++) {
    X({"mousemove", "--window", window_, std::to_string(static_cast<int>(x0 - 30)),
       std::to_string(static_cast<int>(y0 - 30))});
    X({"mousedown", "1"});
    X({"mousemove", "--window", window_, std::to_string(static_cast<int>(x1 + 30)),
       std::to_string(static_cast<int>(y0))});
    X({"mousemove", "--window", window_, std::to_string(static_cast<int>(x1 + 30)),
       std::to_string(static_cast<int>(y1 + 30))});
    X({"mouseup", "1"});
    Click(1000, 200, "3");
    program->WaitFor(" units move to (", false, 3);
    out = program->Out();
  }
  size_t told = out.find(" units move to (");
  ASSERT_NE(told, std::string::npos) << "box " << x0 << " " << y0 << " " << x1 << " " << y1 << "\n"
                                     << out << program->Err();
  int moved = 0;
  float tx = 0, ty = 0;
  ASSERT_EQ(sscanf(out.c_str() + out.rfind('\n', told) + 1, "%d units move to (%f, %f)", &moved, &tx, &ty), 3);
  EXPECT_GE(moved, 5);
  Shot(*program, "ordered");
  GameUnits start = Units(*program);
  ASSERT_GT(start.time, 0u) << program->Out();
  GameUnits later;
  ASSERT_TRUE(Until([&] { return (later = Units(*program)).time >= start.time + 10000; }, 60));
  int there = 0;
  for (const auto &[number, at] : later.at) there += std::hypot(at.first - tx, at.second - ty) < 200.0f;
  EXPECT_GE(there, moved) << "the units ordered stand where they were sent, ten seconds on";
  Shot(*program, "held");

  // Enter opens the chat line, Enter sends it; everyone's message box shows
  // it. Text input starts once the program has read the first Enter, and a
  // loaded machine may lose a key: the line is typed again until it went.
  bool said = false;
  for (int attempt = 0; attempt < 8 && !said; attempt++) {
    X({"key", "Escape", "Return"});
    usleep(200000);
    X({"type", "--delay", "15", "gg all"});
    X({"key", "Return"});
    said = program->WaitFor("Player 1: gg all", false, 3);
  }
  ASSERT_TRUE(said) << program->Out();
  EXPECT_TRUE(Until([&] { return Recorded("Player 1: gg all"); })) << "the chat line on screen";
  EXPECT_TRUE(Recorded("The demo map is running.")) << "the script's text on screen";
  EXPECT_TRUE(Recorded("Welcome to the Gorvane demo map! (greeting 1)"));
  // The terminal shows each text once: the listen server's own client
  // writes it there, and the server logs it only when dedicated.
  for (const char *text : {"Player 1 entered the game.\n", "The demo map is running.\n", "Player 1: gg all\n"})
    EXPECT_EQ(gvn_test::CountOf(program->Out(), text), 1u) << text << program->Out();
  Shot(*program, "chat");
  Console("quit");
  EXPECT_EQ(program->Wait(30), 0) << program->Err();
}

// A click on a unit's dot on the minimap puts the camera over that unit,
// a second click on it keeps it there, and a drag across the minimap takes
// the camera along; the minimap outlines what the camera sees, and shows
// the player's units wherever the camera looks.
TEST_F(DemoPlay, TheMinimapCentresTheCameraOnTheDotClicked) {
  std::unique_ptr<Process> program = Start("4");
  ASSERT_TRUE(program->WaitFor("Player 1 entered the game.", false, 60)) << program->Err();
  std::map<unsigned, Mark> marks, dots;
  ASSERT_TRUE(Until([&] { return (dots = Dots()).size() >= 8 && Recorded("MinimapView "); }));
  marks = Marks();
  // The player's two units farthest apart give the minimap's scale.
  unsigned a = 0, b = 0;
  float widest = -1;
  for (const auto &[n, m] : marks)
    for (const auto &[k, o] : marks)
      if (m.player == 0 && o.player == 0 && dots.count(n) && dots.count(k) && std::fabs(m.world_x - o.world_x) > widest)
        widest = std::fabs(m.world_x - o.world_x), a = n, b = k;
  ASSERT_GT(widest, 300.0f);
  float per_unit = (dots[b].x - dots[a].x) / (marks[b].world_x - marks[a].world_x);
  auto centred = [&](unsigned unit) {
    std::map<unsigned, Mark> now = Marks();
    return now.count(unit) && now[unit].seen && std::hypot(now[unit].x - 640, now[unit].y - 360) < 40;
  };
  // Over to the other base, at (2304, 2304): its units come into the
  // snapshot, and the player's own, behind the camera now, keep their dots.
  float east_x = dots[a].x + (2304 - marks[a].world_x) * per_unit;
  float east_y = dots[a].y - (2304 - marks[a].world_y) * per_unit;
  unsigned hall = 0;
  for (int attempt = 0; attempt < 8 && !hall; attempt++) {
    Click(east_x, east_y);
    Until([&] {
      for (const auto &[n, m] : Marks())
        if (m.player == 1 && std::hypot(m.world_x - 2304, m.world_y - 2304) < 10) hall = n;
      return hall != 0;
    }, 3);
  }
  ASSERT_NE(hall, 0u) << "the other base's Great Hall in view";
  EXPECT_TRUE(Until([&] {
    std::map<unsigned, Mark> now = Marks(), shown = Dots();
    return now.count(a) && !now[a].seen && shown.count(a);
  })) << "the player's units show on the minimap wherever the camera looks";
  // The hall's dot, clicked twice: the camera is over the hall each time.
  for (int click = 0; click < 2; click++) {
    SCOPED_TRACE(click);
    dots = Dots();
    ASSERT_TRUE(dots.count(hall));
    Click(dots[hall].x, dots[hall].y);
    EXPECT_TRUE(Until([&] { return centred(hall); }));
  }
  Shot(*program, "minimap");
  // A drag from the hall's dot to the player's unit's takes the camera along.
  dots = Dots();
  X({"mousemove", "--window", window_, std::to_string(static_cast<int>(dots[hall].x)),
     std::to_string(static_cast<int>(dots[hall].y))});
  X({"mousedown", "1"});
  X({"mousemove", "--window", window_, std::to_string(static_cast<int>((dots[hall].x + dots[a].x) / 2)),
     std::to_string(static_cast<int>((dots[hall].y + dots[a].y) / 2))});
  X({"mousemove", "--window", window_, std::to_string(static_cast<int>(dots[a].x)),
     std::to_string(static_cast<int>(dots[a].y))});
  EXPECT_TRUE(Until([&] { return centred(a); })) << "the drag takes the camera along";
  X({"mouseup", "1"});
  // The outline of the camera's view holds the unit it is over.
  float c[8] = {};
  for (const std::string &call : LastFrame())
    sscanf(call.c_str(), "MinimapView %f %f %f %f %f %f %f %f", &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]);
  std::map<unsigned, Mark> now = Marks();
  EXPECT_LT(c[5], now[a].world_y);
  EXPECT_GT(c[1], now[a].world_y);
  EXPECT_LT(c[6], now[a].world_x);
  EXPECT_GT(c[4], now[a].world_x);
  Console("quit");
  EXPECT_EQ(program->Wait(30), 0) << program->Err();
}

// A click selects one unit, Shift+click adds another, and Shift+click on a
// selected unit takes it away: the game's grid and the units' rings say so.
TEST_F(DemoPlay, ShiftClickAddsToTheSelection) {
  std::unique_ptr<Process> program = Start("4");
  ASSERT_TRUE(program->WaitFor("Player 1 entered the game.", false, 60)) << program->Err();
  // Two of the player's units in the world view, the two farthest apart on
  // the screen (no other mark over either), once the camera stands over
  // the base.
  std::map<unsigned, Mark> marks;
  unsigned first = 0, second = 0;
  ASSERT_TRUE(Until([&] {
    marks = Marks();
    std::vector<unsigned> own;
    for (const auto &[n, m] : marks)
      if (m.player == 0 && m.seen && m.x > 40 && m.x < 1240 && m.y > 200 && m.y < 480) own.push_back(n);
    float widest = 0;
    for (unsigned a : own)
      for (unsigned b : own)
        if (std::hypot(marks[a].x - marks[b].x, marks[a].y - marks[b].y) > widest)
          widest = std::hypot(marks[a].x - marks[b].x, marks[a].y - marks[b].y), first = a, second = b;
    return own.size() >= 5;
  }));
  bool one = false;
  for (int attempt = 0; attempt < 8 && !one; attempt++) {
    marks = Marks();
    Click(marks[first].x, marks[first].y);
    one = Until([&] { return Marks()[first].selected && Recorded("\"1 selected\""); }, 3);
  }
  ASSERT_TRUE(one) << program->Err();
  X({"keydown", "shift"});
  Click(marks[second].x, marks[second].y);
  X({"keyup", "shift"});
  EXPECT_TRUE(Until([&] {
    std::map<unsigned, Mark> now = Marks();
    return now[first].selected && now[second].selected;
  })) << "Shift+click adds";
  EXPECT_TRUE(Until([&] { return Recorded("\"2 selected\""); }));
  Shot(*program, "shift-click");
  X({"keydown", "shift"});
  Click(marks[first].x, marks[first].y);
  X({"keyup", "shift"});
  EXPECT_TRUE(Until([&] {
    std::map<unsigned, Mark> now = Marks();
    return !now[first].selected && now[second].selected;
  })) << "Shift+click on a selected unit takes it away";
  Console("quit");
  EXPECT_EQ(program->Wait(30), 0) << program->Err();
}

// 1024 x 768 on a 1280 x 720 screen: the window is fitted to the screen,
// its shape kept, whether the mode is asked at the start or later.
TEST_F(DemoPlay, ALargeVideoModeIsFittedToTheScreen) {
  auto geometry = [&] {
    std::string text = gvn_test::RunOnDisplay(display_, {"xdotool", "getwindowgeometry", "--shell", window_});
    int x = -1, y = -1, w = 0, h = 0;
    for (std::istringstream lines(text); std::getline(lines, text);) {
      sscanf(text.c_str(), "X=%d", &x);
      sscanf(text.c_str(), "Y=%d", &y);
      sscanf(text.c_str(), "WIDTH=%d", &w);
      sscanf(text.c_str(), "HEIGHT=%d", &h);
    }
    return std::vector<int>{x, y, w, h};
  };
  {
    std::unique_ptr<Process> program = Start("0");
    ASSERT_TRUE(program->WaitFor("Player 1 entered the game.", false, 60)) << program->Err();
    EXPECT_EQ(geometry(), (std::vector<int>{320, 120, 640, 480}));
    Console("vid_mode 2; vid_apply");
    ASSERT_TRUE(program->WaitFor("A window of 1024x768 is larger than the display (1280x720): it is 960x720", false, 30))
        << program->Out();
    EXPECT_TRUE(Until([&] { return geometry() == std::vector<int>{160, 0, 960, 720}; })) << geometry()[3];
    Console("quit");
    EXPECT_EQ(program->Wait(30), 0) << program->Err();
  }
  std::unique_ptr<Process> program = Start("2");
  ASSERT_TRUE(program->WaitFor("is larger than the display", false, 60)) << program->Out();
  std::vector<int> at = geometry();
  EXPECT_LE(at[1] + at[3], 720);
  EXPECT_GE(at[1], 0);
  EXPECT_EQ(at[3], 720);
  Console("quit");
  EXPECT_EQ(program->Wait(30), 0) << program->Err();
}

}  // namespace
