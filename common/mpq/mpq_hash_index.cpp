// Finding a name in an archive's hash table: the format's probe, and an
// index over tables whose probes would walk far. A table with no empty slot
// (every slot deleted but a few, say) makes each name that is not there walk
// the whole table; the index answers as that walk would, without it.
#include <algorithm>
#include <new>
#include <vector>

#include "common/mpq/mpq_internal.h"

namespace {

// No real tool writes a hash table whose size is not a power of two; in one
// that claims such a size the probe may visit the same few slots again and
// again, so it gives up after this many steps rather than stall a lookup.
constexpr uint32_t kOddTableProbeLimit = 1u << 18;
// A table whose every probe ends within this many slots is walked as it is.
constexpr uint32_t kDirectProbeRun = 64;
// Probe positions stay below 2^33 (a start below 2^32 plus fewer than 2^32
// steps).
constexpr int kPositionBits = 34;

bool power_of_two(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

uint64_t probe_steps(uint32_t declared) {
  return power_of_two(declared) ? declared : std::min<uint64_t>(declared, kOddTableProbeLimit);
}

// A slot that can answer a lookup: in use, neutral locale and platform 0,
// and a block that exists.
bool slot_live(const mpq_archive_t *archive, const mpq_hash_entry_t &slot) {
  if (slot.block_index == MPQ_HASH_EMPTY || slot.block_index == MPQ_HASH_DELETED) return false;
  uint32_t locale_platform = slot.locale | uint32_t(slot.platform) << 16;
  return (locale_platform & 0xFFFFFF) == 0 && (slot.block_index & 0x0FFFFFFF) < archive->block_count;
}

// The most slots in use that a probe of a power-of-two table can pass
// before it meets an empty one; the slots missing from a cut table are
// passed in one step.
uint64_t longest_run(const mpq_archive_t *archive) {
  uint32_t present = archive->hash_present;
  uint32_t first_empty = 0;
  while (first_empty < present && archive->hash_table[first_empty].block_index != MPQ_HASH_EMPTY) first_empty++;
  if (first_empty == present) return UINT64_MAX;
  uint64_t run = 0, longest = 0;
  for (uint32_t k = 1; k <= present; k++) {
    uint32_t index = (first_empty + k) % present;
    if (archive->hash_table[index].block_index == MPQ_HASH_EMPTY) {
      longest = std::max(longest, run);
      run = 0;
    } else {
      run++;
    }
  }
  return longest;
}

// The largest number made only of `bits` that is at most `limit`.
uint64_t largest_within(uint64_t bits, uint64_t limit) {
  uint64_t z = 0;
  for (int b = kPositionBits; b >= 0; b--) {
    uint64_t v = uint64_t(1) << b;
    if ((bits & v) && z + v <= limit) z += v;
  }
  return z;
}

}  // namespace

// The probe visits positions start, start + 1, ... and the slot of position
// p is p & mask. For a power-of-two table that is the plain cyclic walk; for
// any other size it is the walk the format's arithmetic gives, which the
// index follows too.
struct mpq_hash_index_t {
  struct key_t {
    uint32_t a, b, slot;
  };
  struct memo_t {
    bool valid;
    uint32_t start;
    int64_t block;
  };
  std::vector<key_t> keys;        // live slots, by name hashes and then slot
  std::vector<memo_t> memo;       // at the first key of each name: its last answer
  std::vector<uint32_t> empties;  // reachable empty slots, ascending

  // Steps from `start` to the first empty slot, or UINT64_MAX.
  uint64_t StepsToEmpty(uint32_t declared, uint32_t start) const;
};

int64_t Mpq_ProbeHashTable(const mpq_archive_t *archive, uint32_t start, uint32_t a, uint32_t b) {
  uint32_t declared = archive->header.hash_table_entries;
  if (declared == 0) return -1;
  uint32_t mask = declared - 1;
  bool whole_cycle = power_of_two(declared);
  uint64_t steps = probe_steps(declared);
  int64_t found = -1;
  for (uint64_t i = 0; i < steps; i++) {
    uint32_t index = uint32_t(start + i) & mask;
    if (index >= archive->hash_present) {
      // The slots past the end of a cut file are skipped; in a table of
      // power-of-two size they run up to where the probe wraps to 0.
      if (whole_cycle) i += uint64_t(declared - index) - 1;
      continue;
    }
    const mpq_hash_entry_t &slot = archive->hash_table[index];
    if (slot.block_index == MPQ_HASH_EMPTY) break;
    if (slot.name_a == a && slot.name_b == b && slot_live(archive, slot)) found = slot.block_index & 0x0FFFFFFF;
  }
  return found;
}

mpq_hash_index_t *Mpq_BuildHashIndex(const mpq_archive_t *archive) {
  uint32_t declared = archive->header.hash_table_entries;
  if (declared == 0 || archive->hash_present == 0) return nullptr;
  if (power_of_two(declared) && longest_run(archive) <= kDirectProbeRun) return nullptr;
  uint32_t mask = declared - 1;
  auto *index = new (std::nothrow) mpq_hash_index_t;
  if (!index) return nullptr;
  try {
    for (uint32_t i = 0; i < archive->hash_present; i++) {
      // A slot outside the mask is never visited.
      if (i & ~mask) continue;
      const mpq_hash_entry_t &slot = archive->hash_table[i];
      if (slot.block_index == MPQ_HASH_EMPTY)
        index->empties.push_back(i);
      else if (slot_live(archive, slot))
        index->keys.push_back({slot.name_a, slot.name_b, i});
    }
    std::sort(index->keys.begin(), index->keys.end(), [](const auto &x, const auto &y) {
      return x.a != y.a ? x.a < y.a : x.b != y.b ? x.b < y.b : x.slot < y.slot;
    });
    index->memo.assign(index->keys.size(), {false, 0, -1});
  } catch (const std::bad_alloc &) {
    delete index;
    return nullptr;
  }
  return index;
}

void Mpq_FreeHashIndex(mpq_hash_index_t *index) { delete index; }

uint64_t mpq_hash_index_t::StepsToEmpty(uint32_t declared, uint32_t start) const {
  if (empties.empty()) return UINT64_MAX;
  if (power_of_two(declared)) {
    auto it = std::lower_bound(empties.begin(), empties.end(), start);
    return it != empties.end() ? *it - start : uint64_t(declared) - start + empties.front();
  }
  // The first position p >= start whose slot p & mask is empty. Either p is
  // start, or p agrees with start above some bit that start lacks and p has:
  // the lowest such bit for which an empty slot fits gives the first p.
  uint64_t mask = declared - 1;
  if (std::binary_search(empties.begin(), empties.end(), start)) return 0;
  for (int b = 0; b <= kPositionBits; b++) {
    uint64_t bit = uint64_t(1) << b;
    if (start & bit) continue;
    uint64_t high = (uint64_t(start) >> (b + 1)) << (b + 1);
    uint64_t base = high & mask;
    uint64_t low = (mask & bit) ? base + bit : base;
    uint64_t end = (mask & bit) ? base + 2 * bit : base + bit;
    auto it = std::lower_bound(empties.begin(), empties.end(), low);
    if (it != empties.end() && *it < end) return (high | bit | (*it & (bit - 1))) - start;
  }
  return UINT64_MAX;
}

int64_t Mpq_IndexedProbe(const mpq_archive_t *archive, mpq_hash_index_t *index, uint32_t start, uint32_t a,
                         uint32_t b) {
  uint32_t declared = archive->header.hash_table_entries;
  if (declared == 0) return -1;
  auto &keys = index->keys;
  auto first = std::lower_bound(keys.begin(), keys.end(), mpq_hash_index_t::key_t{a, b, 0},
                                [](const auto &x, const auto &y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
  // No slot carries the name: wherever the probe ends, it finds nothing.
  if (first == keys.end() || first->a != a || first->b != b) return -1;
  mpq_hash_index_t::memo_t &memo = index->memo[size_t(first - keys.begin())];
  if (memo.valid && memo.start == start) return memo.block;

  uint64_t mask = declared - 1;
  uint64_t window = std::min(probe_steps(declared), index->StepsToEmpty(declared, start));
  uint64_t free_bits = ~mask & ((uint64_t(1) << (kPositionBits + 1)) - 1);
  int64_t found = -1;
  uint64_t latest = 0;
  if (window > 0) {
    uint64_t last = uint64_t(start) + window - 1;
    // The last match before the probe ends wins: for each slot with the
    // name, the last position within the window that visits it.
    for (auto key = first; key != keys.end() && key->a == a && key->b == b; ++key) {
      if (key->slot > last) continue;
      uint64_t position = key->slot + largest_within(free_bits, last - key->slot);
      if (position < start) continue;
      if (found < 0 || position - start >= latest) {
        latest = position - start;
        found = archive->hash_table[key->slot].block_index & 0x0FFFFFFF;
      }
    }
  }
  memo = {true, start, found};
  return found;
}
