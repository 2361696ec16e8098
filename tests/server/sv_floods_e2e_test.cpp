// A dedicated server under peers that send more than anyone plays with:
// seated peers flooding it with commands, chat and large messages leave the
// honest players their snapshots every 100 ms; refusals, connects and chat
// reach the host's log a few lines a second; and no control a peer sends
// in its name or its words reaches the host's terminal on either stream.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "server/sv_e2e_fixture.h"
#include "support/test_support.h"

namespace {

using gvn_test::Process;
using gvn_test::RunResult;
using sv_test::CommandHex;
using sv_test::DedicatedServer;
using sv_test::Field;
using sv_test::WaitForCount;

class Floods : public DedicatedServer {};

struct hostile_case_t {
  const char *name;
  std::vector<std::string> messages;  // what each hostile peer sends over and over, as hex
};

// Three honest players sign on, then the hostile peers do and, once all are
// in, send as fast as they can while the honest ones measure the spacing of
// their snapshots: no gap over 200 ms (two are allowed for a busy test machine's
// own hiccups; a stalled server makes many).
TEST_F(Floods, HostileSeatedPeersLeaveHonestPlayersTheirSpacing) {
  UseDemoData();
  const std::string commands = CommandHex("move 0 0", 150), chat = CommandHex("say flood", 120),
                    large = CommandHex("move 0 0", 1500);  // twelve fragments a message
  const hostile_case_t cases[] = {
      {"three peers chatting", {chat, chat, chat}},
      {"six peers sending commands, chat and large messages", {commands, commands, chat, chat, large, large}},
  };
  for (const hostile_case_t &c : cases) {
    SCOPED_TRACE(c.name);
    auto server = Start("Demo");
    gvn_test::RunOptions options;
    std::vector<std::unique_ptr<Process>> honest, hostile;
    for (int i = 0; i < 3; i++)
      honest.push_back(std::make_unique<Process>(
          "lanpeer",
          Peer({"--name", "P" + std::to_string(i), "--timeout", "20000", "connect", "signon", "wait", "4000",
                "timing", "30"}),
          options));
    ASSERT_TRUE(WaitForCount(server.get(), "connected from", 3, 20)) << server->Err();
    for (size_t i = 0; i < c.messages.size(); i++)
      hostile.push_back(std::make_unique<Process>(
          "lanpeer",
          Peer({"--name", "H" + std::to_string(i), "--timeout", "20000", "connect", "signon", "wait", "1500", "spam",
                "7000", c.messages[i]}),
          options));
    for (auto &player : honest) {
      ASSERT_EQ(player->Wait(40), 0) << player->Out() << server->Err();
      std::string out = player->Out();
      ASSERT_FALSE(Field(out, "over_200").empty()) << out;
      EXPECT_LE(std::stoi(Field(out, "over_200")), 2) << out;
      EXPECT_LT(std::stod(Field(out, "mean_ms")), 130.0) << out;
    }
    for (auto &peer : hostile) EXPECT_EQ(peer->Wait(40), 0) << peer->Out();
    EXPECT_NE(server->Err().find("sends more commands than anyone plays with; dropped"), std::string::npos);
    server->Write("quit\n");
    EXPECT_EQ(server->Wait(20), 0);
  }
}

// A connected peer's refused continuations, and connects from a few
// hundred ports, write a line or two a second and say how many more.
TEST_F(Floods, RefusedContinuationsAndConnectsAreAFewLinesASecond) {
  UseDemoData();
  auto server = Start("Demo");
  std::string refused = CommandHex("configstrings x", 60);
  RunResult peer = Lanpeer({"connect", "raw", refused, "raw", refused, "raw", CommandHex("baselines -1", 60), "wait",
                            "300"});
  EXPECT_EQ(peer.status, 0) << peer.out;
  std::vector<int> sockets;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port_);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string connect = std::string(4, '\xff') + "connect 35 1\n\\name\\Many";
  for (int i = 0; i < 300; i++) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockets.push_back(fd);
    sendto(fd, connect.data(), connect.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
  }
  ASSERT_TRUE(server->WaitFor("more \"SV_ConnectionlessPacket\" lines in the last second not shown", true, 10))
      << server->Err();
  ASSERT_TRUE(server->WaitFor("more \"SV_SignonStart\" lines in the last second not shown", true, 10))
      << server->Err();
  for (int fd : sockets) close(fd);
  std::string log = server->Err();
  EXPECT_LE(gvn_test::CountOf(log, "invalid configstrings continuation"), 3u) << log;
  EXPECT_LE(gvn_test::CountOf(log, "SV_ConnectionlessPacket: connect from"), 4u) << log;
  EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 150) << log;
}

// A seated player's chat flood is a burst, then a few lines a second, for
// the other players and on the host's standard output; the sender is told.
TEST_F(Floods, ChatInTheGameIsABurstThenAFewLinesASecond) {
  UseDemoData();
  auto server = Start("Demo");
  std::string lines;
  for (int i = 0; i < 100; i++) lines += CommandHex("say flood" + std::to_string(i) + "x", 1);
  gvn_test::RunOptions options;
  Process watcher("lanpeer", Peer({"--name", "Watcher", "--timeout", "20000", "connect", "signon", "wait", "4000",
                                   "report"}),
                  options);
  ASSERT_TRUE(server->WaitFor("(Watcher) connected", true, 10)) << server->Err();
  RunResult flooder = Lanpeer({"--name", "Flooder", "connect", "signon", "raw", lines, "wait", "1000", "raw", lines,
                               "expect", "You are sending lines too fast; some were not sent.", "wait", "500"});
  EXPECT_EQ(flooder.status, 0) << flooder.out;
  EXPECT_EQ(watcher.Wait(20), 0) << watcher.Out();
  // Eight at once, then three a second (and a line of slack for timing).
  size_t shown = gvn_test::CountOf(server->Out(), "Flooder: flood");
  EXPECT_GE(shown, 8u) << server->Out();
  EXPECT_LE(shown, 8u + 3 * 2 + 1) << server->Out();
  EXPECT_LE(std::stoul(Field(watcher.Out(), "console")), 8u + 3 * 2 + 1 + 4) << watcher.Out();
}

// DEL, C1 controls (U+009B, a one-character CSI, and a bare 0x9B byte)
// and the bidirectional overrides and isolates in a player's name and in
// what it says reach neither of the host's streams.
TEST_F(Floods, ControlsBeyondAsciiInNamesAndChatReachNeitherStream) {
  UseDemoData();
  auto server = Start("Demo");
  const std::string name = "Ev\x7fil\xc2\x9bX\xe2\x80\xaeY\x9bZ";
  const std::string said = "say a\xc2\x9b[2Jb\xe2\x81\xa6" "c\x9b\xe2\x80\xae" "d";
  RunResult peer = Lanpeer({"--name", name, "connect", "signon", "raw", CommandHex(said, 1), "expect", "[2Jb"});
  ASSERT_EQ(peer.status, 0) << peer.out << server->Err();
  ASSERT_TRUE(server->WaitFor("a [2Jb c  d", false, 10)) << server->Out();
  EXPECT_NE(server->Err().find("(Ev il X Y Z) connected from"), std::string::npos) << server->Err();
  EXPECT_NE(server->Out().find("Ev il X Y Z entered the game."), std::string::npos) << server->Out();
  for (const std::string &stream : {server->Out(), server->Err()}) {
    for (const char *control : {"\x7f", "\x9b", "\xe2\x80\xae", "\xe2\x81\xa6"})
      EXPECT_EQ(stream.find(control), std::string::npos) << stream;
  }
}

}  // namespace
