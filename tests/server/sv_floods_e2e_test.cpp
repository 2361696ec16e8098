// A dedicated server under peers that send more than anyone plays with:
// seated peers flooding it with commands, chat and large messages leave the
// honest players their snapshots every 100 ms.
#include <gtest/gtest.h>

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

// Three honest players sign on, then the hostile peers do and send as fast
// as they can while the honest ones measure the spacing of their
// snapshots: no gap over 200 ms (one is allowed for the test machine's own
// hiccups; a stalled server makes many).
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
          Peer({"--name", "P" + std::to_string(i), "--timeout", "20000", "connect", "signon", "wait", "3000",
                "timing", "30"}),
          options));
    ASSERT_TRUE(WaitForCount(server.get(), "connected from", 3, 20)) << server->Err();
    for (size_t i = 0; i < c.messages.size(); i++)
      hostile.push_back(std::make_unique<Process>(
          "lanpeer",
          Peer({"--name", "H" + std::to_string(i), "--timeout", "20000", "connect", "signon", "spam", "7000",
                c.messages[i]}),
          options));
    for (auto &player : honest) {
      ASSERT_EQ(player->Wait(40), 0) << player->Out() << server->Err();
      std::string out = player->Out();
      ASSERT_FALSE(Field(out, "over_200").empty()) << out;
      EXPECT_LE(std::stoi(Field(out, "over_200")), 1) << out;
      EXPECT_LT(std::stod(Field(out, "mean_ms")), 130.0) << out;
    }
    for (auto &peer : hostile) EXPECT_EQ(peer->Wait(40), 0) << peer->Out();
    EXPECT_NE(server->Err().find("sends more commands than anyone plays with; dropped"), std::string::npos);
    server->Write("quit\n");
    EXPECT_EQ(server->Wait(20), 0);
  }
}

}  // namespace
