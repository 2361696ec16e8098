// The direct-touch state machine on the stand-in renderer's 640 x 480
// drawable (slop 9.6 pixels, pinch threshold 19.2): taps, drags, the
// two-finger tap inside and past 350 ms, pinches and pans.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "tests/client/input/input_test.h"

namespace {

using gvn_test::FingerEvent;
using gvn_test::InputTest;
using Lines = std::vector<std::string>;

void Touch(uint32_t type, int64_t finger, float x, float y, uint32_t time, int64_t device = 1) {
  SDL_Event event = FingerEvent(type, finger, x / 640.0f, y / 480.0f, time, device);
  CL_TouchEvent(&event);
}

class Touches : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    Cmd_ExecuteString("bind MOUSE1 +probe");
    Cmd_ExecuteString("bind MOUSE2 +probe");
    pinch_motion = cl_pinch_motion_t{};
    pan_motion = cl_pan_motion_t{};
  }
};

TEST_F(Touches, AOneFingerTapIsALeftClick) {
  Touch(SDL_FINGERDOWN, 7, 100, 100, 1000);
  EXPECT_TRUE(touch_pan.pressed);
  Touch(SDL_FINGERMOTION, 7, 105, 104, 1010);  // within the slop
  Touch(SDL_FINGERUP, 7, 105, 104, 1100);
  EXPECT_EQ(Probed(), (Lines{"+probe 200 1000 @100,100", "-probe 200 1100 @105,104"}));
  EXPECT_FALSE(touch_pan.moved);
  EXPECT_EQ(touch_pan.count, 0u);
}

TEST_F(Touches, MovingBeyondTheSlopMakesADrag) {
  Cmd_ExecuteString("bind MOUSE1 +select");
  uint32_t numbers[] = {4, 5};
  static std::vector<uint32_t> found(numbers, numbers + 2);
  re.EntitiesInRect = [](ui_rect_t, uint32_t *out, uint32_t max) {
    uint32_t n = 0;
    for (uint32_t v : found)
      if (n < max) out[n++] = v;
    return n;
  };
  Touch(SDL_FINGERDOWN, 1, 100, 100, 0);
  Touch(SDL_FINGERMOTION, 1, 150, 160, 10);
  EXPECT_TRUE(touch_pan.moved);
  EXPECT_FLOAT_EQ(cl.drag_rect.w, 50.0f);
  Touch(SDL_FINGERUP, 1, 150, 160, 20);
  EXPECT_EQ(Sent(), (Lines{"select 4 5"}));
}

struct TapCase {
  uint32_t lift;
  bool clicks;
};

TEST_F(Touches, ATwoFingerTapIsARightClickWithin350Ms) {
  for (TapCase c : {TapCase{350, true}, TapCase{351, false}}) {
    SCOPED_TRACE(c.lift);
    Touch(SDL_FINGERDOWN, 1, 100, 100, 1000);
    Touch(SDL_FINGERDOWN, 2, 200, 140, 1020);
    EXPECT_TRUE(touch_pan.gesture);
    EXPECT_FALSE(touch_pan.pressed) << "the second finger lets the left button go";
    Touch(SDL_FINGERUP, 2, 200, 140, 1000 + c.lift - 10);
    Touch(SDL_FINGERUP, 1, 100, 100, 1000 + c.lift);
    Lines expected = {"+probe 200 1000 @100,100", "-probe 200 1020 @100,100"};
    if (c.clicks) {
      std::string at = " " + std::to_string(1000 + c.lift) + " @150,120";
      expected.push_back("+probe 201" + at);
      expected.push_back("-probe 201" + at);
    }
    EXPECT_EQ(Probed(), expected);
    EXPECT_FALSE(touch_pan.gesture);
  }
}

TEST_F(Touches, WhatCancelsTheTwoFingerTap) {
  // A moved finger.
  Touch(SDL_FINGERDOWN, 1, 100, 100, 0);
  Touch(SDL_FINGERDOWN, 2, 200, 100, 10);
  Touch(SDL_FINGERMOTION, 2, 215, 100, 20);
  Touch(SDL_FINGERUP, 2, 215, 100, 30);
  Touch(SDL_FINGERUP, 1, 100, 100, 40);
  // A third finger.
  Touch(SDL_FINGERDOWN, 1, 100, 100, 100);
  Touch(SDL_FINGERDOWN, 2, 200, 100, 110);
  Touch(SDL_FINGERDOWN, 3, 300, 100, 120);
  EXPECT_EQ(touch_pan.count, 2u);
  Touch(SDL_FINGERUP, 3, 300, 100, 125);
  Touch(SDL_FINGERUP, 2, 200, 100, 130);
  Touch(SDL_FINGERUP, 1, 100, 100, 140);
  // A real mouse button pressed meanwhile.
  Touch(SDL_FINGERDOWN, 1, 100, 100, 200);
  Touch(SDL_FINGERDOWN, 2, 200, 100, 210);
  gvn_test::Feed(gvn_test::ButtonEvent(true, SDL_BUTTON_X1, 5, 5, 215));
  Touch(SDL_FINGERUP, 2, 200, 100, 230);
  Touch(SDL_FINGERUP, 1, 100, 100, 240);
  gvn_test::Feed(gvn_test::ButtonEvent(false, SDL_BUTTON_X1, 5, 5, 245));
  for (const std::string &line : Probed()) EXPECT_EQ(line.find("201"), std::string::npos) << line;
}

TEST_F(Touches, OtherDevicesAndUntrackedFingersAreIgnored) {
  Touch(SDL_FINGERDOWN, 1, 100, 100, 0);
  Touch(SDL_FINGERDOWN, 2, 200, 100, 10, 99);  // another device
  Touch(SDL_FINGERDOWN, 1, 300, 300, 20);      // finger 1 again
  Touch(SDL_FINGERMOTION, 5, 300, 300, 30);
  Touch(SDL_FINGERUP, 5, 300, 300, 40);
  EXPECT_EQ(touch_pan.count, 1u);
  EXPECT_EQ(touch_pan.position[0].x, 100.0f);
  Touch(SDL_FINGERUP, 1, 100, 100, 50);
  EXPECT_EQ(Probed().size(), 2u);
}

TEST_F(Touches, FingersMovingApartZoom) {
  Touch(SDL_FINGERDOWN, 1, 200, 200, 0);
  Touch(SDL_FINGERDOWN, 2, 300, 200, 10);  // 100 pixels apart
  Touch(SDL_FINGERMOTION, 1, 170, 200, 20);
  Touch(SDL_FINGERMOTION, 2, 330, 200, 30);
  EXPECT_TRUE(touch_pan.pinching);
  ASSERT_TRUE(pinch_motion.pending);
  EXPECT_NEAR(pinch_motion.ratio, 100.0f / 160.0f, 1e-4) << "the reference is the distance at the last zoom";
  // Both fingers sliding one way: no zoom.
  pinch_motion = cl_pinch_motion_t{};
  Touch(SDL_FINGERMOTION, 1, 200, 200, 40);
  Touch(SDL_FINGERMOTION, 2, 360, 200, 50);
  EXPECT_FALSE(pinch_motion.pending);
  Touch(SDL_FINGERUP, 1, 200, 200, 60);
  EXPECT_FALSE(touch_pan.pinching);
  Touch(SDL_FINGERUP, 2, 360, 200, 70);
}

TEST_F(Touches, APinchStartedCloserThanFourPercentNeverZooms) {
  Touch(SDL_FINGERDOWN, 1, 200, 200, 0);
  Touch(SDL_FINGERDOWN, 2, 215, 200, 10);  // 15 pixels: below 19.2
  for (int step = 1; step <= 10; step++) {
    Touch(SDL_FINGERMOTION, 1, 200.0f - 10 * step, 200, 10 + step);
    Touch(SDL_FINGERMOTION, 2, 215.0f + 10 * step, 200, 10 + step);
  }
  EXPECT_FALSE(pinch_motion.pending);
  EXPECT_FALSE(touch_pan.pinching);
  Touch(SDL_FINGERUP, 1, 100, 200, 30);
  Touch(SDL_FINGERUP, 2, 315, 200, 40);
}

TEST_F(Touches, TwoFingersDraggedPanTheCamera) {
  re.ScreenToGround = [](float x, float y, float point[3]) {
    point[0] = x;
    point[1] = y;
    point[2] = 0;
    return true;
  };
  Touch(SDL_FINGERDOWN, 1, 100, 100, 0);
  Touch(SDL_FINGERDOWN, 2, 200, 100, 10);
  Touch(SDL_FINGERMOTION, 1, 100, 150, 20);
  Touch(SDL_FINGERMOTION, 2, 200, 150, 30);
  EXPECT_TRUE(touch_pan.panning);
  EXPECT_TRUE(camera_drag.active);
  EXPECT_FLOAT_EQ(camera_drag.anchor[0], 150.0f) << "anchored at the midpoint of the fingers' first places";
  EXPECT_FLOAT_EQ(camera_drag.anchor[1], 100.0f);
  ASSERT_TRUE(pan_motion.pending);
  EXPECT_FLOAT_EQ(pan_motion.point[0], 150.0f);
  EXPECT_FLOAT_EQ(pan_motion.point[1], 150.0f);
  Touch(SDL_FINGERUP, 2, 200, 150, 40);
  EXPECT_FALSE(camera_drag.active);
  EXPECT_FALSE(touch_pan.panning);
  Touch(SDL_FINGERUP, 1, 100, 150, 50);
  for (const std::string &line : Probed()) EXPECT_EQ(line.find("201"), std::string::npos) << line;
}

TEST_F(Touches, NoGestureOverTheMenus) {
  cls.state = CLS_DISCONNECTED;
  cls.key_dest = key_menu;
  // In a corner, away from the menu's rows.
  Touch(SDL_FINGERDOWN, 1, 2, 2, 0);
  EXPECT_TRUE(touch_pan.over_ui);
  Touch(SDL_FINGERDOWN, 2, 12, 2, 10);
  EXPECT_FALSE(touch_pan.gesture);
  Touch(SDL_FINGERUP, 2, 12, 2, 20);
  Touch(SDL_FINGERUP, 1, 2, 2, 30);
  EXPECT_EQ(touch_pan.count, 0u);
  cls.state = CLS_ACTIVE;
  cls.key_dest = key_game;
}

}  // namespace
