// Reading arbitrary bytes as a framed save file. A file the framing accepts
// must frame again to the very same bytes; any other input is refused
// without reading past it. A crash or a mismatch is a finding.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "jh_savefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char kMagic[] = "JHOSTSAV";
  std::string_view file(reinterpret_cast<const char *>(data), size);
  std::string_view payload;
  uint32_t version = 0;
  jh_save_status_t status = jh_save_unframe(kMagic, 2, file, &payload, &version);
  if (status == JH_SAVE_OK && jh_save_frame(kMagic, 2, payload) != file) abort();
  if (status == JH_SAVE_VERSION && version == 2) abort();
  // The input as a payload: its frame always reads back whole.
  std::string framed = jh_save_frame(kMagic, 2, file);
  if (jh_save_unframe(kMagic, 2, framed, &payload) != JH_SAVE_OK || payload != file) abort();
  return 0;
}
