// war3map.wts text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/map/cm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  map_info_t info{};
  CM_ParseStrings(text.c_str(), &info);
  for (const map_trigger_string_t *n = info.trigger_strings; n; n = n->next)
    if (strnlen(n->text, sizeof(n->text)) > MAP_TRIGGER_STRING_CHARS) __builtin_trap();
  CM_FreeMapInfo(&info);
  return 0;
}
