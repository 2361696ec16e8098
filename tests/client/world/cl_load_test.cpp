// Map loading on the client: a map that cannot be loaded ends the
// connection with a reason instead of going on to "begin".
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/core/cvar.h"
#include "tests/client/cl_test_client.h"

namespace {

using gvn_test::Message;

// Everything a sign-on gives before the map is read: the map's name, the
// loading layout and "precache".
void SignOn(Message &m, const char *map) {
  m.Byte(svc_configstring).Short(CS_MAP).String(map);
  Message layout;
  layout.Byte(LAYER_LOADING);
  ui_frame_t frame{};
  frame.number = 1;
  MSG_WriteDeltaUIFrame(layout.buf(), nullptr, &frame, true);
  layout.Byte(0).Long(0).Short(0);
  std::vector<uint8_t> raw = layout.bytes();
  uLongf size = compressBound(raw.size());
  std::vector<uint8_t> packed(size);
  compress2(packed.data(), &size, raw.data(), raw.size(), 9);
  m.Byte(svc_loading_screen).Long(static_cast<int32_t>(size)).Long(0).Long(static_cast<int32_t>(size));
  m.Bytes(packed.data(), static_cast<uint32_t>(size));
  m.Byte(svc_mirror).String("precache");
}

TEST(MapLoading, AMapThatDoesNotLoadEndsTheConnection) {
  gvn_test::StartClient();
  cls.state = CLS_CONNECTED;
  Message m;
  SignOn(m, "Maps\\Missing.w3x");
  m.Parse();
  ASSERT_NE(cl.layouts[LAYER_LOADING], nullptr);
  ASSERT_EQ(cl.precache, 1);
  testing::internal::CaptureStderr();
  CL_FramePrepare(16);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(cls.state, CLS_DISCONNECTED);
  EXPECT_NE(log.find("CL_Disconnect: The map Maps\\Missing.w3x could not be loaded.\n"), std::string::npos) << log;
  std::vector<std::string> sent = gvn_test::LoopbackCommands();
  EXPECT_EQ(std::find(sent.begin(), sent.end(), "begin"), sent.end());
  EXPECT_NE(std::find(sent.begin(), sent.end(), "disconnect"), sent.end());
  EXPECT_EQ(log.find("CL_SendBegin"), std::string::npos);
}

TEST(MapLoading, ProgressStepsAreSentOnce) {
  gvn_test::StartClient();
  cls.state = CLS_CONNECTED;
  for (float p : {0.05f, 0.1f, 0.4f, 0.6f, 0.75f, 0.87f, 0.94f, 0.98f, 1.0f}) CL_SetLoadingProgress(p);
  CL_SendCmd();
  std::vector<std::string> sent = gvn_test::LoopbackCommands();
  EXPECT_EQ(sent, (std::vector<std::string>{"loading 0", "loading 10", "loading 40", "loading 60", "loading 70",
                                            "loading 80", "loading 90"}));
}

}  // namespace
