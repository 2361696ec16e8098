// HUD elements at given times and states: health colours, a blinking
// button, a cooldown, the build queue, segmented and status bars, the
// selection grid, portraits, the minimap's pings, and what hostile values
// in any of them draw.
#include <cmath>

#include "common/api/shared.h"
#include "modules/renderer/r_record.h"
#include "tests/client/ui/layout_fixture.h"

namespace {

using gvn_test::DrawnCalls;
using gvn_test::Frame;
using gvn_test::FrameSpec;
using gvn_test::Place;

class HudElements : public gvn_test::LayoutTest {
 protected:
  // Any handle makes a model here.
  void SetUp() override {
    LayoutTest::SetUp();
    saved_setup = re.SetupModelEntity;
    re.SetupModelEntity = [](render_entity_t *entity, r_handle_t model, const char *animation) {
      entity->model = model;
      entity->animation = animation;
      return model != 0;
    };
  }
  void TearDown() override {
    re.SetupModelEntity = saved_setup;
    LayoutTest::TearDown();
  }
  bool (*saved_setup)(render_entity_t *, r_handle_t, const char *) = nullptr;
};

TEST_F(HudElements, HealthColours) {
  const std::pair<float, uint32_t> cases[] = {
      {1.0f, 0xff00ff00},  {0.5f, 0xff00ffff}, {0.0f, 0xff0000ff},  {0.25f, 0xff0080ff},
      {0.75f, 0xff00ff80}, {2.0f, 0xff00ff00}, {-1.0f, 0xff0000ff},
  };
  for (const auto &[f, color] : cases) EXPECT_EQ(SCR_HealthFractionColor(f), color) << f;
  EXPECT_EQ(SCR_HealthFractionColor(NAN), 0xff0000ff) << "no health known reads as none";
}

TEST_F(HudElements, ABlinkingButtonPulsesUntilItsTime) {
  ui_frame_t button{};
  button.flagsvalue = FT_COMMANDBUTTON | FF_BLINK;
  button.color = 0xff112233;
  button.value = 10000;
  const std::pair<int32_t, uint32_t> cases[] = {
      {0, 0xffffff33},                           // the wave at 255
      {250, 0xff505033},                         // at 80
      {125, 0xffa7a733},                         // half way
      {9999, 0xfffefe33},  {10000, 0xff112233},  // the plain colour from then on
      {20000, 0xff112233},
  };
  for (const auto &[time, color] : cases) {
    cl.time = time;
    EXPECT_EQ(SCR_CommandButtonColor(&button), color) << time;
  }
}

TEST_F(HudElements, ACooldownShadesUntilItsEnd) {
  uint32_t times[2] = {1000, 3000};
  ui_frame_t button{};
  button.flagsvalue = FT_COMMANDBUTTON | FF_COOLDOWN;
  button.payload = reinterpret_cast<const uint8_t *>(times);
  button.payloadLength = 8;
  const std::pair<int32_t, float> cases[] = {{0, 1.0f},     {1000, 1.0f}, {2000, 0.5f},
                                             {2500, 0.25f}, {3000, 0.0f}, {9000, 0.0f}};
  for (const auto &[time, shade] : cases) {
    cl.time = time;
    EXPECT_FLOAT_EQ(SCR_CommandButtonRadialShade(&button), shade) << time;
  }
  times[1] = times[0];
  cl.time = 500;
  EXPECT_EQ(SCR_CommandButtonRadialShade(&button), 0.0f) << "start equal to end is no cooldown";
}

TEST_F(HudElements, ActiveButtonsFollowTheSelectedUnitsAbility) {
  cl.frame_valid = 1;
  cl.entities[20].current.model = cl.entities[30].current.model = 1;
  cl.entities[30].current.renderfx = 1;
  cl.entities[30].current.ability = 7;
  cl.entities[20].current.ability = 9;  // lower, but not selected
  CL_AddActiveEntity(20);
  CL_AddActiveEntity(30);
  ui_frame_t button{};
  button.flagsvalue = FT_COMMANDBUTTON;
  button.stat = 7;
  EXPECT_EQ(SCR_LayoutSelectedEntity(), &cl.entities[30]);
  EXPECT_TRUE(SCR_CommandButtonActive(&button));
  button.stat = 255;
  cl.entities[30].current.ability = 255;
  EXPECT_FALSE(SCR_CommandButtonActive(&button)) << "stat 255 never matches";
  button.flagsvalue |= FF_ACTIVE2;
  EXPECT_TRUE(SCR_CommandButtonActive(&button));
  cl.frame_valid = 0;
  EXPECT_EQ(SCR_LayoutSelectedEntity(), nullptr);
}

TEST_F(HudElements, TheBuildQueueAtAGivenTime) {
  FrameSpec icon = Frame(1, FT_FRAME), bar = Frame(2, FT_SIMPLESTATUSBAR), queue = Frame(3, FT_BUILDQUEUE);
  Place(queue, 0.1f, 0.1f, 0.03f, 0.03f);
  queue.payload.U16(0, 1).U16(2, 2).F32(4, 0.04f).U16(8, 3);
  const uint32_t items[3][2] = {{0, 1000}, {1000, 2000}, {2000, 3000}};
  for (int i = 0; i < 3; i++)
    queue.payload.U16(12 + 16 * i, static_cast<uint16_t>(21 + i))
        .U32(16 + 16 * i, items[i][0])
        .U32(20 + 16 * i, items[i][1]);
  queue.payload.Resize(12 + 3 * 16);
  gvn_test::StoreLayer(5, {icon, bar, queue});
  cl.time = 1500;
  gvn_test::DrawLayer(5);
  EXPECT_EQ(frames[1].tex.index[0], 22) << "the icon shows item 2";
  EXPECT_FLOAT_EQ(frames[2].value, 0.5f);
  EXPECT_EQ(DrawnCalls("DrawImage 1023").size(), 1u) << "the row shows item 3 only";
  EXPECT_EQ(DrawnCalls("DrawImage 1022").size(), 0u);
  // A fixed progress item; a count larger than the payload holds.
  queue.payload.U8(14, 1).F32(24, 2.0f).U16(8, 500);
  gvn_test::StoreLayer(5, {icon, bar, queue});
  cl.time = 9000;
  gvn_test::DrawLayer(5);
  EXPECT_EQ(frames[1].tex.index[0], 21);
  EXPECT_FLOAT_EQ(frames[2].value, 1.0f) << "clamped";
}

TEST_F(HudElements, SegmentedBarsOverTheOverlaidEntity) {
  FrameSpec bar = Frame(1, FT_SEGMENTEDSTATUSBAR);
  Place(bar, 0.1f, 0.1f, 0.11f, 0.01f);
  bar.frame.tex.index[0] = 1;
  bar.frame.tex.index[1] = 2;
  bar.frame.value = 0.01f;
  gvn_test::StoreLayer(LAYOUT_LAYER_ENTITY_OVERLAY, {bar});
  cl_entity_t &unit = cl.entities[40];
  unit.current.model = 1;
  unit.current.stats = 0x53 | (10 << 8);
  unit.current.flags = 0x100;
  SCR_SetLayoutContextNumber(40);
  SCR_SetEntityOverlayContext(0);
  gvn_test::DrawLayer(LAYOUT_LAYER_ENTITY_OVERLAY);
  // 0x53: five segments of width (0.11 - 4 * 0.01) / 5, three filled.
  std::vector<std::string> drawn = DrawnCalls("DrawImage");
  ASSERT_EQ(drawn.size(), 5u);
  EXPECT_EQ(DrawnCalls("DrawImage 1001 0.1000 0.1000 0.0140").size(), 1u);
  EXPECT_EQ(DrawnCalls("DrawImage 1001").size(), 3u);
  EXPECT_EQ(DrawnCalls("DrawImage 1002 0.1960").size(), 1u);
  unit.current.stats = 0x0f | (10 << 8);
  R_RecordStart();
  gvn_test::DrawLayer(LAYOUT_LAYER_ENTITY_OVERLAY);
  EXPECT_TRUE(DrawnCalls("DrawImage").empty()) << "below 16 there is no segment";
  SCR_SetEntityOverlayContext(1);
  unit.current.stats = 0x53 | (10 << 8);
  R_RecordStart();
  gvn_test::DrawLayer(LAYOUT_LAYER_ENTITY_OVERLAY);
  EXPECT_TRUE(DrawnCalls("DrawImage").empty()) << "hidden in the per-entity pass";
}

TEST_F(HudElements, StatusBars) {
  FrameSpec bar = Frame(1, FT_SIMPLESTATUSBAR, FF_HEALTH_COLOR);
  Place(bar, 0.1f, 0.1f, 0.2f, 0.01f);
  bar.frame.tex.index[0] = 1;
  struct BarCase {
    const char *name;
    float value;
    const char *drawn;  // "" when nothing is drawn
  };
  const BarCase cases[] = {
      {"half", 0.5f, "DrawImage 1001 0.1000 0.1000 0.1000 0.0100 uv=0.000 0.000 0.500 1.000 0xff00ffff"},
      {"above one", 7.0f, "DrawImage 1001 0.1000 0.1000 0.2000 0.0100 uv=0.000 0.000 1.000 1.000 0xff00ff00"},
      {"negative", -3.0f, "DrawImage 1001 0.1000 0.1000 0.0000 0.0100 uv=0.000 0.000 0.000 1.000 0xff0000ff"},
      {"not a number", NAN, "DrawImage 1001 0.1000 0.1000 0.0000 0.0100 uv=0.000 0.000 0.000 1.000 0xff0000ff"},
      {"infinite", INFINITY, "DrawImage 1001 0.1000 0.1000 0.0000 0.0100 uv=0.000 0.000 0.000 1.000 0xff0000ff"},
  };
  for (const BarCase &c : cases) {
    SCOPED_TRACE(c.name);
    bar.frame.value = c.value;
    gvn_test::StoreLayer(5, {bar});
    R_RecordStart();
    gvn_test::DrawLayer(5);
    std::vector<std::string> drawn = DrawnCalls("DrawImage");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], c.drawn);
  }
  // Entity vitals: health, and mana only when the entity has some.
  bar.frame.flagsvalue = FT_SIMPLESTATUSBAR | FF_ENTITY_VITALS;
  bar.frame.value = 40;
  cl.hud_vitals[40] = hud_vital_t{static_cast<uint16_t>(51 | (102 << 8)), 0, 1};
  for (uint8_t stat : {1, 2, 3}) {
    bar.frame.stat = stat;
    gvn_test::StoreLayer(5, {bar});
    R_RecordStart();
    gvn_test::DrawLayer(5);
    // Health 51 of 255: a fifth of the bar.
    EXPECT_EQ(DrawnCalls("DrawImage 1001 0.1000 0.1000 0.0400").size(), stat == 1 ? 1u : 0u) << int(stat);
    EXPECT_EQ(DrawnCalls("DrawImage").size(), stat == 1 ? 1u : 0u) << int(stat);
  }
  bar.frame.stat = 1;
  for (float entity : {0.0f, 40.5f, 32768.0f, NAN}) {
    bar.frame.value = entity;
    gvn_test::StoreLayer(5, {bar});
    R_RecordStart();
    gvn_test::DrawLayer(5);
    EXPECT_TRUE(DrawnCalls("DrawImage").empty()) << entity;
  }
  // A stat's value replaces the frame's: stat 250 of player stat 22.
  bar.frame.flagsvalue = FT_SIMPLESTATUSBAR;
  bar.frame.stat = 250;
  bar.frame.value = 1.0f;
  bar.frame.tex.index[1] = 2;
  cl.playerstate.stats[22] = 65535 / 4;
  gvn_test::StoreLayer(5, {bar});
  R_RecordStart();
  gvn_test::DrawLayer(5);
  std::vector<std::string> drawn = DrawnCalls("DrawImage");
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_NE(drawn[0].find("0.1000 0.1000 0.0500 0.0100"), std::string::npos) << drawn[0];
  EXPECT_NE(drawn[1].find("1002 0.1000 0.1000 0.2000 0.0100 uv=0.000 0.000 1.000 1.000 0xffffffff"), std::string::npos);
}

TEST_F(HudElements, TheSelectionGrid) {
  FrameSpec grid = Frame(1, FT_MULTISELECT);
  Place(grid, 0.1f, 0.1f, 0.04f, 0.04f);
  // Twelve cells said, fifty bytes given: five cells fit.
  grid.payload.U16(0, 6).U16(2, 7).U16(4, 8).F32(8, 0.05f).F32(12, 0.1f).U16(16, 0).U16(18, 12).Resize(50);
  for (uint16_t i = 0; i < 5; i++)
    grid.payload.U16(20 + 6 * i, 11).U16(22 + 6 * i, static_cast<uint16_t>(i == 4 ? 40000 : 40 + i));
  grid.payload.U8(24, 1);
  cl.entities[40].current.stats = static_cast<int32_t>(255u << 8 | 128u << 16);
  gvn_test::StoreLayer(5, {grid});
  gvn_test::DrawLayer(5);
  EXPECT_EQ(DrawnCalls("DrawImage 1011").size(), 5u);
  EXPECT_EQ(DrawnCalls("DrawImage 1008").size(), 1u) << "the highlighted cell";
  EXPECT_EQ(DrawnCalls("DrawImage 1011 0.1000 0.5000").size(), 1u) << "columns 0 lays the cells out one a row";
  EXPECT_EQ(DrawnCalls("DrawImage 1006 0.1000 0.1408 0.0400 0.0070 uv=0.000 0.000 1.000 1.000 0xff00ff00").size(), 1u);
  EXPECT_EQ(DrawnCalls("DrawImage 1007 0.1000 0.1486 0.0201").size(), 1u) << "half mana";
  EXPECT_EQ(DrawnCalls("DrawImage 1006").size(), 4u) << "the cell past the entity table has no bars";
  EXPECT_EQ(SCR_LayoutMultiselectEntityAt(&frames[1], 0.11f, 0.11f), 0u) << "no cell with columns 0";
}

TEST_F(HudElements, PortraitsOfNoSizeAreSkipped) {
  cl.model_handles[4] = 0;
  struct PortraitCase {
    float w, h;
    uint16_t model;
    bool drawn;
  };
  const PortraitCase cases[] = {{0.1f, 0.1f, 1, true}, {0.0f, 0.1f, 1, false}, {0.1f, -0.1f, 1, false},
                                {NAN, 0.1f, 1, false}, {0.1f, 0.1f, 4, false}, {0.1f, 0.1f, 600, false}};
  for (const PortraitCase &c : cases) {
    ui_frame_t portrait{};
    portrait.flagsvalue = FT_PORTRAIT;
    portrait.tex.index[0] = c.model;
    ui_rect_t rect{0.1f, 0.1f, c.w, c.h};
    render_entity_t entity;
    refdef_t scene;
    EXPECT_EQ(SCR_LayoutPortraitScene(&portrait, &rect, &entity, &scene), c.drawn)
        << c.w << " " << c.h << " " << c.model;
  }
}

TEST_F(HudElements, APortraitCamera) {
  FrameSpec portrait = Frame(1, FT_PORTRAIT);
  Place(portrait, 0.1f, 0.2f, 0.2f, 0.3f);
  portrait.frame.stat = 9;
  gvn_test::StoreLayer(5, {portrait});
  render_entity_t entity;
  refdef_t scene;
  auto saved = re.SetupModelEntity;
  re.SetupModelEntity = [](render_entity_t *e, r_handle_t model, const char *animation) {
    e->model = model;
    e->animation = animation;
    return true;
  };
  ui_frame_t *frame = &frames[1];
  frame->tex.index[0] = 1;
  ASSERT_TRUE(SCR_LayoutPortraitScene(frame, SCR_LayoutRect(frame), &entity, &scene));
  EXPECT_STREQ(entity.animation, "Portrait");
  EXPECT_EQ(entity.flags, 0x860u);
  EXPECT_EQ(entity.stats, 9);
  EXPECT_EQ(entity.camera_id, (1ull << 63) | (5ull << 10) | 1);
  EXPECT_EQ(scene.render_flags, 0x6du);
  // Anchor offsets come in steps of 1/32767.
  EXPECT_NEAR(scene.viewport[0].x, 0.125f, 1e-4);
  EXPECT_NEAR(scene.viewport[0].y, (0.6f - 0.2f - 0.3f) / 0.6f, 1e-4);
  EXPECT_NEAR(scene.viewport[1].w, 0.25f, 1e-6);
  EXPECT_NEAR(scene.viewport[1].h, 0.5f, 1e-6);
  EXPECT_EQ(scene.view_projection[0], 0.0f) << "no camera, no matrices";
  // An orthographic camera looking down the y axis at the origin.
  float camera[17] = {0, -10, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 90, 1, 100, 1};
  uint32_t ortho = 1;
  memcpy(&camera[16], &ortho, 4);
  frame->payload = reinterpret_cast<const uint8_t *>(camera);
  frame->payloadLength = 68;
  ASSERT_TRUE(SCR_LayoutPortraitScene(frame, SCR_LayoutRect(frame), &entity, &scene));
  re.SetupModelEntity = saved;
  EXPECT_EQ(scene.render_flags, 0x1du);
  // The point (1, 0, 0) of the model lands at x = 1 / half width.
  float aspect = (640.0f * 0.25f) / (480.0f * 0.5f), half_h = 1.0f, half_w = aspect * half_h;
  float p[4] = {1, 0, 0, 1}, clip[4];
  Matrix4_transform(scene.view_projection, p, clip);
  EXPECT_NEAR(clip[0] / clip[3], 1.0f / half_w, 1e-4);
  EXPECT_EQ(scene.light_matrix[0], 1.0f);
  EXPECT_EQ(scene.extra_matrix[15], 1.0f);
}

TEST_F(HudElements, FallbackPingsAreAFewPixelsWide) {
  FrameSpec minimap = Frame(1, FT_MINIMAP);
  Place(minimap, 0.1f, 0.3f, 0.2f, 0.2f);
  gvn_test::StoreLayer(5, {minimap});
  cl.time = 1000;
  cl.minimap_model = 0;
  cl.minimap_pings[0] = minimap_ping_t{1, 0.0f, 0.0f, 0xff0000ff, 1000, 4000, 2};
  cl.minimap_pings[1] = minimap_ping_t{1, 0.0f, 0.0f, 0xff00ff00, 0, 1000, 0};  // its end has come
  gvn_test::DrawLayer(5);
  std::vector<std::string> bars = DrawnCalls("FillRect");
  ASSERT_EQ(bars.size(), 3u) << "two bars and the line of flag 2";
  float x, y, w, h;
  ASSERT_EQ(sscanf(bars[0].c_str(), "FillRect %f %f %f %f", &x, &y, &w, &h), 4);
  float pixel = 0.6f / 480.0f;
  EXPECT_NEAR(w, 6 * pixel, 1e-4) << "u = 3 pixels each side, in canvas units";
  EXPECT_NEAR(h, 2 * pixel, 1e-4);
  EXPECT_GE(x, 0.1f);
  EXPECT_LE(x + w, 0.3f) << "inside the minimap";
  EXPECT_EQ(cl.minimap_pings[1].active, 0u);
  EXPECT_EQ(cl.minimap_pings[0].active, 1u);
}

TEST_F(HudElements, FramesThatDrawNothingOfTheirOwn) {
  FrameSpec holder = Frame(1, FT_FRAME), other = Frame(2, 33);
  Place(holder, 0.1f, 0.1f, 0.1f, 0.1f);
  Place(other, 0.1f, 0.1f, 0.1f, 0.1f);
  holder.payload.Backdrop(0, 1, 2);
  other.payload.Backdrop(0, 1, 2);
  FrameSpec child = Frame(3, FT_TEXTURE);
  child.frame.parent = 1;
  child.frame.tex.index[0] = 3;
  child.frame.size[0] = child.frame.size[1] = 0.01f;
  // Stat 250 hides a texture while player stat 22 is 0.
  FrameSpec timed = Frame(4, FT_TEXTURE);
  timed.frame.stat = 250;
  timed.frame.tex.index[0] = 4;
  gvn_test::StoreLayer(5, {holder, other, child, timed});
  gvn_test::DrawLayer(5);
  std::vector<std::string> drawn = DrawnCalls("Draw");
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].rfind("DrawImage 1003", 0), 0u);
  cl.playerstate.stats[22] = 1;
  R_RecordStart();
  gvn_test::DrawLayer(5);
  EXPECT_EQ(DrawnCalls("DrawImage 1004").size(), 1u);
}

TEST_F(HudElements, ListsAndScrollBars) {
  FrameSpec list = Frame(1, FT_LISTBOX);
  Place(list, 0.1f, 0.1f, 0.2f, 0.1f);
  list.frame.text = "one\n\ntwo\tmore";
  list.payload.F32(60, 0.02f).U16(64, 9);
  // A text area whose text fits: its scroll bar draws nothing.
  FrameSpec area = Frame(2, FT_TEXTAREA);
  Place(area, 0.4f, 0.1f, 0.2f, 0.2f);
  area.frame.text = "short";
  FrameSpec bar = Frame(3, FT_SCROLLBAR);
  bar.frame.parent = 2;
  Place(bar, 0.58f, 0.1f, 0.02f, 0.2f);
  bar.payload.U16(0, 1).U16(2, 2).U16(4, 3).Resize(10);
  gvn_test::StoreLayer(5, {list, area, bar});
  gvn_test::DrawLayer(5);
  std::vector<std::string> texts = DrawnCalls("DrawText");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].rfind("DrawText \"one\" 0.1000 0.1000", 0), 0u);
  EXPECT_EQ(texts[1].rfind("DrawText \"two\" 0.1000 0.1200", 0), 0u) << "the empty line is dropped, the tab cuts";
  EXPECT_TRUE(DrawnCalls("DrawImage 100").empty());
}

}  // namespace
