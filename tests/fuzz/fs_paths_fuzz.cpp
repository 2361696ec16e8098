// Paths that maps, servers and scripts name: game paths, user-map paths,
// script storage names and texts with byte-order marks. Whatever is
// accepted must stay inside its folder.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/files/fs.h"

static bool has_escape(const std::string &path) {
  if (path.empty() || path[0] == '/' || path[0] == '\\') return true;
  size_t start = 0;
  for (;;) {
    size_t end = path.find_first_of("/\\", start);
    std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == "..") return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.substr(0, text.find('\0'));
  if (FS_GamePathSafe(text.c_str()) && has_escape(text)) __builtin_trap();
  if (FS_UserMapPathValid(text.c_str()) && (text.find("..") != std::string::npos || text.size() >= 224))
    __builtin_trap();
  for (bool directory : {false, true}) {
    char scope[256], file[256];
    if (!FS_ParseScriptName(text.c_str(), directory, scope, sizeof(scope), file, sizeof(file))) continue;
    if (has_escape(file) || strchr(file, '/') || (scope[0] && has_escape(scope))) __builtin_trap();
  }
  if (FS_ScriptComponent(text.data(), text.size()) && has_escape(text)) __builtin_trap();
  char normal[256];
  FS_NormalizePath(text.c_str(), normal);
  if (strchr(normal, '/')) __builtin_trap();
  std::string bom = text;
  PF_TextRemoveBom(bom.data());
  return 0;
}
