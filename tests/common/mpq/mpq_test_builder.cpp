#include "tests/common/mpq/mpq_test_builder.h"

#include <zlib.h>

#include <cstring>

#include "common/mpq/mpq_internal.h"
#include "tests/common/mpq/mpq_test_codecs.h"

namespace mpq_test {

std::string Le32(uint32_t value) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; i++) s[size_t(i)] = char(value >> (8 * i));
  return s;
}

SectorCodec ZlibCodec() {
  return [](const std::string &in) {
    std::string out(compressBound(uLong(in.size())) + 1, '\0');
    uLongf size = uLongf(out.size() - 1);
    compress2(reinterpret_cast<Bytef *>(&out[1]), &size, reinterpret_cast<const Bytef *>(in.data()), uLong(in.size()), 9);
    out[0] = char(MPQ_COMP_ZLIB);
    out.resize(size + 1);
    return out;
  };
}

SectorCodec PkwareCodec(int literal_mode, int dict) {
  return [=](const std::string &in) { return std::string(1, char(MPQ_COMP_PKWARE)) + Implode(in, literal_mode, dict); };
}

SectorCodec ImplodeCodec(int literal_mode, int dict) {
  return [=](const std::string &in) { return Implode(in, literal_mode, dict); };
}

SectorCodec AdpcmCodec(int channels, bool huffman) {
  return [=](const std::string &in) {
    std::string adpcm = AdpcmEncode(in, channels);
    uint8_t mask = channels == 1 ? MPQ_COMP_ADPCM_MONO : MPQ_COMP_ADPCM_STEREO;
    if (!huffman) return std::string(1, char(mask)) + adpcm;
    return std::string(1, char(mask | MPQ_COMP_HUFFMAN)) + HuffEncode(adpcm);
  };
}

static uint32_t file_key(const std::string &name, uint32_t position, uint32_t size, uint32_t flags) {
  size_t slash = name.find_last_of("\\/");
  uint32_t key = HashString((slash == std::string::npos ? name : name.substr(slash + 1)).c_str(), 3);
  if (flags & MPQ_FILE_FIX_KEY) key = (key + position) ^ size;
  return key;
}

static void encrypt(std::string &bytes, uint32_t key) { EncryptBlock(bytes.data(), uint32_t(bytes.size()), key); }

uint32_t Builder::Add(const std::string &name, const std::string &data, uint32_t flags, SectorCodec codec,
                      uint16_t locale) {
  uint32_t position = 32 + uint32_t(data_.size());
  uint32_t size = uint32_t(data.size());
  uint32_t key = file_key(name, position, size, flags);
  bool encrypted = flags & MPQ_FILE_ENCRYPTED;
  std::string stored;
  uint32_t unit = SectorSize();
  if (!(flags & (MPQ_FILE_COMPRESS | MPQ_FILE_IMPLODE))) {
    stored = data;
    if (encrypted) {
      if (flags & MPQ_FILE_SINGLE_UNIT) {
        encrypt(stored, key);
      } else {
        for (uint32_t s = 0; uint64_t(s) * unit < stored.size(); s++) {
          std::string part = stored.substr(size_t(s) * unit, unit);
          encrypt(part, key + s);
          stored.replace(size_t(s) * unit, part.size(), part);
        }
      }
    }
  } else if (flags & MPQ_FILE_SINGLE_UNIT) {
    stored = codec ? codec(data) : data;
    if (stored.size() >= data.size()) stored = data;
    if (encrypted) encrypt(stored, key);
  } else {
    uint32_t sectors = (size + unit - 1) / unit;
    std::string table, body;
    for (uint32_t s = 0; s < sectors; s++) {
      table += Le32(4 * (sectors + 1) + uint32_t(body.size()));
      std::string plain = data.substr(size_t(s) * unit, unit);
      std::string packed = codec ? codec(plain) : plain;
      if (packed.size() >= plain.size()) packed = plain;
      if (encrypted) encrypt(packed, key + s);
      body += packed;
    }
    table += Le32(4 * (sectors + 1) + uint32_t(body.size()));
    if (encrypted) encrypt(table, key - 1);
    stored = table + body;
  }
  data_ += stored;
  blocks_.push_back({position, uint32_t(stored.size()), size, flags});
  uint32_t block = uint32_t(blocks_.size() - 1);
  Place(name, block, locale);
  return block;
}

uint32_t Builder::AddBlock(const std::string &stored, uint32_t file_size, uint32_t flags) {
  blocks_.push_back({32 + uint32_t(data_.size()), uint32_t(stored.size()), file_size, flags});
  data_ += stored;
  return uint32_t(blocks_.size() - 1);
}

uint32_t Builder::StartOf(const std::string &name) const { return HashString(name.c_str(), 0) & (hash_slots_ - 1); }

uint32_t Builder::Place(const std::string &name, uint32_t block, uint16_t locale, uint16_t platform) {
  uint32_t at = StartOf(name);
  while (slots_[at].block != MPQ_HASH_EMPTY) at = (at + 1) & (hash_slots_ - 1);
  slots_[at] = {HashString(name.c_str(), 1), HashString(name.c_str(), 2), locale, platform, block};
  return at;
}

std::string Builder::Build() const {
  std::string hash;
  for (const Slot &s : slots_)
    hash += Le32(s.name_a) + Le32(s.name_b) + Le32(uint32_t(s.locale) | uint32_t(s.platform) << 16) + Le32(s.block);
  std::string blocks;
  for (const block &b : blocks_) blocks += Le32(b.position) + Le32(b.stored_size) + Le32(b.file_size) + Le32(b.flags);
  EncryptBlock(hash.data(), uint32_t(hash.size()), MPQ_HASH_TABLE_KEY);
  EncryptBlock(blocks.data(), uint32_t(blocks.size()), MPQ_BLOCK_TABLE_KEY);
  uint32_t hash_pos = 32 + uint32_t(data_.size());
  uint32_t block_pos = hash_pos + uint32_t(hash.size());
  if (block_table_first) {
    block_pos = hash_pos;
    hash_pos = block_pos + uint32_t(blocks.size());
  }
  uint32_t size = 32 + uint32_t(data_.size() + hash.size() + blocks.size());
  std::string header = Le32(MPQ_HEADER_MAGIC) + Le32(header_size) + Le32(archive_size ? archive_size : size);
  uint16_t shift = written_shift == 0xFFFF ? sector_shift_ : written_shift;
  header += std::string{char(format_version & 0xFF), char(format_version >> 8), char(shift & 0xFF), char(shift >> 8)};
  header += Le32(hash_pos) + Le32(block_pos) + Le32(declared_hash_slots ? declared_hash_slots : hash_slots_) +
            Le32(declared_block_entries != ~0u ? declared_block_entries : uint32_t(blocks_.size()));
  if (block_table_first) return prefix + header + data_ + blocks + hash;
  return prefix + header + data_ + hash + blocks;
}

}  // namespace mpq_test
