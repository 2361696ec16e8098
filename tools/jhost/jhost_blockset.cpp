// The block set's growth and its erase, which keeps every probe run whole.
#include "jhost_blockset.h"

namespace jhost {

void BlockSet::Grow() {
  std::vector<const void *> old;
  old.swap(slots_);
  size_t size = old.empty() ? 64 : old.size() * 2;
  slots_.assign(size, nullptr);
  mask_ = size - 1;
  shift_ = 64 - (unsigned)__builtin_ctzll(size);
  count_ = 0;
  for (const void *block : old)
    if (block) Insert(block);
}

// The entries after the erased one in its run move back where their home
// allows, so a later search never stops at the hole it left.
void BlockSet::Erase(const void *block) {
  if (!block || count_ == 0) return;
  size_t hole = Home(block);
  for (; slots_[hole] != block; hole = (hole + 1) & mask_)
    if (!slots_[hole]) return;
  for (size_t next = (hole + 1) & mask_; slots_[next]; next = (next + 1) & mask_) {
    // An entry may fill the hole unless its home lies after the hole, up to
    // where it stands (cyclically).
    size_t home = Home(slots_[next]);
    bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (stays) continue;
    slots_[hole] = slots_[next];
    hole = next;
  }
  slots_[hole] = nullptr;
  count_--;
}

}  // namespace jhost
