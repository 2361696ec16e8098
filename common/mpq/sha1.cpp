#include "common/mpq/sha1.h"

#include <cstring>

static uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

static void sha1_block(uint32_t state[5], const uint8_t *p) {
  uint32_t w[80];
  for (int i = 0; i < 16; i++) w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
  for (int i = 16; i < 80; i++) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int i = 0; i < 80; i++) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    uint32_t t = rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

void Sha1_Init(sha1_t *sha) {
  static const uint32_t initial[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  memcpy(sha->state, initial, sizeof(initial));
  sha->length = 0;
  sha->used = 0;
}

void Sha1_Update(sha1_t *sha, const void *data, size_t length) {
  const uint8_t *p = static_cast<const uint8_t *>(data);
  sha->length += length;
  while (length > 0) {
    if (sha->used == 0 && length >= 64) {
      sha1_block(sha->state, p);
      p += 64;
      length -= 64;
      continue;
    }
    size_t take = 64 - sha->used < length ? 64 - sha->used : length;
    memcpy(sha->block + sha->used, p, take);
    sha->used += uint32_t(take);
    p += take;
    length -= take;
    if (sha->used == 64) {
      sha1_block(sha->state, sha->block);
      sha->used = 0;
    }
  }
}

void Sha1_Final(sha1_t *sha, uint8_t digest[20]) {
  uint64_t bits = sha->length * 8;
  static const uint8_t pad = 0x80;
  static const uint8_t zero = 0;
  uint64_t length = sha->length;
  Sha1_Update(sha, &pad, 1);
  while (sha->used != 56) Sha1_Update(sha, &zero, 1);
  uint8_t tail[8];
  for (int i = 0; i < 8; i++) tail[i] = uint8_t(bits >> (56 - 8 * i));
  Sha1_Update(sha, tail, 8);
  sha->length = length;
  for (int i = 0; i < 20; i++) digest[i] = uint8_t(sha->state[i / 4] >> (24 - 8 * (i % 4)));
}
