// The search of the usual places over a home folder made for the test: the
// environment's folders first, Wine and launcher prefixes, the home folder,
// a linked duplicate listed once, and the ranking of what was found.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/la_test_kit.h"
#include "launcher/wc3data/wc3data.h"
#include "support/test_support.h"

namespace {

using gvn_test::TempDir;

// The working folder for a scope ("Next to the game" is looked for there).
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string &path) {
    if (getcwd(old_, sizeof(old_)) == nullptr) old_[0] = 0;
    EXPECT_EQ(chdir(path.c_str()), 0);
  }
  ~ScopedCwd() {
    if (old_[0] && chdir(old_) != 0) ADD_FAILURE() << "cannot go back to " << old_;
  }

 private:
  char old_[PATH_MAX];
};

std::string Real(const std::string &path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) ? real : path;
}

TEST(Wc3Find, SearchesTheUsualPlacesAndRanksWhatItFinds) {
  TempDir home, elsewhere, cwd;
  std::string games = home / "Games/Warcraft III";
  la_test::MakeInstall(games, true);
  la_test::MakeInstall(home / ".wine/drive_c/Program Files (x86)/Warcraft III", false);
  std::string proton = home / ".local/share/Steam/steamapps/compatdata/7/pfx/drive_c/Program Files/Warcraft III";
  la_test::MakeInstall(proton, true);
  ASSERT_EQ(symlink(games.c_str(), (home / "Warcraft III Link").c_str()), 0);
  gvn_test::MakeDirs(home / "Downloads/Warcraft Reforged/_retail_");
  gvn_test::MakeDirs(home / "Documents/Warcraft Broken");
  gvn_test::WriteFile(home / "Documents/Warcraft Broken/War3.mpq", "no header here");
  gvn_test::MakeDirs(home / "Games/Empty");
  std::string given = elsewhere / "given";
  la_test::MakeInstall(given, false);
  std::string prefix = elsewhere / "prefix";
  std::string wine = prefix + "/drive_c/Program Files/Warcraft III";
  la_test::MakeInstall(wine, true);

  la_test::ScopedEnv set_home("HOME", home.path().c_str());
  la_test::ScopedEnv set_given("WARCRAFT_III_PATH", given.c_str());
  la_test::ScopedEnv set_prefix("WINEPREFIX", prefix.c_str());
  ScopedCwd in_cwd(cwd.path());
  wc3data_install_t found[16];
  int count = WC3Data_Find(found, 16);

  struct Expected {
    std::string path;
    const char *label;
  };
  // The Frozen Throne first, then the other classic folders, then the rest,
  // each in the order found; the link came before the folder it names.
  const std::vector<Expected> expected = {
      {wine, "Wine prefix"},
      {proton, "Steam (Proton)"},
      {home / "Warcraft III Link", "Home folder"},
      {given, "WARCRAFT_III_PATH"},
      {home / ".wine/drive_c/Program Files (x86)/Warcraft III", "Wine prefix"},
      {home / "Documents/Warcraft Broken", "Home folder"},
      {home / "Downloads/Warcraft Reforged", "Home folder"},
  };
  ASSERT_EQ(count, static_cast<int>(expected.size()));
  for (int i = 0; i < count; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::string(found[i].path), expected[i].path);
    EXPECT_STREQ(found[i].label, expected[i].label);
  }
  EXPECT_TRUE(found[5].note[0]);
  EXPECT_TRUE(found[6].reforged);
  // The real folder behind the link is listed once.
  int same = 0;
  for (int i = 0; i < count; i++) same += Real(found[i].path) == Real(games);
  EXPECT_EQ(same, 1);
}

TEST(Wc3Find, CapacityAndTheWorkingFolder) {
  TempDir home, cwd;
  la_test::MakeInstall(cwd / "Warcraft III", false);
  la_test::MakeInstall(home / "Games/A", true);
  la_test::MakeInstall(home / "Games/B", true);
  la_test::ScopedEnv set_home("HOME", home.path().c_str());
  la_test::ScopedEnv no_given("WARCRAFT_III_PATH", nullptr);
  la_test::ScopedEnv no_prefix("WINEPREFIX", nullptr);
  ScopedCwd in_cwd(cwd.path());
  wc3data_install_t found[16];
  EXPECT_EQ(WC3Data_Find(found, 1), 1);
  EXPECT_EQ(WC3Data_Find(found, 0), 0);
  int count = WC3Data_Find(found, 16);
  ASSERT_EQ(count, 3);
  // Kept by its full path, so the choice holds from any working folder.
  EXPECT_EQ(std::string(found[2].path), Real(cwd / "Warcraft III"));
  EXPECT_STREQ(found[2].label, "Next to the game");
}

TEST(Wc3Find, WithoutHomeOnlyAbsolutePlacesAreSearched) {
  TempDir cwd;
  la_test::ScopedEnv no_home("HOME", nullptr);
  la_test::ScopedEnv no_given("WARCRAFT_III_PATH", nullptr);
  la_test::ScopedEnv relative_prefix("WINEPREFIX", "relative/prefix");
  ScopedCwd in_cwd(cwd.path());
  la_test::MakeInstall(cwd / "relative/prefix/drive_c/Program Files/Warcraft III", false);
  wc3data_install_t found[4];
  EXPECT_EQ(WC3Data_Find(found, 4), 0);
}

TEST(Wc3Find, SamePlaceComparesRealPathsWhenBothResolve) {
  TempDir dir;
  gvn_test::MakeDirs(dir / "a");
  ASSERT_EQ(symlink((dir / "a").c_str(), (dir / "b").c_str()), 0);
  EXPECT_TRUE(WC3Data_SamePlace((dir / "a").c_str(), (dir / "b").c_str()));
  EXPECT_TRUE(WC3Data_SamePlace((dir / "a/").c_str(), (dir / "a").c_str()));
  EXPECT_FALSE(WC3Data_SamePlace((dir / "a").c_str(), (dir / "missing").c_str()));
  EXPECT_TRUE(WC3Data_SamePlace("/no/such/x", "/no/such/x"));
}

TEST(Wc3Find, RankingKeepsTheOrderWithinEachStanding) {
  wc3data_install_t list[5] = {};
  const char *names[5] = {"reforged", "roc1", "tft1", "roc2", "tft2"};
  for (int i = 0; i < 5; i++) snprintf(list[i].path, sizeof(list[i].path), "%s", names[i]);
  list[0].reforged = 1;
  list[1].ok = list[3].ok = 1;
  list[2].ok = list[2].tft = list[4].ok = list[4].tft = 1;
  WC3Data_Rank(list, 5);
  const char *expected[5] = {"tft1", "tft2", "roc1", "roc2", "reforged"};
  for (int i = 0; i < 5; i++) EXPECT_STREQ(list[i].path, expected[i]);
}

}  // namespace
