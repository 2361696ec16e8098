// war3mapUnits.doo bytes.
#include <cstddef>
#include <cstdint>

#include "common/map/cm.h"
#include "fuzz/placement_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 0xFFFFFFFFu) return 0;
  fuzz_placement_map_t map(data[0]);
  cm_placement_t *list = nullptr;
  cm_placement_counts_t counts{};
  CM_ParseUnits(data + 1, static_cast<uint32_t>(size - 1), map.Context(data[0]), &list, &counts);
  uint32_t listed = 0;
  for (const cm_placement_t *p = list; p; p = p->next) {
    listed++;
    if ((p->inventory_count && !p->inventory) || (p->ability_count && !p->abilities) ||
        (p->random_choice_count && !p->random_choices))
      __builtin_trap();
  }
  if (listed != counts.units) __builtin_trap();
  CM_FreePlacements(&list);
  return 0;
}
