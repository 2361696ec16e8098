// war3map.w3r: the map's regions; the ones with a weather effect are kept.
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/map/cm.h"
#include "common/map/cm_bytes.h"
#include "common/map/cm_limits.h"
#include "common/core/com.h"
#include "common/files/fs.h"

// rectangle, name (at least its NUL), index, weather id, sound name, colour
constexpr uint32_t SMALLEST_REGION = 16 + 1 + 4 + 4 + 1 + 4;

void CM_ParseWeather(const uint8_t *data, uint32_t size, map_info_t *info) {
  MemFree(info->weather_regions);
  info->weather_regions = nullptr;
  info->weather_region_count = 0;
  cm_bytes_t r(data, size);
  uint32_t version, count;
  if (!r.U32(&version) || version != 5) return;
  if (!r.U32(&count)) return;
  if (!r.Holds(count, SMALLEST_REGION)) {
    CM_ReportDamage("CM_ReadWeather: invalid war3map.w3r region count %u (%u bytes left)\n", count, r.Left());
    return;
  }
  if (count > CM_MAX_WEATHER_REGIONS) {
    CM_ReportDamage("CM_ReadWeather: invalid war3map.w3r region count %u (at most %u)\n", count, CM_MAX_WEATHER_REGIONS);
    return;
  }
  std::vector<map_weather_region_t> kept;
  for (uint32_t i = 0; i < count; i++) {
    map_weather_region_t region{};
    for (float &edge : region.rect) r.F32(&edge);
    r.SkipString();
    r.Skip(4);
    r.U32(&region.effect);
    r.SkipString();
    r.Skip(4);
    if (!r.ok) {
      CM_ReportDamage("CM_ReadWeather: war3map.w3r ends inside region %u of %u\n", i, count);
      return;
    }
    if (region.effect) kept.push_back(region);
  }
  if (kept.empty()) return;
  info->weather_regions = static_cast<map_weather_region_t *>(MemAlloc(kept.size() * sizeof(map_weather_region_t)));
  if (!info->weather_regions) return;
  memcpy(info->weather_regions, kept.data(), kept.size() * sizeof(map_weather_region_t));
  info->weather_region_count = static_cast<uint32_t>(kept.size());
}

bool CM_ReadWeather(mpq_archive_t *archive) {
  uint32_t length = 0;
  uint8_t *data = CM_ReadMember(archive, "war3map.w3r", CM_MAX_REGION_BYTES, &length);
  if (!data) return false;
  CM_ParseWeather(data, length, &world.info);
  FS_FreeFile(data);
  return true;
}
