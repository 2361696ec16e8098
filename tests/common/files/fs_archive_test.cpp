// The archive layers over a data folder laid out like an installation, with
// archives made by the engine's own writer and tagged contents: which layer
// answers a name for each edition, the priority archive, map sources, maps
// nested in loose files, searches, whole-layer reads, streams, damaged
// archives, and archives kept alive while they are read.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "tests/common/files/fs_fixture.h"

using fs_test::FsHome;
using fs_test::MakeArchive;
using fs_test::Write;
namespace stdfs = std::filesystem;

namespace {

std::string ReadText(const char *name) {
  uint32_t length = 0;
  auto *data = static_cast<char *>(FS_ReadFile(name, &length));
  if (!data) return "<none>";
  std::string text(data, length);
  FS_FreeFile(data);
  return text;
}

class Install : public FsHome {
 protected:
  void SetUp() override {
    FsHome::SetUp();
    data_ = tmp_ / "Warcraft III";
    MakeArchive(data_ + "/War3.mpq", {{"Units\\both.txt", "War3"},
                                      {"Units\\base.txt", "War3"},
                                      {"Scripts\\human.ai", "War3"},
                                      {"Maps\\Archived.w3x", "archived map"},
                                      {"Maps\\Loose.w3x", "archive copy"}});
    MakeArchive(data_ + "/War3x.mpq", {{"Units\\both.txt", "War3x"},
                                       {"Units\\xonly.mdx", "War3x"},
                                       {"Textures\\xonly.blp", "War3x"},
                                       {"Campaign\\maps.txt", "  \"X01.w3x\"\r\n\tX02.w3m\n\nbad/line.w3x\nmissing.w3x\nnotes.txt\n"},
                                       {"Campaign\\X01.w3x", "frozen one"},
                                       {"Campaign\\X02.w3m", "frozen two"}});
    MakeArchive(data_ + "/War3Patch.mpq", {{"Fonts\\shared.ttf", "War3Patch"}, {"Units\\patch.txt", "War3Patch"}});
    MakeArchive(data_ + "/War3Local.mpq", {{"Scripts\\human.ai", "War3Local"}, {"Scripts\\human.txt", "War3Local"}});
    MakeArchive(data_ + "/War3xLocal.mpq", {{"Fonts\\shared.ttf", "War3xLocal"},
                                            {"Fonts\\xfont.ttf", "War3xLocal"},
                                            {"Units\\xlocal.txt", "War3xLocal"}});
    MakeArchive(data_ + "/Movies/Extra.mpq", {{"Units\\extra.txt", "Extra"}});
    MakeArchive(data_ + "/Maps/Loose.w3x", {{"war3map.j", "function main takes nothing returns nothing\nendfunction\n"},
                                            {"war3map.w3i", "info"}});
    Write(data_ + "/Units/loose.txt", "loose");
    Write(data_ + "/Units/both.txt", "loose copy");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(FS_AddDataDirectory(data_.c_str()));
    mounted_ = testing::internal::GetCapturedStderr();
    Cvar_Set("fs_expansion", "1");
    Cvar_Set("fs_expansion_archive_prefix", "");
  }
  void TearDown() override {
    FS_SetPriorityArchive(nullptr);
    for (mpq_archive_t *map : maps_) SFileCloseArchive(map);
    Cvar_Set("fs_expansion", "0");
    Cvar_Set("fs_expansion_archive_prefix", "");
    FsHome::TearDown();
  }
  // Opens a map archive as the map readers do and makes it the priority.
  mpq_archive_t *LoadMap(const std::vector<std::pair<std::string, std::string>> &members) {
    std::string path = tmp_ / ("map" + std::to_string(maps_.size()) + ".w3x");
    MakeArchive(path, members);
    mpq_archive_t *map = nullptr;
    EXPECT_TRUE(SFileOpenArchive(path.c_str(), 0, 0, &map));
    maps_.push_back(map);
    FS_SetPriorityArchive(map);
    return map;
  }
  std::vector<std::string> Find(const char *pattern, bool sorted = true) {
    std::vector<std::string> found;
    mpq_find_data_t data;
    if (fs_find_t *find = FS_FindFirstFile(pattern, &data)) {
      do found.emplace_back(data.file_name);
      while (FS_FindNextFile(find, &data));
      FS_FindClose(find);
    }
    if (sorted) std::sort(found.begin(), found.end());
    return found;
  }
  std::string data_, mounted_;
  std::vector<mpq_archive_t *> maps_;
};

TEST_F(Install, DataFolderArchivesMountInNameOrder) {
  std::vector<std::string> names;
  for (int slot = 0; slot < MAX_ARCHIVES; slot++)
    if (const char *name = FS_ArchiveName(slot)) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{data_ + "/Movies/Extra.mpq", data_ + "/War3.mpq", data_ + "/War3Local.mpq",
                                             data_ + "/War3Patch.mpq", data_ + "/War3x.mpq", data_ + "/War3xLocal.mpq"}));
  EXPECT_NE(mounted_.find("Added game directory '" + data_ + "'.\nAdded archive '" + data_ + "/Movies/Extra.mpq'.\n"),
            std::string::npos)
      << mounted_;
  EXPECT_TRUE(FS_IsArchiveMounted("war3x.MPQ"));
  EXPECT_TRUE(FS_IsArchiveMounted("/elsewhere/War3.mpq"));
  EXPECT_FALSE(FS_IsArchiveMounted("War3Demo.mpq"));
  // Mounting the same path again gives the same archive, without a line.
  mpq_archive_t *again = FS_AddArchive((data_ + "/war3.MPQ").c_str());
  EXPECT_EQ(again, FS_AddArchive((data_ + "/War3.mpq").c_str()));
  testing::internal::CaptureStderr();
  EXPECT_EQ(FS_AddArchive((data_ + "/Units/loose.txt").c_str()), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't add archive " + data_ + "/Units/loose.txt\n");
}

struct LayerCase {
  const char *expansion;
  const char *prefix;
  const char *name;
  const char *layer;
};

TEST_F(Install, EachEditionSeesItsOwnLayers) {
  const LayerCase cases[] = {
      {"1", "", "Units\\both.txt", "War3x"},
      {"0", "", "Units\\both.txt", "War3x"},
      {"0", "War3x", "Units\\both.txt", "War3"},
      {"0", "war3X", "Units\\both.txt", "War3"},
      {"0", "War3x", "Units\\xonly.mdx", "<none>"},
      {"1", "War3x", "Units\\xonly.mdx", "War3x"},
      {"0", "War3x", "Units\\xlocal.txt", "<none>"},
      {"0", "War3x", "Fonts\\xfont.ttf", "War3xLocal"},
      {"0", "War3x", "Fonts\\shared.ttf", "War3Patch"},
      {"0", "", "Fonts\\shared.ttf", "War3Patch"},
      {"1", "War3x", "Fonts\\shared.ttf", "War3xLocal"},
      {"0", "War3x", "Textures\\xonly.blp", "War3x"},
      {"0", "", "Scripts\\human.ai", "War3"},
      {"0", "", "scripts\\HUMAN.AI", "War3"},
      {"1", "", "Scripts\\human.ai", "War3Local"},
      {"0", "", "Scripts\\human.txt", "War3Local"},
      {"0", "War3x", "Units\\extra.txt", "Extra"},
      {"0", "War3x", "Units\\loose.txt", "loose"},
      {"0", "War3x", "units/base.txt", "War3"},
      {"0", "War3x", "Units\\none.txt", "<none>"},
  };
  for (const LayerCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.expansion << " '" << c.prefix << "' " << c.name);
    Cvar_Set("fs_expansion", c.expansion);
    Cvar_Set("fs_expansion_archive_prefix", c.prefix);
    EXPECT_EQ(ReadText(c.name), c.layer);
    EXPECT_EQ(FS_FileExists(c.name), std::string(c.layer) != "<none>");
  }
}

TEST_F(Install, ThePriorityArchiveComesFirstButEmptyFilesFallThrough) {
  mpq_archive_t *map = LoadMap({{"war3map.j", "map script"}, {"Units\\both.txt", ""}, {"Units\\base.txt", "map's base"}});
  EXPECT_EQ(FS_GetPriorityArchive(), map);
  EXPECT_EQ(ReadText("war3map.j"), "map script");
  EXPECT_EQ(ReadText("Units\\base.txt"), "map's base");
  EXPECT_EQ(ReadText("Units\\both.txt"), "War3x") << "an empty file in the map does not hide the game's own";
  uint32_t length = 5;
  EXPECT_EQ(FS_ReadPriorityFile("Units\\both.txt", &length), nullptr);
  EXPECT_EQ(length, 0u);
  auto *script = static_cast<char *>(FS_ReadPriorityFile("war3map.j", &length));
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(std::string(script, length + 1), std::string("map script\0", 11));
  FS_FreeFile(script);
  EXPECT_EQ(FS_ReadPriorityFile("Units\\patch.txt", &length), nullptr);

  fs_stream_t stream;
  ASSERT_TRUE(FS_OpenStream("Units\\both.txt", &stream));
  EXPECT_EQ(stream.size, 5u) << "the stream falls through the same way";
  FS_CloseStream(&stream);

  // Configuration is never read from a map.
  bool before = FS_HideMapSources(true);
  EXPECT_FALSE(before);
  EXPECT_EQ(ReadText("war3map.j"), "<none>");
  EXPECT_EQ(ReadText("Units\\base.txt"), "War3");
  EXPECT_EQ(FS_ReadPriorityFile("war3map.j", &length), nullptr);
  EXPECT_EQ(ReadText("Maps\\Loose.w3x\\war3map.j"), "<none>");
  EXPECT_TRUE(FS_HideMapSources(before));
  EXPECT_EQ(ReadText("war3map.j"), "map script");

  // Another thread is not hidden.
  std::string other;
  FS_HideMapSources(true);
  std::thread([&] { other = ReadText("war3map.j"); }).join();
  FS_HideMapSources(false);
  EXPECT_EQ(other, "map script");

  FS_SetPriorityArchive(nullptr);
  EXPECT_EQ(ReadText("war3map.j"), "<none>");
}

TEST_F(Install, AMapLyingLooseIsReadFromInside) {
  EXPECT_EQ(ReadText("Maps\\Loose.w3x\\war3map.w3i"), "info");
  EXPECT_EQ(ReadText("Maps/Loose.w3x//war3map.w3i"), "info");
  EXPECT_EQ(ReadText("Maps\\Loose.w3x"), "archive copy") << "the whole map comes from the archive first";
  EXPECT_EQ(ReadText("Maps\\Loose.w3x\\none"), "<none>");
  EXPECT_EQ(ReadText("Maps\\..\\Maps\\Loose.w3x\\war3map.w3i"), "<none>");
  EXPECT_TRUE(FS_FileExists("Maps\\Loose.w3x\\war3map.j"));
  mpq_file_t *file = FS_OpenFile("Maps\\Loose.w3x\\war3map.w3i");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(SFileGetFileSize(file, nullptr), 4u);
  FS_CloseFile(file);
}

TEST_F(Install, MapSourcesShowArchiveMapsUnderAVirtualFolder) {
  FS_RegisterArchiveMapSource("War3x.mpq", "Campaign\\maps.txt", "Maps/FrozenThrone/", "Campaign/");
  FS_RegisterArchiveMapSource("", "x", "y", "z");
  FS_RegisterArchiveMapSource("War3x.mpq", "", "y", "z");
  FS_RegisterArchiveMapSource("War3x.mpq", "c", nullptr, "z");
  std::vector<std::string> maps;
  FS_ListMaps([](const char *path, void *user) { static_cast<std::vector<std::string> *>(user)->push_back(path); }, &maps);
  EXPECT_EQ(maps, (std::vector<std::string>{"Maps\\Archived.w3x", "Maps\\FrozenThrone\\X01.w3x",
                                            "Maps\\FrozenThrone\\X02.w3m", "Maps\\Loose.w3x"}));
  EXPECT_EQ(ReadText("Maps\\FrozenThrone\\X01.w3x"), "frozen one");
  EXPECT_EQ(ReadText("maps/frozenthrone/X02.w3m"), "frozen two");
  EXPECT_EQ(ReadText("Maps\\FrozenThrone\\"), "<none>");
  char path[256];
  EXPECT_EQ(FS_ResolveMapPath("X01", path, sizeof(path)), FS_MAP_FOUND);
  EXPECT_STREQ(path, "Maps\\FrozenThrone\\X01.w3x");
  bool before = FS_HideMapSources(true);
  EXPECT_EQ(ReadText("Maps\\FrozenThrone\\X01.w3x"), "<none>");
  FS_HideMapSources(before);
  // Registering again moves the source.
  FS_RegisterArchiveMapSource("/any/where/war3x.mpq", "campaign\\MAPS.txt", "Maps\\TFT\\", "Campaign\\");
  EXPECT_EQ(ReadText("Maps\\TFT\\X01.w3x"), "frozen one");
  EXPECT_EQ(ReadText("Maps\\FrozenThrone\\X01.w3x"), "<none>");
}

TEST_F(Install, SearchesCoverArchivesAndFoldersInTheirOrder) {
  Cvar_Set("fs_expansion", "0");
  Cvar_Set("fs_expansion_archive_prefix", "War3x");
  std::vector<std::string> units = Find("Units\\*", false);
  // The lowest archive answers first, then the folders (in the order the
  // disk lists them), then the other archives slot by slot.
  ASSERT_EQ(units.size(), 6u);
  EXPECT_EQ(units[0], "Units\\extra.txt");
  std::vector<std::string> loose(units.begin() + 1, units.begin() + 3);
  std::sort(loose.begin(), loose.end());
  EXPECT_EQ(loose, (std::vector<std::string>{"Units\\both.txt", "Units\\loose.txt"}));
  EXPECT_EQ(std::vector<std::string>(units.begin() + 3, units.end()),
            (std::vector<std::string>{"Units\\both.txt", "Units\\base.txt", "Units\\patch.txt"}));
  Cvar_Set("fs_expansion", "1");
  units = Find("Units\\*");
  EXPECT_EQ(units, (std::vector<std::string>{"Units\\base.txt", "Units\\both.txt", "Units\\both.txt",
                                             "Units\\both.txt", "Units\\extra.txt", "Units\\loose.txt",
                                             "Units\\patch.txt", "Units\\xlocal.txt", "Units\\xonly.mdx"}));
  EXPECT_EQ(Find("Fonts\\xfont.ttf"), (std::vector<std::string>{"Fonts\\xfont.ttf"}));
  EXPECT_TRUE(Find("Nothing\\*").empty());

  std::vector<std::string> maps;
  FS_ListMaps([](const char *path, void *user) { static_cast<std::vector<std::string> *>(user)->push_back(path); }, &maps);
  EXPECT_EQ(maps, (std::vector<std::string>{"Maps\\Archived.w3x", "Maps\\Loose.w3x"})) << "listed once";
}

TEST_F(Install, ReadAllDeliversEveryLayerOldestFirst) {
  LoadMap({{"Units\\both.txt", "map"}});
  Cvar_Set("fs_expansion", "0");
  Cvar_Set("fs_expansion_archive_prefix", "War3x");
  std::vector<std::string> seen;
  fs_asset_request_t request{};
  request.callback = [](void *data, uint32_t size, void *user) {
    if (static_cast<char *>(data)[size] != 0) ADD_FAILURE() << "no NUL after the data";
    static_cast<std::vector<std::string> *>(user)->emplace_back(static_cast<char *>(data), size);
  };
  request.user = &seen;
  EXPECT_TRUE(PF_AccessAsset("Units\\both.txt", ASSET_READ_ALL, &request));
  EXPECT_EQ(seen, (std::vector<std::string>{"War3", "map"}));
  Cvar_Set("fs_expansion", "1");
  seen.clear();
  EXPECT_EQ(FS_ReadFileAll("Units\\both.txt", request.callback, &seen), 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"War3", "War3x", "map"}));

  fs_asset_request_t read{};
  EXPECT_TRUE(PF_AccessAsset("Units\\both.txt", ASSET_READ, &read));
  EXPECT_EQ(std::string(static_cast<char *>(read.data), read.length), "map");
  FS_FreeFile(read.data);
  EXPECT_TRUE(PF_AccessAsset("Units\\base.txt", ASSET_EXISTS, nullptr));
  EXPECT_FALSE(PF_AccessAsset("Units\\base.txt", ASSET_READ_PRIORITY, &read));
  EXPECT_EQ(read.data, nullptr);
  EXPECT_FALSE(PF_AccessAsset("", ASSET_EXISTS, nullptr));
  EXPECT_FALSE(PF_AccessAsset("Units\\base.txt", ASSET_READ, nullptr));
  EXPECT_FALSE(PF_AccessAsset("Units\\base.txt", 9, &read));
  fs_asset_request_t no_callback{};
  EXPECT_FALSE(PF_AccessAsset("Units\\base.txt", ASSET_READ_ALL, &no_callback));
}

TEST_F(Install, StreamsAndExtractsFromArchives) {
  std::string bytes;
  for (int i = 0; i < 150000; i++) bytes += static_cast<char>((i * 31) >> 3);
  MakeArchive(tmp_ / "big.mpq", {{"Maps\\Big.w3x", bytes}});
  ASSERT_NE(FS_AddArchive((tmp_ / "big.mpq").c_str()), nullptr);
  fs_stream_t stream;
  ASSERT_TRUE(FS_OpenStream("Maps\\Big.w3x", &stream));
  EXPECT_NE(stream.archive_file, nullptr);
  EXPECT_EQ(stream.disk_file, nullptr);
  EXPECT_EQ(stream.size, bytes.size());
  std::vector<char> piece(5000);
  ASSERT_TRUE(FS_ReadStream(&stream, 140000, piece.data(), 5000));
  EXPECT_EQ(std::string(piece.data(), 5000), bytes.substr(140000, 5000));
  EXPECT_TRUE(FS_ReadStream(&stream, stream.size, piece.data(), 0));
  EXPECT_FALSE(FS_ReadStream(&stream, stream.size, piece.data(), 1));
  uint32_t crc = 0;
  ASSERT_TRUE(FS_CrcStream(&stream, &crc));
  EXPECT_EQ(crc, crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
  FS_CloseStream(&stream);

  std::string out = tmp_ / "extracted.bin";
  ASSERT_TRUE(FS_ExtractFile("Maps\\Big.w3x", out.c_str()));
  std::string extracted;
  gvn_test::ReadFile(out, &extracted);
  EXPECT_EQ(extracted, bytes);
  EXPECT_FALSE(FS_ExtractFile("Maps\\None.w3x", out.c_str()));
}

TEST_F(Install, ADamagedArchiveGivesNoPaddedData) {
  std::string bytes;
  while (bytes.size() < 100000) bytes += "call SetUnitState(u, UNIT_STATE_LIFE, " + std::to_string(bytes.size()) + ")\n";
  std::string path = tmp_ / "damaged.mpq";
  MakeArchive(path, {{"Units\\damaged.bin", bytes}});
  // Wipe sectors in the middle of the member; the tables at the end stay.
  std::string image;
  ASSERT_TRUE(gvn_test::ReadFile(path, &image));
  ASSERT_GT(image.size(), 4000u);
  for (size_t i = 500; i < image.size() / 2; i++) image[i] = 0;
  Write(path, image);
  ASSERT_NE(FS_AddArchive(path.c_str()), nullptr);
  testing::internal::CaptureStderr();
  uint32_t length = 7;
  EXPECT_EQ(FS_ReadFile("Units\\damaged.bin", &length), nullptr);
  EXPECT_EQ(length, 0u);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("FS_ReadFile: incomplete MPQ read for Units\\damaged.bin ("), std::string::npos) << err;
  std::vector<std::string> seen;
  FS_ReadFileAll("Units\\damaged.bin", [](void *data, uint32_t size, void *user) {
    static_cast<std::vector<std::string> *>(user)->emplace_back(static_cast<char *>(data), size);
  }, &seen);
  EXPECT_TRUE(seen.empty()) << "a short read is no layer";
}

TEST_F(Install, AnArchiveIsNotClosedWhileItIsRead) {
  // Unmounted from inside a read of it: closed when the read ends.
  mpq_archive_t *patch = nullptr;
  for (int slot = 0; slot < MAX_ARCHIVES; slot++)
    if (const char *name = FS_ArchiveName(slot); name && strstr(name, "War3Patch")) patch = FS_AddArchive(name);
  ASSERT_NE(patch, nullptr);
  struct Context {
    mpq_archive_t *archive;
    int calls;
  } context{patch, 0};
  FS_ReadFileAll("Units\\patch.txt", [](void *, uint32_t, void *user) {
    auto *c = static_cast<Context *>(user);
    c->calls++;
    FS_RemoveArchive(c->archive);
  }, &context);
  EXPECT_EQ(context.calls, 1);
  EXPECT_FALSE(FS_IsArchiveMounted("War3Patch.mpq"));
  EXPECT_EQ(ReadText("Units\\patch.txt"), "<none>");

  // An open file keeps its archive too.
  mpq_file_t *file = FS_OpenFile("Units\\base.txt");
  ASSERT_NE(file, nullptr);
  for (int slot = 0; slot < MAX_ARCHIVES; slot++)
    if (const char *name = FS_ArchiveName(slot); name && BaseNamePtr(name) == std::string("War3.mpq"))
      FS_RemoveArchive(FS_AddArchive(name));
  char text[8] = {};
  uint32_t got = 0;
  EXPECT_TRUE(SFileReadFile(file, text, 4, &got, nullptr));
  EXPECT_STREQ(text, "War3");
  FS_CloseFile(file);

  // The map is handed back only once another thread's read has ended.
  mpq_archive_t *map = LoadMap({{"war3map.j", "map script"}});
  std::atomic<bool> entered{false}, returned{false};
  std::thread unloader;
  struct Reader {
    std::atomic<bool> *entered, *returned;
    std::thread *unloader;
    mpq_archive_t *map;
    bool returned_early;
  } reader{&entered, &returned, &unloader, map, true};
  FS_ReadFileAll("war3map.j", [](void *, uint32_t, void *user) {
    auto *r = static_cast<Reader *>(user);
    *r->unloader = std::thread([r] {
      r->entered->store(true);
      FS_SetPriorityArchive(nullptr);
      r->returned->store(true);
    });
    while (!r->entered->load()) std::this_thread::yield();
    for (int i = 0; i < 20000; i++) std::this_thread::yield();
    r->returned_early = r->returned->load();
  }, &reader);
  unloader.join();
  EXPECT_FALSE(reader.returned_early);
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(FS_GetPriorityArchive(), nullptr);
}

TEST_F(Install, DataFolderWalksSkipLinkedFolders) {
  std::string other = tmp_ / "other";
  MakeArchive(other + "/Outside.mpq", {{"Units\\outside.txt", "outside"}});
  std::string data = tmp_ / "second";
  MakeArchive(data + "/Own.mpq", {{"Units\\own.txt", "own"}});
  ASSERT_EQ(symlink(other.c_str(), (data + "/Linked").c_str()), 0);
  ASSERT_EQ(symlink(data.c_str(), (data + "/Loop").c_str()), 0);
  ASSERT_EQ(symlink("/", (data + "/Root").c_str()), 0);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(FS_AddDataDirectory(data.c_str()));
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(FS_IsArchiveMounted("Own.mpq"));
  EXPECT_FALSE(FS_IsArchiveMounted("Outside.mpq"));
  EXPECT_FALSE(FS_AddDataDirectory((tmp_ / "missing").c_str()));
}

// Reads on one thread while another mounts, unmounts and swaps the map:
// every read gives the whole file or nothing. Standard error is left alone
// while the threads run: a record freed twice ends the process, and the
// report of the allocator or the sanitizer must reach the log, not a capture
// file that dies with it.
TEST_F(Install, ReadsRaceMountsAndMapChanges) {
  std::string extra = tmp_ / "swing.mpq";
  MakeArchive(extra, {{"Units\\swing.txt", std::string(20000, 's')}});
  std::string map_path = tmp_ / "race.w3x";
  MakeArchive(map_path, {{"war3map.j", std::string(30000, 'j')}});
  mpq_archive_t *map = nullptr;
  ASSERT_TRUE(SFileOpenArchive(map_path.c_str(), 0, 0, &map));
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!stop.load()) {
      std::string swing = ReadText("Units\\swing.txt"), script = ReadText("war3map.j");
      if (swing != "<none>" && swing != std::string(20000, 's')) bad++;
      if (script != "<none>" && script != std::string(30000, 'j')) bad++;
      std::vector<std::string> seen;
      FS_ReadFileAll("war3map.j", [](void *data, uint32_t size, void *user) {
        static_cast<std::vector<std::string> *>(user)->emplace_back(static_cast<char *>(data), size);
      }, &seen);
      for (auto &text : seen)
        if (text != std::string(30000, 'j')) bad++;
    }
  });
  for (int round = 0; round < 200; round++) {
    mpq_archive_t *archive = FS_AddArchive(extra.c_str());
    FS_SetPriorityArchive(round % 2 ? map : nullptr);
    FS_RemoveArchive(archive);
  }
  stop.store(true);
  reader.join();
  FS_SetPriorityArchive(nullptr);
  SFileCloseArchive(map);
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
