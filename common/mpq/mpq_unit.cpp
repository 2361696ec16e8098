// Single-unit members: the whole member stored as one block, compressed
// with zlib (or imploded) or only enciphered. A unit small enough is decoded
// at once and kept by its handle; a larger one is decoded as it is read,
// through a few fixed buffers, so that a small archive whose member claims
// gigabytes costs no more memory than a small one.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/mpq/mpq_internal.h"

namespace {

constexpr uint32_t kPiece = 64 * 1024;
// How much of a large unit is tried before its method is chosen.
constexpr uint32_t kProbeBytes = 4096;

bool single_unit(const mpq_file_t *file) { return file->flags & MPQ_FILE_SINGLE_UNIT; }

}  // namespace

struct mpq_unit_stream_t {
  enum method_t : uint8_t { UNDECIDED, INFLATE, STORED, FAILED };
  method_t method = UNDECIDED;
  bool decrypt = false;  // the stored bytes are deciphered with the file key first
  bool ended = false;    // the zlib stream ended or broke: nothing follows
  bool live = false;     // `z` is initialised
  z_stream z{};
  mpq_cipher_t cipher{};
  uint64_t in_at = 0;   // stored bytes taken into `in`
  uint32_t in_length = 0, in_used = 0;
  uint32_t out_at = 0;  // member bytes produced so far
  uint8_t in[kPiece];
  uint8_t scratch[kPiece];  // decoded bytes before a wanted position, dropped
};

bool Mpq_UnitIsStreamed(const mpq_file_t *file) {
  if (!single_unit(file)) return false;
  bool unit = file->mode == MPQ_READ_SINGLE_UNIT || (file->mode == MPQ_READ_STORED && (file->flags & MPQ_FILE_ENCRYPTED));
  return unit && (file->file_size > MPQ_WHOLE_UNIT_BYTES || file->stored_size > MPQ_WHOLE_UNIT_BYTES);
}

void Mpq_FreeUnitStream(mpq_file_t *file) {
  if (!file->unit) return;
  if (file->unit->live) inflateEnd(&file->unit->z);
  delete file->unit;
  file->unit = nullptr;
}

// ---- decoded at once ----

static bool load_single_unit(mpq_file_t *file) {
  if (file->cache_tag == 1) return true;
  mpq_archive_t *archive = file->archive;
  auto *block = static_cast<uint8_t *>(malloc(file->stored_size ? file->stored_size : 1));
  if (!block) return false;
  bool ok = Mpq_ReadSource(archive, file->data_start, block, file->stored_size) == file->stored_size &&
            Mpq_EnsureCache(file, file->file_size);
  uint32_t produced = 0;
  if (ok) {
    bool encrypted = file->flags & MPQ_FILE_ENCRYPTED;
    if (file->imploded) {
      if (encrypted) DecryptBlock(block, file->stored_size, file->key);
      ok = Mpq_DecodeImplodedSector(block, file->stored_size, file->file_size, file->cache, &produced);
    } else {
      ok = TryInflateSector(block, file->stored_size, file->file_size, file->cache, &produced);
      if (!ok && encrypted) {
        DecryptBlock(block, file->stored_size, file->key);
        ok = TryInflateSector(block, file->stored_size, file->file_size, file->cache, &produced);
      }
      if (!ok && file->stored_size >= file->file_size) {
        memcpy(file->cache, block, file->file_size);
        produced = file->file_size;
        ok = true;
      }
    }
  }
  free(block);
  if (!ok) return false;
  file->cache_tag = 1;
  file->cache_length = produced;
  return true;
}

uint32_t Mpq_ReadSingleUnit(mpq_file_t *file, uint8_t *out, uint32_t length) {
  if (Mpq_UnitIsStreamed(file)) return Mpq_ReadUnitStream(file, out, length);
  if (!load_single_unit(file) || file->position >= file->cache_length) return 0;
  uint32_t delivered = std::min(length, file->cache_length - file->position);
  memcpy(out, file->cache + file->position, delivered);
  return delivered;
}

// ---- decoded as it is read ----
//
// The unit's method is chosen from its first bytes, as the whole decode
// would choose it: zlib as stored, else zlib after deciphering, else the
// stored bytes when there are enough of them. Damage further in ends the
// read there. Reads go forward; one before the decoded place starts over.

static void start_over(mpq_file_t *file, mpq_unit_stream_t *u) {
  if (u->live) inflateEnd(&u->z);
  u->live = false;
  u->z = z_stream{};
  u->ended = false;
  u->in_at = 0;
  u->in_length = u->in_used = 0;
  u->out_at = 0;
  u->cipher = Mpq_CipherStart(file->key);
  if (u->method == mpq_unit_stream_t::INFLATE) {
    u->live = inflateInit(&u->z) == Z_OK;
    if (!u->live) u->method = mpq_unit_stream_t::FAILED;
  }
}

// The next piece of stored bytes into `in` (deciphered when asked); false
// at the end of the stored bytes or when the source gives fewer.
static bool refill(mpq_file_t *file, mpq_unit_stream_t *u) {
  uint64_t left = file->stored_size - u->in_at;
  uint32_t n = uint32_t(std::min<uint64_t>(left, kPiece));
  if (n == 0) return false;
  if (Mpq_ReadSource(file->archive, file->data_start + u->in_at, u->in, n) != n) return false;
  if (u->decrypt) Mpq_CipherDecrypt(&u->cipher, u->in, n);
  u->in_used = 0;
  // A zlib unit may begin with the method byte of a sector.
  if (u->in_at == 0 && u->method == mpq_unit_stream_t::INFLATE && file->stored_size > 1 && u->in[0] == MPQ_COMP_ZLIB)
    u->in_used = 1;
  u->in_at += n;
  u->in_length = n;
  return true;
}

// Up to `want` more member bytes into `out`; 0 at the end or on damage.
static uint32_t produce(mpq_file_t *file, mpq_unit_stream_t *u, uint8_t *out, uint32_t want) {
  want = std::min(want, file->file_size - u->out_at);
  if (want == 0) return 0;
  uint32_t produced = 0;
  if (u->method == mpq_unit_stream_t::STORED) {
    if (u->in_used == u->in_length && !refill(file, u)) return 0;
    produced = std::min(want, u->in_length - u->in_used);
    memcpy(out, u->in + u->in_used, produced);
    u->in_used += produced;
  } else if (u->method == mpq_unit_stream_t::INFLATE && !u->ended) {
    u->z.next_out = out;
    u->z.avail_out = want;
    while (u->z.avail_out > 0) {
      if (u->in_used == u->in_length && !refill(file, u)) break;
      u->z.next_in = u->in + u->in_used;
      u->z.avail_in = u->in_length - u->in_used;
      int result = inflate(&u->z, Z_NO_FLUSH);
      u->in_used = u->in_length - u->z.avail_in;
      if (result == Z_STREAM_END || (result != Z_OK && result != Z_BUF_ERROR)) {
        u->ended = true;
        break;
      }
    }
    produced = want - u->z.avail_out;
  }
  u->out_at += produced;
  return produced;
}

// Whether the first bytes inflate (deciphered first when asked).
static bool probe_inflates(mpq_file_t *file, bool decrypt) {
  uint8_t in[kProbeBytes], out[16384];
  uint32_t n = std::min(file->stored_size, kProbeBytes);
  if (Mpq_ReadSource(file->archive, file->data_start, in, n) != n) return false;
  if (decrypt) DecryptBlock(in, n, file->key);
  uint32_t skip = file->stored_size > 1 && n > 0 && in[0] == MPQ_COMP_ZLIB ? 1 : 0;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = in + skip;
  z.avail_in = n - skip;
  int result = Z_OK;
  while (result == Z_OK && z.avail_in > 0) {
    z.next_out = out;
    z.avail_out = sizeof(out);
    result = inflate(&z, Z_NO_FLUSH);
  }
  inflateEnd(&z);
  return result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR;
}

static void choose_method(mpq_file_t *file, mpq_unit_stream_t *u) {
  bool encrypted = file->flags & MPQ_FILE_ENCRYPTED;
  using M = mpq_unit_stream_t;
  if (file->mode == MPQ_READ_STORED) {
    u->method = M::STORED;
    u->decrypt = true;
  } else if (file->imploded) {
    // An exploded unit cannot be taken in pieces, and one this large is no
    // unit a map tool writes.
    u->method = M::FAILED;
  } else if (probe_inflates(file, false)) {
    u->method = M::INFLATE;
  } else if (encrypted && probe_inflates(file, true)) {
    u->method = M::INFLATE;
    u->decrypt = true;
  } else if (file->stored_size >= file->file_size) {
    u->method = M::STORED;
    u->decrypt = encrypted;
  } else {
    u->method = M::FAILED;
  }
  if (u->method != M::FAILED) start_over(file, u);
}

uint32_t Mpq_ReadUnitStream(mpq_file_t *file, uint8_t *out, uint32_t length) {
  if (!file->unit) {
    file->unit = new (std::nothrow) mpq_unit_stream_t;
    if (!file->unit) return 0;
    choose_method(file, file->unit);
  }
  mpq_unit_stream_t *u = file->unit;
  if (u->method == mpq_unit_stream_t::FAILED) return 0;
  if (file->position < u->out_at) start_over(file, u);
  while (u->out_at < file->position)
    if (!produce(file, u, u->scratch, std::min<uint32_t>(kPiece, file->position - u->out_at))) return 0;
  uint32_t delivered = 0;
  while (delivered < length) {
    uint32_t got = produce(file, u, out + delivered, length - delivered);
    if (got == 0) break;
    delivered += got;
  }
  return delivered;
}
