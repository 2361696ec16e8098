// The editor's scripted input in process: the ed_* commands run from the
// command buffer frame by frame, as the host's loop runs them, and the
// records each frame hands over; what a full queue refuses; text cut into
// pieces; argument errors; and pastes through SDL's clipboard.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "client/client.h"
#include "common/core/cmd.h"
#include "launcher/editor/editor.h"
#include "support/core_init.h"
#include "support/test_support.h"

namespace {

std::vector<SDL_Event> delivered;
bool mods_matched = true;

void collect(SDL_Event *event) {
  if (event->type == SDL_KEYDOWN || event->type == SDL_KEYUP)
    mods_matched = mods_matched && SDL_GetModState() == event->key.keysym.mod;
  delivered.push_back(*event);
}

std::string mods_text(uint16_t mods) {
  std::string text;
  if (mods & KMOD_LCTRL) text += " ctrl";
  if (mods & KMOD_LSHIFT) text += " shift";
  if (mods & KMOD_LALT) text += " alt";
  return "[" + (text.empty() ? text : text.substr(1)) + "]";
}

const char *button_text(uint8_t button) {
  return button == SDL_BUTTON_LEFT ? "left" : button == SDL_BUTTON_MIDDLE ? "middle" : "right";
}

std::string describe(const SDL_Event &event) {
  char line[160];
  switch (event.type) {
    case SDL_MOUSEMOTION:
      snprintf(line, sizeof(line), "move %d %d by %d %d held %u", event.motion.x, event.motion.y, event.motion.xrel,
               event.motion.yrel, event.motion.state);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      snprintf(line, sizeof(line), "%s %s x%u at %d %d", event.type == SDL_MOUSEBUTTONDOWN ? "down" : "up",
               button_text(event.button.button), event.button.clicks, event.button.x, event.button.y);
      break;
    case SDL_MOUSEWHEEL:
      snprintf(line, sizeof(line), "wheel %d at %d %d", event.wheel.y, event.wheel.mouseX, event.wheel.mouseY);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      snprintf(line, sizeof(line), "key %s %s/%d %s", event.type == SDL_KEYDOWN ? "down" : "up",
               SDL_GetKeyName(event.key.keysym.sym), event.key.keysym.scancode,
               mods_text(event.key.keysym.mod).c_str());
      break;
    case SDL_TEXTINPUT: snprintf(line, sizeof(line), "text %s", event.text.text); break;
    default: snprintf(line, sizeof(line), "type 0x%x", event.type); break;
  }
  return line;
}

uint64_t drawable_640x480() { return 640ull | 480ull << 32; }

class EditorInput : public ::testing::Test {
 protected:
  void SetUp() override {
    gvn_test::InitCore();
    saved_size_ = re.DrawableSize;
    re.DrawableSize = drawable_640x480;
    CL_EditorInputInit();
    delivered.clear();
    mods_matched = true;
  }
  void TearDown() override {
    cl_edin.count = 0;
    testing::internal::CaptureStderr();
    while (Cbuf_Pending()) Cbuf_Execute();
    testing::internal::GetCapturedStderr();
    cl_edin.count = 0;
    re.DrawableSize = saved_size_;
  }
  // The script runs as the host runs it: each frame the command buffer,
  // then the queue goes to the module. One text per frame, its events
  // joined with ", "; the trailing frames without events left out.
  std::vector<std::string> Frames(const std::string &script, int frames = 12) {
    testing::internal::CaptureStderr();
    Cbuf_AddText((script + "\n").c_str());
    std::vector<std::string> out;
    for (int i = 0; i < frames; i++) {
      delivered.clear();
      Cbuf_Execute();
      CL_EditorInputFrame(collect);
      std::string frame;
      for (const SDL_Event &event : delivered) frame += (frame.empty() ? "" : ", ") + describe(event);
      out.push_back(frame);
    }
    err_ = testing::internal::GetCapturedStderr();
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
  // One command at once, outside any frame: what it printed.
  std::string Run(const std::string &line) {
    testing::internal::CaptureStderr();
    Cmd_ExecuteString(line.c_str());
    return testing::internal::GetCapturedStderr();
  }
  decltype(renderer_api_t::DrawableSize) saved_size_;
  std::string err_;
};

struct ScriptCase {
  const char *name;
  const char *script;
  std::vector<std::string> frames;
};

TEST_F(EditorInput, CommandsQueueTheirEventsAFrameApart) {
  const ScriptCase cases[] = {
      {"a click with coordinates, released a frame later",
       "ed_click 10 20 right 2",
       {"move 10 20 by 10 20 held 0, down right x2 at 10 20", "up right x2 at 10 20"}},
      {"chords: modifiers down first, up last; a modifier already down is not pressed again",
       "ed_keydown ctrl+shift+s\ned_keyup ctrl+shift+s\ned_keydown ctrl\ned_keydown ctrl+s\ned_keyup ctrl+s",
       {"key down Left Ctrl/224 [ctrl], key down Left Shift/225 [ctrl shift], key down S/22 [ctrl shift]",
        "key up S/22 [ctrl shift], key up Left Shift/225 [ctrl], key up Left Ctrl/224 []",
        "key down Left Ctrl/224 [ctrl]", "key down S/22 [ctrl]", "key up S/22 [ctrl], key up Left Ctrl/224 []"}},
      {"ed_key releases a chord that holds a ';'",
       "ed_key \"ctrl+;\"",
       {"key down Left Ctrl/224 [ctrl], key down ;/51 [ctrl]", "key up ;/51 [ctrl], key up Left Ctrl/224 []"}},
      {"ed_key releases a key whose name has a space, quoted or not",
       "ed_key \"Page Down\"\ned_key Page Down",
       {"key down PageDown/78 []", "key up PageDown/78 []", "key down PageDown/78 []", "key up PageDown/78 []"}},
      {"ed_key releases the backslash and the quote keys, and the plus after ctrl+",
       "ed_key \"ctrl+\\\\\"\ned_key \"shift+\\\"\"\ned_key ctrl++",
       {"key down Left Ctrl/224 [ctrl], key down \\/49 [ctrl]", "key up \\/49 [ctrl], key up Left Ctrl/224 []",
        "key down Left Shift/225 [shift], key down \"/0 [shift]", "key up \"/0 [shift], key up Left Shift/225 []",
        "key down Left Ctrl/224 [ctrl], key down +/0 [ctrl]", "key up +/0 [ctrl], key up Left Ctrl/224 []"}},
      {"a modifier alone, by our name or SDL's",
       "ed_key alt\ned_key \"Left Shift\"",
       {"key down Left Alt/226 [alt]", "key up Left Alt/226 []", "key down Left Shift/225 [shift]",
        "key up Left Shift/225 []"}},
      {"a double click: two clicks, the second counting 2",
       "ed_dblclick 30 40 middle",
       {"move 30 40 by 30 40 held 0, down middle x1 at 30 40", "up middle x1 at 30 40",
        "move 30 40 by 0 0 held 0, down middle x2 at 30 40", "up middle x2 at 30 40"}},
      {"a drag holds the button in the motion's state; presses count clicks up to 255",
       "ed_move 5 6\ned_press\ned_move 50 60\ned_release left 300",
       {"move 5 6 by 5 6 held 0", "down left x1 at 5 6", "move 50 60 by 45 54 held 1", "up left x255 at 50 60"}},
      {"wheel notches at the pointer",
       "ed_move 7 8\ned_wheel -3\ned_wheel 2",
       {"move 7 8 by 7 8 held 0", "wheel -3 at 7 8", "wheel 2 at 7 8"}},
      {"the drawable's width is off the window; a refused command lets no frame pass",
       "ed_move 640 0\ned_move 0 480\ned_move 639 479",
       {"move 639 479 by 639 479 held 0"}},
      {"typed text in one piece", "ed_type hello   world", {"text hello world"}},
  };
  for (const ScriptCase &c : cases) {
    SCOPED_TRACE(c.name);
    CL_EditorInputInit();  // the pointer, buttons and modifiers start afresh
    EXPECT_EQ(Frames(c.script), c.frames) << err_;
    EXPECT_TRUE(mods_matched) << "SDL's modifier state differs from a key event's";
  }
}

TEST_F(EditorInput, CommandsSayWhatTheyQueued) {
  Frames("ed_click 10 20 right 2\ned_move 30 40\ned_press middle\ned_move 31 41\ned_key ctrl+shift+s\ned_wheel 4");
  EXPECT_EQ(err_,
            "editor: ed_click right 2 at 10 20\n"
            "editor: ed_release right 2 at 10 20\n"
            "editor: ed_move 30 40\n"
            "editor: ed_press middle 1 at 30 40\n"
            "editor: ed_move 31 41 (dragging)\n"
            "editor: ed_key ctrl+shift+s\n"
            "editor: ed_keyup ctrl+shift+s\n"
            "editor: ed_wheel 4 at 31 41\n");
}

TEST_F(EditorInput, AFullQueueRefusesACommandWhole) {
  cl_edin.count = 255;
  EXPECT_EQ(Run("ed_click 10 20"), "editor: error: ed_click: 2 events; this frame takes 1 more\n");
  EXPECT_EQ(cl_edin.count, 255u);
  EXPECT_EQ(Cbuf_Pending(), 0u) << "a refused command inserts no wait";
  EXPECT_EQ(cl_edin.x, 0);
  EXPECT_EQ(Run("ed_key ctrl+s"), "editor: error: ed_key: 4 events; this frame takes 1 more\n");
  EXPECT_EQ(Run("ed_click"), "editor: ed_click left 1 at 0 0\n");
  EXPECT_EQ(cl_edin.count, 256u);
  EXPECT_EQ(Run("ed_wheel 1"), "editor: error: ed_wheel: 1 events; this frame takes 0 more\n");
}

// The pieces of the text-input records handed over in one frame.
std::vector<std::string> pieces() {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < cl_edin.count; i++)
    if (cl_edin.events[i].type == SDL_TEXTINPUT) out.emplace_back(cl_edin.events[i].text.text);
  return out;
}

TEST_F(EditorInput, TypedTextIsCutIntoPiecesOf31Bytes) {
  std::string text(300, 'x');
  cl_edin.count = 246;
  EXPECT_EQ(Run("ed_type " + text), "editor: error: ed_type: 11 events; this frame takes 10 more\n");
  cl_edin.count = 245;
  EXPECT_EQ(Run("ed_type " + text), "editor: ed_type 300 bytes in 10 events: " + text.substr(0, 40) + "\n");
  std::vector<std::string> expected(9, std::string(31, 'x'));
  expected.push_back(std::string(21, 'x'));
  EXPECT_EQ(pieces(), expected);
}

TEST_F(EditorInput, APieceNeverEndsInsideACharacter) {
  std::string text;
  for (int i = 0; i < 40; i++) text += "\xc3\xa9";  // é
  Run("ed_type " + text);
  std::vector<std::string> got = pieces();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], text.substr(0, 30));
  EXPECT_EQ(got[1], text.substr(30, 30));
  EXPECT_EQ(got[2], text.substr(60));
}

// Text that is no UTF-8 (runs of continuation bytes) cuts into far more
// pieces than valid text of its length: the room asked for must count them,
// or the queue would take more records than it has.
TEST_F(EditorInput, BrokenUtf8NeverOverfillsTheQueue) {
  std::string unit = "a" + std::string(31, '\x80');
  std::string text;
  for (int i = 0; i < 31; i++) text += unit;  // 992 bytes: 62 pieces, where valid text would need 36
  cl_edin.count = EDIN_QUEUE_SIZE - 40;
  EXPECT_EQ(Run("ed_type " + text), "editor: error: ed_type: 62 events; this frame takes 40 more\n");
  EXPECT_EQ(cl_edin.count, EDIN_QUEUE_SIZE - 40);
  cl_edin.count = EDIN_QUEUE_SIZE - 62;
  Run("ed_type " + text);
  EXPECT_EQ(cl_edin.count, EDIN_QUEUE_SIZE);
  std::string joined;
  for (const std::string &piece : pieces()) {
    EXPECT_GE(piece.size(), 1u);
    EXPECT_LE(piece.size(), 31u);
    joined += piece;
  }
  EXPECT_EQ(joined, text);
}

struct ErrorCase {
  const char *line;
  const char *err;
};

TEST_F(EditorInput, BadArgumentsQueueNothing) {
  const ErrorCase cases[] = {
      {"ed_move 1", "editor: error: usage: ed_move x y (window pixels)\n"},
      {"ed_move 1 2 3", "editor: error: usage: ed_move x y (window pixels)\n"},
      {"ed_move a 2", "editor: error: ed_move: a 2 is no pixel\n"},
      {"ed_move 4294967306 2", "editor: error: ed_move: 4294967306 2 is no pixel\n"},
      {"ed_move -1 0", "editor: error: ed_move: pixel -1 0 is off the window, 640x480\n"},
      {"ed_click 10", "editor: error: ed_click: 10  is no pixel\n"},
      {"ed_click 10 20 up", "editor: error: usage: ed_click [left|middle|right] [clicks]\n"},
      {"ed_press up", "editor: error: usage: ed_press [left|middle|right] [clicks]\n"},
      {"ed_press left 0", "editor: error: usage: ed_press [left|middle|right] [clicks]\n"},
      {"ed_release left -2", "editor: error: usage: ed_release [left|middle|right] [clicks]\n"},
      {"ed_release left 1 1", "editor: error: usage: ed_release [left|middle|right] [clicks]\n"},
      {"ed_dblclick 1 2 left 2", "editor: error: usage: ed_dblclick [x y] [left|middle|right]\n"},
      {"ed_wheel", "editor: error: usage: ed_wheel notches (not 0; positive away from the user)\n"},
      {"ed_wheel 0", "editor: error: usage: ed_wheel notches (not 0; positive away from the user)\n"},
      {"ed_wheel 2147483648", "editor: error: usage: ed_wheel notches (not 0; positive away from the user)\n"},
      {"ed_keydown nosuchkey", "editor: error: ed_keydown: nosuchkey is no key (ctrl, shift, alt, then a key as SDL names it)\n"},
      {"ed_keyup ctrl+", "editor: error: ed_keyup: ctrl+ is no key (ctrl, shift, alt, then a key as SDL names it)\n"},
      {"ed_key ctrl+nosuchkey", "editor: error: ed_key: ctrl+nosuchkey is no key (ctrl, shift, alt, then a key as SDL names it)\n"},
      {"ed_type", "editor: error: usage: ed_type text (quoted for spaces at the ends or a ;)\n"},
      {"ed_paste", "editor: error: usage: ed_paste file (a disk path)\n"},
      {"ed_paste a b", "editor: error: usage: ed_paste file (a disk path)\n"},
  };
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Run(c.line), c.err);
    EXPECT_EQ(cl_edin.count, 0u);
    EXPECT_EQ(Cbuf_Pending(), 0u);
  }
}

TEST_F(EditorInput, ACommandOfTheSameNameStays) {
  static int calls;
  calls = 0;
  Cmd_RemoveCommand("ed_wheel");
  Cmd_AddCommand("ed_wheel", [] { calls++; });
  CL_EditorInputInit();
  Run("ed_wheel 1");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(cl_edin.count, 0u);
  Cmd_RemoveCommand("ed_wheel");
  CL_EditorInputInit();
  Run("ed_wheel 1");
  EXPECT_EQ(cl_edin.count, 1u);
}

// Pastes go through SDL's clipboard, which needs its video subsystem.
class EditorPaste : public EditorInput {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
    video_ = true;
    EditorInput::SetUp();
  }
  void TearDown() override {
    if (!video_) return;
    EditorInput::TearDown();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  std::string Clipboard() {
    char *text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
  }
  bool video_ = false;
  gvn_test::TempDir dir_;
};

TEST_F(EditorPaste, AFilesTextGoesOnTheClipboardAndCtrlVIsPressed) {
  std::string file = dir_ / "map notes.txt";
  ASSERT_TRUE(gvn_test::WriteFile(file, "line one\nline \"two\"\n"));
  EXPECT_EQ(Frames("ed_paste \"" + file + "\""),
            (std::vector<std::string>{"key down Left Ctrl/224 [ctrl], key down V/25 [ctrl]",
                                      "key up V/25 [ctrl], key up Left Ctrl/224 []"}));
  EXPECT_EQ(err_, "editor: ed_paste 20 bytes from " + file + "\neditor: ed_keyup ctrl+v\n");
  EXPECT_EQ(Clipboard(), "line one\nline \"two\"\n");
}

TEST_F(EditorPaste, WhatIsNoTextFileIsRefused) {
  SDL_SetClipboardText("before");
  std::string nul = dir_ / "nul.txt", fifo = dir_ / "fifo";
  ASSERT_TRUE(gvn_test::WriteFile(nul, std::string("a\0b", 3)));
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const ErrorCase cases[] = {
      {"nul.txt", "holds a NUL byte: no text"},
      {"missing.txt", "does not read"},
      {".", "does not read"},      // a folder
      {"fifo", "does not read"},   // would wait for a writer for ever
  };
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(c.line);
    std::string path = dir_ / c.line;
    EXPECT_EQ(Run("ed_paste " + path), "editor: error: ed_paste: " + path + " " + c.err + "\n");
    EXPECT_EQ(cl_edin.count, 0u);
    EXPECT_EQ(Cbuf_Pending(), 0u);
  }
  EXPECT_EQ(Clipboard(), "before");
}

}  // namespace
