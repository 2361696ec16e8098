// The program in a real window on a private X display, driven by real X
// input through xdotool: commands typed into the console run, bindings
// written at quit come back at the next start (and a hostile one runs
// nothing), a drag over the demo map selects the player's units and a
// right click moves them, and chat typed by one player reaches another
// through a dedicated server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/recording.h"
#include "support/test_support.h"
#include "support/virtual_display.h"
#include "tests/common/net/net_test_socket.h"

namespace {

using gvn_test::Process;
using gvn_test::RunOptions;
using gvn_test::TempDir;
using gvn_test::VirtualDisplay;

// The top of the demo HUD's panel, in canvas units below the canvas top.
constexpr float kHudTop = 0.43f;

class InputProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.ok() || !gvn_test::HaveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    data_ = home_.path() + "/data";
    if (gvn_test::Exists(gvn_test::BuildPath("mkdemo"))) {
      gvn_test::RunResult made = gvn_test::Run("mkdemo", {data_});
      ASSERT_EQ(made.status, 0) << made.err;
    } else {
      gvn_test::MakeDirs(data_ + "/Maps");
    }
  }
  RunOptions Options(const std::string &home) const {
    RunOptions options;
    // X11's libraries are unloaded at exit with memory their globals held,
    // which LeakSanitizer would count.
    const char *asan = getenv("ASAN_OPTIONS");
    std::string no_leaks = std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
    options.env = {"HOME=" + home, "SDL_AUDIODRIVER=dummy", display_.env(), no_leaks};
    return options;
  }
  std::vector<std::string> Args(std::vector<std::string> more) const {
    std::vector<std::string> args = {"-data", data_};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  // The program's window, focused.
  std::string Window(const Process &program) {
    std::string id =
        gvn_test::FindWindow(display_, {"--all", "--pid", std::to_string(program.pid()), "--name", "Gorvane"});
    Focus(id);
    return id;
  }
  void Focus(const std::string &window) {
    gvn_test::RunOnDisplay(display_, {"xdotool", "windowfocus", "--sync", window});
  }
  void X(std::vector<std::string> command) {
    command.insert(command.begin(), "xdotool");
    gvn_test::RunOnDisplay(display_, command);
  }
  // Opens the console, types the line and submits it; Escape closes the
  // console (and does nothing in a game, should the world have taken the
  // keyboard back as it became active).
  void ConsoleLine(const std::string &line) {
    X({"key", "Escape", "grave"});
    // In a game text input starts only once the program has read the
    // console key: what was typed before it has no text.
    usleep(200000);
    X({"type", "--delay", "15", line});
    X({"key", "Return", "Escape"});
  }
  // "quit" in the console, typed again while the program still runs (a
  // loaded machine may lose a key; Return first ends whatever was half
  // typed). Nothing follows the last try, since the keyboard passes to
  // whatever window is left. Gives the exit status.
  int ConsoleQuit(Process &program) {
    for (int attempt = 0; attempt < 4 && program.Running(); attempt++) {
      X({"key", "Escape", "grave"});
      usleep(200000);
      if (attempt) X({"key", "Return"});
      X({"type", "--delay", "15", "quit"});
      X({"key", "Return"});
      for (int i = 0; i < 50 && program.Running(); i++) usleep(100000);
    }
    return program.Wait(20);
  }
  void Commands(const std::string &path, const std::string &text) {
    ASSERT_TRUE(gvn_test::SendCommands(path, text)) << "the program took no command file";
  }
  // A screenshot kept in the build folder, once the program wrote it.
  bool Shot(Process &program, const std::string &commands, const std::string &name) {
    std::string path = gvn_test::BuildPath("input-e2e-" + name + ".png");
    Commands(commands, "set scr_screenshot_file \"" + path + "\"; screenshot");
    return program.WaitFor("Wrote " + path, false, 30);
  }
  // Opens the console and waits until it is drawn: text input starts as
  // the program reads the console key, and what is typed before has none.
  void OpenConsole(gvn_test::Recording &recording) {
    X({"key", "grave"});
    ASSERT_TRUE(recording.WaitFor("0xdc50a0b4")) << "the console was drawn";
  }
  // Gameplay input is ready a little after the server says the player
  // entered (the first snapshot, the end of the loading screen): the
  // action is tried again until the program shows its effect.
  bool Retry(Process &program, const std::string &effect, const std::function<void()> &action) {
    for (int attempt = 0; attempt < 8; attempt++) {
      action();
      if (program.WaitFor(effect, false, 3)) return true;
    }
    return false;
  }
  bool DemoBuilt() const { return gvn_test::Exists(data_ + "/Maps/Demo.w3x"); }
  // The bindings a player's configuration holds; the tests do not lean on
  // the shipped ones being found.
  void Configure(const std::string &home, const std::string &text) {
    std::string folder = home + "/.local/share/vidavazo-3";
    gvn_test::MakeDirs(folder);
    gvn_test::WriteFile(folder + "/config.cfg", text);
  }

  VirtualDisplay display_;
  TempDir home_;
  std::string data_;
};

TEST_F(InputProgram, CommandsTypedIntoTheConsoleRun) {
  std::string shot = home_ / "console.png";
  Process program("veldmark", Args({"+set", "scr_screenshot_file", shot}), Options(home_.path()));
  Window(program);
  X({"key", "grave"});
  X({"type", "--delay", "15", "seta gvn_typed \"typed; by hand\""});
  X({"key", "Return"});
  ASSERT_TRUE(program.WaitFor("\"gvn_typed\" is \"typed; by hand\"", false, 20)) << program.Out() << program.Err();
  EXPECT_NE(program.Out().find("]seta gvn_typed \"typed; by hand\"\n"), std::string::npos) << "the console echoes";
  X({"type", "--delay", "15", "cvarl"});
  X({"key", "Tab"});
  X({"type", "--delay", "15", "gvn_t"});
  X({"key", "Return"});
  ASSERT_TRUE(program.WaitFor("]cvarlist gvn_t\n", false, 20)) << "Tab completed the command";
  X({"type", "--delay", "15", "screenshot"});
  X({"key", "Return"});
  ASSERT_TRUE(program.WaitFor("Wrote " + shot, false, 20)) << program.Err();
  X({"type", "--delay", "15", "quit"});
  X({"key", "Return"});
  EXPECT_EQ(program.Wait(20), 0) << program.Err();
  std::string config;
  ASSERT_TRUE(gvn_test::ReadFile(home_.path() + "/.local/share/vidavazo-3/config.cfg", &config));
  EXPECT_NE(config.find("seta gvn_typed \"typed; by hand\"\n"), std::string::npos) << config;
  std::string png;
  ASSERT_TRUE(gvn_test::ReadFile(shot, &png));
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST_F(InputProgram, BindingsSurviveARestartAndAHostileOneRunsNothing) {
  if (!DemoBuilt()) GTEST_SKIP() << "mkdemo is not built";
  std::string config = home_.path() + "/.local/share/vidavazo-3/config.cfg";
  {
    Process first("veldmark", Args({}), Options(home_.path()));
    Window(first);
    ConsoleLine("bind ctrl+shift+k \"seta gvn_chord pressed\"");
    ConsoleLine("bind \";\" \"seta gvn_semicolon pressed\"");
    ConsoleLine("bind x \"echo \\\"quoted; quit\"");
    ASSERT_EQ(ConsoleQuit(first), 0) << first.Err();
  }
  std::string text;
  ASSERT_TRUE(gvn_test::ReadFile(config, &text));
  EXPECT_NE(text.find("bind \";\" \"seta gvn_semicolon pressed\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("bind x \"echo \\\"quoted; quit\"\n"), std::string::npos) << text;

  // In a game the keys run what the first run bound to them.
  Process second("veldmark", Args({"+map", "Demo"}), Options(home_.path()));
  Window(second);
  ASSERT_TRUE(second.WaitFor("Player 1 entered the game.", false, 30)) << second.Err();
  ASSERT_TRUE(second.Running()) << "reading the bindings quit nothing";
  // Either query may lose a key on a loaded machine, so the keys are
  // pressed again until both show.
  for (const char *effect : {"\"gvn_chord\" is \"pressed\"", "\"gvn_semicolon\" is \"pressed\""}) {
    ASSERT_TRUE(Retry(second, effect, [&] {
      X({"key", "ctrl+shift+k", "semicolon", "x"});
      ConsoleLine("gvn_chord");
      ConsoleLine("gvn_semicolon");
    })) << second.Out() << second.Err();
  }
  // x ran its binding as the one line it is, so no "quit" ran.
  EXPECT_TRUE(second.Running());
  EXPECT_EQ(ConsoleQuit(second), 0) << second.Err();
}

TEST_F(InputProgram, ADragSelectsUnitsAndARightClickMovesThem) {
  if (!DemoBuilt()) GTEST_SKIP() << "mkdemo is not built";
  Configure(home_.path(), "bind MOUSE1 +select\nbind MOUSE2 +smart\n");
  Process program("veldmark", Args({"+map", "Demo"}), Options(home_.path()));
  std::string window = Window(program);
  ASSERT_TRUE(program.WaitFor("Player 1 entered the game.", false, 30)) << program.Err();
  // The camera starts over the player's own units: a box over the world
  // view between the order box at the top and the HUD at the bottom holds
  // them.
  ASSERT_TRUE(Retry(program, " units move to (", [&] {
    X({"mousemove", "--window", window, "100", "120"});
    X({"mousedown", "1"});
    X({"mousemove", "--window", window, "300", "220"});
    X({"mousemove", "--window", window, "500", "320"});
    X({"mouseup", "1"});
    X({"mousemove", "--window", window, "420", "180"});
    X({"click", "3"});
  })) << program.Out() << program.Err();
  EXPECT_EQ(ConsoleQuit(program), 0) << program.Err();
}

// The keypad, Caps Lock and the left Ctrl and Shift keys are keys of their
// own: they run nothing bound to the letters, digits or joystick keys
// their SDL codes once cut down to, and a keypad key runs its own binding,
// which the configuration keeps. The demo's H hotkey holds its command
// only while the key is down.
TEST_F(InputProgram, KeypadKeysAreTheirOwnAndAHeldHotkeyLetsGo) {
  if (!DemoBuilt()) GTEST_SKIP() << "mkdemo is not built";
  Configure(home_.path(),
            "seta gvn_letters none\n"
            "bind b \"seta gvn_letters b\"\nbind a \"seta gvn_letters a\"\nbind c \"seta gvn_letters c\"\n"
            "bind 9 \"seta gvn_letters 9\"\nbind AUX4 \"seta gvn_letters aux4\"\n"
            "bind AUX5 \"seta gvn_letters aux5\"\nbind KP_ENTER \"seta gvn_keypad enter\"\n");
  Process program("veldmark", Args({"+map", "Demo"}), Options(home_.path()));
  Window(program);
  ASSERT_TRUE(program.WaitFor("Player 1 entered the game.", false, 30)) << program.Err();
  ASSERT_TRUE(Retry(program, "\"gvn_keypad\" is \"enter\"", [&] {
    X({"key", "KP_0", "KP_9", "KP_Decimal", "Caps_Lock", "Caps_Lock", "Control_L", "Shift_L", "KP_Enter"});
    ConsoleLine("gvn_keypad");
  })) << program.Out() << program.Err();
  ConsoleLine("gvn_letters");
  ASSERT_TRUE(program.WaitFor("\"gvn_letters\" is \"none\"", false, 20)) << program.Out();
  EXPECT_EQ(program.Out().find("units scatter"), std::string::npos) << "keypad . is not the Scatter hotkey c";

  // The command card, and its hotkeys, are there for selected units.
  ASSERT_TRUE(Retry(program, " units selected", [&] { ConsoleLine("cmd selectrect -2500 -2900 -1600 -1600"); }))
      << program.Out();
  ASSERT_TRUE(Retry(program, "Halt: the units hold still", [&] { X({"keydown", "h"}); })) << program.Out();
  X({"keyup", "h"});
  EXPECT_TRUE(program.WaitFor("Halt released", false, 20)) << program.Out();
  EXPECT_EQ(ConsoleQuit(program), 0) << program.Err();
  std::string config;
  ASSERT_TRUE(gvn_test::ReadFile(home_.path() + "/.local/share/vidavazo-3/config.cfg", &config));
  EXPECT_NE(config.find("bind KP_ENTER \"seta gvn_keypad enter\"\n"), std::string::npos) << config;
}

// A drag box pulled down into the HUD stops at the HUD's top, wherever
// the pointer goes below it; the console shows what bindlist printed, and
// a line longer than the screen keeps its end, where the cursor is, in
// view, its start scrolled out. Screenshots of both are kept in the build
// folder for a person to look at (input-e2e-*.png).
TEST_F(InputProgram, TheDragBoxTheConsoleAndItsLongLines) {
  if (!DemoBuilt()) GTEST_SKIP() << "mkdemo is not built";
  // g is bound, the long line is full of g's: typed, they go to the line.
  // AUX32, the last key, ends bindlist's list, so its line stays in view.
  Configure(home_.path(), "bind MOUSE1 +select\nbind g \"say gone\"\nbind AUX32 \"say listed\"\n");
  std::string commands = home_ / "commands.txt";
  gvn_test::Recording recording(home_ / "record.txt");
  RunOptions options = Options(home_.path());
  options.env.push_back(recording.env());
  Process program("veldmark", Args({"+map", "Demo", "+set", "com_cmdfile", commands}), options);
  std::string window = Window(program);
  ASSERT_TRUE(program.WaitFor("Player 1 entered the game.", false, 60)) << program.Err();
  // The canvas over the window: canvas units from pointer pixels.
  float canvas[4] = {}, pixels[2] = {};
  std::string sized = recording.WaitForFrame([&](const std::string &frame) {
    size_t at = frame.rfind("  SetCanvas ");
    unsigned w = 0, h = 0;
    float scene[4];
    if (at == std::string::npos ||
        sscanf(frame.c_str() + at, "  SetCanvas %f %f %f %f scene=%f %f %f %f pixels=%ux%u", &canvas[0], &canvas[1],
               &canvas[2], &canvas[3], &scene[0], &scene[1], &scene[2], &scene[3], &w, &h) != 10)
      return false;
    pixels[0] = static_cast<float>(w), pixels[1] = static_cast<float>(h);
    return w > 0 && h > 0;
  });
  ASSERT_FALSE(sized.empty()) << "the canvas was set";
  auto canvas_x = [&](int x) { return canvas[0] + static_cast<float>(x) / pixels[0] * canvas[2]; };
  auto canvas_y = [&](int y) { return canvas[1] + static_cast<float>(y) / pixels[1] * canvas[3]; };
  // Gameplay input is ready a little after the player entered: the drag
  // begins again until the box shows.
  const int from_x = 150, from_y = 150, to_x = 450, to_y = static_cast<int>(pixels[1]) - 10;
  auto box_of = [](const std::string &frame) {
    for (const gvn_test::DrawnRect &rect : gvn_test::FrameRects(frame, "DrawRect"))
      if (rect.color == 0xff00ff00u) return rect;
    return gvn_test::DrawnRect{};
  };
  std::string dragged;
  for (int attempt = 0; attempt < 8 && dragged.empty(); attempt++) {
    X({"mouseup", "1"});
    X({"mousemove", "--window", window, std::to_string(from_x), std::to_string(from_y)});
    X({"mousedown", "1"});
    X({"mousemove", "--window", window, "300", "400"});
    X({"mousemove", "--window", window, std::to_string(to_x), std::to_string(to_y)});
    // The box drawn once the last move was read: its right edge at the pointer.
    dragged = recording.WaitForFrame(
        [&](const std::string &frame) {
          gvn_test::DrawnRect box = box_of(frame);
          return box.w > 0.0f && std::fabs(box.x + box.w - canvas_x(to_x)) < 0.002f;
        },
        5);
  }
  ASSERT_FALSE(dragged.empty()) << program.Err();
  gvn_test::DrawnRect box = box_of(dragged);
  EXPECT_NEAR(box.x, canvas_x(from_x), 0.002f) << dragged;
  EXPECT_NEAR(box.y, canvas_y(from_y), 0.002f) << dragged;
  // The pointer is deep in the HUD; the box ends at the top of its panel.
  EXPECT_GT(canvas_y(to_y) - (box.y + box.h), 0.1f) << dragged;
  EXPECT_NEAR(box.y + box.h, canvas[1] + kHudTop, 0.002f) << dragged;
  EXPECT_TRUE(Shot(program, commands, "drag-into-hud")) << program.Err();
  X({"mouseup", "1"});

  OpenConsole(recording);
  X({"type", "--delay", "10", "bindlist"});
  X({"key", "Return"});
  // What bindlist printed is on the console.
  auto listed = [](const std::string &frame) {
    for (const auto &[y, row] : gvn_test::FrameRows(frame))
      if (row == "AUX32 \"say listed\"") return true;
    return false;
  };
  ASSERT_FALSE(recording.WaitForFrame(listed).empty()) << program.Out();
  std::string line;
  for (int i = 0; line.size() < 110; i++) line += "gq" + std::to_string(i % 10);
  X({"type", "--delay", "5", line + "END"});
  // The input row is the lowest row of the console's characters.
  auto input_row = [](const std::string &frame, float *y) {
    std::map<float, std::string> rows = gvn_test::FrameRows(frame);
    if (rows.empty()) return std::string();
    *y = rows.rbegin()->first;
    return rows.rbegin()->second;
  };
  float row_y = 0.0f;
  std::string typed = recording.WaitForFrame([&](const std::string &frame) {
    std::string row = input_row(frame, &row_y);
    if (!row.empty() && row.back() == '_') row.pop_back();  // the blinking cursor
    return row.size() >= 3 && row.compare(row.size() - 3, 3, "END") == 0;
  });
  ASSERT_FALSE(typed.empty()) << "the end of the line, where the cursor is, is in view";
  std::string row = input_row(typed, &row_y);
  EXPECT_NE(row[0], ']') << "the start is scrolled out: " << row;
  EXPECT_NE(line.find(row.substr(0, 8)), std::string::npos) << row;
  float rightmost = 0.0f;
  for (const gvn_test::DrawnChar &c : gvn_test::FrameChars(typed))
    if (c.y == row_y && c.x > rightmost) rightmost = c.x;
  EXPECT_LT(rightmost, pixels[0]) << "every character drawn is on the screen";
  EXPECT_TRUE(Shot(program, commands, "console-long-line")) << program.Err();
  X({"key", "ctrl+u", "Escape"});
  EXPECT_EQ(ConsoleQuit(program), 0) << program.Err();
  EXPECT_EQ(program.Out().find(": gone"), std::string::npos) << "no g typed into the console ran its binding";
}

TEST_F(InputProgram, ChatReachesTheOtherPlayer) {
  if (!DemoBuilt()) GTEST_SKIP() << "mkdemo is not built";
  uint16_t port = gvn_test::FreeUdpPort();
  RunOptions server_options;
  server_options.env = {"HOME=" + home_.path()};
  Process server("veldmark", Args({"+dedicated", "1", "+set", "game_port", std::to_string(port), "+map", "Demo"}),
                 server_options);
  ASSERT_TRUE(server.WaitFor("Server initialized.", true, 20)) << server.Err();
  std::string address = "127.0.0.1:" + std::to_string(port);
  TempDir second_home;
  std::string shot = second_home / "chat.png";
  std::string commands = second_home / "commands.txt";
  Configure(home_.path(), "bind ENTER messagemode\n");
  Process one("veldmark", Args({"-connect", address, "+set", "name", "First"}), Options(home_.path()));
  Process two("veldmark", Args({"-connect", address, "+set", "name", "Second", "+set", "com_cmdfile", commands, "+set",
                                "scr_screenshot_file", shot}),
              Options(second_home.path()));
  ASSERT_TRUE(server.WaitFor("(Second) connected", true, 30)) << server.Err();
  ASSERT_TRUE(two.WaitFor("entered the game.", false, 30)) << two.Err();
  ASSERT_TRUE(one.WaitFor("entered the game.", false, 30)) << one.Err();
  // Side by side: a covered window's pixels cannot be read back.
  std::string window = Window(one), other = Window(two);
  X({"windowmove", window, "0", "0"});
  X({"windowmove", other, "380", "280"});
  Focus(window);
  ASSERT_TRUE(Retry(two, ": hello from the first\n", [&] {
    X({"key", "Escape", "Return"});
    usleep(200000);
    X({"type", "--delay", "15", "hello \"from\" the first"});
    X({"key", "Return"});
  })) << two.Out() << "\n" << one.Err() << "\nONE OUT\n" << one.Out() << "\nfocus " << gvn_test::RunOnDisplay(display_, {"xdotool", "getwindowfocus"}) << " window " << window;
  // The second player's console shows the line.
  Commands(commands, "toggleconsole; screenshot\n");
  ASSERT_TRUE(two.WaitFor("Wrote " + shot, false, 20)) << two.Err();
  std::string png;
  ASSERT_TRUE(gvn_test::ReadFile(shot, &png));
  EXPECT_EQ(png.substr(1, 3), "PNG");
  Focus(window);
  EXPECT_EQ(ConsoleQuit(one), 0) << one.Err();
  Commands(commands, "quit\n");
  EXPECT_EQ(two.Wait(20), 0) << two.Err();
  server.Write("quit\n");
  EXPECT_EQ(server.Wait(20), 0);
}

}  // namespace
