// Configuration text's "bind" lines: whatever bindings they make, the
// "bind" lines written for them read back as exactly those bindings, one
// "bind" command a line, and nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/input/keys.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "support/core_init.h"

namespace {

// Runs the bind commands of a text, line by line as the command buffer
// splits it; other lines are skipped.
void run_bind_lines(const std::string &text, bool only_binds) {
  size_t at = 0;
  while (at < text.size()) {
    uint32_t separator = 0;
    uint32_t length = Cbuf_ScanLine(text.data() + at, static_cast<uint32_t>(text.size() - at), &separator);
    std::string line = text.substr(at, length);
    at += length + separator;
    if (length > MAX_CMD_LINE) {
      if (only_binds) __builtin_trap();
      continue;
    }
    Cmd_TokenizeString(line.c_str());
    if (Cmd_Argc() == 0) continue;
    std::string name = Cmd_Argv(0);
    // Every line written is one whole bind of a valid key to its text.
    if (only_binds && (name != "bind" || Cmd_Argc() != 3)) __builtin_trap();
    int key, mods;
    // Lines the commands would only refuse with a message are left out.
    bool runs = name == "unbindall" ||
                ((name == "bind" || name == "unbind") && Cmd_Argc() >= 3 - (name == "unbind") &&
                 Key_ParseName(Cmd_Argv(1), &key, &mods));
    if (runs) Cmd_ExecuteString(line.c_str());
  }
}

struct table_t {
  char entries[KEY_PLANES][KEY_COUNT][KEY_BINDING_SIZE];
};

// Keys that no name reads back as: they are never written.
bool unnamed[KEY_PLANES][KEY_COUNT];

void snapshot(table_t *table) {
  static const char none[KEY_BINDING_SIZE] = {};
  for (int plane = 0; plane < KEY_PLANES; plane++)
    for (int key = 0; key < KEY_COUNT; key++)
      memcpy(table->entries[plane][key], unnamed[plane][key] ? none : Key_GetBinding(key, plane), KEY_BINDING_SIZE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    gvn_test::InitCore();
    Key_Init();
    for (int plane = 0; plane < KEY_PLANES; plane++)
      for (int key = 0; key < KEY_COUNT; key++) {
        int parsed_key, parsed_mods;
        unnamed[plane][key] = !Key_ParseName(Key_FormatName(key, plane), &parsed_key, &parsed_mods) ||
                              parsed_key != key || parsed_mods != plane;
      }
    return true;
  }();
  (void)ready;
  static table_t before, after;
  Cmd_ExecuteString("unbindall");
  run_bind_lines(std::string(reinterpret_cast<const char *>(data), size), false);

  char *written = nullptr;
  size_t written_size = 0;
  FILE *file = open_memstream(&written, &written_size);
  if (!file) return 0;
  Key_WriteBindings(file);
  fclose(file);
  std::string text(written, written_size);
  free(written);

  snapshot(&before);
  Cmd_ExecuteString("unbindall");
  run_bind_lines(text, true);
  snapshot(&after);
  for (int plane = 0; plane < KEY_PLANES; plane++)
    for (int key = 0; key < KEY_COUNT; key++)
      if (strcmp(before.entries[plane][key], after.entries[plane][key]) != 0) __builtin_trap();
  return 0;
}
