// Console text from configuration files, command files and the server: the
// line scanner and the tokenizer over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    char program[] = "veldmark";
    char *argv[] = {program, nullptr};
    COM_InitArgv(1, argv);
    Cbuf_Init();
    Cvar_Init();
    return true;
  }();
  (void)ready;
  std::string text(reinterpret_cast<const char *>(data), size);
  uint32_t separator = 0;
  uint32_t length = Cbuf_ScanLine(text.data(), static_cast<uint32_t>(text.size()), &separator);
  if (length > text.size()) __builtin_trap();
  std::string line = text.substr(0, length);
  Cmd_TokenizeString(line.c_str());
  for (int i = 0; i < Cmd_Argc(); i++)
    if (std::string(Cmd_Argv(i)).size() > MAX_CMD_LINE) __builtin_trap();
  Cmd_ArgsFrom(0);
  return 0;
}
