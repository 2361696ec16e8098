// Whether the launcher page is needed: the command line's switches, the
// configured folder, the editor, and what the program goes on with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/core/cvar.h"
#include "launcher/la_test_kit.h"
#include "launcher/page/la_local.h"
#include "support/test_support.h"

namespace {

bool editor_here() { return true; }
bool editor_absent() { return false; }

struct DecideCase {
  const char *name;
  std::vector<std::string> args;
  const char *data;  // "$TFT", "$ROC", "$PLAIN" (a folder without archives), "$REFORGED", or a path
  bool editor;
  const char *cl_launcher;
  int result;               // -1: the page is shown
  const char *fs_expansion;  // after the decision ("0" was set before)
  bool editor_flag;          // -editor kept for the page
  const char *notice;        // "" none; "$" is replaced by the folder
};

TEST(LauncherDecide, SwitchesFolderAndEditorDecideThePage) {
  la_test::InitCore();
  gvn_test::TempDir dir;
  la_test::MakeInstall(dir / "tft", true);
  la_test::MakeInstall(dir / "roc", false);
  gvn_test::MakeDirs(dir / "plain/Maps");
  gvn_test::MakeDirs(dir / "reforged/_retail_");
  la_test::ScopedEnv no_game_mode("SteamGamepadUI", nullptr);
  la_test::ScopedEnv no_gamescope("GAMESCOPE_WAYLAND_DISPLAY", nullptr);
  la_test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
  la_test::ScopedEnv no_display("DISPLAY", nullptr);  // no window: a folder of other data is used as given
  la_test::ScopedEnv no_wayland("WAYLAND_DISPLAY", nullptr);
  la_test::ScopedEnv no_driver("SDL_VIDEODRIVER", nullptr);
  const DecideCase cases[] = {
      {"a good folder shows the page", {}, "$TFT", false, "1", -1, "0", false, ""},
      {"the page switched off", {}, "$TFT", false, "0", 0, "1", false, ""},
      {"+map skips the page and sets the edition", {"+map", "Maps\\X.w3x"}, "$TFT", false, "1", 0, "1", false, ""},
      {"-tft leaves fs_expansion to the command line", {"+map", "X", "-tft"}, "$TFT", false, "1", 0, "0", false, ""},
      {"-data leaves it too", {"-data", "x"}, "$TFT", false, "1", 0, "0", false, ""},
      {"-data= matches by its start", {"-data=somewhere"}, "$ROC", false, "1", 0, "0", false, ""},
      {"+menu_ matches by its start", {"+menu_single_player_campaign"}, "$ROC", false, "1", 0, "0", false, ""},
      {"+mapx is no switch", {"+mapx"}, "$TFT", false, "1", -1, "0", false, ""},
      {"Reign of Chaos only", {"-play"}, "$ROC", false, "1", 0, "0", false, ""},
      {"-launcher shows it anyway", {"-launcher", "+map", "X"}, "$TFT", false, "1", -1, "0", false, ""},
      {"-setup shows it anyway", {"-setup"}, "$TFT", false, "0", -1, "0", false, ""},
      {"-editor with an editor", {"-editor"}, "$TFT", true, "1", 1, "1", true, ""},
      {"-editor without one shows the page", {"-editor"}, "$TFT", false, "1", -1, "0", true, ""},
      {"-editor wins over -launcher with an editor", {"-editor", "-launcher"}, "$TFT", true, "1", 1, "1", true, ""},
      {"no folder", {}, "", false, "1", -1, "0", false, ""},
      {"a folder gone", {"-play"}, "/nonexistent/wc3", false, "1", -1, "0", false,
       "Your Warcraft III files are no longer in $. Choose the folder again."},
      {"a Reforged folder", {}, "$REFORGED", false, "1", -1, "0", false,
       "$ holds Warcraft III: Reforged. Choose the classic game files (the folder with War3.mpq)."},
      {"a folder of other data the command line asks for", {"-data", "x", "+map", "Demo"}, "$PLAIN", false, "1", 0,
       "0", false, ""},
      {"-editor with a folder of other data and an editor", {"-editor"}, "$PLAIN", true, "1", 1, "0", true, ""},
      {"-editor with a folder of other data and no editor", {"-editor"}, "$PLAIN", false, "1", -1, "0", true,
       "Your Warcraft III files are no longer in $. Choose the folder again."},
      {"the same folder from the configuration", {}, "$PLAIN", false, "1", -1, "0", false,
       "Your Warcraft III files are no longer in $. Choose the folder again."},
  };
  for (const DecideCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = c.data;
    if (data == "$TFT") data = dir / "tft";
    if (data == "$ROC") data = dir / "roc";
    if (data == "$PLAIN") data = dir / "plain";
    if (data == "$REFORGED") data = dir / "reforged";
    Cvar_Set("data", data.c_str());
    Cvar_Set("cl_launcher", c.cl_launcher);
    Cvar_Set("cl_launcher_expansion", "1");
    Cvar_Set("fs_expansion", "0");
    Cvar_Set("dedicated", "0");
    la_editor_present = c.editor ? editor_here : editor_absent;
    std::vector<std::string> args = {"veldmark"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    launcher_switches_t sw;
    char notice[352];
    int result = CL_LauncherDecide(static_cast<int>(argv.size()), argv.data(), &sw, notice, sizeof(notice));
    EXPECT_EQ(result, c.result);
    EXPECT_STREQ(Cvar_String("fs_expansion", ""), c.fs_expansion);
    EXPECT_EQ(sw.editor != 0, c.editor_flag);
    std::string expected = c.notice;
    if (size_t at = expected.find('$'); at != std::string::npos) expected.replace(at, 1, data);
    EXPECT_EQ(notice, expected);
  }
  la_editor_present = CL_EditorPresent;
  Cvar_Set("data", "");
}

// Where a window can be shown, a -data folder with nothing to play leads to
// the setup page with its notice; SDL's drivers that show nothing, and game
// data of someone's own making, go on as the command line asks.
TEST(LauncherDecide, AFolderWithoutTheGameAsksAgainWhereAWindowShows) {
  la_test::InitCore();
  gvn_test::TempDir dir;
  gvn_test::MakeDirs(dir / "empty");
  gvn_test::MakeDirs(dir / "own/Maps");
  la_test::ScopedEnv no_wayland("WAYLAND_DISPLAY", nullptr);
  la_test::ScopedEnv no_game_mode("SteamGamepadUI", nullptr);
  la_test::ScopedEnv no_gamescope("GAMESCOPE_WAYLAND_DISPLAY", nullptr);
  struct Case {
    const char *display, *driver, *folder;
    int result;
  };
  const Case cases[] = {{":99", nullptr, "empty", -1},
                        {":99", "x11", "empty", -1},
                        {":99", "dummy", "empty", 0},
                        {nullptr, "offscreen", "empty", 0},
                        {":99", nullptr, "own", 0}};  // game data of someone's own making
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.display ? c.display : "-") + " " + (c.driver ? c.driver : "-") + " " + c.folder);
    la_test::ScopedEnv display("DISPLAY", c.display);
    la_test::ScopedEnv driver("SDL_VIDEODRIVER", c.driver);
    std::string data = dir / c.folder;
    Cvar_Set("data", data.c_str());
    Cvar_Set("cl_launcher", "1");
    Cvar_Set("dedicated", "0");
    char program[] = "veldmark", data_switch[] = "-data", map_switch[] = "+map", map[] = "Demo";
    char *argv[] = {program, data_switch, data.data(), map_switch, map};
    launcher_switches_t sw;
    char notice[352];
    EXPECT_EQ(CL_LauncherDecide(5, argv, &sw, notice, sizeof(notice)), c.result);
    EXPECT_EQ(std::string(notice),
              c.result < 0 ? "Your Warcraft III files are no longer in " + data + ". Choose the folder again." : "");
  }
  Cvar_Set("data", "");
}

TEST(LauncherDecide, ADedicatedServerNeverSeesThePage) {
  la_test::InitCore();
  Cvar_Set("dedicated", "1");
  Cvar_Set("data", "");
  char program[] = "veldmark", setup_switch[] = "-setup";
  char *argv[] = {program, setup_switch};
  launcher_switches_t sw;
  char notice[352];
  EXPECT_EQ(CL_LauncherDecide(2, argv, &sw, notice, sizeof(notice)), 0);
  // Its three variables are registered all the same.
  for (const char *name : {"cl_launcher", "cl_launcher_expansion", "cl_launcher_music"})
    EXPECT_TRUE(Cvar_Flags(name) & CVAR_ARCHIVE) << name;
  Cvar_Set("dedicated", "0");
}

TEST(LauncherDecide, AScriptedRunNeverWaitsOnThePage) {
  la_test::InitCore();
  Cvar_Set("data", "");
  Cvar_Set("com_frame_limit", "3");
  char program[] = "veldmark";
  char *argv[] = {program};
  launcher_switches_t sw;
  char notice[352];
  EXPECT_EQ(CL_LauncherDecide(1, argv, &sw, notice, sizeof(notice)), 0);
  // "-editor" with the editor beside the program still gets the editor.
  char editor_switch[] = "-editor";
  char *editor_argv[] = {program, editor_switch};
  la_editor_present = editor_here;
  EXPECT_EQ(CL_LauncherDecide(2, editor_argv, &sw, notice, sizeof(notice)), 1);
  la_editor_present = editor_absent;
  EXPECT_EQ(CL_LauncherDecide(2, editor_argv, &sw, notice, sizeof(notice)), 0);
  la_editor_present = CL_EditorPresent;
  Cvar_Set("com_frame_limit", "0");
  EXPECT_EQ(CL_LauncherDecide(1, argv, &sw, notice, sizeof(notice)), -1);
}

TEST(LauncherDecide, DirectSwitchPatterns) {
  for (const char *yes : {"-play", "-data", "-data=", "-data=/x", "+map", "+menu_", "+menu_main", "+load", "-connect",
                          "+connect", "+test"})
    EXPECT_TRUE(CL_LauncherMatchesDirect(yes)) << yes;
  for (const char *no : {"-plays", "+maps", "-datax", "+menu", "-load", "play", "", "-launcher", "-setup", "-editor"})
    EXPECT_FALSE(CL_LauncherMatchesDirect(no)) << no;
}

}  // namespace
