// A redirect as a server sends it: the address it came from on the first
// line, a header line after it. The Location value and the target read from
// it always end inside their buffers, and a target that comes back is never
// longer than they are.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "launcher/update/upd_local.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string input(reinterpret_cast<const char *>(data), size);
  size_t split = input.find('\n');
  std::string base = split == std::string::npos ? input : input.substr(0, split);
  std::string line = split == std::string::npos ? "" : input.substr(split + 1);
  base = base.substr(0, strlen(base.c_str()));  // an address is a C string
  for (size_t capacity : {static_cast<size_t>(1), static_cast<size_t>(17), static_cast<size_t>(4096)}) {
    char location[4096];
    memset(location, 'x', sizeof(location));
    bool found = HTTP_HeaderLocation(line.data(), line.size(), location, capacity);
    if (memchr(location, 0, capacity) == nullptr) __builtin_trap();
    if (!found && location[0]) __builtin_trap();
    char target[4096];
    memset(target, 'x', sizeof(target));
    HTTP_ResolveTarget(base.c_str(), location, target, capacity);
    if (memchr(target, 0, capacity) == nullptr) __builtin_trap();
  }
  return 0;
}
