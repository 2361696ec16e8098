// The control-group file as any file may hold it: taken only when whole
// and in range, and what is taken writes back to a file that reads the
// same.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "client/world/cl_world.h"
#include "fuzz/fuzz_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static uint32_t groups[CONTROL_GROUPS][MAX_SELECTION], counts[CONTROL_GROUPS];
  memset(counts, 0xff, sizeof(counts));
  if (!CL_ControlGroupsDecode(data, size, groups, counts)) {
    for (uint32_t c : counts) fuzz_check(c == 0xffffffffu);
    return 0;
  }
  fuzz_check(size == GROUPS_FILE_SIZE);
  for (int g = 0; g < CONTROL_GROUPS; g++) {
    fuzz_check(counts[g] <= MAX_SELECTION);
    for (uint32_t i = 0; i < MAX_SELECTION; i++)
      fuzz_check(i < counts[g] ? groups[g][i] >= 1 && groups[g][i] <= 32767 : groups[g][i] == 0);
  }
  memcpy(cl.groups, groups, sizeof(groups));
  memcpy(cl.group_counts, counts, sizeof(counts));
  uint8_t image[GROUPS_FILE_SIZE];
  CL_ControlGroupsImage(image);
  static uint32_t back[CONTROL_GROUPS][MAX_SELECTION], back_counts[CONTROL_GROUPS];
  fuzz_check(CL_ControlGroupsDecode(image, sizeof(image), back, back_counts));
  fuzz_check(memcmp(back, groups, sizeof(back)) == 0 && memcmp(back_counts, counts, sizeof(counts)) == 0);
  return 0;
}
