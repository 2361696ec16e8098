// The writer, checked through the reader and through the bytes it leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/core/com.h"
#include "common/mpq/mpq_internal.h"
#include "support/test_support.h"

namespace {

uint32_t Le32(const std::string &s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | uint8_t(s[at + size_t(i)]);
  return v;
}

struct Written {
  mpq_header_t header;
  std::vector<mpq_hash_entry_t> hash;
  std::vector<mpq_block_entry_t> blocks;
};

// The header and the decrypted tables of an archive image.
Written Tables(const std::string &image, uint32_t at) {
  Written w{};
  memcpy(&w.header, image.data() + at, 32);
  w.hash.resize(w.header.hash_table_entries);
  w.blocks.resize(w.header.block_table_entries);
  memcpy(w.hash.data(), image.data() + at + w.header.hash_table_pos, w.hash.size() * 16);
  memcpy(w.blocks.data(), image.data() + at + w.header.block_table_pos, w.blocks.size() * 16);
  DecryptBlock(w.hash.data(), uint32_t(w.hash.size() * 16), MPQ_HASH_TABLE_KEY);
  DecryptBlock(w.blocks.data(), uint32_t(w.blocks.size() * 16), MPQ_BLOCK_TABLE_KEY);
  return w;
}

class MpqWrite : public ::testing::Test {
 protected:
  std::string Path(const std::string &name) { return dir_ / name; }
  std::string Image(const std::string &name) {
    std::string image;
    gvn_test::ReadFile(Path(name), &image);
    return image;
  }
  gvn_test::TempDir dir_;
};

TEST_F(MpqWrite, RoundTripsThroughTheReader) {
  const size_t sizes[] = {0, 1, 4095, 4096, 4097, 1 << 20};
  for (bool prefixed : {false, true}) {
    SCOPED_TRACE(prefixed ? "with a map header" : "bare");
    std::string prefix = prefixed ? "HM3W" + std::string(508, '\0') : "";
    mpq_archive_t *archive = nullptr;
    std::string path = Path(prefixed ? "map.w3x" : "plain.mpq");
    ASSERT_TRUE(SFileCreateArchiveWithPrefix(path.c_str(), prefix.data(), uint32_t(prefix.size()), 12, &archive));
    std::vector<std::pair<std::string, std::string>> members;
    for (size_t size : sizes) {
      members.emplace_back("Text\\t" + std::to_string(size) + ".txt", gvn_test::SampleText(size));
      members.emplace_back("Random/r" + std::to_string(size) + ".bin", gvn_test::RandomBytes(size, uint32_t(size)));
    }
    for (const auto &[name, data] : members)
      ASSERT_TRUE(SFileAddFileFromBuffer(archive, name.c_str(), data.data(), uint32_t(data.size()))) << name;
    ASSERT_TRUE(SFileCloseArchive(archive));

    std::string image = Image(prefixed ? "map.w3x" : "plain.mpq");
    EXPECT_EQ(image.substr(0, prefix.size()), prefix);
    EXPECT_EQ(image.substr(prefix.size(), 4), "MPQ\x1A");
    ASSERT_TRUE(SFileOpenArchive(path.c_str(), 0, 0, &archive));
    for (const auto &[name, data] : members) {
      uint32_t length = 0;
      char *text = FS_ReadArchiveFileIntoString(archive, name.c_str(), &length);
      ASSERT_NE(text, nullptr) << name;
      EXPECT_EQ(std::string(text, length), data) << name;
      MemFree(text);
    }
    // Listed in the order added, with the listfile last and '\' separators.
    mpq_find_data_t data;
    mpq_find_t *find = SFileFindFirstFile(archive, "*", &data);
    ASSERT_NE(find, nullptr);
    std::vector<std::string> listed;
    do listed.push_back(data.file_name);
    while (SFileFindNextFile(find, &data));
    SFileFindClose(find);
    ASSERT_EQ(listed.size(), members.size() + 1);
    EXPECT_EQ(listed[1], "Random\\r0.bin");
    EXPECT_EQ(listed.back(), "(listfile)");
    EXPECT_EQ(SFileCountFiles(archive), members.size() + 1);
    SFileCloseArchive(archive);

    Written w = Tables(image, uint32_t(prefix.size()));
    EXPECT_EQ(w.header.header_size, 32u);
    EXPECT_EQ(w.header.format_version, 0u);
    EXPECT_EQ(w.header.sector_shift, 3u);
    EXPECT_EQ(uint64_t(w.header.archive_size) + prefix.size(), image.size());
    EXPECT_EQ(w.header.block_table_pos, w.header.hash_table_pos + 16 * w.header.hash_table_entries);
    EXPECT_EQ(w.header.hash_table_entries, 32u);  // 13 members: at least twice as many slots
  }
}

TEST_F(MpqWrite, StoredFormsAndTheListfile) {
  mpq_archive_t *archive = nullptr;
  std::string path = Path("forms.mpq");
  ASSERT_TRUE(SFileCreateArchive(path.c_str(), 0, 2, &archive));
  std::string random = gvn_test::RandomBytes(4096, 5), zeros(8192, '\0');
  ASSERT_TRUE(SFileAddFileFromBuffer(archive, "random.bin", random.data(), 4096));
  ASSERT_TRUE(SFileAddFileFromBuffer(archive, "/zeros.bin/", zeros.data(), 8192));
  ASSERT_TRUE(SFileAddFileFromBuffer(archive, "empty", nullptr, 0));
  ASSERT_TRUE(SFileCloseArchive(archive));
  std::string image = Image("forms.mpq");
  Written w = Tables(image, 0);
  ASSERT_EQ(w.blocks.size(), 4u);
  EXPECT_EQ(w.blocks[0].flags, MPQ_FILE_EXISTS);
  EXPECT_EQ(w.blocks[0].stored_size, 4096u);
  EXPECT_EQ(image.substr(w.blocks[0].position, 4096), random);
  EXPECT_EQ(w.blocks[1].flags, MPQ_FILE_EXISTS | MPQ_FILE_COMPRESS);
  uint32_t at = w.blocks[1].position;
  EXPECT_EQ(Le32(image, at), 12u);  // three offsets
  EXPECT_EQ(Le32(image, at + 8), w.blocks[1].stored_size);
  EXPECT_EQ(uint8_t(image[at + 12]), MPQ_COMP_ZLIB);
  EXPECT_EQ(w.blocks[2].flags, MPQ_FILE_EXISTS);
  EXPECT_EQ(w.blocks[2].stored_size, 0u);
  EXPECT_EQ(image.substr(w.blocks[3].position, w.blocks[3].stored_size),
            "random.bin\nzeros.bin\nempty\n(listfile)\n");
  EXPECT_EQ(w.header.hash_table_entries, 16u);
  // Every used slot names one of the four blocks.
  for (uint32_t i = 0; i < 16; i++)
    if (w.hash[i].block_index != MPQ_HASH_EMPTY) {
      EXPECT_LT(w.hash[i].block_index, 4u);
    }
}

TEST_F(MpqWrite, EmptyArchiveAndSlotCounts) {
  struct Case {
    uint32_t max_files;
    int added;
    uint32_t slots;
  } cases[] = {{0, 0, 16}, {100, 2, 256}, {8, 0, 16}, {9, 0, 32}, {3, 20, 64}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.max_files);
    mpq_archive_t *archive = nullptr;
    ASSERT_TRUE(SFileCreateArchive(Path("slots.mpq").c_str(), 0, c.max_files, &archive));
    for (int i = 0; i < c.added; i++)
      ASSERT_TRUE(SFileAddFileFromBuffer(archive, ("f" + std::to_string(i)).c_str(), "x", 1));
    ASSERT_TRUE(SFileCloseArchive(archive));
    Written w = Tables(Image("slots.mpq"), 0);
    EXPECT_EQ(w.header.hash_table_entries, c.slots);
    EXPECT_EQ(w.blocks.size(), size_t(c.added) + 1);
  }
  mpq_archive_t *archive = nullptr;
  ASSERT_TRUE(SFileCreateArchive(Path("empty.mpq").c_str(), 0, 0, &archive));
  ASSERT_TRUE(SFileCloseArchive(archive));
  ASSERT_TRUE(SFileOpenArchive(Path("empty.mpq").c_str(), 0, 0, &archive));
  char *listfile = FS_ReadArchiveFileIntoString(archive, "(listfile)");
  ASSERT_NE(listfile, nullptr);
  EXPECT_STREQ(listfile, "(listfile)\n");
  MemFree(listfile);
  SFileCloseArchive(archive);
}

TEST_F(MpqWrite, RefusesBadNamesAndArguments) {
  mpq_archive_t *archive = nullptr;
  ASSERT_TRUE(SFileCreateArchive(Path("names.mpq").c_str(), 0, 4, &archive));
  ASSERT_TRUE(SFileAddFileFromBuffer(archive, "Units\\Footman.mdx", "a", 1));
  struct Case {
    const char *name;
    const char *member;
  } refused[] = {
      {"same name in other case", "UNITS\\FOOTMAN.MDX"},
      {"same name with slashes", "/units/footman.mdx"},
      {"line feed", "bad\nname"},
      {"carriage return", "bad\rname"},
      {"only separators", "\\//"},
      {"empty", ""},
      {"null", nullptr},
  };
  for (const Case &c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(SFileAddFileFromBuffer(archive, c.member, "b", 1));
  }
  EXPECT_FALSE(SFileAddFileFromBuffer(archive, "null data", nullptr, 5));
  EXPECT_FALSE(SFileAddFileFromBuffer(nullptr, "x", "b", 1));
  EXPECT_FALSE(SFileAddFile(archive, Path("no such file").c_str(), nullptr));
  gvn_test::WriteFile(Path("disk.txt"), "from disk");
  EXPECT_TRUE(SFileAddFile(archive, Path("disk.txt").c_str(), nullptr));
  EXPECT_TRUE(SFileAddFile(archive, Path("disk.txt").c_str(), "Data\\other.txt"));
  ASSERT_TRUE(SFileCloseArchive(archive));
  ASSERT_TRUE(SFileOpenArchive(Path("names.mpq").c_str(), 0, 0, &archive));
  char *text = FS_ReadArchiveFileIntoString(archive, "disk.txt");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "from disk");
  MemFree(text);
  char *listfile = FS_ReadArchiveFileIntoString(archive, "(listfile)");
  ASSERT_NE(listfile, nullptr);
  EXPECT_STREQ(listfile, "Units\\Footman.mdx\ndisk.txt\nData\\other.txt\n(listfile)\n");
  MemFree(listfile);
  // A reader is no writer.
  EXPECT_FALSE(SFileAddFileFromBuffer(archive, "x", "b", 1));
  SFileCloseArchive(archive);

  EXPECT_FALSE(SFileCreateArchive(nullptr, 0, 4, &archive));
  EXPECT_FALSE(SFileCreateArchive(Path("x.mpq").c_str(), 0, 4, nullptr));
  EXPECT_FALSE(SFileCreateArchiveWithPrefix(Path("x.mpq").c_str(), nullptr, 512, 4, &archive));
  EXPECT_FALSE(SFileCreateArchive(Path("no/folder/x.mpq").c_str(), 0, 4, &archive));
  // Twice 0xFFFFFFFF slots cannot be counted in 32 bits, nor held in a file.
  EXPECT_FALSE(SFileCreateArchive(Path("huge.mpq").c_str(), 0, 0xFFFFFFFF, &archive));
  EXPECT_FALSE(SFileCreateArchive(Path("huge.mpq").c_str(), 0, 0x80000000, &archive));
}

TEST_F(MpqWrite, AListfileAddedByHandFailsTheClose) {
  mpq_archive_t *archive = nullptr;
  ASSERT_TRUE(SFileCreateArchive(Path("own.mpq").c_str(), 0, 4, &archive));
  ASSERT_TRUE(SFileAddFileFromBuffer(archive, "(LISTFILE)", "mine\n", 5));
  EXPECT_FALSE(SFileCloseArchive(archive));
  EXPECT_FALSE(SFileOpenArchive(Path("own.mpq").c_str(), 0, 0, &archive));
}

}  // namespace
