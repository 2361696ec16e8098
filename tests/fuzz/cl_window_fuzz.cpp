// svc_window and everything that reads a stored window: a stream of
// bodies (the first byte picks the clock and the modifier keys; then each
// body is a 16-bit length and its bytes, parsed by CL_ParseWindow from a
// heap buffer of exactly its size). Every open window is then decoded,
// drawn into renderer slots that read what they are given, and driven by
// pointer events, keys and typed text at points taken from the input.
// Decoded pointers must stay inside their window's blob or the window's
// own state.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "client/windows/cl_window.h"
#include "fuzz/fuzz_client.h"
#include "fuzz/fuzz_reading_renderer.h"

namespace {

uint32_t now;
uint32_t clock() { return now; }

bool start() {
  fuzz_init_core();
  fuzz_start_client();
  fuzz_reading_renderer();
  CL_WindowSetClock(clock);
  Cvar_Get("fuzz_ui", "0.5", CVAR_UI);
  cls.state = CLS_ACTIVE;
  return true;
}

bool inside(const void *pointer, const void *begin, size_t size) {
  auto *p = static_cast<const uint8_t *>(pointer);
  auto *b = static_cast<const uint8_t *>(begin);
  return p >= b && p <= b + size;
}

bool owned(const void *pointer, const cl_window_t *window) {
  uint32_t length;
  memcpy(&length, window->blob, 4);
  return inside(pointer, window->blob + 4, length) || inside(pointer, window, sizeof(*window));
}

void poke(const uint8_t *points, size_t count, int mods) {
  for (size_t i = 0; i + 1 < count; i += 2) {
    int kind = static_cast<int>(points[i] % 4);
    int button = kind == 3 ? static_cast<int>((points[i + 1] % 3) - 1) << 16 : 1;
    CL_WindowMouseEventWithMods(kind, points[i] * 3, points[i + 1] * 2, button, mods);
    CL_WindowKeyEvent(points[i] ^ points[i + 1], mods);
    CL_WindowEditRepeat(points[i + 1] % 2 ? 142 : 8, mods);
    char text[3] = {static_cast<char>(points[i]), static_cast<char>(points[i + 1]), 0};
    CL_WindowTextInput(text);
    now += points[i];
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = start();
  (void)started;
  if (size < 1) return 0;
  now = data[0] * 31u;
  int mods = data[0] & 7;
  size_t at = 1;
  while (at + 2 <= size) {
    uint32_t length = data[at] | data[at + 1] << 8;
    at += 2;
    if (length > size - at) length = static_cast<uint32_t>(size - at);
    std::vector<uint8_t> body(data + at, data + at + length);
    sizebuf_t message{};
    message.data = body.data();
    message.maxsize = message.cursize = length;
    CL_ParseWindow(&message);
    fuzz_check(message.readcount <= message.cursize);
    at += length;
  }
  fuzz_check(CL_WindowCount() <= MAX_CL_WINDOWS);
  for (cl_window_t *w = cl_windows.back; w; w = w->next) {
    CL_WindowPrepare(w);
    fuzz_check_decoded_frames([w](const void *pointer) { return owned(pointer, w); });
  }
  CL_WindowDraw();
  poke(data, size < 24 ? size : 24, mods);
  CL_WindowDraw();
  CL_WindowClear();
  SZ_Clear(CL_Message());
  return 0;
}
