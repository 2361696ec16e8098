// Address parsing, text forms and comparison.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/net/net.h"

namespace {

struct ParseCase {
  const char *text;
  bool ok;
  const char *as_text;  // NET_AdrToString of the result when ok
};

TEST(Address, TextForms) {
  const ParseCase cases[] = {
      {"localhost", true, "loopback"},
      {"localhost:27911", true, "127.0.0.1:27911"},  // with a port it is looked up by name
      {"10.1.2.3:5000", true, "10.1.2.3:5000"},
      {"10.1.2.3", true, "10.1.2.3:27910"},
      {"192.168.0.255:65535", true, "192.168.0.255:65535"},
      {"10.1.2.3:1", true, "10.1.2.3:1"},
      {"eos:0123456789ABCDEFabcdef0123456789", true, "eos:0123456789abcdefabcdef0123456789"},
      {"eos:0123456789abcdef0123456789abcde", false, nullptr},    // 31 digits
      {"eos:0123456789abcdef0123456789abcdef0", false, nullptr},  // 33
      {"eos:0123456789abcdef0123456789abcdeg", false, nullptr},
      {"eos:", false, nullptr},
      {"10.1.2.3:0", false, nullptr},
      {"10.1.2.3:65536", false, nullptr},
      {"10.1.2.3:99999999999", false, nullptr},
      {"10.1.2.3:", false, nullptr},
      {"10.1.2.3:-1", false, nullptr},
      {"10.1.2.3:+80", false, nullptr},
      {"10.1.2.3:80x", false, nullptr},
      {"10.1.2.3: 80", false, nullptr},
      {"10.1.2.3:80:81", false, nullptr},
      {":27910", false, nullptr},
      {"", false, nullptr},
  };
  testing::internal::CaptureStderr();
  for (const ParseCase &c : cases) {
    SCOPED_TRACE(c.text);
    netadr_t address;
    memset(&address, 0x5a, sizeof(address));
    ASSERT_EQ(NET_StringToAdr(c.text, 27910, &address), c.ok);
    if (c.ok) {
      EXPECT_STREQ(NET_AdrToString(&address), c.as_text);
    }
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("NET_StringToAdr: failed to resolve \"\"\n"), std::string::npos);

  netadr_t address;
  EXPECT_FALSE(NET_StringToAdr(nullptr, 27910, &address));
  EXPECT_FALSE(NET_StringToAdr("10.0.0.1", 27910, nullptr));
  ASSERT_TRUE(NET_StringToAdr("localhost", 27910, &address));
  netadr_t zero{};
  EXPECT_EQ(memcmp(&address, &zero, sizeof(address)), 0);  // every field zero
  ASSERT_TRUE(NET_StringToAdr("1.2.3.4:513", 27910, &address));
  EXPECT_EQ(address.type, ADDR_IP);
  EXPECT_EQ(address.port, htons(513));  // network order
  EXPECT_EQ(address.ip[0], 1);
  EXPECT_EQ(address.ip[3], 4);
}

TEST(Address, TextBuffersRotateFourPerThread) {
  netadr_t a{}, b{};
  ASSERT_TRUE(NET_StringToAdr("1.1.1.1:1", 0, &a));
  ASSERT_TRUE(NET_StringToAdr("2.2.2.2:2", 0, &b));
  const char *texts[4] = {NET_AdrToString(&a), NET_AdrToString(&b), NET_AdrToString(nullptr), NET_AdrToString(&a)};
  EXPECT_STREQ(texts[0], "1.1.1.1:1");
  EXPECT_STREQ(texts[1], "2.2.2.2:2");
  EXPECT_STREQ(texts[2], "0.0.0.0:0");
  EXPECT_STREQ(texts[3], "1.1.1.1:1");
  EXPECT_EQ(std::set<const char *>(texts, texts + 4).size(), 4u);
}

TEST(Address, Comparison) {
  netadr_t ip1{}, ip1b{}, ip1_other_port{}, ip2{}, loop1{}, loop2{}, eos1{}, eos1b{}, eos2{};
  ASSERT_TRUE(NET_StringToAdr("10.0.0.1:100", 0, &ip1));
  ASSERT_TRUE(NET_StringToAdr("10.0.0.1:100", 0, &ip1b));
  ASSERT_TRUE(NET_StringToAdr("10.0.0.1:101", 0, &ip1_other_port));
  ASSERT_TRUE(NET_StringToAdr("10.0.0.2:100", 0, &ip2));
  ASSERT_TRUE(NET_StringToAdr("eos:00000000000000000000000000000001", 0, &eos1));
  ASSERT_TRUE(NET_StringToAdr("eos:00000000000000000000000000000001", 0, &eos1b));
  ASSERT_TRUE(NET_StringToAdr("eos:00000000000000000000000000000002", 0, &eos2));
  netadr_t broadcast = ip1;
  broadcast.type = ADDR_BROADCAST;
  struct Case {
    const char *name;
    const netadr_t *a;
    const netadr_t *b;
    bool equal;
  };
  const Case cases[] = {
      {"same ip and port", &ip1, &ip1b, true},
      {"other port", &ip1, &ip1_other_port, false},
      {"other ip", &ip1, &ip2, false},
      {"loopbacks", &loop1, &loop2, true},
      {"loopback and ip", &loop1, &ip1, false},
      {"broadcast and ip", &broadcast, &ip1, false},
      {"online ids", &eos1, &eos1b, true},
      {"other online id", &eos1, &eos2, false},
      {"missing address", &ip1, nullptr, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NET_CompareAdr(c.a, c.b), c.equal);
  }
}

}  // namespace
