// war3map.w3e and war3map.wpm: header, vertex decoding in both formats,
// and the limits on sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/map/cm.h"
#include "tools/mapfiles/map_files.h"

using gvn_map::Id;

namespace {

struct Terrain {
  cm_terrain_t t{};
  ~Terrain() { CM_FreeTerrain(&t); }
  cm_terrain_result_t Parse(const std::string &bytes) {
    std::vector<uint8_t> heap(bytes.begin(), bytes.end());
    return CM_ParseTerrain(heap.data(), static_cast<uint32_t>(heap.size()), &t);
  }
};

gvn_map::Terrain SmallTerrain(uint32_t version) {
  gvn_map::Terrain t;
  t.version = version;
  t.vertices.resize(9);
  gvn_map::Vertex &v = t.vertices[4];  // the middle vertex: every field set
  v.height = 9000;
  v.water_level = 0x3ABC;
  v.edge = true;
  v.ramp = v.blight = v.water = v.boundary = true;
  v.texture = version == 11 ? 0x0E : 0x2E;
  v.variation = 0x15;
  v.cliff_variation = 5;
  v.layer = 9;
  v.cliff_texture = 12;
  t.vertices[8].ramp = true;  // one flag alone
  return t;
}

TEST(Terrain, ThreeByThreeInBothFormats) {
  for (uint32_t version : {11u, 12u}) {
    SCOPED_TRACE(version);
    Terrain r;
    ASSERT_EQ(r.Parse(gvn_map::WriteTerrain(SmallTerrain(version))), CM_TERRAIN_OK);
    const cm_terrain_t &t = r.t;
    EXPECT_EQ(std::string(t.magic, 4), "W3E!");
    EXPECT_EQ(t.version, version);
    EXPECT_EQ(t.main_tileset, 'L');
    ASSERT_EQ(t.ground_tileset_count, 2u);
    EXPECT_EQ(t.ground_tilesets[1], Id("Lgrs"));
    ASSERT_EQ(t.cliff_tileset_count, 1u);
    EXPECT_EQ(t.cliff_tilesets[0], Id("CLdi"));
    EXPECT_EQ(t.width, 3u);
    EXPECT_EQ(t.height, 3u);
    EXPECT_EQ(t.offset_x, -128.0f);
    const cm_vertex_t &v = t.vertices[4];
    EXPECT_EQ(v.ground_height, 9000);
    EXPECT_EQ(v.water_level, 0x3ABC);
    EXPECT_EQ(v.map_edge, 1);
    EXPECT_EQ(v.ground_texture, version == 11 ? 0x0E : 0x2E);
    EXPECT_EQ(v.ramp + v.blight + v.water + v.boundary, 4);
    EXPECT_EQ(v.texture_variation, 0x15);
    EXPECT_EQ(v.cliff_variation, 5);
    EXPECT_EQ(v.layer_height, 9);
    EXPECT_EQ(v.cliff_texture, 12);
    const cm_vertex_t &ramp = t.vertices[8];
    EXPECT_EQ(ramp.ramp, 1);
    EXPECT_EQ(ramp.blight + ramp.water + ramp.boundary + ramp.map_edge, 0);
    EXPECT_EQ(t.vertices[0].layer_height, 2);
  }
}

TEST(Terrain, SizeLimits) {
  struct Case {
    uint32_t width, height;
    cm_terrain_result_t result;
  } cases[] = {
      {2048, 512, CM_TERRAIN_OK},  // exactly 1,048,576 vertices
      {2049, 512, CM_TERRAIN_BAD_VERTICES},
      {2, 2, CM_TERRAIN_OK},
      {1, 2, CM_TERRAIN_BAD_VERTICES},
      {2, 2050, CM_TERRAIN_BAD_VERTICES},
  };
  testing::internal::CaptureStderr();
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    gvn_map::Terrain t;
    t.version = 12;
    t.width = c.width;
    t.height = c.height;
    Terrain r;
    EXPECT_EQ(r.Parse(gvn_map::WriteTerrain(t)), c.result);
    EXPECT_EQ(r.t.vertices != nullptr, c.result == CM_TERRAIN_OK);
  }
  testing::internal::GetCapturedStderr();
}

TEST(Terrain, DamagedFilesSayWhy) {
  std::string good = gvn_map::WriteTerrain(SmallTerrain(11));
  gvn_map::Terrain v10 = SmallTerrain(11);
  v10.version = 10;
  gvn_map::Terrain many = SmallTerrain(11);
  many.ground.assign(257, Id("Ldrt"));
  std::string huge_ground = good;
  memset(&huge_ground[13], 0xFF, 4);  // after magic, version, tileset, custom flag
  std::string huge_size = good;
  size_t sizes = 13 + 4 + 8 + 4 + 4;
  memset(&huge_size[sizes], 0xFF, 8);
  struct Case {
    const char *name;
    std::string bytes;
    cm_terrain_result_t result;
    const char *message;
  } cases[] = {
      {"one byte short", good.substr(0, good.size() - 1), CM_TERRAIN_BAD_VERTICES,
       "CM_ReadHeightmap: invalid or truncated W3E vertex block\n"},
      {"version 10", gvn_map::WriteTerrain(v10), CM_TERRAIN_BAD_VERTICES,
       "CM_ReadHeightmap: invalid or truncated W3E vertex block\n"},
      {"257 ground tilesets", gvn_map::WriteTerrain(many), CM_TERRAIN_BAD_HEADER, "CM_ReadHeightmap: invalid W3E header\n"},
      {"tileset count beyond the file", huge_ground, CM_TERRAIN_BAD_HEADER, "CM_ReadHeightmap: invalid W3E header\n"},
      {"huge sizes", huge_size, CM_TERRAIN_BAD_VERTICES, "CM_ReadHeightmap: invalid or truncated W3E vertex block\n"},
      {"header cut", good.substr(0, 30), CM_TERRAIN_BAD_HEADER, "CM_ReadHeightmap: invalid W3E header\n"},
      {"empty", "", CM_TERRAIN_BAD_HEADER, "CM_ReadHeightmap: invalid W3E header\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Terrain r;
    testing::internal::CaptureStderr();
    EXPECT_EQ(r.Parse(c.bytes), c.result);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(r.t.vertices, nullptr);
  }
}

TEST(PathMap, CellsSizesAndDamage) {
  cm_path_map_t path{};
  std::string cells = "\x01\x02\x03\x04\x05\x06";
  std::string good = gvn_map::WritePathMap(3, 2, cells);
  EXPECT_TRUE(CM_ParsePathMap(reinterpret_cast<const uint8_t *>(good.data()), static_cast<uint32_t>(good.size()), &path));
  ASSERT_EQ(path.width, 3u);
  ASSERT_EQ(path.height, 2u);
  EXPECT_EQ(path.bytes[5], 6);

  struct Case {
    const char *name;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"zero width", gvn_map::WritePathMap(0, 2, ""), true},
      {"cells missing", good.substr(0, good.size() - 1), false},
      {"huge sizes", gvn_map::WritePathMap(0xFFFFFFFF, 0xFFFFFFFF, cells), false},
      {"short header", good.substr(0, 15), false},
  };
  testing::internal::CaptureStderr();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> heap(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(CM_ParsePathMap(heap.data(), static_cast<uint32_t>(heap.size()), &path), c.ok);
    EXPECT_EQ(path.bytes, nullptr);
    EXPECT_EQ(path.width, 0u);
  }
  testing::internal::GetCapturedStderr();
}

TEST(PathMap, SetupCopiesOrZeroes) {
  const uint8_t cells[4] = {1, 2, 3, 4};
  CM_SetupPathMap(2, 2, cells);
  ASSERT_EQ(cl_path.width, 2u);
  EXPECT_EQ(cl_path.bytes[3], 4);
  CM_SetupPathMap(4, 1, nullptr);
  ASSERT_EQ(cl_path.width, 4u);
  EXPECT_EQ(cl_path.bytes[3], 0);
  CM_SetupPathMap(0, 7, cells);
  EXPECT_EQ(cl_path.bytes, nullptr);
  EXPECT_EQ(cl_path.height, 0u);
}

}  // namespace
