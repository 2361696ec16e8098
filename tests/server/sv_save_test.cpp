// Saved games with the real stand-in game and the script runtime: a game
// saved mid-script and loaded after the server stopped goes on exactly as
// it would have; a save with any one byte changed is refused and the
// running game stays as it was; a save the game cannot read restarts the
// map; a failed write keeps the old save; saves a script asks for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "jh_savefile.h"
#include "server/sv_counting_script.h"
#include "server/sv_e2e_fixture.h"
#include "support/core_init.h"
#include "support/test_support.h"

namespace {

const char kMagic[8] = {'G', 'V', 'N', 'G', 'S', 'A', 'V', 'E'};

class SavedGames : public ::testing::Test {
 protected:
  void SetUp() override {
    gvn_test::InitCore();
    Cvar_Set("dedicated", "1");
    Cvar_Set("game_port", va("%u", gvn_test::FreeUdpPort()));
    NET_Init();
    MakeMap("Run", sv_test::kCountingScript);
    ASSERT_TRUE(FS_SetHomeDirectory(home_.path().c_str()));
    FS_AddGameDirectory(data_.path().c_str());
    SV_SetGameEntry(nullptr);
    SV_Init();
  }
  void TearDown() override {
    SV_Shutdown();
    NET_Shutdown();
    Cvar_Set("dedicated", "0");
    FS_ResetScriptSaveScope();
    FS_Shutdown();
  }

  void MakeMap(const std::string &name, const std::string &script) {
    gvn_test::MakeDirs(data_ / "Maps");
    sv_test::make_script_map(data_ / ("Maps/" + name + ".w3x"), script);
  }
  // Game frames of 100 ms; what the script printed meanwhile.
  static std::string Run(int frames) {
    testing::internal::CaptureStdout();
    for (int i = 0; i < frames; i++) SV_Frame(100);
    return testing::internal::GetCapturedStdout();
  }
  std::string SavePath(const std::string &name) const { return home_.path() + "/saves/" + name + ".sav"; }
  std::string SaveBytes(const std::string &name) const {
    std::string bytes;
    EXPECT_TRUE(gvn_test::ReadFile(SavePath(name), &bytes));
    return bytes;
  }
  void Start() {
    SV_Map("Maps\\Run.w3x");
    ASSERT_EQ(sv.state, SS_GAME);
  }

  gvn_test::TempDir home_, data_;
};

TEST_F(SavedGames, ALoadedGameGoesOnExactlyWhereItWasSaved) {
  Start();
  std::string before = Run(25);
  EXPECT_NE(before.find("tick 5\n"), std::string::npos) << before;
  ASSERT_TRUE(SV_SaveNamed("mid"));
  std::string continued = Run(12);
  ASSERT_NE(continued.find("tick"), std::string::npos);
  // Quit, and start again from nothing.
  SV_Shutdown();
  SV_Init();
  char map[256];
  ASSERT_TRUE(SV_GetSaveMap("mid", map, sizeof(map)));
  EXPECT_EQ(std::string(map), "Maps\\Run.w3x");
  testing::internal::CaptureStdout();
  ASSERT_TRUE(SV_LoadGame("mid", map));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Game loaded: mid"), std::string::npos);
  std::string resumed = Run(12);
  EXPECT_EQ(resumed, continued);
  EXPECT_EQ(resumed.find("tick 1\n"), std::string::npos);
  // The unit of the save is there, in the edict it had.
  EXPECT_EQ(SV_NumEdicts(), 30);
}

TEST_F(SavedGames, ASaveWithAnyByteChangedIsRefusedAndTheGameStaysAsItWas) {
  Start();
  Run(15);
  ASSERT_TRUE(SV_SaveNamed("whole"));
  std::string whole = SaveBytes("whole");
  ASSERT_GT(whole.size(), 100u);
  std::string path = SavePath("flip");
  testing::internal::CaptureStderr();
  size_t refused = 0;
  for (size_t i = 0; i < whole.size(); i++) {
    std::string copy = whole;
    copy[i] = static_cast<char>(copy[i] ^ (i % 2 ? 0x80 : 0x01));
    ASSERT_TRUE(gvn_test::WriteFile(path, copy));
    char map[256];
    bool known = SV_GetSaveMap("flip", map, sizeof(map));
    bool read = ge->ReadGame(path.c_str());
    if (!known && !read) refused++;
  }
  // Cut short and lengthened copies too.
  for (std::string copy : {whole.substr(0, whole.size() - 1), whole + "x", std::string()}) {
    ASSERT_TRUE(gvn_test::WriteFile(path, copy));
    if (!ge->ReadGame(path.c_str())) refused++;
  }
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(refused, whole.size() + 3);
  EXPECT_NE(log.find("G_ReadGame: " + path + " is damaged (its checksum does not match)"), std::string::npos);
  // Nothing of any copy got in: a save now is the same file.
  ASSERT_TRUE(SV_SaveNamed("after"));
  EXPECT_TRUE(SaveBytes("after") == whole);
}

TEST_F(SavedGames, ASaveTheGameCannotReadRestartsTheMap) {
  MakeMap("Two", std::string(sv_test::kCountingScript) + "function Extra takes nothing returns nothing\nendfunction\n");
  Start();
  Run(15);
  ASSERT_TRUE(SV_SaveNamed("mid"));
  std::string file = SaveBytes("mid");
  std::string_view view;
  ASSERT_EQ(jh_save_unframe(kMagic, 2, file, &view), JH_SAVE_OK);
  std::string payload(view);
  // Whole files whose contents do not fit: the state of another script,
  // and a game state cut off after the map's name.
  std::string other_map = payload;
  std::string run = "Maps\\Run.w3x", two = "Maps\\Two.w3x";
  other_map.replace(4, run.size(), two);
  std::string cut = payload.substr(0, 4 + run.size() + 6);
  struct case_t {
    const char *name;
    std::string payload, map, line;
  } cases[] = {
      {"other", other_map, two, "the script state cannot be restored"},
      {"cut", cut, run, "is damaged (its game state)"},
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(gvn_test::WriteFile(SavePath(c.name), jh_save_frame(kMagic, 2, c.payload)));
    char map[256];
    ASSERT_TRUE(SV_GetSaveMap(c.name, map, sizeof(map)));
    EXPECT_EQ(std::string(map), c.map);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SV_LoadGame(c.name, map));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_NE(log.find("load: failed to read " + SavePath(c.name) + "; restoring map baseline"), std::string::npos);
    ASSERT_EQ(sv.state, SS_GAME);
    EXPECT_EQ(std::string(sv.configstrings[CS_MAP]), c.map);
    // The map starts afresh.
    EXPECT_NE(Run(6).find("tick 1\n"), std::string::npos);
  }
}

TEST_F(SavedGames, AFailedWriteKeepsTheOldSave) {
  Start();
  Run(5);
  ASSERT_TRUE(SV_SaveNamed("keep"));
  std::string old = SaveBytes("keep");
  Run(5);
  ASSERT_EQ(mkdir((SavePath("keep") + ".tmp").c_str(), 0700), 0);  // the new file cannot be made
  testing::internal::CaptureStderr();
  EXPECT_FALSE(SV_SaveNamed("keep"));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("G_WriteGame: cannot write " + SavePath("keep")), std::string::npos) << log;
  EXPECT_NE(log.find("save: failed to write " + SavePath("keep")), std::string::npos);
  EXPECT_TRUE(SaveBytes("keep") == old);
  rmdir((SavePath("keep") + ".tmp").c_str());
  EXPECT_TRUE(SV_SaveNamed("keep"));
  EXPECT_FALSE(SaveBytes("keep") == old);
  EXPECT_FALSE(gvn_test::Exists(SavePath("keep") + ".tmp"));
}

// A per-user folder that cannot be written is still read: its saves load.
// A save is refused with a line to the players, and nothing is written
// anywhere else (the installation's folder least of all).
TEST_F(SavedGames, AReadOnlyUserFolderStillLoadsItsSavesAndRefusesNewOnes) {
  Start();
  Run(5);
  ASSERT_TRUE(SV_SaveNamed("s1"));
  std::string install = std::string(FS_BasePath()) + "/vidavazo-3/saves";
  std::string report = gvn_test::InReadOnlyFolder(home_.path(), [&]() -> std::string {
    std::string r;
    if (!FS_SetHomeDirectory(home_.path().c_str())) return "the read-only folder is refused\n";
    if (std::string(FS_HomePath()) != home_.path()) r += "another per-user folder\n";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool saved = SV_SaveNamed("s2");
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    if (saved) r += "s2 saved\n";
    // Nobody is in this game to hear it: the log says why (the players'
    // line is the sessions' tests' concern).
    if (err.find("save: failed to write") == std::string::npos || err.find("G_WriteGame: cannot write") == std::string::npos)
      r += "no reason in the log: " + out + err + "\n";
    if (gvn_test::Exists(SavePath("s2")) || gvn_test::Exists(install + "/s2.sav")) r += "s2 written\n";
    char map[256];
    if (!SV_GetSaveMap("s1", map, sizeof(map))) return r + "s1 has no map\n";
    testing::internal::CaptureStdout();
    bool loaded = SV_LoadGame("s1", map);
    out = testing::internal::GetCapturedStdout();
    if (!loaded || out.find("Game loaded: s1") == std::string::npos) r += "s1 does not load: " + out + "\n";
    return r.empty() ? "ok" : r;
  });
  if (report == "skip") GTEST_SKIP() << "no read-only folder can be made here";
  EXPECT_EQ(report, "ok");
}

TEST_F(SavedGames, AScriptMaySaveButOnlyUnderAPlainName) {
  MakeMap("Saver",
          "function main takes nothing returns nothing\n"
          "    call TriggerSleepAction(0.2)\n"
          "    call SaveGame(\"../outside\")\n"
          "    call TriggerSleepAction(0.2)\n"
          "    call SaveGame(\"scripted\")\n"
          "endfunction\n");
  SV_Map("Maps\\Saver.w3x");
  ASSERT_EQ(sv.state, SS_GAME);
  testing::internal::CaptureStderr();
  std::string out = Run(6);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("save: invalid save name"), std::string::npos) << log;
  EXPECT_NE(out.find("Game saved: scripted"), std::string::npos) << out;
  EXPECT_TRUE(gvn_test::Exists(SavePath("scripted")));
  EXPECT_FALSE(gvn_test::Exists(home_.path() + "/outside.sav"));
  char map[256];
  ASSERT_TRUE(SV_GetSaveMap("scripted", map, sizeof(map)));
  EXPECT_EQ(std::string(map), "Maps\\Saver.w3x");
}

}  // namespace
