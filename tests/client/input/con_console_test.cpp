// The console: its ring of lines and how it is drawn, the input line with
// its editing keys, history and completion, submitting with its echo, and
// the server's text printed as data.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <thread>
#include <vector>

#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "modules/renderer/r_record.h"
#include "tests/client/cl_test_client.h"
#include "tests/client/input/input_test.h"

namespace {

using gvn_test::Feed;
using gvn_test::InputTest;
using gvn_test::KeyEvent;
using gvn_test::Tap;
using gvn_test::TypeText;

class Console : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    CON_ToggleConsole();
    ASSERT_EQ(cls.key_dest, key_console);
  }
  void TearDown() override {
    if (cls.key_dest == key_console) CON_ToggleConsole();
    InputTest::TearDown();
  }
  std::string Line() const { return CON_InputLine(); }
  std::string Last() const { return CON_LineCount() ? CON_Line(CON_LineCount() - 1) : ""; }
};

// The rows drawn by the last CON_DrawConsole, each as its text.
std::vector<std::string> DrawnRows() {
  std::vector<std::string> calls = gvn_test::RecordedCalls("DrawChar ");
  std::vector<std::string> rows;
  float row_y = -1.0f;
  for (const std::string &call : calls) {
    int character;
    float x, y, scale;
    if (sscanf(call.c_str(), "DrawChar %d %f %f %f", &character, &x, &y, &scale) != 4) continue;
    if (y != row_y) {
      rows.emplace_back();
      row_y = y;
    }
    rows.back() += static_cast<char>(character & 0x7f);
  }
  return rows;
}

TEST_F(Console, ThreeHundredLinesShowTheNewestInOrder) {
  for (int i = 0; i < 300; i++) CON_printf("line %d\n", i);
  EXPECT_EQ(CON_LineCount(), 300u);
  EXPECT_STREQ(CON_Line(299), "line 299");
  EXPECT_STREQ(CON_Line(44), "line 44") << "the ring keeps 256";

  R_RecordStart();
  CON_DrawConsole();
  std::vector<std::string> rows = DrawnRows();
  R_RecordStop();
  // 640 x 480: scale 1, a console of 240 pixels, 26 output lines.
  ASSERT_EQ(rows.size(), 28u);
  EXPECT_EQ(rows[0], "Veldmark Console");
  for (int i = 0; i < 26; i++) EXPECT_EQ(rows[1 + i], "line " + std::to_string(274 + i));
  EXPECT_EQ(rows[27].substr(0, 1), "]");
  Cmd_ExecuteString("clear");
  EXPECT_EQ(CON_LineCount(), 0u);
}

// 640 pixels hold 79 cells after the first: a longer line scrolls so that
// the cursor stays on screen, and goes back when the cursor does.
TEST_F(Console, ALongInputLineScrollsWithTheCursor) {
  std::string typed;
  for (int i = 0; i < 120; i++) typed += static_cast<char>('a' + i % 26);
  TypeText(typed.c_str());
  auto input_row = [] {
    R_RecordStart();
    CON_DrawConsole();
    std::vector<std::string> rows = DrawnRows();
    R_RecordStop();
    std::string row = rows.empty() ? "" : rows.back();
    row.erase(std::remove(row.begin(), row.end(), '_'), row.end());  // the blinking cursor
    return row;
  };
  std::string row = input_row();
  EXPECT_LE(row.size(), 79u);
  EXPECT_EQ(row.substr(row.size() - 10), typed.substr(110)) << "the end of the line, where the cursor is";
  Tap(SDLK_HOME);
  row = input_row();
  EXPECT_EQ(row.substr(0, 11), "]" + typed.substr(0, 10)) << "from its start again";
}

TEST_F(Console, PrintsSplitLinesAndShowControlBytesAsSpaces) {
  CON_Print("one\ntwo\x01three\n");
  ASSERT_EQ(CON_LineCount(), 2u);
  EXPECT_STREQ(CON_Line(0), "one");
  EXPECT_STREQ(CON_Line(1), "two three");
  CON_printf("%s", std::string(2000, 'x').c_str());
  EXPECT_EQ(std::string(CON_Line(2)), std::string(1023, 'x'));
}

TEST_F(Console, TheServersTextIsPrintedAsData) {
  gvn_test::Message message;
  message.Byte(svc_console_print).String("%s%n%x \x1b[31mred\x07\x1b]0;title\x07\r\x7f\tok\n").Byte(svc_end);
  testing::internal::CaptureStdout();
  message.Parse();
  std::string terminal = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Last(), "%s%n%x  [31mred  ]0;title    ok");
  // The terminal's copy carries no escape sequence either.
  EXPECT_EQ(terminal, "%s%n%x  [31mred  ]0;title   \tok\n");
}

TEST_F(Console, EditingKeys) {
  TypeText("abcd");
  EXPECT_EQ(Line(), "abcd");
  Tap(SDLK_LEFT);
  Tap(SDLK_LEFT);
  TypeText("X");
  EXPECT_EQ(Line(), "abXcd");
  Tap(SDLK_BACKSPACE);
  Tap(SDLK_DELETE);
  EXPECT_EQ(Line(), "abd");
  Tap(SDLK_HOME);
  TypeText("<");
  Tap(SDLK_END);
  TypeText(">");
  EXPECT_EQ(Line(), "<abd>");
  SDL_SetModState(KMOD_LCTRL);
  Tap(SDLK_u);
  SDL_SetModState(KMOD_NONE);
  EXPECT_EQ(Line(), "");
  // The toggle key's own character never enters the line.
  Feed(gvn_test::TextEvent("`"));
  Feed(gvn_test::TextEvent("~"));
  EXPECT_EQ(Line(), "");
  // Whole characters: one Left and one Backspace step over "é".
  Feed(gvn_test::TextEvent("a\xc3\xa9z"));
  Tap(SDLK_LEFT);
  Tap(SDLK_LEFT);
  EXPECT_EQ(CON_Cursor(), 1u);
  Tap(SDLK_RIGHT);
  Tap(SDLK_BACKSPACE);
  EXPECT_EQ(Line(), "az");
  // At most 255 bytes, cut between characters.
  Tap(SDLK_END);
  TypeText(std::string(251, 'q').c_str());
  Feed(gvn_test::TextEvent("\xc3\xa9\xc3\xa9"));
  EXPECT_EQ(Line().size(), 255u);
  EXPECT_EQ(Line().substr(253), "\xc3\xa9") << "one whole character fitted, the second not";
}

TEST_F(Console, SubmittingEchoesRunsAndShowsTheCvar) {
  Cvar_Get("gvn_console_probe", "old", 0);
  TypeText("set gvn_console_probe new");
  Tap(SDLK_RETURN);
  EXPECT_EQ(Line(), "");
  ASSERT_GE(CON_LineCount(), 2u);
  EXPECT_STREQ(CON_Line(CON_LineCount() - 2), "]set gvn_console_probe new");
  EXPECT_EQ(Last(), "\"gvn_console_probe\" is \"new\"");
  TypeText("gvn_console_probe");
  Tap(SDLK_KP_ENTER);
  EXPECT_EQ(Last(), "\"gvn_console_probe\" is \"new\"");
  TypeText("probe one; probe two");
  Tap(SDLK_RETURN);
  EXPECT_EQ(Probed(), (std::vector<std::string>{"probe one", "probe two"}));
  uint32_t count = CON_LineCount();
  Tap(SDLK_RETURN);  // an empty line runs nothing and echoes nothing
  EXPECT_EQ(CON_LineCount(), count);
}

TEST_F(Console, UpThirtyThreeTimesAfterFortySubmissionsStopsAtTheOldestKept) {
  for (int i = 1; i <= 40; i++) {
    TypeText(("probe " + std::to_string(i)).c_str());
    Tap(SDLK_RETURN);
  }
  Probed();
  Tap(SDLK_UP);
  EXPECT_EQ(Line(), "probe 40");
  for (int i = 0; i < 32; i++) Tap(SDLK_UP);
  EXPECT_EQ(Line(), "probe 9");
  EXPECT_EQ(CON_Cursor(), 7u);
  Tap(SDLK_DOWN);
  EXPECT_EQ(Line(), "probe 10");
  for (int i = 0; i < 40; i++) Tap(SDLK_DOWN);
  EXPECT_EQ(Line(), "");
  Tap(SDLK_UP);
  EXPECT_EQ(Line(), "probe 40");
}

TEST_F(Console, TabCompletesTheFirstWord) {
  TypeText("cvarl");
  Tap(SDLK_TAB);
  EXPECT_EQ(Line(), "cvarlist ");
  EXPECT_EQ(CON_Cursor(), 9u);

  // In the second word: nothing.
  Tap(SDLK_END);
  TypeText("cvarl");
  Tap(SDLK_TAB);
  EXPECT_EQ(Line(), "cvarlist cvarl");

  // Leading blanks stay; one match prints nothing.
  SDL_SetModState(KMOD_LCTRL);
  Tap(SDLK_u);
  SDL_SetModState(KMOD_NONE);
  TypeText("  +prob");
  uint32_t before = CON_LineCount();
  Tap(SDLK_TAB);
  EXPECT_EQ(Line(), "  +probe ");
  EXPECT_EQ(CON_LineCount(), before);
  // Several matches: their common prefix and no space, each name printed.
  TypeText(" x");
  Tap(SDLK_HOME);
  Tap(SDLK_RIGHT);
  Tap(SDLK_RIGHT);
  Tap(SDLK_RIGHT);
  Tap(SDLK_TAB);  // "+" matches many commands
  EXPECT_EQ(Line(), "  +probe  x") << "the text after the cursor stays";
  EXPECT_EQ(CON_Cursor(), 3u);
  EXPECT_GT(CON_LineCount(), before + 2);

  // Cvars when no command matches.
  Cvar_Get("gvn_tab_probe_cvar", "1", 0);
  SDL_SetModState(KMOD_LCTRL);
  Tap(SDLK_u);
  SDL_SetModState(KMOD_NONE);
  TypeText("gvn_tab_pro");
  Tap(SDLK_TAB);
  EXPECT_EQ(Line(), "gvn_tab_probe_cvar ");
}

TEST_F(Console, TheConsoleHoldsTheKeyboardAndGivesItBack) {
  Cmd_ExecuteString("bind a +probe");
  Tap(SDLK_a);
  EXPECT_TRUE(Probed().empty()) << "keys go to the console line";
  Tap(SDLK_ESCAPE);
  EXPECT_EQ(cls.key_dest, key_game);
  Tap(SDLK_a);
  EXPECT_EQ(Probed().size(), 2u);
  // The menu asks for the keyboard while the console is up: it gets it when
  // the console closes.
  CON_ToggleConsole();
  EXPECT_TRUE(CON_SetReturnKeyDest(key_menu));
  Tap(SDLK_BACKQUOTE);
  EXPECT_EQ(cls.key_dest, key_menu);
  EXPECT_FALSE(CON_SetReturnKeyDest(key_game));
  cls.key_dest = key_game;
}

// What a command prints reaches the console it was typed into and the
// terminal: the command list, the bindings, a usage line, each through the
// one print path of commands.
TEST_F(Console, WhatCommandsPrintShowsInTheConsoleAndTheTerminal) {
  Cmd_ExecuteString("bind a +probe");
  struct Case {
    const char *typed;
    std::vector<std::string> rows;  // shown, in this order
    bool on_stderr;                 // else on standard output
  } cases[] = {
      {"cmdlist", {"bindlist", "cmdlist"}, false},  // newest first
      {"bindlist", {"a \"+probe\""}, true},
      {"set", {"usage: set <name> <value>"}, true},
      {"exec", {"usage: exec <filename>"}, true},
      {"set gvn_never_set", {"\"gvn_never_set\" is undefined"}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    CON_Clear();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    TypeText(c.typed);
    Tap(SDLK_RETURN);
    std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
    std::vector<std::string> rows;
    for (uint32_t i = 0; i < CON_LineCount(); i++) rows.push_back(CON_Line(i));
    auto row = rows.begin();
    for (const std::string &wanted : c.rows) {
      row = std::find(row, rows.end(), wanted);
      EXPECT_TRUE(row != rows.end()) << wanted << " in the console";
      EXPECT_NE((c.on_stderr ? err : out).find(wanted + "\n"), std::string::npos) << wanted << " on the terminal";
    }
  }
  // The count closes the command list.
  CON_Clear();
  Cmd_ExecuteString("cmdlist");
  EXPECT_NE(Last().find(" commands"), std::string::npos) << Last();
}

// Another thread's lines go to the terminal alone: the console's ring
// belongs to the main thread.
TEST_F(Console, AnotherThreadsCommandOutputReachesTheTerminalOnly) {
  testing::internal::CaptureStdout();
  std::thread([] { Cmd_Printf("from the other thread\n"); }).join();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "from the other thread\n");
  EXPECT_EQ(CON_LineCount(), 0u);
}

}  // namespace
