// Frame drawers through the recording renderer: a golden draw log of one
// layout with every frame type and payload form, each drawer's payload at
// the length it needs and one byte short, the order of the passes, the
// cache of named images and the radial menu's placement of buttons.
#include <functional>
#include <sstream>

#include "modules/renderer/r_record.h"
#include "tests/client/ui/layout_fixture.h"

namespace {

using gvn_test::Anchor;
using gvn_test::DrawnCalls;
using gvn_test::Frame;
using gvn_test::FrameSpec;
using gvn_test::Payload;
using gvn_test::Place;

class LayoutDraw : public gvn_test::LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    saved_setup = re.SetupModelEntity;
    re.SetupModelEntity = setup_model;
  }
  void TearDown() override {
    re.SetupModelEntity = saved_setup;
    LayoutTest::TearDown();
  }
  // Any handle makes a model here, so the log does not depend on what the
  // renderer registered before.
  static bool setup_model(render_entity_t *entity, r_handle_t model, const char *animation) {
    entity->model = model;
    entity->animation = animation;
    return model != 0;
  }
  bool (*saved_setup)(render_entity_t *, r_handle_t, const char *) = nullptr;
};

std::string joined(const std::vector<std::string> &lines) {
  std::string out;
  for (const std::string &line : lines) out += line + "\n";
  return out;
}

// Every frame type, with each payload form its drawer reads.
std::vector<FrameSpec> golden_layout() {
  std::vector<FrameSpec> l;
  uint32_t n = 1;
  auto add = [&](uint32_t type, uint32_t flags, float x, float y, float w, float h) -> FrameSpec & {
    FrameSpec f = Frame(n++, type, flags);
    Place(f, x, y, w, h);
    l.push_back(f);
    return l.back();
  };
  add(FT_TEXTURE, 0, 0.01f, 0.01f, 0.05f, 0.05f).frame.tex.index[0] = 1;
  FrameSpec &tex_ex = add(FT_TEXTURE, FF_TEXTURE_ON_TOP, 0.07f, 0.01f, 0.05f, 0.05f);
  tex_ex.frame.tex.index[0] = 2;
  tex_ex.payload.F32(0, 0.25f).F32(4, 0.75f).F32(8, 0.0f).F32(12, 0.5f).U32(16, 0xff336699).U32(20, 3);
  add(FT_HIGHLIGHT, 0, 0.13f, 0.01f, 0.05f, 0.05f).payload.U16(0, 3).U32(4, 1);
  FrameSpec &backdrop = add(FT_BACKDROP, 0, 0.19f, 0.01f, 0.05f, 0.05f);
  backdrop.frame.color = 0xff808080;
  backdrop.payload.Backdrop(0, 4, 5).F32(4, 0.1f).F32(8, 0.2f).U8(32, 7);
  FrameSpec &bar = add(FT_SIMPLESTATUSBAR, FF_HEALTH_COLOR, 0.25f, 0.01f, 0.1f, 0.01f);
  bar.frame.tex.index[0] = 6;
  bar.frame.tex.index[1] = 7;
  bar.frame.value = 0.75f;
  add(FT_SEGMENTEDSTATUSBAR, 0, 0.25f, 0.03f, 0.1f, 0.01f).frame.tex.index[0] = 6;
  add(FT_LOADINGBAR, 0, 0.25f, 0.05f, 0.1f, 0.01f).frame.tex.index[0] = 6;
  FrameSpec &cooling = add(FT_COMMANDBUTTON, FF_COOLDOWN, 0.37f, 0.01f, 0.04f, 0.04f);
  cooling.frame.tex.index[0] = 8;
  cooling.frame.tex.coord[0] = 10;
  cooling.frame.onclick = "button stop";
  cooling.payload.U32(0, 1000).U32(4, 3000);
  FrameSpec &blinking = add(FT_COMMANDBUTTON, FF_BLINK | FF_ACTIVE, 0.42f, 0.01f, 0.04f, 0.04f);
  blinking.frame.tex.index[0] = 9;
  blinking.frame.value = 5000;
  FrameSpec &string = add(FT_STRING, 0, 0.47f, 0.01f, 0.1f, 0.02f);
  string.frame.text = "string";
  string.payload.Font(0, 0x11, 0, 0.012f).U16(2, 300).U16(4, 600);
  FrameSpec &tag = add(FT_NAMETAG, 0, 0.47f, 0.04f, 0.1f, 0.03f);
  tag.frame.text = "tag";
  tag.payload.Backdrop(0, 4, 0).Font(36, 0, 0, 0.01f).F32(56, 0.005f).F32(60, 0.004f).F32(64, 0.02f);
  FrameSpec &text = add(FT_TEXT, 0, 0.58f, 0.01f, 0.1f, 0.02f);
  text.frame.stat = 3;
  text.payload.Font(0, 0x10, 0, 0.012f);
  FrameSpec &area = add(FT_TEXTAREA, 0, 0.01f, 0.1f, 0.1f, 0.05f);
  area.frame.text = "a text area\nof two lines";
  area.payload.U16(0, 0).F32(4, 0.005f);
  uint32_t area_number = n - 1;
  FrameSpec &area_bar = add(FT_SCROLLBAR, 0, 0.1f, 0.1f, 0.01f, 0.05f);
  area_bar.frame.parent = static_cast<uint16_t>(area_number);
  area_bar.payload.U16(0, 1).U16(2, 2).U16(4, 3).U8(7, 255).U8(9, 255);
  FrameSpec &edit = add(FT_EDITBOX, 0, 0.12f, 0.1f, 0.1f, 0.03f);
  edit.payload.Resize(136).Backdrop(0, 4, 5).F32(40, 0.004f).U32(44, 0xff00ffff).U8(47, 0xff);
  FrameSpec &edit_text = add(FT_STRING, 0, 0.12f, 0.1f, 0.1f, 0.03f);
  edit_text.frame.parent = static_cast<uint16_t>(n - 2);
  edit_text.frame.text = "typed";
  FrameSpec &list = add(FT_LISTBOX, 0, 0.23f, 0.1f, 0.1f, 0.06f);
  list.frame.text = "first\tsecond column\n\nsecond\nthird\nfourth";
  list.frame.value = 1.0f;
  list.payload.Backdrop(0, 4, 0).U16(42, 0).F32(56, 0.002f).F32(60, 0.02f).U16(64, 2);
  FrameSpec &menu = add(FT_MENU, 0, 0.34f, 0.1f, 0.1f, 0.06f);
  menu.frame.text = "one\ntwo";
  menu.payload.Backdrop(0, 4, 0).F32(60, 0.0f);
  FrameSpec &bar_specs = add(FT_SCROLLBAR, 0, 0.45f, 0.1f, 0.01f, 0.06f);
  bar_specs.frame.value = 0.5f;
  bar_specs.payload.Resize(144).Backdrop(0, 4, 5).Backdrop(36, 4, 0).Backdrop(72, 4, 0).Backdrop(108, 0, 5);
  FrameSpec &slider = add(FT_SLIDER, 0, 0.47f, 0.1f, 0.1f, 0.01f);
  slider.frame.value = 0.25f;
  slider.payload.U16(4, 3).U8(7, 255).U8(9, 255).Resize(10);
  FrameSpec &tooltip = add(FT_TOOLTIP, 0, 0.58f, 0.1f, 0.15f, 0.05f);
  tooltip.payload.Backdrop(0, 4, 5).Font(36, 0, 0, 0.01f);
  FrameSpec &model = add(FT_MODEL, 0, 0.01f, 0.2f, 0.08f, 0.08f);
  model.frame.tex.index[0] = 1;
  FrameSpec &sprite = add(FT_SPRITE, FF_SPRITE_SEQUENCE_STAT, 0.1f, 0.2f, 0.02f, 0.02f);
  sprite.frame.tex.index[0] = 2;
  sprite.frame.text = "#seq@tail";
  sprite.frame.value = 3.0f;
  sprite.frame.stat = 250;
  FrameSpec &portrait = add(FT_PORTRAIT, 0, 0.13f, 0.2f, 0.08f, 0.08f);
  portrait.frame.tex.index[0] = 3;
  portrait.frame.text = "Talk";
  portrait.payload.F32(0, 100).F32(4, -200).F32(8, 50).F32(12, 0).F32(16, 0).F32(20, 40);
  portrait.payload.F32(36, 1).F32(40, 1).F32(44, 1).F32(48, 45).F32(52, 1).F32(56, 1000).F32(60, 2).U32(64, 1);
  add(FT_MINIMAP, 0, 0.22f, 0.2f, 0.1f, 0.1f);
  add(FT_MINIMAP, FF_MINIMAP_TEXT, 0.33f, 0.2f, 0.1f, 0.1f).frame.text = "minimap text";
  FrameSpec &queue = add(FT_BUILDQUEUE, 0, 0.44f, 0.2f, 0.03f, 0.03f);
  queue.payload.U16(0, 0).U16(2, 0).F32(4, 0.035f).U16(8, 3);
  const uint32_t items[3][2] = {{0, 1000}, {1000, 2000}, {2000, 3000}};
  for (int i = 0; i < 3; i++)
    queue.payload.U16(12 + 16 * i, static_cast<uint16_t>(10 + i))
        .U32(16 + 16 * i, items[i][0])
        .U32(20 + 16 * i, items[i][1]);
  queue.payload.Resize(12 + 3 * 16);
  FrameSpec &box = add(FT_MESSAGEQUEUE, 0, 0.55f, 0.2f, 0.2f, 0.15f);
  box.frame.text = "Title";
  box.frame.tooltip = "The body of the box.";
  box.payload.U16(4, 5).U16(6, 0).U16(8, 0).U8(10, 3).U8(11, 0);
  FrameSpec &grid = add(FT_MULTISELECT, 0, 0.01f, 0.35f, 0.03f, 0.03f);
  grid.payload.U16(0, 6).U16(2, 7).U16(4, 3).F32(8, 0.035f).F32(12, 0.05f).U16(16, 2).U16(18, 3);
  for (uint16_t i = 0; i < 3; i++)
    grid.payload.U16(20 + 6 * i, 11)
        .U16(22 + 6 * i, static_cast<uint16_t>(40 + i))
        .U8(24 + 6 * i, i == 0)
        .U8(25 + 6 * i, 0);
  FrameSpec &check = add(FT_CHECKBOX, 0, 0.1f, 0.35f, 0.02f, 0.02f);
  check.frame.onclick = "toggle";
  check.frame.value = 1.0f;
  check.payload.Resize(168).Backdrop(0, 4, 5).Backdrop(36, 4, 0).U16(152, 3).U16(144, 2);
  FrameSpec &glue_check = add(FT_GLUECHECKBOX, 0, 0.13f, 0.35f, 0.02f, 0.02f);
  glue_check.frame.value = 1.0f;
  glue_check.payload.Resize(168).Backdrop(72, 4, 0).U16(160, 3);
  add(FT_SIMPLECHECKBOX, 0, 0.16f, 0.35f, 0.02f, 0.02f).payload.Resize(20);
  FrameSpec &simple = add(FT_SIMPLEBUTTON, 0, 0.19f, 0.35f, 0.06f, 0.03f);
  simple.frame.text = "simple";
  simple.frame.onclick = "press";
  simple.payload.U16(0, 1).U16(2, 0).U8(4, 0).U8(5, 255).U8(6, 0).U8(7, 255).U32(8, 0xffffffff).Resize(36);
  uint32_t glue_types[] = {FT_BUTTON, FT_TEXTBUTTON, FT_POPUPMENU, FT_GLUEPOPUPMENU, FT_GLUETEXTBUTTON, FT_GLUEBUTTON};
  float x = 0.26f;
  for (uint32_t type : glue_types) {
    FrameSpec &glue = add(type, 0, x, 0.35f, 0.04f, 0.03f);
    glue.frame.onclick = type == FT_GLUEBUTTON ? "glue" : nullptr;
    glue.payload.Resize(160)
        .Backdrop(0, 4, 5)
        .Backdrop(36, 4, 0)
        .Backdrop(72, 0, 5)
        .U16(144, 2)
        .F32(152, 0.003f)
        .F32(156, 0.002f);
    x += 0.045f;
  }
  FrameSpec &glue_text = add(FT_TEXT, FF_TEXT_ON_TOP | (3u << FF_TEXT_LEVEL_SHIFT), 0, 0, 0, 0);
  glue_text.frame.parent = static_cast<uint16_t>(n - 2);
  glue_text.frame.text = "glue text";
  glue_text.frame.points.x[FPP_MIN] = Anchor(FPP_MIN, 255, 0.0f);
  glue_text.frame.points.y[FPP_MIN] = Anchor(FPP_MIN, 255, 0.0f);
  // Types with no drawer, and a child of one of them.
  add(FT_FRAME, 0, 0.0f, 0.45f, 0.1f, 0.1f);
  add(33, 0, 0.0f, 0.45f, 0.1f, 0.1f);
  FrameSpec &child = add(FT_TEXTURE, 0, 0.0f, 0.0f, 0.02f, 0.02f);
  child.frame.parent = static_cast<uint16_t>(n - 3);
  child.frame.points.x[FPP_MIN] = Anchor(FPP_MIN, 255, 0.01f);
  child.frame.points.y[FPP_MIN] = Anchor(FPP_MIN, 255, -0.01f);
  child.frame.tex.index[0] = 12;
  return l;
}

void prepare_golden_world() {
  cl.time = 1500;
  cl.frame_valid = 1;
  cl.playerstate.stats[3] = 42;
  cl.playerstate.stats[22] = 32768;
  cl.loading_progress = 0.5f;
  for (uint32_t i = 0; i < 3; i++) {
    cl.entities[40 + i].current.model = 1;
    cl.entities[40 + i].current.stats = static_cast<int32_t>((255u - 80u * i) << 8 | (60u * i) << 16);
    CL_AddActiveEntity(40 + i);
  }
  cl.minimap_pings[0] = minimap_ping_t{1, 0.0f, 0.0f, 0xff0000ff, 1000, 5000, 2};
}

TEST_F(LayoutDraw, TheGoldenDrawLog) {
  prepare_golden_world();
  std::vector<FrameSpec> layout = golden_layout();
  gvn_test::StoreLayer(5, layout);
  // Hover the glue button, as the pointer does.
  uint32_t glue = 0;
  for (const FrameSpec &f : layout)
    if (SCR_FrameType(&f.frame) == FT_GLUEBUTTON) glue = f.frame.number;
  gvn_test::Pointer(LAYOUT_POINTER_MOTION, 0.26f + 5 * 0.045f + 0.01f, 0.36f, 0);
  ASSERT_EQ(layout_hovered_number, glue);
  SCR_LayoutClearTooltip();
  gvn_test::DrawLayer(5);
  std::string drawn = joined(DrawnCalls());
  EXPECT_EQ(drawn, gvn_test::Golden("layout_draw.txt", drawn));
}

TEST_F(LayoutDraw, PassesOrderTheFrames) {
  FrameSpec low = Frame(1, FT_TEXT, FF_TEXT_ON_TOP),
            high = Frame(2, FT_TEXT, FF_TEXT_ON_TOP | (3u << FF_TEXT_LEVEL_SHIFT));
  low.frame.text = "level 0";
  high.frame.text = "level 3";
  FrameSpec top_sprite = Frame(3, FT_SPRITE, FF_SPRITE_ON_TOP), top_texture = Frame(4, FT_TEXTURE, FF_TEXTURE_ON_TOP);
  top_sprite.frame.tex.index[0] = 3;
  top_texture.frame.tex.index[0] = 4;
  FrameSpec glue = Frame(5, FT_GLUEBUTTON);
  Place(glue, 0.5f, 0.5f, 0.05f, 0.05f);
  glue.frame.onclick = "go";
  glue.payload.Resize(152).Backdrop(0, 0, 5).U16(144, 6);
  FrameSpec backdrop = Frame(6, FT_BACKDROP), bar = Frame(7, FT_SIMPLESTATUSBAR), texture = Frame(8, FT_TEXTURE),
            sprite = Frame(9, FT_SPRITE);
  for (FrameSpec *f : {&low, &high, &top_sprite, &top_texture, &backdrop, &bar, &texture, &sprite})
    Place(*f, 0.01f * f->frame.number, 0.1f, 0.05f, 0.05f);
  backdrop.payload.Backdrop(0, 0, 7);
  bar.frame.tex.index[0] = 8;
  bar.frame.value = 1;
  texture.frame.tex.index[0] = 9;
  sprite.frame.tex.index[0] = 10;
  gvn_test::StoreLayer(5, {low, high, top_sprite, top_texture, glue, backdrop, bar, texture, sprite});
  gvn_test::Pointer(LAYOUT_POINTER_MOTION, 0.52f, 0.52f, 0);
  gvn_test::DrawLayer(5);
  std::vector<std::string> order;
  for (const std::string &call : DrawnCalls()) {
    std::istringstream words(call);
    std::string name, first;
    words >> name >> first;
    order.push_back(name + " " + first);
  }
  std::vector<std::string> expected = {
      "DrawSprite 2010",      // (a) sprites
      "DrawImage 1009",       // (b) textures
      "DrawImage 1008",       // (c) status bars
      "DrawBackdrop 0.5000",  // (d) the rest, in number order
      "DrawBackdrop 0.0600",  //
      "DrawImageEx 1006",     // (e) the hover highlight of a glue button
      "DrawImage 1004",       // (f) textures on top
      "DrawSprite 2003",      // (g) sprites on top
      "DrawText \"level",     // (h) texts on top, level 3 first
      "DrawText \"level",
  };
  EXPECT_EQ(order, expected);
  std::vector<std::string> texts = DrawnCalls("DrawText");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("level 3"), std::string::npos);
  EXPECT_NE(texts[1].find("level 0"), std::string::npos);
}

struct PayloadCase {
  const char *name;
  uint32_t type;
  uint32_t length;  // what the drawer needs; the case runs again one byte short
  std::function<void(FrameSpec &)> setup;
  const char *call;  // a call drawn at the full length and not one short
};

TEST_F(LayoutDraw, EachDrawerAtItsPayloadLengthAndOneShort) {
  const PayloadCase cases[] = {
      {"texture, uv and colour", FT_TEXTURE, 24, [](FrameSpec &f) { f.frame.tex.index[0] = 1; },
       "DrawImageEx 1001 kind=1"},
      {"backdrop", FT_BACKDROP, 36, [](FrameSpec &f) { f.payload.Backdrop(0, 1, 2); }, "DrawBackdrop"},
      {"highlight", FT_HIGHLIGHT, 8, [](FrameSpec &f) { f.payload.U16(0, 1); }, "DrawImageEx 1001"},
      {"string, its font spec", FT_STRING, 20,
       [](FrameSpec &f) {
         f.frame.text = "s";
         f.payload.Font(0, 0, 0, 0.03f);
       },
       "height=0.0300"},
      {"name tag, its font spec", FT_NAMETAG, 56,
       [](FrameSpec &f) {
         f.frame.text = "s";
         f.payload.Font(36, 0, 0, 0.03f);
       },
       "height=0.0300"},
      {"text area, its inset", FT_TEXTAREA, 8,
       [](FrameSpec &f) {
         f.frame.text = "s";
         f.payload.F32(4, 0.01f);
       },
       "DrawText \"s\" 0.1100"},
      {"edit box", FT_EDITBOX, 136, [](FrameSpec &f) { f.payload.Backdrop(0, 1, 2); }, "DrawBackdrop"},
      {"list box, its selected row", FT_LISTBOX, 66,
       [](FrameSpec &f) {
         f.frame.text = "a\nb";
         f.payload.F32(60, 0.02f).U16(64, 1);
       },
       "DrawImage 0 0.1025 0.1220"},
      {"scroll bar, images", FT_SCROLLBAR, 10, [](FrameSpec &f) { f.payload.U16(0, 1).U16(2, 2).U16(4, 3); },
       "DrawImage 1001"},
      {"scroll bar, specs", FT_SCROLLBAR, 144, [](FrameSpec &f) { f.payload.Backdrop(0, 1, 2); }, "DrawBackdrop"},
      {"slider, specs", FT_SLIDER, 144, [](FrameSpec &f) { f.payload.Backdrop(108, 0, 3); }, "DrawBackdrop"},
      {"tooltip", FT_TOOLTIP, 56, [](FrameSpec &f) { f.payload.Backdrop(0, 1, 2); }, "DrawBackdrop"},
      {"glue button", FT_GLUEBUTTON, 36,
       [](FrameSpec &f) {
         f.frame.onclick = "go";
         f.payload.Backdrop(0, 1, 2);
       },
       "DrawBackdrop"},
      {"check box, ticked", FT_CHECKBOX, 160,
       [](FrameSpec &f) {
         f.frame.onclick = "tick";
         f.frame.value = 1;
         f.payload.U16(152, 4);
       },
       "DrawImageEx 1004"},
      {"simple button, its state", FT_SIMPLEBUTTON, 12,
       [](FrameSpec &f) {
         f.frame.onclick = "press";
         f.payload.U16(0, 1).U8(5, 255).U8(7, 255);
       },
       "DrawImage 1001"},
      {"command button, its cooldown", FT_COMMANDBUTTON, 8,
       [](FrameSpec &f) {
         f.frame.flagsvalue |= FF_COOLDOWN;
         f.frame.tex.index[0] = 1;
         f.payload.U32(0, 1000).U32(4, 3000);
       },
       "shade=1.00"},
      {"portrait, its camera", FT_PORTRAIT, 68,
       [](FrameSpec &f) {
         f.frame.tex.index[0] = 1;
         f.payload.F32(0, 1).F32(48, 40).F32(56, 100);
       },
       "flags=0x1d"},
      {"selection grid, one cell", FT_MULTISELECT, 26,
       [](FrameSpec &f) { f.payload.U16(16, 1).U16(18, 1).U16(20, 5).U16(22, 40); }, "DrawImage 1005"},
      {"build queue, two items", FT_BUILDQUEUE, 44,
       [](FrameSpec &f) { f.payload.U16(8, 2).U16(12, 5).U32(16, 0).U32(20, 0).U16(28, 6); }, "DrawImage 1006"},
      {"message box", FT_MESSAGEQUEUE, 12, [](FrameSpec &f) { f.payload.U8(10, 2); }, "FillRect"},
  };
  cl.time = 500;
  for (const PayloadCase &c : cases) {
    for (uint32_t length : {c.length, c.length - 1}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(length));
      FrameSpec f = Frame(1, c.type);
      Place(f, 0.1f, 0.1f, 0.1f, 0.1f);
      c.setup(f);
      f.payload.Resize(length);
      gvn_test::StoreLayer(5, {f});
      if (c.type == FT_TOOLTIP) {
        FrameSpec source = Frame(2, FT_TEXTURE);
        Place(source, 0.5f, 0.5f, 0.01f, 0.01f);
        source.frame.tooltip = "tip";
        gvn_test::StoreLayer(5, {f, source});
        gvn_test::Pointer(LAYOUT_POINTER_MOTION, 0.505f, 0.505f, 0);
      }
      R_RecordStart();
      testing::internal::CaptureStderr();
      gvn_test::DrawLayer(5);
      std::string log = testing::internal::GetCapturedStderr();
      std::string drawn = joined(DrawnCalls());
      EXPECT_EQ(drawn.find(c.call) != std::string::npos, length == c.length) << drawn;
      if (c.type == FT_MESSAGEQUEUE && length < 12) {
        EXPECT_NE(log.find("SCR_LayoutDrawMessageQueue: invalid payload size 11\n"), std::string::npos) << log;
      }
    }
  }
}

TEST_F(LayoutDraw, FortyNamedImagesKeepTheLastThirtyTwo) {
  FrameSpec texture = Frame(1, FT_TEXTURE);
  Place(texture, 0.1f, 0.1f, 0.1f, 0.1f);
  texture.frame.stat = 32;
  texture.frame.tex.index[0] = 1;
  gvn_test::StoreLayer(5, {texture});
  auto show = [&](int i) {
    MemFree(cl.playerstate.texts[0]);
    char name[32];
    snprintf(name, sizeof(name), "Named%02d.blp", i);
    cl.playerstate.texts[0] = static_cast<char *>(MemAlloc(strlen(name) + 1));
    memcpy(cl.playerstate.texts[0], name, strlen(name) + 1);
    gvn_test::DrawLayer(5);
  };
  for (int i = 0; i < 40; i++) show(i);
  EXPECT_EQ(gvn_test::DrawnCalls("RegisterImage").size(), 40u);
  EXPECT_EQ(gvn_test::DrawnCalls("ReleaseImage").size(), 8u);
  R_RecordStart();
  show(39);
  show(8);
  EXPECT_TRUE(gvn_test::DrawnCalls("RegisterImage").empty()) << "the last 32 are still cached";
  show(7);
  EXPECT_EQ(gvn_test::DrawnCalls("RegisterImage").size(), 1u) << "the eighth was given up";
  // A blank text keeps the frame's own image.
  MemFree(cl.playerstate.texts[0]);
  cl.playerstate.texts[0] = static_cast<char *>(MemAlloc(2));
  cl.playerstate.texts[0][0] = ' ';
  R_RecordStart();
  gvn_test::DrawLayer(5);
  EXPECT_EQ(gvn_test::DrawnCalls("DrawImage 1001").size(), 1u);
  R_RecordStart();
  SCR_ClearLayoutResources();  // as clearing the client state does
  EXPECT_EQ(gvn_test::DrawnCalls("ReleaseImage").size(), 32u);
}

struct RadialCase {
  const char *onclick;
  float x, y;
  uint32_t flags;
  bool placed;
  uint32_t page, sector;
};

TEST_F(LayoutDraw, RadialPlacement) {
  const RadialCase cases[] = {
      {"inventory 0", 0, 0, 0, true, 1, 8},         {"inventory 5", 0, 0, 0, true, 1, 4},
      {"inventory 7", 0, 0, 0, false, 0, 0},        {"inventory 3x", 0, 0, 0, false, 0, 0},
      {"inventory ", 0, 0, 0, false, 0, 0},         {"button a", 0.6175f, 0.466f, 0, true, 0, 8},
      {"button b", 0.6609f, 0.51f, 0, true, 1, 5},  {"research c", 0.7477f, 0.554f, 0, true, 0, 3},
      {"upgrade d", 0.6175f, 0.51f, 0, true, 1, 0}, {"button e", 0.5f, 0.466f, 0, false, 0, 0},
      {"button f", 0.6175f, 0.6f, 0, false, 0, 0},  {"button g", 0.7477f, 0.554f, FF_GRID_SECTORS, true, 1, 1},
      {"move", 0.6175f, 0.466f, 0, false, 0, 0},
  };
  for (const RadialCase &c : cases) {
    SCOPED_TRACE(c.onclick);
    ui_frame_t frame{};
    frame.flagsvalue = FT_COMMANDBUTTON | c.flags;
    frame.onclick = c.onclick;
    ui_rect_t rect{c.x, c.y, 0.04f, 0.04f};
    uint32_t page = 99, sector = 99;
    ASSERT_EQ(SCR_LayoutRadialSlot(&frame, &rect, &page, &sector), c.placed);
    if (!c.placed) continue;
    EXPECT_EQ(page, c.page);
    EXPECT_EQ(sector, c.sector);
  }
}

TEST_F(LayoutDraw, DrawingCollectsTheGamepadCells) {
  FrameSpec first = Frame(1, FT_COMMANDBUTTON, FF_HERO_BUTTON), twin = Frame(2, FT_COMMANDBUTTON);
  Place(first, 0.6175f, 0.466f, 0.04f, 0.04f);
  Place(twin, 0.6175f, 0.466f, 0.04f, 0.04f);
  first.frame.onclick = "button one";
  twin.frame.onclick = "button two";  // the same sector: skipped
  first.frame.tex.index[0] = twin.frame.tex.index[0] = 1;
  first.frame.stat = 255;
  FrameSpec sprite = Frame(3, FT_SPRITE, FF_SPRITE_ON_TOP);
  sprite.frame.parent = 1;
  sprite.frame.tex.index[0] = 1;
  FrameSpec slot = Frame(4, FT_SIMPLEFRAME, FF_QUEUE_SLOT);
  Place(slot, 0.3f, 0.3f, 0.02f, 0.02f);
  gvn_test::StoreLayer(5, {first, twin, sprite, slot});
  SCR_GamepadBeginUIFrame();
  gvn_test::DrawLayer(5);
  const gamepad_radial_entry_t &entry = gamepad_radial[0][8];
  ASSERT_TRUE(entry.filled);
  EXPECT_STREQ(entry.command, "button one");
  EXPECT_STREQ(entry.frame.onclick, "button one");
  EXPECT_TRUE(entry.sprite_present);
  EXPECT_EQ(entry.sprite.number, 3u);
  EXPECT_FLOAT_EQ(entry.pixel_size, 32.0f);
  EXPECT_EQ(gamepad_nav_count, 2u);
  EXPECT_EQ(gamepad_hero_cell_count, 1u);
  EXPECT_EQ(gamepad_queue_cell_count, 1u);
  EXPECT_NEAR(gamepad_queue_cells[0].x, 0.31f, 1e-4);
  uint32_t filled = 0;
  for (const auto &page : gamepad_radial)
    for (const gamepad_radial_entry_t &e : page) filled += e.filled;
  EXPECT_EQ(filled, 1u);
}

}  // namespace
