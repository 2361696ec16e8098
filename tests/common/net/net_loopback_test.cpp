// The loopback rings: order, growth, wrap-around, the 8 MiB drop, refusals,
// and one writer thread against one reader thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/net/net.h"

namespace {

std::vector<uint8_t> pattern(uint32_t length, uint32_t seed) {
  std::vector<uint8_t> bytes(length);
  for (uint32_t i = 0; i < length; i++) bytes[i] = static_cast<uint8_t>(seed * 31 + i * 7);
  return bytes;
}

class Loopback : public ::testing::Test {
 protected:
  void SetUp() override { NET_Init(); }
  void TearDown() override { NET_Init(); }
  // The next packet the server source receives, as bytes; empty for none.
  std::vector<uint8_t> ServerReceives(uint32_t storage_size = MAX_MSGLEN) {
    std::vector<uint8_t> storage(storage_size);
    sizebuf_t message;
    SZ_Init(&message, storage.data(), storage_size);
    netadr_t from;
    from.type = ADDR_IP;
    uint32_t length = NET_GetPacket(NET_SOURCE_SERVER, &from, &message);
    if (length) {
      EXPECT_EQ(from.type, ADDR_LOOPBACK);
      EXPECT_EQ(message.cursize, length);
      EXPECT_EQ(message.readcount, 0u);
    }
    return {storage.begin(), storage.begin() + length};
  }
};

TEST_F(Loopback, PacketsArriveInOrderOnTheOtherSide) {
  ASSERT_TRUE(NET_SendPacket(NET_SOURCE_CLIENT, 3, "abc", NET_LoopbackAdr()));
  ASSERT_TRUE(NET_SendPacket(NET_SOURCE_CLIENT, 5, "12345", NET_LoopbackAdr()));
  // The client does not receive its own packets.
  std::vector<uint8_t> storage(64);
  sizebuf_t message;
  SZ_Init(&message, storage.data(), 64);
  netadr_t from;
  EXPECT_EQ(NET_GetLoopPacket(NET_SOURCE_CLIENT, &from, &message), 0u);
  EXPECT_EQ(ServerReceives(), (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(ServerReceives(), (std::vector<uint8_t>{'1', '2', '3', '4', '5'}));
  EXPECT_TRUE(ServerReceives().empty());
}

TEST_F(Loopback, RingGrowsAndWrapsWithoutLosingBytes) {
  // 40 packets of 10000 bytes need more than the first 256 KiB.
  for (uint32_t i = 0; i < 40; i++) {
    auto bytes = pattern(10000, i);
    ASSERT_TRUE(NET_SendLoopPacket(NET_SOURCE_CLIENT, 10000, bytes.data()));
  }
  for (uint32_t i = 0; i < 40; i++) ASSERT_EQ(ServerReceives(), pattern(10000, i)) << i;
  // Then many rounds with a few packets in flight, of sizes that do not
  // divide the capacity, so packets and length words straddle the ring's end.
  uint32_t sent = 0, received = 0;
  auto length_of = [](uint32_t i) { return 1 + (i * 7919) % 30000; };
  auto send_next = [&] {
    auto bytes = pattern(length_of(sent), sent);
    ASSERT_TRUE(NET_SendLoopPacket(NET_SOURCE_CLIENT, length_of(sent), bytes.data()));
    sent++;
  };
  send_next();
  for (int round = 0; round < 400; round++) {
    send_next();
    send_next();
    for (int k = 0; k < 2; k++, received++) ASSERT_EQ(ServerReceives(), pattern(length_of(received), received));
  }
  ASSERT_EQ(ServerReceives(), pattern(length_of(received), received));
  EXPECT_TRUE(ServerReceives().empty());
}

TEST_F(Loopback, MoreThanEightMegabytesDropsTheOlderPackets) {
  const uint32_t length = 200000;
  testing::internal::CaptureStderr();
  for (uint32_t i = 0; i < 42; i++) {  // 42 x 200004 bytes > 8 MiB
    auto bytes = pattern(length, i);
    ASSERT_TRUE(NET_SendLoopPacket(NET_SOURCE_SERVER, length, bytes.data()));
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "NET_SendLoopPacket: loopback overflow, dropping queued packets\n");
  std::vector<uint8_t> storage(MAX_MSGLEN);
  sizebuf_t message;
  SZ_Init(&message, storage.data(), MAX_MSGLEN);
  netadr_t from;
  ASSERT_EQ(NET_GetPacket(NET_SOURCE_CLIENT, &from, &message), length);
  EXPECT_EQ(std::vector<uint8_t>(storage.begin(), storage.begin() + length), pattern(length, 41));  // the new one
  EXPECT_EQ(NET_GetPacket(NET_SOURCE_CLIENT, &from, &message), 0u);
}

TEST_F(Loopback, Refusals) {
  std::vector<uint8_t> big(MAX_MSGLEN, 1);
  struct Case {
    const char *name;
    uint32_t length;
    const char *err;
  };
  const Case cases[] = {
      {"empty", 0, "NET_SendLoopPacket: bad packet length 0\n"},
      {"MAX_MSGLEN", MAX_MSGLEN, "NET_SendLoopPacket: bad packet length 262144\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(NET_SendPacket(NET_SOURCE_CLIENT, c.length, big.data(), NET_LoopbackAdr()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
  }
  EXPECT_TRUE(NET_SendLoopPacket(NET_SOURCE_CLIENT, MAX_MSGLEN - 1, big.data()));
  EXPECT_EQ(ServerReceives().size(), MAX_MSGLEN - 1);
  EXPECT_FALSE(NET_SendLoopPacket(2, 1, "x"));  // no such source
}

TEST_F(Loopback, PacketLongerThanTheReadersBufferIsDropped) {
  auto long_one = pattern(100, 1);
  auto short_one = pattern(10, 2);
  ASSERT_TRUE(NET_SendLoopPacket(NET_SOURCE_CLIENT, 100, long_one.data()));
  ASSERT_TRUE(NET_SendLoopPacket(NET_SOURCE_CLIENT, 10, short_one.data()));
  testing::internal::CaptureStderr();
  EXPECT_EQ(ServerReceives(50), short_one);  // the long one is skipped, never copied past 50 bytes
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "NET_GetLoopPacket: dropped 100-byte packet, the buffer holds 50\n");
}

TEST_F(Loopback, ClearDropsOnlyWhatTheSourceWouldReceive) {
  ASSERT_TRUE(NET_SendLoopPacket(NET_SOURCE_CLIENT, 1, "c"));
  ASSERT_TRUE(NET_SendLoopPacket(NET_SOURCE_SERVER, 1, "s"));
  NET_ClearLoopPackets(NET_SOURCE_SERVER);
  EXPECT_TRUE(ServerReceives().empty());
  std::vector<uint8_t> storage(8);
  sizebuf_t message;
  SZ_Init(&message, storage.data(), 8);
  netadr_t from;
  EXPECT_EQ(NET_GetLoopPacket(NET_SOURCE_CLIENT, &from, &message), 1u);
  EXPECT_EQ(storage[0], 's');
}

TEST_F(Loopback, OneWriterThreadAndOneReaderThread) {
  const uint32_t count = 3000;
  std::thread writer([&] {
    for (uint32_t i = 0; i < count; i++) {
      uint32_t length = 1 + i % 2000;
      auto bytes = pattern(length, i);
      while (!NET_SendLoopPacket(NET_SOURCE_SERVER, length, bytes.data())) {
      }
    }
  });
  std::vector<uint8_t> storage(MAX_MSGLEN);
  sizebuf_t message;
  SZ_Init(&message, storage.data(), MAX_MSGLEN);
  netadr_t from;
  uint32_t next = 0;
  bool in_order = true;
  while (next < count && in_order) {
    uint32_t length = NET_GetLoopPacket(NET_SOURCE_CLIENT, &from, &message);
    if (!length) continue;
    in_order = std::vector<uint8_t>(storage.begin(), storage.begin() + length) == pattern(1 + next % 2000, next);
    next++;
  }
  writer.join();
  EXPECT_TRUE(in_order) << "packet " << next - 1;
  EXPECT_EQ(next, count);
}

}  // namespace
