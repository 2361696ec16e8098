// The MPQ writer: members are appended as they are added (zlib in 4096-byte
// sectors when that saves space); closing adds "(listfile)", the encrypted
// hash and block tables and the header.
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/files/fs.h"
#include "common/files/fs_regular.h"
#include "common/mpq/mpq_internal.h"

namespace {

constexpr uint32_t kWriterSectorShift = 3;
constexpr uint32_t kWriterSectorSize = 512u << kWriterSectorShift;
constexpr uint64_t kFourGiB = uint64_t(1) << 32;
// The most hash slots whose table still fits below 4 GiB with room left.
constexpr uint64_t kMaxHashSlots = uint64_t(1) << 27;

void put_le32(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Smallest power of two at least `minimum` and at least 16; 0 when that
// would be more slots than an archive can hold.
uint64_t hash_slots_for(uint64_t minimum) {
  uint64_t slots = 16;
  while (slots < minimum) {
    slots <<= 1;
    if (slots > kMaxHashSlots) return 0;
  }
  return slots;
}

bool write_at(FILE *file, uint64_t position, const void *data, size_t length) {
  if (fseeko(file, off_t(position), SEEK_SET) != 0) return false;
  return length == 0 || fwrite(data, 1, length, file) == length;
}

std::string writer_name(const char *name) {
  std::string result(name, strnlen(name, MPQ_MAX_NAME));
  for (char &c : result)
    if (c == '/') c = '\\';
  size_t first = result.find_first_not_of('\\');
  if (first == std::string::npos) return {};
  return result.substr(first, result.find_last_not_of('\\') - first + 1);
}

// The stored form of `data`: sector table and sectors when compression
// saves space, else the bytes as they are.
bool pack_member(const uint8_t *data, uint32_t length, std::vector<uint8_t> *stored, uint32_t *flags) {
  *flags = MPQ_FILE_EXISTS;
  stored->clear();
  if (length == 0) return true;
  uint32_t sectors = (length + kWriterSectorSize - 1) / kWriterSectorSize;
  uint64_t table_bytes = (uint64_t(sectors) + 1) * 4;
  std::vector<uint8_t> packed(table_bytes);
  uint8_t temporary[8191];
  for (uint32_t s = 0; s < sectors; s++) {
    put_le32(packed.data() + 4 * s, uint32_t(packed.size()));
    const uint8_t *sector = data + uint64_t(s) * kWriterSectorSize;
    uint32_t size = std::min<uint32_t>(kWriterSectorSize, length - s * kWriterSectorSize);
    uLongf produced = sizeof(temporary);
    if (compress2(temporary, &produced, sector, size, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
    if (produced + 1 < size) {
      packed.push_back(MPQ_COMP_ZLIB);
      packed.insert(packed.end(), temporary, temporary + produced);
    } else {
      packed.insert(packed.end(), sector, sector + size);
    }
    // Packed data larger than the member is never kept; stop early.
    if (packed.size() >= length) break;
  }
  if (packed.size() < length) {
    put_le32(packed.data() + 4 * sectors, uint32_t(packed.size()));
    stored->swap(packed);
    *flags |= MPQ_FILE_COMPRESS;
  } else {
    stored->assign(data, data + length);
  }
  return true;
}

// Notes why an add or the close failed; false, for the caller to return.
bool failing(mpq_archive_t *archive, mpq_write_failure_t what, int error = 0) {
  archive->write_error = {what, error, nullptr};
  return false;
}

// A failed seek or write: the system's reason (a short write that gives
// none is taken for a full disk).
bool write_failed(mpq_archive_t *archive) { return failing(archive, MPQ_WRITE_FAILED, errno ? errno : ENOSPC); }

bool write_at(mpq_archive_t *archive, uint64_t position, const void *data, size_t length) {
  errno = 0;
  return write_at(archive->file, position, data, length) || write_failed(archive);
}

bool WriterAddData(mpq_archive_t *archive, const char *raw_name, const uint8_t *data, uint32_t length) {
  if (!archive || !archive->writer || !raw_name || (!data && length)) return false;
  archive->write_error = {MPQ_WRITE_OK, 0, nullptr};
  // A line break in a name would split it in the listfile.
  if (strpbrk(raw_name, "\r\n")) return failing(archive, MPQ_WRITE_BAD_NAME);
  std::string name = writer_name(raw_name);
  if (name.empty()) return failing(archive, MPQ_WRITE_BAD_NAME);
  std::string key = CanonicalizeMpqKey(name.c_str());
  if (archive->member_keys.count(key)) return failing(archive, MPQ_WRITE_DUPLICATE);
  if (archive->members.size() >= kMaxHashSlots / 2) return failing(archive, MPQ_WRITE_TOO_LARGE);

  std::vector<uint8_t> stored;
  uint32_t flags = 0;
  if (!pack_member(data, length, &stored, &flags)) return failing(archive, MPQ_WRITE_FAILED, ENOMEM);
  uint64_t position = archive->write_end;
  if (position + stored.size() >= kFourGiB) return failing(archive, MPQ_WRITE_TOO_LARGE);
  if (!write_at(archive, position, stored.data(), stored.size())) return false;
  archive->write_end = position + stored.size();

  mpq_written_member_t member;
  member.name = std::move(name);
  member.block = {uint32_t(position - archive->header_pos), uint32_t(stored.size()), length, flags};
  try {
    if (archive->members.capacity() == archive->members.size())
      archive->members.reserve(archive->members.empty() ? 16 : archive->members.size() * 2);
    archive->members.push_back(std::move(member));
    archive->member_keys.insert(key);
  } catch (const std::bad_alloc &) {
    return failing(archive, MPQ_WRITE_FAILED, ENOMEM);
  }
  return true;
}

bool write_tables(mpq_archive_t *archive) {
  std::string listfile;
  for (const mpq_written_member_t &member : archive->members) listfile += member.name + "\n";
  listfile += "(listfile)\n";
  if (listfile.size() >= kFourGiB) return failing(archive, MPQ_WRITE_TOO_LARGE);
  if (!WriterAddData(archive, "(listfile)", reinterpret_cast<const uint8_t *>(listfile.data()),
                     uint32_t(listfile.size())))
    return false;

  uint64_t count = archive->members.size();
  uint64_t slots = hash_slots_for(std::max<uint64_t>(2 * count, archive->hash_capacity));
  if (slots == 0) return failing(archive, MPQ_WRITE_TOO_LARGE);
  uint64_t tables = archive->write_end - archive->header_pos;
  uint64_t archive_size = tables + 16 * slots + 16 * count;
  if (archive->header_pos + archive_size >= kFourGiB) return failing(archive, MPQ_WRITE_TOO_LARGE);

  std::vector<mpq_hash_entry_t> hash(slots);
  memset(hash.data(), 0xFF, hash.size() * sizeof(mpq_hash_entry_t));
  std::vector<mpq_block_entry_t> blocks(count);
  uint32_t mask = uint32_t(slots - 1);
  for (uint32_t i = 0; i < count; i++) {
    const mpq_written_member_t &member = archive->members[i];
    blocks[i] = member.block;
    uint32_t at = HashString(member.name.c_str(), 0) & mask;
    while (hash[at].block_index != MPQ_HASH_EMPTY) at = (at + 1) & mask;
    hash[at] = {HashString(member.name.c_str(), 1), HashString(member.name.c_str(), 2), 0, 0, i};
  }
  // The tables go out little-endian, as the machine holds them.
  uint32_t hash_bytes = uint32_t(16 * slots), block_bytes = uint32_t(16 * count);
  EncryptBlock(hash.data(), hash_bytes, MPQ_HASH_TABLE_KEY);
  EncryptBlock(blocks.data(), block_bytes, MPQ_BLOCK_TABLE_KEY);

  mpq_header_t header{};
  header.magic = MPQ_HEADER_MAGIC;
  header.header_size = 32;
  header.archive_size = uint32_t(archive_size);
  header.format_version = 0;
  header.sector_shift = kWriterSectorShift;
  header.hash_table_pos = uint32_t(tables);
  header.block_table_pos = uint32_t(tables + hash_bytes);
  header.hash_table_entries = uint32_t(slots);
  header.block_table_entries = uint32_t(count);
  if (!write_at(archive, archive->write_end, hash.data(), hash_bytes) ||
      !write_at(archive, archive->write_end + hash_bytes, blocks.data(), block_bytes) ||
      !write_at(archive, archive->header_pos, &header, sizeof(header)))
    return false;
  errno = 0;
  return fflush(archive->file) == 0 || write_failed(archive);
}

}  // namespace

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the archive tables are written as the machine holds them");

bool Mpq_FinishArchive(mpq_archive_t *archive, mpq_write_error_t *why) {
  if (why) *why = {MPQ_WRITE_OK, 0, nullptr};
  if (!archive || !archive->writer) return SFileCloseArchive(archive);
  archive->write_error = {MPQ_WRITE_OK, 0, nullptr};
  bool ok = write_tables(archive);
  errno = 0;
  if (fclose(archive->file) != 0 && ok) ok = write_failed(archive);
  archive->file = nullptr;
  if (why) *why = archive->write_error;
  Mpq_FreeArchive(archive);
  return ok;
}

bool Mpq_CloseWriter(mpq_archive_t *archive) { return Mpq_FinishArchive(archive, nullptr); }

mpq_write_error_t Mpq_LastWriteError(const mpq_archive_t *archive) {
  return archive ? archive->write_error : mpq_write_error_t{MPQ_WRITE_OK, 0, nullptr};
}

extern "C" bool SFileCreateArchiveWithPrefix(const char *path, const void *prefix, uint32_t prefix_length,
                                             uint32_t max_files, mpq_archive_t **out) {
  if (out) *out = nullptr;
  if (!path || !*path || !out || (prefix_length && !prefix)) return false;
  uint64_t capacity = hash_slots_for(2 * uint64_t(max_files));
  if (capacity == 0) return false;
  auto *archive = new (std::nothrow) mpq_archive_t;
  if (!archive) return false;
  snprintf(archive->name, sizeof(archive->name), "%s", path);
  archive->writer = true;
  archive->hash_capacity = uint32_t(capacity);
  archive->header_pos = prefix_length;
  archive->file = fopen(path, "w+be");
  static const uint8_t zeros[32] = {};
  if (!archive->file || !write_at(archive->file, 0, prefix, prefix_length) ||
      !write_at(archive->file, prefix_length, zeros, sizeof(zeros))) {
    Mpq_FreeArchive(archive);
    return false;
  }
  archive->write_end = uint64_t(prefix_length) + sizeof(zeros);
  *out = archive;
  return true;
}

extern "C" bool SFileCreateArchive(const char *path, uint32_t, uint32_t max_files, mpq_archive_t **out) {
  return SFileCreateArchiveWithPrefix(path, nullptr, 0, max_files, out);
}

extern "C" bool SFileAddFileFromBuffer(mpq_archive_t *archive, const char *name, const void *data, uint32_t length) {
  return WriterAddData(archive, name, static_cast<const uint8_t *>(data), length);
}

extern "C" bool SFileAddFile(mpq_archive_t *archive, const char *disk_path, const char *name) {
  if (!archive || !archive->writer || !disk_path) return false;
  if (!name) name = BaseNamePtr(disk_path);
  if (!name || !*name) return failing(archive, MPQ_WRITE_BAD_NAME);
  const char *why = nullptr;
  int fd = FS_OpenRegular(disk_path, 0, nullptr, &why);
  FILE *file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!file) {
    int error = errno;
    if (fd >= 0) close(fd);
    failing(archive, MPQ_WRITE_UNREADABLE, error);
    archive->write_error.why = why;
    return false;
  }
  errno = 0;
  std::vector<uint8_t> data;
  bool ok = fseeko(file, 0, SEEK_END) == 0;
  off_t size = ok ? ftello(file) : -1;
  ok = size >= 0 && uint64_t(size) < kFourGiB && fseeko(file, 0, SEEK_SET) == 0;
  if (ok) {
    try {
      data.resize(size_t(size));
    } catch (const std::bad_alloc &) {
      ok = false;
      errno = ENOMEM;
    }
  }
  if (ok && size > 0) ok = fread(data.data(), 1, data.size(), file) == data.size();
  int error = ok ? 0 : errno ? errno : EIO;
  if (size >= 0 && uint64_t(size) >= kFourGiB) error = EFBIG;
  fclose(file);
  if (!ok) return failing(archive, MPQ_WRITE_UNREADABLE, error);
  return WriterAddData(archive, name, data.data(), uint32_t(data.size()));
}
