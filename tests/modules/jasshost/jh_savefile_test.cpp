// Save files: a whole file reads back as written; any damage to any byte of
// it, a cut or an addition is refused before the payload is handed out; and
// writing replaces a file without following links or leaving a temporary.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "jh_savefile.h"
#include "support/test_support.h"

namespace {

const char kMagic[] = "TESTSAVE";

std::string Payload() { return gvn_test::RandomBytes(300, 7) + std::string("save-state") + std::string(40, '\0'); }

jh_save_status_t Unframe(const std::string &file, std::string *payload = nullptr, uint32_t *version = nullptr) {
  std::string_view body;
  jh_save_status_t status = jh_save_unframe(kMagic, 3, file, &body, version);
  if (payload && status == JH_SAVE_OK) payload->assign(body);
  return status;
}

TEST(SaveFile, AWholeFileReadsBackAsWritten) {
  for (const std::string &payload : {Payload(), std::string()}) {
    std::string file = jh_save_frame(kMagic, 3, payload);
    ASSERT_EQ(file.size(), JH_SAVE_HEADER + payload.size());
    EXPECT_EQ(file.substr(0, 8), "TESTSAVE");
    std::string back;
    uint32_t version = 0;
    EXPECT_EQ(Unframe(file, &back, &version), JH_SAVE_OK);
    EXPECT_EQ(back, payload);
    EXPECT_EQ(version, 3u);
  }
}

// What a damaged copy is refused as: a change to the magic makes the file
// foreign, a cut or a changed length field is a cut, and every other change
// (the version field included) fails the checksum.
TEST(SaveFile, EveryDamagedCopyIsRefused) {
  const std::string file = jh_save_frame(kMagic, 3, Payload());
  int refused = 0;
  auto expect_refused = [&](const std::string &copy, const std::string &what) {
    jh_save_status_t status = Unframe(copy);
    EXPECT_NE(status, JH_SAVE_OK) << what;
    refused += status != JH_SAVE_OK;
  };
  for (size_t at = 0; at < file.size(); at++)
    for (uint8_t flip : {0x01, 0x80, 0xff}) {
      std::string copy = file;
      copy[at] = (char)(copy[at] ^ flip);
      expect_refused(copy, "flip at " + std::to_string(at));
      jh_save_status_t expected = at < 8 ? JH_SAVE_FOREIGN : at >= 12 && at < 16 ? JH_SAVE_CUT : JH_SAVE_DAMAGED;
      EXPECT_EQ(Unframe(copy), expected) << at;
    }
  for (size_t at = 0; at + 4 <= file.size(); at++) {
    std::string copy = file;
    for (int k = 0; k < 4; k++) copy[at + k] = (char)(copy[at + k] ^ (0x5a + k));
    expect_refused(copy, "overwrite at " + std::to_string(at));
  }
  for (size_t cut = 0; cut < file.size(); cut++) {
    expect_refused(file.substr(0, cut), "cut at " + std::to_string(cut));
    EXPECT_EQ(Unframe(file.substr(0, cut)), JH_SAVE_CUT) << cut;
  }
  expect_refused(file + '\0', "one byte more");
  expect_refused(file + file, "twice over");
  EXPECT_EQ(refused, (int)(file.size() * 3 + file.size() - 3 + file.size() + 2));
}

TEST(SaveFile, ForeignFilesAndOtherVersionsAreToldApart) {
  EXPECT_EQ(Unframe("JHOSTSV1" + std::string(100, 'x')), JH_SAVE_FOREIGN);
  EXPECT_EQ(Unframe("TEST"), JH_SAVE_CUT);  // cut inside its magic
  EXPECT_EQ(Unframe("TESX"), JH_SAVE_FOREIGN);
  uint32_t version = 0;
  EXPECT_EQ(Unframe(jh_save_frame(kMagic, 4, "later"), nullptr, &version), JH_SAVE_VERSION);
  EXPECT_EQ(version, 4u);
  // A version is only named once the file is known whole.
  std::string damaged = jh_save_frame(kMagic, 4, "later");
  damaged.back() ^= 1;
  version = 0;
  EXPECT_EQ(Unframe(damaged, nullptr, &version), JH_SAVE_DAMAGED);
  EXPECT_EQ(version, 0u);
  for (jh_save_status_t status : {JH_SAVE_UNREADABLE, JH_SAVE_FOREIGN, JH_SAVE_TOO_LARGE, JH_SAVE_CUT,
                                  JH_SAVE_DAMAGED, JH_SAVE_VERSION})
    EXPECT_GT(std::string(jh_save_status_text(status)).size(), 5u);
}

TEST(SaveFile, WritingReplacesTheFileAndLeavesNoTemporary) {
  gvn_test::TempDir dir;
  std::string path = dir / "game.sav";
  ASSERT_TRUE(jh_save_write(path, jh_save_frame(kMagic, 3, "first")));
  ASSERT_TRUE(jh_save_write(path, jh_save_frame(kMagic, 3, "second")));
  std::string payload;
  EXPECT_EQ(jh_save_read(path, kMagic, 3, 1 << 20, &payload), JH_SAVE_OK);
  EXPECT_EQ(payload, "second");
  EXPECT_FALSE(gvn_test::Exists(path + ".tmp"));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A temporary left by a run that died is replaced; one that is a link is
  // removed, never written through.
  gvn_test::WriteFile(path + ".tmp", "stale");
  std::string victim = dir / "victim";
  gvn_test::WriteFile(victim, "keep me");
  ASSERT_TRUE(jh_save_write(path, jh_save_frame(kMagic, 3, "third")));
  ASSERT_EQ(symlink(victim.c_str(), (path + ".tmp").c_str()), 0);
  ASSERT_TRUE(jh_save_write(path, jh_save_frame(kMagic, 3, "fourth")));
  std::string kept;
  ASSERT_TRUE(gvn_test::ReadFile(victim, &kept));
  EXPECT_EQ(kept, "keep me");
  EXPECT_EQ(jh_save_read(path, kMagic, 3, 1 << 20, &payload), JH_SAVE_OK);
  EXPECT_EQ(payload, "fourth");
  struct stat link_st;
  EXPECT_NE(lstat((path + ".tmp").c_str(), &link_st), 0);

  errno = 0;
  EXPECT_FALSE(jh_save_write(dir / "missing/game.sav", "x"));
  EXPECT_EQ(errno, ENOENT);
}

TEST(SaveFile, ReadingRefusesWhatIsNoPlainFileOrTooLarge) {
  gvn_test::TempDir dir;
  std::string payload = "untouched";
  EXPECT_EQ(jh_save_read(dir / "missing.sav", kMagic, 3, 1 << 20, &payload), JH_SAVE_UNREADABLE);
  EXPECT_EQ(jh_save_read(dir.path(), kMagic, 3, 1 << 20, &payload), JH_SAVE_UNREADABLE);
  std::string fifo = dir / "pipe.sav";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(jh_save_read(fifo, kMagic, 3, 1 << 20, &payload), JH_SAVE_UNREADABLE);  // and no wait for a writer
  std::string path = dir / "big.sav";
  ASSERT_TRUE(jh_save_write(path, jh_save_frame(kMagic, 3, std::string(1000, 'x'))));
  EXPECT_EQ(jh_save_read(path, kMagic, 3, 999, &payload), JH_SAVE_TOO_LARGE);
  EXPECT_EQ(payload, "untouched");
  EXPECT_EQ(jh_save_read(path, kMagic, 3, 1000, &payload), JH_SAVE_OK);
  EXPECT_EQ(payload, std::string(1000, 'x'));
}

}  // namespace
