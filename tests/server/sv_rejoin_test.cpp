// Rejoining a LAN game: credentials after "begin", the seat held after a
// lost connection and given up when the time runs out, refusals that tell
// nothing, a seat that still answers, strangers during a game, and
// connects at speed.
#include <gtest/gtest.h>

#include <set>

#include "common/core/com.h"
#include "common/core/cvar.h"
#include "server/sv_fixture.h"
#include "support/test_support.h"
#include "tests/common/net/net_test_socket.h"

namespace sv_test {
namespace {

class Rejoin : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    OpenServerPort();
    Cvar_Set("dedicated", "1");
    StartMap();
    remote_ = std::make_unique<Peer>(true);
    remote_->Connect(1);
    Frames(1, 0, {remote_.get()});
    SignOn(remote_.get());
    Frames(2, 100, {remote_.get()});  // the credentials are reliable
    ASSERT_EQ(remote_->state().rejoin_game.size(), 16u);
    game_ = remote_->state().rejoin_game;
    token_ = remote_->state().rejoin_token;
  }
  void TearDown() override {
    remote_.reset();
    ServerTest::TearDown();
  }
  // The player's machine loses its socket: a new one has another port, and
  // a new peer starts from nothing.
  void NewSocket() {
    uint16_t old = NET_SocketPort(NET_SOURCE_CLIENT);
    remote_.reset();
    do {
      NET_ConfigSource(NET_SOURCE_CLIENT, false);
      NET_ConfigSource(NET_SOURCE_CLIENT, true);
    } while (NET_SocketPort(NET_SOURCE_CLIENT) == old);
    remote_ = std::make_unique<Peer>(true);
  }
  // The old record goes quiet until the server drops it.
  void TimeOut() {
    SV_Frame(0);  // the last of what it sent
    testing::internal::CaptureStderr();
    SV_Frame(20001);
    log_ = testing::internal::GetCapturedStderr();
    ASSERT_NE(log_.find("timed out"), std::string::npos) << log_;
  }
  std::string Credentials(const std::string &game, const std::string &token, const std::string &name = "Tester") {
    return "\\name\\" + name + "\\game\\" + game + "\\rejoin\\" + token;
  }
  void Ask(uint32_t attempt, const std::string &userinfo) {
    remote_->Connect(attempt, userinfo);
    Frames(1, 0, {remote_.get()});
  }
  uint32_t InUse() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < svs.numclients; i++) n += SV_ClientInUse(Record(static_cast<int>(i)));
    return n;
  }

  std::unique_ptr<Peer> remote_;
  std::string game_, token_, log_;
};

TEST_F(Rejoin, CredentialsComeFromTheSystemsRandomSource) {
  EXPECT_EQ(remote_->state().rejoin_name, "Tester");
  EXPECT_NE(game_, std::string(16, '0'));
  EXPECT_NE(token_, game_);
  // A new map draws a new game id, even within the same millisecond.
  std::set<uint64_t> ids;
  for (int i = 0; i < 5; i++) {
    SV_RejoinReset(true);
    ids.insert(svs.rejoin.game_id);
  }
  EXPECT_EQ(ids.size(), 5u);
  EXPECT_EQ(ids.count(0), 0u);
}

TEST_F(Rejoin, AfterTheSocketClosesTheSeatIsHeldForTenMinutes) {
  NewSocket();
  TimeOut();
  EXPECT_NE(log_.find("SV_Rejoin: player 0 (Tester) lost connection; the slot is held for 10 minutes"),
            std::string::npos)
      << log_;
  ASSERT_EQ(game.rejoin_events.size(), 1u);
  EXPECT_EQ(game.rejoin_events[0], std::make_pair(static_cast<int>(REJOIN_HELD), 10));
  // The LAN list shows one player away, and a game that takes newcomers.
  Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, remote_->state().server, "info");
  Frames(1, 0, {remote_.get()});
  EXPECT_NE(remote_->state().info_reply.find("\\game\\" + game_ + "\\away\\1\\join\\1"), std::string::npos)
      << remote_->state().info_reply;
  // A newcomer to this game does not get the held seat.
  netadr_t stranger{};
  NET_StringToAdr("127.0.0.1:41001", PORT_SERVER, &stranger);
  SV_DirectConnect(stranger, "\\name\\Newcomer", 1);
  client_t *newcomer = SV_FindClientByAddr(stranger);
  ASSERT_NE(newcomer, nullptr);
  EXPECT_EQ(newcomer->player, 1u);
  // Nine minutes on, the player comes back into the same seat.
  Frames(9, 60000);
  EXPECT_EQ(svs.rejoin.slots[0].held, 1);
  Ask(2, Credentials(game_, token_));
  ASSERT_TRUE(remote_->state().connected);
  client_t *back = SV_FindClientByAddr(remote_->address());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->player, 0u);
  testing::internal::CaptureStderr();
  SignOn(remote_.get());
  Frames(2, 100, {remote_.get()});
  log_ = testing::internal::GetCapturedStderr();
  EXPECT_NE(log_.find("SV_Rejoin: player 0 (Tester) rejoined"), std::string::npos) << log_;
  EXPECT_EQ(game.rejoin_events.back(), std::make_pair(static_cast<int>(REJOIN_RETURNED), 0));
  // The same token again: it stays the player's.
  EXPECT_EQ(remote_->state().rejoin_token, token_);
  EXPECT_EQ(SV_RejoinHeldCount(), 0u);
}

TEST_F(Rejoin, TheSeatIsGivenUpWhenTheTimeRunsOut) {
  NewSocket();
  TimeOut();
  Frames(10, 60000);
  testing::internal::CaptureStderr();
  Frames(1, 100);
  log_ = testing::internal::GetCapturedStderr();
  EXPECT_NE(log_.find("SV_Rejoin: player 0 (Tester) did not come back; the slot is given up"), std::string::npos)
      << log_;
  EXPECT_EQ(game.rejoin_events.back(), std::make_pair(static_cast<int>(REJOIN_GIVEN_UP), 0));
  Ask(2, Credentials(game_, token_));
  EXPECT_EQ(remote_->state().rejected, "The host gave up your slot; the game went on without you.");
}

TEST_F(Rejoin, WithNoMinutesTheSeatIsGivenUpAtOnce) {
  Cvar_Set("sv_rejoin_minutes", "0");
  NewSocket();
  TimeOut();
  EXPECT_NE(log_.find("did not come back; the slot is given up"), std::string::npos) << log_;
  ASSERT_EQ(game.rejoin_events.size(), 1u);
  EXPECT_EQ(game.rejoin_events[0].first, REJOIN_GIVEN_UP);
  Ask(2, Credentials(game_, token_));
  EXPECT_FALSE(remote_->state().connected);
  EXPECT_EQ(remote_->state().rejected, "The host gave up your slot; the game went on without you.");
  EXPECT_EQ(InUse(), 0u);
}

TEST_F(Rejoin, EveryWrongTokenGetsOneTextAndChangesNothing) {
  NewSocket();
  TimeOut();
  std::string other_game = game_;
  other_game[0] = other_game[0] == '1' ? '2' : '1';
  std::string other_token = token_;
  other_token[15] = other_token[15] == 'a' ? 'b' : 'a';
  const std::string unknown = "The host does not know this player in this game.";
  const std::string ended = "This game has ended.";
  struct case_t {
    std::string userinfo, reply;
  } cases[] = {
      {Credentials(game_, other_token), unknown},
      {Credentials(game_, token_, "Someone"), unknown},
      {Credentials(game_, "zz" + token_.substr(2)), unknown},
      {Credentials(game_, token_ + "0"), unknown},  // 17 digits
      {Credentials(game_, "0"), unknown},
      {Credentials(other_game, token_), ended},
      {"\\name\\Tester\\rejoin\\" + token_, ended},
  };
  uint32_t attempt = 10;
  for (const case_t &c : cases) {
    SCOPED_TRACE(c.userinfo);
    SV_ResetConnectRates();
    remote_->state().rejected.clear();
    Ask(attempt++, c.userinfo);
    EXPECT_EQ(remote_->state().rejected, c.reply);
    EXPECT_FALSE(remote_->state().connected);
    EXPECT_EQ(InUse(), 0u);
    EXPECT_EQ(svs.rejoin.slots[0].held, 1);
  }
  // The right one still works.
  Ask(attempt, Credentials(game_, token_));
  EXPECT_TRUE(remote_->state().connected);
}

// A player whose program died comes back before the host timed the old
// connection out: once that connection is silent for a few seconds, the
// rejoin takes its place. While it still answers, the seat is its own:
// another program with a copy of the credentials is refused.
TEST_F(Rejoin, ARejoinWhileTheSeatStillAnswersIsRefused) {
  gvn_test::TestSocket copy;  // another program with the same credentials
  auto ask = [&](uint32_t attempt) {
    std::string text = "\xff\xff\xff\xff" "connect 35 " + std::to_string(attempt) + "\n" + Credentials(game_, token_);
    copy.SendTo(NET_SocketPort(NET_SOURCE_SERVER), std::vector<uint8_t>(text.begin(), text.end()));
    Frames(1, 0, {remote_.get()});
    std::vector<uint8_t> reply;
    return copy.Receive(&reply, nullptr, 1000) ? std::string(reply.begin() + 4, reply.end()) : std::string();
  };
  for (uint32_t attempt = 7; attempt < 9; attempt++) {
    EXPECT_EQ(ask(attempt), "client_reject 35 " + std::to_string(attempt) + "\n" REJOIN_REASON_IN_USE);
    Frames(10, 250, {remote_.get()});  // the player plays on
  }
  EXPECT_EQ(SV_FindClientByAddr(copy.address()), nullptr);
  EXPECT_EQ(Record(0)->state, SV_CLIENT_SPAWNED) << "the player keeps its seat";
  EXPECT_EQ(game.disconnects, 0u);
  // Once the player's connection falls silent, the same credentials come in.
  SV_Frame(0);  // the last of what it sent
  Frames(1, 3000);
  EXPECT_EQ(ask(9), "client_connect 35 9");
  ASSERT_NE(SV_FindClientByAddr(copy.address()), nullptr);
  EXPECT_EQ(SV_FindClientByAddr(copy.address())->player, 0u);
}

TEST_F(Rejoin, ARejoinReplacesAConnectionThatHasNotTimedOutYet) {
  NewSocket();
  SV_Frame(0);  // the last of what the old connection sent
  Frames(1, 3000);
  Ask(2, Credentials(game_, token_));
  ASSERT_TRUE(remote_->state().connected);
  // The old record was told and left the game; no seat was held meanwhile.
  EXPECT_EQ(Record(0)->state, SV_CLIENT_ZOMBIE);
  EXPECT_EQ(game.disconnects, 1u);
  EXPECT_TRUE(game.rejoin_events.empty());
  client_t *back = SV_FindClientByAddr(remote_->address());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->player, 0u);
  SignOn(remote_.get());
  EXPECT_EQ(game.begins, 2u);
}

TEST_F(Rejoin, AGameBegunFromALobbyAdmitsOnlyItsPlayers) {
  svs.lobby.active = 1;  // as a game started from a lobby keeps it
  netadr_t stranger{};
  NET_StringToAdr("127.0.0.1:41002", PORT_SERVER, &stranger);
  testing::internal::CaptureStderr();
  SV_DirectConnect(stranger, "\\name\\Stranger", 1);
  log_ = testing::internal::GetCapturedStderr();
  EXPECT_EQ(SV_FindClientByAddr(stranger), nullptr);
  EXPECT_NE(log_.find("refused: the game has begun; only its players may rejoin"), std::string::npos) << log_;
  EXPECT_EQ(svs.numclients, 1u);
  // The LAN list is told so.
  Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, remote_->state().server, "info");
  Frames(1, 0, {remote_.get()});
  EXPECT_NE(remote_->state().info_reply.find("\\join\\0"), std::string::npos) << remote_->state().info_reply;
  // Its own player gets back in.
  NewSocket();
  TimeOut();
  Ask(2, Credentials(game_, token_));
  EXPECT_TRUE(remote_->state().connected);
  svs.lobby.active = 0;
}

TEST_F(Rejoin, ConnectsFromOneAddressAreLimited) {
  SV_ResetConnectRates();  // forget the connect of the sign-on
  Com_SetRefusalClock(RefusalEachOwnSecond);
  testing::internal::CaptureStderr();
  for (uint32_t i = 0; i < 10; i++) remote_->Connect(100 + i, Credentials(game_, "1"));
  Frames(1, 0, {remote_.get()});
  log_ = testing::internal::GetCapturedStderr();
  Com_SetRefusalClock(nullptr);
  size_t handled = 0;
  for (size_t at = log_.find("connect from"); at != std::string::npos; at = log_.find("connect from", at + 1))
    handled++;
  EXPECT_EQ(handled, 4u) << log_;
  EXPECT_NE(log_.find("too many connects from 127.0.0.1"), std::string::npos);
  // A second later the address may ask again.
  Frames(1, 1000);
  remote_->Connect(200, Credentials(game_, "1"));
  Frames(1, 0, {remote_.get()});
  EXPECT_EQ(remote_->state().rejected, "The host does not know this player in this game.");
}

}  // namespace
}  // namespace sv_test
