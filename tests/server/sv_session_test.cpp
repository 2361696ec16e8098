// Session requests of the game and their transitions, and the server's
// side of saves (paths, names, the notifications around a save, a load
// that restarts the map) with a sentinel game module.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

#include <string>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "server/sv_fixture.h"
#include "support/test_support.h"

namespace sv_test {
namespace {

class Sessions : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    gvn_test::MakeDirs(data_ / "Maps");
    gvn_test::WriteFile(data_ / "Maps/Other.w3x", "x");
    gvn_test::WriteFile(data_ / "Maps/Test.w3x", "x");
    FS_AddGameDirectory(data_.path().c_str());
    ASSERT_TRUE(FS_SetHomeDirectory(home_.path().c_str()));
  }
  void TearDown() override {
    ServerTest::TearDown();
    Cvar_Set("dedicated", "0");
    FS_ResetScriptSaveScope();
    FS_Shutdown();
  }
  // The save slots of the sentinel: saves hold the map's name.
  void WithSaves() {
    game.write_game = [this](const char *path) {
      written.push_back(path);
      if (!write_ok) errno = write_errno;
      return write_ok && gvn_test::WriteFile(path, "Maps\\Test.w3x");
    };
    game.read_game = [this](const char *) { return read_ok; };
    game.save_identity = [](const char *path, char *out, size_t size) {
      std::string text;
      if (!gvn_test::ReadFile(path, &text) || text.size() >= size) return false;
      snprintf(out, size, "%s", text.c_str());
      return true;
    };
    game.save_event = [this](int phase, const char *) { return phase != 0 || !veto; };
  }
  std::string Saves() const { return home_.path() + "/saves"; }

  gvn_test::TempDir data_, home_;
  std::vector<std::string> written;
  bool write_ok = true, read_ok = true, veto = false;
  int write_errno = 0;  // what a failed write leaves in errno
};

TEST_F(Sessions, RequestsAreCheckedByKindAndOnlyTheGoodOnesStored) {
  std::string long_name(256, 'a');
  struct case_t {
    uint32_t kind;
    std::string name;
    bool dedicated;
    const char *stored;  // null: refused
  } cases[] = {
      {SESSION_NEW_MAP, "Other", false, "Maps\\Other.w3x"},
      {SESSION_MAP, "Other", true, "Maps\\Other.w3x"},
      {SESSION_MAP, "Missing", false, nullptr},
      {SESSION_MAP, "", false, nullptr},
      {SESSION_MENU, "menu_main", false, "menu_main"},
      {SESSION_MENU, "menu_2nd_try", false, "menu_2nd_try"},
      {SESSION_MENU, "menu_Main", false, nullptr},
      {SESSION_MENU, "menu_", false, nullptr},
      {SESSION_MENU, "main", false, nullptr},
      {SESSION_MENU, "menu_main", true, nullptr},
      {SESSION_LOAD_GAME, "slot1", false, "slot1"},
      {SESSION_LOAD_GAME, "../slot1", false, nullptr},
      {SESSION_LOAD_GAME, "a\\b", false, nullptr},
      {SESSION_LOAD_GAME, "", false, nullptr},
      {SESSION_LOAD_GAME, "slot1", true, nullptr},
      {SESSION_LOAD_GAME, long_name, false, nullptr},
      {SESSION_LOAD_SCRIPT_GAME, "Blizzard/Zones/Start", true, "Blizzard/Zones/Start"},
      {SESSION_LOAD_SCRIPT_GAME, "", false, nullptr},
      {SESSION_LOAD_SCRIPT_GAME, long_name, false, nullptr},
      {0, "x", false, nullptr},
      {9, "x", false, nullptr},
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.name + (c.dedicated ? " dedicated" : ""));
    Cvar_Set("dedicated", c.dedicated ? "1" : "0");
    SV_ClearSessionRequests();
    PF_RequestSession(c.kind, c.name.c_str());
    session_request_t taken{};
    ASSERT_EQ(SV_TakeSessionTransition(&taken), c.stored != nullptr);
    if (c.stored) {
      EXPECT_EQ(taken.kind, c.kind);
      EXPECT_EQ(std::string(taken.name), c.stored);
    }
    EXPECT_FALSE(SV_TakeSessionTransition(&taken));  // taking clears it
  }
}

TEST_F(Sessions, ALaterTransitionReplacesTheOneWaiting) {
  testing::internal::CaptureStderr();
  PF_RequestSession(SESSION_MAP, "Other");
  PF_RequestSession(SESSION_NEW_MAP, "Test");
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("SV_RequestSession: replacing pending transition 2 with 1"), std::string::npos) << log;
  session_request_t taken{};
  ASSERT_TRUE(SV_TakeSessionTransition(&taken));
  EXPECT_EQ(taken.kind, SESSION_NEW_MAP);
  EXPECT_EQ(std::string(taken.name), "Maps\\Test.w3x");
}

TEST_F(Sessions, PresentationsQueueUpToSixteenOldestFirst) {
  testing::internal::CaptureStderr();
  for (int i = 0; i < 17; i++)
    PF_RequestSession(i % 2 ? SESSION_MODEL_CINEMATIC : SESSION_MOVIE, ("movie" + std::to_string(i)).c_str());
  PF_RequestSession(SESSION_MOVIE, "");
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("SV_RequestSession: local presentation queue full"), std::string::npos);
  EXPECT_EQ(sv_session_presentation_count, 16u);
  session_request_t taken{};
  EXPECT_FALSE(SV_TakeSessionTransition(&taken));  // presentations are not transitions
  for (int i = 0; i < 16; i++) {
    ASSERT_TRUE(SV_TakeSessionPresentation(&taken));
    EXPECT_EQ(std::string(taken.name), "movie" + std::to_string(i));
    EXPECT_EQ(taken.kind, i % 2 ? SESSION_MODEL_CINEMATIC : SESSION_MOVIE);
  }
  EXPECT_FALSE(SV_TakeSessionPresentation(&taken));
  // A dedicated server shows nothing; a shutdown forgets what waits.
  Cvar_Set("dedicated", "1");
  PF_RequestSession(SESSION_MOVIE, "intro");
  EXPECT_EQ(sv_session_presentation_count, 0u);
  Cvar_Set("dedicated", "0");
  PF_RequestSession(SESSION_MOVIE, "intro");
  PF_RequestSession(SESSION_MENU, "menu_main");
  SV_Shutdown();
  EXPECT_EQ(sv_session_presentation_count, 0u);
  EXPECT_FALSE(SV_TakeSessionTransition(&taken));
}

TEST_F(Sessions, TransitionsStartMapsOrStopTheServer) {
  StartMap();
  static std::vector<std::string> prepared;
  prepared.clear();
  session_request_t map{SESSION_MAP, "Maps\\Other.w3x"};
  EXPECT_TRUE(SV_ExecuteSessionTransition(&map, [](const char *m) { prepared.push_back(m); }));
  EXPECT_EQ(std::string(sv.configstrings[CS_MAP]), "Maps\\Other.w3x");
  EXPECT_EQ(prepared, std::vector<std::string>{"Maps\\Other.w3x"});
  session_request_t menu{SESSION_MENU, "menu_main"};
  EXPECT_TRUE(SV_ExecuteSessionTransition(&menu, nullptr));
  EXPECT_EQ(sv.state, SS_DEAD);
  session_request_t other{SESSION_MOVIE, "intro"};
  EXPECT_FALSE(SV_ExecuteSessionTransition(&other, nullptr));
  game.spawn_ok = false;
  EXPECT_FALSE(SV_ExecuteSessionTransition(&map, nullptr));
}

TEST_F(Sessions, ADedicatedServerRunsTransitionsItself) {
  Cvar_Set("dedicated", "1");
  Cvar_Set("game_port", va("%u", gvn_test::FreeUdpPort()));
  StartMap();
  PF_RequestSession(SESSION_MAP, "Other");
  SV_Frame(100);
  EXPECT_EQ(std::string(sv.configstrings[CS_MAP]), "Maps\\Other.w3x");
  session_request_t taken{};
  EXPECT_FALSE(SV_TakeSessionTransition(&taken));
}

TEST_F(Sessions, ASaveIsBracketedByTheGamesNotices) {
  WithSaves();
  PF_RequestSession(SESSION_SAVE, "early");  // no game yet: nothing happens
  EXPECT_TRUE(written.empty());
  StartMap();
  game.calls.clear();
  PF_RequestSession(SESSION_SAVE, "first");
  EXPECT_EQ(game.Sequence(), "SaveEvent0 WriteGame SaveEvent1");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0], Saves() + "/first.sav");
  // The game may refuse, and a write may fail: no "saved" notice then.
  struct case_t {
    bool veto, write_ok;
    const char *sequence;
  } cases[] = {{true, true, "SaveEvent0"}, {false, false, "SaveEvent0 WriteGame"}};
  for (const case_t &c : cases) {
    veto = c.veto;
    write_ok = c.write_ok;
    game.calls.clear();
    testing::internal::CaptureStderr();
    Cmd_ExecuteString("save second");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(game.Sequence(), c.sequence);
    EXPECT_NE(log.find("save: failed to write " + Saves() + "/second.sav"), std::string::npos) << log;
  }
  EXPECT_FALSE(gvn_test::Exists(Saves() + "/second.sav"));
}

// A save that fails is told to whoever asked: the host's console to the
// host's own player, the game's own request to every player.
TEST_F(Sessions, AFailedSaveIsToldToWhoAskedForIt) {
  WithSaves();
  OpenServerPort();
  StartMap();
  Peer local(false), remote(true);
  SignOn(&local);
  remote.Connect();
  Frames(1, 0, {&local, &remote});
  SignOn(&remote);
  write_ok = false;
  auto told = [](Peer &peer) {
    size_t count = 0;
    for (const std::string &line : peer.state().console)
      count += line == "Game not saved: full (the file could not be written)";
    return count;
  };
  testing::internal::CaptureStderr();
  Cmd_ExecuteString("save full");
  Frames(1, 100, {&local, &remote});
  EXPECT_EQ(told(local), 1u);
  EXPECT_EQ(told(remote), 0u);
  PF_RequestSession(SESSION_SAVE, "full");
  Frames(1, 100, {&local, &remote});
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(told(local), 2u);
  EXPECT_EQ(told(remote), 1u);
  // A write that names its reason is told with it.
  write_errno = ENOSPC;
  Cmd_ExecuteString("save full");
  Frames(1, 100, {&local, &remote});
  std::string reason = std::string("Game not saved: full (the file could not be written: ") + strerror(ENOSPC) + ")";
  EXPECT_EQ(std::count(local.state().console.begin(), local.state().console.end(), reason), 1);
}

TEST_F(Sessions, SaveNamesAreSingleFileNamesWhoeverGivesThem) {
  WithSaves();
  StartMap();
  ASSERT_TRUE(SV_SaveNamed("good"));
  const char *names[] = {"../escape", "/tmp/gvn-escape", "a/b", "a\\b", "..", ".", ""};
  for (const char *name : names) {
    SCOPED_TRACE(name);
    written.clear();
    testing::internal::CaptureStderr();
    Cmd_ExecuteString(va("save \"%s\"", name));
    PF_RequestSession(SESSION_SAVE, name);
    Cmd_ExecuteString(va("load \"%s\"", name));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(written.empty());
    size_t count = 0;
    for (size_t at = log.find("save: invalid save name"); at != std::string::npos;
         at = log.find("save: invalid save name", at + 1))
      count++;
    EXPECT_EQ(count, 3u) << log;
  }
  EXPECT_FALSE(gvn_test::Exists("/tmp/gvn-escape.sav"));
  EXPECT_FALSE(gvn_test::Exists(home_.path() + "/escape.sav"));
  testing::internal::CaptureStderr();
  Cmd_ExecuteString("save");
  Cmd_ExecuteString("save a b");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("usage: save <name>"), std::string::npos);
}

// A new save's name must make a file people can tell apart and open; a
// name refused says why.
TEST_F(Sessions, ASaveNameThatWouldMakeAnOddFileIsRefusedWithTheReason) {
  WithSaves();
  StartMap();
  struct case_t {
    std::string name;
    const char *why;
  } cases[] = {
      {" ", "the name is blank"},
      {"   ", "the name is blank"},
      {"tail ", "the name ends in a space or a dot"},
      {"tail.", "the name ends in a space or a dot"},
      {std::string(256, 'a'), "the name is longer than 255 characters"},
      {std::string(FS_SAVE_FILE_NAME_MAX - 3, 'b'), "the name is longer than 213 characters"},
      {std::string(FS_SAVE_FILE_NAME_MAX - 3, 'b') + ".sav", "the name is longer than 217 characters"},
      {"tab\tx", "the name holds a control character or bytes that are no text"},
      {"escape\x1b[2J", "the name holds a control character or bytes that are no text"},
      {"turned \xe2\x80\xae", "the name holds a control character or bytes that are no text"},
      {"cut \xc3", "the name holds a control character or bytes that are no text"},
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(c.name);
    written.clear();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SV_SaveNamed(c.name.c_str()));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(written.empty());
    EXPECT_NE(log.find(std::string("save: ") + c.why + "\n"), std::string::npos) << log;
  }
  EXPECT_TRUE(SV_SaveNamed("mid dle.x"));  // spaces and dots inside are fine
  EXPECT_TRUE(gvn_test::Exists(Saves() + "/mid dle.x.sav"));
  // The save folder's own length counts too.
  std::string deep = home_.path() + "/" + std::string(60, 'd');
  gvn_test::MakeDirs(deep);
  ASSERT_TRUE(FS_SetHomeDirectory(deep.c_str()));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(SV_SaveNamed(std::string(FS_SAVE_FILE_NAME_MAX - 4, 'c').c_str()));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("save: the name is too long for the save folder\n"), std::string::npos) << log;
}

// A save that has no campaign storage to bind says nothing of it, whatever
// its name; one with storage binds it under any name a save takes.
TEST_F(Sessions, EveryNameASaveTakesIsBoundOrHasNothingToBind) {
  WithSaves();
  StartMap();
  const std::string names[] = {"con", "a+b", "x(1)", "\xc3\xa9t\xc3\xa9", "kept.sav", std::string(200, 'n')};
  for (bool stored : {false, true}) {
    for (const std::string &name : names) {
      SCOPED_TRACE(name + (stored ? " with storage" : ""));
      if (stored) {
        char path[256];
        ASSERT_TRUE(FS_ScriptSavePath("zone", path, sizeof(path)));
        ASSERT_TRUE(gvn_test::WriteFile(path, "zone data"));
      }
      testing::internal::CaptureStderr();
      EXPECT_TRUE(SV_SaveNamed(name.c_str()));
      std::string log = testing::internal::GetCapturedStderr();
      EXPECT_EQ(log, "") << log;
      std::string file = name + (name.size() > 4 && name.compare(name.size() - 4, 4, ".sav") == 0 ? "" : ".sav");
      EXPECT_EQ(gvn_test::Exists(Saves() + "/script/bindings/" + file + ".scope"), stored);
    }
  }
}

TEST_F(Sessions, ALoadRestartsTheMapAndAFailedReadRestartsItAgain) {
  WithSaves();
  StartMap("Maps\\Other.w3x");
  ASSERT_TRUE(SV_SaveNamed("slot"));
  char map[256];
  ASSERT_TRUE(SV_GetSaveMap("slot", map, sizeof(map)));
  EXPECT_EQ(std::string(map), "Maps\\Test.w3x");
  game.calls.clear();
  EXPECT_TRUE(SV_LoadGame("slot", map));
  EXPECT_EQ(game.Sequence(), "LoadingPresentation SpawnMap ReadGame SaveEvent2");
  EXPECT_EQ(std::string(sv.configstrings[CS_MAP]), "Maps\\Test.w3x");

  read_ok = false;
  game.calls.clear();
  testing::internal::CaptureStderr();
  session_request_t load{SESSION_LOAD_GAME, "slot"};
  EXPECT_FALSE(SV_ExecuteSessionTransition(&load, nullptr));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(game.Sequence(), "SaveMapIdentity LoadingPresentation SpawnMap ReadGame LoadingPresentation SpawnMap");
  EXPECT_NE(log.find("load: failed to read " + Saves() + "/slot.sav; restoring map baseline"), std::string::npos);
  EXPECT_EQ(sv.state, SS_GAME);

  // A save without a map identity changes nothing.
  gvn_test::WriteFile(Saves() + "/blank.sav", "");
  game.calls.clear();
  testing::internal::CaptureStderr();
  Cmd_ExecuteString("load blank");
  log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(game.Sequence(), "SaveMapIdentity");
  EXPECT_NE(log.find("load: save blank has no readable map identity"), std::string::npos);
  EXPECT_EQ(sv.state, SS_GAME);
}

TEST_F(Sessions, ScriptSavesLoadOnlyOntoTheirOwnMap) {
  WithSaves();
  char path[256];
  ASSERT_TRUE(FS_ScriptSavePath("Start", path, sizeof(path)));
  gvn_test::WriteFile(path, "Maps\\Test.w3x");
  char map[256];
  ASSERT_TRUE(SV_GetScriptSaveMap("Start", map, sizeof(map)));
  EXPECT_EQ(std::string(map), "Maps\\Test.w3x");
  EXPECT_FALSE(SV_LoadScriptGame("Start", "Maps\\Other.w3x"));
  game.calls.clear();
  session_request_t load{SESSION_LOAD_SCRIPT_GAME, "Start"};
  EXPECT_TRUE(SV_ExecuteSessionTransition(&load, nullptr));
  EXPECT_EQ(game.Sequence(), "SaveMapIdentity SaveMapIdentity LoadingPresentation SpawnMap ReadGame SaveEvent3");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(SV_GetScriptSaveMap("Missing", map, sizeof(map)));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("script load: saved zone has no valid map identity"),
            std::string::npos);
}

}  // namespace
}  // namespace sv_test
