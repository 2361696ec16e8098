// A map source's catalog, read from an archive: every name it yields is a
// bare map file name.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/files/fs.h"
#include "common/files/fs_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FS_CatalogMapNames(reinterpret_cast<const char *>(data), size, [](const char *name, void *) {
    if (!*name || strchr(name, '/') || strchr(name, '\\') || strchr(name, '\r') || strchr(name, '\n') ||
        !FS_IsMapPath(name))
      __builtin_trap();
  }, nullptr);
  return 0;
}
