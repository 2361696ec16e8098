// The screen update and the canvas: the canvas under each policy and
// drawable size, the policy read from the game data, the chrome settling
// after resizes, the FPS counter, the local notification, the loading
// plaque's time-out and how often the start menu is drawn.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "client/ui/scr_screen.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "modules/renderer/r_record.h"
#include "support/test_support.h"
#include "tests/client/cl_test_client.h"

namespace {

TEST(Canvas, GeometryTable) {
  struct Row {
    uint32_t policy, w, h;
    float width, scene_x, scene_width;
    uint32_t chrome;
  } rows[] = {
      {0, 1920, 1080, 0.8f, 0, 0.8f, 0},
      {1, 1920, 1080, 1.0666667f, 0, 1.0666667f, 0},
      {2, 1920, 1080, 1.0666667f, 0.1333333f, 0.8f, 1},
      {0, 1024, 768, 0.8f, 0, 0.8f, 0},
      {1, 1024, 768, 0.8f, 0, 0.8f, 0},
      {2, 1024, 768, 0.8f, 0, 0.8f, 0},
      {2, 1280, 1024, 0.8f, 0, 0.8f, 0},
      {2, 0, 0, 0.8f, 0, 0.8f, 0},
  };
  for (const Row &r : rows) {
    canvas_t c{};
    c.policy = r.policy;
    CL_CanvasGeometry(&c, r.w, r.h);
    EXPECT_NEAR(c.width, r.width, 1e-5) << r.policy << " " << r.w << "x" << r.h;
    EXPECT_NEAR(c.scene_x, r.scene_x, 1e-5) << r.policy << " " << r.w << "x" << r.h;
    EXPECT_NEAR(c.scene_width, r.scene_width, 1e-5) << r.policy << " " << r.w << "x" << r.h;
    EXPECT_FLOAT_EQ(c.height, 0.6f);
    EXPECT_FLOAT_EQ(c.scene_height, 0.6f);
    EXPECT_EQ(c.chrome, r.chrome) << r.policy << " " << r.w << "x" << r.h;
    EXPECT_EQ(c.pixel_width, r.w);
  }
}

class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    gvn_test::StartClient();
    drawable_size = re.DrawableSize;
    re.DrawableSize = [] { return uint64_t{size_w} | uint64_t{size_h} << 32; };
  }
  void TearDown() override {
    re.DrawableSize = drawable_size;
    cls.state = CLS_DISCONNECTED;
    CL_CanvasInit();
  }
  static uint32_t size_w, size_h;
  uint64_t (*drawable_size)();
  gvn_test::TempDir data_;
};
uint32_t Screen::size_w = 1024, Screen::size_h = 768;

TEST_F(Screen, ThePolicyComesFromConsoleUIAndSkipsComments) {
  std::string folder = data_ / "UI/FrameDef/UI";
  gvn_test::MakeDirs(folder);
  FS_AddGameDirectory(data_.path().c_str());
  struct Row {
    const char *text;
    uint32_t policy;
  } rows[] = {
      {"Frame \"X\" { File \"ConsoleTexture05\", }", 2},
      {"/* File \"ConsoleTexture05\" */ File\t\t\"consoletexture05\"", 2},
      {"// File \"ConsoleTexture05\"\nFile \"ConsoleTexture01\"", 0},
      {"MyFile \"ConsoleTexture05\"", 0},
      {"File\"ConsoleTexture05\"", 0},
  };
  for (const Row &r : rows) {
    ASSERT_TRUE(gvn_test::WriteFile(folder + "/ConsoleUI.fdf", r.text));
    EXPECT_EQ(CL_GameCanvasPolicy(), r.policy) << r.text;
  }
  ASSERT_EQ(remove((folder + "/ConsoleUI.fdf").c_str()), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(CL_GameCanvasPolicy(), 0u);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "WC3: ConsoleUI.fdf unavailable; keeping the classic stretched canvas\n"),
            std::string::npos);
}

TEST_F(Screen, TheChromeIsSentOnce250msAfterResizingStops) {
  std::string folder = data_ / "UI/FrameDef/UI";
  gvn_test::MakeDirs(folder);
  ASSERT_TRUE(gvn_test::WriteFile(folder + "/ConsoleUI.fdf", "File \"ConsoleTexture05\""));
  FS_AddGameDirectory(data_.path().c_str());
  size_w = 1024, size_h = 768;
  CL_CanvasInit();
  ASSERT_EQ(CL_Canvas()->policy, 2u);
  cls.state = CLS_ACTIVE;
  CL_CanvasWriteChrome();
  CL_SendCmd();
  EXPECT_EQ(gvn_test::LoopbackSent().commands, std::vector<std::string>{"ui_canvas 0"});
  uint32_t now = 1000;
  auto frames = [&](int count, uint32_t step_w) {
    for (int i = 0; i < count; i++) {
      size_w += step_w;
      CL_CanvasFrame(now);
      now += 16;
    }
  };
  frames(60, 15);  // a second of dragging the edge, wider than 4:3
  CL_SendCmd();
  EXPECT_TRUE(gvn_test::LoopbackSent().commands.empty()) << "nothing while the size changes";
  frames(14, 0);  // 224 ms still
  CL_SendCmd();
  EXPECT_TRUE(gvn_test::LoopbackSent().commands.empty());
  frames(5, 0);
  CL_SendCmd();
  EXPECT_EQ(gvn_test::LoopbackSent().commands, std::vector<std::string>{"ui_canvas 1"});
  // More dragging that keeps the chrome sends nothing more.
  frames(30, 10);
  frames(30, 0);
  CL_SendCmd();
  EXPECT_TRUE(gvn_test::LoopbackSent().commands.empty());
  EXPECT_NEAR(CL_Canvas()->width, 0.6f * size_w / size_h, 1e-5);
  remove((folder + "/ConsoleUI.fdf").c_str());
}

TEST(FpsCounter, Table) {
  scr_fps_counter_t counter{};
  EXPECT_EQ(SCR_FpsStep(&counter, 0), 0u) << "a 0 ms first frame has no rate";
  EXPECT_EQ(SCR_FpsStep(&counter, -5), 0u);
  EXPECT_EQ(SCR_FpsStep(&counter, 20), 50u) << "the first half second shows 1000 / msec";
  EXPECT_EQ(SCR_FpsStep(&counter, 10), 50u) << "then it stands";
  for (int i = 0; i < 46; i++) SCR_FpsStep(&counter, 10);
  // 50 frames in 490 ms so far, the 51st reaches 500 ms.
  EXPECT_EQ(SCR_FpsStep(&counter, 10), (51u * 1000 + 1000) / 500);
  for (int i = 0; i < 100; i++) EXPECT_EQ(SCR_FpsStep(&counter, 0), (51u * 1000 + 1000) / 500);
}

TEST_F(Screen, TheLocalNotificationShowsForTwoSeconds) {
  cl_realtime = 5000;
  SCR_ShowLocalNotification("Control Group 2 Created");
  R_RecordStart();
  SCR_UpdateScreen(0);
  cl_realtime = 6999;
  SCR_UpdateScreen(0);
  cl_realtime = 7000;
  SCR_UpdateScreen(0);
  SCR_UpdateScreen(0);
  R_RecordStop();
  std::vector<std::string> texts = gvn_test::RecordedCalls("DrawText \"Control Group 2 Created\"");
  ASSERT_EQ(texts.size(), 4u) << "a shadow and the text in two frames";
  EXPECT_NE(texts[0].find("color=0xff000000"), std::string::npos);
  EXPECT_NE(texts[1].find("color=0xff00ccff"), std::string::npos);
  EXPECT_STREQ(SCR_LocalNotification(), "");
}

TEST_F(Screen, AStaleLoadingPlaqueIsDropped) {
  cls.state = CLS_CONNECTED;
  cl.playerstate.client_ui_state = 1;
  cls.plaque_time = SDL_GetTicks() - 120001;  // wraps like the ticks do
  testing::internal::CaptureStderr();
  SCR_UpdateScreen(0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Loading plaque timed out.\n"), std::string::npos);
  EXPECT_EQ(cls.plaque_time, 0u);
  R_RecordStart();
  SCR_UpdateScreen(0);
  R_RecordStop();
  EXPECT_EQ(gvn_test::RecordedCalls("BeginFrame").size(), 1u) << "the screen draws again";
  cl.playerstate.client_ui_state = 0;
}

TEST_F(Screen, TheMenuIsDrawnWhenSomethingHappensOrFourTimesASecond) {
  cls.state = CLS_DISCONNECTED;
  cls.key_dest = key_menu;
  cl.playerstate.client_ui_state = 0;
  SCR_ForceFrame();
  EXPECT_TRUE(SCR_FrameDue(1000));
  EXPECT_FALSE(SCR_FrameDue(1016)) << "nothing happened";
  EXPECT_FALSE(SCR_FrameDue(1249));
  EXPECT_TRUE(SCR_FrameDue(1250)) << "a quarter of a second on";
  EXPECT_FALSE(SCR_FrameDue(1266));
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
  SDL_FlushEvent(SDL_USEREVENT);
  EXPECT_TRUE(SCR_FrameDue(1282)) << "an event came, whoever took it";
  EXPECT_FALSE(SCR_FrameDue(1298));
  cl_screenshot_pending = 1;
  EXPECT_TRUE(SCR_FrameDue(1314));
  cl_screenshot_pending = 0;
  EXPECT_FALSE(SCR_FrameDue(1330));
  // Over the console or a world, every frame.
  cls.key_dest = key_console;
  EXPECT_TRUE(SCR_FrameDue(1346));
  EXPECT_TRUE(SCR_FrameDue(1362));
  cls.key_dest = key_menu;
  EXPECT_TRUE(SCR_FrameDue(1378)) << "the menu alone again";
  EXPECT_FALSE(SCR_FrameDue(1394));
  cls.state = CLS_ACTIVE;
  EXPECT_TRUE(SCR_FrameDue(1410));
  EXPECT_TRUE(SCR_FrameDue(1426));
  cls.state = CLS_DISCONNECTED;
  EXPECT_TRUE(SCR_FrameDue(1442));
  // What the screen update draws.
  R_RecordStart();
  SCR_ForceFrame();
  SCR_UpdateScreen(16);
  SCR_UpdateScreen(16);
  R_RecordStop();
  EXPECT_EQ(gvn_test::RecordedCalls("BeginFrame").size(), 1u);
}

}  // namespace
