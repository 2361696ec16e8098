// The static checker over arbitrary scripts, split into two scripts at the
// first NUL so later scripts use what earlier ones declare.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/jass_fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool installed = (jass_fuzz::Install(), true);
  (void)installed;
  const char *text = reinterpret_cast<const char *>(data);
  const void *nul = memchr(data, 0, size);
  size_t first = nul ? (size_t)(static_cast<const uint8_t *>(nul) - data) : size;
  jass_check_script_t scripts[2] = {{text, (uint32_t)first},
                                    {nul ? text + first + 1 : "", (uint32_t)(nul ? size - first - 1 : 0)}};
  jass_check_error_t rows[4];
  uint64_t before = jass_fuzz::live_blocks;
  // Only the rows found are written; the others hold whatever was there.
  uint32_t found = jass_check(scripts, 2, rows, 4);
  for (uint32_t i = 0; i < found && i < 4; i++)
    if (memchr(rows[i].text, 0, sizeof(rows[i].text)) == nullptr) __builtin_trap();
  if (jass_fuzz::live_blocks != before) __builtin_trap();
  return 0;
}
