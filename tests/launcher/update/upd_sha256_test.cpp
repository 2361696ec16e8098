// SHA-256 against the FIPS 180-4 examples, in every split, and whole files.
#include <gtest/gtest.h>

#include <string>

#include "launcher/update/upd_test_kit.h"
#include "support/test_support.h"

namespace {

std::string Digest(const std::string &bytes) {
  upd_sha256_t s;
  UPD_Sha256Init(&s);
  UPD_Sha256Update(&s, bytes.data(), bytes.size());
  uint8_t d[32];
  UPD_Sha256Final(&s, d);
  return upd_test::Hex(d, 32);
}

TEST(Sha256, FipsExamples) {
  struct Vector {
    std::string message;
    const char *digest;
  };
  const Vector vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Vector &v : vectors) {
    SCOPED_TRACE(v.message.substr(0, 20));
    EXPECT_EQ(Digest(v.message), v.digest);
  }
}

// Every way of feeding the same bytes gives the same digest, across block
// and padding edges (55, 56, 63, 64 and 65 bytes).
TEST(Sha256, SplitsAndLengthsAgree) {
  std::string data = gvn_test::RandomBytes(300, 7);
  for (size_t length : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
    std::string message = data.substr(0, length);
    std::string expected = upd_test::Sha256Hex(message);
    EXPECT_EQ(Digest(message), expected) << length;
    for (size_t split = 0; split <= length; split += 7) {
      upd_sha256_t s;
      UPD_Sha256Init(&s);
      UPD_Sha256Update(&s, message.data(), split);
      UPD_Sha256Update(&s, message.data() + split, length - split);
      uint8_t d[32];
      UPD_Sha256Final(&s, d);
      EXPECT_EQ(upd_test::Hex(d, 32), expected) << length << " split at " << split;
    }
    upd_sha256_t s;
    UPD_Sha256Init(&s);
    for (char c : message) UPD_Sha256Update(&s, &c, 1);
    uint8_t d[32];
    UPD_Sha256Final(&s, d);
    EXPECT_EQ(upd_test::Hex(d, 32), expected) << length << " byte by byte";
  }
}

TEST(Sha256, WholeFiles) {
  gvn_test::TempDir dir;
  for (size_t size : {0u, 3u, 65535u, 65536u, 65537u, 200000u}) {
    std::string bytes = gvn_test::RandomBytes(size, static_cast<uint32_t>(size));
    std::string path = dir / ("f" + std::to_string(size));
    ASSERT_TRUE(upd_test::Write(path, bytes));
    uint8_t d[32];
    uint64_t hashed = 12345;
    ASSERT_TRUE(UPD_Sha256File(path.c_str(), d, &hashed)) << size;
    EXPECT_EQ(hashed, size);
    EXPECT_EQ(upd_test::Hex(d, 32), upd_test::Sha256Hex(bytes)) << size;
  }
  uint8_t d[32];
  uint64_t hashed = 99;
  EXPECT_FALSE(UPD_Sha256File((dir / "missing").c_str(), d, &hashed));
  EXPECT_EQ(hashed, 99u);
  // A folder opens but cannot be read: false.
  EXPECT_FALSE(UPD_Sha256File(dir.path().c_str(), d, &hashed));
}

}  // namespace
