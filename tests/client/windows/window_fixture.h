// Client windows built for the window tests: frames with real strings
// turned into a string table, the svc_window bytes written with the
// engine's window-frame writer and parsed; pointer events at canvas
// points; what the client sent.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/windows/cl_window.h"
#include "modules/renderer/r_record.h"
#include "tests/client/ui/layout_fixture.h"

namespace gvn_test {

// The svc_window body (without the message byte) that opens a window.
std::vector<uint8_t> WindowOpenMessage(uint32_t id, uint32_t klass, uint32_t flags,
                                       const std::vector<FrameSpec> &frames);
std::vector<uint8_t> WindowCloseMessage(uint32_t id);
// Parses a body; returns the read position afterwards.
uint32_t ParseWindow(const std::vector<uint8_t> &body);
void OpenWindow(uint32_t id, uint32_t klass, uint32_t flags, const std::vector<FrameSpec> &frames);

// A window body at (0.1, 0.1), 0.5 x 0.4.
FrameSpec Body();
// Controls on the body.
FrameSpec Button(uint32_t number, float x, float y, const char *onclick, char hotkey = 0);
FrameSpec CheckBox(uint32_t number, float x, float y, const char *onclick);
FrameSpec Slider(uint32_t number, float x, float y, const char *onclick);
// An edit box and its text child (number + 1).
std::vector<FrameSpec> EditBox(uint32_t number, float x, float y, const char *id, const char *text,
                               uint32_t max_chars = 0);
FrameSpec ListBox(uint32_t number, float x, float y, const char *id, const char *text, uint32_t edit_frame = 0);

// A pointer event at a canvas point (800 pixels a unit).
bool WindowPointer(int kind, float x, float y, int button = 1, int mods = 0);

class WindowTest : public LayoutTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace gvn_test
