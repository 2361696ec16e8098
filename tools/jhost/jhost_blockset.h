// A set of block addresses told in a few instructions: open addressing
// over a power-of-two table, probed in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jhost {

// The allocator notes every live block of a location's size here, and most
// short strings are that size too, so each insert and erase must cost next
// to nothing beside the allocation itself. Empty slots hold nullptr.
class BlockSet {
 public:
  bool Empty() const { return count_ == 0; }
  bool Contains(const void *block) const {
    if (!block || slots_.empty()) return false;
    for (size_t i = Home(block);; i = (i + 1) & mask_) {
      if (slots_[i] == block) return true;
      if (!slots_[i]) return false;
    }
  }
  void Insert(const void *block) {
    if (!block) return;
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    size_t i = Home(block);
    for (; slots_[i]; i = (i + 1) & mask_)
      if (slots_[i] == block) return;
    slots_[i] = block;
    count_++;
  }
  // Nothing happens for a block not in the set.
  void Erase(const void *block);

 private:
  // Fibonacci hashing of the address above its alignment: the top bits of
  // the product spread blocks that lie side by side.
  size_t Home(const void *block) const {
    return (size_t)(((uint64_t)(uintptr_t)block >> 4) * 0x9e3779b97f4a7c15ull >> shift_);
  }
  void Grow();

  std::vector<const void *> slots_;
  size_t mask_ = 0;
  unsigned shift_ = 63;
  size_t count_ = 0;
};

}  // namespace jhost
