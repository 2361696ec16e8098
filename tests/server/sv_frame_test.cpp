// The server frame's schedule: game frames every 100 ms of server time, one
// at most per server frame, held while the game or a loading player asks,
// and messages sent once per game frame.
#include <gtest/gtest.h>

#include "common/core/com.h"
#include "common/core/cvar.h"
#include "server/sv_fixture.h"

namespace sv_test {
namespace {

class Frame : public ServerTest {};

struct schedule_case_t {
  const char *name;
  std::vector<int> frames;  // msec of each server frame
  uint32_t game_frames;     // game frames run
  uint32_t next_due;        // next frame time after them, relative to the start
};

TEST_F(Frame, GameFramesFollowServerTime) {
  const schedule_case_t cases[] = {
      {"on time", {100, 100, 100}, 3, 300},
      {"short frames add up", {30, 30, 30, 30}, 1, 100},
      {"80 ms late keeps the schedule: the next is due 20 ms later", {180}, 1, 100},
      {"250 ms late restarts it at now", {350}, 1, 350},
      {"only one game frame per server frame", {1000}, 1, 1000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    StartMap();
    uint32_t start = svs.realtime;
    uint32_t before = game.run_frames;
    // The first frame is due at once.
    SV_Frame(0);
    ASSERT_EQ(game.run_frames, before + 1);
    for (int msec : c.frames) SV_Frame(msec);
    EXPECT_EQ(game.run_frames - before - 1, c.game_frames);
    EXPECT_EQ(sv.next_frame_time - start, c.next_due + 100);
    SV_Shutdown();
  }
}

TEST_F(Frame, PausedRunsNoGameFramesButKeepsSendingEvery100ms) {
  StartMap();
  Peer local(false);
  SignOn(&local);
  SV_SetPaused(true);
  EXPECT_EQ(Cvar_String("paused", ""), std::string("1"));
  uint32_t frames = game.run_frames, datagrams = game.datagrams;
  Frames(10, 50, {&local});
  EXPECT_EQ(game.run_frames, frames);
  EXPECT_EQ(game.datagrams - datagrams, 5u);
  SV_SetPaused(false);
  EXPECT_EQ(sv.next_frame_time, svs.realtime);
  SV_Frame(0);
  EXPECT_EQ(game.run_frames, frames + 1);
}

TEST_F(Frame, TheGameCanHoldFrames) {
  StartMap();
  game.hold = true;
  uint32_t frames = game.run_frames;
  Frames(10, 100);
  EXPECT_EQ(game.run_frames, frames);
  game.hold = false;
  Frames(1, 100);
  EXPECT_EQ(game.run_frames, frames + 1);
}

TEST_F(Frame, SteppedModeRunsTheAskedFramesAtOnce) {
  StartMap();
  game.frames_to_step = 7;
  uint32_t frames = game.run_frames;
  SV_Frame(1);
  EXPECT_EQ(game.run_frames, frames + 7);
  game.frames_to_step = 0;
}

TEST_F(Frame, ALoopbackPlayerAloneNeverHoldsTheGame) {
  StartMap();  // the local player is connected, still loading
  ASSERT_EQ(Record(0)->state, SV_CLIENT_CONNECTED);
  Frames(5, 100);
  EXPECT_EQ(game.run_frames, 5u);
}

TEST_F(Frame, ARemotePlayerStillLoadingHoldsTheGameUpToTheLimit) {
  OpenServerPort();
  Cvar_Set("dedicated", "1");  // no local player
  StartMap();
  Peer remote(true);
  remote.Connect();
  Frames(1, 100, {&remote});
  ASSERT_TRUE(remote.state().connected);
  ASSERT_EQ(Record(0)->state, SV_CLIENT_CONNECTED);
  uint32_t frames = game.run_frames;
  Cvar_Set("sv_load_wait_ms", "1000");
  // The peer keeps its connection alive; the game waits for it.
  for (int i = 0; i < 9; i++) {
    remote.Command("loading 50");
    Frames(1, 100, {&remote});
  }
  EXPECT_EQ(game.run_frames, frames);
  EXPECT_TRUE(sv.holding);
  EXPECT_EQ(std::string(sv.configstrings[CS_LOADING_PROGRESS]), "0:50");
  testing::internal::CaptureStderr();
  Frames(3, 100, {&remote});
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("SV_HoldForLoadingPlayers: starting after 1000 ms without every player loaded"), std::string::npos)
      << log;
  EXPECT_GE(game.run_frames, frames + 1);
}

// However often packets wake the server while a player loads (here a
// frame a millisecond, each bringing the loader's progress), the players
// already in get one message pass per 100 ms of the server's clock.
TEST_F(Frame, WhileAnotherLoadsPlayersInTheGameGetAPassEvery100ms) {
  OpenServerPort();
  StartMap();
  Peer local(false), loader(true);
  loader.Connect(1, "\\name\\Loader");
  Frames(1, 0, {&loader});
  ASSERT_TRUE(loader.state().connected);
  loader.Command("new");
  Frames(1, 0, {&loader});
  ASSERT_EQ(Record(1)->signon, SIGNON_NEW);
  SignOn(&local);
  uint32_t frames = game.run_frames, datagrams = game.datagrams;
  for (int ms = 0; ms < 1000; ms++) {
    if (ms % 50 == 0) loader.Command(va("loading %d", 1 + ms / 50));
    SV_Frame(1);
  }
  ASSERT_TRUE(sv.holding);
  EXPECT_EQ(game.run_frames, frames);  // the clock waits for the loader
  EXPECT_GE(game.datagrams - datagrams, 9u);
  EXPECT_LE(game.datagrams - datagrams, 11u);
  // Once the loader is in, the clock goes on from the same schedule.
  loader.Command("begin");
  Frames(10, 10, {&loader});
  EXPECT_EQ(game.run_frames, frames + 1);
}

TEST_F(Frame, AQuietUdpClientTimesOut) {
  OpenServerPort();
  Cvar_Set("dedicated", "1");
  StartMap();
  Peer remote(true);
  remote.Connect();
  Frames(1, 100, {&remote});
  ASSERT_EQ(Record(0)->state, SV_CLIENT_CONNECTED);
  SV_Frame(0);  // the peer's last acknowledgement; it says nothing more
  testing::internal::CaptureStderr();
  SV_Frame(45001);
  SV_Frame(100);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("timed out"), std::string::npos) << log;
  EXPECT_EQ(Record(0)->state, SV_CLIENT_ZOMBIE);
  Frames(1, 2000);
  EXPECT_EQ(Record(0)->state, SV_CLIENT_FREE);
  EXPECT_EQ(svs.numclients, 0u);
}

TEST_F(Frame, KeepalivesGoToConnectedClientsOncePerSecond) {
  StartMap();
  Peer local(false);
  local.Receive();
  uint32_t nops = 0;
  // Count the packets that reach the still-loading local client.
  for (int i = 0; i < 30; i++) {
    SV_Frame(100);
    sizebuf_t message;
    static uint8_t storage[MAX_MSGLEN];
    SZ_Init(&message, storage, sizeof(storage));
    netadr_t from{};
    while (NET_GetPacket(NET_SOURCE_CLIENT, &from, &message)) {
      nops++;
      SZ_Clear(&message);
    }
  }
  EXPECT_GE(nops, 2u);
  EXPECT_LE(nops, 4u);
}

TEST_F(Frame, TheWaitUntilDueFollowsTheSchedule) {
  StartMap();
  SV_Frame(0);
  EXPECT_EQ(SV_MillisecondsUntilDue(), 100u);
  SV_Frame(30);
  EXPECT_EQ(SV_MillisecondsUntilDue(), 70u);
  SV_Frame(80);
  EXPECT_EQ(SV_MillisecondsUntilDue(), 90u);
  SV_SetPaused(true);
  SV_Frame(40);
  EXPECT_EQ(SV_MillisecondsUntilDue(), 60u);
  SV_SetPaused(false);
  game.frames_to_step = 2;
  EXPECT_EQ(SV_MillisecondsUntilDue(), 0u);
  game.frames_to_step = 0;
}

}  // namespace
}  // namespace sv_test
