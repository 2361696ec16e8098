// Layout input: pointer and key event sequences and the command texts they
// send, held "+" commands and every way they end, modal and hidden layers,
// the chat layer, and the hit test.
#include <functional>

#include "client/input/keys.h"
#include "common/core/cmd.h"
#include "tests/client/ui/layout_fixture.h"

namespace {

using gvn_test::Frame;
using gvn_test::FrameSpec;
using gvn_test::Place;
using gvn_test::Pointer;
using gvn_test::SentCommands;
using Commands = std::vector<std::string>;

class LayoutInput : public gvn_test::LayoutTest {
 protected:
  // Two command buttons side by side, a tooltip-only texture and a
  // selection grid.
  void SetUp() override {
    LayoutTest::SetUp();
    FrameSpec first = Frame(1, FT_COMMANDBUTTON), second = Frame(2, FT_COMMANDBUTTON);
    Place(first, 0.1f, 0.1f, 0.05f, 0.05f);
    Place(second, 0.2f, 0.1f, 0.05f, 0.05f);
    first.frame.onclick = "+attack";
    second.frame.onclick = "move";
    second.frame.text = "explain move";
    second.frame.hotkey = 'm';
    FrameSpec tip = Frame(3, FT_TEXTURE);
    Place(tip, 0.3f, 0.1f, 0.05f, 0.05f);
    tip.frame.tooltip = "only a tooltip";
    FrameSpec grid = Frame(4, FT_MULTISELECT);
    Place(grid, 0.1f, 0.3f, 0.04f, 0.04f);
    grid.payload.F32(8, 0.05f).F32(12, 0.05f).U16(16, 2).U16(18, 3);
    for (uint16_t i = 0; i < 3; i++) grid.payload.U16(20 + 6 * i, 1).U16(22 + 6 * i, static_cast<uint16_t>(40 + i));
    grid.payload.U16(22 + 6 * 1, 0).Resize(20 + 3 * 6);  // an empty cell
    layout = {first, second, tip, grid};
    gvn_test::StoreLayer(5, layout);
  }
  std::vector<FrameSpec> layout;
};

struct Step {
  int32_t kind;
  float x, y;
  int32_t button;
  bool shift;
};
constexpr float B1 = 0.12f, B2 = 0.22f, TIP = 0.32f, Y = 0.12f, OUT = 0.6f;

struct SequenceCase {
  const char *name;
  std::vector<Step> steps;
  Commands sent;
  std::function<void()> prepare;
};

TEST_F(LayoutInput, EventSequencesSendTheirCommands) {
  const uint32_t Q = FF_QUEUEABLE;
  const SequenceCase cases[] = {
      {"a click", {{1, B2, Y, 1, false}, {2, B2, Y, 1, false}}, {"move"}, nullptr},
      {"a shift-click without the queueable flag", {{1, B2, Y, 1, true}, {2, B2, Y, 1, true}}, {"move"}, nullptr},
      {"a shift-click on a queueable frame",
       {{1, B2, Y, 1, true}, {2, B2, Y, 1, true}},
       {"move queue"},
       [&] {
         layout[1].frame.flagsvalue |= Q;
         gvn_test::StoreLayer(5, layout);
       }},
      {"press on one frame, release on another", {{1, B2, Y, 1, false}, {2, TIP, Y, 1, false}}, {}, nullptr},
      {"a release without a press", {{2, B2, Y, 1, false}}, {}, nullptr},
      {"a held + command, released on its frame",
       {{1, B1, Y, 1, false}, {2, B1, Y, 1, false}},
       {"+attack", "-attack"},
       nullptr},
      {"a held + command, released anywhere",
       {{1, B1, Y, 1, false}, {0, OUT, OUT, 0, false}, {2, OUT, OUT, 1, false}},
       {"+attack", "-attack"},
       nullptr},
      {"presses while held send nothing",
       {{1, B1, Y, 1, false}, {1, B2, Y, 1, false}, {2, B2, Y, 1, false}},
       {"+attack", "-attack"},
       nullptr},
      {"a tooltip-only frame", {{1, TIP, Y, 1, false}, {2, TIP, Y, 1, false}}, {}, nullptr},
      {"a right click sends the text", {{1, B2, Y, 3, false}, {2, B2, Y, 3, false}}, {"explain move"}, nullptr},
      {"a right click without text", {{1, B1, Y, 3, false}, {2, B1, Y, 3, false}}, {}, nullptr},
      {"a right press ended elsewhere", {{1, B2, Y, 3, false}, {2, B1, Y, 3, false}}, {}, nullptr},
      {"a selection cell", {{1, 0.12f, 0.32f, 1, false}, {2, 0.12f, 0.32f, 1, false}}, {"focus 40"}, nullptr},
      {"an empty selection cell", {{1, 0.17f, 0.32f, 1, false}, {2, 0.17f, 0.32f, 1, false}}, {}, nullptr},
      {"the next row of the grid", {{1, 0.12f, 0.37f, 1, false}, {2, 0.12f, 0.37f, 1, false}}, {"focus 42"}, nullptr},
      {"a click command that may not be clicked",
       {{1, B2, Y, 1, false}, {2, B2, Y, 1, false}},
       {},
       [&] {
         layout[1].frame.flagsvalue |= FF_NO_CLICK;
         gvn_test::StoreLayer(5, layout);
       }},
  };
  for (const SequenceCase &c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.prepare) c.prepare();
    for (const Step &step : c.steps) Pointer(step.kind, step.x, step.y, step.button, step.shift);
    EXPECT_EQ(SentCommands(), c.sent);
    EXPECT_EQ(layout_held_command[0], 0);
    CL_ClearState();
  }
}

TEST_F(LayoutInput, AHeldCommandEndsOnEveryWayOut) {
  const std::pair<const char *, std::function<void()>> ends[] = {
      {"the event pump's left release, taken by a window", [] { SCR_LayoutReleaseHeldCommand(); }},
      {"focus loss", [] { SCR_LayoutFocusLost(); }},
  };
  for (const auto &[name, end] : ends) {
    SCOPED_TRACE(name);
    Pointer(LAYOUT_POINTER_PRESS, B1, Y);
    end();
    EXPECT_EQ(SentCommands(), (Commands{"+attack", "-attack"}));
    // The layout's own release after it: no second "-", and no click.
    Pointer(LAYOUT_POINTER_RELEASE, B1, Y);
    EXPECT_EQ(SentCommands(), Commands{});
  }
  Pointer(LAYOUT_POINTER_PRESS, B1, Y);
  SentCommands();
  CL_ClearState();
  EXPECT_EQ(layout_held_command[0], 0) << "the state that held it is gone";
}

TEST_F(LayoutInput, FormattingOnClickTexts) {
  std::string open90 = "x {" + std::string(90, 'a');
  struct FormatCase {
    const char *in;
    std::string out;
  };
  const FormatCase cases[] = {
      {"build {unit} {x}", "build 0 0"},
      {"{}", "0"},
      {"a {b", "a {b"},
      {"tail {", "tail {"},
      {"nested {{a}}", "nested 0}"},
      {open90.c_str(), open90.substr(0, 127)},
  };
  for (const FormatCase &c : cases) {
    char out[LAYOUT_COMMAND_SIZE];
    SCR_LayoutFormatOnClickCommand(c.in, out);
    EXPECT_EQ(std::string(out), c.out) << c.in;
  }
  // A placeholder closing 80 characters on still counts; 81 does not.
  std::string at80 = "{" + std::string(79, 'a') + "}!", at81 = "{" + std::string(80, 'a') + "}";
  char out[LAYOUT_COMMAND_SIZE];
  SCR_LayoutFormatOnClickCommand(at80.c_str(), out);
  EXPECT_STREQ(out, "0!");
  SCR_LayoutFormatOnClickCommand(at81.c_str(), out);
  EXPECT_EQ(std::string(out), at81);
  // " queue" is cut to what fits.
  std::string long_command(125, 'c');
  FrameSpec full = Frame(1, FT_COMMANDBUTTON, FF_QUEUEABLE);
  Place(full, 0.1f, 0.1f, 0.05f, 0.05f);
  full.frame.onclick = long_command.c_str();
  gvn_test::StoreLayer(5, {full});
  Pointer(LAYOUT_POINTER_PRESS, B1, Y, 1, true);
  Pointer(LAYOUT_POINTER_RELEASE, B1, Y, 1, true);
  EXPECT_EQ(SentCommands(), Commands{long_command + " q"});
}

TEST_F(LayoutInput, Hotkeys) {
  FrameSpec cancel = Frame(5, FT_COMMANDBUTTON);
  cancel.frame.onclick = "button CmdCancel";
  layout.push_back(cancel);
  layout[1].frame.flagsvalue |= FF_QUEUEABLE;
  gvn_test::StoreLayer(5, layout);
  EXPECT_TRUE(SCR_LayoutKeyEvent('M', false));
  EXPECT_TRUE(SCR_LayoutKeyEvent('m', true));
  EXPECT_TRUE(SCR_LayoutKeyEvent(27, false)) << "Escape fires Cancel without a hotkey";
  EXPECT_FALSE(SCR_LayoutKeyEvent('x', false));
  EXPECT_FALSE(SCR_LayoutKeyEvent(100000, false));
  EXPECT_EQ(SentCommands(), (Commands{"move", "move queue", "button CmdCancel"}));
}

// A hotkey's "+" command ends with the release of its key, as the button's
// own release ends it: through the key bindings (the key has none), and on
// focus loss.
TEST_F(LayoutInput, AHotkeysHeldCommandEndsWithItsKey) {
  FrameSpec halt = Frame(5, FT_COMMANDBUTTON);
  halt.frame.onclick = "+halt";
  halt.frame.hotkey = 'H';
  halt.frame.flagsvalue |= FF_QUEUEABLE;
  layout.push_back(halt);
  gvn_test::StoreLayer(5, layout);
  cls.key_dest = key_game;
  struct HoldCase {
    const char *name;
    std::function<void()> press, release;
    Commands sent;
  } cases[] = {
      {"press and release",
       [] { Key_Event('h', 0, true, 10); },
       [] { Key_Event('h', 0, false, 20); },
       {"+halt", "-halt"}},
      {"under Shift, let go after Shift",
       [] { Key_Event('h', KEY_MOD_SHIFT, true, 10); },
       [] { Key_Event('h', 0, false, 20); },
       {"+halt queue", "-halt queue"}},
      {"bound while held",
       [] { Key_Event('h', 0, true, 10); },
       [] {
         Key_SetBinding('h', 0, "say bound");
         Key_Event('h', 0, false, 20);
         Key_SetBinding('h', 0, nullptr);
       },
       {"+halt", "-halt"}},
      {"focus loss", [] { Key_Event('h', 0, true, 10); }, [] { SCR_LayoutFocusLost(); }, {"+halt", "-halt"}},
      {"a second press while held", [] { Key_Event('h', 0, true, 10); Key_Event('h', 0, true, 11); },
       [] { Key_Event('h', 0, false, 20); }, {"+halt", "-halt"}},
  };
  for (const HoldCase &c : cases) {
    SCOPED_TRACE(c.name);
    c.press();
    c.release();
    Cbuf_Execute();
    EXPECT_EQ(SentCommands(), c.sent);
    Key_Event('h', 0, false, 30);  // a late release sends nothing more
    EXPECT_EQ(SentCommands(), Commands{});
  }
  // A hotkey without "+" has nothing to end.
  Key_Event('m', 0, true, 40);
  Key_Event('m', 0, false, 41);
  EXPECT_EQ(SentCommands(), Commands{"move"});
}

TEST_F(LayoutInput, AModalLayerTakesAllInput) {
  FrameSpec dialog = Frame(1, FT_COMMANDBUTTON);
  Place(dialog, 0.5f, 0.5f, 0.05f, 0.05f);
  dialog.frame.onclick = "ok";
  gvn_test::StoreLayer(9, {dialog});
  Pointer(LAYOUT_POINTER_PRESS, B2, Y);
  Pointer(LAYOUT_POINTER_RELEASE, B2, Y);
  EXPECT_FALSE(SCR_LayoutKeyEvent('M', false));
  EXPECT_EQ(SentCommands(), Commands{});
  EXPECT_TRUE(SCR_LayoutHitTest(1, 1)) << "everywhere";
  Pointer(LAYOUT_POINTER_PRESS, 0.52f, 0.52f);
  Pointer(LAYOUT_POINTER_RELEASE, 0.52f, 0.52f);
  EXPECT_EQ(SentCommands(), Commands{"ok"});
  cl.playerstate.uiflags = 1 << 9;
  EXPECT_FALSE(SCR_LayoutHitTest(1, 1));
  EXPECT_TRUE(SCR_LayoutKeyEvent('M', false)) << "a hidden modal layer lets layer 5 have the keys";
  cl.playerstate.uiflags = 0;
}

TEST_F(LayoutInput, TheChatLayerTakesInputOnlyWithTheChatLine) {
  FrameSpec send = Frame(1, FT_COMMANDBUTTON);
  Place(send, 0.5f, 0.5f, 0.05f, 0.05f);
  send.frame.onclick = "chat send";
  send.frame.hotkey = 'Q';
  gvn_test::StoreLayer(LAYOUT_LAYER_CHAT, {send});
  EXPECT_FALSE(SCR_LayoutHitTest(0.52f * 800, 0.52f * 800));
  EXPECT_FALSE(SCR_LayoutKeyEvent('Q', false));
  Pointer(LAYOUT_POINTER_PRESS, 0.52f, 0.52f);
  Pointer(LAYOUT_POINTER_RELEASE, 0.52f, 0.52f);
  EXPECT_EQ(SentCommands(), Commands{});
  cls.key_dest = key_message;
  EXPECT_TRUE(SCR_LayoutHitTest(0.52f * 800, 0.52f * 800));
  EXPECT_TRUE(SCR_LayoutKeyEvent('Q', false));
  cls.key_dest = key_game;
  EXPECT_EQ(SentCommands(), Commands{"chat send"});
}

TEST_F(LayoutInput, HoverAndTooltips) {
  Pointer(LAYOUT_POINTER_MOTION, TIP, Y, 0);
  EXPECT_EQ(layout_hovered_layer, 5u);
  EXPECT_EQ(layout_hovered_number, 3u);
  gvn_test::DrawLayer(5);
  ASSERT_NE(SCR_LayoutActiveTooltip(), nullptr);
  EXPECT_STREQ(SCR_LayoutActiveTooltip(), "only a tooltip");
  EXPECT_TRUE(SCR_LayoutHitTest(TIP * 800, Y * 800));
  Pointer(LAYOUT_POINTER_MOTION, OUT, OUT, 0);
  EXPECT_EQ(layout_hovered_number, 0u);
  EXPECT_FALSE(SCR_LayoutHitTest(OUT * 800, OUT * 800));
  SCR_LayoutClearTooltip();
  gvn_test::DrawLayer(5);
  EXPECT_EQ(SCR_LayoutActiveTooltip(), nullptr);
}

TEST_F(LayoutInput, TheSelectionRectangleStopsAtTheHud) {
  // Nothing reaches down to the bottom of the screen: nothing changes.
  ui_rect_t rect{10, 10, 100, 400};
  SCR_LayoutClampSelectionRect(&rect);
  EXPECT_EQ(rect.h, 400);
  // A HUD panel along the bottom edge (the view fills the screen): a drag
  // down stops at its top, one up from above it is left alone, and one
  // beside it too.
  FrameSpec panel = Frame(6, FT_TEXTURE);
  Place(panel, 0.0f, 0.45f, 0.5f, 0.15f);
  layout.push_back(panel);
  gvn_test::StoreLayer(5, layout);
  struct DragCase {
    ui_rect_t rect;
    float want_h;
  } cases[] = {
      {{10, 10, 100, 400}, 0.45f * 800 - 10},
      {{10, 300, 100, -200}, -200},
      {{500, 10, 100, 400}, 400},
  };
  for (const DragCase &c : cases) {
    ui_rect_t r = c.rect;
    SCR_LayoutClampSelectionRect(&r);
    EXPECT_NEAR(r.h, c.want_h, 0.5f) << c.rect.x << "," << c.rect.y;
  }
}

}  // namespace
