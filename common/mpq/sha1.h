// SHA-1 (FIPS 180-4), for the strong signature check of map archives.
#pragma once

#include <cstddef>
#include <cstdint>

struct sha1_t {
  uint32_t state[5];
  uint64_t length;  // bytes fed so far
  uint8_t block[64];
  uint32_t used;  // bytes waiting in block
};

void Sha1_Init(sha1_t *sha);
void Sha1_Update(sha1_t *sha, const void *data, size_t length);
void Sha1_Final(sha1_t *sha, uint8_t digest[20]);
