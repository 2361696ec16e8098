// The sign-on steps against a host of our own on 127.0.0.1: each step is
// said again each second on the frame clock until the server's answer to it
// comes, and never after; a lobby setup the host sends to every member is
// an answer only once the host has read a packet that carried "new".
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/test_support.h"
#include "tests/client/cl_test_client.h"

namespace {

using gvn_test::FakeServer;
using gvn_test::Message;

size_t Heard(const FakeServer &server, const std::string &text) {
  size_t count = 0;
  for (const std::string &command : server.commands()) count += command == text;
  return count;
}

// Client frames of 100 ms for `ms`, the host reading after each.
void RunFrames(FakeServer &server, uint32_t ms, const std::function<void()> &after_frame = [] {}) {
  for (uint32_t t = 0; t < ms; t += 100) {
    CL_FramePrepare(100);
    server.Pump();  // a datagram on 127.0.0.1 is there once sent
    after_frame();
  }
}

void LobbySetup(Message &m) {
  m.Byte(svc_lobby_setup).String("").String("Lobby").Byte(2).Byte(0).Byte(255).Long(1);
}

struct StepCase {
  const char *name;
  const char *step;                          // the step said, and what it is after `start`
  std::function<void(FakeServer &)> start;   // what brings the client to the step
  std::function<void(FakeServer &)> answer;  // the host's answer to it
  const char *next;                          // the step the answer names ("" none)
};
void PrintTo(const StepCase &c, std::ostream *out) { *out << c.name; }

class SignOn : public ::testing::TestWithParam<StepCase> {
 protected:
  void SetUp() override { gvn_test::StartClient(); }
  void TearDown() override {
    if (cls.state != CLS_DISCONNECTED) CL_Disconnect("test over", false);
  }
};

TEST_P(SignOn, AStepIsSaidEachSecondUntilItsAnswerAndNeverAfter) {
  const StepCase &c = GetParam();
  FakeServer server;
  CL_Connect(server.address().c_str(), server.port());
  ASSERT_TRUE(server.AcceptConnect());
  testing::internal::CaptureStderr();
  ASSERT_TRUE(gvn_test::WaitUntil([] { return CL_ReadPackets(), cls.state == CLS_CONNECTED; }, 5));
  c.start(server);
  RunFrames(server, 3000);
  EXPECT_GE(Heard(server, c.step), 3u) << "said at once, then each second";
  EXPECT_LE(Heard(server, c.step), 5u) << "not on every frame";
  c.answer(server);
  ASSERT_TRUE(gvn_test::WaitUntil([&] { return CL_ReadPackets(), !CL_SignonPending(c.step); }, 5));
  size_t said = Heard(server, c.step);
  RunFrames(server, 3000);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Heard(server, c.step), said) << "never once answered";
  if (c.next[0]) {
    EXPECT_GE(Heard(server, c.next), 3u) << "the next step is said until its own answer";
  }
  EXPECT_NE(log.find(std::string("CL_Signon: no answer to \"") + c.step + "\" yet"), std::string::npos) << log;
}

void Mirror(FakeServer &server, const char *text) {
  Message m;
  m.Byte(svc_mirror).String(text);
  server.Send(m);
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, SignOn,
    ::testing::Values(
        StepCase{"NewInAGame", "new", [](FakeServer &) {}, [](FakeServer &s) { Mirror(s, "configstrings"); },
                 "configstrings"},
        StepCase{"AContinuation", "configstrings 40",
                 [](FakeServer &s) {
                   Mirror(s, "configstrings 40");
                   ASSERT_TRUE(gvn_test::WaitUntil([] { return CL_ReadPackets(), CL_SignonPending("configstrings 40"); }, 5));
                 },
                 [](FakeServer &s) { Mirror(s, "baselines"); }, "baselines"},
        // The setup every member gets, sent before the host read "new",
        // answers nothing; the one sent as it read a packet carrying it does.
        StepCase{"NewInALobby", "new",
                 [](FakeServer &s) {
                   Message m;
                   LobbySetup(m);
                   s.Send(m);
                 },
                 [](FakeServer &s) {
                   size_t said = Heard(s, "new");
                   RunFrames(s, 1500, [&] {
                     if (Heard(s, "new") == said) return;
                     said = SIZE_MAX;
                     Message m;
                     LobbySetup(m);
                     s.Send(m);
                   });
                   EXPECT_EQ(said, SIZE_MAX) << "new was said again";
                 },
                 ""},
        StepCase{"Begin", "begin", [](FakeServer &) { CL_SendBegin(); },
                 [](FakeServer &s) {
                   Message m;
                   gvn_test::WriteSnapshot(m, 1, -1, {}, {});
                   s.Send(m);
                 },
                 ""}),
    [](const ::testing::TestParamInfo<StepCase> &info) { return std::string(info.param.name); });

}  // namespace
