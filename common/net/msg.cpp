// Reads and writes of the primitive values in a message buffer. Sizes are
// compared against the room left, never by adding a length from the wire
// to a position, so no sum can wrap.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/core/com.h"
#include "common/net/msg.h"

static constexpr double TWO_PI = 6.283185307179586;

bool MSG_Write(sizebuf_t *buffer, const void *bytes, uint32_t length) {
  if (buffer->cursize > buffer->maxsize || length > buffer->maxsize - buffer->cursize) {
    fprintf(stderr, "Write buffer overflow (msg): size=%u cursize=%u maxsize=%u\n", length, buffer->cursize,
            buffer->maxsize);
    buffer->overflowed = 1;
    return false;
  }
  if (length) memcpy(buffer->data + buffer->cursize, bytes, length);
  buffer->cursize += length;
  return true;
}

void MSG_WriteByte(sizebuf_t *buffer, int value) {
  uint8_t byte = static_cast<uint8_t>(value);
  MSG_Write(buffer, &byte, 1);
}

void MSG_WriteShort(sizebuf_t *buffer, int value) {
  uint32_t v = static_cast<uint32_t>(value);
  uint8_t bytes[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  MSG_Write(buffer, bytes, 2);
}

void MSG_WriteLong(sizebuf_t *buffer, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                      static_cast<uint8_t>(v >> 24)};
  MSG_Write(buffer, bytes, 4);
}

void MSG_WriteFloat(sizebuf_t *buffer, float value) {
  int32_t bits;
  memcpy(&bits, &value, 4);
  MSG_WriteLong(buffer, bits);
}

void MSG_WriteString(sizebuf_t *buffer, const char *text) {
  if (!text) text = "";
  size_t length = strlen(text) + 1;
  // A text no message can hold is refused by the size check like any other.
  MSG_Write(buffer, text, length < 0xffffffffu ? static_cast<uint32_t>(length) : 0xffffffffu);
}

// Positions go through a clamped integer so huge values and NaN stay defined.
void MSG_WritePos(sizebuf_t *buffer, const float position[3]) {
  uint8_t bytes[6];
  for (int i = 0; i < 3; i++) {
    uint32_t v = static_cast<uint32_t>(Com_FloatToInt(position[i]));
    bytes[i * 2] = static_cast<uint8_t>(v);
    bytes[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
  }
  MSG_Write(buffer, bytes, 6);
}

void MSG_WriteDir(sizebuf_t *buffer, const float direction[3]) {
  uint8_t bytes[12];
  memcpy(bytes, direction, 12);
  MSG_Write(buffer, bytes, 12);
}

void MSG_WriteAngle(sizebuf_t *buffer, float radians) {
  MSG_WriteByte(buffer, Com_FloatToInt(static_cast<double>(radians) * 256.0 / TWO_PI) & 0xff);
}

uint32_t MSG_Remaining(const sizebuf_t *buffer) {
  return buffer->readcount < buffer->cursize ? buffer->cursize - buffer->readcount : 0;
}

extern "C" uint32_t MSG_Read(sizebuf_t *buffer, void *destination, uint32_t length) {
  if (length > MSG_Remaining(buffer)) return 0;
  if (length) memcpy(destination, buffer->data + buffer->readcount, length);
  buffer->readcount += length;
  return length;
}

extern "C" int MSG_ReadByte(sizebuf_t *buffer) {
  uint8_t byte;
  return MSG_Read(buffer, &byte, 1) ? byte : 0;
}

int MSG_ReadShort(sizebuf_t *buffer) {
  uint8_t b[2];
  if (!MSG_Read(buffer, b, 2)) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(b[0] | b[1] << 8));
}

extern "C" int32_t MSG_ReadLong(sizebuf_t *buffer) {
  uint8_t b[4];
  if (!MSG_Read(buffer, b, 4)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

float MSG_ReadFloat(sizebuf_t *buffer) {
  int32_t bits = MSG_ReadLong(buffer);
  float value;
  memcpy(&value, &bits, 4);
  return value;
}

void MSG_ReadPos(sizebuf_t *buffer, float position[3]) {
  uint8_t b[6];
  if (!MSG_Read(buffer, b, 6)) {
    position[0] = position[1] = position[2] = 0.0f;
    return;
  }
  for (int i = 0; i < 3; i++)
    position[i] = static_cast<int16_t>(static_cast<uint16_t>(b[i * 2] | b[i * 2 + 1] << 8));
}

void MSG_ReadDir(sizebuf_t *buffer, float direction[3]) {
  uint8_t b[12];
  if (!MSG_Read(buffer, b, 12)) {
    direction[0] = direction[1] = direction[2] = 0.0f;
    return;
  }
  memcpy(direction, b, 12);
}

float MSG_ReadAngle(sizebuf_t *buffer) {
  return static_cast<float>(MSG_ReadByte(buffer) * TWO_PI / 256.0);
}

uint32_t MSG_ReadStringN(sizebuf_t *buffer, char *destination, uint32_t size) {
  uint32_t kept = 0;
  for (;;) {
    if (!MSG_Remaining(buffer)) break;  // the end of the message ends the string
    char c = static_cast<char>(buffer->data[buffer->readcount++]);
    if (c == 0) break;
    if (size && kept < size - 1) destination[kept++] = c;
  }
  if (size) destination[kept] = 0;
  return kept;
}

uint32_t MSG_ReadString(sizebuf_t *buffer, char destination[MSG_STRING_SIZE]) {
  return MSG_ReadStringN(buffer, destination, MSG_STRING_SIZE);
}

const char *MSG_ReadString2(sizebuf_t *buffer) {
  static thread_local char text[MSG_STRING2_SIZE];
  MSG_ReadStringN(buffer, text, sizeof(text));
  return text;
}
