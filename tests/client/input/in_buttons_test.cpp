// The button commands over a renderer of the test's own: clicks and drags
// of "+select", double and Ctrl clicks of one type, Shift boxes, point
// orders, smart, attack and look clicks, the overlay keys and the camera
// scroll.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "tests/client/input/input_test.h"

namespace {

using gvn_test::ButtonEvent;
using gvn_test::Feed;
using gvn_test::InputTest;
using gvn_test::MotionEvent;
using Lines = std::vector<std::string>;

// Units at pixel points, and what a box finds.
std::map<std::pair<int, int>, uint32_t> units_at;
std::vector<uint32_t> boxed;
ui_rect_t last_box;
bool over_minimap;

uint32_t FakePick(float x, float y) {
  auto found = units_at.find({static_cast<int>(x), static_cast<int>(y)});
  return found == units_at.end() ? 0 : found->second;
}

uint32_t FakeEntitiesInRect(ui_rect_t rect, uint32_t *numbers, uint32_t max) {
  last_box = rect;
  uint32_t count = 0;
  for (uint32_t number : boxed)
    if (count < max) numbers[count++] = number;
  return count;
}

bool FakeGround(float x, float y, float point[3]) {
  if (x >= 600) return false;  // off the map
  point[0] = x * 10.0f + 0.9f;
  point[1] = -y * 10.0f - 0.9f;
  point[2] = 0.0f;
  return true;
}

bool FakeMinimap(float x, float y, float point[2]) {
  if (!over_minimap) return false;
  point[0] = x + 1000.0f;
  point[1] = y + 2000.0f;
  return true;
}

class Buttons : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    re.PickEntity = FakePick;
    re.EntitiesInRect = FakeEntitiesInRect;
    re.ScreenToGround = FakeGround;
    re.MinimapToWorld = FakeMinimap;
    units_at.clear();
    boxed.clear();
    over_minimap = false;
    cl.selection_count = 0;
    cl.time = 10000;
    Cmd_ExecuteString("bind MOUSE1 +select");
    Cmd_ExecuteString("bind MOUSE2 +smart");
  }
  void TearDown() override {
    Cvar_Set("cl_same_type_select", "0");
    Cvar_Set("cl_selection_limit", "64");
    Cvar_Set("cl_look_command", "");
    Cvar_Set("cl_camera_scroll_speed", "0");
    Cvar_Set("cl_camera_edge_scroll", "0");
    cl.playerstate.stats[28] = 0;
    InputTest::TearDown();
  }
  // A left press at one point, a motion and the release at another.
  void Drag(int x0, int y0, int x1, int y1, int button = SDL_BUTTON_LEFT) {
    Feed(ButtonEvent(true, button, x0, y0));
    Feed(MotionEvent(x1, y1, x1 - x0, y1 - y0));
    Feed(ButtonEvent(false, button, x1, y1));
  }
};

TEST_F(Buttons, AClickSelectsTheUnitUnderThePointer) {
  units_at[{100, 100}] = 5;
  Drag(100, 100, 104, 105);  // |4| + |5| < 10: a click at the press point
  EXPECT_EQ(Sent(), (Lines{"select 5"}));
  EXPECT_EQ(cl.selection_count, 1u);
  EXPECT_EQ(cl.selection[0], 5u);
  EXPECT_FALSE(cl.dragging);
  // Shift+click: a queued select, which the selection joins or leaves.
  units_at[{150, 100}] = 6;
  SDL_SetModState(KMOD_LSHIFT);
  Drag(150, 100, 150, 100);
  EXPECT_EQ(Sent(), (Lines{"select 6 queue"}));
  EXPECT_EQ(std::vector<uint32_t>(cl.selection, cl.selection + cl.selection_count), (std::vector<uint32_t>{5, 6}));
  Drag(100, 100, 100, 100);
  SDL_SetModState(KMOD_NONE);
  EXPECT_EQ(Sent(), (Lines{"select 5 queue"}));
  EXPECT_EQ(std::vector<uint32_t>(cl.selection, cl.selection + cl.selection_count), (std::vector<uint32_t>{6}));
  // Nothing under the pointer: a point order on the ground.
  Drag(20, 30, 20, 30);
  EXPECT_EQ(Sent(), (Lines{"point 200 -300"}));
  Drag(700, 30, 700, 30);
  EXPECT_TRUE(Sent().empty()) << "no ground: no order";
}

TEST_F(Buttons, ADragSelectsTheUnitsInItsBox) {
  boxed = {7, 8, 9};
  Feed(ButtonEvent(true, SDL_BUTTON_LEFT, 100, 100));
  EXPECT_TRUE(cl.dragging);
  Feed(MotionEvent(160, 90));
  EXPECT_FLOAT_EQ(cl.drag_rect.w, 60.0f);
  EXPECT_FLOAT_EQ(cl.drag_rect.h, -10.0f);
  Feed(MotionEvent(106, 104));  // 6 + 4 = 10: not a click
  Feed(ButtonEvent(false, SDL_BUTTON_LEFT, 106, 104));
  EXPECT_EQ(Sent(), (Lines{"select 7 8 9"}));
  EXPECT_FLOAT_EQ(last_box.x, 100.0f);
  EXPECT_FLOAT_EQ(last_box.w, 6.0f);
  EXPECT_FLOAT_EQ(last_box.h, 4.0f);
  EXPECT_EQ(cl.selection_count, 3u);
  boxed.clear();
  Drag(100, 100, 200, 200);
  EXPECT_TRUE(Sent().empty()) << "an empty box changes nothing";
  EXPECT_EQ(cl.selection_count, 3u);
}

TEST_F(Buttons, AShiftBoxAddsToTheSelectionUpTo63) {
  for (uint32_t i = 0; i < 60; i++) cl.selection[i] = i + 1;
  cl.selection_count = 60;
  for (uint32_t i = 0; i < 10; i++) boxed.push_back(100 + i);
  boxed.push_back(3);  // already selected
  SDL_SetModState(KMOD_LSHIFT);
  Drag(10, 10, 300, 300);
  SDL_SetModState(KMOD_NONE);
  Lines sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  std::string expected = "select";
  for (uint32_t i = 1; i <= 60; i++) expected += " " + std::to_string(i);
  expected += " 100 101 102";
  EXPECT_EQ(sent[0], expected);
  EXPECT_EQ(cl.selection_count, 63u);
}

TEST_F(Buttons, ASecondClickOnTheSameUnitSelectsItsType) {
  Cvar_Set("cl_same_type_select", "1");
  units_at[{50, 50}] = 5;
  boxed = {5, 6, 7, 8};
  cl.entities[5].current.class_id = 42;
  cl.entities[6].current.class_id = 42;
  cl.entities[7].current.class_id = 9;
  cl.entities[8].current.class_id = 42;
  Drag(50, 50, 50, 50);
  EXPECT_EQ(Sent(), (Lines{"select 5"}));
  cl.time += 499;
  Drag(50, 50, 50, 50);
  EXPECT_EQ(Sent(), (Lines{"select 5 sametype 6 8"}));
  cl.time += 500;
  Drag(50, 50, 50, 50);
  EXPECT_EQ(Sent(), (Lines{"select 5"})) << "too late for a double click";
  SDL_SetModState(KMOD_LCTRL);
  Drag(50, 50, 50, 50);
  SDL_SetModState(KMOD_NONE);
  EXPECT_EQ(Sent(), (Lines{"select 5 sametype 6 8"})) << "Ctrl selects the type at once";
  for (int i : {5, 6, 7, 8}) cl.entities[i].current.class_id = 0;
}

TEST_F(Buttons, SingleSelectModeDrawsNoBox) {
  Cvar_Set("cl_selection_limit", "1");
  units_at[{50, 50}] = 5;
  units_at[{61, 50}] = 6;
  Feed(ButtonEvent(true, SDL_BUTTON_LEFT, 50, 50));
  EXPECT_FALSE(cl.dragging);
  Feed(MotionEvent(61, 50));
  Feed(ButtonEvent(false, SDL_BUTTON_LEFT, 61, 50));
  EXPECT_TRUE(Sent().empty()) << "moved more than the click threshold";
  Drag(50, 50, 50, 50);
  EXPECT_EQ(Sent(), (Lines{"select 5"}));
  Drag(70, 70, 70, 70);
  EXPECT_EQ(Sent(), (Lines{"select 0"})) << "a click on nothing clears the selection";
}

TEST_F(Buttons, WhileTheGameAsksForAPointAClickIsAPointOrder) {
  cl.playerstate.stats[28] = 2;
  units_at[{50, 50}] = 5;
  SDL_SetModState(KMOD_LSHIFT);
  Drag(50, 50, 50, 50);
  SDL_SetModState(KMOD_NONE);
  EXPECT_EQ(Sent(), (Lines{"point 500 -500 queue"}));
}

TEST_F(Buttons, SmartClicks) {
  units_at[{50, 50}] = 5;
  Drag(50, 50, 50, 50, SDL_BUTTON_RIGHT);
  Drag(20, 10, 20, 10, SDL_BUTTON_RIGHT);
  SDL_SetModState(KMOD_RSHIFT);
  Drag(20, 10, 20, 10, SDL_BUTTON_RIGHT);
  SDL_SetModState(KMOD_NONE);
  Drag(700, 10, 700, 10, SDL_BUTTON_RIGHT);  // no ground
  over_minimap = true;
  Drag(3, 4, 3, 4, SDL_BUTTON_RIGHT);
  EXPECT_EQ(Sent(), (Lines{"smart 5 500 -500", "smartpoint 200 -100", "smartpoint 200 -100 queue",
                           "smartpoint 1003 2004"}));
  // A release after input stopped being ready gives no order.
  over_minimap = false;
  Feed(ButtonEvent(true, SDL_BUTTON_RIGHT, 20, 10));
  cls.key_dest = key_console;
  Cmd_ExecuteString("-smart");
  cls.key_dest = key_game;
  Cmd_ExecuteString("-smart");
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Buttons, OrderCoordinatesOutsideThirtyTwoBitsAreTheLowest) {
  re.ScreenToGround = [](float, float, float point[3]) {
    point[0] = 3e9f;
    point[1] = -2.5f;
    point[2] = 0;
    return true;
  };
  Drag(20, 10, 20, 10, SDL_BUTTON_RIGHT);
  EXPECT_EQ(Sent(), (Lines{"smartpoint -2147483648 -2"}));
}

TEST_F(Buttons, AttackAndLookClicks) {
  units_at[{50, 50}] = 5;
  Cmd_ExecuteString("bind MOUSE3 +attack");
  Drag(50, 50, 50, 50, SDL_BUTTON_MIDDLE);
  Feed(ButtonEvent(true, SDL_BUTTON_MIDDLE, 50, 50));
  Feed(MotionEvent(61, 50));
  Feed(ButtonEvent(false, SDL_BUTTON_MIDDLE, 50, 50));  // moved back: still within the threshold
  EXPECT_EQ(Sent(), (Lines{"attack 5", "attack 5"}));

  Cmd_ExecuteString("bind MOUSE3 +look");
  Cvar_Set("cl_look_command", "inspect");
  Drag(50, 50, 50, 50, SDL_BUTTON_MIDDLE);
  cl.selection[0] = 9;
  cl.selection_count = 1;
  Drag(70, 70, 70, 70, SDL_BUTTON_MIDDLE);  // nothing under it: the first selected unit
  Feed(ButtonEvent(true, SDL_BUTTON_MIDDLE, 50, 50));
  Feed(MotionEvent(50, 50, 30, 0));  // a look, not a click
  Feed(ButtonEvent(false, SDL_BUTTON_MIDDLE, 50, 50));
  Lines sent = Sent();
  EXPECT_EQ(sent, (Lines{"inspect 5", "inspect 9"}));
}

TEST_F(Buttons, EachOverlayAllKeyKeepsItsOwnBit) {
  Cmd_ExecuteString("+entityoverlayall 148 10");
  Cmd_ExecuteString("-entityoverlayall 149 11");
  EXPECT_EQ(overlay_all_keys, 1u);
  Cmd_ExecuteString("+entityoverlayall 149 12");
  Cmd_ExecuteString("+entityoverlayall 32 12");
  EXPECT_EQ(overlay_all_keys, 7u);
  Cmd_ExecuteString("-entityoverlayall 148 13");
  Cmd_ExecuteString("-entityoverlayall 65 13");
  EXPECT_EQ(overlay_all_keys, 2u);
  Cmd_ExecuteString("+entityoverlaya");
  Cmd_ExecuteString("+entityoverlayb");
  CL_ResetInput();
  EXPECT_EQ(overlay_all_keys, 0u);
  EXPECT_EQ(overlay_a + overlay_b, 0);
}

TEST_F(Buttons, TheCameraScrollsOnlyAtASpeed) {
  cl.current_view.origin[0] = 100.0f;
  cl.current_view.origin[1] = 200.0f;
  float north_up[3] = {-34.0f, 0.0f, 90.0f};
  memcpy(cl.current_view.angles, north_up, sizeof(north_up));
  CL_InputFrame(5000);
  Cmd_ExecuteString("+camnorth");
  CL_InputFrame(5050);
  EXPECT_TRUE(SentInputs().empty()) << "cl_camera_scroll_speed 0 does not move the camera";
  EXPECT_EQ(cl.camera_prediction.pan_held, 0);
  Cvar_Set("cl_camera_scroll_speed", "1000");
  Cmd_ExecuteString("+cameast");
  CL_InputFrame(5100);
  std::vector<input_event_t> inputs = SentInputs();
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0].kind, INPUT_CAMERA_TARGET);
  EXPECT_NEAR(inputs[0].camera_target.x, 150.0f, 0.01f);
  EXPECT_NEAR(inputs[0].camera_target.y, 250.0f, 0.01f);
  EXPECT_EQ(cl.camera_prediction.pan_held, 1) << "the prediction holds while the keys scroll";
  CL_InputFrame(6000);  // at most 0.1 s a step
  inputs = SentInputs();
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_NEAR(inputs[0].camera_target.x, 250.0f, 0.01f);
  // The keys are screen directions: with the camera turned to look west,
  // up on the screen is west.
  Cmd_ExecuteString("-cameast");
  cl.current_view.angles[2] = 180.0f;
  CL_InputFrame(6010);
  inputs = SentInputs();
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_NEAR(inputs[0].camera_target.x, 240.0f, 0.01f);
  EXPECT_NEAR(inputs[0].camera_target.y, 350.0f, 0.01f);
  memset(cl.current_view.angles, 0, sizeof(cl.current_view.angles));
  Cmd_ExecuteString("-camnorth");
  CL_InputFrame(6020);
  EXPECT_EQ(cl.camera_prediction.pan_held, 0);
}

TEST_F(Buttons, TheScreenEdgesScroll) {
  Cvar_Set("cl_camera_edge_scroll", "1");
  // The stand-in renderer's drawable is 640 x 480.
  struct EdgeCase {
    float x, y, sx, sy;
  } cases[] = {{6, 100, -1, 0}, {7, 100, 0, 0}, {637, 100, 1, 0}, {636, 100, 0, 0}, {100, 0, 0, 1},
               {100, 477, 0, -1}, {0, 479, -1, -1}, {640, 100, 0, 0}, {-1, 100, 0, 0}};
  for (const EdgeCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    mouse = {c.x, c.y};
    float scroll[2];
    CL_MouseScroll(scroll);
    EXPECT_EQ(scroll[0], c.sx);
    EXPECT_EQ(scroll[1], c.sy);
  }
  mouse = {0, 0};
  Cmd_ExecuteString("+look");
  float scroll[2];
  CL_MouseScroll(scroll);
  EXPECT_EQ(scroll[0] + scroll[1], 0.0f) << "not while looking";
  Cmd_ExecuteString("-look");
}

}  // namespace
