// war3map.w3r region bytes.
#include <cstddef>
#include <cstdint>

#include "common/map/cm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  map_info_t info{};
  CM_ParseWeather(data, static_cast<uint32_t>(size), &info);
  for (uint32_t i = 0; i < info.weather_region_count; i++)
    if (info.weather_regions[i].effect == 0) __builtin_trap();
  CM_FreeMapInfo(&info);
  return 0;
}
