// war3map.wts text, and map texts read through it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/map/cm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  map_info_t info{};
  CM_ParseStrings(text.c_str(), &info);
  for (const map_trigger_string_t *n = info.trigger_strings; n; n = n->next) {
    if (strnlen(n->text, sizeof(n->text)) > MAP_TRIGGER_STRING_CHARS) __builtin_trap();
    // A map text naming a string reads as that number's string.
    char reference[32];
    snprintf(reference, sizeof(reference), "TRIGSTR_%03d", n->number);
    if (n->number >= 0 && CM_InfoText(&info, reference) != CM_TriggerString(&info, n->number)) __builtin_trap();
  }
  // The input as a map text: itself, or one of the strings.
  const char *shown = CM_InfoText(&info, text.c_str());
  bool string = false;
  for (const map_trigger_string_t *n = info.trigger_strings; n; n = n->next) string = string || shown == n->text;
  if (shown != text.c_str() && !string) __builtin_trap();
  CM_FreeMapInfo(&info);
  return 0;
}
