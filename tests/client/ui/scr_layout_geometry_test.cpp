// Layout geometry: anchors and sizes to rectangles, derived sizes, fitted
// containers and inferred heights, rows lists, and layouts crafted to loop
// or to explode that still finish.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "tests/client/ui/layout_fixture.h"

namespace {

using gvn_test::Anchor;
using gvn_test::Frame;
using gvn_test::FrameSpec;
using gvn_test::Place;

class LayoutGeometry : public gvn_test::LayoutTest {};

ui_rect_t rect_of(uint32_t n) { return *SCR_LayoutRect(&frames[n]); }

#define EXPECT_RECT(r, ex, ey, ew, eh) \
  do {                                 \
    ui_rect_t got = (r);               \
    EXPECT_NEAR(got.x, ex, 1e-4);      \
    EXPECT_NEAR(got.y, ey, 1e-4);      \
    EXPECT_NEAR(got.w, ew, 1e-4);      \
    EXPECT_NEAR(got.h, eh, 1e-4);      \
  } while (0)

TEST_F(LayoutGeometry, AnchorsAndSizes) {
  FrameSpec box = Frame(1, FT_BACKDROP);
  Place(box, 0.1f, 0.2f, 0.3f, 0.1f);
  // Spans between its parent's edges with no width; starts at the min
  // anchor with one.
  FrameSpec span = Frame(2, FT_BACKDROP), sized = Frame(3, FT_BACKDROP);
  for (FrameSpec *f : {&span, &sized}) {
    f->frame.parent = 1;
    f->frame.points.x[FPP_MIN] = Anchor(FPP_MIN, 255, 0.01f);
    f->frame.points.x[FPP_MAX] = Anchor(FPP_MAX, 255, -0.01f);
    f->frame.points.y[FPP_MIN] = Anchor(FPP_MIN, 255, 0.0f);
  }
  sized.frame.size[0] = 0.05f;
  // Both y anchors and a height: the bottom sits on the bottom anchor.
  FrameSpec bottom = Frame(4, FT_BACKDROP);
  bottom.frame.parent = 1;
  bottom.frame.points.y[FPP_MIN] = Anchor(FPP_MIN, 255, 0.0f);
  bottom.frame.points.y[FPP_MAX] = Anchor(FPP_MAX, 255, 0.0f);
  bottom.frame.size[1] = 0.04f;
  // Centred on another frame; right-aligned to it.
  FrameSpec centred = Frame(5, FT_BACKDROP), right = Frame(6, FT_BACKDROP);
  centred.frame.points.x[FPP_MID] = Anchor(FPP_MID, 1, 0.0f);
  centred.frame.points.y[FPP_MID] = Anchor(FPP_MID, 1, 0.0f);
  centred.frame.size[0] = centred.frame.size[1] = 0.02f;
  right.frame.points.x[FPP_MAX] = Anchor(FPP_MAX, 1, 0.0f);
  right.frame.size[0] = 0.1f;
  // Full width; no anchors at all: the root's corner.
  FrameSpec wide = Frame(7, FT_BACKDROP, FF_FULL_WIDTH), loose = Frame(8, FT_BACKDROP);
  Place(wide, 0.3f, 0.3f, 0.1f, 0.1f);
  loose.frame.size[0] = loose.frame.size[1] = 0.01f;
  gvn_test::StoreLayer(5, {box, span, sized, bottom, centred, right, wide, loose});
  EXPECT_RECT(rect_of(1), 0.1f, 0.2f, 0.3f, 0.1f);
  EXPECT_RECT(rect_of(2), 0.11f, 0.2f, 0.28f, 0.0f);
  EXPECT_RECT(rect_of(3), 0.11f, 0.2f, 0.05f, 0.0f);
  EXPECT_RECT(rect_of(4), 0.0f, 0.26f, 0.0f, 0.04f);
  EXPECT_RECT(rect_of(5), 0.24f, 0.24f, 0.02f, 0.02f);
  EXPECT_RECT(rect_of(6), 0.3f, 0.0f, 0.1f, 0.0f);
  EXPECT_RECT(rect_of(7), 0.0f, 0.3f, CL_Canvas()->width, 0.1f);
  EXPECT_RECT(rect_of(8), 0.0f, 0.0f, 0.01f, 0.01f);
}

TEST_F(LayoutGeometry, DerivedSizes) {
  FrameSpec parent = Frame(1, FT_BACKDROP);
  Place(parent, 0.2f, 0.2f, 0.2f, 0.1f);
  // A command button with no size and no anchors takes its parent's rect.
  FrameSpec button = Frame(2, FT_COMMANDBUTTON);
  button.frame.parent = 1;
  // A text of width 0 and length 10 is ten blanks wide.
  FrameSpec text = Frame(3, FT_TEXT);
  text.frame.text = "hi";
  text.frame.textLength = 10;
  text.payload.Font(0, 0, 0, 0.016f);
  // A text sized to its content.
  FrameSpec fitted = Frame(4, FT_TEXT);
  fitted.frame.text = "abcd";
  fitted.payload.Font(0, 0, 0, 0.016f);
  gvn_test::StoreLayer(5, {parent, button, text, fitted});
  EXPECT_RECT(rect_of(2), 0.2f, 0.2f, 0.2f, 0.1f);
  ui_text_t blank{};
  blank.text = " ";
  blank.font_height = 0.016f;
  float blank_width = re.MeasureText(&blank).w;
  EXPECT_GT(blank_width, 0.0f);
  EXPECT_NEAR(rect_of(3).w, 10 * blank_width, 1e-4);
  EXPECT_NEAR(rect_of(4).w, 4 * blank_width, 1e-4) << "the stand-in font is fixed-width";
  EXPECT_NEAR(rect_of(4).h, 0.016f, 1e-4);
  EXPECT_NEAR(frames[4].size[0], 4 * blank_width, 1e-4) << "a derived size is stored back";
}

std::vector<FrameSpec> container_with_children() {
  FrameSpec box = Frame(1, FT_FRAME, FF_FIT_CONTENT);
  Place(box, 0.1f, 0.1f, 0.3f, 0.01f);
  box.frame.value = 0.02f;
  FrameSpec child = Frame(2, FT_BACKDROP);
  child.frame.parent = 1;
  child.frame.points.y[FPP_MIN] = Anchor(FPP_MIN, 255, -0.05f);
  child.frame.size[1] = 0.1f;
  FrameSpec chained = Frame(3, FT_BACKDROP);  // follows the top through its sibling
  chained.frame.parent = 1;
  chained.frame.points.y[FPP_MIN] = Anchor(FPP_MIN, 2, -0.1f);
  chained.frame.size[1] = 0.05f;
  FrameSpec below = Frame(4, FT_BACKDROP);  // anchored to the bottom: does not count
  below.frame.parent = 1;
  below.frame.points.y[FPP_MIN] = Anchor(FPP_MAX, 255, -0.5f);
  below.frame.size[1] = 0.05f;
  return {box, child, chained, below};
}

TEST_F(LayoutGeometry, ContainersGrowToChildrenBelowTheirTop) {
  gvn_test::StoreLayer(5, container_with_children());
  // Top 0.1; the chained child ends at 0.1 + 0.05 + 0.1 + 0.05 = 0.3.
  EXPECT_RECT(rect_of(1), 0.1f, 0.1f, 0.3f, 0.22f);
  EXPECT_NEAR(rect_of(3).y, 0.25f, 1e-4) << "children are placed again after the growth";
}

TEST_F(LayoutGeometry, BottomAnchoredFramesInferTheirHeight) {
  FrameSpec box = Frame(1, FT_FRAME);
  box.frame.points.y[FPP_MAX] = Anchor(FPP_MAX, 0, 0.0f);
  FrameSpec child = Frame(2, FT_BACKDROP);
  child.frame.parent = 1;
  child.frame.points.y[FPP_MIN] = Anchor(FPP_MIN, 255, -0.03f);
  child.frame.size[1] = 0.07f;
  gvn_test::StoreLayer(5, {box, child});
  EXPECT_NEAR(frames[1].size[1], 0.1f, 1e-5);
  EXPECT_NEAR(rect_of(1).y, 0.5f, 1e-4);
}

TEST_F(LayoutGeometry, RowsListsScrollWholeRows) {
  FrameSpec list = Frame(1, FT_LISTBOX);
  Place(list, 0.1f, 0.1f, 0.3f, 0.2f);
  list.payload.Resize(240).F32(60, 0.05f).Text(146, "FRAME_ROWS");
  list.frame.value = 0.5f;
  std::vector<FrameSpec> layout = {list};
  for (uint32_t i = 0; i < 10; i++) {
    FrameSpec row = Frame(2 + i, FT_BACKDROP);
    row.frame.parent = 1;
    row.frame.points.x[FPP_MIN] = Anchor(FPP_MIN, 255, 0.0f);
    row.frame.points.y[FPP_MIN] = Anchor(FPP_MIN, 255, -0.05f * i);
    row.frame.size[0] = 0.3f;
    row.frame.size[1] = 0.05f;
    layout.push_back(row);
  }
  FrameSpec bar = Frame(12, FT_SCROLLBAR);
  bar.frame.parent = 1;
  layout.push_back(bar);
  gvn_test::StoreLayer(5, layout);
  // 10 rows, room for 4, half way: rows 3..6 show, moved up by three rows.
  for (uint32_t i = 0; i < 10; i++) {
    SCOPED_TRACE(i);
    bool shown = i >= 3 && i <= 6;
    EXPECT_EQ(SCR_LayoutFrameRowsVisible(&frames[2 + i]), shown);
    ui_rect_t r = rect_of(2 + i);
    EXPECT_EQ(r.w > 0.0f, shown);
    if (shown) {
      EXPECT_NEAR(r.y, 0.1f + 0.05f * (i - 3.0f), 1e-4);
    }
  }
  EXPECT_TRUE(SCR_LayoutFrameRowsVisible(&frames[12])) << "a scroll bar is no row";
  EXPECT_EQ(SCR_LayoutListBoxMaxScroll(&frames[1]), 6u);
}

TEST_F(LayoutGeometry, TextAreasScrollByTheirText) {
  FrameSpec area = Frame(1, FT_TEXTAREA);
  Place(area, 0.1f, 0.1f, 0.2f, 0.1f);
  area.payload.Resize(8).F32(4, 0.01f);
  area.frame.text = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine";
  gvn_test::StoreLayer(5, {area});
  ui_rect_t view = SCR_LayoutTextAreaView(&frames[1], SCR_LayoutRect(&frames[1]));
  EXPECT_RECT(view, 0.11f, 0.11f, 0.18f, 0.08f);
  EXPECT_NEAR(SCR_LayoutTextAreaMaxScroll(&frames[1]), 9 * 0.016f - 0.08f, 1e-4);
}

// Two frames anchored to each other on both axes, a parent cycle, a frame
// anchored to itself, and container fitting over all of them.
std::vector<FrameSpec> anchor_cycles() {
  FrameSpec a = Frame(1, FT_FRAME, FF_FIT_CONTENT), b = Frame(2, FT_TEXT, FF_FIT_CONTENT), c = Frame(3, FT_FRAME);
  a.frame.points.x[FPP_MIN] = Anchor(FPP_MAX, 2, 0.01f);
  a.frame.points.y[FPP_MIN] = Anchor(FPP_MAX, 2, 0.01f);
  b.frame.points.x[FPP_MIN] = Anchor(FPP_MIN, 1, 0.01f);
  b.frame.points.y[FPP_MIN] = Anchor(FPP_MIN, 1, 0.01f);
  b.frame.parent = 3;
  c.frame.parent = 2;
  c.frame.points.y[FPP_MAX] = Anchor(FPP_MIN, 3, 0.0f);
  a.frame.parent = 1;
  return {a, b, c};
}

TEST_F(LayoutGeometry, CyclesOfAnchorsFinish) {
  gvn_test::StoreLayer(5, anchor_cycles());
  for (uint32_t n = 1; n <= 3; n++) {
    ui_rect_t r = rect_of(n);
    EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y)) << n;
  }
  EXPECT_FALSE(SCR_FollowsTop(&frames[1], 9, 0));
  scr_frame_abs_y(3);
}

ui_size_t (*real_measure)(const ui_text_t *);
uint32_t measured;
ui_size_t counting_measure(const ui_text_t *text) {
  measured++;
  return real_measure(text);
}

// Fit-content containers, each inside the last with a line of text at its
// top: every container grows, and what grows is read by nothing placed
// yet, so each text is measured a bounded number of times (not once for
// every container that grows) and the outermost encloses them all.
std::vector<FrameSpec> fitted_chain_with_lines(uint32_t depth) {
  std::vector<FrameSpec> layout;
  for (uint32_t n = 1; n <= depth; n++) {
    FrameSpec box = Frame(2 * n - 1, FT_FRAME, FF_FIT_CONTENT);
    box.frame.parent = static_cast<uint16_t>(n == 1 ? 0 : 2 * n - 3);
    box.frame.points.x[FPP_MIN] = Anchor(FPP_MIN, 255, 0.0002f);
    box.frame.points.y[FPP_MIN] = Anchor(FPP_MIN, 255, -0.001f);
    box.frame.size[0] = 0.5f;
    box.frame.size[1] = 0.001f;
    FrameSpec line = Frame(2 * n, FT_TEXT);
    line.frame.parent = static_cast<uint16_t>(2 * n - 1);
    line.frame.text = "a line";
    line.payload.Font(0, 0, 0, 0.016f);
    line.frame.points.y[FPP_MIN] = Anchor(FPP_MIN, 255, 0.0f);
    layout.push_back(box);
    layout.push_back(line);
  }
  return layout;
}

TEST_F(LayoutGeometry, AChainOfFittedContainersLaysOutOnce) {
  constexpr uint32_t depth = 400;
  std::vector<FrameSpec> layout = fitted_chain_with_lines(depth);
  real_measure = re.MeasureText;
  re.MeasureText = counting_measure;
  measured = 0;
  gvn_test::StoreLayer(5, layout);
  for (uint32_t n = 1; n <= 2 * depth; n++) SCR_LayoutRect(&frames[n]);
  re.MeasureText = real_measure;
  EXPECT_LT(measured, 8 * depth);
  // Each level is 0.001 below the last; the deepest line is 0.016 high.
  ui_rect_t outer = rect_of(1), inner = rect_of(2 * depth);
  EXPECT_NEAR(outer.y + outer.h, inner.y + inner.h, 1e-4);
  EXPECT_GT(rect_of(2 * depth - 1).h, 0.015f);
}

// The same chain with a footer in every container, a line of text anchored
// to the container's bottom (hung below it, or inside along its bottom
// edge): each container's growth moves a footer already placed, yet each
// text is still measured a bounded number of times, and each footer ends
// on its container's last bottom.
std::vector<FrameSpec> chain_with_text_footers(uint32_t depth, bool inside) {
  std::vector<FrameSpec> layout;
  for (uint32_t n = 1; n <= depth; n++) {
    uint32_t box = 2 * n - 1;
    FrameSpec f = Frame(box, FT_FRAME, FF_FIT_CONTENT);
    f.frame.parent = static_cast<uint16_t>(n == 1 ? 0 : box - 2);
    f.frame.points.x[FPP_MIN] = Anchor(FPP_MIN, 255, 0.0002f);
    f.frame.points.y[FPP_MIN] = Anchor(FPP_MIN, 255, -0.0005f);
    f.frame.size[0] = 0.5f;
    f.frame.size[1] = 0.001f;
    f.frame.value = 0.0005f;
    FrameSpec footer = Frame(box + 1, FT_TEXT);
    footer.frame.parent = static_cast<uint16_t>(box);
    footer.frame.text = "a footer";
    footer.payload.Font(0, 0, 0, 0.002f);
    footer.frame.points.y[inside ? FPP_MAX : FPP_MIN] = Anchor(FPP_MAX, 255, inside ? 0.0002f : -0.0002f);
    layout.push_back(f);
    layout.push_back(footer);
  }
  return layout;
}

TEST_F(LayoutGeometry, AChainOfContainersWithFootersLaysOutOnce) {
  constexpr uint32_t depth = 400;
  for (bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "footers inside" : "footers below");
    gvn_test::StoreLayer(5, chain_with_text_footers(depth, inside));
    real_measure = re.MeasureText;
    re.MeasureText = counting_measure;
    measured = 0;
    for (uint32_t n = 1; n <= 2 * depth; n++) SCR_LayoutRect(&frames[n]);
    re.MeasureText = real_measure;
    EXPECT_LT(measured, 8 * depth);
    // Every footer moved with its container's last growth; the outermost
    // grew to the deepest container.
    for (uint32_t n = 1; n <= depth; n++) {
      ui_rect_t box = rect_of(2 * n - 1), footer = rect_of(2 * n);
      ASSERT_NEAR(inside ? footer.y + footer.h : footer.y, box.y + box.h + (inside ? -0.0002f : 0.0002f), 5e-5f) << n;
    }
    ui_rect_t outer = rect_of(1), deepest = rect_of(2 * depth - 1);
    EXPECT_GT(outer.y + outer.h, deepest.y + deepest.h);
  }
}

// 1023 frames, each anchored on two y points to the two frames before it
// and each fitted to its content: walked without memos, the follow test
// alone would branch two ways a step for a thousand steps.
std::vector<FrameSpec> crafted_two_anchor_chain() {
  std::vector<FrameSpec> layout;
  for (uint32_t n = 1; n < MAX_UI_FRAMES; n++) {
    FrameSpec f = Frame(n, n % 2 ? FT_FRAME : FT_SIMPLEFRAME, FF_FIT_CONTENT);
    f.frame.parent = static_cast<uint16_t>(n - 1);
    f.frame.points.y[FPP_MIN] = Anchor(FPP_MIN, static_cast<uint8_t>(n > 1 ? (n - 1) % 255 : 0), -0.001f);
    f.frame.points.y[FPP_MID] = Anchor(FPP_MIN, static_cast<uint8_t>(n > 2 ? (n - 2) % 255 : 0), -0.001f);
    f.frame.points.x[FPP_MIN] = Anchor(FPP_MAX, static_cast<uint8_t>((n * 7) % 255), 1.0f);
    f.frame.size[0] = 1e30f;
    f.frame.size[1] = n % 3 ? 0.0f : -1e30f;
    f.frame.value = n % 5 ? 1e30f : -1e30f;
    layout.push_back(f);
  }
  return layout;
}

TEST_F(LayoutGeometry, CraftedLayoutsDecodeInBoundedWork) {
  std::vector<FrameSpec> layout = crafted_two_anchor_chain();
  gvn_test::StoreLayer(5, layout);
  EXPECT_EQ(SCR_NumFrames(), MAX_UI_FRAMES);
  for (uint32_t n = 1; n < MAX_UI_FRAMES; n++) SCR_LayoutRect(&frames[n]);
  gvn_test::DrawLayer(5);
  SCR_LayoutHitTest(100, 100);
}

// A parent chain 1023 deep under a list box: the rows walk, the decode and
// the drawing all stay within the chain's length.
std::vector<FrameSpec> deep_branch_under_rows() {
  std::vector<FrameSpec> layout;
  FrameSpec list = Frame(1, FT_LISTBOX);
  list.payload.Resize(240).F32(60, 1e-30f).Text(146, "FRAME_ROWS");
  list.frame.value = 1e30f;
  layout.push_back(list);
  for (uint32_t n = 2; n < MAX_UI_FRAMES; n++) {
    FrameSpec f = Frame(n, n % 4 ? FT_BACKDROP : FT_TEXT);
    f.frame.parent = static_cast<uint16_t>(n == 2 ? 1 : n - 1);
    f.frame.points.x[FPP_MIN] = Anchor(FPP_MAX, 255, 1.0f);
    f.frame.points.y[FPP_MIN] = Anchor(FPP_MAX, 255, -1.0f);
    f.frame.size[0] = 3e38f;
    f.frame.textLength = 65535;
    f.frame.text = "x";
    layout.push_back(f);
  }
  // Parents far outside the store read as the root.
  FrameSpec stray = Frame(5, FT_COMMANDBUTTON);
  stray.frame.parent = 60000;
  layout[4] = stray;
  return layout;
}

TEST_F(LayoutGeometry, DeepBranchesAndHugeNumbers) {
  gvn_test::StoreLayer(5, deep_branch_under_rows());
  for (uint32_t n = 1; n < MAX_UI_FRAMES; n++) SCR_LayoutRect(&frames[n]);
  EXPECT_RECT(rect_of(5), runtimes[0].rect.x, runtimes[0].rect.y, runtimes[0].rect.w, runtimes[0].rect.h);
  gvn_test::DrawLayer(5);
}

// The rectangles of varied layouts, bit for bit, against those recorded
// in golden/layout_rects.txt (GVN_UPDATE_GOLDEN=1 writes them again): the
// layout engine may get faster, never different.

FrameSpec at_parent(uint32_t number, uint32_t type, uint32_t flags, uint16_t parent, float dx, float dy) {
  FrameSpec f = Frame(number, type, flags);
  f.frame.parent = parent;
  f.frame.points.x[FPP_MIN] = Anchor(FPP_MIN, 255, dx);
  f.frame.points.y[FPP_MIN] = Anchor(FPP_MIN, 255, -dy);
  return f;
}

std::vector<FrameSpec> flat_grid(uint32_t count) {
  std::vector<FrameSpec> layout;
  for (uint32_t n = 1; n < count; n++) {
    FrameSpec f = Frame(n, FT_BACKDROP);
    Place(f, 0.02f * static_cast<float>(n % 32), 0.015f * static_cast<float>(n / 32), 0.02f, 0.015f);
    layout.push_back(f);
  }
  return layout;
}

// Containers each inside the last, a box at the bottom; `spacing` pads
// every container.
std::vector<FrameSpec> fitted_chain(uint32_t count, float spacing) {
  std::vector<FrameSpec> layout;
  for (uint32_t n = 1; n + 1 < count; n++) {
    FrameSpec f = at_parent(n, FT_FRAME, FF_FIT_CONTENT, static_cast<uint16_t>(n - 1), 0.0002f, 0.0002f);
    f.frame.size[0] = 0.5f;
    f.frame.size[1] = 0.001f;
    f.frame.value = spacing;
    layout.push_back(f);
  }
  FrameSpec box = at_parent(count - 1, FT_BACKDROP, 0, static_cast<uint16_t>(count - 2), 0.0f, 0.001f);
  box.frame.size[0] = box.frame.size[1] = 0.05f;
  layout.push_back(box);
  return layout;
}

// A chain whose every container also holds a footer hung from its bottom.
std::vector<FrameSpec> chain_with_footers(uint32_t depth) {
  std::vector<FrameSpec> layout;
  for (uint32_t n = 1; n <= depth; n++) {
    uint32_t box = 2 * n - 1;
    FrameSpec f = at_parent(box, FT_FRAME, FF_FIT_CONTENT, static_cast<uint16_t>(n == 1 ? 0 : box - 2), 0.0002f, 0.0005f);
    f.frame.size[0] = 0.5f;
    f.frame.size[1] = 0.001f;
    f.frame.value = 0.0005f;
    FrameSpec footer = Frame(box + 1, FT_BACKDROP);
    footer.frame.parent = static_cast<uint16_t>(box);
    footer.frame.points.y[FPP_MIN] = Anchor(FPP_MAX, 255, -0.0002f);
    footer.frame.size[0] = footer.frame.size[1] = 0.002f;
    layout.push_back(f);
    layout.push_back(footer);
  }
  return layout;
}

// A spaced chain with a frame that reads itself beside it, and a pair of
// frames reading each other inside it.
std::vector<FrameSpec> chain_beside_loops() {
  std::vector<FrameSpec> layout = fitted_chain(240, 0.001f);
  FrameSpec self = Frame(240, FT_BACKDROP);
  self.frame.points.y[FPP_MIN] = Anchor(FPP_MAX, 240, -0.01f);
  self.frame.size[0] = self.frame.size[1] = 0.02f;
  FrameSpec inside = at_parent(241, FT_BACKDROP, 0, 200, 0.0f, 0.01f);
  inside.frame.points.x[FPP_MIN] = Anchor(FPP_MAX, 242, 0.0f);
  inside.frame.size[0] = inside.frame.size[1] = 0.03f;
  FrameSpec back = at_parent(242, FT_BACKDROP, 0, 241, 0.01f, 0.0f);
  back.frame.size[0] = back.frame.size[1] = 0.01f;
  layout.push_back(self);
  layout.push_back(inside);
  layout.push_back(back);
  return layout;
}

// Containers that grow upwards (anchored by the bottom), that are read by
// their bottom before they grow, that hold command buttons and bars sized
// from them, texts, centred and full-width frames, and a list box.
std::vector<FrameSpec> mixed_containers() {
  std::vector<FrameSpec> l;
  FrameSpec up = Frame(1, FT_FRAME, FF_FIT_CONTENT);
  up.frame.points.x[FPP_MIN] = Anchor(FPP_MIN, 0, 0.05f);
  up.frame.points.y[FPP_MAX] = Anchor(FPP_MAX, 0, 0.02f);
  up.frame.size[0] = 0.3f;
  up.frame.value = 0.01f;
  l.push_back(up);
  FrameSpec t = at_parent(2, FT_TEXT, 0, 1, 0.01f, 0.01f);
  t.frame.text = "grows upwards";
  t.payload.Font(0, 0, 0, 0.016f);
  l.push_back(t);
  FrameSpec outer = Frame(3, FT_FRAME, FF_FIT_CONTENT);
  Place(outer, 0.4f, 0.1f, 0.3f, 0.01f);
  l.push_back(outer);
  FrameSpec inner = at_parent(4, FT_FRAME, FF_FIT_CONTENT, 3, 0.01f, 0.01f);
  inner.frame.size[0] = 0.2f;
  inner.frame.size[1] = 0.01f;
  inner.frame.value = 0.005f;
  l.push_back(inner);
  FrameSpec on_bottom = Frame(5, FT_BACKDROP);  // follows 3 through 4, reads 4's bottom
  on_bottom.frame.parent = 3;
  on_bottom.frame.points.y[FPP_MIN] = Anchor(FPP_MAX, 4, -0.01f);
  on_bottom.frame.points.x[FPP_MID] = Anchor(FPP_MID, 4, 0.0f);
  on_bottom.frame.size[0] = 0.05f;
  on_bottom.frame.size[1] = 0.03f;
  l.push_back(on_bottom);
  FrameSpec button = at_parent(6, FT_COMMANDBUTTON, 0, 4, 0.0f, 0.02f);
  button.frame.size[0] = 0.04f;
  l.push_back(button);
  FrameSpec bar = Frame(7, FT_SIMPLESTATUSBAR);
  bar.frame.parent = 4;
  l.push_back(bar);
  FrameSpec line = at_parent(8, FT_TEXT, FF_FIT_CONTENT, 4, 0.0f, 0.05f);
  line.frame.text = "a text wrapped inside its width";
  line.payload.Font(0, 0, 0, 0.016f);
  line.frame.size[0] = 0.1f;
  line.frame.size[1] = 0.016f;
  l.push_back(line);
  FrameSpec wide = at_parent(9, FT_BACKDROP, FF_FULL_WIDTH, 4, 0.0f, 0.09f);
  wide.frame.size[1] = 0.01f;
  l.push_back(wide);
  FrameSpec two = Frame(10, FT_BACKDROP);  // two y anchors to different frames
  two.frame.parent = 3;
  two.frame.points.y[FPP_MIN] = Anchor(FPP_MIN, 4, -0.02f);
  two.frame.points.y[FPP_MID] = Anchor(FPP_MIN, 255, -0.2f);
  two.frame.size[1] = 0.02f;
  l.push_back(two);
  FrameSpec list = Frame(11, FT_LISTBOX, FF_FIT_CONTENT);
  Place(list, 0.1f, 0.5f, 0.2f, 0.02f);
  l.push_back(list);
  for (uint32_t i = 0; i < 3; i++) {
    FrameSpec item = at_parent(12 + i, FT_BACKDROP, 0, 11, 0.0f, 0.03f * static_cast<float>(i));
    item.frame.size[0] = 0.2f;
    item.frame.size[1] = 0.03f;
    l.push_back(item);
  }
  FrameSpec fixed = Frame(15, FT_FRAME, FF_FIT_CONTENT);  // both y anchors: not fitted
  fixed.frame.points.y[FPP_MIN] = Anchor(FPP_MIN, 0, -0.7f);
  fixed.frame.points.y[FPP_MAX] = Anchor(FPP_MIN, 0, -0.8f);
  l.push_back(fixed);
  l.push_back(at_parent(16, FT_BACKDROP, 0, 15, 0.0f, 0.3f));
  l.back().frame.size[1] = 0.1f;
  return l;
}

// A fitted container holding a rows list whose rows are fitted containers
// with texts, scrolled half way, and a scroll bar.
std::vector<FrameSpec> fitted_rows() {
  std::vector<FrameSpec> l;
  FrameSpec box = Frame(1, FT_FRAME, FF_FIT_CONTENT);
  Place(box, 0.1f, 0.1f, 0.4f, 0.01f);
  box.frame.value = 0.01f;
  l.push_back(box);
  FrameSpec list = at_parent(2, FT_LISTBOX, 0, 1, 0.01f, 0.01f);
  list.frame.size[0] = 0.3f;
  list.frame.size[1] = 0.2f;
  list.payload.Resize(240).F32(60, 0.05f).Text(146, "FRAME_ROWS");
  list.frame.value = 0.5f;
  l.push_back(list);
  for (uint32_t i = 0; i < 8; i++) {
    uint32_t row = 3 + 2 * i;
    FrameSpec r = at_parent(row, FT_FRAME, FF_FIT_CONTENT, 2, 0.0f, 0.05f * static_cast<float>(i));
    r.frame.size[0] = 0.3f;
    r.frame.size[1] = 0.01f;
    r.frame.value = 0.002f * static_cast<float>(i);
    l.push_back(r);
    FrameSpec t = at_parent(row + 1, FT_TEXT, 0, static_cast<uint16_t>(row), 0.005f, 0.005f);
    t.frame.text = i % 2 ? "odd row" : "even\nrow";
    t.payload.Font(0, 0, 0, 0.016f);
    l.push_back(t);
  }
  FrameSpec bar = at_parent(19, FT_SCROLLBAR, 0, 2, 0.28f, 0.0f);
  bar.frame.size[0] = 0.02f;
  bar.frame.size[1] = 0.2f;
  l.push_back(bar);
  return l;
}

// Frames of many kinds with random parents, anchors and sizes; `ordered`
// keeps every parent and relative frame below the frame's own number.
std::vector<FrameSpec> random_layout(uint32_t count, uint32_t seed, bool ordered) {
  uint32_t state = seed;
  auto next = [&](uint32_t below) {
    state = state * 1664525u + 1013904223u;
    return below ? (state >> 8) % below : 0u;
  };
  auto unit = [&]() { return static_cast<float>(next(1000)) / 1000.0f; };
  static const uint32_t types[] = {FT_BACKDROP, FT_FRAME,   FT_FRAME,         FT_SIMPLEFRAME, FT_TEXT,
                                   FT_FRAME,    FT_LISTBOX, FT_COMMANDBUTTON, FT_SIMPLESTATUSBAR, FT_SCROLLBAR};
  std::vector<FrameSpec> l;
  for (uint32_t n = 1; n < count; n++) {
    uint32_t type = types[next(10)];
    uint32_t flags = (next(10) < 5 ? FF_FIT_CONTENT : 0) | (next(40) == 0 ? FF_FULL_WIDTH : 0);
    FrameSpec f = Frame(n, type, flags);
    f.frame.parent = static_cast<uint16_t>(ordered ? next(n) : next(count));
    if (next(3) == 0) f.frame.parent = static_cast<uint16_t>(n - 1);
    for (int axis = 0; axis < 2; axis++)
      for (int point = 0; point < 3; point++) {
        if (next(point == FPP_MIN ? 4 : 6) != 0) continue;
        uint32_t relative = next(2) ? 255 : ordered ? next(n) : next(count);
        f.frame.points.x[point] = Anchor(static_cast<uint8_t>(next(3)), static_cast<uint8_t>(relative), 0.1f * unit() - 0.03f);
        if (axis) f.frame.points.y[point] = f.frame.points.x[point], f.frame.points.x[point] = ui_anchor_t{};
      }
    f.frame.size[0] = next(3) ? 0.2f * unit() : 0.0f;
    f.frame.size[1] = next(3) ? 0.1f * unit() : 0.0f;
    f.frame.value = next(2) ? 0.02f * unit() : 0.0f;
    if (type == FT_TEXT) {
      f.frame.text = next(2) ? "some text" : "two\nlines";
      f.payload.Font(0, 0, 0, 0.016f);
      f.frame.textLength = static_cast<uint16_t>(next(3) ? 0 : 5);
    }
    if (type == FT_LISTBOX && next(2)) {
      f.payload.Resize(240).F32(60, 0.03f).Text(146, "FRAME_ROWS");
      f.frame.value = unit();
    }
    l.push_back(f);
  }
  return l;
}

// Every frame's rectangle and stored size as bits, asked for in number
// order as the drawers do; long layouts as one digest per 64 frames.
std::string recorded_rects(const char *name) {
  std::string out;
  uint64_t digest = 1469598103934665603ull;
  for (uint32_t n = 0; n < SCR_NumFrames(); n++) {
    ui_rect_t r = rect_of(n);
    float values[6] = {r.x, r.y, r.w, r.h, frames[n].size[0], frames[n].size[1]};
    uint32_t bits[6];
    memcpy(bits, values, sizeof(bits));
    char line[128];
    snprintf(line, sizeof(line), "%s %u %08x %08x %08x %08x %08x %08x\n", name, n, bits[0], bits[1], bits[2], bits[3],
             bits[4], bits[5]);
    if (SCR_NumFrames() <= 300) {
      out += line;
      continue;
    }
    for (const char *c = line; *c; c++) digest = (digest ^ static_cast<uint8_t>(*c)) * 1099511628211ull;
    if (n % 64 == 63 || n + 1 == SCR_NumFrames()) {
      snprintf(line, sizeof(line), "%s %u..%u %016llx\n", name, n - n % 64, n, static_cast<unsigned long long>(digest));
      out += line;
    }
  }
  return out;
}

TEST_F(LayoutGeometry, RectanglesStayAsRecorded) {
  struct Case {
    std::string name;
    std::vector<FrameSpec> layout;
  };
  std::vector<Case> cases = {
      {"flat", flat_grid(200)},
      {"chain", fitted_chain(200, 0.0f)},
      {"spaced_chain", fitted_chain(120, 0.003f)},
      {"long_chain", fitted_chain(1024, 0.0f)},
      {"lines_chain", fitted_chain_with_lines(60)},
      {"children", container_with_children()},
      {"chain_beside_loops", chain_beside_loops()},
      {"chain_with_footers", chain_with_footers(120)},
      {"mixed", mixed_containers()},
      {"fitted_rows", fitted_rows()},
      {"cycles", anchor_cycles()},
      {"crafted", crafted_two_anchor_chain()},
      {"deep_rows", deep_branch_under_rows()},
  };
  for (uint32_t seed = 1; seed <= 6; seed++)
    for (bool ordered : {true, false})
      cases.push_back({(ordered ? "random_ordered_" : "random_free_") + std::to_string(seed),
                       random_layout(seed % 2 ? 120 : 500, seed, ordered)});
  std::string recorded;
  for (Case &c : cases) {
    gvn_test::StoreLayer(5, c.layout);
    recorded += recorded_rects(c.name.c_str());
  }
  std::string golden = gvn_test::Golden("layout_rects.txt", recorded);
  ASSERT_FALSE(golden.empty()) << "no recorded rectangles";
  std::istringstream want(golden), got(recorded);
  std::string want_line, got_line;
  while (std::getline(want, want_line)) {
    ASSERT_TRUE(std::getline(got, got_line)) << "missing: " << want_line;
    ASSERT_EQ(got_line, want_line);
  }
  EXPECT_FALSE(std::getline(got, got_line)) << "more than recorded: " << got_line;
  // The screen update lays a layer out in one pass and copies it back in
  // the frames after: both give the same rectangles.
  for (bool again : {false, true}) {
    SCOPED_TRACE(again ? "drawn again" : "drawn");
    std::string drawn;
    for (Case &c : cases) {
      gvn_test::StoreLayer(5, c.layout);
      SCR_LayoutLayer(layout_layers[5], 5);
      if (again) SCR_LayoutLayer(layout_layers[5], 5);
      drawn += recorded_rects(c.name.c_str());
    }
    EXPECT_TRUE(drawn == recorded) << "the drawn rectangles differ from the recorded ones";
  }
}

}  // namespace
