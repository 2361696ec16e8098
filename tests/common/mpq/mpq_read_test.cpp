// The archive reader over archives the test builder makes: every member
// kind, lookups, nesting, listing, extraction and damaged archives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/core/com.h"
#include "common/mpq/mpq_internal.h"
#include "tests/common/mpq/mpq_test_builder.h"
#include "tests/common/mpq/mpq_test_codecs.h"
#include "support/test_support.h"

using mpq_test::Archive;
using mpq_test::Builder;

uint32_t Load32(const std::string &bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
         uint32_t(uint8_t(bytes[at + 3])) << 24;
}

namespace {

std::string Wave(size_t samples) {
  std::string s;
  for (size_t i = 0; i < samples; i++) {
    int v = int(10000 * __builtin_sin(double(i) / 7.0));
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
  }
  return s;
}


TEST(MpqCrypt, KnownAnswers) {
  EXPECT_EQ(HashString("(hash table)", 3), 0xC3AF3770u);
  EXPECT_EQ(HashString("(block table)", 3), 0xEC83B3A3u);
  // Case and separators do not change a name's hashes.
  for (uint32_t kind = 0; kind < 4; kind++)
    EXPECT_EQ(HashString("units\\human/Footman.MDX", kind), HashString("UNITS/HUMAN\\footman.mdx", kind));
  InitStormBuffer();
  EXPECT_EQ(storm_buffer[0], 0x55C636E2u);

  std::string data = gvn_test::RandomBytes(64 + 3, 1);
  std::string copy = data;
  EncryptBlock(copy.data(), uint32_t(copy.size()), 0x12345678);
  EXPECT_NE(copy.substr(0, 64), data.substr(0, 64));
  EXPECT_EQ(copy.substr(64), data.substr(64));  // a trailing remainder stays as it is
  DecryptBlock(copy.data(), uint32_t(copy.size()), 0x12345678);
  EXPECT_EQ(copy, data);
}

TEST(MpqCrypt, CanonicalNames) {
  EXPECT_EQ(CanonicalizeMpqKey("/Units\\Human/Footman.mdx\\"), "units\\human\\footman.mdx");
  EXPECT_EQ(CanonicalizeMpqKey("\\/\\"), "");
  EXPECT_EQ(CanonicalizeMpqKey(std::string(2000, 'A').c_str()).size(), 1023u);
}

TEST(MpqRead, EveryMemberKindReadsBack) {
  struct Case {
    const char *name;
    std::string data;
    uint32_t flags;
    mpq_test::SectorCodec codec;
  };
  std::string text = gvn_test::SampleText(10000), random = gvn_test::RandomBytes(9000, 2), wave = Wave(6000);
  std::string mono_expected, stereo_expected;
  // What the audio codecs give back is the encoder's own reconstruction,
  // sector by sector.
  auto audio_expected = [&](int channels) {
    std::string all;
    for (size_t at = 0; at < wave.size(); at += 4096) {
      std::string decoded;
      std::string part = wave.substr(at, 4096);
      mpq_test::AdpcmEncode(part, channels, 4, &decoded);
      all += decoded;
    }
    return all;
  };
  constexpr uint32_t E = MPQ_FILE_EXISTS, C = MPQ_FILE_COMPRESS, X = MPQ_FILE_ENCRYPTED, F = MPQ_FILE_FIX_KEY,
                     S = MPQ_FILE_SINGLE_UNIT, I = MPQ_FILE_IMPLODE;
  Case cases[] = {
      {"stored", random, E, nullptr},
      {"stored encrypted", random, E | X, nullptr},
      {"stored encrypted fix key", random, E | X | F, nullptr},
      {"stored single unit encrypted", random, E | X | S, nullptr},
      {"zlib sectors", text, E | C, mpq_test::ZlibCodec()},
      {"zlib sectors encrypted", text, E | C | X, mpq_test::ZlibCodec()},
      {"zlib sectors encrypted fix key", text, E | C | X | F, mpq_test::ZlibCodec()},
      {"zlib sectors of random bytes", random, E | C, mpq_test::ZlibCodec()},
      {"zlib single unit", text, E | C | S, mpq_test::ZlibCodec()},
      {"zlib single unit encrypted", text, E | C | S | X, mpq_test::ZlibCodec()},
      {"single unit stored raw under the compress flag", random, E | C | S, nullptr},
      {"pkware binary", text, E | C, mpq_test::PkwareCodec(0, 6)},
      {"pkware ascii encrypted", text, E | C | X, mpq_test::PkwareCodec(1, 5)},
      {"imploded", text, E | I, mpq_test::ImplodeCodec(0, 4)},
      {"imploded encrypted", text, E | I | X, mpq_test::ImplodeCodec(1, 6)},
      {"imploded single unit", text, E | I | S, mpq_test::ImplodeCodec(1, 6)},
      {"adpcm mono", wave, E | C, mpq_test::AdpcmCodec(1, false)},
      {"adpcm stereo", wave, E | C, mpq_test::AdpcmCodec(2, false)},
      {"huffman adpcm mono", wave, E | C, mpq_test::AdpcmCodec(1, true)},
      {"huffman adpcm stereo encrypted", wave, E | C | X, mpq_test::AdpcmCodec(2, true)},
      {"empty", "", E, nullptr},
      {"one byte compressed", "a", E | C, mpq_test::ZlibCodec()},
  };
  Builder b(64);
  int i = 0;
  for (const Case &c : cases) b.Add("Folder\\member" + std::to_string(i++) + ".dat", c.data, c.flags, c.codec);
  Archive archive(b.Build());
  ASSERT_TRUE(archive.ok());
  i = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string want = c.data;
    if (std::string(c.name).find("adpcm") != std::string::npos)
      want = audio_expected(std::string(c.name).find("stereo") != std::string::npos ? 2 : 1);
    std::string name = "folder/MEMBER" + std::to_string(i++) + ".dat";
    for (uint32_t piece : {0u, 1000u, 4096u, 7u}) {
      std::string out;
      EXPECT_TRUE(archive.Read(name, &out, piece)) << piece;
      EXPECT_EQ(out, want) << piece;
    }
  }
}

TEST(MpqRead, HeaderIsFoundWithinTheFirst1024Bytes) {
  struct Case {
    size_t offset;
    bool opens;
  } cases[] = {{0, true}, {1, true}, {512, true}, {1020, true}, {1021, false}, {2048, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.offset);
    Builder b;
    b.prefix = std::string(c.offset, 'p');
    b.Add("war3map.j", "function main takes nothing returns nothing\nendfunction\n");
    Archive archive(b.Build());
    EXPECT_EQ(archive.ok(), c.opens);
    std::string out;
    if (c.opens) {
      EXPECT_TRUE(archive.Read("war3map.j", &out));
      EXPECT_EQ(out.substr(0, 8), "function");
    }
  }
  // Only the first magic is tried: a stray one in the prefix spoils it.
  Builder b;
  b.prefix = "MPQ\x1A" + std::string(508, 'p');
  b.Add("a", "b");
  EXPECT_FALSE(Archive(b.Build()).ok());
}

TEST(MpqRead, ToleratedHeadersSayWhatWasIgnored) {
  struct Case {
    const char *name;
    std::function<void(Builder &)> change;
    bool opens;
    const char *line;
  } cases[] = {
      {"header size and format", [](Builder &b) { b.header_size = 44, b.format_version = 1; }, true,
       "MPQ: <memory>: read as Warcraft III reads it: header size 0x2c and format 1 ignored\n"},
      {"sector shift above a byte", [](Builder &b) { b.written_shift = 0x0103; }, true,
       "MPQ: <memory>: read as Warcraft III reads it: sector shift 0x0103 read as 3\n"},
      {"hash table past the end", [](Builder &b) { b.declared_hash_slots = 32; }, true,
       "MPQ: <memory>: read as Warcraft III reads it: hash table of 32 slots holds 17 in the file\n"},
      {"sector shift 16", [](Builder &b) { b.written_shift = 16; }, false,
       "MPQ: unsupported wSectorSizeShift 16 (max 15)\n"},
      {"block table past the end", [](Builder &b) { b.declared_block_entries = 5; }, true,
       "MPQ: <memory>: read as Warcraft III reads it: block table of 5 entries cut to the 1 in the file\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Builder b;
    b.Add("a.txt", "abc");
    c.change(b);
    testing::internal::CaptureStderr();
    Archive archive(b.Build());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(archive.ok(), c.opens);
    EXPECT_NE(err.find(c.line), std::string::npos) << err;
  }
}

TEST(MpqRead, CutTablesAreReadForWhatIsThere) {
  // A 64-slot hash table whose last 32 slots were cut off: probes skip the
  // missing slots (wrapping to slot 0), so exactly the members whose slots
  // are still in the file open.
  Builder b(64);
  b.block_table_first = true;
  std::vector<std::pair<std::string, uint32_t>> placed;
  for (int i = 0; i < 40; i++) {
    std::string name = "file" + std::to_string(i);
    uint32_t block = b.AddBlock("data " + std::to_string(i), uint32_t(5 + std::to_string(i).size()), MPQ_FILE_EXISTS);
    placed.emplace_back(name, b.Place(name, block));
  }
  std::string image = b.Build();
  image.resize(image.size() - 32 * 16);
  testing::internal::CaptureStderr();
  Archive archive(image);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(archive.ok());
  EXPECT_EQ(err, "MPQ: <memory>: read as Warcraft III reads it: hash table of 64 slots holds 32 in the file\n");
  int wrapped = 0;
  for (const auto &[name, slot] : placed) {
    SCOPED_TRACE(name);
    EXPECT_EQ(archive.Has(name), slot < 32);
    if (slot < 32 && b.StartOf(name) >= 32) wrapped++;
  }
  (void)wrapped;

  // A table cut so far that nothing is left fails the open with its line.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Archive(image.substr(0, image.size() - 32 * 16)).ok());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("starts past the end of the file"), std::string::npos);
}

TEST(MpqRead, HashSlotsFollowTheProbeRules) {
  Builder b(16);
  uint32_t first = b.Add("dup.txt", "first");
  (void)first;
  uint32_t second = b.AddBlock("second", 6, MPQ_FILE_EXISTS);
  b.Place("dup.txt", second);  // later in the same probe: wins
  uint32_t foreign = b.AddBlock("german", 6, MPQ_FILE_EXISTS);
  b.Place("only-german.txt", foreign, 0x407);
  b.Place("platform.txt", b.AddBlock("platform", 8, MPQ_FILE_EXISTS), 0, 1);
  b.Place("high-platform.txt", b.AddBlock("high", 4, MPQ_FILE_EXISTS), 0, 0x100);
  b.Place("bad-block.txt", 99);
  Archive archive(b.Build());
  ASSERT_TRUE(archive.ok());
  std::string out;
  EXPECT_TRUE(archive.Read("DUP.TXT", &out));
  EXPECT_EQ(out, "second");
  EXPECT_FALSE(archive.Has("only-german.txt"));
  EXPECT_FALSE(archive.Has("platform.txt"));
  EXPECT_TRUE(archive.Has("high-platform.txt"));  // only the low 24 bits count
  EXPECT_FALSE(archive.Has("bad-block.txt"));
  EXPECT_FALSE(archive.Has(""));
  EXPECT_FALSE(archive.Has("\\/"));

  // A deleted slot in front of a member is stepped over; an empty one ends
  // the probe.
  Builder d(16);
  uint32_t start = d.StartOf("behind.txt");
  d.SetSlot(start, {1, 2, 0, 0, MPQ_HASH_DELETED});
  d.Place("behind.txt", d.AddBlock("behind", 6, MPQ_FILE_EXISTS));
  Builder e(16);
  e.SetSlot(e.StartOf("behind.txt") , {1, 2, 0, 0, 0});
  e.SetSlot((e.StartOf("behind.txt") + 2) & 15, {HashString("behind.txt", 1), HashString("behind.txt", 2), 0, 0, 0});
  e.AddBlock("behind", 6, MPQ_FILE_EXISTS);
  Archive deleted(d.Build()), gap(e.Build());
  EXPECT_TRUE(deleted.Read("behind.txt", &out));
  EXPECT_EQ(out, "behind");
  EXPECT_FALSE(gap.Has("behind.txt"));
}

TEST(MpqRead, LookupsAreTracedOnRequest) {
  Builder b;
  b.Add("Units\\Footman.mdx", "model");
  Archive archive(b.Build());
  ASSERT_TRUE(archive.ok());
  setenv("BZ_MPQ_TRACE", "1", 1);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(archive.Has("units/footman.mdx"));
  EXPECT_FALSE(archive.Has("missing"));
  EXPECT_TRUE(archive.Has("UNITS\\FOOTMAN.MDX"));  // from the cache: no second line
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("BZ_MPQ_TRACE");
  char line[128];
  snprintf(line, sizeof(line), "MPQ lookup: units\\footman.mdx start=%u block=0\n", b.StartOf("units\\footman.mdx"));
  EXPECT_NE(err.find(line), std::string::npos) << err;
  snprintf(line, sizeof(line), "MPQ lookup: missing start=%u block=-1\n", b.StartOf("missing"));
  EXPECT_NE(err.find(line), std::string::npos) << err;
  EXPECT_EQ(err.find("MPQ lookup: units\\footman.mdx"), err.rfind("MPQ lookup: units\\footman.mdx"));
}

TEST(MpqRead, NestedMapMembersOpenOneLevelDeep) {
  Builder innermost;
  innermost.Add("deep.txt", "too deep");
  Builder inner;
  inner.Add("war3map.j", "the script");
  inner.Add("Nested.w3m", innermost.Build());
  Builder outer(32);
  outer.Add("Maps\\Test.w3x", inner.Build(), MPQ_FILE_EXISTS | MPQ_FILE_COMPRESS, mpq_test::ZlibCodec());
  outer.Add("Other.MPQ", inner.Build());
  Archive archive(outer.Build());
  ASSERT_TRUE(archive.ok());
  for (const char *path : {"Maps\\Test.w3x\\war3map.j", "maps/test.W3X/war3map.j", "MAPS\\TEST.w3x\\\\//war3map.j",
                           "other.mpq/war3map.j"}) {
    SCOPED_TRACE(path);
    std::string out;
    EXPECT_TRUE(archive.Read(path, &out));
    EXPECT_EQ(out, "the script");
  }
  // Edge separators belong to no name: this is the map itself.
  EXPECT_TRUE(archive.Has("Maps\\Test.w3x\\"));
  for (const char *path : {"Maps\\Test.w3x\\Nested.w3m\\deep.txt", "Maps\\Test.w3x\\missing",
                           "Maps\\Test.w3xx\\war3map.j", "Maps\\Test\\war3map.j"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(archive.Has(path));
  }
  // The memory form owns the image it was given.
  std::string image = outer.Build();
  void *copy = malloc(image.size());
  memcpy(copy, image.data(), image.size());
  mpq_file_t *file = nullptr;
  ASSERT_TRUE(SFileOpenFileFromArchiveMemory(copy, uint32_t(image.size()), "Maps\\Test.w3x\\war3map.j", 0, &file));
  EXPECT_EQ(SFileGetFileSize(file, nullptr), 10u);
  SFileCloseFile(file);
  copy = malloc(image.size());
  memcpy(copy, image.data(), image.size());
  ASSERT_TRUE(SFileOpenFileFromArchiveMemory(copy, uint32_t(image.size()), "Other.MPQ", 0, &file));
  SFileCloseFile(file);
  std::string junk = "not an archive";
  EXPECT_FALSE(SFileOpenFileFromArchiveMemory(junk.data(), uint32_t(junk.size()), "a", 0, &file));
}

TEST(MpqRead, PositionsAndShortReads) {
  Builder b;
  std::string text = gvn_test::SampleText(10000);
  b.Add("text.txt", text, MPQ_FILE_EXISTS | MPQ_FILE_COMPRESS, mpq_test::ZlibCodec());
  // A member whose second sector is garbage shorter than a sector.
  std::string table = mpq_test::Le32(12) + mpq_test::Le32(12 + 4096) + mpq_test::Le32(12 + 4096 + 50);
  uint32_t broken = b.AddBlock(table + text.substr(0, 4096) + std::string(50, '\x55'), 8000,
                               MPQ_FILE_EXISTS | MPQ_FILE_COMPRESS);
  b.Place("broken.bin", broken);
  Archive archive(b.Build());
  ASSERT_TRUE(archive.ok());

  mpq_file_t *file = nullptr;
  ASSERT_TRUE(SFileOpenFileEx(archive.get(), "text.txt", 0, &file));
  uint32_t high = 7;
  EXPECT_EQ(SFileGetFileSize(file, &high), 10000u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(SFileSetFilePointer(file, 10000, nullptr, 0), 10000u);
  char buffer[64];
  uint32_t got = 99;
  EXPECT_TRUE(SFileReadFile(file, buffer, 64, &got, nullptr));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(SFileSetFilePointer(file, 10001, nullptr, 0), 0xFFFFFFFFu);
  EXPECT_EQ(SFileSetFilePointer(file, 0, nullptr, 3), 0xFFFFFFFFu);
  EXPECT_EQ(SFileSetFilePointer(file, uint32_t(-10), nullptr, 2), 9990u);  // 32-bit: backwards
  EXPECT_EQ(SFileSetFilePointer(file, 5, nullptr, 1), 9995u);
  EXPECT_TRUE(SFileReadFile(file, buffer, 64, &got, nullptr));
  EXPECT_EQ(got, 5u);
  EXPECT_EQ(std::string(buffer, 5), text.substr(9995));
  EXPECT_FALSE(SFileReadFile(file, nullptr, 4, &got, nullptr));
  EXPECT_FALSE(SFileReadFile(file, buffer, 0, &got, nullptr));
  EXPECT_FALSE(SFileReadFile(nullptr, buffer, 4, &got, nullptr));
  SFileCloseFile(file);

  // The read ends before the sector that no codec decodes, and says so in
  // its count; what came before it is a read.
  ASSERT_TRUE(SFileOpenFileEx(archive.get(), "broken.bin", 0, &file));
  std::string out(8000, '\0');
  EXPECT_TRUE(SFileReadFile(file, out.data(), 8000, &got, nullptr));
  EXPECT_EQ(got, 4096u);
  EXPECT_FALSE(SFileReadFile(file, out.data(), 8000, &got, nullptr)) << "nothing more comes";
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(out.substr(0, 4096), text.substr(0, 4096));
  SFileCloseFile(file);
  EXPECT_EQ(FS_ReadArchiveFileIntoString(archive.get(), "broken.bin"), nullptr);
  uint32_t length = 0;
  char *whole = FS_ReadArchiveFileIntoString(archive.get(), "TEXT.TXT", &length);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(length, 10000u);
  EXPECT_EQ(whole[10000], 0);
  EXPECT_EQ(std::string(whole, 10000), text);
  MemFree(whole);
  EXPECT_TRUE(SFileCloseFile(nullptr));
}

TEST(MpqRead, StringsForTheMapReaders) {
  Builder b;
  b.Add("strings.bin", std::string("first\0second\0tail", 17));
  Archive archive(b.Build());
  mpq_file_t *file = nullptr;
  ASSERT_TRUE(SFileOpenFileEx(archive.get(), "strings.bin", 0, &file));
  EXPECT_EQ(SFileReadStringLength(file), 6u);
  char *text = nullptr;
  ASSERT_TRUE(SFileReadString(file, &text));
  EXPECT_STREQ(text, "first");
  MemFree(text);
  ASSERT_TRUE(SFileReadString(file, &text));
  EXPECT_STREQ(text, "second");
  MemFree(text);
  EXPECT_EQ(SFileReadStringLength(file), 5u);  // "tail" runs to the end: + 1
  ASSERT_TRUE(SFileReadString(file, &text));
  EXPECT_STREQ(text, "tail");
  MemFree(text);
  SFileCloseFile(file);
}

TEST(MpqRead, HostileSizesAreRefusedBeforeAllocating) {
  struct Case {
    const char *name;
    std::string stored;
    uint32_t file_size;
    uint32_t flags;
  } cases[] = {
      {"stored member larger than the archive", "abc", 0xFFFFFFFF, MPQ_FILE_EXISTS},
      {"sector table of a 4 GiB member", mpq_test::Le32(8) + mpq_test::Le32(8), 0xFFFFFFFF,
       MPQ_FILE_EXISTS | MPQ_FILE_COMPRESS},
      {"single unit claiming 4 GiB from 10 bytes", std::string(10, 'x'), 0xFFFFFFFF,
       MPQ_FILE_EXISTS | MPQ_FILE_COMPRESS | MPQ_FILE_SINGLE_UNIT},
      {"sector table that does not fit its stored size", mpq_test::Le32(8), 9000, MPQ_FILE_EXISTS | MPQ_FILE_COMPRESS},
      {"sector table with a jump past a sector", mpq_test::Le32(12) + mpq_test::Le32(12 + 5000) + mpq_test::Le32(20),
       8000, MPQ_FILE_EXISTS | MPQ_FILE_COMPRESS},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Builder b;
    b.Place("victim", b.AddBlock(c.stored, c.file_size, c.flags));
    Archive archive(b.Build());
    ASSERT_TRUE(archive.ok());
    EXPECT_FALSE(archive.Has("victim"));
    EXPECT_EQ(FS_ReadArchiveFileIntoString(archive.get(), "victim"), nullptr);
  }
  // Stored size past the end of the archive.
  Builder b;
  uint32_t block = b.AddBlock(mpq_test::Le32(8) + mpq_test::Le32(9) + "x", 1, MPQ_FILE_EXISTS | MPQ_FILE_COMPRESS);
  b.Place("ok", block);
  Archive archive(b.Build());
  EXPECT_TRUE(archive.Has("ok"));
}

TEST(MpqRead, ImplodedFlagWithoutASectorTableReadsAsStored) {
  // Some tools set the imploded flag on bytes they stored as they are.
  Builder b;
  std::string text = gvn_test::SampleText(5000);
  b.Place("plain.txt", b.AddBlock(text, 5000, MPQ_FILE_EXISTS | MPQ_FILE_IMPLODE));
  b.Add("packed.txt", text, MPQ_FILE_EXISTS | MPQ_FILE_IMPLODE, mpq_test::ImplodeCodec(1, 6));
  Archive archive(b.Build());
  for (const char *name : {"plain.txt", "packed.txt"}) {
    SCOPED_TRACE(name);
    std::string out;
    EXPECT_TRUE(archive.Read(name, &out));
    EXPECT_EQ(out, text);
  }
}

TEST(MpqRead, ListingFollowsTheListfile) {
  Builder b;
  b.Add("(listfile)", "War3map.j\r\nUnits/Footman.mdx\n\n\r\r/Sound\\Horn.wav/\nWar3map.j\nmissing.txt\n(listfile)");
  b.Add("war3map.j", "script");
  b.Add("units\\footman.mdx", "model data");
  b.Add("Sound\\Horn.wav", "horn", MPQ_FILE_EXISTS | MPQ_FILE_ENCRYPTED);
  Archive archive(b.Build());
  ASSERT_TRUE(archive.ok());
  auto list = [&](const char *mask) {
    std::vector<std::string> names;
    mpq_find_data_t data;
    mpq_find_t *find = SFileFindFirstFile(archive.get(), mask, &data);
    if (!find) return names;
    do names.push_back(data.file_name);
    while (SFileFindNextFile(find, &data));
    EXPECT_TRUE(SFileFindClose(find));
    return names;
  };
  std::vector<std::string> all = {"War3map.j", "Units\\Footman.mdx", "Sound\\Horn.wav", "War3map.j", "missing.txt",
                                  "(listfile)"};
  EXPECT_EQ(list("*"), all);
  EXPECT_EQ(list(""), all);
  EXPECT_EQ(list("Units\\*"), std::vector<std::string>{"Units\\Footman.mdx"});
  EXPECT_EQ(list("units\\*"), std::vector<std::string>{});  // case-sensitive
  EXPECT_EQ(list("missing.txt"), std::vector<std::string>{"missing.txt"});

  mpq_find_data_t data;
  mpq_find_t *find = SFileFindFirstFile(archive.get(), "Units*", &data);
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(data.plain_name, data.file_name);
  EXPECT_EQ(data.hash_index, 0u);
  EXPECT_EQ(data.block_index, 2u);
  EXPECT_EQ(data.file_size, 10u);
  EXPECT_EQ(data.file_flags, MPQ_FILE_EXISTS);
  EXPECT_EQ(data.stored_size, 10u);
  SFileFindClose(find);
  find = SFileFindFirstFile(archive.get(), "missing.txt", &data);
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(data.file_size, 0u);  // not in the hash table
  SFileFindClose(find);
  EXPECT_EQ(SFileCountFiles(archive.get()), 4u);

  Builder none;
  none.Add("a", "b");
  Archive bare(none.Build());
  EXPECT_EQ(SFileFindFirstFile(bare.get(), "*", &data), nullptr);
}

// "good.txt" holding `text`, and "bad.bin", whose second sector nothing decodes.
std::string GoodAndDamaged(const std::string &text) {
  Builder b;
  b.Add("good.txt", text, MPQ_FILE_EXISTS | MPQ_FILE_COMPRESS, mpq_test::ZlibCodec());
  std::string table = mpq_test::Le32(12) + mpq_test::Le32(12 + 4096) + mpq_test::Le32(12 + 4096 + 50);
  b.Place("bad.bin", b.AddBlock(table + text.substr(0, 4096) + std::string(50, 'x'), 8000,
                                MPQ_FILE_EXISTS | MPQ_FILE_COMPRESS));
  return b.Build();
}

TEST(MpqRead, ExtractionLeavesNothingBehindOnFailure) {
  gvn_test::TempDir dir;
  std::string text = gvn_test::SampleText(200000);
  Archive archive(GoodAndDamaged(text));
  ASSERT_TRUE(archive.ok());
  EXPECT_TRUE(SFileExtractFile(archive.get(), "good.txt", (dir / "good.txt").c_str()));
  std::string out;
  ASSERT_TRUE(gvn_test::ReadFile(dir / "good.txt", &out));
  EXPECT_EQ(out, text);

  EXPECT_FALSE(SFileExtractFile(archive.get(), "bad.bin", (dir / "bad.bin").c_str()));
  EXPECT_FALSE(gvn_test::Exists(dir / "bad.bin"));
  gvn_test::WriteFile(dir / "keep.bin", "old contents");
  EXPECT_FALSE(SFileExtractFile(archive.get(), "bad.bin", (dir / "keep.bin").c_str()));
  ASSERT_TRUE(gvn_test::ReadFile(dir / "keep.bin", &out));
  EXPECT_EQ(out, "old contents");
  EXPECT_FALSE(SFileExtractFile(archive.get(), "missing", (dir / "missing").c_str()));
  EXPECT_FALSE(SFileExtractFile(archive.get(), "good.txt", (dir / "no/such/folder/x").c_str()));
  // Only the two files made on purpose are in the folder.
  int entries = 0;
  for (auto &entry : std::filesystem::directory_iterator(dir.path())) entries += entry.is_regular_file();
  EXPECT_EQ(entries, 2);
}

TEST(MpqRead, ExtractionReplacesFilesWritesThroughLinksAndKeepsTheUmask) {
  std::string text = gvn_test::SampleText(100000);
  Archive archive(GoodAndDamaged(text));
  ASSERT_TRUE(archive.ok());
  mode_t saved = umask(027);
  // Both ways a member reaches the disk: through a file without a name, and
  // through a named temporary file where the system has none of the first.
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    Mpq_ExtractThroughNamedFiles(named);
    gvn_test::TempDir dir;
    std::string out;
    ASSERT_TRUE(SFileExtractFile(archive.get(), "good.txt", (dir / "new.txt").c_str()));
    ASSERT_TRUE(gvn_test::ReadFile(dir / "new.txt", &out));
    EXPECT_EQ(out, text);
    struct stat st;
    ASSERT_EQ(stat((dir / "new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    gvn_test::WriteFile(dir / "old.txt", "old contents");
    EXPECT_TRUE(SFileExtractFile(archive.get(), "good.txt", (dir / "old.txt").c_str()));
    ASSERT_TRUE(gvn_test::ReadFile(dir / "old.txt", &out));
    EXPECT_EQ(out, text);
    EXPECT_FALSE(SFileExtractFile(archive.get(), "bad.bin", (dir / "old.txt").c_str()));
    ASSERT_TRUE(gvn_test::ReadFile(dir / "old.txt", &out));
    EXPECT_EQ(out, text);

    // A link is written through to what it points at.
    gvn_test::WriteFile(dir / "target.txt", "before");
    ASSERT_EQ(symlink((dir / "target.txt").c_str(), (dir / "link.txt").c_str()), 0);
    EXPECT_TRUE(SFileExtractFile(archive.get(), "good.txt", (dir / "link.txt").c_str()));
    ASSERT_TRUE(gvn_test::ReadFile(dir / "target.txt", &out));
    EXPECT_EQ(out, text);
    // A folder in the way is left as it is.
    gvn_test::MakeDirs(dir / "folder");
    EXPECT_FALSE(SFileExtractFile(archive.get(), "good.txt", (dir / "folder").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));

    std::vector<std::string> names;
    for (auto &entry : std::filesystem::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "link.txt", "new.txt", "old.txt", "target.txt"}));
  }
  Mpq_ExtractThroughNamedFiles(false);
  umask(saved);
}

using Members = std::vector<std::pair<std::string, std::string>>;

// `count` members of the kinds a record reads each its own way (compressed,
// compressed and enciphered, one compressed unit, stored and enciphered).
Members AddEveryKind(Builder *b, int count, size_t size, size_t step) {
  constexpr uint32_t E = MPQ_FILE_EXISTS, C = MPQ_FILE_COMPRESS, X = MPQ_FILE_ENCRYPTED, U = MPQ_FILE_SINGLE_UNIT;
  Members members;
  for (int i = 0; i < count; i++) {
    std::string name = "member" + std::to_string(i), data = gvn_test::SampleText(size + step * size_t(i));
    static const uint32_t flags[] = {E | C, E | C | X, E | C | U, E | X};
    b->Add(name, data, flags[i % 4], i % 4 == 3 ? nullptr : mpq_test::ZlibCodec());
    members.emplace_back(name, data);
  }
  return members;
}

// How many of the members do not read back whole through `record`.
int WrongReads(mpq_archive_t *record, const Members &members) {
  int wrong = 0;
  for (const auto &[name, data] : members) {
    mpq_file_t *file = nullptr;
    std::string out(data.size(), '\0');
    uint32_t got = 0;
    if (!SFileOpenFileEx(record, name.c_str(), 0, &file) ||
        !SFileReadFile(file, out.data(), uint32_t(out.size()), &got, nullptr) || out != data)
      wrong++;
    SFileCloseFile(file);
  }
  return wrong;
}

TEST(MpqClone, ThreadsReadThroughRecordsOfTheirOwn) {
  Builder b;
  Members members = AddEveryKind(&b, 12, 20000, 3000);
  gvn_test::TempDir dir;
  gvn_test::WriteFile(dir / "a.mpq", b.Build());
  mpq_archive_t *archive = nullptr;
  ASSERT_TRUE(SFileOpenArchive((dir / "a.mpq").c_str(), 0, 0, &archive));
  std::vector<mpq_archive_t *> clones;
  for (int t = 0; t < 6; t++) {
    clones.push_back(Mpq_CloneArchive(archive));
    ASSERT_NE(clones.back(), nullptr);
  }
  std::atomic<int> wrong{0};
  auto read_all = [&](mpq_archive_t *record) {
    for (int round = 0; round < 4; round++) wrong += WrongReads(record, members);
  };
  std::vector<std::thread> threads;
  for (mpq_archive_t *clone : clones) threads.emplace_back(read_all, clone);
  read_all(archive);  // the record they were made from, meanwhile
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  for (mpq_archive_t *clone : clones) EXPECT_TRUE(SFileCloseArchive(clone));
  EXPECT_TRUE(SFileCloseArchive(archive));

  // Over memory the same; a writer has no second record.
  std::string image = b.Build();
  Archive in_memory(image);
  mpq_archive_t *clone = Mpq_CloneArchive(in_memory.get());
  ASSERT_NE(clone, nullptr);
  read_all(clone);
  EXPECT_EQ(wrong.load(), 0);
  SFileCloseArchive(clone);
  mpq_archive_t *writer = nullptr;
  ASSERT_TRUE(SFileCreateArchive((dir / "w.mpq").c_str(), 0, 4, &writer));
  EXPECT_EQ(Mpq_CloneArchive(writer), nullptr);
  SFileCloseArchive(writer);
}

TEST(MpqClone, ASourceHeldInMemoryIsReadUntilReleased) {
  Builder b;
  Members members = AddEveryKind(&b, 8, 9000, 2000);
  std::string image = b.Build();
  gvn_test::TempDir dir;
  std::string path = dir / "a.mpq";
  gvn_test::WriteFile(path, image);
  mpq_archive_t *archive = nullptr;
  ASSERT_TRUE(SFileOpenArchive(path.c_str(), 0, 0, &archive));
  // Larger than allowed: nothing changes.
  EXPECT_FALSE(Mpq_HoldSource(archive, uint32_t(image.size() - 1)));
  EXPECT_EQ(archive->memory, nullptr);
  ASSERT_TRUE(Mpq_HoldSource(archive, uint32_t(image.size())));
  EXPECT_FALSE(Mpq_HoldSource(archive, uint32_t(image.size())));  // held once
  mpq_archive_t *clone = Mpq_CloneArchive(archive);
  ASSERT_NE(clone, nullptr);
  // The file overwritten in place: the archive and its clone read what was held.
  {
    FILE *f = fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::string zeros(image.size(), '\0');
    ASSERT_EQ(fwrite(zeros.data(), 1, zeros.size(), f), zeros.size());
    fclose(f);
  }
  EXPECT_EQ(WrongReads(archive, members), 0);
  EXPECT_EQ(WrongReads(clone, members), 0);
  SFileCloseArchive(clone);
  // Released: read from the file again, which no longer holds the members.
  Mpq_ReleaseSource(archive);
  EXPECT_EQ(archive->memory, nullptr);
  EXPECT_EQ(WrongReads(archive, members), int(members.size()));
  EXPECT_TRUE(SFileCloseArchive(archive));

  // An archive over the caller's memory, or a writer, has no file to hold.
  Archive in_memory(image);
  EXPECT_FALSE(Mpq_HoldSource(in_memory.get(), uint32_t(image.size())));
  mpq_archive_t *writer = nullptr;
  ASSERT_TRUE(SFileCreateArchive((dir / "w.mpq").c_str(), 0, 4, &writer));
  EXPECT_FALSE(Mpq_HoldSource(writer, 1u << 20));
  SFileCloseArchive(writer);
}

TEST(MpqRead, OpensFromDiskAndRejectsWhatIsNoArchive) {
  gvn_test::TempDir dir;
  Builder b;
  b.Add("a.txt", "alpha");
  gvn_test::WriteFile(dir / "a.mpq", b.Build());
  gvn_test::WriteFile(dir / "junk.mpq", std::string(5000, 'j'));
  gvn_test::WriteFile(dir / "empty.mpq", "");
  mpq_archive_t *archive = nullptr;
  ASSERT_TRUE(SFileOpenArchive((dir / "a.mpq").c_str(), 0, 0, &archive));
  char *text = FS_ReadArchiveFileIntoString(archive, "a.txt");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "alpha");
  MemFree(text);
  EXPECT_TRUE(SFileCloseArchive(archive));
  for (const char *name : {"junk.mpq", "empty.mpq", "missing.mpq"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(SFileOpenArchive((dir / name).c_str(), 0, 0, &archive));
    EXPECT_EQ(archive, nullptr);
  }
  EXPECT_FALSE(SFileOpenArchiveFromMemory(nullptr, 10, 0, &archive));
  EXPECT_FALSE(SFileOpenArchiveFromMemory("x", 0, 0, &archive));
  EXPECT_FALSE(SFileCloseArchive(nullptr));
  EXPECT_EQ(SFileCountFiles(nullptr), 0u);
}

TEST(MpqRead, ThreadsShareOneArchive) {
  Builder b(64);
  std::vector<std::string> texts;
  for (int i = 0; i < 8; i++) {
    texts.push_back(gvn_test::SampleText(20000 + size_t(i) * 1000));
    b.Add("m" + std::to_string(i), texts.back(), MPQ_FILE_EXISTS | MPQ_FILE_COMPRESS, mpq_test::ZlibCodec());
  }
  Archive archive(b.Build());
  ASSERT_TRUE(archive.ok());
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; round++) {
        for (int i = 0; i < 8; i++) {
          std::string out;
          if (archive.Read("m" + std::to_string((i + t) % 8), &out, 3000) && out == texts[size_t((i + t) % 8)]) good++;
        }
      }
    });
  }
  for (auto &thread : threads) thread.join();
  EXPECT_EQ(good.load(), 4 * 5 * 8);
}

// Table positions are 32-bit and count from the header: tables that lie
// before the header (after a prefix) are found by positions that wrap past
// 4 GiB, as the game reads them.
TEST(MpqRead, TablePositionsWrapAroundFromTheHeader) {
  Builder b;
  b.prefix = std::string(600, 'p');
  b.Add("a.txt", "wrapped tables");
  b.Add("(listfile)", "a.txt\n");
  std::string image = b.Build();
  const uint32_t header = 600;
  uint32_t hash_pos = Load32(image, header + 16), block_pos = Load32(image, header + 20);
  uint32_t hash_bytes = 16 * Load32(image, header + 24), block_bytes = 16 * Load32(image, header + 28);
  // The tables move into the prefix; their old places are cut off.
  image.replace(0, hash_bytes, image.substr(header + hash_pos, hash_bytes));
  image.replace(hash_bytes, block_bytes, image.substr(header + block_pos, block_bytes));
  image.resize(header + std::min(hash_pos, block_pos));
  image.replace(header + 16, 4, mpq_test::Le32(uint32_t(0) - header));
  image.replace(header + 20, 4, mpq_test::Le32(hash_bytes - header));
  ASSERT_LT(image.size(), 5000u);
  Archive archive(image);
  ASSERT_TRUE(archive.ok());
  std::string text;
  EXPECT_TRUE(archive.Read("a.txt", &text));
  EXPECT_EQ(text, "wrapped tables");
  mpq_find_data_t data;
  mpq_find_t *find = SFileFindFirstFile(archive.get(), "*", &data);
  ASSERT_NE(find, nullptr);
  EXPECT_STREQ(data.file_name, "a.txt");
  SFileFindClose(find);
}

// A member read as it is stored is its first file-size bytes, whatever
// room its stored size gives it; one whose file size passes its stored size
// is still refused.
TEST(MpqRead, AStoredMemberIsItsFirstFileSizeBytes) {
  Builder b;
  b.Place("roomy.txt", b.AddBlock("hello, and room to spare", 5, MPQ_FILE_EXISTS));
  b.Place("claims.txt", b.AddBlock("short", 24, MPQ_FILE_EXISTS));
  std::string image = b.Build();
  ASSERT_LT(image.size(), 5000u);
  Archive archive(image);
  ASSERT_TRUE(archive.ok());
  std::string text;
  EXPECT_TRUE(archive.Read("roomy.txt", &text));
  EXPECT_EQ(text, "hello");
  EXPECT_FALSE(archive.Has("claims.txt"));
}

}  // namespace
