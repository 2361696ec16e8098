// A LAN lobby and saved games as people use them: the dedicated server with
// its console, lanpeer processes joining over UDP (one downloads the map,
// one is dropped by the host), and a game saved mid-script, the program
// quit, and the save loaded by a new process.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "server/sv_counting_script.h"
#include "server/sv_e2e_fixture.h"

namespace {

using gvn_test::Process;
using sv_test::DedicatedServer;
using sv_test::Field;
using sv_test::make_script_map;

// The last number printed as "<word> N" before the text at, or -1.
int LastNumberBefore(const std::string &out, const std::string &word, size_t at) {
  int last = -1;
  std::regex line("(^|\n)" + word + " ([0-9]+)\n");
  std::string head = out.substr(0, at);
  for (auto it = std::sregex_iterator(head.begin(), head.end(), line); it != std::sregex_iterator(); ++it)
    last = std::stoi((*it)[2]);
  return last;
}

// The first number printed as "<word> N" after the text at, or -1.
int FirstNumberAfter(const std::string &out, const std::string &word, size_t at) {
  std::smatch match;
  std::string tail = out.substr(at);
  if (!std::regex_search(tail, match, std::regex("\n" + word + " ([0-9]+)\n"))) return -1;
  return std::stoi(match[1]);
}

class LanLobby : public DedicatedServer {};

TEST_F(LanLobby, PlayersTakeSlotsChatGetTheMapAndTheHostStarts) {
  std::string filler = gvn_test::RandomBytes(100 * 1024, 11);
  make_script_map(data_ + "/Maps/Lobby.w3x",
                  "function main takes nothing returns nothing\n"
                  "    call TriggerSleepAction(0.2)\n"
                  "    call BJDebugMsg(\"the lobby game runs\")\n"
                  "endfunction\n",
                  {{"filler.bin", filler}});
  std::string map_bytes;
  ASSERT_TRUE(gvn_test::ReadFile(data_ + "/Maps/Lobby.w3x", &map_bytes));
  std::string copy = home_ / "alice.w3x", fetched = home_ / "bob.w3x", both_in = home_ / "both-in";
  ASSERT_TRUE(gvn_test::WriteFile(copy, map_bytes));

  auto server = Start("Lobby");
  server->Write("lobby_prepare Maps\\Lobby.w3x\n"
                "lobby_config 2 3 LAN Test\n"
                "lobby_slot 0 1 0 0 0 0 0 0 100 Open\n"
                "lobby_slot 1 1 1 0 0 1 1 0 100 Open\n"
                "lobby_slot 2 1 2 0 0 2 2 0 100 Open\n");
  ASSERT_TRUE(server->WaitFor("Lobby initialized for Maps\\Lobby.w3x", true, 30)) << server->Err();

  gvn_test::RunOptions options;
  // Alice has the map; Bob downloads it; Carol has not got it and never will.
  Process alice("lanpeer", Peer({"--name", "Alice", "--timeout", "20000", "connect", "lobby", "mapready", copy,
                                 "expectchat", "Bob: hi", "say", "hello bob", "awaitmap", "signon",
                                 // Bob hears it only once he is in the game too.
                                 "waitfile", both_in, "cmd", "say gg", "expect", "Alice: gg", "report"}),
                options);
  ASSERT_TRUE(server->WaitFor("(Alice) connected", true, 30)) << server->Err();
  Process bob("lanpeer", Peer({"--name", "Bob", "--timeout", "20000", "connect", "lobby", "say", "hi", "expectchat",
                               "Alice: hello bob", "download", fetched, "awaitmap", "signon", "expect", "Alice: gg",
                               "report"}),
              options);
  ASSERT_TRUE(server->WaitFor("(Bob) connected", true, 30)) << server->Err();
  // She says so once in the lobby: from then on the match waits for her,
  // until the host drops her.
  Process carol("lanpeer",
                Peer({"--name", "Carol", "--timeout", "60000", "connect", "lobby", "say", "here", "dropped", "report"}),
                options);
  ASSERT_TRUE(server->WaitFor("lobby: Carol: here", true, 30)) << server->Err();
  ASSERT_TRUE(server->WaitFor("SV_MapTransfer: Alice has the map.", true, 30)) << server->Err();
  ASSERT_TRUE(server->WaitFor("SV_MapTransfer: Bob has the map.", true, 30)) << server->Err();

  // Carol holds a slot without the map: the match waits until the host
  // drops her.
  server->Write("map Lobby\n");
  ASSERT_TRUE(server->WaitFor("SV_Map: waiting for players to get Maps\\Lobby.w3x", true, 30)) << server->Err();
  EXPECT_NE(server->Err().find("Carol does not have the map yet"), std::string::npos);
  server->Write("lobby_drop 2\nmap Lobby\n");
  EXPECT_EQ(carol.Wait(20), 0) << carol.Out();
  EXPECT_EQ(Field(carol.Out(), "disconnected"), "1");
  EXPECT_TRUE(server->WaitFor("Alice entered the game.", false, 30)) << server->Out();
  EXPECT_TRUE(server->WaitFor("Bob entered the game.", false, 30)) << server->Out();
  gvn_test::WriteFile(both_in, "");

  EXPECT_EQ(alice.Wait(30), 0) << alice.Out() << server->Err();
  EXPECT_EQ(bob.Wait(30), 0) << bob.Out() << server->Err();
  std::string got;
  ASSERT_TRUE(gvn_test::ReadFile(fetched, &got));
  EXPECT_TRUE(got == map_bytes);
  EXPECT_NE(bob.Out().find("download complete=1"), std::string::npos) << bob.Out();
  // The setup each saw: who sits where, under the host's name for the lobby.
  for (Process *peer : {&alice, &bob}) {
    // The loading screen came once: as the match began, not again for "new".
    std::string loading = Field(peer->Out(), "loading");  // received/total bytes
    size_t slash = loading.find('/');
    ASSERT_NE(slash, std::string::npos) << peer->Out();
    EXPECT_EQ(loading.substr(0, slash), loading.substr(slash + 1)) << peer->Out();
    EXPECT_NE(peer->Out().find("lobby map=Maps\\Lobby.w3x name=LAN Test speed=2 slots=3"), std::string::npos)
        << peer->Out();
    EXPECT_NE(peer->Out().find("slot 0 visible=1 occupied=1 client=0 player=0 type=1 team=0 name=Alice"),
              std::string::npos)
        << peer->Out();
    EXPECT_NE(peer->Out().find("slot 1 visible=1 occupied=1 client=1 player=1 type=1 team=1 name=Bob"),
              std::string::npos)
        << peer->Out();
  }
  EXPECT_NE(alice.Out().find("myslot=0"), std::string::npos);
  EXPECT_NE(bob.Out().find("myslot=1"), std::string::npos);
  std::string log = server->Err();
  EXPECT_NE(log.find("lobby: Bob: hi"), std::string::npos);
  EXPECT_NE(log.find("SV_MapTransfer: Bob is downloading the map:"), std::string::npos);
  EXPECT_NE(log.find("lobby_drop: dropping Carol from slot 2"), std::string::npos);
  EXPECT_NE(log.find("  lobby slot 1: visible=1 occupied=1 client=1 map_player=1 slot_type=human applied_type=human"),
            std::string::npos)
      << log;
  EXPECT_TRUE(server->WaitFor("the lobby game runs", false, 30));
  server->Write("quit\n");
  EXPECT_EQ(server->Wait(10), 0);
}

class SavedGame : public DedicatedServer {
 protected:
  void SetUp() override {
    DedicatedServer::SetUp();
    make_script_map(data_ + "/Maps/Run.w3x", sv_test::kCountingScript);
  }
  std::string Saves() const { return home_.path() + "/.local/share/vidavazo-3/saves"; }
};

TEST_F(SavedGame, ALoadInANewProcessGoesOnWhereTheScriptWas) {
  auto first = Start("Run");
  ASSERT_TRUE(first->WaitFor("tick 4\n", false, 10)) << first->Out();
  first->Write("save mid\n");
  ASSERT_TRUE(first->WaitFor("Game saved: mid", false, 10)) << first->Err();
  // Names that would reach outside the save folder are refused.
  first->Write("save ../escape\nsave /tmp/gvn-e2e-absolute\nsave sub/dir\nload ../../mid\nquit\n");
  EXPECT_EQ(first->Wait(10), 0);
  std::string out = first->Out(), err = first->Err();
  size_t saved = out.find("Game saved: mid");
  int ticks = LastNumberBefore(out, "tick", saved), loops = LastNumberBefore(out, "loop", saved);
  ASSERT_GE(ticks, 4) << out;
  ASSERT_GE(loops, 6) << out;
  size_t refusals = 0;
  for (size_t at = err.find("save: invalid save name"); at != std::string::npos;
       at = err.find("save: invalid save name", at + 1))
    refusals++;
  EXPECT_EQ(refusals, 4u) << err;
  EXPECT_FALSE(gvn_test::Exists(Saves() + "/../escape.sav"));
  EXPECT_FALSE(gvn_test::Exists("/tmp/gvn-e2e-absolute.sav"));
  EXPECT_TRUE(gvn_test::Exists(Saves() + "/mid.sav"));

  auto second = Launch({"+load", "mid"});
  ASSERT_TRUE(second->WaitFor("Game loaded: mid", false, 20)) << second->Err();
  ASSERT_TRUE(second->WaitFor("tick " + std::to_string(ticks + 2) + "\n", false, 10)) << second->Out();
  second->Write("quit\n");
  EXPECT_EQ(second->Wait(10), 0);
  std::string resumed = second->Out();
  size_t loaded = resumed.find("Game loaded: mid");
  EXPECT_EQ(FirstNumberAfter(resumed, "tick", loaded), ticks + 1) << resumed;
  EXPECT_EQ(FirstNumberAfter(resumed, "loop", loaded), loops + 1) << resumed;
  EXPECT_EQ(resumed.find("\ntick 1\n"), std::string::npos) << resumed;
}

TEST_F(SavedGame, ADamagedSaveIsRefusedAndTheGameGoesOn) {
  auto server = Start("Run");
  ASSERT_TRUE(server->WaitFor("tick 2\n", false, 10));
  server->Write("save good\n");
  ASSERT_TRUE(server->WaitFor("Game saved: good", false, 10));
  std::string bytes;
  ASSERT_TRUE(gvn_test::ReadFile(Saves() + "/good.sav", &bytes));
  bytes[bytes.size() / 2] ^= 0x20;
  ASSERT_TRUE(gvn_test::WriteFile(Saves() + "/bad.sav", bytes));
  server->Write("load bad\n");
  ASSERT_TRUE(server->WaitFor("load: save bad has no readable map identity", true, 10)) << server->Err();
  EXPECT_NE(server->Err().find("bad.sav is damaged (its checksum does not match)"), std::string::npos);
  // The running game was not touched: its script goes on counting.
  ASSERT_TRUE(server->WaitFor("tick 6\n", false, 10)) << server->Out();
  EXPECT_EQ(server->Out().find("Game loaded"), std::string::npos);
  std::string err = server->Err();
  size_t starts = err.find("Server initialization");
  EXPECT_EQ(err.find("Server initialization", starts + 1), std::string::npos) << err;  // the map ran once
  server->Write("quit\n");
  EXPECT_EQ(server->Wait(10), 0);
}

}  // namespace
