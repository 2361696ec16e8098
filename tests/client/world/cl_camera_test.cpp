// The camera: a local move is applied at once, sent as a clc_input record
// and kept over the server's view until the server agrees or 250 ms pass;
// zoom limits, the default camera, the camera commands and "cmd".
#include <cmath>
#include <cstring>

#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "tests/client/world/world_fixture.h"

namespace {

using gvn_test::Message;
using gvn_test::WorldTest;

class Camera : public WorldTest {
 protected:
  // One svc_playerinfo from the server with this view origin.
  static void ServerView(float x, float y, float distance = 0) {
    player_state_t from{}, to{};
    MSG_CopyPlayerState(&from, &cl.playerstate);
    MSG_CopyPlayerState(&to, &cl.playerstate);
    to.vieworigin[0] = x;
    to.vieworigin[1] = y;
    to.distance[0] = distance;
    Message m;
    m.Byte(svc_playerinfo);
    MSG_WriteDeltaPlayerState(m.buf(), &from, &to);
    m.Parse();
    MSG_FreePlayerState(&from);
    MSG_FreePlayerState(&to);
  }
};

TEST_F(Camera, AMoveHoldsUntilTheServerAgreesOr250ms) {
  cl.time = 1000;
  CL_SetCameraPosition(500, 600);
  gvn_test::Sent sent = Flush();
  ASSERT_EQ(sent.inputs.size(), 1u);
  EXPECT_EQ(sent.inputs[0].kind, INPUT_CAMERA_TARGET);
  EXPECT_FLOAT_EQ(sent.inputs[0].camera_target.x, 500);
  EXPECT_FLOAT_EQ(cl.current_view.origin[0], 500);
  EXPECT_FLOAT_EQ(cl.previous_view.origin[1], 600);
  // The next snapshot has not seen it yet: the move is not undone.
  cl.time = 1100;
  ServerView(0, 0);
  EXPECT_FLOAT_EQ(cl.current_view.origin[0], 500);
  EXPECT_TRUE(cl.camera_prediction.position_pending);
  // Past 250 ms without agreement the server's view wins.
  cl.time = 1251;
  ServerView(0, 0);
  EXPECT_FLOAT_EQ(cl.current_view.origin[0], 0);
  EXPECT_FALSE(cl.camera_prediction.position_pending);
}

// Every move of the camera's own (keys, stick, screen edges) stays inside
// the map's camera bounds.
TEST_F(Camera, MovesStayInsideTheCameraBounds) {
  const float bounds[8] = {-1000, -800, 1000, 900, -1000, 900, 1000, -800};
  memcpy(world.info.camera_bounds, bounds, sizeof(bounds));
  struct MoveCase {
    float x, y, want_x, want_y;
  } cases[] = {{5000, -7000, 1000, -800}, {-3000, 3000, -1000, 900}, {10, 20, 10, 20}};
  for (const MoveCase &c : cases) {
    CL_SetCameraPosition(c.x, c.y);
    gvn_test::Sent sent = Flush();
    ASSERT_EQ(sent.inputs.size(), 1u);
    EXPECT_FLOAT_EQ(sent.inputs[0].camera_target.x, c.want_x);
    EXPECT_FLOAT_EQ(sent.inputs[0].camera_target.y, c.want_y);
  }
  memset(world.info.camera_bounds, 0, sizeof(world.info.camera_bounds));
  CL_SetCameraPosition(5000, -7000);
  EXPECT_FLOAT_EQ(Flush().inputs[0].camera_target.x, 5000) << "a map without camera bounds";
}

TEST_F(Camera, AnEchoEndsThePredictionAndAHeldPanKeepsIt) {
  cl.time = 0;
  CL_SetCameraPosition(10, 20);
  ServerView(10, 20);
  EXPECT_FALSE(cl.camera_prediction.position_pending);
  CL_SetCameraPosition(30, 40);
  CL_CameraPrediction(true);
  cl.time = 5000;
  ServerView(0, 0);
  EXPECT_FLOAT_EQ(cl.current_view.origin[0], 30) << "the held scroll keeps its place";
}

TEST_F(Camera, ALoadingScreenDropsThePredictions) {
  CL_SetCameraPosition(10, 20);
  float angles[3] = {-50, 0, 90};
  CL_SendView(angles, 2000);
  cl.playerstate.client_ui_state = 1;
  ServerView(0, 0);
  EXPECT_FALSE(cl.camera_prediction.position_pending);
  EXPECT_FALSE(cl.camera_prediction.view_pending);
}

TEST_F(Camera, AViewIsSentAsFourValuesAndHeldOverTheServers) {
  float angles[3] = {-56, 0, 90};
  cl.time = 100;
  CL_SendView(angles, 1800);
  gvn_test::Sent sent = Flush();
  ASSERT_EQ(sent.inputs.size(), 1u);
  EXPECT_EQ(sent.inputs[0].kind, INPUT_VIEW);
  EXPECT_FLOAT_EQ(sent.inputs[0].view.values[0], -56);
  EXPECT_FLOAT_EQ(sent.inputs[0].view.values[2], 90);
  EXPECT_FLOAT_EQ(sent.inputs[0].view.values[3], 1800);
  ServerView(0, 0, 1650);
  EXPECT_FLOAT_EQ(cl.current_view.distance, 1800);
  cl.time = 400;
  ServerView(0, 0, 1650);
  EXPECT_FLOAT_EQ(cl.current_view.distance, 1650);
}

TEST_F(Camera, ZoomStaysInsideThePolicyAndRefusesNonsense) {
  // No map: the cvars give the limits.
  Cvar_Set("camera_min_distance", "1000");
  Cvar_Set("camera_max_distance", "2000");
  cl.current_view.distance = 1500;
  Cvar_Set("zoom_speed", "100");
  Cmd_ExecuteString("zoomkey 10");
  EXPECT_FLOAT_EQ(cl.current_view.distance, 1000);
  Cmd_ExecuteString("zoomkey -100");
  EXPECT_FLOAT_EQ(cl.current_view.distance, 2000);
  CL_ApplyPlayerZoom(false, NAN);
  CL_ApplyPlayerZoom(false, INFINITY);
  EXPECT_FLOAT_EQ(cl.current_view.distance, 2000);
  Cvar_Set("camera_min_distance", "0");
  Cvar_Set("camera_max_distance", "0");
  CL_ApplyPlayerZoom(false, -50);
  EXPECT_FLOAT_EQ(cl.current_view.distance, 0) << "a negative distance becomes 0";
  Cvar_Set("zoom_speed", "1");
}

TEST_F(Camera, PinchZoomsByItsRatio) {
  Cvar_Set("cl_touch_pinch_sensitivity", "1");  // the ratio as it is (the input set-up registers 0.3)
  cl.current_view.distance = 1000;
  pinch_motion = {1, 1.5f};
  CL_FlushPinch();
  EXPECT_FLOAT_EQ(cl.current_view.distance, 1500);
  for (float bad : {1.00005f, 0.0f, -2.0f, NAN}) {
    pinch_motion = {1, bad};
    CL_FlushPinch();
    EXPECT_FLOAT_EQ(cl.current_view.distance, 1500) << bad;
  }
  Cvar_Set("cl_touch_pinch_sensitivity", "0");
  pinch_motion = {1, 2.0f};
  CL_FlushPinch();
  EXPECT_FLOAT_EQ(cl.current_view.distance, 1500);
  Cvar_Set("cl_touch_pinch_sensitivity", "0.3");
}

TEST_F(Camera, PreferencesAndTheDefaultCamera) {
  Cvar_Set("wc3_camera_default_distance", "nan");
  Cvar_Set("wc3_camera_max_distance", "-5");
  float d, m;
  CL_GameCameraPreferences(&d, &m);
  EXPECT_FLOAT_EQ(d, 1650);
  EXPECT_FLOAT_EQ(m, 3000);
  Cvar_Set("wc3_camera_default_distance", "2000");
  Cvar_Set("wc3_camera_max_distance", "2500");
  CL_SendCameraPreference();
  gvn_test::Sent sent = Flush();
  ASSERT_EQ(sent.inputs.size(), 1u);
  EXPECT_EQ(sent.inputs[0].kind, INPUT_CAMERA_PREFERENCE);
  EXPECT_FLOAT_EQ(sent.inputs[0].camera_preference.default_distance, 2000);
  EXPECT_FLOAT_EQ(sent.inputs[0].camera_preference.maximum_distance, 2500);
  cl_default_camera_t camera;
  CL_GameDefaultCamera(&camera);
  EXPECT_FLOAT_EQ(camera.distance, 1650);
  EXPECT_FLOAT_EQ(camera.pitch, 326);
  EXPECT_FLOAT_EQ(camera.fov, 50);
  EXPECT_FLOAT_EQ(camera.znear, 100);
  EXPECT_FLOAT_EQ(camera.zfar, 5000);
}

TEST_F(Camera, CmdSendsTheRestOfItsLine) {
  Cmd_ExecuteString("cmd   say   hello there");
  Cmd_ExecuteString("cmd");
  Cmd_ExecuteString("cmd    ");
  gvn_test::Sent sent = Flush();
  EXPECT_EQ(sent.commands, std::vector<std::string>{"say hello there"});
}

TEST_F(Camera, TheCameraCommand) {
  Cmd_ExecuteString("camera edge 1");
  EXPECT_STREQ(Cvar_String("cl_camera_edge_scroll", ""), "1");
  Cmd_ExecuteString("camera move 100 200");
  Cmd_ExecuteString("camera selected");
  EXPECT_EQ(Flush().commands, (std::vector<std::string>{"camera move 100 200", "camera selected"}));
  testing::internal::CaptureStderr();
  Cmd_ExecuteString("camera edge 7");
  Cmd_ExecuteString("camera spin");
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("usage: camera edge <0|1>\n"), std::string::npos);
  EXPECT_NE(log.find("usage: camera <move <x> <y>|edge <0|1>|selected>\n"), std::string::npos);
}

TEST_F(Camera, TheMinimapKeyStepsThroughRecentPings) {
  cl.minimap_recent_count = 2;
  cl.minimap_recent[0][0] = 10;
  cl.minimap_recent[1][0] = 20;
  EXPECT_FALSE(CL_MinimapKeyEvent('a', false));
  EXPECT_TRUE(CL_MinimapKeyEvent(' ', false));
  EXPECT_TRUE(CL_MinimapKeyEvent(' ', true)) << "a repeat is taken without effect";
  EXPECT_TRUE(CL_MinimapKeyEvent(' ', false));
  EXPECT_TRUE(CL_MinimapKeyEvent(' ', false));
  gvn_test::Sent sent = Flush();
  ASSERT_EQ(sent.inputs.size(), 3u);
  EXPECT_FLOAT_EQ(sent.inputs[0].camera_target.x, 10);
  EXPECT_FLOAT_EQ(sent.inputs[1].camera_target.x, 20);
  EXPECT_FLOAT_EQ(sent.inputs[2].camera_target.x, 10);
}

TEST_F(Camera, SelectionUploadsAtMost63) {
  uint32_t numbers[64];
  for (uint32_t i = 0; i < 64; i++) numbers[i] = i + 1;
  CL_ApplySelection(numbers, 64);
  EXPECT_EQ(cl.selection_count, 63u);
  CL_ApplySelection(numbers, 0);
  EXPECT_EQ(cl.selection_count, 0u);
  gvn_test::Sent sent = Flush();
  ASSERT_EQ(sent.commands.size(), 2u);
  EXPECT_EQ(sent.commands[0].rfind("select 1 2 3 ", 0), 0u);
  EXPECT_EQ(sent.commands[0].substr(sent.commands[0].size() - 3), " 63");
  EXPECT_EQ(sent.commands[1], "select 0");
}

TEST_F(Camera, SameTypeSelectionTakesOnlyTheClickedClass) {
  Place(5, 0, 0, 7);
  Place(6, 0, 0, 7);
  Place(8, 0, 0, 9);
  Cvar_Set("cl_same_type_select", "1");
  uint32_t candidates[] = {0, 5, 6, 8, 40000};
  char text[128];
  cl_same_type_request_t request{5, candidates, 5, 64, text, sizeof(text)};
  ASSERT_TRUE(CL_GameBuildSameTypeSelection(&request));
  EXPECT_STREQ(text, "select 5 sametype 6");
  char small[24];
  request.buffer = small;
  request.size = sizeof(small);
  ASSERT_TRUE(CL_GameBuildSameTypeSelection(&request));
  EXPECT_STREQ(small, "select 5 sametype") << "no number comes within 12 bytes of the end";
  Cvar_Set("cl_same_type_select", "0");
  EXPECT_FALSE(CL_GameBuildSameTypeSelection(&request));
}

}  // namespace
