// Binding the game module: every import is a real function, the module's
// slots are called in the order a map start needs, and the numbers it
// reports are checked before the server uses them.
#include <gtest/gtest.h>

#include "server/sv_fixture.h"

namespace sv_test {
namespace {

class GameBinding : public ServerTest {};

TEST_F(GameBinding, EveryImportIsAFunction) {
  SV_InitGameProgs();
  ASSERT_NE(ge, nullptr);
  auto *slots = reinterpret_cast<void *const *>(&game.gi);
  for (size_t i = 0; i < sizeof(game_import_t) / sizeof(void *); i++) EXPECT_NE(slots[i], nullptr) << "import " << i;
  EXPECT_EQ(game.Sequence(), "Init");
}

TEST_F(GameBinding, InitRunsOnceEvenWhenTheModuleKeepsNoEdicts) {
  game.no_edicts = true;
  SV_Map("Maps\\Test.w3x");
  EXPECT_EQ(sv.state, SS_DEAD);
  SV_Map("Maps\\Test.w3x");
  EXPECT_EQ(game.Count("Init"), 1u) << game.Sequence();
  EXPECT_FALSE(svs.initialized);
}

TEST_F(GameBinding, AMapStartCallsTheSlotsInOrder) {
  StartMap();
  EXPECT_EQ(game.Sequence(), "Init LoadingPresentation SpawnMap");
  EXPECT_EQ(std::string(sv.configstrings[CS_MAP]), "Maps\\Test.w3x");
  EXPECT_EQ(std::string(sv.configstrings[CS_MAX_CLIENTS]), "4");
  EXPECT_TRUE(svs.initialized);
  ASSERT_NE(sv.baselines, nullptr);
  // The client edicts are numbered by the server.
  for (int i = 0; i < 4; i++) EXPECT_EQ(game.Edict(i)->e.s.number, i);
  SV_Shutdown();
  EXPECT_EQ(game.Sequence(), "Init LoadingPresentation SpawnMap Shutdown");
  EXPECT_EQ(sv.state, SS_DEAD);
}

TEST_F(GameBinding, AfterShutdownTheNextMapInitsAgain) {
  StartMap();
  SV_Shutdown();
  StartMap();
  EXPECT_EQ(game.Count("Init"), 2u) << game.Sequence();
}

struct table_case_t {
  const char *name;
  int32_t max_edicts, max_clients, num_edicts, edict_size;
};

TEST_F(GameBinding, NumbersThatDoNotHoldTogetherAreRefused) {
  const table_case_t cases[] = {
      {"more than 28 clients", 64, 29, 16, static_cast<int32_t>(sizeof(test_edict_t))},
      {"more clients than edicts", 8, 12, 4, static_cast<int32_t>(sizeof(test_edict_t))},
      {"more edicts in use than exist", 64, 4, 65, static_cast<int32_t>(sizeof(test_edict_t))},
      {"negative edicts in use", 64, 4, -1, static_cast<int32_t>(sizeof(test_edict_t))},
      {"edicts smaller than the engine's part", 64, 4, 16, static_cast<int32_t>(sizeof(edict_t)) - 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    delete[] game.edicts;
    game.edicts = nullptr;
    game.max_edicts = c.max_edicts;
    game.max_clients = c.max_clients;
    game.num_edicts = c.num_edicts;
    game.edict_size = c.edict_size;
    SV_SetGameEntry(SentinelGetGameAPI);
    SV_Map("Maps\\Test.w3x");
    EXPECT_EQ(sv.state, SS_DEAD);
    EXPECT_FALSE(svs.initialized);
  }
}

TEST_F(GameBinding, AFailedPresentationOrSpawnStopsTheServer) {
  game.loading = [](const char *) { return false; };
  SV_Map("Maps\\Test.w3x");
  EXPECT_EQ(sv.state, SS_DEAD);
  game.loading = nullptr;
  game.spawn_ok = false;
  SV_Map("Maps\\Test.w3x");
  EXPECT_EQ(sv.state, SS_DEAD);
  game.spawn_ok = true;
  // A presentation that writes no layout is refused too.
  game.loading = [](const char *) { return true; };
  SV_Map("Maps\\Test.w3x");
  EXPECT_EQ(sv.state, SS_DEAD);
}

TEST_F(GameBinding, EdictNumbersAreCheckedBothWays) {
  StartMap();
  EXPECT_EQ(SV_NumForEdict(&game.Edict(3)->e), 3);
  EXPECT_EQ(SV_NumForEdict(reinterpret_cast<edict_t *>(reinterpret_cast<uint8_t *>(game.Edict(3)) + 4)), -1);
  edict_t outside{};
  EXPECT_EQ(SV_NumForEdict(&outside), -1);
  EXPECT_EQ(SV_EdictNum(64), nullptr);
  EXPECT_EQ(SV_EdictNum(-1), nullptr);
  // The module may change its counts later; the server keeps them in range.
  ge->num_edicts = 1000;
  EXPECT_EQ(SV_NumEdicts(), 64);
  ge->max_clients = 99;
  EXPECT_EQ(SV_MaxClients(), 28u);
}

TEST_F(GameBinding, ErrorFormatsAndReturns) {
  SV_InitGameProgs();
  testing::internal::CaptureStderr();
  game.gi.Error("bad %s %d", "thing", 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Game Error: bad thing 7\n");
}

}  // namespace
}  // namespace sv_test
