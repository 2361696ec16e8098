// The client core on its frame clock: "screenshot" and its frame delay,
// sound notifications to the game, video modes, "disconnect" and the menu
// session request.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/sound/snd_local.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "modules/renderer/r_record.h"
#include "support/test_support.h"
#include "tests/client/cl_test_client.h"

namespace {

class ClientCore : public ::testing::Test {
 protected:
  void SetUp() override {
    gvn_test::StartClient();
    cl_screenshot_pending = 0;
    cl_screenshot_delay = 0;
  }
};

struct ScreenshotCase {
  const char *line;
  bool armed;
  uint32_t delay;
  const char *log;
};

TEST_F(ClientCore, ScreenshotArguments) {
  const ScreenshotCase cases[] = {
      {"screenshot", true, 0, ""},
      {"screenshot 0", true, 0, ""},
      {"screenshot 3", true, 3, ""},
      {"screenshot 4294967295", true, 4294967295u, ""},
      {"screenshot 4294967296", false, 0, "screenshot: invalid frame delay '4294967296'\n"},
      {"screenshot -1", false, 0, "screenshot: invalid frame delay '-1'\n"},
      {"screenshot 3x", false, 0, "screenshot: invalid frame delay '3x'\n"},
      {"screenshot +3", false, 0, "screenshot: invalid frame delay '+3'\n"},
      {"screenshot \"\"", false, 0, "screenshot: invalid frame delay ''\n"},
      {"screenshot 1 2", false, 0, "Usage: screenshot [frame-delay]\n"},
  };
  for (const ScreenshotCase &c : cases) {
    SCOPED_TRACE(c.line);
    cl_screenshot_pending = 0;
    cl_screenshot_delay = 0;
    testing::internal::CaptureStderr();
    Cmd_ExecuteString(c.line);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
    EXPECT_EQ(cl_screenshot_pending != 0, c.armed);
    EXPECT_EQ(cl_screenshot_delay, c.delay);
  }
}

// Frames until the armed screenshot is taken: 1 for delays 0 and 1.
int FramesUntilCaptured(const char *line) {
  Cmd_ExecuteString(line);
  for (int frame = 1; frame < 10; frame++)
    if (CL_ScreenshotReady()) return frame;
  return -1;
}

TEST_F(ClientCore, AScreenshotDelayCountsDrawnFrames) {
  EXPECT_EQ(FramesUntilCaptured("screenshot"), 1);
  EXPECT_EQ(FramesUntilCaptured("screenshot 1"), 1);
  EXPECT_EQ(FramesUntilCaptured("screenshot 3"), 3);
  EXPECT_FALSE(CL_ScreenshotReady()) << "one capture per command";
}

TEST_F(ClientCore, TheScreenUpdateWritesTheScreenshot) {
  gvn_test::TempDir dir;
  std::string path = dir / "shot.ppm";
  Cvar_Set("scr_screenshot_file", path.c_str());
  Cmd_ExecuteString("screenshot");
  R_RecordStart();
  testing::internal::CaptureStdout();
  SCR_UpdateScreen(16);
  std::string out = testing::internal::GetCapturedStdout();
  R_RecordStop();
  Cvar_Set("scr_screenshot_file", "");
  EXPECT_EQ(out, "Wrote " + path + "\n");
  std::string bytes;
  ASSERT_TRUE(gvn_test::ReadFile(path, &bytes));
  EXPECT_EQ(bytes.rfind("P6\n640 480\n255\n", 0), 0u);
  // Drawing, then the screenshot, then the end of the frame.
  std::vector<std::string> calls;
  for (int i = 0; i < R_RecordCallCount(0); i++) calls.emplace_back(R_RecordCall(0, i, nullptr));
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front(), "BeginFrame");
  EXPECT_EQ(calls[calls.size() - 2].rfind("Screenshot ", 0), 0u);
  EXPECT_EQ(calls.back().rfind("EndFrame", 0), 0u);
}

// The sound notifications the client's frames sent over the loopback.
std::vector<std::string> Sent() { return gvn_test::LoopbackCommands("sound_event"); }

// A notification as the mixer queues one, with room made as a start does.
void PushSoundEvent(uint32_t id, uint32_t request, int32_t kind) {
  sound_policy_t policy{};
  policy.id = id;
  policy.request = request;
  S_ReserveSoundEvents();
  S_Lock();
  S_SoundEvent(&policy, kind);
  S_Unlock();
}

uint32_t PendingSoundEvents() { return s.event_count - s.event_read; }

TEST_F(ClientCore, SoundNotificationsGoToTheGameWhileInGame) {
  cls.state = CLS_ACTIVE;
  PushSoundEvent(7, 3, SOUND_EVENT_ENDED);
  PushSoundEvent(11, 5, SOUND_EVENT_REJECTED);
  CL_FramePrepare(0);  // the message goes out with the frame's command packet
  EXPECT_EQ(PendingSoundEvents(), 0u);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"sound_event 7 3 3", "sound_event 11 5 4"}));

  // A nearly full message keeps the rest for a later frame.
  sizebuf_t *out = CL_Message();
  SZ_Clear(out);
  out->cursize = out->maxsize - 63;
  PushSoundEvent(8, 4, SOUND_EVENT_AUDIBLE);
  cls.state = CLS_ACTIVE;
  CL_FramePrepare(0);
  EXPECT_EQ(PendingSoundEvents(), 1u);
  Sent();
  CL_FramePrepare(0);
  EXPECT_EQ(PendingSoundEvents(), 0u);
  EXPECT_EQ(Sent(), std::vector<std::string>{"sound_event 8 4 2"});

  // While loading they wait; outside a game they are dropped.
  cls.state = CLS_CONNECTED;
  cl.prepared = 1;
  PushSoundEvent(9, 5, SOUND_EVENT_ADMITTED);
  CL_FramePrepare(0);
  EXPECT_EQ(PendingSoundEvents(), 1u);
  cls.state = CLS_DISCONNECTED;
  CL_FramePrepare(0);
  EXPECT_EQ(PendingSoundEvents(), 0u);
  EXPECT_TRUE(Sent().empty()) << "nothing sent outside a game";
}

TEST_F(ClientCore, VideoModesFallBackTo640x480) {
  const struct {
    int index, width, height;
  } rows[] = {{0, 640, 480}, {4, 1280, 720}, {10, 1920, 1080}, {13, 1280, 800}, {14, 640, 480}, {-1, 640, 480}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.index);
    video_mode_t mode = CL_VideoMode(row.index);
    EXPECT_EQ(mode.width, row.width);
    EXPECT_EQ(mode.height, row.height);
  }
  Cvar_Set("vid_mode", "2");
  R_RecordStart();
  Cmd_ExecuteString("vid_apply");
  R_RecordStop();
  EXPECT_EQ(gvn_test::RecordedCalls("SetVideoMode"), std::vector<std::string>{"SetVideoMode 1024 768"});
  EXPECT_EQ(CL_Canvas()->pixel_width, 1024u);
  Cvar_Set("vid_mode", "0");
  Cmd_ExecuteString("vid_apply");
}

TEST_F(ClientCore, DisconnectFromARemoteGameReturnsToTheMenu) {
  gvn_test::FakeServer server;
  CL_Connect(server.address().c_str(), server.port());
  ASSERT_TRUE(server.AcceptConnect());
  ASSERT_TRUE(gvn_test::RunFrames(500, 1, [] { return cls.state == CLS_CONNECTED; }));
  cls.state = CLS_ACTIVE;
  testing::internal::CaptureStderr();
  Cmd_ExecuteString("disconnect");
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(cls.state, CLS_DISCONNECTED);
  EXPECT_NE(log.find("CL_Disconnect: Disconnected.\n"), std::string::npos);
  // Three times on a sequenced channel, so one loss does not strand the host.
  for (int i = 0; i < 100 && std::count(server.commands().begin(), server.commands().end(), "disconnect") < 3; i++) {
    server.Pump();
    usleep(1000);
  }
  EXPECT_EQ(std::count(server.commands().begin(), server.commands().end(), "disconnect"), 3);
  EXPECT_EQ(cls.key_dest, key_menu);
}

TEST_F(ClientCore, TheMenuSessionRequestEndsTheGame) {
  cls.state = CLS_ACTIVE;
  CL_RequestMenuReturn();
  EXPECT_EQ(cl_pending_session.kind, SESSION_MENU);
  testing::internal::CaptureStderr();
  CL_ProcessSessionRequest();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(cls.state, CLS_DISCONNECTED);
  EXPECT_EQ(cl_pending_session.kind, SESSION_NONE);
  EXPECT_NE(log.find("CL_Disconnect: Game ended.\n"), std::string::npos) << log;
  EXPECT_EQ(cl_menu_life, MENU_LIFE_RUNNING);
}

TEST_F(ClientCore, MenuCommandsWaitForTheWorldToGo) {
  cls.state = CLS_ACTIVE;
  testing::internal::CaptureStderr();
  Cmd_ExecuteString("menu_main");
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Menu command menu_main rejected while a world owns presentation\n"), std::string::npos);
  cls.state = CLS_DISCONNECTED;
  testing::internal::CaptureStderr();
  Cmd_ExecuteString("menu_main");
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("rejected"), std::string::npos);
}

}  // namespace
