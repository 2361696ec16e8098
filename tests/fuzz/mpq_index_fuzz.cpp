// The hash-table index against the probe it stands for: a table of any
// size and contents from the input (a cut one too), and lookups of the
// names its slots hold and of others, from any start; the two answers must
// agree.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/mpq/mpq_internal.h"

static uint32_t le32(const uint8_t *p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 8 || size > (1u << 20)) return 0;
  // Sizes small enough that the plain probe is quick to ask.
  uint32_t declared = le32(data) % 70000 + 1;
  uint32_t seed = le32(data + 4);
  uint32_t present = uint32_t(std::min<size_t>((size - 8) / 16, declared));
  std::vector<mpq_hash_entry_t> slots(present);
  if (present) memcpy(slots.data(), data + 8, size_t(present) * 16);
  for (mpq_hash_entry_t &slot : slots) {
    // Most slots in use, a few empty, some deleted, some foreign.
    uint32_t kind = slot.block_index >> 28;
    if (kind == 0xF) slot.block_index = MPQ_HASH_EMPTY;
    else if (kind == 0xE) slot.block_index = MPQ_HASH_DELETED;
    else slot.block_index &= 0x1F;
    slot.name_a &= 0x3F;
    slot.name_b &= 0x3;
  }
  mpq_archive_t archive;
  archive.header.hash_table_entries = declared;
  archive.hash_table = slots.data();
  archive.hash_present = present;
  archive.block_count = 24;
  mpq_hash_index_t *index = Mpq_BuildHashIndex(&archive);
  if (index) {
    uint32_t state = seed | 1;
    for (int q = 0; q < 48; q++) {
      state = state * 1664525u + 1013904223u;
      uint32_t start = (state >> 3) & (declared - 1);
      uint32_t a = state & 0x3F, b = (state >> 6) & 0x3;
      if (q % 2 && present) {
        const mpq_hash_entry_t &slot = slots[(state >> 9) % present];
        a = slot.name_a;
        b = slot.name_b;
      }
      if (Mpq_IndexedProbe(&archive, index, start, a, b) != Mpq_ProbeHashTable(&archive, start, a, b))
        __builtin_trap();
    }
    Mpq_FreeHashIndex(index);
  }
  archive.hash_table = nullptr;
  return 0;
}
