// mpqtool on small archives that claim a lot: each is listed and extracted
// within the time and memory any small input may take, and what cannot be
// read is refused with a line saying why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/common/mpq/mpq_costly.h"
#include "support/test_support.h"

using gvn_test::RunResult;
using namespace mpq_costly;

namespace {

size_t Lines(const std::string &text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

class CostlyArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gvn_test::Exists(gvn_test::BuildPath("mpqtool"))) GTEST_SKIP() << "mpqtool is built with the tools";
  }
  // Runs mpqtool and checks what any small input may cost.
  RunResult Tool(const std::vector<std::string> &args, double seconds = kCostlySeconds,
                 long megabytes = kCostlyMegabytes) {
    RunResult r = RunCostly("mpqtool", args);
    if (getenv("GVN_COSTLY_VERBOSE")) fprintf(stderr, "%s: %.3f s, %ld MB\n", args[0].c_str(), r.seconds, Megabytes(r));
    EXPECT_LT(r.cpu_seconds, AllowedSeconds(seconds)) << args[0];
    EXPECT_LT(Megabytes(r), AllowedMegabytes(megabytes)) << args[0];
    return r;
  }
  std::string Out(const std::string &name) const { return dir_ / name; }
  gvn_test::TempDir dir_;
};

TEST_F(CostlyArchive, AHashTableWithoutAnEmptySlotIsIndexedOnce) {
  for (bool odd : {false, true}) {
    SCOPED_TRACE(odd ? "odd size" : "power of two");
    std::string archive = FullHashTable(dir_.path(), 100000, odd);
    RunResult listed = Tool({"list", archive});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(Lines(listed.out), 100003u);
    RunResult all = Tool({"extract", archive, "--all", Out(odd ? "odd" : "full")});
    EXPECT_EQ(all.status, 1);
    EXPECT_NE(all.err.find("cannot extract Absent\\Folder0\\member0.txt"), std::string::npos);
    {
      std::string data;
      EXPECT_TRUE(gvn_test::ReadFile(Out(odd ? "odd/Units/Footman.mdx" : "full/Units/Footman.mdx"), &data));
      EXPECT_EQ(data, "bytes of Units\\Footman.mdx");
      // Names that are not there leave no folders behind.
      EXPECT_FALSE(gvn_test::Exists(Out(odd ? "odd/Absent" : "full/Absent")));
    }
  }
}

TEST_F(CostlyArchive, AHugeSingleUnitIsExtractedAsItIsDecoded) {
  // 512 MiB of zeros from half a megabyte; decoded whole it would take
  // that much memory at once.
  const uint32_t size = 512u << 20;
  std::string archive = HugeSingleUnit(dir_.path(), size);
  RunResult one = Tool({"extract", archive, "zeros.bin", "/dev/null"}, kCostlySeconds, 64);
  EXPECT_EQ(one.status, 0) << one.err;
  RunResult listed = Tool({"list", archive});
  EXPECT_EQ(listed.out, "zeros.bin\n");
}

TEST_F(CostlyArchive, ListfilesAreReadWithinBounds) {
  RunResult zeros = Tool({"list", ZeroListfile(dir_.path())}, kCostlySeconds, 64);
  EXPECT_EQ(zeros.status, 1);
  EXPECT_EQ(zeros.out, "");
  EXPECT_NE(zeros.err.find("(listfile) holds more than a listing keeps; listed the first 0 names"),
            std::string::npos)
      << zeros.err;

  std::string many = ManyNamesListfile(dir_.path());
  RunResult listed = Tool({"list", many});
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(Lines(listed.out), size_t(1) << 20);
  EXPECT_EQ(listed.out.substr(0, 16), "Units\\abcdefghi\n");
  EXPECT_NE(listed.err.find("listed the first 1048576 names"), std::string::npos) << listed.err;
  EXPECT_NE(listed.err.find("mpqtool: " + many + ": listing cut short"), std::string::npos) << listed.err;
}

TEST_F(CostlyArchive, ANestedArchiveIsReadThroughItsMember) {
  std::string map = HugeNestedArchive(dir_.path());
  RunResult one = Tool({"extract", map, "inner.w3x\\war3map.j", Out("script.j")}, kCostlySeconds, 64);
  EXPECT_EQ(one.status, 0) << one.err;
  std::string script;
  EXPECT_TRUE(gvn_test::ReadFile(Out("script.j"), &script));
  EXPECT_EQ(script, "the script");
  RunResult all = Tool({"extract", map, "--all", Out("all")}, kCostlySeconds, 64);
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_TRUE(gvn_test::ReadFile(Out("all/inner.w3x/(listfile)"), &script));
  EXPECT_EQ(script, "war3map.j\n");
}

TEST_F(CostlyArchive, AStoredMemberMustHoldExactlyItsSize) {
  std::string archive = OverclaimedStoredMember(dir_.path());
  RunResult one = Tool({"extract", archive, "double.bin", Out("double.bin")});
  EXPECT_EQ(one.status, 1);
  EXPECT_NE(one.err.find("cannot extract double.bin"), std::string::npos) << one.err;
  EXPECT_FALSE(gvn_test::Exists(Out("double.bin")));
  RunResult next = Tool({"extract", archive, "next.bin", Out("next.bin")});
  EXPECT_EQ(next.status, 0) << next.err;
  std::string data;
  EXPECT_TRUE(gvn_test::ReadFile(Out("next.bin"), &data));
  EXPECT_EQ(data, std::string(2000, 'b'));
}

TEST_F(CostlyArchive, AMemberRefusedOnceIsNotReadAgainUnderItsOtherNames) {
  std::string archive = AliasedBrokenMember(dir_.path());
  RunResult all = Tool({"extract", archive, "--all", Out("all")});
  EXPECT_EQ(all.status, 1);
  EXPECT_EQ(Lines(all.err), 65536u);
  EXPECT_NE(all.err.find("cannot extract Broken\\alias65535.bin\n"), std::string::npos);
  std::string good;
  EXPECT_TRUE(gvn_test::ReadFile(Out("all/good.txt"), &good));
  EXPECT_EQ(good, "good");
}

// Not run by default: writes the costly archives into $GVN_COSTLY_DIR for
// trying the tools on them by hand.
TEST(CostlyArchiveFiles, DISABLED_Write) {
  const char *dir = getenv("GVN_COSTLY_DIR");
  ASSERT_NE(dir, nullptr) << "set GVN_COSTLY_DIR to an existing folder";
  FullHashTable(dir, 100000);
  FullHashTable(dir, 100000, true);
  HugeSingleUnit(dir, 0x7FF00000);
  ZeroListfile(dir);
  ManyNamesListfile(dir);
  HugeNestedArchive(dir);
  OverclaimedStoredMember(dir);
  AliasedBrokenMember(dir);
}

}  // namespace
