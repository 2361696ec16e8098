// Starting and stopping maps: who goes on into the next map, the strings the
// server itself sets, the pause and the requests the game leaves behind.
#include <gtest/gtest.h>
#include <zlib.h>

#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "server/sv_fixture.h"
#include "support/test_support.h"

namespace sv_test {
namespace {

class Lifecycle : public ServerTest {};

TEST_F(Lifecycle, ANewMapCarriesThePlayersOfARunningGameOver) {
  OpenServerPort();
  Cvar_Set("dedicated", "1");
  StartMap();
  Peer remote(true);
  remote.Connect(5);
  Frames(1, 0, {&remote});
  SignOn(&remote);
  ASSERT_EQ(game.begins, 1u);
  remote.state().out_of_band.clear();
  uint32_t attempt = Record(0)->connect_attempt;
  StartMap("Maps\\Next.w3x");
  // The old world ended for the player; the record stays, connected anew.
  EXPECT_EQ(game.disconnects, 1u);
  EXPECT_EQ(Record(0)->state, SV_CLIENT_CONNECTED);
  EXPECT_EQ(Record(0)->connect_attempt, attempt);
  Frames(1, 0, {&remote});
  ASSERT_FALSE(remote.state().out_of_band.empty());
  EXPECT_EQ(remote.state().out_of_band[0], "client_connect 35");
  EXPECT_FALSE(remote.state().disconnected);
  // It signs on to the new map.
  SignOn(&remote);
  EXPECT_EQ(game.begins, 2u);
  EXPECT_EQ(remote.state().configstrings[CS_MAP], "Maps\\Next.w3x");
}

TEST_F(Lifecycle, PlayersWithoutARecordInTheNextMapAreToldSo) {
  OpenServerPort();
  Cvar_Set("dedicated", "1");
  game.max_clients = 4;
  StartMap();
  // Record 2 is the peer; the next map has room for two players only.
  for (uint32_t i = 0; i < 2; i++) {
    netadr_t other{};
    NET_StringToAdr(va("127.0.0.1:%u", 40000 + i), PORT_SERVER, &other);
    SV_DirectConnect(other, "\\name\\Other", 1);
  }
  Peer remote(true);
  remote.Connect();
  Frames(1, 0, {&remote});
  ASSERT_EQ(SV_ClientIndex(SV_FindClientByAddr(remote.address())), 2u);
  ge->max_clients = 2;
  StartMap("Maps\\Next.w3x");
  Frames(1, 0, {&remote});
  EXPECT_TRUE(remote.state().disconnected);
  EXPECT_EQ(Record(2)->state, SV_CLIENT_FREE);
  EXPECT_EQ(Record(0)->state, SV_CLIENT_CONNECTED);
}

TEST_F(Lifecycle, ADedicatedServerHasNoLocalPlayer) {
  Cvar_Set("dedicated", "1");
  OpenServerPort();
  StartMap();
  EXPECT_EQ(svs.numclients, 0u);
  Cvar_Set("dedicated", "0");
  StartMap();
  EXPECT_EQ(svs.numclients, 1u);
  EXPECT_TRUE(SV_ClientIsLoopback(Record(0)));
}

TEST_F(Lifecycle, TheChecksumIsThatOfTheMapStarted) {
  gvn_test::TempDir data;
  std::string bytes = gvn_test::RandomBytes(5000, 3);
  gvn_test::MakeDirs(data / "Maps");
  gvn_test::WriteFile(data / "Maps/Sum.w3x", bytes);
  FS_AddGameDirectory(data.path().c_str());
  StartMap("Maps\\Sum.w3x");
  uint32_t crc = static_cast<uint32_t>(
      crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
  EXPECT_EQ(std::string(sv.configstrings[CS_MAP_CHECKSUM]), std::to_string(crc));
  SV_Shutdown();
  FS_Shutdown();
}

TEST_F(Lifecycle, ShutdownTellsEveryClient) {
  StartMap();
  Peer local(false);
  SignOn(&local);
  SV_Shutdown();
  local.Receive();
  EXPECT_TRUE(local.state().disconnected);
  EXPECT_EQ(svs.numclients, 0u);
  EXPECT_EQ(game.disconnects, 0u);  // the module's Shutdown follows instead
  EXPECT_EQ(game.Count("Shutdown"), 1u);
}

TEST_F(Lifecycle, APauseFromTheWorkerWaitsForTheMainThread) {
  StartMap();
  Cvar_Set("paused", "0");
  sv_frame_worker = 1;
  SV_SetPaused(true);
  sv_frame_worker = 0;
  EXPECT_TRUE(sv.paused);
  EXPECT_EQ(Cvar_String("paused", ""), std::string("0"));
  SV_ApplyDeferredPauseCvar();
  EXPECT_EQ(Cvar_String("paused", ""), std::string("1"));
  SV_SetPaused(false);
  EXPECT_EQ(Cvar_String("paused", ""), std::string("0"));
}

TEST_F(Lifecycle, AMapTheGameAsksForStartsOnTheMainThread) {
  gvn_test::TempDir data;
  gvn_test::MakeDirs(data / "Maps");
  gvn_test::WriteFile(data / "Maps/Other.w3x", "x");
  FS_AddGameDirectory(data.path().c_str());
  StartMap();
  EXPECT_FALSE(PF_RequestExternalTransition(EXTERNAL_MAP, "Missing"));
  EXPECT_TRUE(PF_RequestExternalTransition(EXTERNAL_MAP, "Other"));
  EXPECT_FALSE(PF_RequestExternalTransition(7, "Other"));
  SV_FrameWorker(0);  // the worker only notes it
  EXPECT_EQ(std::string(sv.configstrings[CS_MAP]), "Maps\\Test.w3x");
  SV_Frame(0);
  EXPECT_EQ(std::string(sv.configstrings[CS_MAP]), "Maps\\Other.w3x");
  EXPECT_EQ(sv.state, SS_GAME);
  SV_Shutdown();
  FS_Shutdown();
}

}  // namespace
}  // namespace sv_test
