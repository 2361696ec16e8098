// The MPQ crypt table, the name hashes and the cipher of the hash and block
// tables and of encrypted members.
#include <atomic>
#include <cstring>

#include "common/mpq/mpq_internal.h"

uint32_t storm_buffer[1280];
static std::atomic<bool> storm_buffer_ready{false};
static recursive_lock_t storm_buffer_lock;

void InitStormBuffer() {
  if (storm_buffer_ready.load(std::memory_order_acquire)) return;
  RecursiveLockGuard guard(storm_buffer_lock);
  if (storm_buffer_ready.load(std::memory_order_relaxed)) return;
  uint32_t seed = 0x00100001;
  for (uint32_t i = 0; i < 256; i++) {
    for (uint32_t k = 0; k < 5; k++) {
      seed = (seed * 125 + 3) % 0x2AAAAB;
      uint32_t high = (seed & 0xFFFF) << 16;
      seed = (seed * 125 + 3) % 0x2AAAAB;
      storm_buffer[i + 256 * k] = high | (seed & 0xFFFF);
    }
  }
  storm_buffer_ready.store(true, std::memory_order_release);
}

uint32_t HashString(const char *name, uint32_t kind) {
  InitStormBuffer();
  uint32_t s1 = 0x7FED7FED, s2 = 0xEEEEEEEE;
  if (!name || kind > 3) return s1;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; p++) {
    uint32_t c = *p;
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c == '/') c = '\\';
    s1 = storm_buffer[kind * 256 + c] ^ (s1 + s2);
    s2 = c + s1 + s2 * 33 + 3;
  }
  return s1;
}

static uint32_t load_le(const uint8_t *p) {
  return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

static void store_le(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

mpq_cipher_t Mpq_CipherStart(uint32_t key) {
  InitStormBuffer();
  return {key, 0xEEEEEEEE};
}

// Whole words only: a trailing remainder stays as it is.
void Mpq_CipherDecrypt(mpq_cipher_t *cipher, void *data, uint32_t length) {
  uint8_t *p = static_cast<uint8_t *>(data);
  uint32_t key = cipher->key, s = cipher->seed;
  for (uint32_t i = 0; i < length / 4; i++, p += 4) {
    s += storm_buffer[1024 + (key & 0xFF)];
    uint32_t plain = load_le(p) ^ (key + s);
    key = ((~key << 21) + 0x11111111) | (key >> 11);
    s = plain + s + (s << 5) + 3;
    store_le(p, plain);
  }
  *cipher = {key, s};
}

void DecryptBlock(void *data, uint32_t length, uint32_t key) {
  mpq_cipher_t cipher = Mpq_CipherStart(key);
  Mpq_CipherDecrypt(&cipher, data, length);
}

void EncryptBlock(void *data, uint32_t length, uint32_t key) {
  InitStormBuffer();
  uint8_t *p = static_cast<uint8_t *>(data);
  uint32_t s = 0xEEEEEEEE;
  for (uint32_t i = 0; i < length / 4; i++, p += 4) {
    s += storm_buffer[1024 + (key & 0xFF)];
    uint32_t plain = load_le(p);
    store_le(p, plain ^ (key + s));
    key = ((~key << 21) + 0x11111111) | (key >> 11);
    s = plain + s + (s << 5) + 3;
  }
}

std::string CanonicalizeMpqKey(const char *name) {
  std::string key;
  if (!name) return key;
  size_t length = strnlen(name, MPQ_MAX_NAME);
  key.assign(name, length);
  for (char &c : key) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  size_t first = key.find_first_not_of('\\');
  if (first == std::string::npos) return {};
  size_t last = key.find_last_not_of('\\');
  return key.substr(first, last - first + 1);
}
