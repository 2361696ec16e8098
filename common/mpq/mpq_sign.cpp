// The strong signature of a map archive: an RSA signature, in the last 260
// bytes of the file, over the SHA-1 digest of the archive's bytes followed
// by its upper-case file name.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "common/mpq/mpq_internal.h"
#include "common/mpq/sha1.h"

namespace {

constexpr int kWords = 64;
constexpr uint32_t kBlockSize = 260;
constexpr uint32_t kPiece = 65536;

// 64 little-endian words and one carry word.
struct number {
  uint32_t w[kWords + 1];
};

std::atomic<const mpq_strong_key_t *> active_key{&mpq_war3_map_key};

int compare(const number &a, const number &b) {
  for (int i = kWords; i >= 0; i--)
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  return 0;
}

void subtract(number &a, const number &b) {
  uint64_t borrow = 0;
  for (int i = 0; i <= kWords; i++) {
    uint64_t d = uint64_t(a.w[i]) - b.w[i] - borrow;
    a.w[i] = uint32_t(d);
    borrow = (d >> 32) & 1;
  }
}

// a * b / R mod n, for a and b below n.
number montgomery(const number &a, const number &b, const number &n, uint32_t n_prime) {
  uint32_t t[kWords + 2] = {};
  for (int i = 0; i < kWords; i++) {
    uint64_t carry = 0;
    for (int j = 0; j < kWords; j++) {
      uint64_t v = uint64_t(t[j]) + uint64_t(a.w[i]) * b.w[j] + carry;
      t[j] = uint32_t(v);
      carry = v >> 32;
    }
    uint64_t v = uint64_t(t[kWords]) + carry;
    t[kWords] = uint32_t(v);
    t[kWords + 1] = uint32_t(v >> 32);

    uint32_t m = t[0] * n_prime;
    v = uint64_t(t[0]) + uint64_t(m) * n.w[0];
    carry = v >> 32;
    for (int j = 1; j < kWords; j++) {
      v = uint64_t(t[j]) + uint64_t(m) * n.w[j] + carry;
      t[j - 1] = uint32_t(v);
      carry = v >> 32;
    }
    v = uint64_t(t[kWords]) + carry;
    t[kWords - 1] = uint32_t(v);
    t[kWords] = t[kWords + 1] + uint32_t(v >> 32);
  }
  number r{};
  memcpy(r.w, t, sizeof(r.w));
  if (compare(r, n) >= 0) subtract(r, n);
  return r;
}

// s^e mod n; false for a modulus Montgomery arithmetic cannot use.
bool power_mod(const number &s, const uint32_t exponent[kWords], const number &n, number *out) {
  if (!(n.w[0] & 1)) return false;
  uint32_t x = n.w[0];
  for (int i = 0; i < 4; i++) x *= 2 - n.w[0] * x;
  uint32_t n_prime = 0u - x;

  number r2{};
  r2.w[0] = 1;
  for (int i = 0; i < 2 * 32 * kWords; i++) {
    uint32_t carry = 0;
    for (int j = 0; j <= kWords; j++) {
      uint32_t next = r2.w[j] >> 31;
      r2.w[j] = (r2.w[j] << 1) | carry;
      carry = next;
    }
    if (compare(r2, n) >= 0) subtract(r2, n);
  }

  number one{};
  one.w[0] = 1;
  number base = montgomery(s, r2, n, n_prime);
  number result = montgomery(one, r2, n, n_prime);  // 1 in Montgomery form
  int top = 32 * kWords - 1;
  while (top >= 0 && !((exponent[top / 32] >> (top % 32)) & 1)) top--;
  for (int bit = top; bit >= 0; bit--) {
    if (bit != top) result = montgomery(result, result, n, n_prime);
    if ((exponent[bit / 32] >> (bit % 32)) & 1) result = bit == top ? base : montgomery(result, base, n, n_prime);
  }
  *out = montgomery(result, one, n, n_prime);
  return true;
}

uint32_t le32(const uint8_t *p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Feeds the archive's signed range to the digest; false on a read error or
// a misplaced signature block.
bool hash_archive(mpq_archive_t *archive, sha1_t *sha, uint8_t signature[256]) {
  uint64_t size = archive->source_size;
  if (size < kBlockSize) return false;
  uint64_t block_at = size - kBlockSize;
  if (block_at < archive->header_pos) return false;
  uint8_t block[kBlockSize];
  if (Mpq_ReadSource(archive, block_at, block, kBlockSize) != kBlockSize || memcmp(block, "NGIS", 4) != 0)
    return false;
  memcpy(signature, block + 4, 256);

  uint8_t magic[4] = {};
  uint64_t start = archive->header_pos;
  if (Mpq_ReadSource(archive, 0, magic, 4) == 4 && memcmp(magic, "HM3W", 4) == 0) start = 0;
  auto *piece = static_cast<uint8_t *>(malloc(kPiece));
  if (!piece) return false;
  bool ok = true;
  for (uint64_t at = start; ok && at < block_at;) {
    uint32_t want = uint32_t(std::min<uint64_t>(kPiece, block_at - at));
    ok = Mpq_ReadSource(archive, at, piece, want) == want;
    if (ok) Sha1_Update(sha, piece, want);
    at += want;
  }
  free(piece);
  return ok;
}

}  // namespace

void Mpq_SetStrongSignatureKey(const mpq_strong_key_t *key) { active_key.store(key ? key : &mpq_war3_map_key); }

extern "C" bool SFileVerifyStrongSignature(mpq_archive_t *archive, const char *name) {
  if (!archive || !name || archive->writer) return false;
  sha1_t sha;
  Sha1_Init(&sha);
  uint8_t signature[256];
  {
    RecursiveLockGuard guard(*archive->guard);
    if (!hash_archive(archive, &sha, signature)) return false;
  }
  char upper[261];
  const char *base = name;
  for (const char *p = name; *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  size_t length = strnlen(base, 260);
  for (size_t i = 0; i < length; i++) upper[i] = (base[i] >= 'a' && base[i] <= 'z') ? char(base[i] - 32) : base[i];
  Sha1_Update(&sha, upper, length);
  uint8_t digest[20];
  Sha1_Final(&sha, digest);

  const mpq_strong_key_t *key = active_key.load();
  number n{}, s{}, result{};
  memcpy(n.w, key->modulus, sizeof(key->modulus));
  for (int i = 0; i < kWords; i++) s.w[i] = le32(signature + 4 * i);
  if (compare(s, n) >= 0) return false;
  if (!power_mod(s, key->exponent, n, &result)) return false;

  uint8_t expected[256];
  memcpy(expected, digest, 20);
  memset(expected + 20, 0xBB, 235);
  expected[255] = 0x0B;
  for (int i = 0; i < kWords; i++)
    for (int k = 0; k < 4; k++)
      if (uint8_t(result.w[i] >> (8 * k)) != expected[4 * i + k]) return false;
  return true;
}
