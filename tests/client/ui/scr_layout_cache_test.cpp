// The layout cache: a layer drawn again with nothing changed is copied back,
// not laid out again; any change a rectangle reads (a text value, the host's
// new bytes, the window's size as a renderer measures it, a font) shows in
// the very next frame as a fresh layout would give it.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/client/ui/layout_fixture.h"

namespace {

using gvn_test::Anchor;
using gvn_test::Frame;
using gvn_test::FrameSpec;

class LayoutCache : public gvn_test::LayoutTest {
 protected:
  void SetUp() override {
    gvn_test::LayoutTest::SetUp();
    measure_ = re.MeasureText;
    drawable_ = re.DrawableSize;
  }
  void TearDown() override {
    re.MeasureText = measure_;
    re.DrawableSize = drawable_;
    CL_CanvasWindowChanged();
    gvn_test::LayoutTest::TearDown();
  }
  decltype(re.MeasureText) measure_;
  decltype(re.DrawableSize) drawable_;
};

// Every rectangle of the decoded layer, with the stored sizes, as bits.
std::string rects() {
  std::string out;
  for (uint32_t n = 0; n < SCR_NumFrames(); n++) {
    const ui_rect_t *r = SCR_LayoutRect(&frames[n]);
    float values[6] = {r->x, r->y, r->w, r->h, frames[n].size[0], frames[n].size[1]};
    out.append(reinterpret_cast<const char *>(values), sizeof(values));
  }
  return out;
}

std::string drawn(uint32_t layer) {
  SCR_LayoutLayer(layout_layers[layer], layer);
  return rects();
}

std::string fresh(uint32_t layer) {
  SCR_ClearLayer(layout_layers[layer], layer);
  return rects();
}

uint32_t measured;
decltype(re.MeasureText) real_measure;
ui_size_t counting_measure(const ui_text_t *text) {
  measured++;
  return real_measure(text);
}

// As a renderer whose glyphs are whole pixels and whose fonts differ in
// width: the size of a text follows the window's and the font's.
ui_size_t pixel_measure(const ui_text_t *text) {
  float pixel = 1.0f / static_cast<float>(CL_Canvas()->pixel_width ? CL_Canvas()->pixel_width : 1);
  float glyph = std::ceil(0.01f / pixel) * pixel * (text->font ? static_cast<float>(text->font) : 1.0f);
  size_t lines = 1;
  for (const char *c = text->text; *c; c++) lines += *c == '\n';
  return ui_size_t{glyph * static_cast<float>(strlen(text->text)), 0.016f * static_cast<float>(lines)};
}

// Another renderer, whose glyphs are twice as wide.
ui_size_t wide_measure(const ui_text_t *text) {
  ui_size_t size = pixel_measure(text);
  return ui_size_t{2.0f * size.w, size.h};
}

uint32_t window_w = 640, window_h = 480;
uint64_t window_size() { return uint64_t{window_w} | uint64_t{window_h} << 32; }

TEST_F(LayoutCache, ALayerDrawnAgainIsNotLaidOutAgain) {
  real_measure = re.MeasureText;
  re.MeasureText = counting_measure;
  gvn_test::StoreLayer(5, gvn_test::BoxedText(STAT_TEXT, "a line"));
  std::string first = drawn(5);
  ASSERT_GT(measured, 0u);
  measured = 0;
  std::string again = drawn(5);
  EXPECT_EQ(measured, 0u) << "texts measured again";
  EXPECT_EQ(again, first);
  EXPECT_EQ(again, fresh(5));
}

TEST_F(LayoutCache, WhatARectangleReadsShowsInTheNextFrame) {
  struct Case {
    const char *name;
    uint8_t stat;
    const char *text;
    std::function<void()> change;
  } cases[] = {
      {"a player stat its text shows", 7, "", [] { cl.playerstate.stats[7] = 1234567; }},
      {"the host's layer again, the same size", STAT_TEXT, "one line",
       [] { gvn_test::ParseLayout(gvn_test::LayoutMessage(5, gvn_test::BoxedText(STAT_TEXT, "one\nline"))); }},
      // As when the host's next layer is stored where the last one was:
      // the box moved, its texts the same.
      {"another layer in the same place", STAT_TEXT, "a line",
       [] {
         uint32_t length;
         memcpy(&length, layout_layers[5], 4);
         auto *bytes = const_cast<uint8_t *>(layout_layers[5]);
         const uint8_t left[4] = {ANCHOR_IN_USE | FPP_MIN, 0, 0xcc, 0x0c};  // 0.1 from the root's left
         auto *anchor = static_cast<uint8_t *>(memmem(bytes + 4, length, left, 4));
         ASSERT_NE(anchor, nullptr);
         anchor[3] = 0x19;
       }},
      {"the host's layer again, longer", STAT_TEXT, "line",
       [] { gvn_test::ParseLayout(gvn_test::LayoutMessage(5, gvn_test::BoxedText(STAT_TEXT, "a longer line"))); }},
      {"the window's size", STAT_TEXT, "a line",
       [] {
         window_w = 1000;
         window_h = 750;
         CL_CanvasWindowChanged();
       }},
      {"a font registered", STAT_TEXT, "a line", [] { cl.font_handles[3] = 2; }},
      {"another renderer", STAT_TEXT, "a line", [] { re.MeasureText = wide_measure; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    re.MeasureText = pixel_measure;
    window_w = 640;
    window_h = 480;
    re.DrawableSize = window_size;
    CL_CanvasWindowChanged();
    cl.font_handles[3] = 0;
    cl.playerstate.stats[7] = 5;
    gvn_test::StoreLayer(5, gvn_test::BoxedText(c.stat, c.text));
    std::string before = drawn(5);
    ASSERT_EQ(drawn(5), before);
    c.change();
    std::string after = drawn(5);
    EXPECT_NE(after, before) << "the change moves no rectangle";
    EXPECT_EQ(after, fresh(5));
    EXPECT_EQ(drawn(5), after);
  }
}

// A build queue numbered before the rows list its bar is: each drawing pass
// scrolls the list to the queue's progress before the rows are placed, and
// every frame the rows show as that pass places them.
TEST_F(LayoutCache, ABuildQueueThatScrollsARowsListScrollsItEveryFrame) {
  std::vector<FrameSpec> layout;
  FrameSpec queue = Frame(1, FT_BUILDQUEUE);
  gvn_test::Place(queue, 0.5f, 0.1f, 0.05f, 0.05f);
  ui_buildqueue_payload_t header{};
  header.bar_frame = 2;
  header.count = 1;
  ui_buildqueue_item_t item{};
  item.flags = BUILDQUEUE_FIXED_PROGRESS;
  item.progress = 1.0f;
  item.start_ms = 1;
  item.end_ms = 2;
  queue.payload.Put(0, &header, sizeof(header)).Put(sizeof(header), &item, sizeof(item));
  layout.push_back(queue);
  FrameSpec list = Frame(2, FT_LISTBOX);
  gvn_test::Place(list, 0.1f, 0.1f, 0.2f, 0.06f);
  list.payload.Resize(240).F32(60, 0.03f).Text(146, "FRAME_ROWS");
  layout.push_back(list);
  for (uint32_t n = 3; n <= 12; n++) {
    FrameSpec row = Frame(n, FT_BACKDROP);
    row.frame.parent = 2;
    row.frame.points.y[FPP_MIN] = Anchor(FPP_MIN, 255, -0.03f * static_cast<float>(n - 3));
    row.frame.size[0] = 0.2f;
    row.frame.size[1] = 0.03f;
    layout.push_back(row);
  }
  gvn_test::StoreLayer(5, layout);
  SCR_LayoutUpdateTooltip(layout_layers[5]);
  std::string scrolled = rects();
  // Scrolled to its end: the first row hidden, the last one shown.
  ASSERT_EQ(SCR_LayoutRect(&frames[3])->h, 0.0f);
  ASSERT_GT(SCR_LayoutRect(&frames[12])->h, 0.0f);
  for (int pass = 0; pass < 2; pass++) {
    gvn_test::DrawLayer(5);
    EXPECT_EQ(rects(), scrolled) << "pass " << pass;
  }
}

// The pointer moving over a drawn layer, as it does every frame: input
// finds the rectangles drawn, and lays nothing out again.
TEST_F(LayoutCache, APointerOverADrawnLayerFindsItLaidOut) {
  std::vector<FrameSpec> layout = gvn_test::BoxedText(STAT_TEXT, "a line");
  layout[2].frame.tooltip = "the footer";
  real_measure = re.MeasureText;
  re.MeasureText = counting_measure;
  gvn_test::StoreLayer(5, layout);
  gvn_test::DrawLayer(5);
  ui_rect_t footer = *SCR_LayoutRect(&frames[3]);
  measured = 0;
  // The test canvas is 800 pixels a unit.
  float x = (footer.x + footer.w / 2) * 800.0f, y = (footer.y + footer.h / 2) * 800.0f;
  for (int i = 0; i < 4; i++) {
    gvn_test::Pointer(LAYOUT_POINTER_MOTION, footer.x + footer.w / 2, footer.y + footer.h / 2);
    EXPECT_TRUE(SCR_LayoutHitTest(x, y));
    EXPECT_FALSE(SCR_LayoutHitTest(x, y + 0.1f * 800.0f));
  }
  EXPECT_EQ(measured, 0u) << "texts measured again";
}

}  // namespace
