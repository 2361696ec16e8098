// The editor's file listing over a data folder of two archives and loose
// files: a star and a suffix keep the names that end with it, in any case,
// each once, sorted; names too long for the file system are left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/files/fs.h"
#include "launcher/editor/editor.h"
#include "tests/common/files/fs_fixture.h"

using fs_test::MakeArchive;
using fs_test::Write;

namespace {

void collect(const char *name, void *context) { static_cast<std::vector<std::string> *>(context)->push_back(name); }

class EditorFiles : public fs_test::FsHome {
 protected:
  void SetUp() override {
    FsHome::SetUp();
    data_ = tmp_ / "data";
    MakeArchive(data_ + "/War3.mpq", {{"a.mdx", "one"}, {"Units\\B.MDX", "b"}, {"Units\\c.txt", "c"}});
    MakeArchive(data_ + "/War3Patch.mpq", {{"A.MDX", "two"}, {"Units\\d.mdx", "d"}, {"Units\\mdx", "no dot"}});
    Write(data_ + "/Doodads/e.Mdx", "loose");
    // A loose name of 256 characters: the archives' listing rows hold it,
    // the paths the file system reads do not.
    long_name_ = "Doodads\\" + std::string(200, 'x') + "\\" + std::string(243 - 200, 'y') + ".mdx";
    Write(data_ + "/Doodads/" + std::string(200, 'x') + "/" + std::string(243 - 200, 'y') + ".mdx", "long");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(FS_AddDataDirectory(data_.c_str()));
    testing::internal::GetCapturedStderr();
  }
  std::vector<std::string> Find(const char *pattern, uint32_t *count) {
    std::vector<std::string> names;
    testing::internal::CaptureStderr();
    *count = CL_EditorFindFiles(pattern, collect, &names);
    err_ = testing::internal::GetCapturedStderr();
    return names;
  }
  std::string data_, long_name_, err_;
};

TEST_F(EditorFiles, AStarAndASuffixReportEachNameOnce) {
  ASSERT_EQ(long_name_.size(), 256u);
  uint32_t count = 0;
  std::vector<std::string> names = Find("*.MDX", &count);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(strcasecmp(names[0].c_str(), "a.mdx"), 0) << names[0];  // in both archives, reported once
  EXPECT_EQ(names[1], "Doodads\\e.Mdx");
  EXPECT_EQ(names[2], "Units\\B.MDX");
  EXPECT_EQ(names[3], "Units\\d.mdx");
  EXPECT_EQ(err_, "editor: " + long_name_ + " is longer than a path the file system reads; left out\n");
}

TEST_F(EditorFiles, OtherPatternsGoToTheFileSystemUnchanged) {
  uint32_t count = 0;
  EXPECT_EQ(Find("Units\\*", &count),
            (std::vector<std::string>{"Units\\B.MDX", "Units\\c.txt", "Units\\d.mdx", "Units\\mdx"}));
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(Find("*.blp", &count), std::vector<std::string>{});
  EXPECT_EQ(count, 0u);
}

}  // namespace
