// war3map.w3i bytes from anyone's map, read whole and header only.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "common/map/cm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  for (bool header_only : {false, true}) {
    map_info_t info{};
    CM_ParseInfo(data, static_cast<uint32_t>(size), &info, header_only);
    // Every count must describe an array that is really there.
    if ((info.force_count && !info.forces) || (info.upgrade_count && !info.upgrades) ||
        (info.technology_count && !info.technologies) ||
        (info.random_unit_table_count && !info.random_unit_tables) ||
        (info.random_item_table_count && !info.random_item_tables))
      __builtin_trap();
    for (uint32_t i = 0; i < info.random_unit_table_count; i++) {
      const map_random_unit_table_t &t = info.random_unit_tables[i];
      if ((t.position_count && !t.position_kinds) || (t.line_count && !t.lines)) __builtin_trap();
    }
    CM_FreeMapInfo(&info);
  }
  return 0;
}
