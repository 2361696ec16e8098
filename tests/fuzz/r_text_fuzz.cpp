// The stand-in renderer's text, which draws what hosts and maps name: a
// few bytes of drawing settings (flags, alignments, font height, wrap
// width, rectangle), then the text, measured, drawn and drawn as a debug
// line. Every character is decoded from the bytes as they come (UTF-8, a
// byte that starts none, a sequence cut at the end) and drawn inside the
// frame.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/api/renderer_api.h"

namespace {

int read_nothing(const char *, void **buffer) {
  if (buffer) *buffer = nullptr;
  return -1;
}
void free_nothing(void *) {}
// Drawn off screen, with every other setting at its default.
const char *cvar(const char *name, const char *default_value) {
  return strcmp(name, "r_window") == 0 ? "0" : default_value;
}
void print(const char *, ...) {}

renderer_api_t &renderer() {
  static renderer_api_t re = [] {
    renderer_import_t import{};
    import.FS_ReadFileQ3 = read_nothing;
    import.FS_FreeFile = free_nothing;
    import.Cvar_String = cvar;
    import.Printf = print;
    renderer_api_t api = R_GetAPI(import);
    api.Init(320, 240);
    return api;
  }();
  return re;
}

float unit(uint8_t byte) { return static_cast<float>(byte) / 255.0f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  renderer_api_t &re = renderer();
  constexpr size_t kSettings = 8;
  if (size < kSettings) return 0;
  std::vector<char> text(data + kSettings, data + size);
  text.push_back(0);
  ui_text_t record{};
  record.text = text.data();
  record.flags = data[0] & (UI_TEXT_CLIP | UI_TEXT_WRAP);
  record.align_h = data[1] % 3;
  record.align_v = data[2] % 3;
  // Heights from none to twice the canvas; widths down to nothing.
  record.font_height = unit(data[3]) * 1.2f;
  record.max_width = unit(data[4]) * 0.8f;
  record.max_height = 1.33f;
  record.rect = {unit(data[5]) * 0.8f - 0.1f, unit(data[6]) * 0.6f - 0.1f, record.max_width, unit(data[7]) * 0.6f};
  record.clip = {0.1f, 0.1f, 0.4f, 0.3f};
  record.color = 0xffffffff;
  record.shadow_color = 0x80000000;
  record.shadow_x = record.shadow_y = 0.002f;
  ui_size_t measured = re.MeasureText(&record);
  if (measured.w < 0 || measured.h < 0) __builtin_trap();
  re.BeginFrame();
  re.DrawText(&record);
  re.DrawDebugString(unit(data[5]) * 320.0f, unit(data[6]) * 240.0f, text.data());
  re.EndFrame();
  return 0;
}
