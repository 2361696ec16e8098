#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/net/msg.h"

void SZ_Init(sizebuf_t *buffer, uint8_t *storage, uint32_t size) {
  buffer->data = storage;
  buffer->maxsize = size;
  buffer->cursize = 0;
  buffer->readcount = 0;
  buffer->overflowed = 0;
}

void SZ_Clear(sizebuf_t *buffer) {
  buffer->cursize = 0;
  buffer->overflowed = 0;
}

void *SZ_GetSpace(sizebuf_t *buffer, uint32_t length) {
  // Compared against the room left so a length from the wire cannot wrap.
  if (length > buffer->maxsize - buffer->cursize) {
    fprintf(stderr, "SZ_GetSpace: overflow length=%u cursize=%u maxsize=%u\n", length, buffer->cursize,
            buffer->maxsize);
    SZ_Clear(buffer);
    buffer->overflowed = 1;
    if (length > buffer->maxsize) return nullptr;  // can never fit: refuse, stay overflowed
  }
  void *space = buffer->data + buffer->cursize;
  buffer->cursize += length;
  return space;
}

void SZ_Write(sizebuf_t *buffer, const void *bytes, uint32_t length) {
  void *space = SZ_GetSpace(buffer, length);
  if (space && length) memcpy(space, bytes, length);
}

void SZ_Printf(sizebuf_t *buffer, const char *format, ...) {
  if (buffer->cursize >= buffer->maxsize) {
    buffer->overflowed = 1;
    return;
  }
  uint32_t room = buffer->maxsize - buffer->cursize;
  va_list args;
  va_start(args, format);
  int length = vsnprintf(reinterpret_cast<char *>(buffer->data + buffer->cursize), room, format, args);
  va_end(args);
  if (length < 0 || static_cast<uint32_t>(length) + 1 > room) {
    fprintf(stderr, "Write buffer overflow (msg): maxsize=%u cursize=%u\n", buffer->maxsize, buffer->cursize);
    buffer->data[buffer->cursize] = 0;
    buffer->overflowed = 1;
    return;
  }
  buffer->cursize += static_cast<uint32_t>(length) + 1;
}
