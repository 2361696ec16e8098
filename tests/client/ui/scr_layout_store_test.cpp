// The frame store: svc_layout bodies parsed into layers (and refused whole
// when any record is bad), the decoder's rules for frame numbers, repeated
// records and defaults, and the layers' visibility and modality.
#include <functional>

#include "common/core/cvar.h"
#include "tests/client/ui/layout_fixture.h"

namespace {

using gvn_test::Frame;
using gvn_test::FrameSpec;
using gvn_test::LayoutMessage;
using gvn_test::Place;

class LayoutStore : public gvn_test::LayoutTest {};

struct ParseCase {
  const char *name;
  std::function<std::vector<uint8_t>()> body;
  const char *log;  // "" when nothing is logged
  bool stored;
};

// A record header and raw field bytes, then the end marker when asked.
std::vector<uint8_t> raw_record(uint32_t mask, uint16_t number, std::vector<uint8_t> fields, bool end) {
  std::vector<uint8_t> body = {5};
  for (int i = 0; i < 4; i++) body.push_back(static_cast<uint8_t>(mask >> (8 * i)));
  body.push_back(static_cast<uint8_t>(number));
  body.push_back(static_cast<uint8_t>(number >> 8));
  body.insert(body.end(), fields.begin(), fields.end());
  if (end) body.insert(body.end(), {0, 0, 0, 0, 0, 0});
  return body;
}

TEST_F(LayoutStore, BodiesAreStoredOrRefusedWhole) {
  FrameSpec a = Frame(1, FT_BACKDROP);
  Place(a, 0.1f, 0.1f, 0.2f, 0.2f);
  a.frame.text = "hello";
  a.payload.Resize(40);
  const ParseCase cases[] = {
      {"a good layout", [&] { return LayoutMessage(5, {a}); }, "", true},
      {"layer 18, which leaves layer 5 as it was", [&] { return LayoutMessage(18, {a}); },
       "CL_ParseLayout: bad layer 18\n", true},
      {"the end marker alone", [&] { return LayoutMessage(5, {}); }, "", false},
      {"a payload running past the end",
       [&] {
         auto body = LayoutMessage(5, {a});
         body.resize(body.size() - 10);
         return body;
       },
       "CL_ParseLayout: malformed layer 5\n", false},
      {"no end marker",
       [&] {
         auto body = LayoutMessage(5, {a});
         body.resize(body.size() - 6);
         return body;
       },
       "CL_ParseLayout: malformed layer 5\n", false},
      {"a text without its NUL",
       [&] {
         return raw_record(1u << 14, 1, {'a', 'b'}, false);
       },
       "CL_ParseLayout: malformed layer 5\n", false},
      // The long runs into the string after it: a record cut short fails
      // whole instead of reading zeros and going on misaligned.
      {"a long cut by the end",
       [&] {
         return raw_record(1u << 1, 1, {1, 0}, false);
       },
       "CL_ParseLayout: malformed layer 5\n", false},
      {"a header cut short",
       [&] {
         return std::vector<uint8_t>{5, 1, 0, 0};
       },
       "CL_ParseLayout: malformed layer 5\n", false},
      {"mask bits past the table carry nothing", [&] { return raw_record(0xfff80000u, 1, {0}, true); }, "", true},
  };
  for (const ParseCase &c : cases) {
    SCOPED_TRACE(c.name);
    gvn_test::StoreLayer(5, {a});  // the old layer goes first whatever comes
    std::vector<uint8_t> body = c.body();
    body.insert(body.end(), {0xAA, 0xBB});  // the rest of the message
    testing::internal::CaptureStderr();
    uint32_t read = gvn_test::ParseLayout(body);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(layout_layers[5] != nullptr, c.stored);
    EXPECT_EQ(cl.layouts[5], layout_layers[5]);
    if (*c.log) {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
      EXPECT_EQ(read, body.size()) << "the rest of the message is skipped";
    } else {
      EXPECT_EQ(log, "");
      EXPECT_EQ(read, body.size() - 2) << "the rest of the message is left to read";
    }
  }
}

TEST_F(LayoutStore, ABadLayerChangesNoLayer) {
  FrameSpec a = Frame(1, FT_BACKDROP);
  gvn_test::StoreLayer(18 - 1, {a});
  testing::internal::CaptureStderr();
  gvn_test::ParseLayout(LayoutMessage(18, {a}));
  testing::internal::GetCapturedStderr();
  EXPECT_NE(layout_layers[17], nullptr);
}

std::vector<uint64_t> released;
void count_release(uint64_t id) { released.push_back(id); }

TEST_F(LayoutStore, AnEmptyLayoutReleasesTheLayersCameraEvents) {
  released.clear();
  auto saved = re.ReleaseCameraEvents;
  re.ReleaseCameraEvents = count_release;
  gvn_test::ParseLayout(LayoutMessage(7, {}));
  re.ReleaseCameraEvents = saved;
  ASSERT_EQ(released.size(), 1024u);
  EXPECT_EQ(released.front(), (1ull << 63) | (7ull << 10));
  EXPECT_EQ(released.back(), (1ull << 63) | (7ull << 10) | 1023);
}

TEST_F(LayoutStore, FrameNumbersNeverLeaveTheStore) {
  FrameSpec three = Frame(3, FT_BACKDROP), far = Frame(1500, FT_BACKDROP), after = Frame(4, FT_TEXT);
  gvn_test::StoreLayer(5, {three, far, after});
  EXPECT_EQ(SCR_NumFrames(), 4u) << "decoding stops at 1500";
  EXPECT_EQ(frames[1].flagsvalue, 0u);
  EXPECT_EQ(frames[2].flagsvalue, 0u);
  EXPECT_EQ(SCR_FrameType(&frames[3]), FT_BACKDROP);
  EXPECT_EQ(SCR_Frame(1024), nullptr);
  // Numbers 32768..65535 read as negative and stop too.
  for (uint32_t number : {32768u, 65535u}) {
    FrameSpec negative = Frame(number, FT_BACKDROP);
    gvn_test::StoreLayer(5, {three, negative, after});
    EXPECT_EQ(SCR_NumFrames(), 4u) << number;
    EXPECT_EQ(frames[4].flagsvalue, 0u) << number;
  }
}

TEST_F(LayoutStore, RepeatedRecordsMergeAndDefaultsApply) {
  FrameSpec first = Frame(2, FT_TEXTURE);
  first.frame.text = "kept";
  first.frame.tex.coord[1] = 100;
  FrameSpec second = Frame(2, FT_TEXTURE);
  second.frame.color = 0xff00ff00;
  FrameSpec root = Frame(0, FT_ROOT);
  root.frame.color = 0xff123456;
  gvn_test::StoreLayer(5, {first, second, root});
  const ui_frame_t &f = frames[2];
  EXPECT_STREQ(f.text, "kept") << "the second record does not send the text";
  EXPECT_EQ(f.color, 0xff00ff00u);
  EXPECT_EQ(f.tex.coord[1], 255) << "right and bottom are preset again";
  EXPECT_EQ(f.tex.coord[3], 255);
  EXPECT_EQ(frames[0].color, 0xff123456u) << "a record numbered 0 updates the root";
  EXPECT_EQ(frames[0].size[0], SCR_LayoutSceneRect().w);
}

TEST_F(LayoutStore, ADecodedTextAndPayloadPointIntoTheStoredLayout) {
  FrameSpec a = Frame(1, FT_STRING);
  a.frame.text = "text";
  a.payload.Resize(20).U8(0, 0x11);
  gvn_test::StoreLayer(5, {a});
  const uint8_t *blob = layout_layers[5];
  uint32_t length;
  memcpy(&length, blob, 4);
  EXPECT_GE(reinterpret_cast<const uint8_t *>(frames[1].text), blob + 4);
  EXPECT_LT(reinterpret_cast<const uint8_t *>(frames[1].text), blob + 4 + length);
  EXPECT_EQ(frames[1].payloadLength, 20u);
  EXPECT_EQ(frames[1].payload[0], 0x11);
}

TEST_F(LayoutStore, TheDecoderStopsQuietlyAtABlobCutShort) {
  // Blobs set by other code than the parser are checked as they decode.
  FrameSpec a = Frame(1, FT_BACKDROP), b = Frame(2, FT_TEXT);
  b.frame.text = "cut";
  std::vector<uint8_t> records = gvn_test::Records({a, b});
  for (size_t cut = 6; cut < records.size() - 6; cut++) {
    std::vector<uint8_t> blob(4 + cut);
    uint32_t length = static_cast<uint32_t>(cut);
    memcpy(blob.data(), &length, 4);
    memcpy(blob.data() + 4, records.data(), cut);
    SCR_ClearLayer(blob.data(), 5);
    EXPECT_LE(SCR_NumFrames(), 3u) << cut;
    if (SCR_NumFrames() == 3) {
      EXPECT_STREQ(frames[2].text, "cut") << cut;
    }
  }
}

TEST_F(LayoutStore, HiddenLayersStayStored) {
  FrameSpec button = Frame(1, FT_COMMANDBUTTON);
  Place(button, 0.1f, 0.1f, 0.05f, 0.05f);
  button.frame.onclick = "stop";
  gvn_test::StoreLayer(5, {button});
  cl.playerstate.uiflags = 1 << 5;
  gvn_test::DrawLayer(5);  // the screen update skips it; input must too
  EXPECT_TRUE(SCR_LayoutLayerHidden(5));
  EXPECT_FALSE(SCR_LayoutHitTest(0.12f * 800, 0.12f * 800));
  gvn_test::Pointer(LAYOUT_POINTER_PRESS, 0.12f, 0.12f);
  gvn_test::Pointer(LAYOUT_POINTER_RELEASE, 0.12f, 0.12f);
  EXPECT_TRUE(gvn_test::SentCommands().empty());
  EXPECT_NE(layout_layers[5], nullptr);
  cl.playerstate.uiflags = 0;
  EXPECT_TRUE(SCR_LayoutHitTest(0.12f * 800, 0.12f * 800));
}

TEST_F(LayoutStore, ModalLayers) {
  FrameSpec a = Frame(1, FT_BACKDROP);
  EXPECT_FALSE(SCR_LayoutModalActive());
  gvn_test::StoreLayer(8, {a});
  EXPECT_TRUE(SCR_LayoutModalActive());
  cl.playerstate.uiflags = 1 << 8;
  EXPECT_FALSE(SCR_LayoutModalActive());
  gvn_test::StoreLayer(9, {a});
  EXPECT_TRUE(SCR_LayoutModalActive());
  cl.playerstate.uiflags = (1 << 8) | (1 << 9);
  EXPECT_FALSE(SCR_LayoutModalActive());
  cl.playerstate.uiflags = 0;
}

TEST_F(LayoutStore, ClearingTheStateEmptiesEveryLayer) {
  FrameSpec a = Frame(1, FT_BACKDROP);
  for (uint32_t layer : {0u, 5u, 12u, 17u}) gvn_test::StoreLayer(layer, {a});
  CL_ClearState();
  for (uint32_t layer = 0; layer < MAX_LAYOUT_LAYERS; layer++) {
    EXPECT_EQ(layout_layers[layer], nullptr) << layer;
    EXPECT_EQ(cl.layouts[layer], nullptr) << layer;
  }
}

TEST_F(LayoutStore, TimedStatusDebugLines) {
  FrameSpec bar = Frame(3, FT_SIMPLESTATUSBAR);
  bar.frame.stat = 250;
  Cvar_Set("ui_layout_debug", "2");
  testing::internal::CaptureStderr();
  gvn_test::ParseLayout(LayoutMessage(5, {bar}));
  gvn_test::ParseLayout(LayoutMessage(5, {Frame(1, FT_TEXT)}));
  std::string log = testing::internal::GetCapturedStderr();
  Cvar_Set("ui_layout_debug", "0");
  EXPECT_NE(log.find("UI_LAYOUT_DEBUG begin layer=5"), std::string::npos) << log;
  EXPECT_NE(log.find("UI_TIMED_STATUS layout frame=3 parent=0 type=23 stat=250"), std::string::npos) << log;
  EXPECT_NE(log.find("UI_TIMED_STATUS layout missing stat=250 frames=2 layer_hidden=0 raw=0"), std::string::npos)
      << log;
  EXPECT_NE(log.find("UI_LAYOUT_DEBUG stored layer=5 payload="), std::string::npos) << log;
}

}  // namespace
