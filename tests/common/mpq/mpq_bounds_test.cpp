// What keeps a small archive from costing much: the hash-table index gives
// the probe's own answers, large single units read back as they are decoded,
// nested archives are shared by their handles, and listings stay bounded.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "common/mpq/mpq_internal.h"
#include "tests/common/mpq/mpq_costly.h"
#include "tests/common/mpq/mpq_test_builder.h"
#include "support/test_support.h"

using mpq_test::Archive;
using mpq_test::Builder;

namespace {

constexpr uint32_t E = MPQ_FILE_EXISTS, C = MPQ_FILE_COMPRESS, X = MPQ_FILE_ENCRYPTED, S = MPQ_FILE_SINGLE_UNIT;

// A hash table made by hand, read by the probe and by the index.
struct Table {
  mpq_archive_t archive;
  std::vector<mpq_hash_entry_t> slots;

  Table(uint32_t declared, uint32_t present, uint32_t seed, int empty_percent) {
    std::mt19937 rng(seed);
    slots.resize(present);
    for (mpq_hash_entry_t &slot : slots) {
      uint32_t roll = rng() % 100;
      // Few distinct names, so that names repeat across slots.
      slot = {uint32_t(rng() % 8), uint32_t(rng() % 3), uint16_t(rng() % 10 == 0), 0, uint32_t(rng() % 12)};
      if (roll < uint32_t(empty_percent))
        slot.block_index = MPQ_HASH_EMPTY;
      else if (roll < 50)
        slot.block_index = MPQ_HASH_DELETED;
    }
    archive.header.hash_table_entries = declared;
    archive.hash_table = slots.data();
    archive.hash_present = present;
    archive.block_count = 10;
  }
  ~Table() { archive.hash_table = nullptr; }
};

TEST(MpqHashIndex, AnswersAsTheProbeDoes) {
  struct Case {
    uint32_t declared, present;
    int empty_percent;
  } cases[] = {
      {16, 16, 0},     {64, 64, 1},     {1024, 1024, 0}, {1024, 700, 0}, {1024, 700, 2}, {4096, 4096, 1},
      {17, 17, 0},     {48, 48, 3},     {100, 100, 0},   {999, 999, 2},  {1000, 640, 0}, {65537, 300, 0},
      {65537, 300, 5}, {98304, 900, 1}, {5, 5, 0},       {3, 2, 0},
  };
  for (const Case &c : cases) {
    for (uint32_t seed = 1; seed <= 6; seed++) {
      SCOPED_TRACE(testing::Message() << c.declared << "/" << c.present << " seed " << seed);
      Table table(c.declared, c.present, seed, c.empty_percent);
      mpq_hash_index_t *index = Mpq_BuildHashIndex(&table.archive);
      bool power_of_two = (c.declared & (c.declared - 1)) == 0;
      if (!power_of_two) {
        EXPECT_NE(index, nullptr);
      }
      if (!index) continue;
      std::mt19937 rng(seed * 77);
      for (int q = 0; q < 300; q++) {
        uint32_t start = rng() & (c.declared - 1), a = rng() % 9, b = rng() % 3;
        ASSERT_EQ(Mpq_IndexedProbe(&table.archive, index, start, a, b),
                  Mpq_ProbeHashTable(&table.archive, start, a, b))
            << "start " << start << " name " << a << "/" << b;
        // Asked again, from its memory.
        ASSERT_EQ(Mpq_IndexedProbe(&table.archive, index, start, a, b),
                  Mpq_ProbeHashTable(&table.archive, start, a, b));
      }
      Mpq_FreeHashIndex(index);
    }
  }
}

TEST(MpqHashIndex, OnlyTablesWhoseProbesRunLongAreIndexed) {
  Table sparse(1024, 1024, 3, 40);
  EXPECT_EQ(Mpq_BuildHashIndex(&sparse.archive), nullptr);
  Table full(1024, 1024, 3, 0);
  mpq_hash_index_t *index = Mpq_BuildHashIndex(&full.archive);
  EXPECT_NE(index, nullptr);
  Mpq_FreeHashIndex(index);
  // An archive the writer makes is walked as it is.
  Builder b(64);
  for (int i = 0; i < 20; i++) b.Add("file" + std::to_string(i), "x");
  Archive archive(b.Build());
  ASSERT_TRUE(archive.ok());
  EXPECT_EQ(archive.get()->hash_index, nullptr);
}

TEST(MpqHashIndex, TablesLargerThanAnArchiveHoldsAreRefused) {
  // A nested archive of 4 GiB of claims holds tables of any size; the
  // reader takes no more than its limit.
  std::string inner = "MPQ\x1A" + mpq_test::Le32(32) + mpq_test::Le32(0) + std::string(2, '\0') +
                      std::string{3, 0} + mpq_test::Le32(32) + mpq_test::Le32(32) +
                      mpq_test::Le32(MPQ_MAX_TABLE_ENTRIES + 1) + mpq_test::Le32(1);
  Builder outer(16, 6);
  uint32_t size = uint32_t(MPQ_MAX_TABLE_ENTRIES + 2) * 16 + 32;
  outer.Place("inner.w3x", outer.AddBlock(mpq_costly::SectorMember(inner, std::string(1, '\0'), size - inner.size(),
                                                                   "", 32768),
                                          size, E | C));
  Archive archive(outer.Build());
  ASSERT_TRUE(archive.ok());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(archive.Has("inner.w3x\\war3map.j"));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("MPQ: <memory>\\inner.w3x: hash table of 1048577 slots or block table of 1 entries is larger "
                     "than an archive holds (1048576)"),
            std::string::npos)
      << err;
}

std::string Deflate(const std::string &data) {
  std::string out(compressBound(uLong(data.size())), '\0');
  uLongf size = uLongf(out.size());
  compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.data()),
            uLong(data.size()), 1);
  out.resize(size);
  return out;
}

// A member's stored bytes enciphered as one unit.
std::string Enciphered(std::string stored, const std::string &name) {
  EncryptBlock(stored.data(), uint32_t(stored.size()), HashString(name.c_str(), 3));
  return stored;
}

TEST(MpqSingleUnit, LargeUnitsReadBackAsTheyAreDecoded) {
  // Past the size decoded at once, in every form a single unit takes.
  const std::string data = gvn_test::SampleText(MPQ_WHOLE_UNIT_BYTES + 12345);
  const uint32_t size = uint32_t(data.size());
  Builder b;
  b.Place("zlib.txt", b.AddBlock(Deflate(data), size, E | C | S));
  b.Place("method-byte.txt", b.AddBlock("\x02" + Deflate(data), size, E | C | S));
  b.Place("enciphered.txt", b.AddBlock(Enciphered(Deflate(data), "enciphered.txt"), size, E | C | X | S));
  b.Place("stored.txt", b.AddBlock(Enciphered(data, "stored.txt"), size, E | X | S));
  // Flagged compressed but stored as it is: taken as stored.
  b.Place("raw.txt", b.AddBlock(data, size, E | C | S));
  b.Place("truncated.txt", b.AddBlock(Deflate(data).substr(0, 100000), size, E | C | S));
  b.Place("imploded.txt", b.AddBlock(std::string(1000, 'x'), size, E | MPQ_FILE_IMPLODE | S));
  Archive archive(b.Build());
  ASSERT_TRUE(archive.ok());
  for (const char *name : {"zlib.txt", "method-byte.txt", "enciphered.txt", "stored.txt", "raw.txt"}) {
    SCOPED_TRACE(name);
    std::string out;
    EXPECT_TRUE(archive.Read(name, &out, 65536));
    EXPECT_TRUE(out == data);
    // Backwards and forwards: a read before the decoded place starts over.
    mpq_file_t *file = nullptr;
    ASSERT_TRUE(SFileOpenFileEx(archive.get(), name, 0, &file));
    for (uint32_t at : {size - 5000, 100u, 9000000u, 9000000u, 0u, size - 1}) {
      char piece[5000];
      uint32_t got = 0;
      ASSERT_EQ(SFileSetFilePointer(file, at, nullptr, 0), at);
      SFileReadFile(file, piece, sizeof(piece), &got, nullptr);
      EXPECT_EQ(got, std::min<uint32_t>(sizeof(piece), size - at));
      EXPECT_EQ(std::string(piece, got), data.substr(at, got)) << at;
    }
    EXPECT_NE(file->unit, nullptr);
    EXPECT_EQ(file->cache, nullptr);
    SFileCloseFile(file);
  }
  // Damage ends the read where it lies; a unit too large to explode at
  // once is not read.
  std::string out;
  EXPECT_FALSE(archive.Read("truncated.txt", &out, 65536));
  mpq_file_t *file = nullptr;
  ASSERT_TRUE(SFileOpenFileEx(archive.get(), "truncated.txt", 0, &file));
  std::vector<char> whole(size);
  uint32_t got = 0;
  EXPECT_TRUE(SFileReadFile(file, whole.data(), size, &got, nullptr)) << "some bytes came";
  EXPECT_GT(got, 0u);
  EXPECT_LT(got, size);
  EXPECT_TRUE(std::string(whole.data(), got) == data.substr(0, got));
  SFileCloseFile(file);
  EXPECT_FALSE(archive.Read("imploded.txt", &out));
}

TEST(MpqNested, HandlesShareTheNestedArchiveTheyWereOpenedIn) {
  Builder first, second;
  first.Add("war3map.j", "first script");
  first.Add("war3map.w3i", "first info");
  second.Add("war3map.j", "second script");
  Builder outer(32);
  outer.Add("Maps\\First.w3x", first.Build(), E | C, mpq_test::ZlibCodec());
  outer.Add("Maps\\Second.w3x", second.Build(), E | X);
  Archive archive(outer.Build());
  ASSERT_TRUE(archive.ok());
  mpq_file_t *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_TRUE(SFileOpenFileEx(archive.get(), "Maps\\First.w3x\\war3map.j", 0, &a));
  ASSERT_TRUE(SFileOpenFileEx(archive.get(), "maps\\first.w3x\\war3map.w3i", 0, &b));
  EXPECT_EQ(a->archive, b->archive);
  EXPECT_EQ(a->archive->references, 3u);  // the outer archive's and the two handles'
  // Another nested archive takes the outer's place; the handles keep theirs.
  ASSERT_TRUE(SFileOpenFileEx(archive.get(), "Maps\\Second.w3x\\war3map.j", 0, &c));
  EXPECT_NE(c->archive, a->archive);
  EXPECT_EQ(a->archive->references, 2u);
  char text[32] = {};
  uint32_t got = 0;
  EXPECT_TRUE(SFileReadFile(a, text, sizeof(text), &got, nullptr));
  EXPECT_EQ(std::string(text, got), "first script");
  EXPECT_TRUE(SFileReadFile(c, text, sizeof(text), &got, nullptr));
  EXPECT_EQ(std::string(text, got), "second script");
  SFileCloseFile(a);
  EXPECT_TRUE(SFileReadFile(b, text, sizeof(text), &got, nullptr));
  EXPECT_EQ(std::string(text, got), "first info");
  SFileCloseFile(b);
  SFileCloseFile(c);

  // Opened from memory, the handle keeps the outer archive it reads through.
  std::string image = outer.Build();
  void *copy = malloc(image.size());
  memcpy(copy, image.data(), image.size());
  mpq_file_t *file = nullptr;
  ASSERT_TRUE(SFileOpenFileFromArchiveMemory(copy, uint32_t(image.size()), "Maps\\Second.w3x\\war3map.j", 0, &file));
  EXPECT_TRUE(SFileReadFile(file, text, sizeof(text), &got, nullptr));
  EXPECT_EQ(std::string(text, got), "second script");
  SFileCloseFile(file);
}

TEST(MpqNested, ALargeSingleUnitIsNoNestedArchive) {
  Builder inner;
  inner.Add("war3map.j", "the script");
  std::string image = inner.Build();
  image.resize(MPQ_WHOLE_UNIT_BYTES + 1, '\0');
  Builder outer;
  outer.Place("big.w3x", outer.AddBlock(Deflate(image), uint32_t(image.size()), E | C | S));
  Archive archive(outer.Build());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(archive.Has("big.w3x\\war3map.j"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "MPQ: <memory>: big.w3x is one unit of 16777217 bytes; too large to open as an archive\n");
  std::string out;
  EXPECT_TRUE(archive.Read("big.w3x", &out));
  EXPECT_TRUE(out == image);
}

TEST(MpqRead, WhatIsKeptOfAMemberGoesWithItsKey) {
  // One enciphered block under two names: its table and sectors read only
  // under the name it was enciphered for, whichever name comes first.
  const std::string text = gvn_test::SampleText(20000);
  for (bool right_first : {true, false}) {
    SCOPED_TRACE(right_first);
    Builder b;
    uint32_t block = b.Add("Units\\right.txt", text, E | C | X, mpq_test::ZlibCodec());
    b.Place("Units\\wrong.txt", block);
    Archive archive(b.Build());
    std::string out;
    for (int round = 0; round < 2; round++) {
      if (right_first) {
        EXPECT_TRUE(archive.Read("Units\\right.txt", &out));
        EXPECT_TRUE(out == text);
      }
      EXPECT_FALSE(archive.Read("units\\WRONG.txt", &out) && out == text);
      if (!right_first) {
        EXPECT_TRUE(archive.Read("UNITS\\RIGHT.TXT", &out));
        EXPECT_TRUE(out == text);
      }
    }
  }
}

TEST(MpqListing, ListingsSayHowTheyEnded) {
  Builder b;
  std::string listfile;
  for (int i = 0; i < 10; i++) listfile += "name" + std::to_string(i) + "\n";
  // A line longer than any member name names nothing.
  listfile += std::string(2000, 'x') + "\nlast";
  b.Add("(listfile)", listfile, E | C, mpq_test::ZlibCodec());
  Archive archive(b.Build());
  mpq_find_data_t data;
  mpq_listing_t how;
  mpq_find_t *find = Mpq_FindFirstFile(archive.get(), "*", &data, &how);
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(how, MPQ_LISTING_WHOLE);
  std::vector<std::string> names;
  do names.push_back(data.file_name);
  while (SFileFindNextFile(find, &data));
  SFileFindClose(find);
  ASSERT_EQ(names.size(), 11u);
  EXPECT_EQ(names.back(), "last");
  // A mask that matches nothing is a whole, empty listing.
  EXPECT_EQ(Mpq_FindFirstFile(archive.get(), "none", &data, &how), nullptr);
  EXPECT_EQ(how, MPQ_LISTING_WHOLE);

  Builder none;
  none.Add("a", "a");
  Archive without(none.Build());
  EXPECT_EQ(Mpq_FindFirstFile(without.get(), "*", &data, &how), nullptr);
  EXPECT_EQ(how, MPQ_LISTING_NO_LISTFILE);

  Builder damaged;
  std::string table = mpq_test::Le32(8) + mpq_test::Le32(8 + 30);
  damaged.Place("(listfile)", damaged.AddBlock(table + std::string(30, 'q'), 4096, E | C));
  Archive broken(damaged.Build());
  EXPECT_EQ(Mpq_FindFirstFile(broken.get(), "*", &data, &how), nullptr);
  EXPECT_EQ(how, MPQ_LISTING_UNREADABLE);
}

}  // namespace
