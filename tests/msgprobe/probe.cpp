// A stand-in module that reads a server message the way the outside
// modules do: only through the functions the engine exports.
#include <cstdint>

struct sizebuf_t;

extern "C" {
uint32_t MSG_Read(sizebuf_t *buffer, void *destination, uint32_t length);
int MSG_ReadByte(sizebuf_t *buffer);
int32_t MSG_ReadLong(sizebuf_t *buffer);

__attribute__((visibility("default"))) int32_t Probe_ReadMessage(sizebuf_t *buffer) {
  int32_t value = MSG_ReadByte(buffer);
  value += MSG_ReadLong(buffer);
  uint8_t raw[2] = {0, 0};
  if (MSG_Read(buffer, raw, 2) == 2) value += raw[0] + raw[1];
  return value;
}
}
