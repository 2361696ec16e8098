// The first-run setup page: desktop pickers found first in PATH (printing a
// folder, nothing, or absent), the game mode, judging the player's folder,
// focus moves, the rows and the built-in folder browser.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "client/client.h"
#include "launcher/kit/kit.h"
#include "launcher/la_test_kit.h"
#include "launcher/page/la_local.h"
#include "launcher/page/la_theme.h"
#include "support/test_support.h"

namespace {

using gvn_test::TempDir;

class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    la_test::InitCore();
    setup = setup_state_t{};
    browse = browse_state_t{};
    bin_ = home_ / "bin";
    gvn_test::MakeDirs(bin_);
  }
  void TearDown() override {
    CL_SetupClose();
    CL_SkinUnload();
  }
  // A picker of the test's own, first in PATH.
  void Picker(const std::string &name, const std::string &script) {
    std::string path = bin_ + "/" + name;
    ASSERT_TRUE(gvn_test::WriteFile(path, "#!/bin/sh\necho ran >> '" + home_.path() + "/" + name + ".ran'\n" + script));
    chmod(path.c_str(), 0755);
  }
  bool Ran(const std::string &name) { return gvn_test::Exists(home_ / (name + ".ran")); }
  // Opens the page over an empty home folder.
  void Open(bool has_folder = false) {
    la_test::ScopedEnv no_given("WARCRAFT_III_PATH", nullptr);
    la_test::ScopedEnv no_prefix("WINEPREFIX", nullptr);
    CL_SetupOpen("", has_folder);
  }
  TempDir home_;
  std::string bin_;
  la_test::ScopedEnv path_{"PATH", nullptr};
  la_test::ScopedEnv home_env_{"HOME", nullptr};
  la_test::ScopedEnv no_deck_{"SteamGamepadUI", nullptr};
  la_test::ScopedEnv no_gamescope_{"GAMESCOPE_WAYLAND_DISPLAY", nullptr};
  la_test::ScopedEnv desktop_{"XDG_CURRENT_DESKTOP", "KDE"};
};

TEST_F(Setup, APickerThatPrintsAFolderChoosesIt) {
  la_test::MakeInstall(home_ / "Picked Folder", true);
  Picker("kdialog", "printf '%s/\\n' \"$HOME/Picked Folder/\"\n");
  Picker("zenity", "echo /nowhere\n");
  setenv("PATH", bin_.c_str(), 1);
  setenv("HOME", home_.path().c_str(), 1);
  Open();
  EXPECT_EQ(setup.focus, CL_SetupRowCount() + 1) << "nothing found: Choose Folder... has the focus";
  CL_SetupActivate(CL_SetupRowCount() + 1);
  EXPECT_TRUE(Ran("kdialog"));
  EXPECT_FALSE(Ran("zenity")) << "after the first picker that ran, no other";
  wc3data_install_t chosen;
  ASSERT_EQ(CL_SetupState(&chosen), SETUP_CHOSEN);
  EXPECT_EQ(std::string(chosen.path), home_ / "Picked Folder") << "trailing slashes are dropped";
  EXPECT_TRUE(chosen.tft);
  EXPECT_EQ(CL_SetupState(&chosen), SETUP_CLOSED) << "reported once, then closed";
}

TEST_F(Setup, ACancelledPickerChangesNothing) {
  Picker("kdialog", "exit 1\n");
  setenv("PATH", bin_.c_str(), 1);
  setenv("HOME", home_.path().c_str(), 1);
  Open();
  CL_SetupActivate(CL_SetupRowCount() + 1);
  EXPECT_TRUE(Ran("kdialog"));
  EXPECT_FALSE(browse.open) << "a cancelled picker opens no browser";
  EXPECT_EQ(CL_SetupState(nullptr), SETUP_OPEN);
  EXPECT_STREQ(setup.notice, "");
}

TEST_F(Setup, ThePickersAnswerIsOnlyData) {
  // A folder name made to look like shell commands is judged as a name.
  std::string marker = home_ / "pwned";
  Picker("zenity", "echo '/tmp/$(touch " + marker + ")`touch " + marker + "`;touch " + marker + "'\n");
  setenv("PATH", bin_.c_str(), 1);
  setenv("HOME", home_.path().c_str(), 1);
  Open();
  CL_SetupActivate(CL_SetupRowCount() + 1);
  EXPECT_TRUE(Ran("zenity"));
  EXPECT_FALSE(gvn_test::Exists(marker));
  EXPECT_TRUE(setup.notice_error);
  EXPECT_EQ(std::string(setup.notice),
            "There is no War3.mpq in /tmp/$(touch " + marker + ")`touch " + marker + "`;touch " + marker +
                ". Choose the folder that contains War3.mpq, usually \"Warcraft III\" or \"Warcraft III (Legacy)\".");
}

TEST_F(Setup, WithoutPickersTheBrowserOpensAtHome) {
  setenv("PATH", bin_.c_str(), 1);  // holds neither picker
  setenv("HOME", home_.path().c_str(), 1);
  Open();
  CL_SetupActivate(CL_SetupRowCount() + 1);
  ASSERT_TRUE(browse.open);
  EXPECT_EQ(std::string(browse.path), home_.path());
}

TEST_F(Setup, InGameModeTheBrowserOpensDirectly) {
  Picker("kdialog", "echo /somewhere\n");
  setenv("PATH", bin_.c_str(), 1);
  setenv("HOME", home_.path().c_str(), 1);
  setenv("SteamGamepadUI", "1", 1);
  EXPECT_TRUE(CL_SetupGameMode());
  Open();
  CL_SetupActivate(CL_SetupRowCount() + 1);
  EXPECT_FALSE(Ran("kdialog"));
  EXPECT_TRUE(browse.open);
  unsetenv("SteamGamepadUI");
  setenv("XDG_CURRENT_DESKTOP", "gamescope", 1);
  EXPECT_TRUE(CL_SetupGameMode());
  setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
  EXPECT_FALSE(CL_SetupGameMode());
  setenv("GAMESCOPE_WAYLAND_DISPLAY", "", 1);
  EXPECT_TRUE(CL_SetupGameMode());
}

TEST(SetupPickerAnswer, TheFirstLineWithoutTrailingSlashes) {
  struct {
    std::string output;
    const char *folder;  // null: no choice
  } cases[] = {
      {"/games/wc3\n", "/games/wc3"},
      {"/games/wc3///\r\nsecond line\n", "/games/wc3"},
      {"/\n", "/"},
      {"///", "/"},
      {"", nullptr},
      {"\n/games/wc3\n", nullptr},
      {std::string("/a\0b", 4), "/a"},
      {"/with spaces/and 'quotes'\n", "/with spaces/and 'quotes'"},
      {std::string(300, 'x'), nullptr},  // checked below: cut to 255
  };
  for (const auto &c : cases) {
    char folder[256];
    bool chosen = CL_SetupPickerAnswer(c.output.data(), c.output.size(), folder, sizeof(folder));
    if (c.output.size() == 300) {
      EXPECT_TRUE(chosen);
      EXPECT_EQ(strlen(folder), 255u);
      continue;
    }
    EXPECT_EQ(chosen, c.folder != nullptr) << c.output;
    EXPECT_STREQ(folder, c.folder ? c.folder : "") << c.output;
  }
  // A long name is cut between characters.
  std::string long_name = "/" + std::string(253, 'a') + "\xc3\xa9\xc3\xa9";
  char folder[256];
  ASSERT_TRUE(CL_SetupPickerAnswer(long_name.data(), long_name.size(), folder, sizeof(folder)));
  EXPECT_EQ(std::string(folder), "/" + std::string(253, 'a'));
}

TEST_F(Setup, JudgingThePlayersFolder) {
  la_test::MakeInstall(home_ / "good", false);
  gvn_test::MakeDirs(home_ / "reforged/_retail_");
  gvn_test::MakeDirs(home_ / "empty");
  gvn_test::MakeDirs(home_ / "damaged");
  gvn_test::WriteFile(home_ / "damaged/War3.mpq", "not an archive");
  wc3data_install_t record;
  char message[512];
  EXPECT_TRUE(CL_SetupProbeFolder((home_ / "good").c_str(), &record, message, sizeof(message)));
  EXPECT_STREQ(message, "");
  // The War3.mpq file itself picks its folder.
  EXPECT_TRUE(CL_SetupProbeFolder((home_ / "good/War3.mpq").c_str(), &record, message, sizeof(message)));
  EXPECT_EQ(std::string(record.path), home_ / "good");
  EXPECT_FALSE(CL_SetupProbeFolder((home_ / "reforged").c_str(), &record, message, sizeof(message)));
  EXPECT_STREQ(message,
               "That is Warcraft III: Reforged. Gorvane needs the classic files: in Battle.net, install the classic "
               "(Legacy) version, then choose the folder with War3.mpq.");
  EXPECT_FALSE(CL_SetupProbeFolder((home_ / "empty").c_str(), &record, message, sizeof(message)));
  EXPECT_EQ(std::string(message), "There is no War3.mpq in " + (home_ / "empty") +
                                      ". Choose the folder that contains War3.mpq, usually \"Warcraft III\" or "
                                      "\"Warcraft III (Legacy)\".");
  // A damaged War3.mpq is named as damaged, not as missing.
  EXPECT_FALSE(CL_SetupProbeFolder((home_ / "damaged").c_str(), &record, message, sizeof(message)));
  EXPECT_STREQ(message, "War3.mpq is damaged (no MPQ header): copy the folder again.");
  EXPECT_FALSE(CL_SetupProbeFolder((home_ / "damaged/War3.mpq").c_str(), &record, message, sizeof(message)));
  EXPECT_STREQ(message, "War3.mpq is damaged (no MPQ header): copy the folder again.");
}

TEST_F(Setup, RowsButtonsAndFocus) {
  setenv("HOME", home_.path().c_str(), 1);
  for (const char *name : {"A", "B", "C", "D", "E", "F"}) la_test::MakeInstall(home_ / (std::string("Games/") + name), false);
  Open(true);
  ASSERT_EQ(setup.count, 6u);
  ASSERT_EQ(CL_SetupRowCount(), 5);
  EXPECT_EQ(setup.focus, 0);
  EXPECT_EQ(setup.selected, 0);
  struct {
    int dx, dy, focus, selected;
  } moves[] = {
      {0, 1, 1, 1},   {0, 1, 2, 2},  {0, 1, 3, 3},  {0, 1, 4, 4},   {0, 1, 5, 4},  // below the rows: Select
      {1, 0, 6, 4},   {1, 0, 7, 4},  {1, 0, 8, 4},  {1, 0, 5, 4},   {-1, 0, 8, 4},  // the buttons cycle
      {0, -1, 4, 4},  {0, -1, 3, 3}, {-1, 0, 5, 3}, {0, 1, 5, 3},   {0, -1, 4, 4},
      {1, 0, 6, 4},   {0, -1, 4, 4}, {0, -1, 3, 3}, {0, -1, 2, 2},  {0, -1, 1, 1},
      {0, -1, 0, 0},  {0, -1, 0, 0},
  };
  for (const auto &m : moves) {
    CL_SetupMove(m.dx, m.dy);
    EXPECT_EQ(setup.focus, m.focus) << m.dx << "," << m.dy;
    EXPECT_EQ(setup.selected, m.selected);
  }
  // Back closes without a result when the launcher has a folder.
  CL_SetupActivate(CL_SetupRowCount() + 3);
  EXPECT_EQ(CL_SetupState(nullptr), SETUP_CLOSED);
  // Without one it is Quit.
  Open(false);
  CL_SetupActivate(CL_SetupRowCount() + 3);
  EXPECT_EQ(CL_SetupState(nullptr), SETUP_QUIT);
  // Search Again says how it went.
  Open(false);
  CL_SetupRescan();
  EXPECT_STREQ(setup.notice, "Search finished.");
  EXPECT_FALSE(setup.notice_error);
}

TEST_F(Setup, SixFoldersShowFiveRowsAndOneMore) {
  setenv("HOME", home_.path().c_str(), 1);
  for (const char *name : {"A", "B", "C", "D", "E", "F"}) la_test::MakeInstall(home_ / (std::string("Games/") + name), true);
  la_test::StartRenderer(1280, 720);
  Open(false);
  std::string log = la_test::Join(la_test::Record([] {
    re.BeginFrame();
    ASSERT_TRUE(CL_SetupLayout(re.DrawableSize()));
    EXPECT_TRUE(CL_SetupDrawPage());
    re.EndFrame();
  }));
  EXPECT_NE(log.find("\"and 1 more\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"Select Warcraft III\""), std::string::npos);
  size_t rows = 0;
  const std::string row_text = "\"Reign of Chaos + The Frozen Throne (1.27 or older)\"";
  for (size_t at = log.find(row_text); at != std::string::npos;
       at = log.find(row_text, at + 1))
    rows++;
  EXPECT_EQ(rows, 5u);
  for (int i = 0; i < 5; i++) EXPECT_GT(setup.rows[i].w, 0.0f) << i;
  EXPECT_EQ(CL_SetupHit(setup.rows[2].x + 0.01f, setup.rows[2].y + 0.01f), 2);
  EXPECT_EQ(CL_SetupHit(setup.buttons[3].x + 0.01f, setup.buttons[3].y + 0.01f), 8);
  EXPECT_EQ(CL_SetupHit(0, 0), -1);
}

TEST_F(Setup, TheBrowserListsFoldersOnly) {
  std::string top = home_ / "top";
  la_test::MakeInstall(top + "/warcraft", false);
  gvn_test::MakeDirs(top + "/Beta");
  gvn_test::MakeDirs(top + "/alpha");
  gvn_test::MakeDirs(top + "/.hidden");
  gvn_test::MakeDirs(top + "/" + std::string(96, 'n'));
  gvn_test::MakeDirs(top + "/Reforged/_retail_");
  gvn_test::WriteFile(top + "/file.txt", "x");
  ASSERT_EQ(symlink((top + "/alpha").c_str(), (top + "/linked").c_str()), 0);
  CL_BrowseOpen((top + "/").c_str());
  ASSERT_TRUE(browse.open);
  EXPECT_EQ(std::string(browse.path), top);
  std::vector<std::string> names(browse.entries, browse.entries + browse.count);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "linked", "Reforged", "warcraft"}));
  EXPECT_TRUE(browse.reforged[3]);
  EXPECT_TRUE(browse.warcraft[4]);
  EXPECT_FALSE(browse.current_warcraft);
  EXPECT_EQ(browse.focus, 1);
  // Into the Warcraft III folder: Use This Folder has the focus.
  CL_BrowseActivate(5);
  EXPECT_EQ(std::string(browse.path), top + "/warcraft");
  EXPECT_TRUE(browse.current_warcraft);
  EXPECT_EQ(browse.focus, static_cast<int>(browse.count) + 1);
  // Up, and the moves.
  CL_BrowseUp();
  EXPECT_EQ(std::string(browse.path), top);
  browse.focus = 5;
  CL_BrowseMove(0, 1);
  EXPECT_EQ(browse.focus, 6);  // the first button
  CL_BrowseMove(-1, 0);
  EXPECT_EQ(browse.focus, 9);  // cycles to Back
  CL_BrowseMove(0, -1);
  EXPECT_EQ(browse.focus, 5);  // the last entry
  CL_BrowseMove(0, -9);
  EXPECT_EQ(browse.focus, 0);
  CL_BrowseMove(1, 0);
  EXPECT_EQ(browse.focus, 7);  // right from the list: the second button
  // Use This Folder does nothing where there is no Warcraft III.
  CL_BrowseActivate(6);
  EXPECT_TRUE(browse.open);
  // The root, a folder that cannot be read, and Back.
  CL_BrowseOpen("");
  EXPECT_EQ(std::string(browse.path), "/");
  CL_BrowseUp();
  EXPECT_EQ(std::string(browse.path), "/");
  CL_BrowseOpen("/nonexistent/folder");
  EXPECT_EQ(browse.count, 0u);
  EXPECT_EQ(browse.focus, 0);
  CL_BrowseActivate(4);
  EXPECT_FALSE(browse.open);
}

TEST_F(Setup, UsingTheBrowsersFolderChoosesIt) {
  la_test::MakeInstall(home_ / "wc3", true);
  setenv("HOME", home_.path().c_str(), 1);
  Open(false);
  CL_BrowseOpen((home_ / "wc3").c_str());
  CL_BrowseActivate(static_cast<int>(browse.count) + 1);
  EXPECT_FALSE(browse.open);
  wc3data_install_t chosen;
  ASSERT_EQ(CL_SetupState(&chosen), SETUP_CHOSEN);
  EXPECT_EQ(std::string(chosen.path), home_ / "wc3");
}

}  // namespace
