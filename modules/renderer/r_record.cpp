// Recording of slot calls: the text of every call, made at call time, so a
// test sees exactly what the client passed even if it changes the memory
// afterwards.
#include "modules/renderer/r_record.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
struct call_t {
  int slot;
  std::string text;
};
bool recording;
std::vector<std::vector<call_t>> frames(1);
int file_frames;  // frames already appended to the file

FILE *record_file() {
  static bool opened;
  static FILE *file;
  if (!opened) {
    opened = true;
    const char *path = getenv("GVN_RENDERER_RECORD");
    if (path && *path) file = fopen(path, "w");
  }
  return file;
}
}  // namespace

bool R_Recording() { return recording || record_file(); }

void R_Record(int slot, const char *name, const char *format, ...) {
  if (!R_Recording()) return;
  char arguments[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(arguments, sizeof(arguments), format, args);
  va_end(args);
  frames.back().push_back({slot, std::string(name) + (arguments[0] ? " " : "") + arguments});
}

static void write_open_frame() {
  if (FILE *file = record_file()) {
    fprintf(file, "frame %d\n", file_frames++);
    for (const call_t &call : frames.back()) fprintf(file, "  %s\n", call.text.c_str());
    fflush(file);
  }
}

void R_RecordFlush() {
  if (!record_file() || frames.back().empty()) return;
  write_open_frame();
  frames.back().clear();
}

void R_RecordEndFrame() {
  if (!R_Recording()) return;
  write_open_frame();
  if (recording)
    frames.emplace_back();
  else
    frames.back().clear();
}

extern "C" void R_RecordStart(void) {
  frames.assign(1, {});
  recording = true;
}

extern "C" void R_RecordStop(void) { recording = false; }

extern "C" int R_RecordFrameCount(void) { return static_cast<int>(frames.size()) - 1; }

extern "C" int R_RecordCallCount(int frame) {
  if (frame < 0 || frame >= static_cast<int>(frames.size())) return 0;
  return static_cast<int>(frames[frame].size());
}

extern "C" const char *R_RecordCall(int frame, int index, int *slot) {
  if (frame < 0 || frame >= static_cast<int>(frames.size())) return nullptr;
  if (index < 0 || index >= static_cast<int>(frames[frame].size())) return nullptr;
  if (slot) *slot = frames[frame][index].slot;
  return frames[frame][index].text.c_str();
}
