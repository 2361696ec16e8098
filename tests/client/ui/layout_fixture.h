// Layouts built frame by frame for the layout tests: frames with their
// payloads, placed by anchors on the root; the svc_layout bytes written
// with the engine's delta writer, parsed into a layer; what the client
// sent and what the recording renderer was asked to draw.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/ui/layout.h"
#include "tests/client/cl_test_client.h"

namespace gvn_test {

// Payload bytes at fixed offsets.
struct Payload {
  std::vector<uint8_t> bytes;
  explicit Payload(size_t size = 0) : bytes(size, 0) {}
  Payload &Put(size_t at, const void *value, size_t size) {
    if (bytes.size() < at + size) bytes.resize(at + size, 0);
    memcpy(bytes.data() + at, value, size);
    return *this;
  }
  Payload &U8(size_t at, uint8_t v) { return Put(at, &v, 1); }
  Payload &U16(size_t at, uint16_t v) { return Put(at, &v, 2); }
  Payload &U32(size_t at, uint32_t v) { return Put(at, &v, 4); }
  Payload &F32(size_t at, float v) { return Put(at, &v, 4); }
  Payload &Text(size_t at, const char *text) { return Put(at, text, strlen(text) + 1); }
  // A backdrop spec naming an edge and a background image.
  Payload &Backdrop(size_t at, uint16_t edge, uint16_t background) {
    return U16(at + 28, edge).U16(at + 30, background).U8(at + 35, 0);
  }
  // A font spec: alignment, font index and height.
  Payload &Font(size_t at, uint8_t align, uint16_t font, float height) {
    U8(at, align).U16(at + 6, font).U16(at + 8, static_cast<uint16_t>(height * 32767.0f));
    return U8(at + 19, 0);
  }
  Payload &Resize(size_t size) {
    bytes.resize(size, 0);
    return *this;
  }
};

struct FrameSpec {
  ui_frame_t frame{};
  Payload payload;
};

ui_anchor_t Anchor(uint8_t point, uint8_t relative, float offset);

// A frame of a type, white, with the whole image as texture rectangle.
FrameSpec Frame(uint32_t number, uint32_t type, uint32_t flags = 0);
// Its top-left corner on the root at (x, y), with a size.
FrameSpec &Place(FrameSpec &spec, float x, float y, float w, float h);

// A fitted box with a text at its top (a player stat's, or its own) and a
// footer text after the text's right edge and below the box: the text's
// size moves the box's bottom and the footer with it. The text's font is
// number 3.
std::vector<FrameSpec> BoxedText(uint8_t stat, const char *text);

// The frame records of a layout and the end marker.
std::vector<uint8_t> Records(const std::vector<FrameSpec> &frames);
// An svc_layout body (without the message byte) for a layer.
std::vector<uint8_t> LayoutMessage(uint32_t layer, const std::vector<FrameSpec> &frames);
// Runs a parser over a copy of the body; returns the read position afterwards.
uint32_t ParseBody(void (*parse)(sizebuf_t *), const std::vector<uint8_t> &body);
// Parses the body; returns the read position afterwards.
uint32_t ParseLayout(const std::vector<uint8_t> &body);
// Parses a layer's layout and decodes it.
void StoreLayer(uint32_t layer, const std::vector<FrameSpec> &frames);

// The commands the client wrote to its message since the last call.
std::vector<std::string> SentCommands();
// The calls recorded in the renderer's open frame, those starting with the
// prefix.
std::vector<std::string> DrawnCalls(const char *prefix = "");
// Decodes and draws one layer as the screen update does.
void DrawLayer(uint32_t layer);

// The text of a golden file under tests/client/ui/golden/ ("" when there
// is none); with GVN_UPDATE_GOLDEN=1 `actual` is written there first.
std::string Golden(const char *name, const std::string &actual);

// A pointer event at a canvas point (the test canvas is 800 pixels a unit).
bool Pointer(int32_t kind, float x, float y, int32_t button = 1, bool shift = false);

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace gvn_test
