// "-editor" in the real program: the stand-in editor gets the scripted
// input of a command file in the right frames and order, uses what it is
// handed (commands, the map list, the file search) and ends cleanly; a
// module of another version found in ../lib/ is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/editor/ed_test_kit.h"
#include "tests/common/files/fs_fixture.h"

namespace {

namespace stdfs = std::filesystem;
using ed_test::EditorProgram;
using Lines = std::vector<std::string>;

struct ScriptCase {
  const char *name;
  std::string script;
  Lines frames;
  const char *err;  // a line the host prints, or null
};

TEST_F(EditorProgram, ScriptedInputReachesTheEditorFrameByFrame) {
  const std::string typed(300, 't');
  const ScriptCase cases[] = {
      {"a right double-count click, released a frame later",
       "ed_click 10 20 right 2",
       {"motion 10 20 rel 10 20 buttons 0x0, press right clicks 2 at 10 20", "release right clicks 2 at 10 20"},
       "editor: ed_click right 2 at 10 20\n"},
      {"chords",
       "ed_keydown ctrl+shift+s\ned_keyup ctrl+shift+s\ned_keydown ctrl\ned_keydown ctrl+s\ned_keyup ctrl+s",
       {"keydown \"Left Ctrl\" scancode 224 mods 0x0040, keydown \"Left Shift\" scancode 225 mods 0x0041, "
        "keydown \"S\" scancode 22 mods 0x0041",
        "keyup \"S\" scancode 22 mods 0x0041, keyup \"Left Shift\" scancode 225 mods 0x0040, "
        "keyup \"Left Ctrl\" scancode 224 mods 0x0000",
        "keydown \"Left Ctrl\" scancode 224 mods 0x0040", "keydown \"S\" scancode 22 mods 0x0040",
        "keyup \"S\" scancode 22 mods 0x0040, keyup \"Left Ctrl\" scancode 224 mods 0x0000"},
       nullptr},
      {"ed_key releases what it pressed, a ';' or a name with a space",
       "ed_key \"ctrl+;\"\ned_key \"Page Down\"",
       {"keydown \"Left Ctrl\" scancode 224 mods 0x0040, keydown \";\" scancode 51 mods 0x0040",
        "keyup \";\" scancode 51 mods 0x0040, keyup \"Left Ctrl\" scancode 224 mods 0x0000",
        "keydown \"PageDown\" scancode 78 mods 0x0000", "keyup \"PageDown\" scancode 78 mods 0x0000"},
       "editor: ed_keyup ctrl+;\n"},
      {"300 typed bytes in 10 pieces",
       "ed_type " + typed,
       {"text \"" + typed.substr(0, 31) + "\", text \"" + typed.substr(0, 31) + "\", text \"" + typed.substr(0, 31) +
        "\", text \"" + typed.substr(0, 31) + "\", text \"" + typed.substr(0, 31) + "\", text \"" +
        typed.substr(0, 31) + "\", text \"" + typed.substr(0, 31) + "\", text \"" + typed.substr(0, 31) +
        "\", text \"" + typed.substr(0, 31) + "\", text \"" + typed.substr(0, 21) + "\""},
       "editor: ed_type 300 bytes in 10 events: tttttttttttttttttttttttttttttttttttttttt\n"},
      {"a move to the drawable's width is off the window and lets no frame pass",
       "ed_move 640 0\ned_move 639 479\ned_wheel 2",
       {"motion 639 479 rel 639 479 buttons 0x0", "wheel 0 2 at 639 479"},
       "editor: error: ed_move: pixel 640 0 is off the window, 640x480\n"},
      {"a drag, a double click and the module's own command",
       "ed_press\ned_move 5 6\ned_release\ned_dblclick middle\neditor_note done",
       {"press left clicks 1 at 0 0", "motion 5 6 rel 5 6 buttons 0x1", "release left clicks 1 at 5 6",
        "press middle clicks 1 at 5 6", "release middle clicks 1 at 5 6", "press middle clicks 2 at 5 6",
        "release middle clicks 2 at 5 6", "note done"},
       "editor: ed_move 5 6 (dragging)\n"},
  };
  for (const ScriptCase &c : cases) {
    SCOPED_TRACE(c.name);
    gvn_test::RunResult result = Run(c.script, {}, {}, 12);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Frames(), c.frames) << result.err;
    if (c.err) {
      EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
    EXPECT_FALSE(gvn_test::Exists(commands_)) << "the command file is deleted once read";
  }
}

// The "+" commands run before the first frame; what they queue is that
// frame's input, and what follows them still waits a frame.
TEST_F(EditorProgram, StartUpCommandsWaitAFrameToo) {
  gvn_test::RunResult result = Run("", {"+ed_click", "10", "20", "right", "2"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Frames(), (Lines{"motion 10 20 rel 10 20 buttons 0x0, press right clicks 2 at 10 20",
                              "release right clicks 2 at 10 20"}));
}

TEST_F(EditorProgram, TheEditorEndsCleanly) {
  std::string record = dir_ / "renderer.txt";
  gvn_test::RunResult result = Run("ed_key a", {}, {"GVN_RENDERER_RECORD=" + record}, 5);
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "init no map");
  EXPECT_EQ(lines.back(), "shutdown after 5 frames");
  EXPECT_NE(result.err.find("editor: no map\n"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("Veldmark initialized."), std::string::npos) << "the game did not start";
  std::string calls;
  ASSERT_TRUE(gvn_test::ReadFile(record, &calls));
  size_t frames = 0, shutdowns = 0;
  for (size_t at = calls.find("  EndFrame"); at != std::string::npos; at = calls.find("  EndFrame", at + 1)) frames++;
  for (size_t at = calls.find("  Shutdown\n"); at != std::string::npos; at = calls.find("  Shutdown\n", at + 1))
    shutdowns++;
  EXPECT_EQ(frames, 5u);
  EXPECT_EQ(shutdowns, 1u) << calls;
  EXPECT_NE(calls.find("  SetWindowState 1\n"), std::string::npos) << "the window is maximized";
}

TEST_F(EditorProgram, TheModulesOwnQuitEndsTheRunBeforeTheFrameLimit) {
  gvn_test::RunResult result = Run("editor_note hello   there\neditor_quit", {}, {}, 0);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Frames(), (Lines{"note hello there, command editor_quit"}));
  EXPECT_EQ(LogLines().back(), "shutdown after 1 frames");
}

TEST_F(EditorProgram, APastedFileReachesTheEditorThroughTheClipboard) {
  std::string notes = dir_ / "notes.txt";
  ASSERT_TRUE(gvn_test::WriteFile(notes, "first line of the notes\nsecond\n"));
  gvn_test::RunResult result = Run("ed_paste " + notes);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Frames(), (Lines{"keydown \"Left Ctrl\" scancode 224 mods 0x0040, keydown \"V\" scancode 25 mods 0x0040, "
                              "paste 31 bytes: first line of the notes",
                              "keyup \"V\" scancode 25 mods 0x0040, keyup \"Left Ctrl\" scancode 224 mods 0x0000"}));
}

// The map given after "-editor", the map list and the model search: a.mdx
// lies in two archives and is listed once.
TEST_F(EditorProgram, TheEditorGetsItsMapAndTheGamesFiles) {
  fs_test::MakeArchive(data_ + "/War3.mpq", {{"Units\\a.mdx", "one"}, {"Units\\b.txt", "b"}});
  fs_test::MakeArchive(data_ + "/War3Patch.mpq", {{"Units\\A.MDX", "two"}});
  fs_test::MakeArchive(data_ + "/Maps/Demo.w3x", {{"war3map.j", "function main takes nothing returns nothing\n"}});
  gvn_test::RunResult result = Run("", {"Maps\\Demo.w3x"}, {}, 2);
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 6u) << result.err;
  EXPECT_EQ(lines[0], "init Maps\\Demo.w3x");
  EXPECT_EQ(lines[1], "map Maps\\Demo.w3x");
  EXPECT_EQ(lines[2], "maps 1");
  EXPECT_TRUE(lines[3] == "file Units\\a.mdx" || lines[3] == "file Units\\A.MDX") << lines[3];
  EXPECT_EQ(lines[4], "files 1");
  EXPECT_NE(result.err.find("editor: Maps\\Demo.w3x\n"), std::string::npos) << result.err;
}

// A copy of the program in bin/, its linked modules beside it and the
// editor module in ../lib/.
class EditorInLib : public EditorProgram {
 protected:
  void SetUp() override {
    EditorProgram::SetUp();
    bin_ = dir_ / "install/bin";
    gvn_test::MakeDirs(bin_);
    gvn_test::MakeDirs(dir_ / "install/lib");
    stdfs::copy_file(gvn_test::BuildPath("veldmark"), bin_ + "/veldmark");
    chmod((bin_ + "/veldmark").c_str(), 0755);
    for (const char *module : {"libgame.so", "librenderer.so", "libmenu.so", "libsheet.so", "libshared.so"})
      stdfs::create_symlink(gvn_test::BuildPath(module), bin_ + "/" + module);
  }
  void Install(const std::string &module) {
    stdfs::create_symlink(gvn_test::BuildPath(module), dir_ / "install/lib/libeditor.so");
  }
  std::string bin_;
};

TEST_F(EditorInLib, TheModuleIsFoundInLib) {
  Install("libeditor.so");
  gvn_test::RunResult result = Run("ed_wheel 1", {}, {}, 3, bin_ + "/veldmark");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Frames(), (Lines{"wheel 0 1 at 0 0"}));
}

TEST_F(EditorInLib, AModuleOfAnotherVersionIsRefused) {
  Install("editorprobe/v4/libeditor.so");
  gvn_test::RunResult result = Run("", {}, {}, 3, bin_ + "/veldmark");
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("editor: the module speaks version 4, this program 5\n"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("probe: init"), std::string::npos) << result.err;
}

}  // namespace
