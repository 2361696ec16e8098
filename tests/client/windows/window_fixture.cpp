#include "tests/client/windows/window_fixture.h"

#include "common/core/cvar.h"

namespace gvn_test {

namespace {
uint32_t add_string(std::string &table, const char *text) {
  if (!text) return 0;
  uint32_t offset = static_cast<uint32_t>(table.size());
  table.append(text);
  table.push_back('\0');
  return offset;
}
}  // namespace

std::vector<uint8_t> WindowOpenMessage(uint32_t id, uint32_t klass, uint32_t flags,
                                       const std::vector<FrameSpec> &frames) {
  Message m;
  m.Byte(WINDOW_OPEN).Long(static_cast<int32_t>(id)).Long(static_cast<int32_t>(klass)).Long(static_cast<int32_t>(flags));
  std::string table(1, '\0');
  ui_frame_t base{};
  base.tex.coord[1] = base.tex.coord[3] = 255;
  for (const FrameSpec &spec : frames) {
    ui_frame_t frame = spec.frame;
    frame.text = reinterpret_cast<const char *>(static_cast<uintptr_t>(add_string(table, spec.frame.text)));
    frame.tooltip = reinterpret_cast<const char *>(static_cast<uintptr_t>(add_string(table, spec.frame.tooltip)));
    frame.onclick = reinterpret_cast<const char *>(static_cast<uintptr_t>(add_string(table, spec.frame.onclick)));
    MSG_WriteDeltaUIWindowFrame(m.buf(), &base, &frame, true);
    m.Byte(static_cast<int>(spec.payload.bytes.size()));
    if (!spec.payload.bytes.empty())
      m.Bytes(spec.payload.bytes.data(), static_cast<uint32_t>(spec.payload.bytes.size()));
  }
  m.Long(0).Short(0).Long(static_cast<int32_t>(table.size())).Bytes(table.data(), static_cast<uint32_t>(table.size()));
  return m.bytes();
}

std::vector<uint8_t> WindowCloseMessage(uint32_t id) {
  Message m;
  m.Byte(WINDOW_CLOSE).Long(static_cast<int32_t>(id));
  return m.bytes();
}

uint32_t ParseWindow(const std::vector<uint8_t> &body) { return ParseBody(CL_ParseWindow, body); }

void OpenWindow(uint32_t id, uint32_t klass, uint32_t flags, const std::vector<FrameSpec> &frames) {
  ParseWindow(WindowOpenMessage(id, klass, flags, frames));
}

FrameSpec Body() {
  FrameSpec body = Frame(1, FT_BACKDROP);
  return Place(body, 0.1f, 0.1f, 0.5f, 0.4f);
}

static FrameSpec on_body(FrameSpec spec, float x, float y, float w, float h) {
  Place(spec, x, y, w, h);
  spec.frame.parent = 1;
  return spec;
}

FrameSpec Button(uint32_t number, float x, float y, const char *onclick, char hotkey) {
  FrameSpec button = on_body(Frame(number, FT_GLUETEXTBUTTON), x, y, 0.08f, 0.03f);
  button.frame.onclick = onclick;
  button.frame.hotkey = static_cast<uint8_t>(hotkey);
  button.payload.Resize(160);
  return button;
}

FrameSpec CheckBox(uint32_t number, float x, float y, const char *onclick) {
  FrameSpec box = on_body(Frame(number, FT_CHECKBOX), x, y, 0.02f, 0.02f);
  box.frame.onclick = onclick;
  box.payload.Resize(168);
  return box;
}

FrameSpec Slider(uint32_t number, float x, float y, const char *onclick) {
  FrameSpec slider = on_body(Frame(number, FT_SLIDER), x, y, 0.2f, 0.02f);
  slider.frame.onclick = onclick;
  slider.payload.Resize(144);
  return slider;
}

std::vector<FrameSpec> EditBox(uint32_t number, float x, float y, const char *id, const char *text,
                               uint32_t max_chars) {
  FrameSpec edit = on_body(Frame(number, FT_EDITBOX), x, y, 0.2f, 0.03f);
  edit.payload.U32(52, max_chars).Text(56, id).Resize(140);
  FrameSpec child = on_body(Frame(number + 1, FT_TEXT), x, y, 0.2f, 0.03f);
  child.frame.parent = static_cast<uint16_t>(number);
  child.frame.text = text;
  child.payload.Font(0, 0x10, 0, 0.015f);
  return {edit, child};
}

FrameSpec ListBox(uint32_t number, float x, float y, const char *id, const char *text, uint32_t edit_frame) {
  FrameSpec list = on_body(Frame(number, FT_LISTBOX), x, y, 0.2f, 0.1f);
  list.frame.text = text;
  // No border, rows 0.02 high: five rows show.
  list.payload.F32(56, 0.0f).F32(60, 0.02f).U16(64, 0xffff).Text(66, id).U32(228, edit_frame).Resize(232);
  return list;
}

bool WindowPointer(int kind, float x, float y, int button, int mods) {
  return CL_WindowMouseEventWithMods(kind, static_cast<int>(x * 800.0f), static_cast<int>(y * 800.0f), button, mods);
}

void WindowTest::SetUp() {
  LayoutTest::SetUp();
  cls.state = CLS_ACTIVE;
  Cvar_Get("ui_test_volume", "0.250", CVAR_UI);
  Cvar_Set("ui_test_volume", "0.250");
  Cvar_Get("ui_test_music", "0", CVAR_UI);
  Cvar_Set("ui_test_music", "0");
  Cvar_Get("ui_test_plain", "0", 0);
  Cvar_Set("ui_test_plain", "0");
  SentCommands();
}

void WindowTest::TearDown() {
  CL_WindowClear();
  CL_WindowSetClock(nullptr);
  cls.state = CLS_DISCONNECTED;
  SentCommands();
  LayoutTest::TearDown();
}

}  // namespace gvn_test
