// Whole-archive extraction in the process: how many threads it starts
// (only as many as the work pays for, so a map of a few members is done by
// the thread that asks, and many small members in one folder by no more
// threads than can make files there at once), and that its threads write
// what one thread does.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/mpq/mpq_internal.h"
#include "support/test_support.h"
#include "tools/mpqtool/mpq_extract_all.h"

namespace {

std::vector<mpq_listed_t> Members(size_t count, uint32_t size, size_t folders) {
  std::vector<mpq_listed_t> members;
  for (size_t i = 0; i < count; i++)
    members.push_back({"Units\\Folder" + std::to_string(i % folders) + "\\file" + std::to_string(i) + ".txt", size,
                       MPQ_FILE_EXISTS | MPQ_FILE_COMPRESS});
  return members;
}

TEST(ExtractionPlan, ThreadsOnlyWhereTheWorkPays) {
  struct Case {
    const char *name;
    std::vector<mpq_listed_t> members;
    size_t most, fewest;  // of 15 cores
  } cases[] = {
      {"a small map", Members(20, 20000, 1), 1, 1},
      {"a map of 6 MB", Members(40, 160000, 1), 1, 1},
      {"names not in the archive", Members(5000, 0, 1), 8, 1},
      {"a large map", {{"war3map.j", 900000, MPQ_FILE_COMPRESS}, {"war3map.w3e", 3000000, MPQ_FILE_COMPRESS},
                       {"war3map.wpm", 4000000, MPQ_FILE_COMPRESS}, {"war3map.shd", 3000000, MPQ_FILE_COMPRESS},
                       {"war3mapMap.blp", 2000000, 0}, {"war3map.doo", 2000000, MPQ_FILE_COMPRESS}},
       6, 2},
      {"10,000 small members in one folder", Members(10000, 300, 1), 8, 2},
      {"10,000 small members in 37 folders", Members(10000, 300, 37), 15, 8},
      {"one huge member", {{"movie.avi", 400u << 20, MPQ_FILE_COMPRESS}}, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    size_t threads = Mpq_ExtractionThreads(c.members, 15);
    EXPECT_LE(threads, c.most);
    EXPECT_GE(threads, c.fewest);
    EXPECT_EQ(Mpq_ExtractionThreads(c.members, 1), 1u);
  }
}

// Enough members for several threads, in folders of their own and in one
// shared by many: every thread count gives the same files.
TEST(ExtractAll, ThreadsWriteWhatOneThreadWrites) {
  gvn_test::TempDir dir;
  std::string path = dir / "many.mpq";
  mpq_archive_t *writer = nullptr;
  ASSERT_TRUE(SFileCreateArchive(path.c_str(), 0, 1200, &writer));
  for (int i = 0; i < 1200; i++) {
    std::string name = (i % 3 ? "Shared\\" : "Units\\Kind" + std::to_string(i % 11) + "\\") + "m" +
                       std::to_string(i) + ".txt";
    std::string data = i % 2 ? gvn_test::SampleText(1500 + i) : gvn_test::RandomBytes(700 + i, uint32_t(i));
    ASSERT_TRUE(SFileAddFileFromBuffer(writer, name.c_str(), data.data(), uint32_t(data.size())));
  }
  ASSERT_TRUE(SFileCloseArchive(writer));
  auto tree = [](const std::string &root) {
    std::map<std::string, std::string> files;
    for (auto &e : std::filesystem::recursive_directory_iterator(root)) {
      std::string data;
      if (e.is_regular_file()) {
        EXPECT_TRUE(gvn_test::ReadFile(e.path().string(), &data));
      }
      files[e.path().lexically_relative(root).string()] = e.is_regular_file() ? data : "DIR";
    }
    return files;
  };
  std::map<std::string, std::string> one;
  for (unsigned jobs : {1u, 8u}) {
    SCOPED_TRACE(jobs);
    mpq_archive_t *archive = nullptr;
    ASSERT_TRUE(SFileOpenArchive(path.c_str(), 0, 0, &archive));
    std::vector<mpq_listed_t> members;
    ASSERT_TRUE(Mpq_ListMembers(archive, path.c_str(), &members));
    EXPECT_EQ(Mpq_ExtractionThreads(members, jobs) > 1, jobs > 1);
    std::string out = dir / ("out" + std::to_string(jobs));
    EXPECT_TRUE(Mpq_ExtractAll(archive, path.c_str(), out.c_str(), jobs));
    // Many small members are read from the archive held in memory, which
    // is let go once they are written.
    EXPECT_EQ(archive->memory, nullptr);
    SFileCloseArchive(archive);
    if (jobs == 1)
      one = tree(out);
    else
      EXPECT_TRUE(tree(out) == one);
  }
  EXPECT_EQ(one.size(), 1200u + 1 + 2 + 11);  // the members, the listfile, the folders
}

}  // namespace
