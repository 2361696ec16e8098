// Message buffers: every message on the wire or the loopback, every channel
// payload and the command buffer's text go through sizebuf_t.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct sizebuf_t {
  uint8_t *data;       // caller-owned storage
  uint32_t maxsize;
  uint32_t cursize;
  uint32_t readcount;
  uint8_t overflowed;  // a write did not fit; cleared by SZ_Clear
};
static_assert(offsetof(sizebuf_t, data) == 0);
static_assert(offsetof(sizebuf_t, maxsize) == 8);
static_assert(offsetof(sizebuf_t, cursize) == 12);
static_assert(offsetof(sizebuf_t, readcount) == 16);
static_assert(offsetof(sizebuf_t, overflowed) == 20);
static_assert(sizeof(sizebuf_t) == 24);

}  // extern "C"

void SZ_Init(sizebuf_t *buffer, uint8_t *storage, uint32_t size);
void SZ_Clear(sizebuf_t *buffer);
void *SZ_GetSpace(sizebuf_t *buffer, uint32_t length);
void SZ_Write(sizebuf_t *buffer, const void *bytes, uint32_t length);
void SZ_Printf(sizebuf_t *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));
