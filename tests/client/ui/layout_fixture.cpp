#include "tests/client/ui/layout_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "modules/renderer/r_record.h"

namespace gvn_test {

ui_anchor_t Anchor(uint8_t point, uint8_t relative, float offset) {
  return ui_anchor_t{static_cast<uint8_t>(0x80 | point), relative, static_cast<int16_t>(offset * 32767.0f)};
}

FrameSpec Frame(uint32_t number, uint32_t type, uint32_t flags) {
  FrameSpec spec;
  spec.frame.number = number;
  spec.frame.flagsvalue = type | flags;
  spec.frame.color = 0xffffffff;
  spec.frame.tex.coord[1] = spec.frame.tex.coord[3] = 255;
  return spec;
}

FrameSpec &Place(FrameSpec &spec, float x, float y, float w, float h) {
  spec.frame.points.x[FPP_MIN] = Anchor(FPP_MIN, 0, x);
  spec.frame.points.y[FPP_MIN] = Anchor(FPP_MIN, 0, -y);
  spec.frame.size[0] = w;
  spec.frame.size[1] = h;
  return spec;
}

std::vector<uint8_t> Records(const std::vector<FrameSpec> &frames) {
  Message m;
  ui_frame_t base{};
  base.tex.coord[1] = base.tex.coord[3] = 255;
  for (const FrameSpec &spec : frames) {
    MSG_WriteDeltaUIFrame(m.buf(), &base, &spec.frame, true);
    m.Byte(static_cast<int>(spec.payload.bytes.size()));
    if (!spec.payload.bytes.empty())
      m.Bytes(spec.payload.bytes.data(), static_cast<uint32_t>(spec.payload.bytes.size()));
  }
  m.Long(0).Short(0);
  return m.bytes();
}

std::vector<uint8_t> LayoutMessage(uint32_t layer, const std::vector<FrameSpec> &frames) {
  std::vector<uint8_t> body{static_cast<uint8_t>(layer)};
  std::vector<uint8_t> records = Records(frames);
  body.insert(body.end(), records.begin(), records.end());
  return body;
}

std::vector<FrameSpec> BoxedText(uint8_t stat, const char *text) {
  FrameSpec box = Frame(1, FT_FRAME, FF_FIT_CONTENT);
  box.frame.points.x[FPP_MIN] = Anchor(FPP_MIN, 0, 0.1f);
  box.frame.points.y[FPP_MIN] = Anchor(FPP_MIN, 0, -0.1f);
  box.frame.size[0] = 0.5f;
  box.frame.size[1] = 0.001f;
  box.frame.value = 0.002f;
  FrameSpec line = Frame(2, FT_TEXT);
  line.frame.parent = 1;
  line.frame.stat = stat;
  line.frame.text = text;
  line.frame.points.x[FPP_MIN] = Anchor(FPP_MIN, ANCHOR_PARENT, 0.01f);
  line.frame.points.y[FPP_MIN] = Anchor(FPP_MIN, ANCHOR_PARENT, -0.01f);
  line.payload.Font(0, 0, 3, 0.016f);
  FrameSpec footer = Frame(3, FT_TEXT);
  footer.frame.parent = 1;
  footer.frame.text = "footer";
  footer.frame.points.x[FPP_MIN] = Anchor(FPP_MAX, 2, 0.0f);
  footer.frame.points.y[FPP_MIN] = Anchor(FPP_MAX, ANCHOR_PARENT, 0.0f);
  footer.payload.Font(0, 0, 0, 0.016f);
  return {box, line, footer};
}

uint32_t ParseBody(void (*parse)(sizebuf_t *), const std::vector<uint8_t> &body) {
  std::vector<uint8_t> copy = body;
  sizebuf_t message{};
  message.data = copy.data();
  message.maxsize = message.cursize = static_cast<uint32_t>(copy.size());
  parse(&message);
  return message.readcount;
}

uint32_t ParseLayout(const std::vector<uint8_t> &body) { return ParseBody(CL_ParseLayout, body); }

void StoreLayer(uint32_t layer, const std::vector<FrameSpec> &frames) {
  ParseLayout(LayoutMessage(layer, frames));
  SCR_ClearLayer(layout_layers[layer], layer);
  layout_current_layer = layer;
}

std::vector<std::string> SentCommands() {
  sizebuf_t *message = CL_Message();
  std::vector<std::string> commands = UserCommands(message->data, message->cursize);
  SZ_Clear(message);
  return commands;
}

std::vector<std::string> DrawnCalls(const char *prefix) {
  std::vector<std::string> calls;
  int frame = R_RecordFrameCount();
  for (int i = 0; i < R_RecordCallCount(frame); i++) {
    const char *call = R_RecordCall(frame, i, nullptr);
    if (strncmp(call, prefix, strlen(prefix)) == 0) calls.emplace_back(call);
  }
  return calls;
}

void DrawLayer(uint32_t layer) {
  layout_current_layer = layer;
  layout_current_window = 0;
  SCR_LayoutLayer(layout_layers[layer], layer);
  SCR_LayoutUpdateTooltip(layout_layers[layer]);
  SCR_LayoutDrawOverlay(layout_layers[layer]);
}

std::string Golden(const char *name, const std::string &actual) {
  std::string path = std::string(GVN_SOURCE_DIR) + "/tests/client/ui/golden/" + name;
  const char *update = getenv("GVN_UPDATE_GOLDEN");
  if (update && *update == '1') std::ofstream(path) << actual;
  std::ifstream file(path);
  std::stringstream golden;
  golden << file.rdbuf();
  return golden.str();
}

bool Pointer(int32_t kind, float x, float y, int32_t button, bool shift) {
  layout_pointer_event_t event{kind, static_cast<int32_t>(x * 800.0f), static_cast<int32_t>(y * 800.0f), button,
                               static_cast<uint8_t>(shift)};
  return SCR_LayoutMouseEvent(&event);
}

void LayoutTest::SetUp() {
  StartClient();
  CL_CanvasWindowChanged();
  ASSERT_EQ(CL_Canvas()->pixel_width, 640u) << "the tests' points assume 800 pixels a canvas unit";
  for (uint32_t i = 1; i < 64; i++) cl.image_handles[i] = 1000 + i;
  for (uint32_t i = 1; i < 16; i++) cl.model_handles[i] = 2000 + i;
  SentCommands();
  SCR_GamepadBeginUIFrame();
  R_RecordStart();
}

void LayoutTest::TearDown() {
  R_RecordStop();
  CL_ClearState();
}

}  // namespace gvn_test
