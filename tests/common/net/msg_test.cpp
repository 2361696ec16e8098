// Message buffers: overflow rules, the primitive encodings and reads past
// the end, on buffers the size of the data so AddressSanitizer sees any
// access outside them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/net/msg.h"
#include "support/test_support.h"

namespace {

struct Buffer {
  explicit Buffer(size_t size) : storage(size) { SZ_Init(&buf, storage.data(), static_cast<uint32_t>(size)); }
  explicit Buffer(const std::vector<uint8_t> &bytes) : storage(bytes) {
    SZ_Init(&buf, storage.data(), static_cast<uint32_t>(storage.size()));
    buf.cursize = static_cast<uint32_t>(storage.size());
  }
  std::vector<uint8_t> Written() const { return {storage.begin(), storage.begin() + buf.cursize}; }
  std::vector<uint8_t> storage;
  sizebuf_t buf;
};

TEST(MessageBuffer, OverflowRules) {
  testing::internal::CaptureStderr();
  {
    Buffer b(8);
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(MSG_Write(&b.buf, eight, 8));
    EXPECT_FALSE(b.buf.overflowed);
    MSG_WriteByte(&b.buf, 9);  // one past maxsize: refused, contents kept
    EXPECT_TRUE(b.buf.overflowed);
    EXPECT_EQ(b.buf.cursize, 8u);
    EXPECT_EQ(b.Written(), std::vector<uint8_t>(eight, eight + 8));
  }
  {
    Buffer b(8);
    SZ_Write(&b.buf, "abcde", 5);
    SZ_Write(&b.buf, "WXYZ", 4);  // does not fit: the buffer starts again with only this block
    EXPECT_TRUE(b.buf.overflowed);
    EXPECT_EQ(b.buf.cursize, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b.storage.data()), 4), "WXYZ");
    SZ_Clear(&b.buf);
    EXPECT_FALSE(b.buf.overflowed);
  }
  {
    Buffer b(8);
    std::vector<uint8_t> big(9, 0xAA);
    SZ_Write(&b.buf, big.data(), 9);  // can never fit: nothing copied past maxsize
    EXPECT_TRUE(b.buf.overflowed);
    EXPECT_EQ(b.buf.cursize, 0u);
    EXPECT_EQ(SZ_GetSpace(&b.buf, 9), nullptr);
  }
  {
    // Lengths that would wrap a 32-bit sum are refused.
    Buffer b(16);
    b.buf.cursize = 10;
    EXPECT_FALSE(MSG_Write(&b.buf, b.storage.data(), 0xfffffff8u));
    EXPECT_TRUE(b.buf.overflowed);
    EXPECT_EQ(b.buf.cursize, 10u);
    b.buf.overflowed = 0;
    EXPECT_EQ(SZ_GetSpace(&b.buf, 0xfffffff8u), nullptr);
    EXPECT_TRUE(b.buf.overflowed);
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Write buffer overflow (msg): size=1 cursize=8 maxsize=8\n"), std::string::npos);
  EXPECT_NE(err.find("SZ_GetSpace: overflow length=4 cursize=5 maxsize=8\n"), std::string::npos);
}

TEST(MessageBuffer, PrintfCountsTheNulAndRefusesWhatDoesNotFit) {
  Buffer b(10);
  SZ_Printf(&b.buf, "ab%d", 7);
  EXPECT_EQ(b.buf.cursize, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(b.storage.data())), "ab7");
  testing::internal::CaptureStderr();
  SZ_Printf(&b.buf, "%s", "123456");  // six characters and a NUL in six bytes of room
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Write buffer overflow (msg): maxsize=10 cursize=4\n");
  EXPECT_TRUE(b.buf.overflowed);
  EXPECT_EQ(b.buf.cursize, 4u);
  SZ_Printf(&b.buf, "%s", "12345");
  EXPECT_EQ(b.buf.cursize, 10u);
  b.buf.overflowed = 0;
  testing::internal::CaptureStderr();
  SZ_Printf(&b.buf, "x");  // full: only the flag
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(b.buf.overflowed);
}

TEST(MessageBuffer, PrimitivesRoundTrip) {
  struct Case {
    const char *name;
    void (*write)(sizebuf_t *);
    void (*check)(sizebuf_t *);
    uint32_t bytes;
  };
  const Case cases[] = {
      {"byte keeps the low 8 bits", [](sizebuf_t *b) { MSG_WriteByte(b, 0x1ff); },
       [](sizebuf_t *b) { EXPECT_EQ(MSG_ReadByte(b), 0xff); }, 1},
      {"short is sign-extended", [](sizebuf_t *b) { MSG_WriteShort(b, -2); },
       [](sizebuf_t *b) { EXPECT_EQ(MSG_ReadShort(b), -2); }, 2},
      {"short keeps the low 16 bits", [](sizebuf_t *b) { MSG_WriteShort(b, 0x18000); },
       [](sizebuf_t *b) { EXPECT_EQ(MSG_ReadShort(b), -32768); }, 2},
      {"long", [](sizebuf_t *b) { MSG_WriteLong(b, INT32_MIN); },
       [](sizebuf_t *b) { EXPECT_EQ(MSG_ReadLong(b), INT32_MIN); }, 4},
      {"float bit for bit", [](sizebuf_t *b) { MSG_WriteFloat(b, -0.0f); },
       [](sizebuf_t *b) { EXPECT_TRUE(std::signbit(MSG_ReadFloat(b))); }, 4},
      {"float NaN stays NaN", [](sizebuf_t *b) { MSG_WriteFloat(b, std::numeric_limits<float>::quiet_NaN()); },
       [](sizebuf_t *b) { EXPECT_TRUE(std::isnan(MSG_ReadFloat(b))); }, 4},
      {"string", [](sizebuf_t *b) { MSG_WriteString(b, "hello"); },
       [](sizebuf_t *b) {
         char text[MSG_STRING_SIZE];
         EXPECT_EQ(MSG_ReadString(b, text), 5u);
         EXPECT_STREQ(text, "hello");
       },
       6},
      {"null string writes a NUL", [](sizebuf_t *b) { MSG_WriteString(b, nullptr); },
       [](sizebuf_t *b) { EXPECT_STREQ(MSG_ReadString2(b), ""); }, 1},
      {"position truncates toward zero",
       [](sizebuf_t *b) {
         const float p[3] = {1.9f, -1.9f, 32767.4f};
         MSG_WritePos(b, p);
       },
       [](sizebuf_t *b) {
         float p[3];
         MSG_ReadPos(b, p);
         EXPECT_EQ(p[0], 1.0f);
         EXPECT_EQ(p[1], -1.0f);
         EXPECT_EQ(p[2], 32767.0f);
       },
       6},
      {"direction", [](sizebuf_t *b) {
         const float d[3] = {0.25f, -1.0f, 1e-30f};
         MSG_WriteDir(b, d);
       },
       [](sizebuf_t *b) {
         float d[3];
         MSG_ReadDir(b, d);
         EXPECT_EQ(d[0], 0.25f);
         EXPECT_EQ(d[1], -1.0f);
         EXPECT_EQ(d[2], 1e-30f);
       },
       12},
      {"angle pi is 128", [](sizebuf_t *b) { MSG_WriteAngle(b, static_cast<float>(M_PI)); },
       [](sizebuf_t *b) {
         EXPECT_EQ(b->data[b->readcount], 128);
         EXPECT_FLOAT_EQ(MSG_ReadAngle(b), static_cast<float>(M_PI));
       },
       1},
      {"angle -1 step is 255", [](sizebuf_t *b) { MSG_WriteAngle(b, static_cast<float>(-2 * M_PI / 256)); },
       [](sizebuf_t *b) { EXPECT_EQ(MSG_ReadByte(b), 255); }, 1},
      {"angle within a step", [](sizebuf_t *b) { MSG_WriteAngle(b, 1.0f); },
       [](sizebuf_t *b) { EXPECT_NEAR(MSG_ReadAngle(b), 1.0f, 2 * M_PI / 256); }, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Buffer b(64);
    c.write(&b.buf);
    EXPECT_FALSE(b.buf.overflowed);
    EXPECT_EQ(b.buf.cursize, c.bytes);
    c.check(&b.buf);
    EXPECT_EQ(b.buf.readcount, c.bytes);
  }
}

TEST(MessageBuffer, FloatsOutOfRangeConvertDefined) {
  // Each case: the float written as a position and as an angle, and the
  // bytes that must come out (a clamped 32-bit integer, then its low bits).
  struct Case {
    float value;
    uint16_t short_bits;
    uint8_t angle_byte;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), 0, 0},
      {inf, 0xffff, 0xff},
      {-inf, 0x0000, 0x00},
      {1e10f, 0xffff, 0xff},
      {-40000.0f, static_cast<uint16_t>(-40000), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    Buffer b(16);
    const float p[3] = {c.value, 0, 0};
    MSG_WritePos(&b.buf, p);
    MSG_WriteAngle(&b.buf, c.value);
    ASSERT_EQ(b.buf.cursize, 7u);
    EXPECT_EQ(b.storage[0] | b.storage[1] << 8, c.short_bits);
    if (c.value == -40000.0f) continue;  // the angle of that one is just some byte
    EXPECT_EQ(b.storage[6], c.angle_byte);
  }
}

TEST(MessageBuffer, ReadsPastTheEndGiveZerosAndConsumeNothing) {
  Buffer b(std::vector<uint8_t>{1, 2, 3});
  EXPECT_EQ(MSG_ReadLong(&b.buf), 0);
  EXPECT_EQ(b.buf.readcount, 0u);
  float p[3] = {9, 9, 9};
  MSG_ReadPos(&b.buf, p);
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_EQ(MSG_ReadFloat(&b.buf), 0.0f);
  EXPECT_EQ(b.buf.readcount, 0u);
  EXPECT_EQ(MSG_ReadShort(&b.buf), 0x0201);
  EXPECT_EQ(MSG_ReadShort(&b.buf), 0);
  EXPECT_EQ(MSG_ReadByte(&b.buf), 3);
  EXPECT_EQ(MSG_ReadByte(&b.buf), 0);
  uint8_t out[4] = {};
  EXPECT_EQ(MSG_Read(&b.buf, out, 1), 0u);
  EXPECT_EQ(b.buf.readcount, 3u);
  // A read position beyond the length (a caller's mistake) still reads nothing.
  b.buf.readcount = 7;
  EXPECT_EQ(MSG_ReadByte(&b.buf), 0);
  EXPECT_EQ(MSG_Remaining(&b.buf), 0u);
}

TEST(MessageBuffer, ShortOfFFFFIsMinusOne) {
  Buffer b(std::vector<uint8_t>{0xff, 0xff});
  EXPECT_EQ(MSG_ReadShort(&b.buf), -1);
}

TEST(MessageBuffer, StringsAreCutToTheDestinationAndConsumedWhole) {
  std::vector<uint8_t> bytes(300, 'x');
  bytes.push_back(0);
  bytes.push_back('!');
  Buffer b(bytes);
  char text[MSG_STRING_SIZE];
  EXPECT_EQ(MSG_ReadString(&b.buf, text), 255u);
  EXPECT_EQ(strlen(text), 255u);
  EXPECT_EQ(b.buf.readcount, 301u);
  EXPECT_EQ(MSG_ReadByte(&b.buf), '!');

  // Without a NUL the end of the message ends the string.
  Buffer unterminated(std::vector<uint8_t>{'a', 'b', 'c'});
  EXPECT_STREQ(MSG_ReadString2(&unterminated.buf), "abc");
  EXPECT_EQ(unterminated.buf.readcount, 3u);

  Buffer tiny(std::vector<uint8_t>{'a', 'b', 0});
  char two[2];
  EXPECT_EQ(MSG_ReadStringN(&tiny.buf, two, sizeof(two)), 1u);
  EXPECT_STREQ(two, "a");
  EXPECT_EQ(tiny.buf.readcount, 3u);
}

// A module sees only the exported C names; this one is loaded the way the
// engine's modules are and reads a message through them.
TEST(MessageBuffer, ModulesReadThroughTheExportedFunctions) {
  void *module = dlopen(gvn_test::BuildPath("libmsgprobe.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  using probe_fn = int32_t (*)(sizebuf_t *);
  auto probe = reinterpret_cast<probe_fn>(dlsym(module, "Probe_ReadMessage"));
  ASSERT_NE(probe, nullptr);
  Buffer b(64);
  MSG_WriteByte(&b.buf, 7);
  MSG_WriteLong(&b.buf, 1000000);
  MSG_WriteByte(&b.buf, 'h');
  MSG_WriteByte(&b.buf, 'i');
  // The probe returns byte + long + the sum of the two raw bytes it reads.
  EXPECT_EQ(probe(&b.buf), 7 + 1000000 + 'h' + 'i');
  EXPECT_EQ(b.buf.readcount, 7u);
  EXPECT_EQ(probe(&b.buf), 0);  // nothing left: every read gives 0
  dlclose(module);
}

}  // namespace
