// The demo data folder and mapdump as people run them: mkdemo writes the
// folder, mapdump prints what the readers make of its map and of crafted
// maps, and veldmark starts on the folder.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/mapfiles/map_archive.h"
#include "tools/mapfiles/map_files.h"

using gvn_map::Id;
using gvn_test::RunResult;

namespace {

// "key: value" lines into a map; a key seen twice keeps the first value.
std::map<std::string, std::string> Keys(const std::string &out) {
  std::map<std::string, std::string> keys;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    size_t colon = line.find(": ");
    if (colon != std::string::npos) keys.emplace(line.substr(0, colon), line.substr(colon + 2));
    start = end + 1;
  }
  return keys;
}

class Demo : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *tool : {"mkdemo", "mapdump"})
      if (!gvn_test::Exists(gvn_test::BuildPath(tool))) GTEST_SKIP() << tool << " is built with the tools";
    folder_ = dir_ / "demo-data";
    RunResult made = gvn_test::Run("mkdemo", {folder_});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  gvn_test::TempDir dir_;
  std::string folder_;
};

TEST_F(Demo, MkdemoWritesTheFolder) {
  EXPECT_TRUE(gvn_test::Exists(folder_ + "/War3.mpq"));
  EXPECT_TRUE(gvn_test::Exists(folder_ + "/Maps/Demo.w3x"));
  std::string map;
  ASSERT_TRUE(gvn_test::ReadFile(folder_ + "/Maps/Demo.w3x", &map));
  EXPECT_EQ(map.substr(0, 4), "HM3W");
  EXPECT_EQ(map.substr(512, 4), std::string("MPQ\x1A", 4));
  // Written again, it is the same byte for byte.
  ASSERT_EQ(gvn_test::Run("mkdemo", {folder_}).status, 0);
  std::string again;
  gvn_test::ReadFile(folder_ + "/Maps/Demo.w3x", &again);
  EXPECT_EQ(again, map);
}

TEST_F(Demo, MapdumpReadsTheDemoMap) {
  RunResult dump = gvn_test::Run("mapdump", {folder_ + "/Maps/Demo.w3x"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  auto keys = Keys(dump.out);
  std::string map;
  gvn_test::ReadFile(folder_ + "/Maps/Demo.w3x", &map);
  uint32_t crc = static_cast<uint32_t>(
      crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef *>(map.data()), static_cast<uInt>(map.size())));
  std::map<std::string, std::string> expected = {
      {"map", "Demo.w3x"},
      {"checksum", std::to_string(crc)},
      {"info.version", "25"},
      // The map's texts read through its trigger strings.
      {"info.name", "Gorvane Demo"},
      {"info.author", "Gorvane"},
      {"info.loading_text", "Hold the west."},
      {"player.0.name", "West"},
      {"force.1.name", "Force 2"},
      {"info.playable_width", "56"},
      {"info.camera_bounds", "-3584 -3584 3584 3584 -3584 3584 3584 -3584"},
      {"info.signature_verified", "0"},
      {"players.count", "2"},
      {"player.1.race", "2"},
      {"player.0.start", "-2304 -2304"},
      {"forces.count", "2"},
      {"force.1.players", "0x00000002"},
      {"upgrade.0.id", "Rhme"},
      {"random_unit_table.0.line.0.ids", "nfsh nfsp"},
      {"random_item_table.0.set.0.item.0.id", "phea"},
      {"terrain.version", "11"},
      {"terrain.width", "65"},
      {"terrain.height", "65"},
      {"terrain.ground_tilesets", "Ldrt Ldro Lgrs Lgrd"},
      {"world.bounds", "-4096 -4096 4096 4096"},
      {"pathing.width", "256"},
      {"doodads.count", "119"},
      {"doodad.0.type", "LTlt"},
      {"terrain_doodads.count", "2"},
      {"units.count", "8"},
      {"unit.0.type", "sloc"},
      {"unit.0.owner", "0"},
      {"weather_regions.count", "1"},
      {"weather_region.0.effect", "RAlr"},
      {"objects.w3u.new.count", "1"},
      {"objects.w3u.new.0.new_id", "h000"},
      {"objects.w3a.new.0.modification.0.level", "1"},
      {"objects.w3q.base.0.modification.0.value", "100"},
      {"strings.count", "10"},
      {"string.0.text", "Gorvane Demo"},
      {"camera.zoom", "1250 1650 3000"},
  };
  for (auto &[key, value] : expected) EXPECT_EQ(keys[key], value) << key;
  // One "key: value" per line, nothing else on standard output.
  for (auto &[key, value] : keys) EXPECT_EQ(key.find(' '), std::string::npos) << key;
}

TEST_F(Demo, MapdumpFindsTheMapInADataFolder) {
  RunResult dump = gvn_test::Run("mapdump", {"-data", folder_, "Maps\\Demo.w3x"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(Keys(dump.out)["map"], "Maps\\\\Demo.w3x");
  EXPECT_EQ(Keys(dump.out)["units.count"], "8");
}

TEST_F(Demo, MapdumpRefusesWhatIsNoMap) {
  gvn_test::WriteFile(dir_ / "junk.w3x", "junk");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *err;
  } cases[] = {
      {{}, 2, "Usage: mapdump"},
      {{dir_ / "missing.w3x"}, 1, "mapdump: cannot read"},
      {{dir_ / "junk.w3x"}, 1, "CM_LoadMap: failed to open map archive junk.w3x"},
      {{"-data", dir_ / "none", "Demo"}, 1, "mapdump: cannot use data folder"},
  };
  for (const Case &c : cases) {
    RunResult r = gvn_test::Run("mapdump", c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// A map anyone could make, with every count set as high as it goes: each
// reader says once which count it refused, the map still loads from what
// is whole, and the status tells that it was damaged.
TEST_F(Demo, CraftedMapWithHugeCountsFailsFastAndClearly) {
  gvn_map::Info info;
  info.players = {gvn_map::Player{}};
  std::string w3i = gvn_map::WriteInfo(info);
  // The player count sits right after the header: the file with no players
  // and no forces ends with the two counts.
  gvn_map::Info empty = info;
  empty.players.clear();
  empty.write_tables = false;
  memset(&w3i[gvn_map::WriteInfo(empty).size() - 8], 0xFF, 4);

  gvn_map::DoodadFile doo;
  doo.doodads = {gvn_map::Doodad{}};
  doo.terrain = {{Id("ZPsh"), 0, 0}};
  std::string doodads = gvn_map::WriteDoodads(doo);
  memset(&doodads[doodads.size() - 16 - 4], 0xFF, 4);  // terrain doodad count

  gvn_map::UnitFile uf;
  uf.units = {gvn_map::Unit{}};
  std::string units = gvn_map::WriteUnits(uf);
  memset(&units[12], 0xFF, 4);  // unit count

  std::string objects = gvn_map::WriteObjects(2, false, {}, {});
  memset(&objects[4], 0xFF, 4);

  std::string wpm = gvn_map::WritePathMap(0x10000, 0x10000, "");
  std::string w3r = gvn_map::WriteRegions({});
  memset(&w3r[4], 0xFF, 4);
  gvn_map::Terrain terrain;
  std::string w3e = gvn_map::WriteTerrain(terrain);

  ASSERT_TRUE(gvn_map::WriteMap(dir_ / "Crafted.w3x", "Crafted",
                                {{"war3map.w3i", w3i},
                                 {"war3map.w3e", w3e},
                                 {"war3map.wpm", wpm},
                                 {"war3map.doo", doodads},
                                 {"war3mapUnits.doo", units},
                                 {"war3map.w3r", w3r},
                                 {"war3map.w3u", objects},
                                 {"war3map.j", ""}}));
  RunResult dump = gvn_test::Run("mapdump", {dir_ / "Crafted.w3x"});
  EXPECT_EQ(dump.status, 1) << dump.err;
  EXPECT_NE(dump.err.find("mapdump: " + (dir_ / "Crafted.w3x") + " is damaged; printed what could be read\n"),
            std::string::npos)
      << dump.err;
  for (const char *message : {
           "CM_ReadInfoInto: invalid player count 4294967295",
           "CM_ReadPathMap: war3map.wpm of 65536x65536 cells holds only 0 bytes",
           "CM_ReadCount: invalid war3map.doo terrain doodads count 4294967295",
           "CM_ReadUnitDoodads: war3mapUnits.doo ends after 1 of 4294967295 units",
           "CM_ReadWeather: invalid war3map.w3r region count 4294967295",
           "CM_ReadObjectData: malformed war3map.w3u object overrides",
       }) {
    size_t first = dump.err.find(message);
    EXPECT_NE(first, std::string::npos) << message << "\n" << dump.err;
    EXPECT_EQ(dump.err.find(message, first + 1), std::string::npos) << message << " twice\n" << dump.err;
  }
  auto keys = Keys(dump.out);
  EXPECT_EQ(keys["players.count"], "0");
  EXPECT_EQ(keys["doodads.count"], "1");
  EXPECT_EQ(keys["units.count"], "1");
  EXPECT_EQ(keys["pathing.width"], "0");
  EXPECT_EQ(keys["terrain.width"], "3");
}

TEST_F(Demo, VeldmarkStartsOnTheDemoFolder) {
  if (!gvn_test::Exists(gvn_test::BuildPath("veldmark"))) GTEST_SKIP();
  gvn_test::RunOptions options;
  options.env = {"HOME=" + dir_.path()};
  RunResult r = gvn_test::Run("veldmark", {"-data", folder_, "+set", "com_frame_limit", "2", "+maps"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Maps\\Demo.w3x"), std::string::npos) << r.err;
}

}  // namespace
