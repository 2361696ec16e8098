// A host's layout in the real program, frame after frame: the screen keeps
// a layer it has laid out until something it reads changes, and every
// change (a stat its text shows, the layer hidden and shown again, the
// host's next layout) is drawn in the first frame that has it, with the
// frames around the text placed after it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/recording.h"
#include "support/test_support.h"
#include "tests/client/cl_test_client.h"
#include "tests/client/ui/layout_fixture.h"

namespace {

using gvn_test::FrameSpec;

struct Drawn {
  bool found = false;
  float x = 0, y = 0, w = 0, h = 0;
};

// The rectangle a frame's recording gives the text drawn.
Drawn drawn_text(const std::string &frame, const std::string &text) {
  Drawn d;
  std::string key = "DrawText \"" + text + "\" ";
  size_t at = frame.find(key);
  if (at == std::string::npos) return d;
  d.found = sscanf(frame.c_str() + at + key.size(), "%f %f %f %f", &d.x, &d.y, &d.w, &d.h) == 4;
  return d;
}

// The footer follows the text's right edge and the box's bottom, the text's
// own bottom and the box's spacing below it.
bool footer_follows(const std::string &frame, const std::string &text) {
  Drawn line = drawn_text(frame, text), footer = drawn_text(frame, "footer");
  return line.found && footer.found && std::fabs(footer.x - (line.x + line.w)) < 2e-4f &&
         std::fabs(footer.y - (line.y + line.h + 0.002f)) < 2e-4f;
}

class LayoutProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gvn_test::Exists(gvn_test::BuildPath("mkdemo"))) GTEST_SKIP() << "mkdemo is not built";
    data_ = home_.path() + "/data";
    gvn_test::RunResult made = gvn_test::Run("mkdemo", {data_});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  // A snapshot with the player's stat 7 and hidden layers.
  void Snapshot(gvn_test::FakeServer &host, int32_t stat, int32_t uiflags) {
    player_state_t player{};
    player.stats[7] = stat;
    player.uiflags = uiflags;
    gvn_test::Message m;
    gvn_test::WriteSnapshot(m, frame_++, -1, {}, {}, player);
    host.Send(m);
  }
  void Layout(gvn_test::FakeServer &host, const std::vector<FrameSpec> &layout) {
    gvn_test::Message m;
    std::vector<uint8_t> body = gvn_test::LayoutMessage(5, layout);
    m.Byte(svc_layout).Bytes(body.data(), static_cast<uint32_t>(body.size()));
    host.Send(m);
  }
  gvn_test::TempDir home_;
  std::string data_;
  int32_t frame_ = 1;
};

TEST_F(LayoutProgram, EveryChangeToALayerShowsInTheFirstFrameThatHasIt) {
  gvn_test::StartClient();  // the engine's sockets for the host's side
  gvn_test::FakeServer host;
  gvn_test::Recording recording(home_ / "record.txt");
  gvn_test::RunOptions options;
  options.env = {"HOME=" + home_.path(), "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=dummy", recording.env()};
  options.timeout_seconds = 60;
  gvn_test::Process client("veldmark", {"-data", data_, "-connect", host.address()}, options);
  bool accepted = false;
  for (int i = 0; i < 20 && !accepted; i++) accepted = host.AcceptConnect();
  ASSERT_TRUE(accepted) << client.Err();
  gvn_test::Message signon;
  gvn_test::WriteSignOn(signon, "Maps\\Demo.w3x");
  host.Send(signon);
  bool begun = false;
  for (int i = 0; i < 400 && !begun; i++) {
    host.Pump();
    for (const std::string &command : host.commands()) begun = begun || command == "begin";
    if (!begun) usleep(20000);
  }
  ASSERT_TRUE(begun) << client.Err();

  // Each step keeps sending its snapshot until a frame shows what it waits
  // for; that first frame must show the whole change.
  auto first_frame = [&](int32_t stat, int32_t uiflags, const std::function<bool(const std::string &)> &test) {
    for (int i = 0; i < 200; i++) {
      Snapshot(host, stat, uiflags);
      host.Pump();
      std::string frame = recording.WaitForFrame(test, 1);
      if (!frame.empty()) return frame;
    }
    return std::string();
  };
  auto drawing = [](std::string text) {
    return [text](const std::string &frame) { return drawn_text(frame, text).found; };
  };
  Layout(host, gvn_test::BoxedText(7, ""));
  std::string frame = first_frame(5, 0, drawing("5"));
  ASSERT_TRUE(footer_follows(frame, "5")) << frame << client.Err();
  // One character of the font: each text's frame is as wide as its text.
  Drawn one = drawn_text(frame, "5");
  auto sized = [&](const std::string &f, const std::string &text, float characters, float lines) {
    Drawn d = drawn_text(f, text);
    return std::fabs(d.w - characters * one.w) < 2e-4f && std::fabs(d.h - lines * one.h) < 2e-4f;
  };
  frame = first_frame(1234567, 0, drawing("1234567"));
  EXPECT_TRUE(sized(frame, "1234567", 7, 1) && footer_follows(frame, "1234567")) << frame;
  // Hidden, changed while hidden, shown again.
  frame = first_frame(42, 1 << 5, [](const std::string &f) { return !drawn_text(f, "footer").found; });
  ASSERT_FALSE(frame.empty()) << "the layer stays on the screen while hidden";
  frame = first_frame(42, 0, drawing("42"));
  EXPECT_TRUE(sized(frame, "42", 2, 1) && footer_follows(frame, "42")) << frame;
  // The host's next layout: a text of two lines, the footer below both.
  Layout(host, gvn_test::BoxedText(STAT_TEXT, "two\nlines"));
  frame = first_frame(42, 0, drawing("two\nlines"));
  EXPECT_TRUE(sized(frame, "two\nlines", 5, 2) && footer_follows(frame, "two\nlines")) << frame;
  client.Signal(SIGKILL);
  client.Wait(10);
}

}  // namespace
