// The strong signature check against archives signed with a key pair the
// test makes, and the SHA-1 under it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/mpq/mpq_internal.h"
#include "common/mpq/sha1.h"
#include "tests/common/mpq/mpq_test_builder.h"
#include "tests/common/mpq/mpq_test_signer.h"
#include "support/test_support.h"

namespace {

std::string Hex(const uint8_t *p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; i++) {
    snprintf(b, sizeof(b), "%02x", p[i]);
    s += b;
  }
  return s;
}

std::string Sha1Hex(const std::string &data, size_t piece) {
  sha1_t sha;
  Sha1_Init(&sha);
  for (size_t at = 0; at < data.size(); at += piece) Sha1_Update(&sha, data.data() + at, std::min(piece, data.size() - at));
  uint8_t digest[20];
  Sha1_Final(&sha, digest);
  return Hex(digest, 20);
}

TEST(Sha1, KnownAnswers) {
  struct Case {
    std::string in;
    const char *digest;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case &c : cases) {
    for (size_t piece : {size_t(1), size_t(63), size_t(64), size_t(100000)}) {
      if (c.in.size() > 1000 && piece == 1) continue;
      EXPECT_EQ(Sha1Hex(c.in, piece), c.digest) << c.in.size() << " in pieces of " << piece;
    }
  }
}

class StrongSignature : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new gvn_test::TempDir;
    signer_ = new mpq_test::Signer(folder_->path());
  }
  static void TearDownTestSuite() {
    delete signer_;
    delete folder_;
  }
  void SetUp() override {
    if (!signer_->ok()) GTEST_SKIP() << "the openssl tool is needed to sign test archives";
    Mpq_SetStrongSignatureKey(&signer_->key());
  }
  void TearDown() override { Mpq_SetStrongSignatureKey(nullptr); }

  static std::string Map(const std::string &prefix = "") {
    mpq_test::Builder b;
    b.prefix = prefix;
    b.Add("war3map.j", "function main takes nothing returns nothing\nendfunction\n");
    b.Add("war3map.w3i", std::string(300, 'i'));
    return b.Build();
  }
  // Checks an image from a disk file named `file`, against `name`.
  bool Verify(const std::string &image, const std::string &name, const std::string &file = "map.w3x") {
    gvn_test::TempDir dir;
    gvn_test::WriteFile(dir / file, image);
    mpq_archive_t *archive = nullptr;
    if (!SFileOpenArchive((dir / file).c_str(), 0, 0, &archive)) return false;
    bool ok = SFileVerifyStrongSignature(archive, name.c_str());
    SFileCloseArchive(archive);
    return ok;
  }

  static gvn_test::TempDir *folder_;
  static mpq_test::Signer *signer_;
};

gvn_test::TempDir *StrongSignature::folder_;
mpq_test::Signer *StrongSignature::signer_;

TEST_F(StrongSignature, NameAndBytesAreBothSigned) {
  std::string signed_map = signer_->Sign(Map(), "Maps\\(4)Lost Temple.w3x");
  ASSERT_FALSE(signed_map.empty());
  struct Case {
    const char *name;
    bool valid;
  } names[] = {
      {"(4)Lost Temple.w3x", true},
      {"(4)LOST TEMPLE.W3X", true},
      {"/home/user/Maps/Download/(4)lost temple.w3x", true},
      {"C:\\Games\\Maps\\(4)Lost Temple.w3x", true},
      {"(4)Lost Temple2.w3x", false},
      {"Lost Temple.w3x", false},
  };
  for (const Case &c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Verify(signed_map, c.name), c.valid);
  }
  // One changed byte anywhere in the signed range or the signature.
  for (size_t at : {size_t(0), size_t(40), signed_map.size() - 261, signed_map.size() - 100, signed_map.size() - 1}) {
    SCOPED_TRACE(at);
    std::string changed = signed_map;
    changed[at] = char(changed[at] ^ 0x01);
    EXPECT_FALSE(Verify(changed, "(4)Lost Temple.w3x"));
  }
}

TEST_F(StrongSignature, MapHeaderIsSignedWithTheArchive) {
  std::string header = "HM3W" + std::string(508, '\0');
  std::string signed_map = signer_->Sign(Map(header), "map.w3x");
  EXPECT_TRUE(Verify(signed_map, "map.w3x"));
  std::string changed = signed_map;
  changed[100] = 'x';
  EXPECT_FALSE(Verify(changed, "map.w3x"));
  // Without the map header's magic, bytes before the archive are not signed.
  std::string other = signer_->Sign(Map(std::string(512, 'z')), "map.w3x");
  other[100] = 'y';
  EXPECT_TRUE(Verify(other, "map.w3x"));
}

TEST_F(StrongSignature, MemoryArchivesAreCheckedAgainstTheirEnd) {
  std::string signed_map = signer_->Sign(Map(), "memory.w3m");
  mpq_archive_t *archive = nullptr;
  ASSERT_TRUE(SFileOpenArchiveFromMemory(signed_map.data(), uint32_t(signed_map.size()), 0, &archive));
  EXPECT_TRUE(SFileVerifyStrongSignature(archive, "memory.w3m"));
  EXPECT_FALSE(SFileVerifyStrongSignature(archive, nullptr));
  SFileCloseArchive(archive);
  std::string longer = signed_map + "tail";
  ASSERT_TRUE(SFileOpenArchiveFromMemory(longer.data(), uint32_t(longer.size()), 0, &archive));
  EXPECT_FALSE(SFileVerifyStrongSignature(archive, "memory.w3m"));
  SFileCloseArchive(archive);
  EXPECT_FALSE(SFileVerifyStrongSignature(nullptr, "memory.w3m"));
}

TEST_F(StrongSignature, UnsignedAndMalformedBlocksFail) {
  std::string map = Map();
  std::string signed_map = signer_->Sign(map, "m.w3x");
  ASSERT_FALSE(signed_map.empty());
  // A signature at or above the modulus is refused before any arithmetic.
  std::string too_big = map + "NGIS";
  for (uint32_t word : signer_->key().modulus) too_big += mpq_test::Le32(word);
  mpq_test::Builder tiny(1);
  std::string small = tiny.Build();  // 64 bytes: no room for a block
  // A block that would start before the archive header.
  std::string before = std::string(800, 'p') + "NGIS" + std::string(196, 'p') + small;
  struct Case {
    const char *name;
    std::string image;
  } cases[] = {
      {"unsigned", map},
      {"no NGIS tag", map + "SIGN" + signed_map.substr(signed_map.size() - 256)},
      {"signature not below the modulus", too_big},
      {"file shorter than a block", small},
      {"block before the header", before},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Verify(c.image, "m.w3x"));
  }
  // The shipped key knows nothing of the test key's signatures.
  Mpq_SetStrongSignatureKey(nullptr);
  EXPECT_FALSE(Verify(signed_map, "m.w3x"));
}

TEST_F(StrongSignature, WritersAreNotChecked) {
  gvn_test::TempDir dir;
  mpq_archive_t *archive = nullptr;
  ASSERT_TRUE(SFileCreateArchive((dir / "w.mpq").c_str(), 0, 1, &archive));
  EXPECT_FALSE(SFileVerifyStrongSignature(archive, "w.mpq"));
  SFileCloseArchive(archive);
}

}  // namespace
