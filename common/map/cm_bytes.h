// A cursor over the bytes of one map member, shared by the map readers.
// Every read delivers its whole length or fails; after the first failure
// every later read fails too, so a reader can stop at the first short read.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/core/com.h"

struct cm_bytes_t {
  const uint8_t *data;
  uint32_t size;
  uint32_t pos = 0;
  bool ok = true;

  cm_bytes_t(const uint8_t *d, uint32_t s) : data(d), size(d ? s : 0) {}

  uint32_t Left() const { return ok ? size - pos : 0; }
  bool AtEnd() const { return !ok || pos == size; }
  // True when `count` elements of `element` bytes fit in what is left.
  bool Holds(uint64_t count, uint64_t element) const { return count * element <= Left(); }

  bool Bytes(void *out, uint32_t length) {
    if (!ok || length > size - pos) return ok = false;
    if (length) memcpy(out, data + pos, length);
    pos += length;
    return true;
  }
  bool Skip(uint32_t length) {
    if (!ok || length > size - pos) return ok = false;
    pos += length;
    return true;
  }
  bool U8(uint8_t *out) { return Bytes(out, 1); }
  bool Char(char *out) { return Bytes(out, 1); }
  bool U16(uint16_t *out) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    *out = static_cast<uint16_t>(b[0] | b[1] << 8);
    return true;
  }
  bool U32(uint32_t *out) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    *out = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
    return true;
  }
  bool I32(int32_t *out) {
    uint32_t value;
    if (!U32(&value)) return false;
    *out = static_cast<int32_t>(value);
    return true;
  }
  bool F32(float *out) {
    uint32_t value;
    if (!U32(&value)) return false;
    memcpy(out, &value, 4);
    return true;
  }
  // Length of the NUL-terminated string at the cursor, terminator included;
  // without a terminator, the bytes left plus one.
  uint32_t StringLength() const {
    if (!ok) return 1;
    const void *nul = memchr(data + pos, 0, size - pos);
    return nul ? static_cast<uint32_t>(static_cast<const uint8_t *>(nul) - (data + pos)) + 1 : size - pos + 1;
  }
  // A MemAlloc copy of the string at the cursor. A string that runs to the
  // end of the member keeps what is there and fails the cursor.
  char *String() {
    if (!ok) return nullptr;
    uint32_t length = StringLength();
    char *text = static_cast<char *>(MemAlloc(length));
    if (!text) {
      ok = false;
      return nullptr;
    }
    uint32_t available = length <= size - pos ? length : size - pos;
    memcpy(text, data + pos, available);
    text[length - 1] = 0;
    pos += available;
    if (available < length) ok = false;
    return text;
  }
  bool SkipString() {
    if (!ok) return false;
    uint32_t length = StringLength();
    if (length > size - pos) return ok = false;
    pos += length;
    return true;
  }
};
