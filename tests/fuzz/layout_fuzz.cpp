// The layout store and everything that reads a stored layout: a stream of
// svc_layout bodies (the first byte sets the player's hidden layers and
// whether the chat line is open; then each body is a 16-bit length and its
// bytes, read by CL_ParseLayout from a heap buffer of exactly its size; a
// body whose length has the top bit set goes in as a raw blob, unchecked,
// as a window's would). Then every stored layer is decoded, laid out,
// hit-tested, clicked and drawn (twice, the second time from the layout
// cache) into renderer slots that read what they are given. Decoded
// pointers must stay inside their blob.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "client/ui/layout.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "fuzz/fuzz_client.h"
#include "fuzz/fuzz_reading_renderer.h"

namespace {

bool start() {
  fuzz_init_core();
  fuzz_start_client();
  fuzz_reading_renderer();
  return true;
}

bool inside(const void *pointer, const uint8_t *blob) {
  uint32_t length;
  memcpy(&length, blob, 4);
  auto *p = static_cast<const uint8_t *>(pointer);
  return p >= blob + 4 && p <= blob + 4 + length;
}

// As the screen update draws a layer: laid out, then copied back the frame
// after.
void draw_layer(uint32_t layer) {
  const uint8_t *blob = layout_layers[layer];
  layout_current_layer = layer;
  layout_current_window = 0;
  for (int pass = 0; pass < 2; pass++) {
    SCR_LayoutLayer(blob, layer);
    fuzz_check_decoded_frames([blob](const void *pointer) { return inside(pointer, blob); });
    for (uint32_t n = 0; n < num_frames; n++) SCR_LayoutRect(&frames[n]);
    SCR_LayoutUpdateTooltip(blob);
    SCR_LayoutDrawOverlay(blob);
  }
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
