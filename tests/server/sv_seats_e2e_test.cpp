// Seats of a dedicated server as peers find them from outside: a lobby
// member whose slot the host closed, players who leave or lose their link,
// the map's neutral players, a full game or lobby, peers that connect and
// then say nothing (or connect again and again), and a datagram full of
// sign-on commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "server/sv_counting_script.h"
#include "server/sv_e2e_fixture.h"
#include "support/test_support.h"

namespace {

using gvn_test::Process;
using gvn_test::RunResult;
using sv_test::CommandHex;
using sv_test::DedicatedServer;
using sv_test::Field;
using sv_test::WaitForCount;
using sv_test::make_script_map;

// Player 0 and player 1 each own a footman at a place of their own.
const char *const kTwoPlayerScript =
    "function main takes nothing returns nothing\n"
    "    call CreateUnit(Player(0), 'hfoo', -1000.0, -1000.0, 0.0)\n"
    "    call CreateUnit(Player(1), 'hfoo', 1000.0, 1000.0, 0.0)\n"
    "endfunction\n";

class Seats : public DedicatedServer {};

TEST_F(Seats, ALobbyMemberWhoseSlotTheHostClosedIsToldAndControlsNothing) {
  make_script_map(data_ + "/Maps/Two.w3x", kTwoPlayerScript);
  std::string copy = home_ / "copy.w3x", map_bytes;
  ASSERT_TRUE(gvn_test::ReadFile(data_ + "/Maps/Two.w3x", &map_bytes));
  ASSERT_TRUE(gvn_test::WriteFile(copy, map_bytes));
  auto server = Start("Two");
  server->Write("lobby_prepare Maps\\Two.w3x\n"
                "lobby_config 2 2 Two\n"
                "lobby_slot 0 1 0 0 0 0 0 0 100 Open\n"
                "lobby_slot 1 1 1 0 0 1 1 0 100 Open\n");
  ASSERT_TRUE(server->WaitFor("Lobby initialized for Maps\\Two.w3x", true, 10)) << server->Err();
  gvn_test::RunOptions options;
  // The first asks, a while into the game, whether its footman is still
  // where the map put it.
  Process first("lanpeer", Peer({"--name", "First", "--timeout", "20000", "connect", "lobby", "mapready", copy,
                                 "awaitmap", "signon", "wait", "2500", "cmd", "units -1010 -1010 -990 -990", "expect",
                                 "n=1", "report"}),
                options);
  ASSERT_TRUE(server->WaitFor("(First) connected", true, 10)) << server->Err();
  // The second peer asks its units to walk once the game has begun.
  // The second would sign on and send its units to the middle; it prints
  // what the server says to it.
  Process second("lanpeer",
                 {"127.0.0.1:" + std::to_string(port_), "--name", "Second", "--timeout", "20000", "connect", "lobby",
                  "mapready", copy, "awaitmap", "signon", "cmd", "move 0 0", "wait", "3000", "report"},
                 options);
  ASSERT_TRUE(server->WaitFor("(Second) connected", true, 10)) << server->Err();
  ASSERT_TRUE(WaitForCount(server.get(), "has the map.", 2, 10)) << server->Err();
  server->Write("lobby_slot 1 1 1 3 0 1 1 0 100 Closed\nmap Two\n");

  // The second is told why and sent away before its sign-on: no view of
  // anyone, no orders.
  EXPECT_EQ(second.Wait(30), 1) << second.Out() << server->Err();
  EXPECT_NE(second.Out().find("console: The host closed your slot; the game started without you."),
            std::string::npos)
      << second.Out();
  EXPECT_EQ(second.Out().find("signed on"), std::string::npos) << second.Out();
  std::string log = server->Err();
  EXPECT_NE(log.find("has no player in the game; dropped: The host closed your slot; the game started without you."),
            std::string::npos)
      << log;
  // Player 0's footman stayed where the map put it.
  EXPECT_EQ(first.Wait(30), 0) << first.Out() << server->Err();
  EXPECT_EQ(Field(first.Out(), "disconnected"), "0") << first.Out();
  EXPECT_EQ(gvn_test::CountOf(log, "SV_Begin_f"), 0u) << log;
  server->Write("quit\n");
  EXPECT_EQ(server->Wait(10), 0);
}

TEST_F(Seats, APlayerWhoLeavesGivesTheSeatUpAndTwentyEightWhoLeftKeepNobodyOut) {
  make_script_map(data_ + "/Maps/Empty.w3x", "function main takes nothing returns nothing\nendfunction\n");
  auto server = Start("Empty");
  gvn_test::RunOptions options;
  std::vector<std::unique_ptr<Process>> players;
  for (int i = 0; i < 28; i++)
    players.push_back(std::make_unique<Process>(
        "lanpeer",
        Peer({"--name", "P" + std::to_string(i), "--timeout", "20000", "connect", "signon", "credentials",
              "disconnect", "wait", "200"}),
        options));
  std::string game, token;
  for (auto &player : players) {
    ASSERT_EQ(player->Wait(40), 0) << player->Out();
    if (Field(player->Out(), "name") == "P0") {
      game = Field(player->Out(), "game");
      token = Field(player->Out(), "token");
    }
  }
  ASSERT_EQ(token.size(), 16u);
  ASSERT_TRUE(WaitForCount(server.get(), "left the game; the slot is given up", 28, 10)) << server->Err();
  usleep(2200 * 1000);  // the records of the departed are freed
  RunResult info = Lanpeer({"info"});
  EXPECT_NE(info.out.find("\\players\\0\\maxplayers\\28\\"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\\away\\0"), std::string::npos) << info.out;
  // Who left cannot come back into the seat; someone new takes it.
  RunResult back = Lanpeer({"--name", "P0", "--rejoin", game, token, "connect"});
  EXPECT_EQ(back.status, 1);
  EXPECT_NE(back.out.find("rejected: The host gave up your slot; the game went on without you."), std::string::npos)
      << back.out;
  RunResult next = Lanpeer({"--name", "Next", "connect", "signon"});
  EXPECT_EQ(next.status, 0) << next.out << server->Err();
  EXPECT_NE(server->Err().find("(Next) connected from 127.0.0.1"), std::string::npos);
}

TEST_F(Seats, NobodyPlaysTheNeutralOwnerOfTheDemoMinesAndAFullGameSaysSo) {
  UseDemoData();
  auto server = Start("Demo");
  RunResult info = Lanpeer({"info"});
  // Player 15 owns the gold mines: fifteen seats, 0 to 14.
  EXPECT_NE(info.out.find("\\maxplayers\\15\\"), std::string::npos) << info.out;
  gvn_test::RunOptions options;
  std::vector<std::unique_ptr<Process>> players;
  for (int i = 0; i < 15; i++)
    players.push_back(std::make_unique<Process>(
        "lanpeer", Peer({"--name", "P" + std::to_string(i), "--timeout", "20000", "connect", "signon", "wait", "8000"}),
        options));
  ASSERT_TRUE(WaitForCount(server.get(), "SV_DirectConnect: client ", 15, 20)) << server->Err();
  RunResult late = Lanpeer({"--name", "Late", "--timeout", "3000", "connect"});
  EXPECT_EQ(late.status, 1);
  EXPECT_NE(late.out.find("rejected: Every seat in this game is taken or held for a player who may come back."),
            std::string::npos)
      << late.out;
  for (auto &player : players) EXPECT_EQ(player->Wait(30), 0) << player->Out();
  EXPECT_EQ(server->Err().find("as player 15"), std::string::npos) << server->Err();
}

TEST_F(Seats, ALobbyWithNoOpenSlotSaysSo) {
  make_script_map(data_ + "/Maps/Two.w3x", kTwoPlayerScript);
  auto server = Start("Two");
  server->Write("lobby_prepare Maps\\Two.w3x\nlobby_config 2 1 One\nlobby_slot 0 1 0 0 0 0 0 0 100 Open\n");
  ASSERT_TRUE(server->WaitFor("Lobby initialized for Maps\\Two.w3x", true, 10)) << server->Err();
  gvn_test::RunOptions options;
  Process first("lanpeer", Peer({"--name", "First", "connect", "lobby", "wait", "3000"}), options);
  ASSERT_TRUE(server->WaitFor("(First) connected", true, 10)) << server->Err();
  RunResult second = Lanpeer({"--name", "Second", "--timeout", "3000", "connect"});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.out.find("rejected: The lobby has no open slot."), std::string::npos) << second.out;
  EXPECT_EQ(first.Wait(20), 0) << first.Out();
}

// Peers that connect and then send only bare channel headers are dropped
// once a step of their sign-on is overdue, keep no seat and hold the game's
// clock no longer; a player already in the game sees snapshots throughout.
TEST_F(Seats, TwentyEightSilentPeersNeitherFreezeTheClockNorKeepPlayersOut) {
  make_script_map(data_ + "/Maps/Run.w3x", sv_test::kCountingScript);
  auto server = Start("Run", {"+set", "sv_signon_step_ms", "4000", "+set", "sv_signon_total_ms", "8000"});
  ASSERT_TRUE(server->WaitFor("tick 2\n", false, 10)) << server->Out();
  // lanpeer acknowledges each keepalive with a bare header.
  std::vector<std::string> idle = {"--timeout", "20000", "connect", "wait", "8000", "report"};
  gvn_test::RunOptions options;
  std::vector<std::unique_ptr<Process>> silent;
  for (int i = 0; i < 28; i++) silent.push_back(std::make_unique<Process>("lanpeer", Peer(idle), options));
  ASSERT_TRUE(WaitForCount(server.get(), "SV_DirectConnect: client ", 28, 20)) << server->Err();
  // While they are there the game's clock runs: they wait for nothing.
  size_t ticks = gvn_test::CountOf(server->Out(), "tick ");
  EXPECT_TRUE(WaitForCount(server.get(), "tick ", ticks + 2, 10, false)) << server->Out();
  EXPECT_EQ(server->Err().find("timed out"), std::string::npos) << server->Err();
  RunResult full = Lanpeer({"--timeout", "2000", "connect"});
  EXPECT_EQ(full.status, 1) << full.out;

  ASSERT_TRUE(WaitForCount(server.get(), "timed out: it made no progress in its sign-on", 28, 20)) << server->Err();
  usleep(2200 * 1000);  // their records are freed
  std::string ticks_before = server->Out();
  RunResult player = Lanpeer({"--name", "Player", "connect", "signon", "frames", "5", "report"});
  EXPECT_EQ(player.status, 0) << player.out << server->Err();
  EXPECT_EQ(Field(player.out, "disconnected"), "0");
  for (auto &peer : silent) {
    ASSERT_EQ(peer->Wait(30), 0) << peer->Out();
    EXPECT_EQ(Field(peer->Out(), "disconnected"), "1") << peer->Out();
  }
  // The clock ran on: more ticks than before the player came.
  EXPECT_GT(gvn_test::CountOf(server->Out(), "tick "), gvn_test::CountOf(ticks_before, "tick ")) << server->Out();
}

// Connecting again with a new attempt every two seconds keeps no seat past
// the sign-on's step (cut to three seconds here): the allowance runs from
// the first connect. The peer is told, and its seat goes to the next.
TEST_F(Seats, APeerThatConnectsAgainAndAgainKeepsNoSeatPastItsAllowance) {
  UseDemoData();
  auto server = Start("Demo", {"+set", "sv_signon_step_ms", "3000", "+set", "sv_signon_total_ms", "6000"});
  gvn_test::RunOptions options;
  options.timeout_seconds = 30;
  RunResult again = gvn_test::Run("lanpeer",
                                  {"127.0.0.1:" + std::to_string(port_), "--name", "Again", "--timeout", "3000",
                                   "connect", "wait", "2000", "connect", "wait", "2000", "connect", "wait", "2000",
                                   "connect", "report"},
                                  options);
  EXPECT_EQ(again.status, 1) << again.out;
  EXPECT_NE(again.out.find("disconnected: Your connection made no progress in its sign-on; the host dropped it."),
            std::string::npos)
      << again.out;
  EXPECT_EQ(gvn_test::CountOf(server->Err(), "timed out: it made no progress in its sign-on"), 1u) << server->Err();
  RunResult next = Lanpeer({"--name", "Next", "connect", "signon", "report"});
  EXPECT_EQ(next.status, 0) << next.out << server->Err();
}

// Peers that send one "connect" each and then nothing take the slots of a
// lobby only for the sign-on's step (two seconds here), and hold no start
// meanwhile.
TEST_F(Seats, ALobbyIsNotBlockedByOneDatagramASlot) {
  make_script_map(data_ + "/Maps/Two.w3x", kTwoPlayerScript);
  std::string copy = home_ / "copy.w3x", map_bytes;
  ASSERT_TRUE(gvn_test::ReadFile(data_ + "/Maps/Two.w3x", &map_bytes));
  ASSERT_TRUE(gvn_test::WriteFile(copy, map_bytes));
  auto server = Start("Two", {"+set", "sv_signon_step_ms", "2000"});
  server->Write("lobby_prepare Maps\\Two.w3x\nlobby_config 2 2 Two\nlobby_slot 0 1 0 0 0 0 0 0 100 Open\n"
                "lobby_slot 1 1 1 0 0 1 1 0 100 Open\n");
  ASSERT_TRUE(server->WaitFor("Lobby initialized for Maps\\Two.w3x", true, 10)) << server->Err();
  gvn_test::RunOptions options;
  std::vector<std::unique_ptr<Process>> silent;
  for (int i = 0; i < 2; i++)
    silent.push_back(std::make_unique<Process>(
        "lanpeer", Peer({"--name", "Silent" + std::to_string(i), "--timeout", "20000", "connect", "wait", "6000",
                         "report"}),
        options));
  ASSERT_TRUE(WaitForCount(server.get(), "(Silent", 2, 10)) << server->Err();
  RunResult full = Lanpeer({"--name", "Early", "--timeout", "1500", "connect"});
  EXPECT_NE(full.out.find("rejected: The lobby has no open slot."), std::string::npos) << full.out;
  ASSERT_TRUE(WaitForCount(server.get(), "timed out: it made no progress in its sign-on", 2, 10)) << server->Err();
  EXPECT_EQ(gvn_test::CountOf(server->Err(), "SV_CheckTimeouts: lobby client"), 2u) << server->Err();
  for (auto &peer : silent) {
    EXPECT_EQ(peer->Wait(20), 0) << peer->Out();
    EXPECT_EQ(Field(peer->Out(), "disconnected"), "1") << peer->Out();
  }
  // A player takes a slot; one more says nothing; the match starts at once.
  Process player("lanpeer", Peer({"--name", "Player", "--timeout", "20000", "connect", "lobby", "mapready", copy,
                                  "awaitmap", "signon", "report"}),
                 options);
  ASSERT_TRUE(server->WaitFor("Player has the map.", true, 10)) << server->Err();
  Process quiet("lanpeer", Peer({"--name", "Quiet", "--timeout", "20000", "connect", "wait", "3000"}), options);
  ASSERT_TRUE(server->WaitFor("(Quiet) connected", true, 10)) << server->Err();
  server->Write("map Two\n");
  EXPECT_EQ(player.Wait(30), 0) << player.Out() << server->Err();
  EXPECT_EQ(server->Err().find("waiting for players"), std::string::npos) << server->Err();
  EXPECT_NE(server->Err().find("never asked for the lobby; dropped"), std::string::npos) << server->Err();
}

TEST_F(Seats, APlayerInTheGameSeesSnapshotsWhileAnotherLoads) {
  make_script_map(data_ + "/Maps/Run.w3x", sv_test::kCountingScript);
  auto server = Start("Run");
  // The loader keeps moving through its loading, so the game waits for it;
  // half way it holds until the player has counted its snapshots.
  std::string counted = home_ / "counted";
  std::vector<std::string> loader = {"--name", "Loader", "--timeout", "20000", "connect", "nomirror", "cmd", "new"};
  for (int percent = 10; percent <= 90; percent += 10) {
    loader.push_back("cmd");
    loader.push_back("loading " + std::to_string(percent));
    loader.push_back("wait");
    loader.push_back("400");
    if (percent == 50) loader.insert(loader.end(), {"waitfile", counted});
  }
  gvn_test::RunOptions options;
  loader.push_back("report");
  Process loading("lanpeer", Peer(loader), options);
  ASSERT_TRUE(server->WaitFor("(Loader) connected", true, 10)) << server->Err();
  size_t ticks = gvn_test::CountOf(server->Out(), "tick ");
  RunResult player = Lanpeer({"--name", "Player", "connect", "signon", "timing", "20"});
  size_t ticked = gvn_test::CountOf(server->Out(), "tick ");
  gvn_test::WriteFile(counted, "");
  EXPECT_EQ(player.status, 0) << player.out << server->Err();
  // One message pass per 100 ms of the server's clock, however often the
  // loader's packets wake it (a late pass may come closer to the next).
  ASSERT_FALSE(Field(player.out, "mean_ms").empty()) << player.out;
  EXPECT_GE(std::stod(Field(player.out, "mean_ms")), 75.0) << player.out;
  // The game's clock waited meanwhile (a tick may have been due as the
  // loader came).
  EXPECT_LE(ticked, ticks + 1) << server->Out();
  EXPECT_EQ(loading.Wait(20), 0) << loading.Out();
  EXPECT_EQ(Field(loading.Out(), "disconnected"), "0");
}

// One datagram of 280 "new" commands, then one of 90 "configstrings", bring
// back what a single "new" and a single "configstrings" do.
TEST_F(Seats, ADatagramOfSignOnCommandsBringsBackOneSignOn) {
  UseDemoData();
  auto server = Start("Demo");
  RunResult once = Lanpeer({"connect", "nomirror", "cmd", "new", "bandwidth", "800", "cmd", "configstrings",
                            "bandwidth", "1500", "report"});
  ASSERT_EQ(once.status, 0) << once.out;
  RunResult flood = Lanpeer({"connect", "nomirror", "raw", CommandHex("new", 280), "bandwidth", "800", "raw",
                             CommandHex("configstrings", 90), "bandwidth", "1500", "report"});
  ASSERT_EQ(flood.status, 0) << flood.out;
  // Every "bandwidth" line's bytes, added up.
  auto bytes = [](const std::string &out) {
    double sum = 0;
    for (size_t at = out.find("bandwidth bytes="); at != std::string::npos; at = out.find("bandwidth bytes=", at + 1))
      sum += std::stod(out.substr(at + 16));
    return sum;
  };
  double single = bytes(once.out), many = bytes(flood.out);
  printf("sign-on reply bytes: one command each %.0f, a datagram of each %.0f\n", single, many);
  EXPECT_GT(single, 1000);
  EXPECT_LE(many, single + 1500) << flood.out;
  EXPECT_EQ(Field(flood.out, "mirrors"), Field(once.out, "mirrors")) << flood.out;
  EXPECT_NE(server->Err().find("ignored: answered already"), std::string::npos);
  EXPECT_EQ(gvn_test::CountOf(server->Err(), "ignored: answered already"), 1u) << server->Err();
}

}  // namespace
