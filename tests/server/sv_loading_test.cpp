// The loading screen: compressed once per map, sent in chunks that fit a
// UDP packet, refused when a client could not take it; and the progress
// string while players load.
#include <gtest/gtest.h>

#include <random>

#include "common/core/cvar.h"
#include "server/sv_fixture.h"

namespace sv_test {
namespace {

// A layout of layer 12 followed by bytes that do not compress.
std::string noise_layout(const game_import_t &gi, uint32_t noise) {
  std::string layout;
  int byte = svc_layout;
  gi.Write(WRITE_BYTE, &byte);
  byte = LAYER_LOADING;
  gi.Write(WRITE_BYTE, &byte);
  std::string bytes(noise, '\0');
  std::mt19937 random(7);
  for (char &c : bytes) c = static_cast<char>(random());
  write_raw_t raw{bytes.data(), noise};
  gi.Write(WRITE_RAW, &raw);
  return std::string(1, static_cast<char>(LAYER_LOADING)) + bytes;
}

class Loading : public ServerTest {};

TEST_F(Loading, AnIncompressibleLayoutGoesInChunksThatFitAPacket) {
  OpenServerPort();
  Cvar_Set("dedicated", "1");
  std::string written;
  game.loading = [&](const char *) {
    written = noise_layout(game.gi, 60000);
    return true;
  };
  StartMap();
  EXPECT_GT(sv.loading_layout.cursize, 60000u);  // noise grows a little
  Peer remote(true);
  remote.Connect();
  Frames(1, 0, {&remote});
  remote.Command("new");
  for (int i = 0; i < 100 && !remote.state().loading_ok; i++) Frames(1, 0, {&remote});
  const lanpeer::peer_t &s = remote.state();
  ASSERT_TRUE(s.loading_ok);
  EXPECT_EQ(s.loading_layout, written);
  EXPECT_EQ(s.loading_total, sv.loading_layout.cursize);
  EXPECT_GE(s.loading_chunks.size(), 44u);
  for (uint32_t chunk : s.loading_chunks) EXPECT_LE(chunk, SV_UDP_PAYLOAD_SEQUENCED - 13);
  // The sign-on goes on after it.
  for (int i = 0; i < 50 && !s.precache; i++) Frames(1, 0, {&remote});
  EXPECT_TRUE(s.precache);
}

TEST_F(Loading, OverLoopbackOneChunkCarriesIt) {
  game.loading = [&](const char *) {
    noise_layout(game.gi, 60000);
    return true;
  };
  StartMap();
  Peer local(false);
  local.Receive();
  EXPECT_TRUE(local.state().loading_ok);
  EXPECT_EQ(local.state().loading_chunks.size(), 1u);
}

// The player who was sent the loading screen as the map began gets the
// mirror alone for its "new": one copy a connection.
TEST_F(Loading, AClientSentTheScreenWithTheMapIsNotSentItAgain) {
  game.loading = [&](const char *) {
    noise_layout(game.gi, 60000);
    return true;
  };
  StartMap();
  Peer local(false);
  local.state().auto_mirror = false;
  local.Receive();
  ASSERT_TRUE(local.state().loading_ok);
  local.Command("new");
  Frames(1, 0, {&local});
  EXPECT_EQ(local.state().loading_chunks.size(), 1u);
  ASSERT_FALSE(local.state().mirrors.empty());
  EXPECT_EQ(local.state().mirrors.back(), "configstrings");
}

// Reliable bytes in flight that fill every packet leave no room for the
// loading screen: it is not given up (a "new" again would be a repeat) but
// goes on once they are acknowledged.
TEST_F(Loading, WhenReliableBytesFillThePacketsTheScreenFollowsLater) {
  OpenServerPort();
  Cvar_Set("dedicated", "1");
  std::string written;
  game.loading = [&](const char *) {
    written = noise_layout(game.gi, 20000);
    return true;
  };
  StartMap();
  Peer remote(true);
  remote.Connect();
  Frames(1, 0, {&remote});
  ASSERT_TRUE(remote.state().connected);
  client_t *record = Record(0);
  sizebuf_t *reliable = Netchan_Reliable(&record->netchan);
  for (int i = 0; i < 1500; i++) MSG_WriteByte(reliable, svc_nop);
  SV_TransmitClient(record);  // in flight: the peer reads it only later
  testing::internal::CaptureStderr();
  remote.Command("new");
  SV_Frame(0);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("the rest of the loading screen follows"), std::string::npos) << log;
  remote.Receive(false);
  EXPECT_FALSE(remote.state().loading_ok);
  // Acknowledged, the rest goes with the next message passes.
  for (int i = 0; i < 20 && !remote.state().loading_ok; i++) Frames(1, 100, {&remote});
  ASSERT_TRUE(remote.state().loading_ok);
  EXPECT_EQ(remote.state().loading_layout, written);
  for (uint32_t chunk : remote.state().loading_chunks) EXPECT_LE(chunk, SV_UDP_PAYLOAD_SEQUENCED - 13);
}

TEST_F(Loading, ALayoutNoClientCouldTakeIsRefused) {
  struct case_t {
    const char *name;
    uint32_t noise;
    const char *line;
  } cases[] = {
      {"compressed above the limit", 0x3FFF0, "SV_BuildLoadingScreen: layout exceeds message limit or compression failed"},
      {"larger than the write buffer", 0x40000, "SV_BuildLoadingScreen: missing loading layout"},
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(c.name);
    game.loading = [&](const char *) {
      noise_layout(game.gi, c.noise);
      return true;
    };
    testing::internal::CaptureStderr();
    SV_Map("Maps\\Test.w3x");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_EQ(sv.state, SS_DEAD);
    EXPECT_EQ(sv.loading_layout.data, nullptr);
  }
  // A layout that is not one of layer 12.
  game.loading = [&](const char *) {
    int byte = svc_layout;
    game.gi.Write(WRITE_BYTE, &byte);
    byte = 3;
    game.gi.Write(WRITE_BYTE, &byte);
    game.gi.Write(WRITE_LONG, &byte);
    game.gi.Write(WRITE_LONG, &byte);
    return true;
  };
  SV_Map("Maps\\Test.w3x");
  EXPECT_EQ(sv.state, SS_DEAD);
}

TEST_F(Loading, ProgressNamesEachPlayerUntilAllHaveLoaded) {
  OpenServerPort();
  Cvar_Set("dedicated", "1");
  StartMap();
  Peer remote(true);
  remote.Connect();
  Frames(1, 0, {&remote});
  remote.Command("loading 40");
  Frames(1, 0, {&remote});
  EXPECT_STREQ(sv.configstrings[CS_LOADING_PROGRESS], "0:40");
  remote.Command("loading 140");  // out of range: ignored
  Frames(1, 0, {&remote});
  EXPECT_STREQ(sv.configstrings[CS_LOADING_PROGRESS], "0:40");
  SignOn(&remote);
  EXPECT_STREQ(sv.configstrings[CS_LOADING_PROGRESS], "0:100");
}

}  // namespace
}  // namespace sv_test
