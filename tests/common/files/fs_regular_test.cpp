// Whole reads of regular files, into a text and into a block kept from read
// to read: every byte of every size, the bound of the kind, files whose size
// says nothing of what they hold, and what is no regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/files/fs_regular.h"

namespace {

class FsRegular : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/gvn-fs-regular-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // A file of `size` bytes that differ from their neighbours.
  std::string Write(const std::string &name, size_t size) {
    std::string bytes(size, 0);
    for (size_t i = 0; i < size; i++) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    std::string path = dir_ + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      EXPECT_EQ(fwrite(bytes.data(), 1, size, f), size);
      fclose(f);
    }
    return bytes;
  }
  std::string Path(const std::string &name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(FsRegular, FilesOfEverySizeAreReadWholeIntoATextAndIntoOneBlock) {
  FS_Block block;
  // Larger and smaller files by turns: the block keeps its room and holds
  // only the last file, with a NUL after it.
  for (size_t size : {0, 1, 4095, 4096, 65535, 65536, 65537, 200000, 3, 131073, 0, 70000}) {
    SCOPED_TRACE(size);
    std::string name = "f" + std::to_string(size);
    std::string bytes = Write(name, size);
    std::string text = "old";
    const char *why = "unset";
    ASSERT_TRUE(FS_ReadRegular(Path(name).c_str(), 1u << 20, &text, &why));
    EXPECT_EQ(text, bytes);
    ASSERT_TRUE(FS_ReadRegular(Path(name).c_str(), 1u << 20, &block, &why));
    ASSERT_EQ(block.size, size);
    EXPECT_EQ(std::string(block.data, block.size), bytes);
    EXPECT_EQ(block.data[size], 0);
    EXPECT_GT(block.room, size);
  }
  FS_FreeBlock(&block);
  EXPECT_EQ(block.data, nullptr);
}

TEST_F(FsRegular, TheBoundOfTheKindHoldsForBothForms) {
  std::string bytes = Write("f", 5000);
  std::string text;
  FS_Block block;
  const char *why = nullptr;
  EXPECT_TRUE(FS_ReadRegular(Path("f").c_str(), 5000, &text, &why));
  EXPECT_TRUE(FS_ReadRegular(Path("f").c_str(), 5000, &block, &why));
  EXPECT_EQ(block.size, 5000u);
  text = "old";
  EXPECT_FALSE(FS_ReadRegular(Path("f").c_str(), 4999, &text, &why));
  EXPECT_STREQ(why, "it is larger than any file of its kind");
  EXPECT_EQ(text, "");
  why = nullptr;
  EXPECT_FALSE(FS_ReadRegular(Path("f").c_str(), 4999, &block, &why));
  EXPECT_STREQ(why, "it is larger than any file of its kind");
  EXPECT_EQ(block.size, 0u);
  FS_FreeBlock(&block);
}

// A file whose size says 0 holds what it holds (the system's own files do):
// it is read to its end, and the bound holds for what is read.
TEST_F(FsRegular, AFileIsReadToItsEndWhateverItsSizeSays) {
  std::string text;
  FS_Block block;
  const char *why = nullptr;
  ASSERT_TRUE(FS_ReadRegular("/proc/self/status", 1u << 20, &text, &why));
  ASSERT_TRUE(FS_ReadRegular("/proc/self/status", 1u << 20, &block, &why));
  EXPECT_EQ(text.rfind("Name:", 0), 0u);
  EXPECT_EQ(std::string(block.data, block.size).rfind("Name:", 0), 0u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(block.data[block.size - 1], '\n');
  EXPECT_EQ(block.data[block.size], 0);
  EXPECT_FALSE(FS_ReadRegular("/proc/self/status", 16, &text, &why));
  EXPECT_STREQ(why, "it is larger than any file of its kind");
  EXPECT_EQ(text, "");  // nothing of a refused file is kept
  EXPECT_FALSE(FS_ReadRegular("/proc/self/status", 16, &block, &why));
  EXPECT_STREQ(why, "it is larger than any file of its kind");
  EXPECT_EQ(block.size, 0u);
  EXPECT_EQ(block.data[0], 0);
  FS_FreeBlock(&block);
}

TEST_F(FsRegular, WhatIsNoRegularFileIsRefusedWithItsReason) {
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  std::string text;
  FS_Block block;
  const char *why = "unset";
  EXPECT_FALSE(FS_ReadRegular(Path("missing").c_str(), 100, &text, &why));
  EXPECT_EQ(why, nullptr);
  why = "unset";
  EXPECT_FALSE(FS_ReadRegular(Path("missing").c_str(), 100, &block, &why));
  EXPECT_EQ(why, nullptr);
  EXPECT_FALSE(FS_ReadRegular(Path("folder").c_str(), 100, &block, &why));
  EXPECT_STREQ(why, "it is a folder, not a regular file");
  EXPECT_FALSE(FS_ReadRegular("/dev/zero", 100, &block, &why));
  EXPECT_STREQ(why, "it is a device, not a regular file");
  FS_FreeBlock(&block);
}

}  // namespace
