// A test-only archive builder for what our writer never makes: encrypted
// and FIX_KEY members, single-unit members, PKWare, Huffman and ADPCM
// sectors, deleted and foreign-locale slots, odd headers and cut tables.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/mpq/mpq.h"

namespace mpq_test {

// Turns one sector (or a whole single unit) into its stored bytes; a result
// at least as long as the input is stored raw instead.
using SectorCodec = std::function<std::string(const std::string &)>;

SectorCodec ZlibCodec();                                // 0x02 + zlib
SectorCodec PkwareCodec(int literal_mode, int dict);    // 0x08 + implode
SectorCodec ImplodeCodec(int literal_mode, int dict);   // implode, no method byte
SectorCodec AdpcmCodec(int channels, bool huffman);     // 0x40/0x80, or 0x41/0x81

struct Slot {
  uint32_t name_a, name_b;
  uint16_t locale, platform;
  uint32_t block;
};

class Builder {
 public:
  explicit Builder(uint32_t hash_slots = 16, uint16_t sector_shift = 3)
      : hash_slots_(hash_slots), sector_shift_(sector_shift), slots_(hash_slots, Slot{~0u, ~0u, 0xFFFF, 0xFFFF, ~0u}) {}

  std::string prefix;                 // bytes before the header
  uint32_t header_size = 32;          // as written in the header
  uint16_t format_version = 0;
  uint16_t written_shift = 0xFFFF;    // sector shift as written; default: the real one
  uint32_t declared_hash_slots = 0;   // 0: the real count
  uint32_t declared_block_entries = ~0u;
  uint32_t archive_size = 0;          // 0: the real size
  bool block_table_first = false;     // so that cutting the file cuts the hash table

  // Adds a member and its hash slot; the block index.
  uint32_t Add(const std::string &name, const std::string &data, uint32_t flags = MPQ_FILE_EXISTS,
               SectorCodec codec = nullptr, uint16_t locale = 0);
  // A block entry over raw stored bytes, without a hash slot.
  uint32_t AddBlock(const std::string &stored, uint32_t file_size, uint32_t flags);
  // Puts a hash slot for `name` at its first free place in the probe.
  uint32_t Place(const std::string &name, uint32_t block, uint16_t locale = 0, uint16_t platform = 0);
  void SetSlot(uint32_t index, const Slot &slot) { slots_[index] = slot; }
  // Marks every slot still empty as deleted, so that no probe ends early.
  void DeleteEmptySlots() {
    for (Slot &slot : slots_)
      if (slot.block == ~0u) slot = {~0u, ~0u, 0xFFFF, 0xFFFF, 0xFFFFFFFE};
  }
  uint32_t StartOf(const std::string &name) const;
  uint32_t SectorSize() const { return 512u << sector_shift_; }

  // Prefix, header, member data, hash table, block table.
  std::string Build() const;
  // The position of member data (relative to the header) of a block.
  uint32_t PositionOf(uint32_t block) const { return blocks_[block].position; }

 private:
  uint32_t hash_slots_;
  uint16_t sector_shift_;
  std::vector<Slot> slots_;
  struct block {
    uint32_t position, stored_size, file_size, flags;
  };
  std::vector<block> blocks_;
  std::string data_;  // member data after the header
};

// Bytes of a little-endian u32.
std::string Le32(uint32_t value);

// An archive over an owned copy of its image.
class Archive {
 public:
  explicit Archive(std::string image) : image_(std::move(image)) {
    ok_ = SFileOpenArchiveFromMemory(image_.data(), uint32_t(image_.size()), 0, &archive_);
  }
  ~Archive() {
    if (archive_) SFileCloseArchive(archive_);
  }
  bool ok() const { return ok_; }
  mpq_archive_t *get() const { return archive_; }

  // The member read whole; false when it does not open or read whole.
  bool Read(const std::string &name, std::string *out, uint32_t piece = 0) const {
    mpq_file_t *file = nullptr;
    if (!SFileOpenFileEx(archive_, name.c_str(), 0, &file)) return false;
    uint32_t size = SFileGetFileSize(file, nullptr);
    out->assign(size, '\0');
    bool ok = true;
    for (uint32_t at = 0; ok && at < size;) {
      uint32_t want = piece ? std::min(piece, size - at) : size;
      uint32_t got = 0;
      ok = SFileReadFile(file, out->data() + at, want, &got, nullptr) && got == want;
      at += got;
    }
    SFileCloseFile(file);
    return ok;
  }
  bool Has(const std::string &name) const {
    mpq_file_t *file = nullptr;
    if (!SFileOpenFileEx(archive_, name.c_str(), 0, &file)) return false;
    SFileCloseFile(file);
    return true;
  }

 private:
  std::string image_;
  mpq_archive_t *archive_ = nullptr;
  bool ok_ = false;
};


}  // namespace mpq_test
