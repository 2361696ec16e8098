// How many threads a whole-archive extraction starts: only as many as the
// work pays for, so a map of a few members is done by the thread that asks,
// and many small members in one folder by no more threads than can make
// files there at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
      {"names not in the archive", Members(5000, 0, 1) , 4, 1},
      {"a large map", {{"war3map.j", 900000, MPQ_FILE_COMPRESS}, {"war3map.w3e", 3000000, MPQ_FILE_COMPRESS},
                       {"war3map.wpm", 4000000, MPQ_FILE_COMPRESS}, {"war3map.shd", 3000000, MPQ_FILE_COMPRESS},
                       {"war3mapMap.blp", 2000000, 0}, {"war3map.doo", 2000000, MPQ_FILE_COMPRESS}},
       6, 2},
      {"10,000 small members in one folder", Members(10000, 300, 1), 4, 2},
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

}  // namespace
