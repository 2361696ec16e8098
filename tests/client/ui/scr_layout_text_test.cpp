// Layout texts: the value sources of a frame (player stats and texts, the
// loading progress, the overlaid entity), tooltips with their placeholders
// and the text records built from font specs.
#include "tests/client/ui/layout_fixture.h"

namespace {

using gvn_test::Frame;
using gvn_test::FrameSpec;

class LayoutText : public gvn_test::LayoutTest {};

char *owned(const char *text) {
  auto *copy = static_cast<char *>(MemAlloc(strlen(text) + 1));
  memcpy(copy, text, strlen(text) + 1);
  return copy;
}

struct ValueCase {
  uint8_t stat;
  const char *text;
  const char *expected;
};

TEST_F(LayoutText, StringValuesBySource) {
  int32_t *stats = cl.playerstate.stats;
  stats[3] = 77;
  stats[4] = 20;
  stats[5] = 7;
  stats[6] = 12;
  stats[18] = 150;
  stats[19] = 500;
  stats[20] = 0;
  stats[21] = 0;
  cl.playerstate.texts[0] = owned("first text");
  const ValueCase cases[] = {
      {0, "plain", "plain"},
      {0, nullptr, ""},
      {3, "x", "77"},
      {5, "x", "7/12"},
      {251, "", "150 / 500"},
      {252, "", ""},
      {32, "", "first text"},
      {33, "", ""},
      {247, "To all: ", "To all: _"},
      {100, "x", ""},
      {253, "outside the overlay", ""},
  };
  for (const ValueCase &c : cases) {
    ui_frame_t frame{};
    frame.stat = c.stat;
    frame.text = c.text;
    frame.tooltip = "alternate";
    EXPECT_STREQ(SCR_GetStringValue(&frame), c.expected) << int(c.stat);
  }
  stats[6] = 0;
  stats[4] = 0;
  ui_frame_t food{};
  food.stat = 5;
  EXPECT_STREQ(SCR_GetStringValue(&food), "7") << "no cap";
  cl.loading_wait = 1;
  ui_frame_t loading{};
  loading.stat = 248;
  loading.text = "Loading";
  loading.tooltip = "Press any key";
  EXPECT_STREQ(SCR_GetStringValue(&loading), "Press any key");
  cl.loading_wait = 0;
}

TEST_F(LayoutText, ContextValues) {
  float v = -1;
  cl.loading_progress = 0.25f;
  EXPECT_TRUE(SCR_LayoutContextValue(249, &v));
  EXPECT_FLOAT_EQ(v, 0.25f);
  snprintf(cl.configstrings[CS_LOADING_PROGRESS], CONFIGSTRING_SIZE, "0:10 3:50 3:100 x 5:7");
  EXPECT_TRUE(SCR_LayoutContextValue(223 + 3, &v));
  EXPECT_FLOAT_EQ(v, 1.0f) << "the last entry of a player wins; above 99 is whole";
  EXPECT_TRUE(SCR_LayoutContextValue(223 + 5, &v));
  EXPECT_FLOAT_EQ(v, 0.07f);
  EXPECT_TRUE(SCR_LayoutContextValue(223 + 9, &v));
  EXPECT_FLOAT_EQ(v, 0.0f) << "no entry is still a value";
  cl.playerstate.stats[22] = 65535;
  EXPECT_TRUE(SCR_LayoutContextValue(250, &v));
  EXPECT_FLOAT_EQ(v, 1.0f);
  EXPECT_FALSE(SCR_LayoutContextValue(254, &v)) << "outside the overlay layer";
  EXPECT_FALSE(SCR_LayoutContextValue(7, &v));
}

TEST_F(LayoutText, TheOverlaidEntity) {
  cl_entity_t &unit = cl.entities[40];
  unit.current.model = 3;
  unit.current.stats = (200 << 8) | (100 << 16) | 0x53;
  unit.current.flags = 0x100 | 0x4000000;
  unit.current.name = 10;  // entry 1 of config string 4157
  snprintf(cl.configstrings[CS_ENTITY_NAMES + 1] + ENTITY_NAME_SIZE, ENTITY_NAME_SIZE, "Footman");
  unit.current.hover_value = 4;
  SCR_ClearLayer(nullptr, LAYOUT_LAYER_ENTITY_OVERLAY);
  SCR_SetLayoutContextNumber(40);
  SCR_SetEntityOverlayContext(0);
  ASSERT_EQ(SCR_LayoutContextEntity(), &unit);
  float v;
  EXPECT_TRUE(SCR_LayoutContextValue(254, &v));
  EXPECT_NEAR(v, 200 / 255.0f, 1e-6);
  EXPECT_FALSE(SCR_LayoutContextValue(255, &v)) << "the hover pass needs flag 0x8000 for mana";
  SCR_SetEntityOverlayContext(1);
  EXPECT_TRUE(SCR_LayoutContextValue(255, &v));
  EXPECT_NEAR(v, 100 / 255.0f, 1e-6);
  ui_frame_t name{};
  name.stat = 253;
  name.text = "Level";
  SCR_SetEntityOverlayContext(0);
  EXPECT_STREQ(SCR_GetStringValue(&name), "Footman\nLevel 3");
  EXPECT_TRUE(SCR_LayoutContextFrameVisible(&name));
  SCR_SetEntityOverlayContext(1);
  EXPECT_FALSE(SCR_LayoutContextFrameVisible(&name)) << "names show only over the hovered entity";
  unit.current.hover_value = static_cast<int32_t>(0x80000005u);
  name.tooltip = "Rank";
  EXPECT_STREQ(SCR_GetStringValue(&name), "Footman\nRank 5");
  unit.current.flags |= 0x80;
  EXPECT_EQ(SCR_LayoutContextEntity(), nullptr);
  SCR_SetLayoutContextNumber(40000);
  EXPECT_EQ(SCR_LayoutContextEntity(), nullptr);
  SCR_ClearLayer(nullptr, LAYOUT_SCRATCH_LAYER);
}

TEST_F(LayoutText, Tooltips) {
  ui_frame_t frame{};
  frame.stat = 16;
  frame.tooltip = "It is {time} now";
  cl.playerstate.stats[16] = 32768;
  EXPECT_STREQ(SCR_GetTooltipText(&frame), "It is 12:00 now");
  frame.value = 0.5f;  // a 30-minute day
  EXPECT_STREQ(SCR_GetTooltipText(&frame), "It is 00:15 now");
  frame.stat = 0;
  frame.text = "ten";
  EXPECT_STREQ(SCR_GetTooltipText(&frame), "It is  now") << "{time} of another source is empty";
  frame.tooltip = "{value} and {value}";
  EXPECT_STREQ(SCR_GetTooltipText(&frame), "ten and {value}") << "one placeholder only";
  frame.tooltip = "plain";
  EXPECT_STREQ(SCR_GetTooltipText(&frame), "plain");
  frame.tooltip = "";
  EXPECT_EQ(SCR_GetTooltipText(&frame), nullptr);
  std::string huge(3000, 'h');
  frame.tooltip = huge.c_str();
  EXPECT_EQ(strlen(SCR_GetTooltipText(&frame)), 2047u);
}

TEST_F(LayoutText, TextRecordsFromFontSpecs) {
  cl.font_handles[3] = 77;
  cl.font_handles[4] = 88;
  FrameSpec edit = Frame(1, FT_EDITBOX);
  edit.payload.Resize(140).U16(36, 4).U32(44, 0xff00ff00).U8(47, 0xff);
  FrameSpec text = Frame(2, FT_TEXT);
  text.frame.parent = 1;
  text.frame.color = 0xff0000ff;
  text.payload.Font(0, 0x21, 3, 0.02f).U16(10, 100).U16(12, 200).U32(14, 0x80000000);
  FrameSpec free_text = text;
  free_text.frame.number = 3;
  free_text.frame.parent = 0;
  gvn_test::StoreLayer(5, {edit, text, free_text});
  ui_font_spec_t spec;
  ASSERT_TRUE(SCR_FontSpecAt(&frames[3], 0, &spec));
  ui_text_t record;
  SCR_GetDrawText(&record, &frames[3], "t", &spec, 0.3f);
  EXPECT_EQ(record.font, 77u);
  EXPECT_EQ(record.color, 0xff0000ffu);
  EXPECT_EQ(record.align_h, 1u);
  EXPECT_EQ(record.align_v, 2u);
  EXPECT_FLOAT_EQ(record.max_width, 0.3f);
  EXPECT_FLOAT_EQ(record.max_height, 1.33f);
  EXPECT_NEAR(record.font_height, 0.02f, 1e-4);
  EXPECT_NEAR(record.shadow_x, 100 / 32767.0f, 1e-7);
  EXPECT_NEAR(record.shadow_y, -200 / 32767.0f, 1e-7);
  EXPECT_EQ(record.shadow_color, 0x80000000u);
  EXPECT_EQ(record.images, cl.image_handles);
  SCR_GetDrawText(&record, &frames[2], "t", &spec, 0.3f);
  EXPECT_EQ(record.font, 88u) << "an edit box's font";
  EXPECT_EQ(record.color, 0xff00ff00u) << "and its text colour";
  EXPECT_FALSE(SCR_FontSpecAt(&frames[1], 130, &spec)) << "a spec past the payload";
}

}  // namespace
