// A launcher theme INI file (installation data anyone may edit): parsed
// whole, then every name it holds looked up as the theme looks keys up, and
// each value read as the theme reads a music volume.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/api/sheet.h"
#include "launcher/page/la_theme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  sheet_ini_t *ini = nullptr;
  if (!Stb_IniCacheParse(&ini, reinterpret_cast<const char *>(data), size) || !ini) __builtin_trap();
  // Names to look up: the input's own lines cut at '=' and ']'.
  std::string text(reinterpret_cast<const char *>(data), size);
  size_t start = 0;
  for (int n = 0; n < 64 && start < text.size(); n++) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    std::string key = line.substr(0, line.find('='));
    for (const char *section : {"", "Launcher", key.c_str()}) {
      const char *value = Stb_IniCacheFind(ini, section, key.c_str());
      if (value) CL_SkinVolume(value);
    }
    start = end + 1;
  }
  Stb_IniCacheFree(ini);
  return 0;
}
