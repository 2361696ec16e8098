// The editor's scripted input over arbitrary command text: each line's
// first byte picks an ed_* command, the rest are its arguments; then the
// frames run as the host runs them. The queue never takes more than it
// holds, the pointer stays on the window, and every record handed over is
// whole. (ed_paste, which reads a disk file, is left out.)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "client/client.h"
#include "common/core/cmd.h"
#include "launcher/editor/editor.h"
#include "support/core_init.h"

static uint64_t drawable() { return 640ull | 480ull << 32; }

static void check(SDL_Event *event) {
  if (event->type == SDL_TEXTINPUT) {
    size_t length = strnlen(event->text.text, sizeof(event->text.text));
    if (length == 0 || length >= sizeof(event->text.text)) __builtin_trap();
  }
  if (event->type == SDL_MOUSEMOTION && (event->motion.x < 0 || event->motion.x >= 640 || event->motion.y < 0 ||
                                         event->motion.y >= 480))
    __builtin_trap();
}

static const char *const commands[] = {"ed_move",    "ed_press",  "ed_release", "ed_click", "ed_dblclick",
                                       "ed_wheel",   "ed_keydown", "ed_keyup",  "ed_key",   "ed_type"};

static void frame() {
  Cbuf_Execute();
  if (cl_edin.count > EDIN_QUEUE_SIZE) __builtin_trap();
  CL_EditorInputFrame(check);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  gvn_test::InitCore();
  re.DrawableSize = drawable;
  CL_EditorInputInit();
  // Without a frame between them, lines fill one frame's queue.
  std::string text(reinterpret_cast<const char *>(data), size);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) {
      frame();
      continue;
    }
    std::string arguments = line.substr(1);
    arguments.erase(std::remove(arguments.begin(), arguments.end(), '\0'), arguments.end());
    std::string command = std::string(commands[static_cast<uint8_t>(line[0]) % 10]) + " " + arguments;
    Cmd_ExecuteString(command.c_str());
    if (cl_edin.count > EDIN_QUEUE_SIZE) __builtin_trap();
  }
  // What the commands left for later frames (releases, clicks) runs out.
  for (int i = 0; i < 64 && Cbuf_Pending(); i++) frame();
  frame();
  while (Cbuf_Pending()) Cbuf_Execute();
  cl_edin.count = 0;
  return 0;
}
