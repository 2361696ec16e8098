// The layout store and everything that reads a stored layout: a stream of
// svc_layout bodies (the first byte sets the player's hidden layers and
// whether the chat line is open; then each body is a 16-bit length and its
// bytes, read by CL_ParseLayout from a heap buffer of exactly its size; a
// body whose length has the top bit set goes in as a raw blob, unchecked,
// as a window's would). Then every stored layer is decoded, laid out,
// hit-tested, clicked and drawn into renderer slots that read what they
// are given. Decoded pointers must stay inside their blob.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "client/ui/layout.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "fuzz/fuzz_client.h"

namespace {

volatile size_t sink;
void add(size_t n) { sink = sink + n; }

void read_text(const char *text) {
  if (text) add(strlen(text));
}
void read_rect(const ui_rect_t &r) { add(static_cast<size_t>(r.x == r.x) + static_cast<size_t>(r.h == r.h)); }

void draw_image(r_handle_t, ui_rect_t rect, ui_rect_t uv, uint32_t) {
  read_rect(rect);
  read_rect(uv);
}
void draw_image_ex(const ui_image_t *image) { read_rect(image->rect); }
void draw_backdrop(const ui_backdrop_t *backdrop) { read_rect(backdrop->rect); }
void draw_text(const ui_text_t *text) {
  read_text(text->text);
  read_rect(text->rect);
}
ui_size_t measure_text(const ui_text_t *text) {
  size_t length = text->text ? strlen(text->text) : 0;
  float height = text->font_height > 0.0f ? text->font_height : 0.016f;
  float width = static_cast<float>(length) * height * 0.75f;
  float lines = 1.0f;
  if ((text->flags & UI_TEXT_WRAP) && text->max_width > 0.0f && width > text->max_width)
    lines = std::min(1000.0f, width / text->max_width + 1.0f);
  return ui_size_t{std::min(width, text->max_width > 0.0f ? text->max_width : width), lines * height};
}
void fill_rect(ui_rect_t rect, uint32_t) { read_rect(rect); }
void draw_sprite(const ui_sprite_t *sprite) { read_text(sprite->animation); }
void draw_minimap(ui_rect_t rect, const char *text) {
  read_rect(rect);
  read_text(text);
}
void render_frame(const refdef_t *refdef) { add(refdef->num_entities); }
bool setup_model(render_entity_t *entity, r_handle_t model, const char *animation) {
  read_text(animation);
  entity->model = model;
  return true;
}
bool world_to_minimap(float x, float y, float point[2]) {
  point[0] = x * 0.0001f;
  point[1] = y * 0.0001f;
  return true;
}
r_handle_t register_image(const char *name) { return name && *name ? 7 : 0; }
void release_image(r_handle_t) {}
void release_camera(uint64_t) {}
uint64_t drawable_size() { return 640ull | (480ull << 32); }

bool start() {
  fuzz_init_core();
  fuzz_start_client();
  // Renderer slots that only read: fast, and any pointer the layouts hand
  // over is followed.
  renderer_api_t stubs = re;
  stubs.DrawImage = draw_image;
  stubs.DrawImageEx = draw_image_ex;
  stubs.DrawBackdrop = draw_backdrop;
  stubs.DrawText = draw_text;
  stubs.MeasureText = measure_text;
  stubs.FillRect = fill_rect;
  stubs.DrawSprite = draw_sprite;
  stubs.DrawMinimap = draw_minimap;
  stubs.RenderFrame = render_frame;
  stubs.SetupModelEntity = setup_model;
  stubs.WorldToMinimap = world_to_minimap;
  stubs.RegisterImage = register_image;
  stubs.ReleaseImage = release_image;
  stubs.ReleaseCameraEvents = release_camera;
  stubs.DrawableSize = drawable_size;
  re = stubs;
  CL_CanvasWindowChanged();
  return true;
}

bool inside(const void *pointer, const uint8_t *blob) {
  uint32_t length;
  memcpy(&length, blob, 4);
  auto *p = static_cast<const uint8_t *>(pointer);
  return p >= blob + 4 && p <= blob + 4 + length;
}

void check_decoded(const uint8_t *blob) {
  fuzz_check(num_frames <= MAX_UI_FRAMES);
  for (uint32_t n = 0; n < num_frames; n++) {
    const ui_frame_t &f = frames[n];
    for (const char *text : {f.text, f.tooltip, f.onclick})
      if (text) fuzz_check(inside(text, blob) && inside(text + strlen(text), blob));
    if (f.payload) fuzz_check(inside(f.payload, blob) && inside(f.payload + f.payloadLength, blob));
  }
}

void draw_layer(uint32_t layer) {
  const uint8_t *blob = layout_layers[layer];
  layout_current_layer = layer;
  layout_current_window = 0;
  SCR_ClearLayer(blob, layer);
  check_decoded(blob);
  for (uint32_t n = 0; n < num_frames; n++) SCR_LayoutRect(&frames[n]);
  SCR_LayoutUpdateTooltip(blob);
  SCR_LayoutDrawOverlay(blob);
}

// Pointer events, hit tests and keys at points taken from the input.
void poke(const uint8_t *points, size_t count) {
  for (size_t i = 0; i + 1 < count; i += 2) {
    layout_pointer_event_t event{static_cast<int32_t>(i / 2 % 3), points[i] * 3, points[i + 1] * 2, i % 4 ? 1 : 3,
                                 static_cast<uint8_t>(i & 1)};
    SCR_LayoutMouseEvent(&event);
    SCR_LayoutHitTest(static_cast<float>(points[i]) * 3, static_cast<float>(points[i + 1]) * 2);
    SCR_LayoutKeyEvent(points[i], points[i + 1] & 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = start();
  (void)started;
  if (size < 1) return 0;
  uint8_t mode = data[0];
  cl.playerstate.uiflags = (mode & 1) ? 0x20 : (mode & 2) ? 0x300 : 0;
  cls.key_dest = (mode & 4) ? key_message : key_game;
  cl.time = mode * 97;
  SCR_GamepadBeginUIFrame();
  size_t at = 1;
  std::vector<uint8_t *> raw;
  while (at + 2 <= size) {
    uint32_t length = data[at] | data[at + 1] << 8;
    at += 2;
    bool unchecked = length & 0x8000;
    length &= 0x7fff;
    if (length > size - at) length = static_cast<uint32_t>(size - at);
    if (unchecked && length) {
      // A blob straight into a layer, as a window's is: layer byte, records.
      uint32_t layer = data[at] % MAX_LAYOUT_LAYERS, bytes = length - 1;
      auto *blob = static_cast<uint8_t *>(MemAlloc(4 + bytes));
      memcpy(blob, &bytes, 4);
      memcpy(blob + 4, data + at + 1, bytes);
      raw.push_back(blob);
      SCR_SetLayoutLayer(layer, blob);
    } else {
      std::vector<uint8_t> body(data + at, data + at + length);
      sizebuf_t message{};
      message.data = body.data();
      message.maxsize = message.cursize = length;
      CL_ParseLayout(&message);
      fuzz_check(message.readcount <= message.cursize);
    }
    at += length;
  }
  for (uint32_t layer = 0; layer < MAX_LAYOUT_LAYERS; layer++)
    if (layout_layers[layer]) draw_layer(layer);
  poke(data, size < 16 ? size : 16);
  SCR_LayoutReleaseHeldCommand();
  SZ_Clear(CL_Message());
  for (uint32_t layer = 0; layer < MAX_LAYOUT_LAYERS; layer++)
    for (uint8_t *blob : raw)
      if (layout_layers[layer] == blob) SCR_ClearLayoutLayer(layer);
  for (uint8_t *blob : raw) MemFree(blob);
  CL_ClearLayouts();
  return 0;
}
