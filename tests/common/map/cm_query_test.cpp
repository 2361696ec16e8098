// Height, water, pathing, bounds and camera queries over a small world
// built here.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/map/cm.h"
#include "tools/mapfiles/map_files.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A 3x3 terrain at (-128, -128) whose vertex (i, j) stands 64i + 8j high,
// with cliff layers 2 + i, and an 8x8 pathing map whose cell (c, r) holds
// 10r + c.
class Queries : public ::testing::Test {
 protected:
  void SetUp() override {
    gvn_map::Terrain t;
    t.vertices.resize(9);
    for (int j = 0; j < 3; j++)
      for (int i = 0; i < 3; i++) {
        gvn_map::Vertex &v = t.vertices[j * 3 + i];
        v.layer = static_cast<uint8_t>(2 + i);
        // height = (ground - 8192) / 4 + 128 * layer - 256
        v.height = static_cast<uint16_t>(8192 + 4 * (64 * i + 8 * j - 128 * i));
        v.water_level = static_cast<uint16_t>(8192 + 4 * (10 * i));
      }
    std::string bytes = gvn_map::WriteTerrain(t);
    terrain_ = new cm_terrain_t{};
    ASSERT_EQ(CM_ParseTerrain(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<uint32_t>(bytes.size()), terrain_),
              CM_TERRAIN_OK);
    world.terrain = terrain_;
    uint8_t cells[64];
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++) cells[r * 8 + c] = static_cast<uint8_t>(10 * r + c);
    CM_SetupPathMap(8, 8, cells);
  }
  void TearDown() override {
    world.terrain = nullptr;
    CM_FreeTerrain(terrain_);
    delete terrain_;
    CM_SetupPathMap(0, 0, nullptr);
    CM_W3SetWaterHeight(0);
    world.info = map_info_t{};
  }
  cm_terrain_t *terrain_ = nullptr;
};

TEST(VertexHeight, DividesTowardsZero) {
  struct Case {
    uint16_t ground;
    uint8_t layer;
    float height;
  } cases[] = {{8192, 2, 0}, {8189, 0, -256}, {8188, 0, -257}, {8200, 3, 130}, {0, 0, -2304}, {65535, 15, 15999}};
  for (const Case &c : cases) {
    cm_vertex_t v{};
    v.ground_height = c.ground;
    v.layer_height = c.layer;
    EXPECT_EQ(CM_GetWar3MapVertexHeight(v), c.height) << c.ground;
  }
}

TEST_F(Queries, GroundHeightIsBilinearAndClamped) {
  struct Case {
    const char *name;
    float x, y, height;
  } cases[] = {
      {"vertex 0,0", -128, -128, 0},
      {"vertex 1,1", 0, 0, 72},
      {"between two vertices", -64, -128, 32},
      {"middle of a cell", -64, -64, 36},
      {"beyond the last column follows that column", 10000, -128, 128},
      {"beyond the last column, one row up", 10000, 0, 136},
      {"far below and left", -1e9f, -1e9f, 0},
      {"NaN lands on the first column", kNaN, 0, 8},
      {"NaN on both", kNaN, kNaN, 0},
      {"infinity", kInf, kInf, 144},
      {"minus infinity", -kInf, 128, 16},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(CM_GetHeightAtPoint(c.x, c.y), c.height);
  }
}

TEST_F(Queries, WaterHeightFollowsTheOffset) {
  EXPECT_FLOAT_EQ(CM_GetWaterHeightAtPoint(-128, -128), 0);
  EXPECT_FLOAT_EQ(CM_GetWaterHeightAtPoint(-64, 0), 5);
  EXPECT_FLOAT_EQ(CM_GetWaterHeightAtPoint(5000, kNaN), 20);
  CM_W3SetWaterHeight(1.5f);
  EXPECT_FLOAT_EQ(CM_W3WaterHeight(), 1.5f);
  EXPECT_FLOAT_EQ(CM_GetWaterHeightAtPoint(-128, -128), 192);
}

TEST_F(Queries, PathingCells) {
  struct Case {
    const char *name;
    float x, y;
    bool inside;
    uint8_t flags;
  } cases[] = {
      {"first cell", -128, -128, true, 0},
      {"cell 3, 5", -128 + 32 * 3 + 1, -128 + 32 * 5 + 1, true, 53},
      {"last cell", 127.9f, 127.9f, true, 77},
      {"the far edge is outside", 128, 0, false, 0},
      {"left of the map", -128.5f, 0, false, 0},
      {"NaN", kNaN, 0, false, 0},
      {"infinity", 0, kInf, false, 0},
      {"far away", 3e38f, -3e38f, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cm_point_t point{c.x, c.y};
    uint8_t flags = 0xEE;
    EXPECT_EQ(CM_GetPathingFlagsAt(&point, &flags), c.inside);
    EXPECT_EQ(flags, c.flags);
  }
  uint8_t flags = 0xEE;
  EXPECT_FALSE(CM_GetPathingFlagsAt(nullptr, &flags));
  EXPECT_EQ(flags, 0);
  CM_SetupPathMap(0, 0, nullptr);
  cm_point_t origin{0, 0};
  EXPECT_FALSE(CM_GetPathingFlagsAt(&origin, &flags));
}

TEST_F(Queries, PositionsBoundsAndCliffs) {
  cm_point_t uv = CM_GetNormalizedMapPosition(0, 64);
  EXPECT_FLOAT_EQ(uv.x, 0.5f);
  EXPECT_FLOAT_EQ(uv.y, 0.75f);
  cm_point_t xy = CM_GetDenormalizedMapPosition(0.25f, 1.0f);
  EXPECT_FLOAT_EQ(xy.x, -64);
  EXPECT_FLOAT_EQ(xy.y, 128);
  cm_bounds_t b = CM_GetWorldBounds();
  EXPECT_EQ(b.min_x, -128);
  EXPECT_EQ(b.min_y, -128);
  EXPECT_EQ(b.max_x, 128);
  EXPECT_EQ(b.max_y, 128);
  EXPECT_EQ(CM_GetCliffLevelAtPoint(-128, 0), 2);
  EXPECT_EQ(CM_GetCliffLevelAtPoint(-1, 0), 2);  // rounded down
  EXPECT_EQ(CM_GetCliffLevelAtPoint(0, 0), 3);
  EXPECT_EQ(CM_GetCliffLevelAtPoint(9999, kNaN), 4);
  EXPECT_EQ(CM_GetCliffLevelAtPoint(kNaN, kNaN), 2);
  EXPECT_EQ(CM_GetCameraHeightOffset(), -48.0f);
}

TEST(QueriesWithoutMap, NeutralAnswers) {
  ASSERT_EQ(world.terrain, nullptr);
  EXPECT_EQ(CM_GetHeightAtPoint(5, 5), 0.0f);
  EXPECT_EQ(CM_GetWaterHeightAtPoint(5, 5), -3.4028235e38f);
  cm_point_t p{1, 1};
  uint8_t flags = 9;
  EXPECT_FALSE(CM_GetPathingFlagsAt(&p, &flags));
  EXPECT_EQ(flags, 0);
  cm_point_t uv = CM_GetNormalizedMapPosition(100, 100);
  EXPECT_EQ(uv.x, 0.0f);
  EXPECT_EQ(uv.y, 0.0f);
  cm_point_t xy = CM_GetDenormalizedMapPosition(1, 1);
  EXPECT_EQ(xy.x, 0.0f);
  cm_bounds_t b = CM_GetWorldBounds();
  EXPECT_EQ(b.max_x, 0.0f);
  EXPECT_EQ(CM_GetCliffLevelAtPoint(1, 1), 0);
}

TEST(ZoomPolicy, MapSettingsAndRequests) {
  struct Case {
    const char *name;
    uint32_t version, flags, default_distance, max_distance, min_distance;
    float request_default, request_max;
    float minimum, standard, maximum;
  } cases[] = {
      {"no map", 0, 0, 0, 0, 0, 1650, 3000, 1250, 1650, 3000},
      {"request beyond the limits", 0, 0, 0, 0, 0, 5000, 1000, 1250, 3000, 3000},
      {"request below the limits", 0, 0, 0, 0, 0, 100, 200, 1250, 1250, 1250},
      {"maximum below the default is raised to it", 0, 0, 0, 0, 0, 2000, 1500, 1250, 2000, 2000},
      {"NaN requests take the lower limit", 0, 0, 0, 0, 0, std::numeric_limits<float>::quiet_NaN(),
       std::numeric_limits<float>::quiet_NaN(), 1250, 1250, 1250},
      {"version 32 default distance", 32, 0x100000, 2200, 0, 0, 1650, 3000, 1250, 2200, 3000},
      {"version 31 ignores the camera fields", 31, 0x700000, 2200, 1400, 2000, 1650, 3000, 1250, 1650, 3000},
      {"version 32 maximum", 32, 0x200000, 0, 1400, 0, 1650, 3000, 1250, 1400, 1400},
      {"version 32 ignores the minimum", 32, 0x400000, 0, 0, 2500, 1650, 3000, 1250, 1650, 3000},
      {"version 33 minimum above the maximum", 33, 0x600000, 0, 2000, 2500, 1650, 3000, 2500, 2500, 2500},
      {"version 33 minimum below the limit is ignored", 33, 0x400000, 0, 0, 1000, 1650, 3000, 1250, 1650, 3000},
      {"version 33 minimum above 3000 is cut", 33, 0x400000, 0, 0, 9000, 1650, 3000, 3000, 3000, 3000},
      {"map distances are clamped", 33, 0x300000, 100, 90000, 0, 1650, 3000, 1250, 1250, 3000},
      {"flags without the version", 25, 0x700000, 2000, 2000, 2000, 1650, 3000, 1250, 1650, 3000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    world.info = map_info_t{};
    world.info.version = c.version;
    world.info.flags = c.flags;
    world.info.camera_distance_default = c.default_distance;
    world.info.camera_distance_max = c.max_distance;
    world.info.camera_distance_min = c.min_distance;
    cm_zoom_policy_t z = W3_CameraZoomPolicy(c.request_default, c.request_max);
    EXPECT_EQ(z.minimum, c.minimum);
    EXPECT_EQ(z.standard, c.standard);
    EXPECT_EQ(z.maximum, c.maximum);
  }
  world.info = map_info_t{};
}

}  // namespace
