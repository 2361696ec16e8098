// The sequenced channel: the loopback form, the packet checks of an IP
// channel, fragments on both sides, the reliable resend rule, out-of-band
// packets, and two channels joined by a lossy, duplicating, reordering link
// that also carries hostile datagrams.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/net/net.h"
#include "tests/common/net/net_test_socket.h"
#include "support/core_init.h"

namespace {

using gvn_test::TestSocket;
using Bytes = std::vector<uint8_t>;

void put_long(Bytes &bytes, uint32_t value) {
  for (int i = 0; i < 4; i++) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t get_long(const Bytes &bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

Bytes pattern(uint32_t length, uint32_t seed) {
  Bytes bytes(length);
  for (uint32_t i = 0; i < length; i++) bytes[i] = static_cast<uint8_t>(seed * 131 + i * 7 + (i >> 8));
  return bytes;
}

Bytes datagram(uint32_t sequence, uint32_t ack, const Bytes &body = {}) {
  Bytes bytes;
  put_long(bytes, sequence);
  put_long(bytes, ack);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

Bytes fragment(uint32_t sequence, uint32_t ack, uint32_t offset, uint32_t total, const Bytes &piece) {
  Bytes bytes;
  put_long(bytes, sequence | 1u << 30);
  put_long(bytes, ack);
  put_long(bytes, offset);
  put_long(bytes, total);
  bytes.insert(bytes.end(), piece.begin(), piece.end());
  return bytes;
}

std::unique_ptr<netchan_t> NewChannel(netadr_t remote) {
  auto channel = std::make_unique<netchan_t>();
  Netchan_Setup(channel.get(), remote);
  return channel;
}

// Hands one datagram to a channel as NET_GetPacket would.
struct Incoming {
  Bytes storage = Bytes(MAX_MSGLEN);
  sizebuf_t message{};
  bool Process(netchan_t *channel, const Bytes &bytes) {
    memcpy(storage.data(), bytes.data(), bytes.size());
    SZ_Init(&message, storage.data(), MAX_MSGLEN);
    message.cursize = static_cast<uint32_t>(bytes.size());
    return Netchan_Process(channel, &message);
  }
  Bytes Body() const { return Bytes(storage.begin() + message.readcount, storage.begin() + message.cursize); }
};

class Channel : public ::testing::Test {
 protected:
  void SetUp() override {
    gvn_test::InitCore();
    NET_Init();
  }
  void TearDown() override {
    testing::internal::CaptureStderr();
    NET_Shutdown();
    testing::internal::GetCapturedStderr();
  }
  // Opens the client source quietly.
  void OpenClient() {
    testing::internal::CaptureStderr();
    NET_ConfigSource(NET_SOURCE_CLIENT, true);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(NET_IsConfigured(NET_SOURCE_CLIENT));
  }
  Bytes ServerReceives() {
    Bytes storage(MAX_MSGLEN);
    sizebuf_t message;
    SZ_Init(&message, storage.data(), MAX_MSGLEN);
    netadr_t from;
    uint32_t length = NET_GetLoopPacket(NET_SOURCE_SERVER, &from, &message);
    return Bytes(storage.begin(), storage.begin() + length);
  }
};

TEST_F(Channel, LoopbackPacketsHaveNoHeader) {
  auto channel = NewChannel(NET_LoopbackAdr());
  EXPECT_FALSE(Netchan_IsSequenced(channel.get()));
  EXPECT_EQ(Netchan_Transmit(NET_SOURCE_CLIENT, channel.get()), 0u);  // nothing to say: nothing sent
  Bytes reliable = pattern(100, 1), unreliable = pattern(50, 2);
  SZ_Write(Netchan_Reliable(channel.get()), reliable.data(), 100);
  SZ_Write(Netchan_Message(channel.get()), unreliable.data(), 50);
  EXPECT_EQ(Netchan_Transmit(NET_SOURCE_CLIENT, channel.get()), 150u);
  Bytes expected = reliable;
  expected.insert(expected.end(), unreliable.begin(), unreliable.end());
  EXPECT_EQ(ServerReceives(), expected);
  EXPECT_EQ(Netchan_Reliable(channel.get())->cursize, 0u);
  EXPECT_EQ(Netchan_Transmit(NET_SOURCE_CLIENT, channel.get()), 0u);
}

TEST_F(Channel, LoopbackMessageWaitsWhenItDoesNotFitBesideTheQueue) {
  auto channel = NewChannel(NET_LoopbackAdr());
  Bytes reliable = pattern(NETCHAN_RELIABLE_SIZE, 3), unreliable = pattern(250000, 4);
  SZ_Write(Netchan_Reliable(channel.get()), reliable.data(), NETCHAN_RELIABLE_SIZE);
  SZ_Write(Netchan_Message(channel.get()), unreliable.data(), 250000);
  EXPECT_EQ(Netchan_Transmit(NET_SOURCE_CLIENT, channel.get()), NETCHAN_RELIABLE_SIZE + 250000);
  EXPECT_EQ(ServerReceives(), reliable);
  EXPECT_EQ(ServerReceives(), unreliable);
}

TEST_F(Channel, RefusedLoopbackSendKeepsTheReliableQueue) {
  auto channel = NewChannel(NET_LoopbackAdr());
  Bytes reliable = pattern(NETCHAN_RELIABLE_SIZE, 5);
  SZ_Write(Netchan_Reliable(channel.get()), reliable.data(), NETCHAN_RELIABLE_SIZE);
  // Queue and message together are exactly MAX_MSGLEN: the ring refuses it.
  Bytes unreliable = pattern(MAX_MSGLEN - NETCHAN_RELIABLE_SIZE, 6);
  SZ_Write(Netchan_Message(channel.get()), unreliable.data(), static_cast<uint32_t>(unreliable.size()));
  testing::internal::CaptureStderr();
  EXPECT_EQ(Netchan_Transmit(NET_SOURCE_CLIENT, channel.get()), 0u);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("NET_SendLoopPacket: bad packet length 262144\n"), std::string::npos);
  EXPECT_NE(err.find("Netchan_Transmit: packet 0 to loopback not sent\n"), std::string::npos);
  EXPECT_TRUE(ServerReceives().empty());
  EXPECT_EQ(Netchan_Reliable(channel.get())->cursize, NETCHAN_RELIABLE_SIZE);
  EXPECT_EQ(Netchan_Transmit(NET_SOURCE_CLIENT, channel.get()), NETCHAN_RELIABLE_SIZE);
  EXPECT_EQ(ServerReceives(), reliable);
}

TEST_F(Channel, OverflowedMessageIsDroppedWithALine) {
  auto channel = NewChannel(NET_LoopbackAdr());
  sizebuf_t *message = Netchan_Message(channel.get());
  Bytes bytes = pattern(100, 7);
  testing::internal::CaptureStderr();
  MSG_Write(message, bytes.data(), 100);
  MSG_Write(message, bytes.data(), MAX_MSGLEN);  // does not fit: overflowed
  EXPECT_EQ(Netchan_Transmit(NET_SOURCE_CLIENT, channel.get()), 0u);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "Netchan_BuildPacket: dropped 100-byte overflowed message to loopback\n"),
            std::string::npos);
  EXPECT_FALSE(message->overflowed);
  EXPECT_EQ(message->cursize, 0u);
}

// Steps of one IP channel that has sent five packets.
TEST_F(Channel, PacketChecks) {
  auto channel = NewChannel(TestSocket::Local(9));
  channel->outgoing_sequence = 5;
  struct Step {
    const char *name;
    Bytes packet;
    bool accepted;
    uint32_t incoming_sequence;  // after the step
    uint8_t needs_ack;
  };
  const Step steps[] = {
      {"shorter than a header", Bytes{1, 0, 0, 0, 0, 0, 0}, false, 0, 0},
      {"only a header: says nothing", datagram(1, 5), false, 0, 0},
      {"a payload", datagram(1, 5, {1}), true, 1, 1},
      {"duplicate", datagram(1, 5, {1}), false, 1, 1},
      {"acknowledges a packet never sent", datagram(2, 6, {1}), false, 1, 1},
      {"newer with a payload", datagram(4, 4, {9, 9}), true, 4, 1},
      {"late", datagram(3, 4, {1}), false, 4, 1},
      {"reliable", datagram(5 | 1u << 31, 5, {7}), true, 5, 1},
  };
  Incoming in;
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(in.Process(channel.get(), s.packet), s.accepted);
    EXPECT_EQ(channel->incoming_sequence, s.incoming_sequence);
    EXPECT_EQ(channel->needs_ack, s.needs_ack);
    if (s.accepted) {
      EXPECT_EQ(in.message.readcount, NETCHAN_HEADER);
    }
  }
  EXPECT_EQ(channel->dropped, 0u);
  EXPECT_EQ(channel->incoming_acknowledged, 5u);
  EXPECT_EQ(channel->incoming_reliable_sequence, 1);
  in.Process(channel.get(), datagram(9, 5, {1}));
  EXPECT_EQ(channel->dropped, 3u);
}

TEST_F(Channel, FragmentsAssembleInAnyOrderOnceComplete) {
  auto channel = NewChannel(TestSocket::Local(9));
  channel->outgoing_sequence = 1;
  Bytes body = pattern(3000, 8);
  auto piece = [&](uint32_t offset) {
    uint32_t size = std::min<uint32_t>(NETCHAN_FRAGMENT_SIZE, 3000 - offset);
    return fragment(7 | 1u << 31, 1, offset, 3000, Bytes(body.begin() + offset, body.begin() + offset + size));
  };
  Incoming in;
  EXPECT_FALSE(in.Process(channel.get(), piece(2768)));
  EXPECT_FALSE(in.Process(channel.get(), piece(0)));
  EXPECT_FALSE(in.Process(channel.get(), piece(0)));  // repeated: ignored
  EXPECT_EQ(channel->fragments.received, 1384u + 232u);
  EXPECT_EQ(channel->incoming_sequence, 0u);  // nothing accepted yet
  ASSERT_TRUE(in.Process(channel.get(), piece(1384)));
  EXPECT_EQ(in.message.cursize, 3008u);
  EXPECT_EQ(in.Body(), body);
  EXPECT_EQ(channel->incoming_sequence, 7u);
  EXPECT_EQ(channel->incoming_reliable_sequence, 1);
  EXPECT_FALSE(in.Process(channel.get(), piece(1384)));  // the packet is done

  // A newer packet's pieces start a new assembly; the old packet's are refused.
  auto other = [&](uint32_t number, uint32_t offset, uint32_t total) {
    uint32_t size = std::min<uint32_t>(NETCHAN_FRAGMENT_SIZE, total - offset);
    return fragment(number, 1, offset, total, Bytes(body.begin() + offset, body.begin() + offset + size));
  };
  EXPECT_FALSE(in.Process(channel.get(), other(9, 0, 2000)));
  EXPECT_FALSE(in.Process(channel.get(), other(8, 1384, 2000)));
  EXPECT_EQ(channel->fragments.sequence, 9u);
  EXPECT_TRUE(in.Process(channel.get(), other(9, 1384, 2000)));
  EXPECT_EQ(in.Body(), Bytes(body.begin(), body.begin() + 2000));
}

TEST_F(Channel, MalformedFragmentsAreRefused) {
  Bytes piece = pattern(NETCHAN_FRAGMENT_SIZE, 9);
  struct Case {
    const char *name;
    Bytes first;   // accepted into the assembly (empty: none)
    Bytes packet;
    bool reported;
  };
  const Case cases[] = {
      {"offset not a multiple of the piece size", {}, fragment(3, 0, 100, 3000, piece), true},
      {"offset at the total", {}, fragment(3, 0, 2768, 2768, piece), true},
      {"piece shorter than it should be", {}, fragment(3, 0, 0, 3000, Bytes(piece.begin(), piece.end() - 1)), true},
      {"last piece longer than the rest", {}, fragment(3, 0, 1384, 1500, Bytes(piece.begin(), piece.begin() + 117)), true},
      {"total above MAX_MSGLEN", {}, fragment(3, 0, 0, MAX_MSGLEN + 1, piece), true},
      {"total of zero", {}, fragment(3, 0, 0, 0, piece), true},
      {"total changes within a packet", fragment(3, 0, 0, 3000, piece), fragment(3, 0, 1384, 4000, piece), true},
      {"only the fragment header", {}, fragment(3, 0, 0, 3000, {}), false},
      {"older than the assembly", fragment(4, 0, 0, 3000, piece), fragment(3, 0, 1384, 3000, piece), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Com_SetRefusalClock(nullptr);  // each case its own refusals, not held back as a flood
    auto channel = NewChannel(TestSocket::Local(9));
    Incoming in;
    if (!c.first.empty()) {
      ASSERT_FALSE(in.Process(channel.get(), c.first));
    }
    uint32_t received = channel->fragments.received;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(in.Process(channel.get(), c.packet));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err == "Netchan_Process: malformed fragment of packet 3\n", c.reported) << err;
    EXPECT_EQ(channel->fragments.received, received);
    EXPECT_EQ(channel->incoming_sequence, 0u);
  }
  // A total that does not fit the reader's storage after a header.
  auto channel = NewChannel(TestSocket::Local(9));
  Bytes storage(2000);
  Bytes bytes = fragment(3, 0, 0, 1993, piece);
  memcpy(storage.data(), bytes.data(), bytes.size());
  sizebuf_t small;
  SZ_Init(&small, storage.data(), 2000);
  small.cursize = static_cast<uint32_t>(bytes.size());
  Com_SetRefusalClock(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Netchan_Process(channel.get(), &small));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Netchan_Process: malformed fragment of packet 3\n");
}

TEST_F(Channel, LargePacketsGoAsFragmentsOnTheWire) {
  OpenClient();
  TestSocket peer;
  auto channel = NewChannel(peer.address());
  struct Case {
    uint32_t message;
    std::vector<uint32_t> datagrams;
  };
  auto full_then = [](uint32_t count, uint32_t last) {
    std::vector<uint32_t> sizes(count, 1400);
    sizes.push_back(last);
    return sizes;
  };
  const Case cases[] = {
      {1392, {1400}},                                // a 1400-byte packet: one datagram
      {1393, {1400, 16 + 9}},                        // 1401: two fragments, 1384 and 9 body bytes
      {3 * 1384, {1400, 1400, 1400}},                // the body (the packet less its header) is three pieces
      {3 * 1384 + 1, {1400, 1400, 1400, 16 + 1}},
      {100 * 1384 + 5, full_then(100, 16 + 5)},      // more than the system segments in one call
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    Bytes unreliable = pattern(c.message, c.message);
    SZ_Write(Netchan_Message(channel.get()), unreliable.data(), c.message);
    uint32_t sent = Netchan_Transmit(NET_SOURCE_CLIENT, channel.get());
    uint32_t total = 0;
    Bytes body;
    for (size_t i = 0; i < c.datagrams.size(); i++) {
      Bytes got;
      ASSERT_TRUE(peer.Receive(&got, nullptr, 1000));
      EXPECT_EQ(got.size(), c.datagrams[i]);
      total += static_cast<uint32_t>(got.size());
      EXPECT_EQ(get_long(got, 0) & 0x3fffffff, channel->outgoing_sequence);
      if (c.datagrams.size() == 1) {
        EXPECT_EQ(get_long(got, 0) & 1u << 30, 0u);
        body.assign(got.begin() + 8, got.end());
      } else {
        EXPECT_NE(get_long(got, 0) & 1u << 30, 0u);
        EXPECT_EQ(get_long(got, 8), i * NETCHAN_FRAGMENT_SIZE);
        EXPECT_EQ(get_long(got, 12), c.message);
        body.insert(body.end(), got.begin() + 16, got.end());
      }
    }
    EXPECT_EQ(sent, total);
    EXPECT_EQ(body, unreliable);
    Bytes extra;
    EXPECT_FALSE(peer.Receive(&extra));
  }
}

// A client with nothing to say but an acknowledgement pads it, so the
// packet is taken where a bare header would be refused.
TEST_F(Channel, APaddedAcknowledgementIsTakenWhereABareOneIsNot) {
  OpenClient();
  TestSocket peer;
  auto channel = NewChannel(peer.address());
  Incoming in;
  Netchan_PadAcknowledgement(channel.get());  // nothing owed: nothing written
  EXPECT_EQ(Netchan_Transmit(NET_SOURCE_CLIENT, channel.get()), 0u);
  ASSERT_TRUE(in.Process(channel.get(), datagram(1, 0, {23})));
  Netchan_PadAcknowledgement(channel.get());
  EXPECT_EQ(Netchan_Transmit(NET_SOURCE_CLIENT, channel.get()), 10u);
  Bytes got;
  ASSERT_TRUE(peer.Receive(&got, nullptr, 1000));
  EXPECT_EQ(Bytes(got.begin() + 8, got.end()), (Bytes{clc_user_command, 0}));
  auto server = NewChannel(TestSocket::Local(9));
  server->outgoing_sequence = 1;
  EXPECT_TRUE(in.Process(server.get(), got));
  EXPECT_EQ(server->incoming_acknowledged, 1u);
  got.resize(8);  // the same acknowledgement bare
  auto other = NewChannel(TestSocket::Local(9));
  other->outgoing_sequence = 1;
  EXPECT_FALSE(in.Process(other.get(), got));
  EXPECT_EQ(other->incoming_acknowledged, 0u);
  // A packet with a message of its own needs no padding.
  ASSERT_TRUE(in.Process(channel.get(), datagram(2, 0, {23})));
  MSG_WriteByte(Netchan_Message(channel.get()), 7);
  Netchan_PadAcknowledgement(channel.get());
  EXPECT_EQ(Netchan_Transmit(NET_SOURCE_CLIENT, channel.get()), 9u);
}

TEST_F(Channel, ReliableBlockIsResentOnlyUnderTheRule) {
  OpenClient();
  TestSocket peer;
  auto channel = NewChannel(peer.address());
  Bytes block = pattern(40, 10);
  auto send_unreliable = [&](uint8_t tag) {
    MSG_WriteByte(Netchan_Message(channel.get()), tag);
    Netchan_Transmit(NET_SOURCE_CLIENT, channel.get());
    Bytes got;
    EXPECT_TRUE(peer.Receive(&got, nullptr, 1000));
    return got;
  };
  SZ_Write(Netchan_Reliable(channel.get()), block.data(), 40);
  Bytes first = send_unreliable(1);
  EXPECT_EQ(get_long(first, 0), 1u | 1u << 31);
  EXPECT_EQ(Bytes(first.begin() + 8, first.begin() + 48), block);
  EXPECT_EQ(first.back(), 1);

  // Not acknowledged yet: the next packet carries only its message.
  Bytes second = send_unreliable(2);
  EXPECT_EQ(get_long(second, 0), 2u);
  EXPECT_EQ(second.size(), 9u);

  // The peer acknowledges packet 2 with the old reliable bit: sent again.
  Incoming in;
  ASSERT_TRUE(in.Process(channel.get(), datagram(1, 2, {0})));
  Bytes third = send_unreliable(3);
  EXPECT_EQ(get_long(third, 0), 3u | 1u << 31);
  EXPECT_EQ(Bytes(third.begin() + 8, third.begin() + 48), block);
  EXPECT_EQ(get_long(third, 4), 1u);  // acknowledges the peer's packet 1

  // An acknowledgement of packet 2 again says nothing new about packet 3.
  ASSERT_TRUE(in.Process(channel.get(), datagram(2, 2, {0})));
  EXPECT_EQ(send_unreliable(4).size(), 9u);

  // The right bit on a bare header acknowledges nothing: the packet is
  // refused. With a payload it counts, and the next block can go.
  EXPECT_FALSE(in.Process(channel.get(), datagram(3, 4 | 1u << 31)));
  EXPECT_NE(channel->reliable_length, 0u);
  ASSERT_TRUE(in.Process(channel.get(), datagram(3, 4 | 1u << 31, {0})));
  EXPECT_EQ(channel->reliable_length, 0u);
  SZ_Write(Netchan_Reliable(channel.get()), block.data(), 10);
  Bytes fifth = send_unreliable(5);
  EXPECT_EQ(get_long(fifth, 0), 5u | 1u << 31);
  EXPECT_EQ(channel->reliable_sequence, 0);

  // A packet with a payload is answered even with nothing to say.
  ASSERT_TRUE(in.Process(channel.get(), datagram(4, 5, {1})));
  EXPECT_EQ(Netchan_Transmit(NET_SOURCE_CLIENT, channel.get()), 8u);
  Bytes ack;
  ASSERT_TRUE(peer.Receive(&ack, nullptr, 1000));
  EXPECT_EQ(ack, datagram(6, 4));
}

TEST_F(Channel, OutOfBandPackets) {
  OpenClient();
  TestSocket peer;
  EXPECT_TRUE(Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, peer.address(), "info %d", 35));
  Bytes got;
  ASSERT_TRUE(peer.Receive(&got, nullptr, 1000));
  EXPECT_EQ(got, (Bytes{0xff, 0xff, 0xff, 0xff, 'i', 'n', 'f', 'o', ' ', '3', '5'}));
  sizebuf_t view;
  SZ_Init(&view, got.data(), static_cast<uint32_t>(got.size()));
  view.cursize = view.maxsize;
  EXPECT_TRUE(Netchan_IsOutOfBand(&view));
  view.cursize = 3;
  EXPECT_FALSE(Netchan_IsOutOfBand(&view));

  Bytes big(NETCHAN_OOB_MAX + 1, 'x');
  struct Case {
    const char *name;
    uint32_t length;
    netadr_t to;
    const char *err;
  };
  const Case cases[] = {
      {"more than a UDP datagram", 65504, peer.address(), "does not fit one UDP datagram (65503 bytes), not sent\n"},
      {"more than any packet", NETCHAN_OOB_MAX + 1, NET_LoopbackAdr(), "is larger than 262140 bytes, not sent\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Netchan_OutOfBand(NET_SOURCE_CLIENT, c.length, big.data(), c.to));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.err), std::string::npos);
  }
  EXPECT_FALSE(peer.Receive(&got));
  // The largest payload a datagram carries still goes.
  EXPECT_TRUE(Netchan_OutOfBand(NET_SOURCE_CLIENT, 65503, big.data(), peer.address()));
  ASSERT_TRUE(peer.Receive(&got, nullptr, 1000));
  EXPECT_EQ(got.size(), 65507u);
  // On loopback the whole size is allowed.
  EXPECT_TRUE(Netchan_OutOfBand(NET_SOURCE_CLIENT, NETCHAN_OOB_MAX - 1, big.data(), NET_LoopbackAdr()));
  EXPECT_EQ(ServerReceives().size(), NETCHAN_OOB_MAX + 3);
}

TEST_F(Channel, SendFailuresAreReportedAsFailures) {
  netadr_t online{};
  ASSERT_TRUE(NET_StringToAdr("eos:0123456789abcdef0123456789abcdef", 0, &online));
  netadr_t ip = TestSocket::Local(9);
  netadr_t strange{};
  strange.type = 7;
  struct Case {
    const char *name;
    netadr_t to;
    uint32_t length;
    const char *err;
  };
  const Case cases[] = {
      {"online", online, 4, "Online_Send: this build has no EOS transport\n"},
      {"closed socket", ip, 4, "NET_SendUDPPacket: client socket is closed, dropping packet to 127.0.0.1:9\n"},
      {"no transport", strange, 4, "NET_SendPacket: no transport for address type 7\n"},
  };
  Bytes bytes(8, 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(NET_SendPacket(NET_SOURCE_CLIENT, c.length, bytes.data(), c.to));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
  }
  OpenClient();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(NET_SendPacket(NET_SOURCE_CLIENT, 0, bytes.data(), ip));
  EXPECT_FALSE(NET_SendPacket(NET_SOURCE_CLIENT, 65508, Bytes(65508).data(), ip));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("NET_SendUDPPacket: bad packet length 0\n"), std::string::npos);
  EXPECT_NE(err.find("NET_SendUDPPacket: 65508-byte packet to 127.0.0.1:9 is larger than a UDP datagram"),
            std::string::npos);

  // A channel whose packet cannot go says so and forgets the message it carried.
  auto channel = NewChannel(online);
  channel->remote.type = ADDR_IP;
  memcpy(channel->remote.ip, ip.ip, 4);
  channel->remote.port = ip.port;
  NET_ConfigSource(NET_SOURCE_CLIENT, false);
  MSG_WriteByte(Netchan_Message(channel.get()), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Netchan_Transmit(NET_SOURCE_CLIENT, channel.get()), 0u);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Netchan_Transmit: packet 1 to 127.0.0.1:9 not sent\n"),
            std::string::npos);
  EXPECT_EQ(channel->last_unreliable_sequence, 0u);
}

TEST_F(Channel, SocketsOpenAndCloseWithTheirLines) {
  uint16_t port = gvn_test::FreeUdpPort();
  Cvar_Set("game_port", std::to_string(port).c_str());
  testing::internal::CaptureStderr();
  NET_Config(true);
  NET_Config(true);  // already open: nothing
  EXPECT_TRUE(NET_IsConfigured(NET_SOURCE_SERVER));
  EXPECT_TRUE(NET_IsConfigured(NET_SOURCE_CLIENT));
  EXPECT_EQ(NET_SocketPort(NET_SOURCE_SERVER), port);
  EXPECT_NE(NET_SocketPort(NET_SOURCE_CLIENT), 0);
  NET_Config(false);
  EXPECT_FALSE(NET_IsConfigured(NET_SOURCE_SERVER));
  std::string p = std::to_string(port);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "NET_OpenIP: opening server socket on UDP port " + p + "\nNET_UDPSocket: bound UDP 0.0.0.0:" + p +
                "\nNET_OpenIP: opening client socket on ephemeral UDP port\n"
                "NET_UDPSocket: bound ephemeral client UDP port\n"
                "NET_Config: closing client UDP socket\nNET_Config: closing server UDP socket\n");

  for (const char *bad : {"0", "65536", "abc", "-5", "80x"}) {
    SCOPED_TRACE(bad);
    Cvar_Set("game_port", bad);
    testing::internal::CaptureStderr();
    NET_ConfigSource(NET_SOURCE_SERVER, true);
    NET_ConfigSource(NET_SOURCE_SERVER, false);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(", using default 27910\nNET_OpenIP: opening server socket on UDP port 27910\n"),
              std::string::npos)
        << err;
  }
  Cvar_Set("game_port", "27910");
}

// A deterministic generator, so a failure repeats.
struct Random {
  uint64_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 16);
  }
  bool Chance(uint32_t percent) { return Next() % 100 < percent; }
};

// Both directions of a lossy link: datagrams are dropped, duplicated and
// held back behind later ones; hostile datagrams (random bytes and cut-down
// copies of old datagrams) arrive from the peer's own address.
class LossyLink {
 public:
  LossyLink(uint16_t to_a, uint16_t to_b, uint64_t seed) : to_a_(to_a), to_b_(to_b), random_{seed} {}
  const TestSocket &a_side() const { return a_side_; }  // what A sends to
  const TestSocket &b_side() const { return b_side_; }

  void Pump() {
    Bytes got;
    while (a_side_.Receive(&got)) Carry(got, b_side_, to_b_, held_to_b_);
    while (b_side_.Receive(&got)) Carry(got, a_side_, to_a_, held_to_a_);
    // Whatever was held back goes at the end of the turn at the latest.
    Flush(b_side_, to_b_, held_to_b_);
    Flush(a_side_, to_a_, held_to_a_);
  }
  uint32_t hostile() const { return hostile_; }

 private:
  void Carry(const Bytes &bytes, const TestSocket &out, uint16_t port, std::optional<Bytes> &held) {
    history_.push_back(bytes);
    if (random_.Chance(20)) return;  // lost
    if (!held && random_.Chance(15)) {
      held = bytes;
      return;
    }
    out.SendTo(port, bytes);
    if (random_.Chance(10)) out.SendTo(port, bytes);  // duplicated
    Flush(out, port, held);                          // the held one now arrives late
    if (random_.Chance(8)) {
      Bytes noise(random_.Next() % 1500);
      for (auto &b : noise) b = static_cast<uint8_t>(random_.Next());
      out.SendTo(port, noise);
      hostile_++;
    }
    if (random_.Chance(8) && history_.size() > 200) {
      Bytes old = history_[history_.size() - 200 + random_.Next() % 100];
      old.resize(random_.Next() % (old.size() + 1));
      out.SendTo(port, old);
      hostile_++;
    }
  }
  void Flush(const TestSocket &out, uint16_t port, std::optional<Bytes> &held) {
    if (held) out.SendTo(port, *held);
    held.reset();
  }

  TestSocket a_side_, b_side_;
  uint16_t to_a_, to_b_;
  Random random_;
  std::optional<Bytes> held_to_a_, held_to_b_;
  std::vector<Bytes> history_;
  uint32_t hostile_ = 0;
};

// One end: a stream of numbered reliable messages out, and checks of what
// comes in. Messages are self-delimiting: kind byte, number, length, bytes.
struct End {
  int source;
  std::unique_ptr<netchan_t> channel;
  Random random;
  uint32_t next_out = 0, next_in = 0, wanted = 0;
  uint32_t whole_large = 0;  // large unreliable messages that arrived whole
  uint32_t lost = 0;         // packets the channel saw missing
  std::string fault;

  void Queue(uint32_t tick) {
    sizebuf_t *reliable = Netchan_Reliable(channel.get());
    while (next_out < wanted) {
      uint32_t length = 1 + (next_out * 977) % 2500;
      if (reliable->cursize + 7 + length > reliable->maxsize) break;
      MSG_WriteByte(reliable, 1);
      MSG_WriteLong(reliable, static_cast<int32_t>(next_out));
      MSG_WriteShort(reliable, static_cast<int>(length));
      Bytes bytes = pattern(length, next_out);
      MSG_Write(reliable, bytes.data(), length);
      next_out++;
    }
    // Every turn an unreliable message, every fifth a large one in fragments.
    uint32_t length = tick % 5 == 0 ? 5000 : 20;
    sizebuf_t *message = Netchan_Message(channel.get());
    MSG_WriteByte(message, 2);
    MSG_WriteLong(message, static_cast<int32_t>(tick));
    MSG_WriteShort(message, static_cast<int>(length));
    Bytes bytes = pattern(length, tick + 100000);
    MSG_Write(message, bytes.data(), length);
  }

  void Receive() {
    Bytes storage(MAX_MSGLEN);
    sizebuf_t message;
    SZ_Init(&message, storage.data(), MAX_MSGLEN);
    netadr_t from;
    while (NET_GetPacket(source, &from, &message)) {
      if (!NET_CompareAdr(&from, &channel->remote)) continue;
      if (!Netchan_Process(channel.get(), &message)) continue;
      lost += channel->dropped;
      while (message.readcount < message.cursize && fault.empty()) {
        int kind = MSG_ReadByte(&message);
        uint32_t number = static_cast<uint32_t>(MSG_ReadLong(&message));
        uint32_t length = static_cast<uint16_t>(MSG_ReadShort(&message));
        Bytes bytes(length);
        if (MSG_Read(&message, bytes.data(), length) != length) {
          fault = "truncated message";
        } else if (kind == 1) {
          if (number != next_in || bytes != pattern(length, number))
            fault = "reliable message " + std::to_string(number) + " where " + std::to_string(next_in) + " was due";
          next_in++;
        } else if (kind == 2) {
          if (bytes != pattern(length, number + 100000)) fault = "unreliable message damaged";
          if (length == 5000) whole_large++;
        } else {
          fault = "unknown message kind " + std::to_string(kind);
        }
      }
    }
  }
};

TEST_F(Channel, ReliableStreamsSurviveALossyHostileLink) {
  uint16_t port = gvn_test::FreeUdpPort();
  Cvar_Set("game_port", std::to_string(port).c_str());
  testing::internal::CaptureStderr();
  NET_Config(true);
  uint16_t client_port = NET_SocketPort(NET_SOURCE_CLIENT);
  ASSERT_TRUE(NET_IsConfigured(NET_SOURCE_SERVER) && client_port);

  LossyLink link(port, client_port, 0x9e3779b97f4a7c15ull);
  End a{NET_SOURCE_SERVER, NewChannel(link.a_side().address()), {1}, 0, 0, 300, 0, 0, ""};
  End b{NET_SOURCE_CLIENT, NewChannel(link.b_side().address()), {2}, 0, 0, 300, 0, 0, ""};
  uint32_t tick = 0;
  for (; tick < 20000; tick++) {
    a.Queue(tick);
    b.Queue(tick);
    Netchan_Transmit(a.source, a.channel.get());
    Netchan_Transmit(b.source, b.channel.get());
    link.Pump();
    a.Receive();
    b.Receive();
    if (!a.fault.empty() || !b.fault.empty()) break;
    if (a.next_in == b.wanted && b.next_in == a.wanted) break;
  }
  std::string err = testing::internal::GetCapturedStderr();
  NET_Config(false);
  Cvar_Set("game_port", "27910");
  EXPECT_EQ(a.fault, "");
  EXPECT_EQ(b.fault, "");
  EXPECT_EQ(a.next_in, 300u) << "after " << tick << " turns";
  EXPECT_EQ(b.next_in, 300u);
  EXPECT_GT(a.whole_large + b.whole_large, 0u);
  EXPECT_GT(link.hostile(), 100u);
  EXPECT_GT(a.lost, 50u);
  EXPECT_GT(b.lost, 50u);
}

}  // namespace
