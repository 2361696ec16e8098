// Whole-file reads hold a file's size against the bound of its kind: a
// member that claims more than its kind may hold, or a loose file larger
// than that, is refused with one line before anything is allocated for it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "common/core/com.h"
#include "common/files/fs.h"
#include "common/files/fs_limits.h"
#include "tests/common/files/fs_fixture.h"
#include "tests/common/mpq/mpq_costly.h"
#include "tests/common/mpq/mpq_test_builder.h"

using fs_test::FsHome;
using fs_test::Write;

namespace {

constexpr uint32_t E = MPQ_FILE_EXISTS, C = MPQ_FILE_COMPRESS, ONE = MPQ_FILE_SINGLE_UNIT;

class ReadBounds : public FsHome {
 protected:
  void SetUp() override {
    FsHome::SetUp();
    data_ = tmp_ / "data";
    // A map of a megabyte whose members claim (and would decode to) far
    // more than their kinds hold.
    mpq_test::Builder b;
    b.Place("war3map.j", b.AddBlock(mpq_costly::ZeroStream(1u << 30), 1u << 30, E | C | ONE));
    b.Place("Units\\big.mdx", b.AddBlock(mpq_costly::ZeroStream(FS_MAX_FILE_BYTES + 1), FS_MAX_FILE_BYTES + 1, E | C | ONE));
    b.Add("small.j", "function main takes nothing returns nothing\nendfunction\n");
    Write(data_ + "/Maps/Claims.w3x", b.Build());
    Write(data_ + "/Units/loose.txt", "loose");
    FS_AddGameDirectory(data_.c_str());
  }
  void TearDown() override {
    FS_SetPriorityArchive(nullptr);
    if (map_) SFileCloseArchive(map_);
    FsHome::TearDown();
  }
  std::string data_;
  mpq_archive_t *map_ = nullptr;
};

std::string Refusal(const std::string &who, const std::string &name, uint64_t size, const char *kind, uint32_t limit) {
  return who + ": " + name + " claims " + std::to_string(size) + " bytes, more than a " + kind + " may hold (" +
         std::to_string(limit) + "); not read\n";
}

TEST_F(ReadBounds, AClaimPastItsKindIsRefusedWithALine) {
  ASSERT_TRUE(SFileOpenArchive((data_ + "/Maps/Claims.w3x").c_str(), 0, 0, &map_));
  FS_SetPriorityArchive(map_);
  // A loose file larger than any file may be, without writing its bytes.
  std::string sparse = data_ + "/Units/sparse.mdl";
  Write(sparse, "");
  ASSERT_EQ(truncate(sparse.c_str(), off_t(FS_MAX_FILE_BYTES) + 1), 0);

  const std::string script = Refusal("FS_ReadFile", "war3map.j", 1u << 30, "script", FS_MAX_SCRIPT_BYTES);
  const struct {
    const char *what;
    std::function<bool()> read;  // true when data came
    std::string line;
  } cases[] = {
      {"through the layers", [] { uint32_t n; void *d = FS_ReadFile("war3map.j", &n); FS_FreeFile(d); return d != nullptr; },
       script},
      {"inside a loose map",
       [] { uint32_t n; void *d = FS_ReadFile("Maps\\Claims.w3x\\war3map.j", &n); FS_FreeFile(d); return d != nullptr; },
       Refusal("FS_ReadFile", "Maps\\Claims.w3x\\war3map.j", 1u << 30, "script", FS_MAX_SCRIPT_BYTES)},
      {"a model", [] { void *d = nullptr; int n = FS_ReadFileQ3("Units\\big.mdx", &d); FS_FreeFile(d); return n >= 0; },
       Refusal("FS_ReadFile", "Units\\big.mdx", FS_MAX_FILE_BYTES + 1, "file", FS_MAX_FILE_BYTES)},
      {"the priority archive alone",
       [] { uint32_t n; void *d = FS_ReadPriorityFile("war3map.j", &n); FS_FreeFile(d); return d != nullptr; },
       Refusal("FS_ReadPriorityFile", "war3map.j", 1u << 30, "script", FS_MAX_SCRIPT_BYTES)},
      {"the game's asset service",
       [] {
         fs_asset_request_t request{};
         bool ok = PF_AccessAsset("war3map.j", ASSET_READ, &request);
         FS_FreeFile(request.data);
         return ok || request.data;
       },
       script},
      {"every layer at once",
       [] {
         fs_asset_request_t request{};
         int calls = 0;
         request.callback = [](void *, uint32_t, void *user) { ++*static_cast<int *>(user); };
         request.user = &calls;
         PF_AccessAsset("war3map.j", ASSET_READ_ALL, &request);
         return calls > 0;
       },
       Refusal("FS_ReadFileAll", "war3map.j", 1u << 30, "script", FS_MAX_SCRIPT_BYTES)},
      {"a loose file", [] { uint32_t n; void *d = FS_ReadFile("Units\\sparse.mdl", &n); FS_FreeFile(d); return d != nullptr; },
       Refusal("FS_ReadLooseFile", "Units\\sparse.mdl", uint64_t(FS_MAX_FILE_BYTES) + 1, "file", FS_MAX_FILE_BYTES)},
      {"an archive's member as text",
       [this] { char *t = FS_ReadArchiveFileIntoString(map_, "war3map.j"); MemFree(t); return t != nullptr; },
       Refusal("FS_ReadArchiveFileIntoString", "war3map.j", 1u << 30, "script", FS_MAX_SCRIPT_BYTES)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    bool read = c.read();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(read);
    EXPECT_EQ(err, c.line);
  }
  // What lies within its bound still reads.
  uint32_t length = 0;
  void *small = FS_ReadFile("small.j", &length);
  EXPECT_NE(small, nullptr);
  FS_FreeFile(small);
  void *loose = FS_ReadFile("Units\\loose.txt", &length);
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(std::string(static_cast<char *>(loose), length), "loose");
  FS_FreeFile(loose);
}

TEST(ReadKinds, EachKindHasItsBound) {
  const struct {
    const char *name;
    uint32_t limit;
  } cases[] = {
      {"war3map.j", FS_MAX_SCRIPT_BYTES},      {"Scripts\\Human.AI", FS_MAX_SCRIPT_BYTES},
      {"Sound\\Horn.wav", FS_MAX_SOUND_BYTES}, {"Music\\Theme.MP3", FS_MAX_SOUND_BYTES},
      {"Textures\\x.blp", FS_MAX_IMAGE_BYTES}, {"UI\\logo.tga", FS_MAX_IMAGE_BYTES},
      {"Maps\\A.w3x", FS_MAX_ARCHIVE_BYTES},   {"war3patch.mpq", FS_MAX_ARCHIVE_BYTES},
      {"Units\\Footman.mdx", FS_MAX_FILE_BYTES}, {"config.cfg", FS_MAX_FILE_BYTES},
      {"j", FS_MAX_FILE_BYTES},
  };
  for (const auto &c : cases) EXPECT_EQ(FS_ReadKind(c.name).limit, c.limit) << c.name;
}

}  // namespace
