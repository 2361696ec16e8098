// Loading whole maps written with the engine's archive writer: every
// reader in its place, the checksum, the progress calls, the failures that
// refuse a map, and the clearing between maps.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "common/map/cm.h"
#include "common/files/fs.h"
#include "tests/common/mpq/mpq_test_builder.h"
#include "support/core_init.h"
#include "support/test_support.h"
#include "tools/mapfiles/map_archive.h"
#include "tools/mapfiles/map_files.h"

using gvn_map::Id;
using gvn_map::Member;

namespace {

int progress_calls;
void CountProgress() { progress_calls++; }

gvn_map::Terrain SmallTerrain() {
  gvn_map::Terrain t;
  t.width = 5;
  t.height = 4;
  t.offset_x = -256;
  t.offset_y = -128;
  return t;
}

std::vector<Member> FullMap() {
  gvn_map::Info info;
  info.version = 28;
  info.name = "TRIGSTR_001";
  info.players = {gvn_map::Player{}};
  info.forces = {gvn_map::Force{}};
  gvn_map::DoodadFile doodads;
  doodads.doodads = {gvn_map::Doodad{}, gvn_map::Doodad{}};
  doodads.terrain = {{Id("ZPsh"), 1, 1}};
  gvn_map::UnitFile units;
  units.units = {gvn_map::Unit{}};
  gvn_map::Region rain;
  rain.weather = Id("RAhr");
  gvn_map::ObjectEntry entry;
  entry.variants = {{gvn_map::Modification::Int("uhpm", 1)}};
  std::vector<Member> map = {
      {"war3map.w3i", gvn_map::WriteInfo(info)},
      {"war3map.w3e", gvn_map::WriteTerrain(SmallTerrain())},
      {"war3map.wpm", gvn_map::WritePathMap(16, 12, std::string(192, '\x08'))},
      {"war3map.doo", gvn_map::WriteDoodads(doodads)},
      {"war3mapUnits.doo", gvn_map::WriteUnits(units)},
      {"war3map.w3r", gvn_map::WriteRegions({rain})},
      {"war3map.wts", gvn_map::WriteStrings({{1, "Full"}, {2, "Map"}})},
      {"war3map.j", "function main takes nothing returns nothing\nendfunction\n"},
  };
  // Each object file gets a different number of new objects, so a file
  // read into the wrong pair shows.
  const char *files[7] = {"w3u", "w3t", "w3a", "w3b", "w3d", "w3h", "w3q"};
  const bool levels[7] = {false, false, true, false, true, false, true};
  for (int f = 0; f < 7; f++)
    map.push_back({std::string("war3map.") + files[f],
                   gvn_map::WriteObjects(2, levels[f], {}, std::vector<gvn_map::ObjectEntry>(f + 1, entry))});
  return map;
}

class MapLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    gvn_test::InitCore();
    FS_AddGameDirectory(dir_.path().c_str());
    progress_calls = 0;
  }
  void TearDown() override {
    CM_W3ClearMapData();
    cm_loaded_map[0] = 0;
    cm_map_checksum = 0;
    FS_Shutdown();
  }
  std::string Write(const std::string &name, const std::vector<Member> &members) {
    std::string path = dir_ / name;
    EXPECT_TRUE(gvn_map::WriteMap(path, "Test", members));
    std::string bytes;
    gvn_test::ReadFile(path, &bytes);
    return bytes;
  }
  // Loads with stderr captured into err_.
  void Load(const std::string &name) {
    testing::internal::CaptureStderr();
    CM_LoadMap(name.c_str(), CountProgress);
    err_ = testing::internal::GetCapturedStderr();
  }
  static uint32_t Crc(const std::string &bytes) {
    return static_cast<uint32_t>(
        crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
  }
  gvn_test::TempDir dir_;
  std::string err_;
};

TEST_F(MapLoad, EveryReaderFillsItsPart) {
  std::string bytes = Write("Full.w3x", FullMap());
  Load("Full.w3x");
  ASSERT_TRUE(CM_IsMapLoaded("Full.w3x")) << err_;
  EXPECT_FALSE(CM_IsMapLoaded("full.w3x"));  // the path is compared exactly
  EXPECT_EQ(progress_calls, 16);
  EXPECT_EQ(CM_GetMapChecksum(), Crc(bytes));
  EXPECT_EQ(err_, "");
  ASSERT_NE(world.terrain, nullptr);
  EXPECT_EQ(world.terrain->width, 5u);
  EXPECT_STREQ(world.info.name, "TRIGSTR_001");
  EXPECT_EQ(cl_path.width, 16u);
  EXPECT_EQ(cl_path.bytes[191], 8);
  EXPECT_EQ(world.doodad_count, 2u);
  EXPECT_EQ(world.terrain_doodad_count, 1u);
  EXPECT_EQ(world.unit_count, 1u);
  int placements = 0;
  for (cm_placement_t *p = CM_GetDoodads(); p; p = p->next) placements++;
  EXPECT_EQ(placements, 4);
  EXPECT_EQ(world.info.weather_region_count, 1u);
  for (int f = 0; f < 7; f++) {
    SCOPED_TRACE(f);
    EXPECT_EQ(world.info.object_counts[2 * f], 0u);
    EXPECT_EQ(world.info.object_counts[2 * f + 1], static_cast<uint32_t>(f + 1));
  }
  EXPECT_STREQ(CM_TriggerString(&world.info, 2), "Map");
  ASSERT_NE(world.info.script, nullptr);
  EXPECT_EQ(std::string(world.info.script).rfind("function main", 0), 0u);
  EXPECT_EQ(CM_GetMapInfo(), &world.info);
  EXPECT_EQ(CM_GetLocalPlayerNumber(), 0);
}

TEST_F(MapLoad, OnlyTheTerrainIsRequired) {
  Write("Bare.w3m", {{"war3map.w3e", gvn_map::WriteTerrain(SmallTerrain())}});
  Load("Bare.w3m");
  ASSERT_TRUE(CM_IsMapLoaded("Bare.w3m")) << err_;
  EXPECT_EQ(progress_calls, 16);
  EXPECT_NE(err_.find("CM_ReadDoodads: missing war3map.doo\n"), std::string::npos) << err_;
  EXPECT_NE(err_.find("CM_ReadUnitDoodads: missing war3mapUnits.doo\n"), std::string::npos);
  EXPECT_NE(err_.find("CM_ReadMapScript: missing war3map.j / scripts\\war3map.j in Bare.w3m\n"), std::string::npos);
  // The pathing map is read before the terrain, so none is made up.
  EXPECT_EQ(cl_path.bytes, nullptr);
  EXPECT_EQ(world.info.version, 0u);
  EXPECT_EQ(world.placements, nullptr);

  // Read again once the terrain is there, the missing member gives a free
  // cell for every vertex.
  mpq_archive_t *archive = nullptr;
  ASSERT_TRUE(SFileOpenArchive((dir_ / "Bare.w3m").c_str(), 0, 0, &archive));
  EXPECT_FALSE(CM_ReadPathMap(archive));
  SFileCloseArchive(archive);
  ASSERT_EQ(cl_path.width, 5u);
  ASSERT_EQ(cl_path.height, 4u);
  EXPECT_EQ(cl_path.bytes[19], 0);
}

TEST_F(MapLoad, ScriptFromTheScriptsFolder) {
  Write("Scripted.w3x", {{"war3map.w3e", gvn_map::WriteTerrain(SmallTerrain())},
                         {"Scripts\\war3map.j", "// from the folder\n"}});
  Load("Scripted.w3x");
  ASSERT_NE(world.info.script, nullptr) << err_;
  EXPECT_STREQ(world.info.script, "// from the folder\n");
}

TEST_F(MapLoad, MapsThatAreRefused) {
  gvn_map::Terrain v10 = SmallTerrain();
  v10.version = 10;
  std::string terrain = gvn_map::WriteTerrain(SmallTerrain());
  struct Case {
    const char *name;
    std::vector<Member> members;  // written as an archive unless `raw` is set
    const char *raw;
    int progress;
    const char *message;
  } cases[] = {
      {"no terrain", {{"war3map.w3i", gvn_map::WriteInfo({})}}, nullptr, 4, "CM_ReadHeightmap: missing war3map.w3e\n"},
      {"terrain version 10", {{"war3map.w3e", gvn_map::WriteTerrain(v10)}}, nullptr, 4,
       "CM_ReadHeightmap: invalid or truncated W3E vertex block\n"},
      {"terrain one byte short", {{"war3map.w3e", terrain.substr(0, terrain.size() - 1)}}, nullptr, 4,
       "CM_ReadHeightmap: invalid or truncated W3E vertex block\n"},
      {"terrain header cut", {{"war3map.w3e", terrain.substr(0, 20)}}, nullptr, 4, "CM_ReadHeightmap: invalid W3E header\n"},
      {"not an archive", {}, "HM3W and then nothing an archive needs", 1, "CM_LoadMap: failed to open map archive Refused.w3x\n"},
      {"empty file", {}, "", 1, "CM_LoadMap: unable to read map bytes for checksum Refused.w3x\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A good map first, so a refused one is seen to clear it.
    Write("Good.w3x", FullMap());
    Load("Good.w3x");
    ASSERT_TRUE(CM_IsMapLoaded("Good.w3x"));
    if (c.raw)
      gvn_test::WriteFile(dir_ / "Refused.w3x", c.raw);
    else
      Write("Refused.w3x", c.members);
    progress_calls = 0;
    Load("Refused.w3x");
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    EXPECT_EQ(progress_calls, c.progress);
    EXPECT_FALSE(CM_IsMapLoaded("Refused.w3x"));
    EXPECT_FALSE(CM_IsMapLoaded("Good.w3x"));
    EXPECT_STREQ(cm_loaded_map, "");
    EXPECT_EQ(CM_GetMapChecksum(), 0u);
    EXPECT_EQ(world.terrain, nullptr);
    EXPECT_EQ(world.placements, nullptr);
    EXPECT_EQ(world.info.name, nullptr);
  }
}

TEST_F(MapLoad, MissingFileAndNullPath) {
  Load("Nowhere.w3x");
  EXPECT_NE(err_.find("CM_LoadMap: unable to read map bytes for checksum Nowhere.w3x\n"), std::string::npos) << err_;
  EXPECT_NE(err_.find("CM_LoadMap: failed to read map Nowhere.w3x\n"), std::string::npos) << err_;
  EXPECT_EQ(progress_calls, 1);
  testing::internal::CaptureStderr();
  CM_LoadMap(nullptr, nullptr);
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(cm_loaded_map, "");
  EXPECT_FALSE(CM_IsMapLoaded(""));
}

TEST_F(MapLoad, TheNextMapReplacesEverything) {
  Write("First.w3x", FullMap());
  gvn_map::DoodadFile one;
  one.doodads = {gvn_map::Doodad{}};
  one.write_terrain_part = false;
  std::string second = Write("Second.w3x", {{"war3map.w3e", gvn_map::WriteTerrain(gvn_map::Terrain{})},
                                            {"war3map.doo", gvn_map::WriteDoodads(one)}});
  Load("First.w3x");
  CM_W3SetWaterHeight(2);
  Load("Second.w3x");
  ASSERT_TRUE(CM_IsMapLoaded("Second.w3x")) << err_;
  EXPECT_FALSE(CM_IsMapLoaded("First.w3x"));
  EXPECT_EQ(CM_GetMapChecksum(), Crc(second));
  EXPECT_EQ(world.terrain->width, 3u);
  EXPECT_EQ(world.doodad_count, 1u);
  EXPECT_EQ(world.unit_count, 0u);
  EXPECT_EQ(world.info.object_counts[13], 0u);
  EXPECT_EQ(world.info.trigger_strings, nullptr);
  EXPECT_EQ(CM_W3WaterHeight(), 0.0f);

  CM_W3ClearMapData();
  EXPECT_EQ(world.terrain, nullptr);
  EXPECT_EQ(world.placements, nullptr);
  EXPECT_EQ(cl_path.bytes, nullptr);
  EXPECT_FALSE(CM_IsMapLoaded("Second.w3x"));
}

TEST_F(MapLoad, TheMapIsThePriorityArchiveWhileLoaded) {
  Write("Full.w3x", FullMap());
  Load("Full.w3x");
  ASSERT_NE(FS_GetPriorityArchive(), nullptr);
  uint32_t length = 0;
  void *script = FS_ReadFile("war3map.j", &length);
  ASSERT_NE(script, nullptr);
  EXPECT_STREQ(static_cast<const char *>(script), world.info.script);
  FS_FreeFile(script);
  CM_W3ClearMapData();
  EXPECT_EQ(FS_GetPriorityArchive(), nullptr);
  EXPECT_EQ(FS_ReadFile("war3map.j", &length), nullptr);
}

// The first map holds a member named like the second map's path. While the
// first is the priority archive it would answer a read of that path, so
// the checksum would be of the wrong bytes.
TEST_F(MapLoad, ChecksumComesFromTheNewMapsOwnBytes) {
  std::vector<Member> first = FullMap();
  first.push_back({"Second.w3x", "a member of the first map, not the second map"});
  Write("First.w3x", first);
  gvn_map::DoodadFile one;
  one.doodads = {gvn_map::Doodad{}};
  std::string second = Write("Second.w3x", {{"war3map.w3e", gvn_map::WriteTerrain(gvn_map::Terrain{})},
                                            {"war3map.doo", gvn_map::WriteDoodads(one)}});
  Load("First.w3x");
  ASSERT_TRUE(CM_IsMapLoaded("First.w3x")) << err_;
  Load("Second.w3x");
  ASSERT_TRUE(CM_IsMapLoaded("Second.w3x")) << err_;
  EXPECT_EQ(CM_GetMapChecksum(), Crc(second));
  EXPECT_EQ(world.doodad_count, 1u);
  EXPECT_EQ(world.terrain->width, 3u);
}

TEST_F(MapLoad, TriggerStringsLoseTheirByteOrderMark) {
  for (const std::string &mark : {std::string("\xEF\xBB\xBF"), std::string()}) {
    SCOPED_TRACE(mark.size());
    Write("Strings.w3x", {{"war3map.w3e", gvn_map::WriteTerrain(SmallTerrain())},
                          {"war3map.wts", mark + "STRING 1\r\n{\r\nFirst\r\n}\r\n"}});
    Load("Strings.w3x");
    EXPECT_STREQ(CM_TriggerString(&world.info, 1), "First");
  }
}

// A block table can claim a size far beyond any map member for a small
// compressed block; nothing is allocated for such a claim, and the rest of
// the map still loads.
TEST_F(MapLoad, MemberClaimingHundredsOfMegabytesIsRefused) {
  mpq_test::Builder archive;
  archive.Add("war3map.w3e", gvn_map::WriteTerrain(SmallTerrain()));
  const uint32_t stored = 300 * 1024, claimed = stored * 1000;  // within what the archive reader accepts
  uint32_t block = archive.AddBlock("\x02" + std::string(stored - 1, 'x'), claimed,
                                    MPQ_FILE_EXISTS | MPQ_FILE_COMPRESS | MPQ_FILE_SINGLE_UNIT);
  archive.Place("war3map.j", block);
  archive.prefix = gvn_map::MapHeader("Claims", 0, 1);
  gvn_test::WriteFile(dir_ / "Claims.w3x", archive.Build());
  Load("Claims.w3x");
  ASSERT_TRUE(CM_IsMapLoaded("Claims.w3x")) << err_;
  EXPECT_NE(err_.find("CM_ReadMember: war3map.j claims " + std::to_string(claimed) + " bytes"), std::string::npos)
      << err_;
  EXPECT_EQ(world.info.script, nullptr);
  EXPECT_EQ(world.terrain->width, 5u);
}

TEST_F(MapLoad, ReaderTableOrder) {
  const char *labels[CM_READER_COUNT] = {"info",          "pathing", "heightmap", "doodads",  "unit-doodads",
                                         "weather",       "units",   "items",     "abilities", "destructables",
                                         "buffs",         "upgrades", "doodad-overrides", "strings", "map-script"};
  for (int i = 0; i < CM_READER_COUNT; i++) EXPECT_STREQ(cm_w3_readers[i].label, labels[i]);
  EXPECT_EQ(cm_w3_readers[2].read, CM_ReadHeightmap);
  EXPECT_EQ(cm_w3_readers[12].read, CM_ReadDoodadOverrides);
}

TEST_F(MapLoad, MapInfoHeaderForListings) {
  gvn_map::Info info;
  info.name = "TRIGSTR_001";
  info.players = {gvn_map::Player{}};
  info.forces = {gvn_map::Force{}};
  info.upgrades = {{1, 2, 3, 4}};
  Write("Listed.w3x", {{"war3map.w3i", gvn_map::WriteInfo(info)}, {"war3map.wts", gvn_map::WriteStrings({{1, "Listed"}})}});
  Write("NoInfo.w3x", {{"war3map.w3e", gvn_map::WriteTerrain(SmallTerrain())}});
  gvn_test::WriteFile(dir_ / "Junk.w3x", "not a map");

  map_info_t header;
  memset(&header, 0xAB, sizeof(header));  // cleared by the reader whatever it held
  ASSERT_TRUE(CM_ReadMapInfo("Listed.w3x", &header));
  EXPECT_STREQ(header.name, "TRIGSTR_001");
  EXPECT_EQ(header.force_count, 1u);
  EXPECT_EQ(header.upgrade_count, 0u);  // header part only
  EXPECT_EQ(header.signature_verified, 0);
  EXPECT_STREQ(CM_TriggerString(&header, 1), "Listed");
  CM_FreeMapInfo(&header);

  struct Case {
    const char *path, *message;
  } cases[] = {
      {"NoInfo.w3x", "CM_ReadMapInfo: missing map info in NoInfo.w3x\n"},
      {"Junk.w3x", "CM_ReadMapInfo: cannot open Junk.w3x\n"},
      {"Absent.w3x", "CM_ReadMapInfo: cannot open Absent.w3x\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    map_info_t other{};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CM_ReadMapInfo(c.path, &other));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(other.name, nullptr);
  }
}

}  // namespace
