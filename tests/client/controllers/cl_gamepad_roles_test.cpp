// The controller's roles on a settable clock: select taps, double taps and
// taps with RT, paint selection and its circle, the system layer, control
// groups on the d-pad, the LT chord, the radial menu opened by a tap or a
// hold, the repeat cast, the status-panel cursor's repeat and the release
// of a press whose modal window went away.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/ui/scr_screen.h"
#include "client/world/cl_world.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "tests/client/controllers/gamepad_test.h"

namespace {

using gvn_test::Feed;
using gvn_test::GamepadTest;
using gvn_test::PadEntity;
using Lines = std::vector<std::string>;

// A probe line without its time: "+probe 200 @3,4".
std::vector<std::string> Untimed(const Lines &lines) {
  Lines out;
  for (const std::string &line : lines) {
    size_t at = line.find(" @");
    size_t time = line.rfind(' ', at == std::string::npos ? line.size() : at - 1);
    out.push_back(at == std::string::npos || time == std::string::npos ? line
                                                                       : line.substr(0, time) + line.substr(at));
  }
  return out;
}

class GamepadRoles : public GamepadTest {
 protected:
  void SetUp() override {
    GamepadTest::SetUp();
    Attach(true);
    Cmd_ExecuteString("bind MOUSE1 +probe");
    Cmd_ExecuteString("bind MOUSE2 +probe");
    for (const char *name : {"cl_gamepad_start_tap_action", "cl_gamepad_left_trigger_tap_action",
                             "cl_gamepad_right_trigger_tap_action", "cl_gamepad_repeat_cast_action",
                             "cl_gamepad_start_right_shoulder_action", "cl_gamepad_dpad_up_action"})
      Cvar_Set(name, "");
    Cvar_Set("cl_gamepad_dpad_up_cursor_point", "0");
    Cvar_Set("cl_gamepad_hold_ms", "180");
    Cvar_Set("cl_gamepad_double_ms", "350");
    Cvar_Set("cl_gamepad_group_hold_ms", "550");
    memset(gamepad_radial, 0, sizeof(gamepad_radial));
  }
  void TearDown() override {
    cl.prepared = 0;
    gamepad_status_cell_count = gamepad_hero_cell_count = gamepad_queue_cell_count = gamepad_nav_count = 0;
    memset(gamepad_radial, 0, sizeof(gamepad_radial));
    GamepadTest::TearDown();
  }
  void Select(std::vector<uint32_t> numbers) {
    memcpy(cl.selection, numbers.data(), numbers.size() * sizeof(uint32_t));
    cl.selection_count = static_cast<uint32_t>(numbers.size());
  }
  void Tap(const char *role, uint32_t down, uint32_t up) {
    Role((std::string("+") + role).c_str(), down);
    Role((std::string("-") + role).c_str(), up);
  }
  void Entities(std::vector<PadEntity> list) {
    entities = list;
    for (const PadEntity &e : entities) {
      entity_state_t &state = cl.entities[e.number].current;
      state = entity_state_t{};
      state.number = static_cast<int32_t>(e.number);
      state.model = 1;
      state.class_id = e.class_id;
      state.flags = e.flags;
    }
  }
};

TEST_F(GamepadRoles, ASecondTapSelectsTheSameTypeInView) {
  Entities({{5, 320, 240, 42, 0}, {6, 100, 100, 42, 0}, {7, 500, 400, 43, 0}, {8, 600, 50, 42, 0}});
  Cmd_ExecuteString("+select 205 1000");
  Cmd_ExecuteString("-select 205 1050");
  Pump();
  EXPECT_EQ(Untimed(Probed()), (Lines{"+probe 200 @320,240", "-probe 200 @320,240"})) << "the first tap clicks";
  Cmd_ExecuteString("+select 205 1200");
  Cmd_ExecuteString("-select 205 1300");
  Pump();
  EXPECT_TRUE(Probed().empty());
  EXPECT_EQ(Commands(), (Lines{"select 5 6 8"}));

  // With RT held at the second tap the type is added to the selection.
  Select({9});
  Role("+selectadd", 1400);
  Cmd_ExecuteString("+select 205 1500");
  Cmd_ExecuteString("-select 205 1550");
  EXPECT_EQ(Commands(), (Lines{"select 9 5 6 8"}));

  // Taps with RT held add the unit under the pointer, one at a time, and
  // never start a double tap.
  Select({9});
  Tap("select 205", 2000, 2050);  // "+select 205 0 2000": the key, then the time
  Tap("select 205", 2100, 2150);
  Pump();
  EXPECT_EQ(Commands(), (Lines{"select 9 5", "select 9 5"}));
  EXPECT_TRUE(Probed().empty()) << "no click with RT held";
  Role("-selectadd", 2200);
  Cmd_ExecuteString("+select 205 2300");
  Cmd_ExecuteString("-select 205 2350");
  Pump();
  EXPECT_EQ(Probed().size(), 2u) << "the next tap clicks again";
}

TEST_F(GamepadRoles, HoldingSelectPaintsInsideTheCircle) {
  cl.prepared = 1;
  refdef_t *refdef = V_Refdef();
  memset(refdef->view_projection, 0, sizeof(refdef->view_projection));
  for (int i = 0; i < 4; i++) refdef->view_projection[i * 5] = 1.0f;
  // 5 stands at the centre; 6 lies inside the square but 80 pixels away.
  Entities({{5, 320, 240, 1, 0}, {6, 384, 192, 1, 0}});
  cl.entities[6].current.origin[0] = cl.entities[6].current.origin[1] = 0.2f;
  struct RadiusCase {
    const char *cvar;
    float radius;
  } cases[] = {{"72", 72.0f}, {"10", 24.0f}, {"500", 200.0f}};
  for (const RadiusCase &c : cases) {
    SCOPED_TRACE(c.cvar);
    Cvar_Set("cl_gamepad_paint_radius", c.cvar);
    now = 1000;
    Cmd_ExecuteString("+select 205 1000");
    now = 1179;
    CL_GamepadFrame(0.016f);
    float centre[2], radius = 0;
    EXPECT_FALSE(SCR_GamepadSelectionCircleShown(centre, &radius));
    now = 1180;
    CL_GamepadFrame(0.016f);
    ASSERT_TRUE(SCR_GamepadSelectionCircleShown(centre, &radius));
    EXPECT_EQ(radius, c.radius);
    EXPECT_EQ(centre[0], 320.0f);
    EXPECT_EQ(centre[1], 240.0f);
    Lines expected = {c.radius > 80 ? "select 5 6" : "select 5"};
    EXPECT_EQ(Commands(), expected);
    CL_GamepadFrame(0.016f);
    EXPECT_TRUE(Commands().empty()) << "nothing new was painted";
    Cmd_ExecuteString("-select 205 1400");
    Pump();
    EXPECT_FALSE(SCR_GamepadSelectionCircleShown(centre, &radius));
    EXPECT_TRUE(Probed().empty()) << "a painted press does not click";
  }
}

TEST_F(GamepadRoles, TheSystemLayer) {
  Cvar_Set("cl_gamepad_start_tap_action", "probe tap");
  Cvar_Set("cl_gamepad_start_right_shoulder_action", "probe shoulder");
  Tap("system", 1000, 1100);
  EXPECT_EQ(Probed(), (Lines{"probe tap"}));
  Role("+system", 1200);
  Tap("selectvisible", 1210, 1220);
  Role("-system", 1300);
  EXPECT_EQ(Probed(), (Lines{"probe shoulder"})) << "used, so no tap action";
}

TEST_F(GamepadRoles, ControlGroupsOnTheDpadWithRtHeld) {
  Select({5});
  Role("+selectadd", 900);
  Role("+dpadup", 1000);
  now = 1549;
  CL_GamepadFrame(0.016f);
  EXPECT_STREQ(SCR_LocalNotification(), "");
  now = 1550;
  CL_GamepadFrame(0.016f);
  EXPECT_STREQ(SCR_LocalNotification(), "Control Group 1 Created");
  Role("-dpadup", 1600);
  EXPECT_TRUE(Commands().empty()) << "the hold assigned; the release does nothing more";
  Select({6});
  Tap("dpadup", 2000, 2300);
  EXPECT_EQ(Commands(), (Lines{"select 5"})) << "a short press recalls";
  Cvar_Set("cl_gamepad_right_trigger_tap_action", "probe rt");
  Role("-selectadd", 2400);
  EXPECT_TRUE(Probed().empty()) << "RT was used";
}

TEST_F(GamepadRoles, LtWithTheDpadTapsAFunctionKey) {
  Cmd_ExecuteString("bind F2 \"probe f2\"");
  Cvar_Set("cl_gamepad_left_trigger_tap_action", "probe lt");
  Role("+selectremove", 1000);
  Tap("dpadright", 1010, 1020);
  Role("-selectremove", 1030);
  EXPECT_EQ(Probed(), (Lines{"probe f2"}));
  Tap("selectremove", 1100, 1200);
  EXPECT_EQ(Probed(), (Lines{"probe lt"})) << "alone, LT runs its tap action";
}

TEST_F(GamepadRoles, ARadialTapOpensTheMenuOverASelection) {
  Tap("radial", 1000, 1100);
  EXPECT_FALSE(SCR_GamepadRadialActive()) << "nothing selected";
  Select({5});
  Tap("radial", 2000, 2100);
  EXPECT_TRUE(SCR_GamepadRadialActive());
  now = 2500;
  CL_GamepadFrame(0.016f);
  EXPECT_TRUE(SCR_GamepadRadialActive()) << "it stays shown";
  EXPECT_TRUE(CL_GamepadHoldsPointer());
  float x, y;
  EXPECT_FALSE(CL_GamepadPanStick(&x, &y)) << "the stick steers the menu, not the camera";
  Tap("radial", 2600, 2700);
  EXPECT_FALSE(SCR_GamepadRadialActive()) << "a second press closes it";
}

TEST_F(GamepadRoles, HoldingRadialOpensItAndTheReleaseConfirms) {
  Select({5});
  gamepad_radial_entry_t &entry = gamepad_radial[0][1];
  entry.filled = 1;
  entry.frame.flagsvalue = FT_COMMANDBUTTON;
  snprintf(entry.command, sizeof(entry.command), "button one");
  entry.frame.onclick = entry.command;
  Role("+radial", 1000);
  now = 1249;
  CL_GamepadFrame(0.016f);
  EXPECT_FALSE(SCR_GamepadRadialActive());
  now = 1250;
  CL_GamepadFrame(0.016f);
  ASSERT_TRUE(SCR_GamepadRadialActive());
  Feed(Axis(0, 22937));
  Feed(Axis(1, -22937));
  EXPECT_EQ(gamepad_radial_sector, 1);
  Role("-radial", 1400);
  EXPECT_EQ(Commands(), (Lines{"button one"}));
  EXPECT_FALSE(SCR_GamepadRadialActive());
  EXPECT_TRUE(gamepad.stick_latch) << "the stick keeps still until it rests";
  float x, y;
  EXPECT_FALSE(CL_GamepadPanStick(&x, &y));
  Feed(Axis(0, 0));
  Feed(Axis(1, 0));
  EXPECT_FALSE(gamepad.stick_latch);
}

TEST_F(GamepadRoles, RadialWithTheStatusPanelHeldRepeatsTheLastCast) {
  Cvar_Set("cl_gamepad_repeat_cast_action", "probe cast");
  Select({5});
  Role("+statuspanel", 1000);
  Role("+radial", 1010);
  Role("-radial", 1020);
  Role("-statuspanel", 1030);
  EXPECT_EQ(Probed(), (Lines{"probe cast"}));
  EXPECT_FALSE(SCR_GamepadRadialActive());
  EXPECT_FALSE(gamepad.status_cursor);
}

TEST_F(GamepadRoles, TheStatusPanelCursorRepeatsEvery180Ms) {
  CL_CanvasWindowChanged();
  const canvas_t *canvas = CL_Canvas();
  ASSERT_EQ(canvas->pixel_width, 640u);
  for (uint32_t i = 0; i < 6; i++)
    gamepad_status_cells[i] = {0.1f + 0.05f * static_cast<float>(i % 4), 0.5f + 0.05f * static_cast<float>(i / 4),
                               100 + i, i / 4, i % 4, 4, 0};
  gamepad_status_cell_count = 6;
  Tap("statuspanel", 1000, 1250);
  ASSERT_TRUE(gamepad.status_cursor);
  EXPECT_EQ(gamepad_status_entity, 100u);
  EXPECT_EQ(mouse.x, 80.0f);
  Feed(Axis(0, 32767));
  struct Step {
    uint32_t time, entity;
  } steps[] = {{2000, 101}, {2100, 101}, {2179, 101}, {2180, 102}, {2360, 103}, {2540, 103}};
  for (const Step &s : steps) {
    SCOPED_TRACE(s.time);
    now = s.time;
    CL_GamepadFrame(0.016f);
    EXPECT_EQ(gamepad_status_entity, s.entity);
  }
  // A select release clicks there and leaves the mode.
  Cmd_ExecuteString("+select 205 2600");
  Cmd_ExecuteString("-select 205 2650");
  Pump();
  EXPECT_EQ(Untimed(Probed()), (Lines{"+probe 200 @200,399", "-probe 200 @200,399"}))
      << "cell 3, truncated";
  EXPECT_FALSE(gamepad.status_cursor);
  // A tap longer than 250 ms enters nothing.
  Tap("statuspanel", 3000, 3251);
  EXPECT_FALSE(gamepad.status_cursor);
}

TEST_F(GamepadRoles, APressWhoseModalStateEndedIsReleasedWhereNothingIs) {
  cls.state = CLS_DISCONNECTED;
  cls.key_dest = key_menu;
  ASSERT_TRUE(CL_GamepadModal());
  mouse = mouse_state_t{30, 40};
  Cmd_ExecuteString("+select 205 1000");
  cls.state = CLS_ACTIVE;
  cls.key_dest = key_game;
  Cmd_ExecuteString("-select 205 1100");
  Pump();
  Lines ran = Untimed(Probed());
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[1], "-probe 200 @-1,-1");
  EXPECT_FALSE(gamepad_a_pointer_down || gamepad_a_release_pending || gamepad_a_cancel_release);
}

TEST_F(GamepadRoles, KeyCommandsTakeOnlyControllerKeys) {
  Cmd_ExecuteString("+select 205");
  EXPECT_TRUE(gamepad.select_held);
  Cmd_ExecuteString("-select 205 1000");
  EXPECT_FALSE(gamepad.select_held);
  EXPECT_EQ(gamepad.last_select_release, 1000u) << "the release time is the argument";
  Cmd_ExecuteString("+select 200 1100");
  EXPECT_FALSE(gamepad.select_held) << "a mouse key is an ordinary select";
  Cmd_ExecuteString("-select 200 1200");
}

TEST_F(GamepadRoles, DpadActionsRunWithTheGroundPointWhenAsked) {
  Cvar_Set("cl_gamepad_dpad_up_action", "probe up");
  Tap("dpadup", 1000, 1050);
  Cvar_Set("cl_gamepad_dpad_up_cursor_point", "1");
  Tap("dpadup", 1100, 1150);
  EXPECT_EQ(Probed(), (Lines{"probe up", "probe up 3200 2400"})) << "the pointer is re-centred first";
}

TEST_F(GamepadRoles, SelectVisibleTakesTheSelectableUnitsInView) {
  Entities({{5, 100, 100, 1, 0x10000}, {6, 200, 100, 1, 0x10000 | 0x400}, {7, 300, 100, 1, 0x10000 | 0x400000},
            {8, 400, 100, 1, 0}, {9, 700, 100, 1, 0x10000}});
  Tap("selectvisible", 1000, 1050);
  EXPECT_EQ(Commands(), (Lines{"select 5"}));
  Tap("selectvisible", 1200, 1250);
  EXPECT_EQ(Commands(), (Lines{"select 5 7"})) << "a double tap takes every one";
}

TEST_F(GamepadRoles, CancelWithRtTakesThePickedUnitOut) {
  Entities({{5, 320, 240, 1, 0}});
  Select({5, 6});
  Role("+selectadd", 900);
  Tap("cancel", 1000, 1050);
  EXPECT_EQ(Commands(), (Lines{"select 6"}));
  Role("-selectadd", 1100);
  Cmd_ExecuteString("bind ESCAPE \"probe escape\"");
  Tap("cancel", 1200, 1250);
  EXPECT_EQ(Probed(), (Lines{"probe escape"})) << "alone, cancel taps Escape";
}

std::vector<std::string> menu_keys;
void record_menu_key(int key, int, int down, uint32_t) {
  menu_keys.push_back(std::to_string(key) + (down ? " down" : " up"));
}

TEST_F(GamepadRoles, InTheMenusTheDpadWithNoTargetTapsAnArrowKey) {
  menu_api_t saved = menu;
  int saved_life = cl_menu_life;
  menu.KeyEvent = record_menu_key;
  menu.GamepadTarget = nullptr;
  cl_menu_life = MENU_LIFE_RUNNING;
  cls.state = CLS_DISCONNECTED;
  cls.key_dest = key_menu;
  menu_keys.clear();
  Tap("dpadleft", 1000, 1050);
  EXPECT_EQ(menu_keys, (Lines{"142 down", "142 up"}));
  menu = saved;
  cl_menu_life = saved_life;
  cls.state = CLS_ACTIVE;
  cls.key_dest = key_game;
}

TEST_F(GamepadRoles, TheRightStickZoomsAndTheLeftOneMovesTheMenuPointer) {
  cl.current_view.distance = 1000.0f;
  Cvar_Set("zoom_speed", "100");
  Feed(Axis(SDL_CONTROLLER_AXIS_RIGHTY, -32768));  // up: closer
  SentInputs();
  CL_GamepadFrame(0.1f);
  std::vector<input_event_t> sent = SentInputs();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].kind, INPUT_VIEW);
  EXPECT_NEAR(sent[0].view.values[3], 970.0f, 0.01f) << "3 a second for a tenth of a second, 100 a step";
  Feed(Axis(SDL_CONTROLLER_AXIS_RIGHTY, 0));
  Cvar_Set("zoom_speed", "1");

  // In the menus the stick moves the pointer, 600 pixels a second, kept
  // on the drawable.
  cls.state = CLS_DISCONNECTED;
  cls.key_dest = key_menu;
  mouse = mouse_state_t{600, 100};
  Feed(Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767));
  CL_GamepadFrame(0.05f);
  EXPECT_FLOAT_EQ(mouse.x, 630.0f);
  CL_GamepadFrame(0.05f);
  EXPECT_FLOAT_EQ(mouse.x, 639.0f);
  Feed(Axis(SDL_CONTROLLER_AXIS_LEFTX, 0));
  cls.state = CLS_ACTIVE;
  cls.key_dest = key_game;
}

}  // namespace
