// Admission over UDP: "connect" and its replies, "info", seats for players
// who join a running game, and the refusals.
#include <gtest/gtest.h>

#include "common/core/com.h"
#include "common/core/cvar.h"
#include "server/sv_fixture.h"

namespace sv_test {
namespace {

class Admission : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    OpenServerPort();
    Cvar_Set("dedicated", "1");
    StartMap();
  }
  size_t Replies(Peer &peer, const std::string &prefix) {
    size_t n = 0;
    for (const auto &text : peer.state().out_of_band) n += text.rfind(prefix, 0) == 0;
    return n;
  }
};

TEST_F(Admission, TheSameConnectTwiceIsOneRecordAndAnsweredUntilTheChannelIsUsed) {
  Peer remote(true);
  remote.Connect(9);
  remote.Connect(9);  // sent again before any answer came
  Frames(1, 0, {&remote});
  EXPECT_EQ(svs.numclients, 1u);
  EXPECT_EQ(Replies(remote, "client_connect 35 9"), 2u);
  remote.Command("new");
  Frames(1, 0, {&remote});
  remote.Connect(9);
  remote.state().connected = true;
  Frames(1, 0, {&remote});
  EXPECT_EQ(Replies(remote, "client_connect 35 9"), 2u);
  EXPECT_EQ(svs.numclients, 1u);
}

TEST_F(Admission, ANewAttemptStartsTheSignOnAgainAndEndsThePlayersGame) {
  Peer remote(true);
  remote.Connect(1);
  Frames(1, 0, {&remote});
  SignOn(&remote);
  ASSERT_EQ(game.begins, 1u);
  remote.Connect(2);
  Frames(1, 0, {&remote});
  EXPECT_EQ(game.disconnects, 1u);
  EXPECT_EQ(Record(0)->state, SV_CLIENT_CONNECTED);
  EXPECT_EQ(Record(0)->signon, SIGNON_NONE);
  SignOn(&remote);
  EXPECT_EQ(game.begins, 2u);
  EXPECT_EQ(svs.numclients, 1u);
}

// A connection's sign-on allowance runs from its first connect: connecting
// again with a new attempt every 10 s keeps no seat past the step, and the
// address is told and gets no new record until a whole allowance has gone
// by. (A player in the game who connects again starts afresh, above.)
TEST_F(Admission, ReconnectingGoesOnWithTheSignOnAllowanceItHasLeft) {
  Peer remote(true);
  remote.Connect(1);
  Frames(1, 0, {&remote});
  ASSERT_TRUE(remote.state().connected);
  Frames(1, 10000, {&remote});
  remote.Connect(2);
  Frames(1, 0, {&remote});
  ASSERT_EQ(Record(0)->state, SV_CLIENT_CONNECTED);
  ASSERT_EQ(Replies(remote, "client_connect 35 2"), 1u);
  testing::internal::CaptureStderr();
  Frames(1, 5001, {&remote});
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("game client 0 (127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find("timed out: it made no progress in its sign-on"), std::string::npos) << log;
  EXPECT_EQ(Record(0)->state, SV_CLIENT_ZOMBIE);
  EXPECT_TRUE(remote.state().disconnected);
  EXPECT_EQ(remote.state().disconnect_reason, "Your connection made no progress in its sign-on; the host dropped it.");
  // Once the record is gone the address asks in vain for a while.
  Frames(1, 2000, {&remote});
  remote.Connect(3);
  Frames(1, 0, {&remote});
  EXPECT_EQ(remote.state().rejected, "Your last connection made no progress in its sign-on; connect again in a minute.");
  EXPECT_EQ(svs.numclients, 0u);
  Frames(1, 60000, {&remote});
  remote.state().disconnected = false;
  remote.Connect(4);
  Frames(1, 0, {&remote});
  EXPECT_TRUE(remote.state().connected);
  EXPECT_EQ(Record(0)->state, SV_CLIENT_CONNECTED);
}

TEST_F(Admission, PlayersWhoJoinAGameGetSeatsOfTheirOwn) {
  for (uint32_t i = 0; i < 5; i++) {
    netadr_t from{};
    NET_StringToAdr(va("127.0.0.1:%u", 41000 + i), PORT_SERVER, &from);
    SV_DirectConnect(from, "\\name\\P", 1);
  }
  // The game has four seats.
  EXPECT_EQ(svs.numclients, 4u);
  for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(Record(static_cast<int>(i))->player, i);
  // A seat comes free when its player leaves.
  SV_DropClient(Record(1));
  Frames(1, 2000);
  netadr_t late{};
  NET_StringToAdr("127.0.0.1:41010", PORT_SERVER, &late);
  SV_DirectConnect(late, "\\name\\Late", 1);
  EXPECT_EQ(Record(1)->player, 1u);
  EXPECT_STREQ(Record(1)->name, "Late");
}

TEST_F(Admission, ConnectlessRequestsAreCheckedAndAnswered) {
  Peer remote(true);
  testing::internal::CaptureStderr();
  std::string wrong = "connect 34 1\n\\name\\Old";
  Netchan_OutOfBand(NET_SOURCE_CLIENT, static_cast<uint32_t>(wrong.size()), wrong.data(), remote.state().server);
  Frames(1, 0, {&remote});
  EXPECT_NE(testing::internal::GetCapturedStderr().find("client protocol 34 does not match 35"), std::string::npos);
  EXPECT_EQ(svs.numclients, 0u);
  Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, remote.state().server, "info");
  Frames(1, 0, {&remote});
  EXPECT_EQ(remote.state().info_reply.rfind("\\hostname\\Veldmark\\mapname\\Maps/Test.w3x\\players\\0\\maxplayers\\4"
                                            "\\speed\\2\\slots\\4\\game\\",
                                            0),
            0u)
      << remote.state().info_reply;
  // Names with key separators or line breaks cannot break the reply.
  Cvar_Set("sv_hostname", "A\\B\nC");
  remote.state().info_reply.clear();
  Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, remote.state().server, "info");
  Frames(1, 0, {&remote});
  EXPECT_EQ(remote.state().info_reply.rfind("\\hostname\\A/B C\\", 0), 0u) << remote.state().info_reply;
  Cvar_Set("sv_hostname", "");
  // Nonsense is ignored.
  for (const char *text : {"", " ", "getmap", "connect", "frobnicate 35 1", "info\xff\xfe"}) {
    Netchan_OutOfBand(NET_SOURCE_CLIENT, static_cast<uint32_t>(strlen(text)), text, remote.state().server);
    Frames(1, 0, {&remote});
  }
  EXPECT_EQ(svs.numclients, 0u);
  EXPECT_EQ(sv.state, SS_GAME);
}

TEST_F(Admission, InfoIsIgnoredWhileLoading) {
  SV_Shutdown();
  Cvar_Set("dedicated", "1");
  bool asked = false;
  game.on_spawn = [&](const char *) {
    netadr_t from{};
    NET_StringToAdr("127.0.0.1:41999", PORT_SERVER, &from);
    std::string text = std::string(4, '\xff') + "info";
    sizebuf_t message;
    SZ_Init(&message, reinterpret_cast<uint8_t *>(text.data()), static_cast<uint32_t>(text.size()));
    message.cursize = static_cast<uint32_t>(text.size());
    testing::internal::CaptureStderr();
    SV_ConnectionlessPacket(from, &message);
    asked = testing::internal::GetCapturedStderr().find("SV_LanInfo: ignoring info query from 127.0.0.1:41999 while "
                                                        "server state=2") != std::string::npos;
  };
  OpenServerPort();
  StartMap();
  EXPECT_TRUE(asked);
}

TEST_F(Admission, ADisconnectLeavesAZombieThatIgnoresTheSamePeer) {
  Peer remote(true);
  remote.Connect(1);
  Frames(1, 0, {&remote});
  SignOn(&remote);
  remote.Command("disconnect");
  Frames(1, 0, {&remote});
  EXPECT_TRUE(remote.state().disconnected);
  EXPECT_EQ(game.disconnects, 1u);
  EXPECT_EQ(Record(0)->state, SV_CLIENT_ZOMBIE);
  remote.Connect(2);
  Frames(1, 0, {&remote});
  EXPECT_EQ(Replies(remote, "client_connect 35 2"), 0u);
  Frames(1, 2000, {&remote});
  remote.Connect(3);
  Frames(1, 0, {&remote});
  EXPECT_EQ(Replies(remote, "client_connect 35 3"), 1u);
}

}  // namespace
}  // namespace sv_test
