// Two processes exchanging a channel over UDP on 127.0.0.1, once on a clean
// link and once while hostile datagrams hit the server's port.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/net/net_test_socket.h"
#include "support/test_support.h"

namespace {

using gvn_test::RunResult;

struct Pair {
  RunResult server, client;
};

// Runs a server and a client; `during` runs on this thread until both end.
gvn_test::RunOptions Options() {
  gvn_test::RunOptions options;
  options.timeout_seconds = 40;
  return options;
}

template <typename During>
Pair RunPair(uint16_t port, bool hostile_client, During during) {
  Pair pair;
  std::atomic<int> running{2};
  std::string p = std::to_string(port);
  std::thread server([&] {
    pair.server = gvn_test::Run("netpeer", {"server", p, "200"}, Options());
    running--;
  });
  std::vector<std::string> args = {"client", "127.0.0.1:" + p, "200"};
  if (hostile_client) args.push_back("hostile");
  std::thread client([&] {
    pair.client = gvn_test::Run("netpeer", args, Options());
    running--;
  });
  during(running);
  server.join();
  client.join();
  return pair;
}

void ExpectComplete(const Pair &pair) {
  EXPECT_EQ(pair.server.status, 0) << pair.server.err;
  EXPECT_EQ(pair.client.status, 0) << pair.client.err;
  EXPECT_NE(pair.server.out.find("netpeer server: 200 reliable messages in order"), std::string::npos) << pair.server.out;
  EXPECT_NE(pair.client.out.find("netpeer client: 200 reliable messages in order"), std::string::npos) << pair.client.out;
  EXPECT_EQ(pair.client.out.find(" 0 large messages whole"), std::string::npos) << "no fragmented message arrived";
}

// The peer program is a tool; a build without tools has none to run.
#define REQUIRE_NETPEER() \
  if (!gvn_test::Exists(gvn_test::BuildPath("netpeer"))) GTEST_SKIP() << "netpeer is not built"

TEST(UdpPeers, ExchangeAChannel) {
  REQUIRE_NETPEER();
  uint16_t port = gvn_test::FreeUdpPort();
  Pair pair = RunPair(port, false, [](std::atomic<int> &) {});
  ExpectComplete(pair);
  EXPECT_NE(pair.server.err.find("NET_UDPSocket: bound UDP 0.0.0.0:" + std::to_string(port) + "\n"), std::string::npos);
  EXPECT_NE(pair.client.err.find("NET_UDPSocket: bound ephemeral client UDP port\n"), std::string::npos);
}

TEST(UdpPeers, ChannelWorksThroughAHostileStream) {
  REQUIRE_NETPEER();
  uint16_t port = gvn_test::FreeUdpPort();
  uint32_t sent = 0;
  Pair pair = RunPair(port, true, [&](std::atomic<int> &running) {
    // From a stranger's socket: random bytes, cut-down datagrams, stray
    // out-of-band text and channel headers, until both peers have ended.
    gvn_test::TestSocket stranger;
    uint64_t state = 88172645463325252ull;
    auto next = [&] {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      return static_cast<uint32_t>(state >> 16);
    };
    while (running > 0) {
      std::vector<uint8_t> bytes(next() % 2000);
      for (auto &b : bytes) b = static_cast<uint8_t>(next());
      switch (sent % 4) {
        case 0: bytes.resize(bytes.size() % 9); break;
        case 1:  // out-of-band text the server does not take from anyone
          bytes = {0xff, 0xff, 0xff, 0xff, 'a', 'c', 'c', 'e', 'p', 't'};
          bytes.resize(4 + next() % 7);
          break;
        case 2:
          if (bytes.size() >= 8) bytes[7] &= 0x3f;  // an acknowledgement that looks plausible
          break;
        default: break;
      }
      stranger.SendTo(port, bytes);
      sent++;
      if (sent % 16 == 0) usleep(1000);
    }
  });
  ExpectComplete(pair);
  EXPECT_GT(sent, 100u);
  EXPECT_EQ(pair.server.out.find(" 0 from strangers"), std::string::npos) << pair.server.out;
  EXPECT_NE(pair.server.err.find("Netchan_Process: malformed fragment of packet "), std::string::npos);
}

}  // namespace
