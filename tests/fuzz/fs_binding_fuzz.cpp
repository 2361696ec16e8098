// Files read back from the save directory, which other processes and other
// versions may have written: binding lines and compressed checkpoint files.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/files/fs.h"
#include "common/files/fs_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char id[33];
  uint64_t length = 0, hash = 0;
  if (FS_ParseBindingLine(reinterpret_cast<const char *>(data), size, id, &length, &hash)) {
    if (strlen(id) != 32 || size > 158) __builtin_trap();
  }

  // The same bytes as a checkpoint file behind the magic, inflated with a
  // small limit so a bomb stops early.
  static int in = memfd_create("checkpoint-in", 0), out = memfd_create("checkpoint-out", 0);
  if (in < 0 || out < 0) return 0;
  if (ftruncate(in, 0) != 0 || ftruncate(out, 0) != 0 || lseek(out, 0, SEEK_SET) != 0) return 0;
  static const char magic[8] = {'K', 'E', 'L', 'P', 'G', 'Z', '1', '!'};
  if (pwrite(in, magic, 8, 0) != 8 || pwrite(in, data, size, 8) != static_cast<ssize_t>(size)) return 0;
  uint64_t written = 0;
  const uint64_t limit = 1 << 20;
  if (FS_CheckpointInflate(in, out, limit, &written) && written > limit) __builtin_trap();
  return 0;
}
