// The window store: svc_window parsing and its refusals, replacing by id
// and by class, camera namespaces, pause, blackout, the cap on open
// windows, and references that go with a closed window.
#include <gtest/gtest.h>

#include <cstring>

#include "common/core/cvar.h"
#include "tests/client/windows/window_fixture.h"

namespace gvn_test {
namespace {

std::vector<FrameSpec> Simple() { return {Body(), Button(2, 0.2f, 0.2f, "hello")}; }

// A hostile or damaged body: the open message of a simple window with one
// change.
struct Malformed {
  const char *name;
  std::vector<uint8_t> (*make)();
  const char *log;
};

std::vector<uint8_t> WithTable(const std::string &table) {
  std::vector<uint8_t> body = WindowOpenMessage(9, 1, 0, Simple());
  // The table is last: its u32 length, then its bytes.
  uint32_t old;
  size_t at = body.size();
  for (size_t i = 0; i + 4 <= body.size(); i++) {
    memcpy(&old, body.data() + i, 4);
    if (old == body.size() - i - 4) at = i;
  }
  body.resize(at);
  uint32_t length = static_cast<uint32_t>(table.size());
  body.insert(body.end(), reinterpret_cast<uint8_t *>(&length), reinterpret_cast<uint8_t *>(&length) + 4);
  body.insert(body.end(), table.begin(), table.end());
  return body;
}

const Malformed kMalformed[] = {
    {"string table length 0", [] { return WithTable(""); }, "CL_ParseWindow: malformed window 9\n"},
    {"first table byte not 0", [] { return WithTable(std::string("xhello\0", 7)); },
     "CL_ParseWindow: malformed window 9\n"},
    {"onclick on a last byte that is not NUL",
     [] {
       // "hello" sits at offset 1; cut its NUL so the offset's string runs
       // off the table.
       return WithTable(std::string("\0hello", 6));
     },
     "CL_ParseWindow: malformed window 9\n"},
    {"mask bit 20",
     [] {
       Message m;
       m.Byte(WINDOW_OPEN).Long(9).Long(1).Long(0).Long(1 << 20).Short(1).Byte(0).Long(0).Short(0).Long(1).Byte(0);
       return m.bytes();
     },
     "CL_ParseWindow: malformed window 9\n"},
    {"payload past the end",
     [] {
       std::vector<FrameSpec> frames = Simple();
       std::vector<uint8_t> body = WindowOpenMessage(9, 1, 0, frames);
       return std::vector<uint8_t>(body.begin(), body.begin() + 40);
     },
     "CL_ParseWindow: malformed window 9\n"},
    {"operation 2",
     [] {
       Message m;
       m.Byte(2).Long(9);
       return m.bytes();
     },
     "CL_ParseWindow: bad operation 2\n"},
};

class WindowParse : public WindowTest, public ::testing::WithParamInterface<Malformed> {};

TEST_P(WindowParse, AMalformedWindowChangesNothing) {
  OpenWindow(9, 1, 0, Simple());
  cl_window_t *open = CL_WindowFind(9);
  ASSERT_NE(open, nullptr);
  open->offset[0] = 0.05f;
  uint8_t *blob = open->blob;
  std::vector<uint8_t> body = GetParam().make();
  testing::internal::CaptureStderr();
  uint32_t stopped = ParseWindow(body);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find(GetParam().log), std::string::npos) << log;
  EXPECT_EQ(stopped, body.size()) << "the rest of the message is skipped";
  EXPECT_EQ(CL_WindowCount(), 1u);
  ASSERT_EQ(CL_WindowFind(9), open);
  EXPECT_EQ(open->blob, blob);
  EXPECT_FLOAT_EQ(open->offset[0], 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowParse, ::testing::ValuesIn(kMalformed),
                         [](const auto &info) {
                           std::string name;
                           for (const char *p = info.param.name; *p; p++)
                             if (isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

TEST_F(WindowTest, AWellFormedWindowOpensDecodesAndCloses) {
  uint32_t stopped = ParseWindow(WindowOpenMessage(4, 2, 0, Simple()));
  EXPECT_EQ(stopped, WindowOpenMessage(4, 2, 0, Simple()).size());
  cl_window_t *window = CL_WindowFind(4);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->klass, 2u);
  EXPECT_EQ(cl_windows.focused, window);
  CL_WindowPrepare(window);
  ASSERT_GE(num_frames, 3u);
  ASSERT_NE(frames[2].onclick, nullptr);
  EXPECT_STREQ(frames[2].onclick, "hello");
  EXPECT_EQ(frames[2].text, nullptr);
  ParseWindow(WindowCloseMessage(4));
  EXPECT_EQ(CL_WindowCount(), 0u);
  ParseWindow(WindowCloseMessage(4));  // not open: nothing
  EXPECT_EQ(cl_windows.focused, nullptr);
}

TEST_F(WindowTest, ReopeningAnIdKeepsSliderPositionsAndLosesTypedText) {
  std::vector<FrameSpec> frames = {Body()};
  for (FrameSpec &f : EditBox(2, 0.15f, 0.15f, "name", "abc")) frames.push_back(f);
  FrameSpec area = Frame(4, FT_TEXTAREA);
  Place(area, 0.15f, 0.3f, 0.2f, 0.05f);
  frames.push_back(area);
  OpenWindow(5, 1, 0, frames);
  cl_window_t *window = CL_WindowFind(5);
  ASSERT_NE(window, nullptr);
  CL_WindowTextInput("de");
  window->values[window->num_values++] = cl_window_value_t{4, 0.5f};
  EXPECT_STREQ(window->edits[0].text, "de") << "the whole text was selected at open";
  OpenWindow(5, 1, 0, frames);
  EXPECT_EQ(CL_WindowFind(5), window);
  EXPECT_EQ(CL_WindowCount(), 1u);
  ASSERT_EQ(window->num_values, 1u);
  EXPECT_FLOAT_EQ(window->values[0].value, 0.5f);
  ASSERT_EQ(window->num_edits, 1u);
  EXPECT_STREQ(window->edits[0].text, "abc");
}

TEST_F(WindowTest, ReplaceClassReplacesAnotherIdOfTheClass) {
  OpenWindow(1, 7, 0, Simple());
  OpenWindow(2, 8, 0, Simple());
  cl_window_t *first = CL_WindowFind(1);
  OpenWindow(3, 7, WINDOW_REPLACE_CLASS, Simple());
  EXPECT_EQ(CL_WindowCount(), 2u);
  EXPECT_EQ(CL_WindowFind(1), nullptr);
  EXPECT_EQ(CL_WindowFind(3), first);
  EXPECT_EQ(cl_windows.front, first) << "brought to the front";
  OpenWindow(4, 7, 0, Simple());
  EXPECT_EQ(CL_WindowCount(), 3u) << "without the flag another window opens";
}

TEST_F(WindowTest, CameraNamespacesAreTheSmallestFreeFrom18) {
  OpenWindow(1, 1, 0, Simple());
  OpenWindow(2, 1, 0, Simple());
  OpenWindow(3, 1, 0, Simple());
  EXPECT_EQ(CL_WindowFind(1)->camera_namespace, 18u);
  EXPECT_EQ(CL_WindowFind(2)->camera_namespace, 19u);
  EXPECT_EQ(CL_WindowFind(3)->camera_namespace, 20u);
  ParseWindow(WindowCloseMessage(2));
  OpenWindow(4, 1, 0, Simple());
  EXPECT_EQ(CL_WindowFind(4)->camera_namespace, 19u);
}

TEST_F(WindowTest, ModalWindowsPauseTheGame) {
  OpenWindow(1, 1, WINDOW_MODAL | WINDOW_NO_PAUSE, Simple());
  OpenWindow(2, 1, WINDOW_MODAL | WINDOW_NO_PAUSE, Simple());
  EXPECT_TRUE(SentCommands().empty());
  OpenWindow(3, 1, WINDOW_MODAL, Simple());
  EXPECT_EQ(SentCommands(), std::vector<std::string>{"pause 1"});
  OpenWindow(4, 1, WINDOW_MODAL, Simple());
  EXPECT_TRUE(SentCommands().empty()) << "sent only when it changes";
  ParseWindow(WindowCloseMessage(3));
  EXPECT_TRUE(SentCommands().empty());
  ParseWindow(WindowCloseMessage(4));
  EXPECT_EQ(SentCommands(), std::vector<std::string>{"pause 0"});
}

// A pausing window may come with the sign-on, before the first snapshot
// makes the client active: the pause goes to the server once it is, once.
TEST_F(WindowTest, APauseAskedBeforeTheClientIsActiveIsSentOnceItIs) {
  cls.state = CLS_CONNECTED;
  testing::internal::CaptureStderr();
  OpenWindow(1, 1, WINDOW_MODAL, Simple());
  OpenWindow(2, 1, WINDOW_MODAL, Simple());
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("Unknown command"), std::string::npos);
  EXPECT_TRUE(SentCommands().empty());
  cl.prepared = 1;
  Message frame;
  WriteSnapshot(frame, 1, -1, {}, {});
  frame.Parse();
  ASSERT_EQ(cls.state, CLS_ACTIVE);
  EXPECT_EQ(SentCommands(), std::vector<std::string>{"pause 1"});
  Message next;
  WriteSnapshot(next, 2, 1, {}, {});
  next.Parse();
  EXPECT_TRUE(SentCommands().empty()) << "sent once";
  ParseWindow(WindowCloseMessage(1));
  ParseWindow(WindowCloseMessage(2));
  EXPECT_EQ(SentCommands(), std::vector<std::string>{"pause 0"});
}

uint32_t fake_now;
uint32_t fake_clock() { return fake_now; }

TEST_F(WindowTest, BlackoutFadesOverFourHundredMillisecondsThenSendsItsCommand) {
  CL_WindowSetClock(fake_clock);
  fake_now = 1000;
  OpenWindow(6, 1, WINDOW_MODAL | WINDOW_PRESENTATION,
             {Body(), Button(2, 0.2f, 0.2f, "blackout_window_command cinematic_done")});
  SentCommands();
  cl_window_t *window = CL_WindowFind(6);
  CL_WindowPrepare(window);
  CL_WindowActivateFrame(window, 2);
  ASSERT_TRUE(window->blackout.active);
  struct Step {
    uint32_t at;
    const char *colour;
    bool sent;
  };
  for (Step step : {Step{0, "0x00000000", false}, Step{200, "0x7f000000", false}, Step{400, "0xff000000", true}}) {
    fake_now = 1000 + step.at;
    R_RecordStart();
    CL_WindowDraw();
    std::vector<std::string> fills = DrawnCalls("FillRect");
    ASSERT_EQ(fills.size(), 1u) << step.at;
    EXPECT_NE(fills[0].find(step.colour), std::string::npos) << step.at << " ms: " << fills[0];
    std::vector<std::string> sent = SentCommands();
    EXPECT_EQ(sent, step.sent ? std::vector<std::string>{"cinematic_done"} : std::vector<std::string>{}) << step.at;
  }
  R_RecordStart();
  CL_WindowDraw();
  EXPECT_TRUE(SentCommands().empty()) << "sent once";
  EXPECT_TRUE(DrawnCalls("DrawBackdrop").empty()) << "once black, the window itself is not drawn";
  EXPECT_TRUE(WindowPointer(1, 0.7f, 0.55f)) << "a blacked-out modal window takes every event";
  EXPECT_TRUE(CL_WindowKeyEvent('x', 0));
}

TEST_F(WindowTest, ABlackoutNeedsAModalPresentation) {
  OpenWindow(6, 1, WINDOW_MODAL, {Body(), Button(2, 0.2f, 0.2f, "blackout_window_command go")});
  cl_window_t *window = CL_WindowFind(6);
  CL_WindowPrepare(window);
  CL_WindowActivateFrame(window, 2);
  EXPECT_FALSE(window->blackout.active);
}

TEST_F(WindowTest, ClosingAWindowBeingDraggedEndsTheDrag) {
  OpenWindow(1, 1, WINDOW_DRAGGABLE, Simple());
  EXPECT_TRUE(WindowPointer(1, 0.5f, 0.45f));
  ASSERT_EQ(cl_windows.drag.window, CL_WindowFind(1));
  EXPECT_TRUE(WindowPointer(0, 0.52f, 0.46f));
  EXPECT_NEAR(CL_WindowFind(1)->offset[0], 0.02f, 0.002f);
  ParseWindow(WindowCloseMessage(1));
  EXPECT_EQ(cl_windows.drag.window, nullptr);
  EXPECT_FALSE(WindowPointer(0, 0.6f, 0.5f)) << "no window left to move";
  EXPECT_FALSE(WindowPointer(2, 0.6f, 0.5f));
}

TEST_F(WindowTest, ClosingAWindowDropsEveryReferenceToIt) {
  std::vector<FrameSpec> frames = {Body(), Slider(2, 0.15f, 0.15f, "local_cvar_slider ui_test_volume")};
  for (FrameSpec &f : EditBox(3, 0.15f, 0.25f, "name", "abc")) frames.push_back(f);
  OpenWindow(1, 1, 0, frames);
  ASSERT_TRUE(CL_WindowTextInputActive());
  EXPECT_TRUE(WindowPointer(1, 0.2f, 0.16f));
  ASSERT_NE(cl_windows.slider.window, nullptr);
  ParseWindow(WindowCloseMessage(1));
  EXPECT_EQ(cl_windows.slider.window, nullptr);
  EXPECT_EQ(cl_windows.text.window, nullptr);
  EXPECT_FALSE(CL_WindowTextInputActive());
  EXPECT_EQ(layout_hovered, nullptr);
  EXPECT_FALSE(WindowPointer(0, 0.3f, 0.16f));
}

TEST_F(WindowTest, OpenWindowsAreCapped) {
  for (uint32_t id = 1; id <= MAX_CL_WINDOWS; id++) OpenWindow(id, 1, 0, Simple());
  EXPECT_EQ(CL_WindowCount(), MAX_CL_WINDOWS);
  testing::internal::CaptureStderr();
  OpenWindow(1000, 1, 0, Simple());
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("CL_WindowOpen: 32 windows are open already; window 1000 refused\n"), std::string::npos) << log;
  EXPECT_EQ(CL_WindowCount(), MAX_CL_WINDOWS);
  EXPECT_EQ(CL_WindowFind(1000), nullptr);
  OpenWindow(5, 1, 0, Simple());
  EXPECT_EQ(CL_WindowCount(), MAX_CL_WINDOWS) << "an open id is still replaced";
}

TEST_F(WindowTest, AModalWindowTakesThePointerEverywhere) {
  OpenWindow(1, 1, 0, Simple());
  EXPECT_FALSE(CL_WindowMouseOver(0.7f * 800, 0.55f * 800));
  EXPECT_TRUE(CL_WindowMouseOver(0.2f * 800, 0.2f * 800));
  EXPECT_FALSE(WindowPointer(1, 0.7f, 0.55f)) << "a press beside a plain window goes on";
  EXPECT_EQ(cl_windows.focused, nullptr);
  OpenWindow(2, 1, WINDOW_MODAL, Simple());
  EXPECT_TRUE(CL_WindowMouseOver(0.7f * 800, 0.55f * 800));
  EXPECT_TRUE(WindowPointer(1, 0.7f, 0.55f));
}

TEST_F(WindowTest, AClickOnAButtonSendsItsCommandOnRelease) {
  OpenWindow(1, 1, 0, Simple());
  EXPECT_TRUE(WindowPointer(1, 0.22f, 0.21f));
  EXPECT_TRUE(SentCommands().empty());
  EXPECT_TRUE(WindowPointer(2, 0.22f, 0.21f));
  EXPECT_EQ(SentCommands(), std::vector<std::string>{"hello"});
  EXPECT_TRUE(WindowPointer(1, 0.22f, 0.21f));
  EXPECT_TRUE(WindowPointer(2, 0.4f, 0.4f)) << "released elsewhere: nothing";
  EXPECT_TRUE(SentCommands().empty());
}

TEST_F(WindowTest, DrawingAWindowDrawsItsFramesOverTheRoot) {
  FrameSpec body = Body();
  body.payload.Backdrop(0, 1, 2);
  OpenWindow(1, 1, 0, {body});
  CL_WindowFind(1)->offset[0] = 0.1f;
  R_RecordStart();
  CL_WindowDraw();
  std::vector<std::string> backdrops = DrawnCalls("DrawBackdrop");
  ASSERT_EQ(backdrops.size(), 1u);
  EXPECT_NE(backdrops[0].find("0.2000 0.1000 0.5000 0.4000"), std::string::npos) << backdrops[0];
}

}  // namespace
}  // namespace gvn_test
