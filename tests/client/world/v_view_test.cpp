// The view: angle interpolation, render entities from entity states, the
// one range of entity names, the camera matrix, the cursor's building and
// its cells, lighting from config strings and the cinematic filter.
#include <cmath>
#include <cstring>

#include "common/api/shared.h"
#include "common/core/cvar.h"
#include "modules/renderer/r_record.h"
#include "tests/client/world/world_fixture.h"

namespace {

using gvn_test::Message;
using gvn_test::WorldTest;

constexpr float PI = 3.14159265f;

TEST(LerpRotation, TakesTheShorterWay) {
  struct Row {
    float from, to, fraction, expected;
  } rows[] = {
      {0, PI / 2, 0.5f, PI / 4},
      {350 * PI / 180, 10 * PI / 180, 0.5f, 2 * PI},     // through 0, not back through 180
      {10 * PI / 180, 350 * PI / 180, 0.5f, 0},          // the other way round
      {0, -PI / 2, 0.5f, -PI / 4},                       // a negative target
      {0, PI, 0.5f, 1.5f * PI},                          // a tie: plain from is not strictly nearer
      {1, 1, 0.3f, 1},
  };
  for (const Row &r : rows) {
    float got = LerpRotation(r.from, r.to, r.fraction);
    // Angles a turn apart are the same angle.
    float diff = std::remainder(got - r.expected, 2 * PI);
    EXPECT_NEAR(diff, 0, 1e-4) << r.from << " -> " << r.to << " got " << got;
  }
}

class View : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    cl.prepared = 1;
  }
  static const render_entity_t &Drawn(uint32_t number) {
    V_RenderView();
    const render_entity_t *entity = V_RenderEntityOf(number);
    EXPECT_NE(entity, nullptr);
    static render_entity_t none{};
    return entity ? *entity : none;
  }
};

TEST_F(View, EntityStatesBecomeRenderEntities) {
  cl.model_handles[1] = 11;
  cl.model_handles[2] = 22;
  entity_state_t &state = Place(7, 100, 0);
  cl.entities[7].previous.origin[0] = 0;
  state.flags = 0x1 | 0x400 | 0x100000;
  state.renderfx = 0x85;
  state.model2 = 2;
  state.radius = 10;
  state.stats = 0x100 | (3 << 3);
  cl.time = 50;
  cl.servertime = 0;
  const render_entity_t &r = Drawn(7);
  EXPECT_FLOAT_EQ(r.origin[0], 50) << "half way between the snapshots";
  EXPECT_EQ(r.model, 11u);
  EXPECT_EQ(r.flags, 0x85u | 0x200 | 0x200000 | 0x20000000);
  EXPECT_EQ(r.color_index, 2u) << "bits 3..7 of the stats byte minus 1";
  EXPECT_EQ(r.tint, 0xffffffffu);
  uint32_t count;
  const render_entity_t *all = V_RenderEntities(&count);
  ASSERT_EQ(count, 2u);
  const render_entity_t &second = all[1];
  EXPECT_EQ(second.model, 22u);
  EXPECT_EQ(second.number, 0u);
  EXPECT_EQ(second.flags & 0x200000, 0u);
  EXPECT_EQ(second.flags & 0x40, 0x40u);
  EXPECT_FLOAT_EQ(second.origin[2], r.origin[2] + 25) << "renderfx bit 7 lifts it by 2.5 radius";
}

TEST_F(View, EntityNamesHaveOneRangeAndEndInTheirSlot) {
  // Two names, the first longer than its 32 bytes.
  std::string names = std::string(40, 'A') + '\x1f' + "Footman";
  Message m;
  m.Byte(svc_configstring).Short(CS_ENTITY_NAMES).String(names.c_str());
  m.Byte(svc_configstring).Short(CS_ENTITY_NAMES + 40).String("beyond the range");
  m.Parse();
  ASSERT_NE(CL_EntityName(1), nullptr);
  EXPECT_EQ(strlen(CL_EntityName(1)), 31u) << "cut inside its own 32 bytes";
  EXPECT_STREQ(CL_EntityName(2), std::string(40 - 32, 'A').c_str());
  EXPECT_EQ(CL_EntityName(0), nullptr);
  EXPECT_NE(CL_EntityName(256), nullptr);
  EXPECT_EQ(CL_EntityName(257), nullptr);
  Place(3, 0, 0).name = 300;
  EXPECT_EQ(Drawn(3).name, nullptr);
  // A shorter value leaves none of the old names behind.
  Message shorter;
  shorter.Byte(svc_configstring).Short(CS_ENTITY_NAMES).String("Peasant");
  shorter.Parse();
  EXPECT_STREQ(CL_EntityName(1), "Peasant");
  EXPECT_STREQ(CL_EntityName(2), "");
}

TEST_F(View, TheCameraLooksAtItsTarget) {
  cl.current_view.origin[0] = cl.previous_view.origin[0] = 300;
  cl.current_view.origin[1] = cl.previous_view.origin[1] = -200;
  float m[16];
  Matrix4_getCameraMatrix(m);
  float target[4] = {300, -200, 0, 1}, clip[4];
  Matrix4_transform(m, target, clip);
  ASSERT_GT(clip[3], 0);
  EXPECT_NEAR(clip[0] / clip[3], 0, 1e-4);
  EXPECT_NEAR(clip[1] / clip[3], 0, 1e-4);
  // North of the target is higher on the screen (north up).
  float north[4] = {300, 0, 0, 1};
  Matrix4_transform(m, north, clip);
  EXPECT_GT(clip[1] / clip[3], 0);
  cls.state = CLS_CONNECTED;
  Matrix4_getCameraMatrix(m);
  EXPECT_TRUE(Matrix4_isIdentity(m)) << "no world: identity";
}

TEST_F(View, BuildingSitesSnapToTheirGrid) {
  auto ground = re.ScreenToGround;
  re.ScreenToGround = [](float, float, float point[3]) {
    point[0] = 100, point[1] = 150, point[2] = 0;
    return true;
  };
  entity_state_t cursor = gvn_test::Unit(0, 1, 0, 0);
  cl.model_handles[1] = 5;
  cl.cursor_entity = &cursor;
  struct Row {
    uint16_t w, h;
    float x, y;
    uint32_t cells;
  } rows[] = {{4, 4, 64, 128, 16}, {2, 2, 96, 160, 4}, {0, 0, 96, 128, 0}, {3, 2, 96, 160, 6}};
  for (const Row &r : rows) {
    cursor.pathing_width = r.w;
    cursor.pathing_height = r.h;
    V_RenderView();
    uint32_t count;
    const render_entity_t *all = V_RenderEntities(&count);
    ASSERT_GE(count, 1u);
    EXPECT_FLOAT_EQ(all[count - 1].origin[0], r.x) << r.w << "x" << r.h;
    EXPECT_FLOAT_EQ(all[count - 1].origin[1], r.y) << r.w << "x" << r.h;
    EXPECT_EQ(V_Refdef()->num_cells, r.cells);
    // No pathing map: every cell is red.
    for (uint32_t i = 0; i < V_Refdef()->num_cells; i++) EXPECT_EQ(V_Refdef()->cells[i].color, 0xa60000ffu);
  }
  cl.cursor_entity = nullptr;
  re.ScreenToGround = ground;
}

TEST_F(View, BuildPathingRules) {
  float point[2] = {0, 0};
  struct Row {
    uint8_t p, f, r;
    bool blocked;
  } rows[] = {
      {0x00, 0x02, 0x00, false}, {0x02, 0x02, 0x00, true},  {0x02, 0x80, 0x00, false}, {0x42, 0x80, 0x00, true},
      {0x00, 0x00, 0x08, true},  {0x08, 0x00, 0x08, false}, {0x02, 0x00, 0x80, true},  {0x42, 0x00, 0x80, false},
  };
  for (const Row &r : rows)
    EXPECT_EQ(CL_GameBuildPathingBlocked(point, r.p, r.f, r.r), r.blocked)
        << std::hex << int(r.p) << " " << int(r.f) << " " << int(r.r);
}

TEST_F(View, LightingFromConfigStrings) {
  cl.model_handles[3] = 33;
  snprintf(cl.configstrings[CS_LIGHT_MODELS], CONFIGSTRING_SIZE, "3");
  snprintf(cl.configstrings[CS_LIGHT_MODELS + 1], CONFIGSTRING_SIZE, "3x");
  snprintf(cl.configstrings[CS_ENVIRONMENT_MODEL], CONFIGSTRING_SIZE, "900");
  snprintf(cl.configstrings[CS_SCENE_COLOR], CONFIGSTRING_SIZE, "2 0.5 -1 1");
  snprintf(cl.configstrings[CS_SCENE_FOG], CONFIGSTRING_SIZE, "1 10 20 30 40 50 60");
  V_UpdateEnvironmentLighting(true);
  refdef_t &refdef = *V_Refdef();
  EXPECT_EQ(refdef.light_models[0], 33u);
  EXPECT_EQ(refdef.light_models[1], 0u) << "a decimal and nothing else";
  EXPECT_EQ(refdef.environment_model, 0u);
  EXPECT_FLOAT_EQ(refdef.scene_color[0], 1);
  EXPECT_FLOAT_EQ(refdef.scene_color[1], 0.5f);
  EXPECT_FLOAT_EQ(refdef.scene_color[2], 0);
  ASSERT_TRUE(refdef.scene_fog.enabled);
  EXPECT_FLOAT_EQ(refdef.scene_fog.values[2], 40) << "the third float is not used";
  EXPECT_FLOAT_EQ(refdef.scene_fog.density, 60);
  snprintf(cl.configstrings[CS_SCENE_FOG], CONFIGSTRING_SIZE, "1 2");
  testing::internal::CaptureStderr();
  V_UpdateEnvironmentLighting(true);
  V_UpdateEnvironmentLighting(true);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "CL: invalid scene fog configstring\n") << "logged once";
  EXPECT_FALSE(refdef.scene_fog.enabled);
}

TEST_F(View, TheCinematicFilter) {
  player_state_t ps{};
  r_handle_t images[MAX_IMAGES] = {};
  images[4] = 44;
  refdef_t refdef{};
  ps.cinefade = 0.5f;
  SCR_SetupViewBlend(&refdef, &ps, images);
  EXPECT_EQ(refdef.filter_color, 127u << 24);
  ps.cinefade = 9;
  SCR_SetupViewBlend(&refdef, &ps, images);
  EXPECT_EQ(refdef.filter_color, 255u << 24);
  ps.cinefilter_color = static_cast<int32_t>(0x80102030u);
  ps.cinefilter_image = 4;
  ps.cinefilter_blendmode = 3;
  float uv[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  memcpy(ps.cinefilter_uv, uv, sizeof(uv));
  ps.cinefilter_texmapflags = 7;
  SCR_SetupViewBlend(&refdef, &ps, images);
  EXPECT_EQ(refdef.filter_image, 44u);
  EXPECT_EQ(refdef.filter_blend, 3u);
  EXPECT_FLOAT_EQ(refdef.filter_uv.w, 0.5f);
  EXPECT_FLOAT_EQ(refdef.filter_uv.h, 0.5f);
  EXPECT_EQ(refdef.filter_wrap, 3u);
}

TEST_F(View, WhilePausedTheLastListIsDrawnAgain) {
  Place(4, 0, 0);
  V_RenderView();
  uint32_t before;
  V_RenderEntities(&before);
  Cvar_Set("paused", "1");
  Place(5, 10, 0);
  R_RecordStart();
  V_RenderView();
  R_RecordStop();
  Cvar_Set("paused", "0");
  uint32_t after;
  V_RenderEntities(&after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(gvn_test::RecordedCalls("RenderFrame").size(), 1u) << "the scene is still drawn";
}

}  // namespace
