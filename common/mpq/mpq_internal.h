// What the MPQ reader, codecs, writer and signature check share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/mpq/mpq.h"
#include "common/core/recursive_lock.h"

constexpr uint32_t MPQ_HEADER_MAGIC = 0x1A51504D;  // "MPQ\x1A"
constexpr uint32_t MPQ_HASH_TABLE_KEY = 0xC3AF3770;
constexpr uint32_t MPQ_BLOCK_TABLE_KEY = 0xEC83B3A3;
constexpr uint32_t MPQ_HASH_EMPTY = 0xFFFFFFFF;
constexpr uint32_t MPQ_HASH_DELETED = 0xFFFFFFFE;
constexpr uint32_t MPQ_CACHE_BUCKETS = 4096;
constexpr uint32_t MPQ_MAX_NAME = 1023;

// What an archive can make the reader hold or do, whatever its tables
// claim. Each limit lies far above any archive the game ships or a map
// tool writes; past it the archive or the listing is refused or cut with a
// line that says so.
//   Hash slots or block entries read from an archive's tables (16 MiB
//   each); a nested archive's claimed size is no real bound on them.
constexpr uint32_t MPQ_MAX_TABLE_ENTRIES = 1u << 20;
//   A single-unit member up to this size (decoded and stored) is decoded
//   at once and kept by its handle; a larger one is decoded as it is read.
constexpr uint32_t MPQ_WHOLE_UNIT_BYTES = 16u << 20;
//   A listing keeps at most this many names, in at most this many bytes,
//   read from at most this much of the (listfile).
constexpr uint32_t MPQ_MAX_LISTED_NAMES = 1u << 20;
constexpr uint32_t MPQ_MAX_LISTED_BYTES = 32u << 20;
constexpr uint32_t MPQ_MAX_LISTFILE_BYTES = 64u << 20;
//   Stored sectors that one read needs are read together, this many bytes
//   at a time at most.
constexpr uint32_t MPQ_SPAN_BYTES = 128u << 10;

enum : uint8_t {
  MPQ_COMP_HUFFMAN = 0x01,
  MPQ_COMP_ZLIB = 0x02,
  MPQ_COMP_PKWARE = 0x08,
  MPQ_COMP_ADPCM_MONO = 0x40,
  MPQ_COMP_ADPCM_STEREO = 0x80,
};

struct mpq_header_t {
  uint32_t magic;
  uint32_t header_size;
  uint32_t archive_size;
  uint16_t format_version;
  uint16_t sector_shift;
  uint32_t hash_table_pos;
  uint32_t block_table_pos;
  uint32_t hash_table_entries;
  uint32_t block_table_entries;
};
static_assert(sizeof(mpq_header_t) == 32);

struct mpq_hash_entry_t {
  uint32_t name_a;
  uint32_t name_b;
  uint16_t locale;
  uint16_t platform;
  uint32_t block_index;
};
static_assert(sizeof(mpq_hash_entry_t) == 16);

struct mpq_block_entry_t {
  uint32_t position;
  uint32_t stored_size;
  uint32_t file_size;
  uint32_t flags;
};
static_assert(sizeof(mpq_block_entry_t) == 16);

struct mpq_cache_entry_t {
  mpq_cache_entry_t *next;
  char *name;
  uint32_t block_index;
  uint32_t name_hash;  // the full FNV-1a hash: most mismatches skip the compare
};

struct mpq_written_member_t {
  std::string name;
  mpq_block_entry_t block;
};

struct mpq_hash_index_t;
struct mpq_unit_stream_t;

struct mpq_archive_t {
  recursive_lock_t lock;
  // The lock reads of this archive take: its own, or for a nested archive
  // the outer archive's, since its bytes are read through an outer member.
  recursive_lock_t *guard = &lock;
  FILE *file = nullptr;
  const uint8_t *memory = nullptr;
  uint32_t memory_size = 0;
  uint8_t *held = nullptr;  // the file's bytes read into memory (owned), then `memory`
  mpq_file_t *stream = nullptr;  // nested: the outer member it is read from (owned)
  uint64_t source_size = 0;
  char name[256] = {};
  uint32_t header_pos = 0;
  mpq_cache_entry_t **cache = nullptr;
  uint32_t cache_buckets = 0;
  mpq_header_t header = {};
  mpq_hash_entry_t *hash_table = nullptr;
  uint32_t hash_present = 0;
  mpq_hash_index_t *hash_index = nullptr;  // for a table whose probes run long
  mpq_block_entry_t *block_table = nullptr;
  uint32_t block_count = 0;
  bool borrowed_tables = false;  // a clone reads the tables of the archive it was made from
  uint32_t sector_size = 0;
  uint8_t *sector_buffer = nullptr;  // stored bytes of the sector being decoded
  uint8_t *span = nullptr;  // stored bytes of the sectors a read needs, read together
  uint32_t span_capacity = 0;
  // Outer archive: the outer member tried last as a nested archive (its
  // block and file key, which decide its bytes) and what it gave, kept for
  // the next name in it; null when it is no archive. Nested archive: the
  // holders of a reference (that cache and each open handle), counted
  // under `guard`.
  // Members (block and file key) whose stored data was refused, so that the
  // many names a table may give one of them do not read its sector table
  // again and again.
  std::unordered_set<uint64_t> refused_members;
  // The sector tables read so far, by member, shared by the handles that
  // read them (at most MPQ_MAX_TABLE_ENTRIES entries in all).
  std::unordered_map<uint64_t, std::shared_ptr<const uint32_t[]>> sector_tables;
  uint64_t sector_table_entries = 0;
  bool nested_tried = false;
  uint32_t nested_block = 0, nested_key = 0;
  mpq_archive_t *nested = nullptr;
  uint32_t references = 0;
  // Writer.
  bool writer = false;
  uint32_t hash_capacity = 0;
  uint64_t write_end = 0;
  std::vector<mpq_written_member_t> members;
  std::unordered_set<std::string> member_keys;  // canonical names, for duplicates
  mpq_write_error_t write_error = {MPQ_WRITE_OK, 0, nullptr};  // of the last add
};

enum : uint8_t { MPQ_READ_STORED = 0, MPQ_READ_SINGLE_UNIT = 1, MPQ_READ_SECTORS = 2 };

struct mpq_file_t {
  mpq_archive_t *archive = nullptr;
  mpq_archive_t *owned_archive = nullptr;
  void *owned_memory = nullptr;
  mpq_archive_t *nested = nullptr;  // the nested archive this handle holds a reference to
  uint32_t block_index = 0;
  uint32_t file_size = 0;
  uint32_t position = 0;
  uint32_t stored_size = 0;
  uint32_t flags = 0;
  uint32_t key = 0;
  uint32_t sector_count = 0;
  uint64_t data_start = 0;           // absolute position of the member's stored data
  std::shared_ptr<const uint32_t[]> sector_table;  // sector_count + 1 offsets, when read in sectors
  uint8_t mode = 0;                  // MPQ_READ_*
  bool imploded = false;             // PKWare streams without a method byte
  uint8_t *cache = nullptr;
  uint32_t cache_length = 0;
  uint32_t cache_tag = 0;  // sector + 1, 1 for a whole single unit, 0 for none
  mpq_unit_stream_t *unit = nullptr;  // a single unit too large to decode at once
};

struct mpq_find_t {
  mpq_archive_t *archive = nullptr;
  uint32_t next = 0;
  std::string names;              // the matching names, each ended by a NUL
  std::vector<uint32_t> offsets;  // where each begins in `names`
  char mask[260] = {};
};

// Crypt table and the table cipher.
void InitStormBuffer();
void DecryptBlock(void *data, uint32_t length, uint32_t key);
void EncryptBlock(void *data, uint32_t length, uint32_t key);
// The cipher over a unit read in pieces: each piece but the last a whole
// number of words, the state carried from one to the next.
struct mpq_cipher_t {
  uint32_t key;
  uint32_t seed;
};
mpq_cipher_t Mpq_CipherStart(uint32_t key);
void Mpq_CipherDecrypt(mpq_cipher_t *cipher, void *data, uint32_t length);

// The block of a canonical member name: the lookup cache, else the hash
// table (a hit is cached).
bool Mpq_FindBlock(mpq_archive_t *archive, const std::string &key, uint32_t *block);
// The probe of the hash table as the format defines it: the block index of
// the last match before an empty slot, or -1.
int64_t Mpq_ProbeHashTable(const mpq_archive_t *archive, uint32_t start, uint32_t a, uint32_t b);
// An index over a table whose probes would walk far (no empty slot to end
// them, or long runs without one); null when the table needs none or the
// memory is lacking. It gives the probe's answer without walking.
mpq_hash_index_t *Mpq_BuildHashIndex(const mpq_archive_t *archive);
int64_t Mpq_IndexedProbe(const mpq_archive_t *archive, mpq_hash_index_t *index, uint32_t start, uint32_t a,
                         uint32_t b);
void Mpq_FreeHashIndex(mpq_hash_index_t *index);

// Single-unit members: decoded whole and kept by the handle, or, when too
// large, decoded as they are read. True when the handle decodes as it
// reads (forward only: a read before the decoded place starts again).
bool Mpq_UnitIsStreamed(const mpq_file_t *file);
// A compressed single unit from the handle's position; the bytes delivered.
uint32_t Mpq_ReadSingleUnit(mpq_file_t *file, uint8_t *out, uint32_t length);
// A streamed unit (compressed, or stored and enciphered) from the position.
uint32_t Mpq_ReadUnitStream(mpq_file_t *file, uint8_t *out, uint32_t length);
void Mpq_FreeUnitStream(mpq_file_t *file);

// The canonical form of a member name: '\' separators, lower case, no edge
// slashes, at most 1023 characters.
std::string CanonicalizeMpqKey(const char *name);

// Reads from the archive's source at an absolute position; the bytes read.
uint32_t Mpq_ReadSource(mpq_archive_t *archive, uint64_t position, void *buffer, uint32_t length);
// The handle's buffer for decoded bytes, allocated once at `size`.
bool Mpq_EnsureCache(mpq_file_t *file, uint32_t size);
// The member's bytes from `position`, as SFileReadFile gives them; the
// handle's position moves past them.
uint32_t Mpq_ReadMemberAt(mpq_file_t *file, uint64_t position, void *buffer, uint32_t length);

// Sector codecs. DecodeSector follows the reader's order for one stored
// sector; the others are the single methods.
bool Mpq_DecodeSector(const uint8_t *data, uint32_t size, uint32_t expected, uint8_t *output, uint32_t *out_size);
bool Mpq_DecodeImplodedSector(const uint8_t *data, uint32_t size, uint32_t expected, uint8_t *output,
                              uint32_t *out_size);
bool Mpq_ExplodeSector(const uint8_t *data, uint32_t size, uint32_t expected, uint8_t *output, uint32_t *out_size);
bool TryInflateSector(const uint8_t *data, uint32_t size, uint32_t expected, uint8_t *output, uint32_t *out_size);
// A whole zlib stream into at most `expected` bytes with one finishing call:
// true only when the stream ended. Mpq_Inflate answers as Mpq_ZlibInflate
// does for every input, only faster on the streams compressors write.
bool Mpq_Inflate(const uint8_t *data, uint32_t size, uint32_t expected, uint8_t *output, uint32_t *out_size);
bool Mpq_ZlibInflate(const uint8_t *data, uint32_t size, uint32_t expected, uint8_t *output, uint32_t *out_size);
// Whether the stream is one that Mpq_Inflate inflates without zlib, when
// it inflates at all.
bool Mpq_InflatesAlike(const uint8_t *data, uint32_t size);
// Inflates a stream that needs its blocks walked by that walk; tells
// otherwise which inflater answers as zlib does.
enum mpq_inflate_way_t { INFLATE_DONE, INFLATE_BY_LIBDEFLATE, INFLATE_BY_ZLIB };
mpq_inflate_way_t Mpq_InflateWalked(const uint8_t *data, uint32_t size, uint32_t expected, uint8_t *output,
                                    uint32_t *out_size);
// Makes Mpq_Inflate use zlib alone (or again both), so that tests and
// benchmarks can hold the two side by side.
void Mpq_InflateWithZlibOnly(bool only);
bool Mpq_AdpcmDecode(const uint8_t *input, uint32_t count, uint8_t *output, uint32_t output_size, int channels,
                     uint32_t *out_size);
bool Mpq_HuffDecode(const uint8_t *input, uint32_t count, uint8_t *output, uint32_t output_size, uint32_t *out_size);

// Makes extraction go through named temporary files, as it does where the
// system has no files without a name (or back again); for tests.
void Mpq_ExtractThroughNamedFiles(bool named);

// The crypt table, built once by InitStormBuffer.
extern uint32_t storm_buffer[1280];

// Writer side of SFileCloseArchive: writes the listfile, tables and header,
// then frees the archive.
bool Mpq_CloseWriter(mpq_archive_t *archive);
void Mpq_FreeArchive(mpq_archive_t *archive);
