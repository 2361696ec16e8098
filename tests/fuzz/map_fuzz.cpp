// A whole map archive: every map reader in load order over whatever the
// archive's members hold, damaged sectors and block tables included.
#include <cstddef>
#include <cstdint>

#include "common/map/cm.h"
#include "common/mpq/mpq.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 0xFFFFFFFFu) return 0;
  mpq_archive_t *archive = nullptr;
  if (!SFileOpenArchiveFromMemory(data, static_cast<uint32_t>(size), 0, &archive)) return 0;
  for (const cm_reader_row_t &row : cm_w3_readers) row.read(archive);
  CM_W3ClearMapData();
  SFileCloseArchive(archive);
  return 0;
}
