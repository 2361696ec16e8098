// The MPQ reader: opening archives from disk, memory or an outer member,
// finding members through the encrypted hash table, reading stored,
// encrypted and compressed members and nested map archives.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/core/com.h"
#include "common/files/fs_limits.h"
#include "common/files/fs_regular.h"
#include "common/mpq/mpq_internal.h"

namespace {

// zlib cannot expand data more than this.
constexpr uint64_t kMaxInflateRatio = 1032;

uint32_t load_le32(const uint8_t *p) {
  return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t fnv1a(const std::string &text) {
  uint32_t hash = 0x811C9DC5;
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

}  // namespace

uint32_t Mpq_ReadSource(mpq_archive_t *archive, uint64_t position, void *buffer, uint32_t length) {
  if (length == 0) return 0;
  if (archive->stream) return Mpq_ReadMemberAt(archive->stream, position, buffer, length);
  if (archive->memory) {
    if (position >= archive->memory_size) return 0;
    uint64_t left = archive->memory_size - position;
    uint32_t count = left < length ? uint32_t(left) : length;
    memcpy(buffer, archive->memory + position, count);
    return count;
  }
  if (!archive->file || position > uint64_t(INT64_MAX) - length) return 0;
  // Reads at a place, so that readers of one file on several threads (each
  // through its own archive record) do not move each other's position.
  int fd = fileno(archive->file);
  uint32_t count = 0;
  while (count < length) {
    ssize_t n = pread(fd, static_cast<uint8_t *>(buffer) + count, length - count, off_t(position + count));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    count += uint32_t(n);
  }
  return count;
}

// ---- archive records ----

static mpq_archive_t *new_archive() {
  auto *archive = new (std::nothrow) mpq_archive_t;
  if (!archive) return nullptr;
  archive->cache = static_cast<mpq_cache_entry_t **>(calloc(MPQ_CACHE_BUCKETS, sizeof(mpq_cache_entry_t *)));
  if (!archive->cache) {
    delete archive;
    return nullptr;
  }
  archive->cache_buckets = MPQ_CACHE_BUCKETS;
  return archive;
}

static void release_nested(mpq_archive_t *nested);

void Mpq_FreeArchive(mpq_archive_t *archive) {
  if (!archive) return;
  // The nested archive reads through this one, so it goes first.
  if (archive->nested) release_nested(archive->nested);
  archive->nested = nullptr;
  if (archive->stream) SFileCloseFile(archive->stream);
  if (archive->cache) {
    for (uint32_t i = 0; i < archive->cache_buckets; i++) {
      for (mpq_cache_entry_t *e = archive->cache[i]; e;) {
        mpq_cache_entry_t *next = e->next;
        free(e->name);
        free(e);
        e = next;
      }
    }
    free(archive->cache);
  }
  Mpq_FreeHashIndex(archive->hash_index);
  if (!archive->borrowed_tables) {
    free(archive->hash_table);
    free(archive->block_table);
  }
  free(archive->sector_buffer);
  free(archive->span);
  free(archive->held);
  if (archive->file) fclose(archive->file);
  delete archive;
}

static bool LookupCachedBlock(mpq_archive_t *archive, const std::string &key, uint32_t *block) {
  uint32_t hash = fnv1a(key);
  for (mpq_cache_entry_t *e = archive->cache[hash & (MPQ_CACHE_BUCKETS - 1)]; e; e = e->next) {
    if (e->name_hash == hash && strcmp(key.c_str(), e->name) == 0) {
      *block = e->block_index;
      return true;
    }
  }
  return false;
}

static void CacheBlockLookup(mpq_archive_t *archive, const std::string &key, uint32_t block) {
  auto *entry = static_cast<mpq_cache_entry_t *>(malloc(sizeof(mpq_cache_entry_t)));
  char *name = strdup(key.c_str());
  if (!entry || !name) {
    free(entry);
    free(name);
    return;
  }
  uint32_t hash = fnv1a(key);
  uint32_t bucket = hash & (MPQ_CACHE_BUCKETS - 1);
  *entry = {archive->cache[bucket], name, block, hash};
  archive->cache[bucket] = entry;
}

// The probe of the hash table; -1 when the name is not there.
static int64_t FindBlockIndex(mpq_archive_t *archive, const std::string &key) {
  uint32_t declared = archive->header.hash_table_entries;
  uint32_t start = HashString(key.c_str(), 0) & (declared - 1);
  int64_t found = -1;
  if (declared != 0) {
    uint32_t a = HashString(key.c_str(), 1), b = HashString(key.c_str(), 2);
    found = archive->hash_index ? Mpq_IndexedProbe(archive, archive->hash_index, start, a, b)
                                : Mpq_ProbeHashTable(archive, start, a, b);
  }
  if (getenv("BZ_MPQ_TRACE"))
    fprintf(stderr, "MPQ lookup: %s start=%u block=%d\n", key.c_str(), start, found < 0 ? -1 : int(found));
  return found;
}

bool Mpq_FindBlock(mpq_archive_t *archive, const std::string &key, uint32_t *block) {
  if (key.empty() || archive->writer) return false;
  if (LookupCachedBlock(archive, key, block)) return true;
  int64_t found = FindBlockIndex(archive, key);
  if (found < 0) return false;
  *block = uint32_t(found);
  CacheBlockLookup(archive, key, *block);
  return true;
}

// ---- opening archives ----

static bool SFileOpenArchiveSource(mpq_archive_t *archive) {
  uint8_t start[1024];
  uint32_t got = Mpq_ReadSource(archive, 0, start, sizeof(start));
  int64_t p = -1;
  for (uint32_t i = 0; i + 4 <= got; i++) {
    if (load_le32(start + i) == MPQ_HEADER_MAGIC) {
      p = i;
      break;
    }
  }
  if (p < 0) return false;
  uint8_t raw[32];
  if (Mpq_ReadSource(archive, uint64_t(p), raw, 32) != 32) return false;
  mpq_header_t &h = archive->header;
  memcpy(&h, raw, 32);
  if (h.magic != MPQ_HEADER_MAGIC) return false;
  archive->header_pos = uint32_t(p);

  std::string notes;
  char note[160];
  if (h.header_size != 32 || h.format_version != 0) {
    snprintf(note, sizeof(note), " header size 0x%x and format %u ignored;", h.header_size, h.format_version);
    notes += note;
  }
  uint32_t shift = h.sector_shift;
  if (shift >= 256) {
    snprintf(note, sizeof(note), " sector shift 0x%04x read as %u;", shift, shift & 0xFF);
    notes += note;
    shift &= 0xFF;
  }

  if (archive->stream) {
    archive->source_size = archive->stream->file_size;
  } else if (archive->memory) {
    archive->source_size = archive->memory_size;
  } else {
    archive->source_size = 0;
    if (fseeko(archive->file, 0, SEEK_END) == 0) {
      off_t end = ftello(archive->file);
      if (end > 0) archive->source_size = uint64_t(end);
    }
  }
  uint64_t size = archive->source_size;
  // Positions are 32-bit and count from the header: one that passes 4 GiB
  // from there wraps around, as the game reads it.
  auto from_header = [&](uint32_t position) -> uint64_t { return uint32_t(uint32_t(p) + position); };
  auto present = [&](uint32_t position, uint32_t declared) -> uint32_t {
    uint64_t at = from_header(position);
    if (at >= size) return 0;
    uint64_t fit = (size - at) / 16;
    return fit < declared ? uint32_t(fit) : declared;
  };
  uint32_t hash_present = present(h.hash_table_pos, h.hash_table_entries);
  uint32_t block_present = present(h.block_table_pos, h.block_table_entries);
  if (hash_present < h.hash_table_entries) {
    snprintf(note, sizeof(note), " hash table of %u slots holds %u in the file;", h.hash_table_entries, hash_present);
    notes += note;
  }
  if (block_present < h.block_table_entries) {
    snprintf(note, sizeof(note), " block table of %u entries cut to the %u in the file;", h.block_table_entries,
             block_present);
    notes += note;
  }
  if (!notes.empty())
    fprintf(stderr, "MPQ: %s: read as Warcraft III reads it:%.*s\n", archive->name, int(notes.size() - 1),
            notes.c_str());

  if (shift > 15) {
    fprintf(stderr, "MPQ: unsupported wSectorSizeShift %u (max %u)\n", shift, 15u);
    return false;
  }
  uint64_t block_at = from_header(h.block_table_pos);
  if ((h.hash_table_entries && !hash_present) || (h.block_table_entries && (block_at >= size || size - block_at < 16))) {
    fprintf(stderr, "MPQ: %s: hash table at 0x%x or block table at 0x%x starts past the end of the file\n",
            archive->name, h.hash_table_pos, h.block_table_pos);
    return false;
  }

  if (hash_present > MPQ_MAX_TABLE_ENTRIES || block_present > MPQ_MAX_TABLE_ENTRIES) {
    fprintf(stderr, "MPQ: %s: hash table of %u slots or block table of %u entries is larger than an archive holds (%u)\n",
            archive->name, hash_present, block_present, MPQ_MAX_TABLE_ENTRIES);
    return false;
  }

  archive->sector_size = 512u << shift;
  archive->sector_buffer = static_cast<uint8_t *>(malloc(archive->sector_size));
  if (!archive->sector_buffer) {
    fprintf(stderr, "MPQ: failed to allocate %u-byte sector buffer\n", archive->sector_size);
    return false;
  }
  archive->hash_present = hash_present;
  archive->block_count = block_present;
  if (hash_present) {
    archive->hash_table = static_cast<mpq_hash_entry_t *>(malloc(size_t(hash_present) * 16));
    if (!archive->hash_table) return false;
    uint32_t bytes = hash_present * 16;
    if (Mpq_ReadSource(archive, from_header(h.hash_table_pos), archive->hash_table, bytes) != bytes) return false;
    DecryptBlock(archive->hash_table, bytes, MPQ_HASH_TABLE_KEY);
  }
  if (block_present) {
    archive->block_table = static_cast<mpq_block_entry_t *>(malloc(size_t(block_present) * 16));
    if (!archive->block_table) return false;
    uint32_t bytes = block_present * 16;
    if (Mpq_ReadSource(archive, block_at, archive->block_table, bytes) != bytes) return false;
    DecryptBlock(archive->block_table, bytes, MPQ_BLOCK_TABLE_KEY);
  }
  // Without the index (no memory for it) lookups still walk, only slower.
  archive->hash_index = Mpq_BuildHashIndex(archive);
  return true;
}

extern "C" bool SFileOpenArchive(const char *path, uint32_t, uint32_t, mpq_archive_t **out) {
  if (out) *out = nullptr;
  if (!path || !out) return false;
  mpq_archive_t *archive = new_archive();
  if (!archive) return false;
  snprintf(archive->name, sizeof(archive->name), "%s", path);
  // Only a regular file, opened without waiting on a FIFO.
  int fd = FS_OpenRegular(path, 0, nullptr, nullptr);
  archive->file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!archive->file && fd >= 0) close(fd);
  if (!archive->file || !SFileOpenArchiveSource(archive)) {
    Mpq_FreeArchive(archive);
    return false;
  }
  *out = archive;
  return true;
}

extern "C" bool SFileOpenArchiveFromMemory(const void *data, uint32_t size, uint32_t, mpq_archive_t **out) {
  if (out) *out = nullptr;
  if (!data || !size || !out) return false;
  mpq_archive_t *archive = new_archive();
  if (!archive) return false;
  snprintf(archive->name, sizeof(archive->name), "<memory>");
  archive->memory = static_cast<const uint8_t *>(data);
  archive->memory_size = size;
  if (!SFileOpenArchiveSource(archive)) {
    Mpq_FreeArchive(archive);
    return false;
  }
  *out = archive;
  return true;
}

mpq_archive_t *Mpq_CloneArchive(const mpq_archive_t *archive) {
  if (!archive || archive->writer || archive->stream || (!archive->file && !archive->memory)) return nullptr;
  mpq_archive_t *clone = new_archive();
  if (!clone) return nullptr;
  memcpy(clone->name, archive->name, sizeof(clone->name));
  clone->memory = archive->memory;
  clone->memory_size = archive->memory_size;
  clone->source_size = archive->source_size;
  clone->header_pos = archive->header_pos;
  clone->header = archive->header;
  clone->hash_table = archive->hash_table;
  clone->hash_present = archive->hash_present;
  clone->block_table = archive->block_table;
  clone->block_count = archive->block_count;
  clone->borrowed_tables = true;
  clone->sector_size = archive->sector_size;
  clone->sector_buffer = static_cast<uint8_t *>(malloc(clone->sector_size));
  bool ok = clone->sector_buffer != nullptr;
  if (ok && archive->file && !archive->memory) {
    int fd = fcntl(fileno(archive->file), F_DUPFD_CLOEXEC, 0);
    clone->file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!clone->file && fd >= 0) close(fd);
    ok = clone->file != nullptr;
  }
  if (!ok) {
    Mpq_FreeArchive(clone);
    return nullptr;
  }
  clone->hash_index = Mpq_BuildHashIndex(clone);
  return clone;
}

bool Mpq_HoldSource(mpq_archive_t *archive, uint32_t most) {
  if (!archive || archive->writer || !archive->file || archive->memory || archive->stream || !archive->source_size ||
      archive->source_size > most)
    return false;
  RecursiveLockGuard guard(*archive->guard);
  uint32_t size = uint32_t(archive->source_size);
  auto *bytes = static_cast<uint8_t *>(malloc(size));
  if (!bytes) return false;
  if (Mpq_ReadSource(archive, 0, bytes, size) != size) {
    free(bytes);
    return false;
  }
  archive->held = bytes;
  archive->memory = bytes;
  archive->memory_size = size;
  return true;
}

void Mpq_ReleaseSource(mpq_archive_t *archive) {
  if (!archive || !archive->held) return;
  RecursiveLockGuard guard(*archive->guard);
  free(archive->held);
  archive->held = nullptr;
  archive->memory = nullptr;
  archive->memory_size = 0;
}

extern "C" bool SFileCloseArchive(mpq_archive_t *archive) {
  if (!archive) return false;
  if (archive->writer) return Mpq_CloseWriter(archive);
  Mpq_FreeArchive(archive);
  return true;
}

extern "C" uint32_t SFileCountFiles(mpq_archive_t *archive) {
  if (!archive || archive->writer || !archive->block_table) return 0;
  RecursiveLockGuard guard(*archive->guard);
  uint32_t count = 0;
  for (uint32_t i = 0; i < archive->block_count; i++)
    if (archive->block_table[i].flags & MPQ_FILE_EXISTS) count++;
  return count;
}

// ---- opening members ----

static void free_file(mpq_file_t *file) {
  Mpq_FreeUnitStream(file);
  free(file->cache);
  delete file;
}

static bool SectorTableLooksValid(const uint32_t *table, uint32_t sectors, uint32_t sector_size) {
  if (table[0] == 0 || uint64_t(table[0]) > uint64_t(sectors) * 4 + 1028) return false;
  for (uint32_t i = 1; i <= sectors; i++)
    if (table[i] < table[i - 1] || table[i] - table[i - 1] > sector_size) return false;
  return true;
}

// Reads the sector table, or takes the one read before for the member;
// false when it cannot be read or makes no sense (or, with `lacking_memory`
// set, when there is no memory for it).
static bool load_sector_table(mpq_archive_t *archive, mpq_file_t *file, uint64_t member, bool *lacking_memory) {
  uint32_t sectors = uint32_t((uint64_t(file->file_size) + archive->sector_size - 1) / archive->sector_size);
  uint64_t bytes = (uint64_t(sectors) + 1) * 4;
  if (bytes > file->stored_size) return false;
  auto known = archive->sector_tables.find(member);
  if (known != archive->sector_tables.end()) {
    file->sector_table = known->second;
    file->sector_count = sectors;
    return true;
  }
  auto *raw = static_cast<uint8_t *>(malloc(bytes));
  auto *table = new (std::nothrow) uint32_t[sectors + uint64_t(1)];
  *lacking_memory = !raw || !table;
  bool ok = raw && table && Mpq_ReadSource(archive, file->data_start, raw, uint32_t(bytes)) == bytes;
  if (ok) {
    for (uint32_t i = 0; i <= sectors; i++) table[i] = load_le32(raw + 4 * i);
    ok = SectorTableLooksValid(table, sectors, archive->sector_size);
    if (!ok && (file->flags & MPQ_FILE_ENCRYPTED)) {
      DecryptBlock(raw, uint32_t(bytes), file->key - 1);
      for (uint32_t i = 0; i <= sectors; i++) table[i] = load_le32(raw + 4 * i);
      ok = SectorTableLooksValid(table, sectors, archive->sector_size);
    }
  }
  free(raw);
  if (!ok) {
    delete[] table;
    return false;
  }
  file->sector_table.reset(table);
  file->sector_count = sectors;
  if (archive->sector_table_entries + sectors <= MPQ_MAX_TABLE_ENTRIES) {
    try {
      archive->sector_tables.emplace(member, file->sector_table);
      archive->sector_table_entries += sectors;
    } catch (const std::bad_alloc &) {
    }
  }
  return true;
}

// A member whose sizes reach past the end of the archive is refused before
// anything is allocated from them. A member read as it is stored is its
// first file-size bytes: a larger stored size is room it does not use, but
// a file size past its stored size would read the bytes of whatever follows.
static bool sizes_fit(mpq_archive_t *archive, mpq_file_t *file, bool stored) {
  uint64_t end = archive->source_size;
  if (stored) return file->file_size <= file->stored_size && file->data_start + file->file_size <= end;
  if (file->data_start + file->stored_size > end) return false;
  if ((file->flags & MPQ_FILE_SINGLE_UNIT) && file->file_size > file->stored_size)
    return file->file_size <= uint64_t(file->stored_size) * kMaxInflateRatio;
  return true;
}

// The file key of an encrypted member: from its plain name (after the last
// separator of the canonical name), and with FIX_KEY from where it lies.
static uint32_t member_key(const std::string &key, const mpq_block_entry_t &entry) {
  if (!(entry.flags & MPQ_FILE_ENCRYPTED)) return 0;
  size_t slash = key.find_last_of("\\/");
  std::string plain = slash == std::string::npos ? key : key.substr(slash + 1);
  uint32_t file_key = HashString(plain.c_str(), 3);
  if (entry.flags & MPQ_FILE_FIX_KEY) file_key = (file_key + entry.position) ^ entry.file_size;
  return file_key;
}

static bool SFileOpenFileDirect(mpq_archive_t *archive, const char *name, mpq_file_t **out) {
  std::string key = CanonicalizeMpqKey(name);
  uint32_t block = 0;
  if (!Mpq_FindBlock(archive, key, &block) || block >= archive->block_count) return false;
  const mpq_block_entry_t &entry = archive->block_table[block];
  const uint64_t member = uint64_t(block) << 32 | member_key(key, entry);
  if (archive->refused_members.count(member)) return false;
  auto *file = new (std::nothrow) mpq_file_t;
  if (!file) return false;
  file->archive = archive;
  file->block_index = block;
  file->file_size = entry.file_size;
  file->stored_size = entry.stored_size;
  file->flags = entry.flags;
  file->data_start = uint32_t(archive->header_pos + entry.position);  // 32-bit, as the tables are
  file->key = uint32_t(member);

  bool compressed = file->flags & MPQ_FILE_COMPRESS;
  bool imploded = !compressed && (file->flags & MPQ_FILE_IMPLODE);
  file->mode = MPQ_READ_STORED;
  bool ok = true, lacking_memory = false;
  if (file->file_size == 0) {
    // Nothing to read: no table to trust.
  } else if (compressed || imploded) {
    file->imploded = imploded;
    ok = sizes_fit(archive, file, false);
    if (ok && (file->flags & MPQ_FILE_SINGLE_UNIT)) {
      file->mode = MPQ_READ_SINGLE_UNIT;
    } else if (ok && load_sector_table(archive, file, member, &lacking_memory)) {
      file->mode = MPQ_READ_SECTORS;
    } else if (ok && imploded) {
      // A member flagged imploded without a sensible sector table holds
      // its bytes as they are.
      file->imploded = false;
      ok = sizes_fit(archive, file, true);
    } else {
      ok = false;
    }
  } else {
    ok = sizes_fit(archive, file, true);
  }
  if (!ok) {
    free_file(file);
    if (!lacking_memory && archive->refused_members.size() < MPQ_MAX_TABLE_ENTRIES) {
      try {
        archive->refused_members.insert(member);
      } catch (const std::bad_alloc &) {
      }
    }
    return false;
  }
  *out = file;
  return true;
}

static bool nested_extension_at(const char *path, size_t i) {
  if (path[i] != '.') return false;
  static const char *const extensions[] = {"mpq", "w3m", "w3x"};
  for (const char *ext : extensions) {
    bool match = true;
    for (int k = 0; k < 3 && match; k++) {
      char c = path[i + 1 + k];
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      match = c == ext[k];
    }
    if (match && (path[i + 4] == '/' || path[i + 4] == '\\')) return true;
  }
  return false;
}

// ---- nested archives ----
//
// A nested archive is read through a handle on its outer member, sector by
// sector as its reads ask, never copied whole: a small map whose member
// claims gigabytes costs only what is read of it. The outer archive keeps
// the nested archive it opened last, so that the next name in it does not
// read its tables again; every handle opened in it holds a reference too.
// Its reads take the outer archive's lock, through which they go anyway.

static void release_nested(mpq_archive_t *nested) {
  bool last;
  {
    RecursiveLockGuard guard(*nested->guard);
    last = --nested->references == 0;
  }
  if (last) Mpq_FreeArchive(nested);
}

// The nested archive in the outer member `outer_name`, opened or kept;
// null when the member is missing or no archive.
static mpq_archive_t *open_nested_archive(mpq_archive_t *archive, const std::string &outer_name) {
  // Names that alias the member (case, separators, another hash entry on
  // its block) find what the last one found, without opening it again.
  std::string key = CanonicalizeMpqKey(outer_name.c_str());
  uint32_t block = 0;
  if (!Mpq_FindBlock(archive, key, &block) || block >= archive->block_count) return nullptr;
  if (archive->nested_tried && archive->nested_block == block &&
      archive->nested_key == member_key(key, archive->block_table[block]))
    return archive->nested;
  mpq_file_t *member = nullptr;
  if (!SFileOpenFileDirect(archive, outer_name.c_str(), &member)) return nullptr;
  if (archive->nested) release_nested(archive->nested);
  archive->nested = nullptr;
  archive->nested_tried = true;
  archive->nested_block = member->block_index;
  archive->nested_key = member->key;
  if (Mpq_UnitIsStreamed(member)) {
    // Such a unit decodes only from its start, so every lookup in it would
    // decode it again.
    fprintf(stderr, "MPQ: %s: %s is one unit of %u bytes; too large to open as an archive\n", archive->name,
            outer_name.c_str(), member->file_size);
    SFileCloseFile(member);
    return nullptr;
  }
  mpq_archive_t *nested = new_archive();
  if (!nested) {
    SFileCloseFile(member);
    archive->nested_tried = false;
    return nullptr;
  }
  snprintf(nested->name, sizeof(nested->name), "%s\\%s", archive->name, outer_name.c_str());
  nested->stream = member;
  nested->guard = archive->guard;
  if (!SFileOpenArchiveSource(nested)) {
    Mpq_FreeArchive(nested);
    return nullptr;
  }
  nested->references = 1;
  archive->nested = nested;
  return nested;
}

// A member of a map archive that is itself a member: one level only.
static bool SFileOpenNestedFile(mpq_archive_t *archive, const char *path, mpq_file_t **out) {
  size_t length = strlen(path);
  for (size_t i = 0; i + 4 < length; i++) {
    if (!nested_extension_at(path, i)) continue;
    size_t outer_length = i + 4;
    if (outer_length > MPQ_MAX_NAME) continue;
    const char *inner = path + i + 5;
    while (*inner == '/' || *inner == '\\') inner++;
    if (!*inner) continue;
    mpq_archive_t *nested = open_nested_archive(archive, std::string(path, outer_length));
    mpq_file_t *file = nullptr;
    if (!nested || !SFileOpenFileDirect(nested, inner, &file)) continue;
    nested->references++;
    file->nested = nested;
    *out = file;
    return true;
  }
  return false;
}

extern "C" bool SFileOpenFileEx(mpq_archive_t *archive, const char *name, uint32_t scope, mpq_file_t **out) {
  if (out) *out = nullptr;
  if (!archive || !name || !out || scope != 0 || archive->writer) return false;
  RecursiveLockGuard guard(*archive->guard);
  return SFileOpenFileDirect(archive, name, out) || SFileOpenNestedFile(archive, name, out);
}

extern "C" bool SFileOpenFileFromArchiveMemory(void *data, uint32_t size, const char *name, uint32_t scope,
                                               mpq_file_t **out) {
  if (out) *out = nullptr;
  if (!out || !name || scope != 0) return false;
  mpq_archive_t *archive = nullptr;
  if (!SFileOpenArchiveFromMemory(data, size, 0, &archive)) return false;
  if (!SFileOpenFileEx(archive, name, 0, out)) {
    Mpq_FreeArchive(archive);
    return false;
  }
  // A nested member is read through the outer archive, so the handle keeps
  // it and its data either way.
  (*out)->owned_archive = archive;
  (*out)->owned_memory = data;
  return true;
}

extern "C" bool SFileCloseFile(mpq_file_t *file) {
  if (!file) return true;
  mpq_archive_t *owned = file->owned_archive;
  mpq_archive_t *nested = file->nested;
  void *memory = file->owned_memory;
  free_file(file);
  if (nested) release_nested(nested);
  if (owned) Mpq_FreeArchive(owned);
  free(memory);
  return true;
}

extern "C" uint32_t SFileGetFileSize(mpq_file_t *file, uint32_t *high) {
  if (high) *high = 0;
  return file ? file->file_size : 0;
}

extern "C" uint32_t SFileSetFilePointer(mpq_file_t *file, uint32_t distance, int32_t *, uint32_t method) {
  if (!file) return 0xFFFFFFFF;
  uint32_t base;
  switch (method) {
    case 0: base = 0; break;
    case 1: base = file->position; break;
    case 2: base = file->file_size; break;
    default: return 0xFFFFFFFF;
  }
  uint32_t position = base + distance;  // 32-bit: a large distance moves backwards
  if (position > file->file_size) return 0xFFFFFFFF;
  file->position = position;
  return position;
}

// ---- reading ----

bool Mpq_EnsureCache(mpq_file_t *file, uint32_t size) {
  if (file->cache) return true;
  file->cache = static_cast<uint8_t *>(malloc(size ? size : 1));
  return file->cache != nullptr;
}

// Stored and encrypted: whole units (the file, or one sector) are read and
// deciphered with the file key plus the unit number.
static uint32_t read_stored_encrypted(mpq_file_t *file, uint8_t *out, uint32_t length) {
  if (Mpq_UnitIsStreamed(file)) return Mpq_ReadUnitStream(file, out, length);
  mpq_archive_t *archive = file->archive;
  uint32_t unit_size = (file->flags & MPQ_FILE_SINGLE_UNIT) ? file->file_size : archive->sector_size;
  if (!Mpq_EnsureCache(file, unit_size)) return 0;
  uint32_t delivered = 0;
  while (delivered < length) {
    uint32_t at = file->position + delivered;
    uint32_t unit = at / unit_size, offset = at % unit_size;
    uint64_t unit_start = uint64_t(unit) * unit_size;
    uint32_t unit_length = uint32_t(std::min<uint64_t>(unit_size, file->file_size - unit_start));
    if (file->cache_tag != unit + 1) {
      file->cache_tag = 0;
      if (Mpq_ReadSource(archive, file->data_start + unit_start, file->cache, unit_length) != unit_length) break;
      DecryptBlock(file->cache, unit_length, file->key + unit);
      file->cache_tag = unit + 1;
      file->cache_length = unit_length;
    }
    uint32_t take = std::min(unit_length - offset, length - delivered);
    memcpy(out + delivered, file->cache + offset, take);
    delivered += take;
  }
  return delivered;
}

// The stored bytes of sector `s` and of the sectors after it that the read
// still needs (up to `last`), read at once into the archive's span buffer,
// since they lie one after the other; `span_from` and `span_got` say which
// stored bytes of the member the buffer then holds. False when the read
// needs only the one sector (or memory is lacking): it is read alone.
static bool read_span(mpq_file_t *file, uint32_t s, uint32_t last, uint64_t *span_from, uint64_t *span_got) {
  mpq_archive_t *archive = file->archive;
  const uint32_t *table = file->sector_table.get();
  uint32_t from = table[s], k = s;
  while (k < last && table[k + 2] >= from && table[k + 2] - from <= MPQ_SPAN_BYTES) k++;
  if (k == s) return false;
  uint32_t want = table[k + 1] - from;
  if (want > archive->span_capacity) {
    auto *grown = static_cast<uint8_t *>(realloc(archive->span, want));
    if (!grown) return false;
    archive->span = grown;
    archive->span_capacity = want;
  }
  *span_from = from;
  *span_got = Mpq_ReadSource(archive, file->data_start + from, archive->span, want);
  return true;
}

static uint32_t read_sectors(mpq_file_t *file, uint8_t *out, uint32_t length) {
  mpq_archive_t *archive = file->archive;
  uint32_t sector_size = archive->sector_size;
  if (!Mpq_EnsureCache(file, sector_size)) return 0;
  uint32_t last = std::min(file->sector_count - 1, (file->position + length - 1) / sector_size);
  uint64_t span_from = 0, span_got = 0;
  uint32_t delivered = 0;
  while (delivered < length) {
    uint32_t at = file->position + delivered;
    uint32_t s = at / sector_size, offset = at % sector_size;
    if (s >= file->sector_count) break;
    if (file->cache_tag != s + 1) {
      uint32_t expected = sector_size;
      if (s == file->sector_count - 1 && file->file_size % sector_size) expected = file->file_size % sector_size;
      uint32_t from = file->sector_table[s], to = file->sector_table[s + 1];
      if (to < from || to - from > sector_size) break;
      uint32_t stored = to - from;
      const uint8_t *raw;
      uint64_t place = file->data_start + from;
      bool enciphered = file->flags & MPQ_FILE_ENCRYPTED;
      if (!enciphered && !archive->stream && archive->memory) {
        // An archive in memory holds the sector as it is: the codecs read it
        // there, copied nowhere.
        if (place > archive->memory_size || archive->memory_size - place < stored) break;
        raw = archive->memory + place;
      } else if (from >= span_from && to <= span_from + span_got) {
        raw = archive->span + (from - span_from);
      } else if (read_span(file, s, last, &span_from, &span_got)) {
        if (span_got < stored) break;
        raw = archive->span;
      } else {
        if (Mpq_ReadSource(archive, place, archive->sector_buffer, stored) != stored) break;
        raw = archive->sector_buffer;
      }
      if (enciphered) DecryptBlock(const_cast<uint8_t *>(raw), stored, file->key + s);
      file->cache_tag = 0;  // overwritten below
      uint32_t produced = 0;
      bool ok = file->imploded ? Mpq_DecodeImplodedSector(raw, stored, expected, file->cache, &produced)
                               : Mpq_DecodeSector(raw, stored, expected, file->cache, &produced);
      if (!ok) break;
      file->cache_tag = s + 1;
      file->cache_length = produced;
    }
    // A sector that decoded short delivers what it holds and ends the read.
    if (offset >= file->cache_length) break;
    uint32_t take = std::min(file->cache_length - offset, length - delivered);
    memcpy(out + delivered, file->cache + offset, take);
    delivered += take;
  }
  return delivered;
}

extern "C" bool SFileReadFile(mpq_file_t *file, void *buffer, uint32_t length, uint32_t *read, void *) {
  if (read) *read = 0;
  if (!file || !buffer || !length) return false;
  mpq_archive_t *archive = file->archive;
  RecursiveLockGuard guard(*archive->guard);
  if (file->position >= file->file_size) return true;
  length = std::min(length, file->file_size - file->position);
  auto *out = static_cast<uint8_t *>(buffer);
  uint32_t delivered = 0;
  switch (file->mode) {
    case MPQ_READ_STORED:
      if (file->flags & MPQ_FILE_ENCRYPTED)
        delivered = read_stored_encrypted(file, out, length);
      else
        delivered = Mpq_ReadSource(archive, file->data_start + file->position, out, length);
      break;
    case MPQ_READ_SINGLE_UNIT:
      delivered = Mpq_ReadSingleUnit(file, out, length);
      break;
    case MPQ_READ_SECTORS:
      delivered = read_sectors(file, out, length);
      break;
  }
  file->position += delivered;
  if (read) *read = delivered;
  // A read that stops early (damage, a short source) says in the count what
  // it delivered, and succeeds when any byte came; a stored encrypted read
  // only when all did. A caller that needs the whole compares the count.
  if (file->mode == MPQ_READ_STORED && (file->flags & MPQ_FILE_ENCRYPTED)) return delivered == length;
  return delivered > 0;
}

uint32_t Mpq_ReadMemberAt(mpq_file_t *file, uint64_t position, void *buffer, uint32_t length) {
  if (position > file->file_size) return 0;
  file->position = uint32_t(position);
  uint32_t got = 0;
  SFileReadFile(file, buffer, length, &got, nullptr);
  return got;
}

// ---- helpers for the map readers ----

uint32_t SFileReadStringLength(mpq_file_t *file) {
  if (!file) return 0;
  uint32_t saved = file->position;
  uint32_t length = 0;
  char piece[512];
  for (;;) {
    uint32_t got = 0;
    SFileReadFile(file, piece, sizeof(piece), &got, nullptr);
    if (got == 0) {
      length++;  // room for the terminator at the end of the file
      break;
    }
    const void *nul = memchr(piece, 0, got);
    if (nul) {
      length += uint32_t(static_cast<const char *>(nul) - piece) + 1;
      break;
    }
    length += got;
  }
  file->position = saved;
  return length;
}

bool SFileReadString(mpq_file_t *file, char **out) {
  if (out) *out = nullptr;
  if (!file || !out) return false;
  uint32_t length = SFileReadStringLength(file);
  if (length == 0) return false;
  auto *text = static_cast<char *>(MemAlloc(length));
  if (!text) return false;
  uint32_t got = 0;
  SFileReadFile(file, text, length, &got, nullptr);
  text[length - 1] = 0;
  *out = text;
  return true;
}

char *FS_ReadArchiveFileIntoString(mpq_archive_t *archive, const char *name, uint32_t *length) {
  if (length) *length = 0;
  mpq_file_t *file = nullptr;
  if (!SFileOpenFileEx(archive, name, 0, &file)) return nullptr;
  uint32_t size = SFileGetFileSize(file, nullptr);
  if (!FS_ReadFits("FS_ReadArchiveFileIntoString", name, size)) {
    SFileCloseFile(file);
    return nullptr;
  }
  auto *text = static_cast<char *>(MemAlloc(size_t(size) + 1));
  uint32_t got = 0;
  bool whole = text && (size == 0 || (SFileReadFile(file, text, size, &got, nullptr) && got == size));
  SFileCloseFile(file);
  if (!whole) {
    MemFree(text);
    return nullptr;
  }
  text[size] = 0;
  if (length) *length = size;
  return text;
}
