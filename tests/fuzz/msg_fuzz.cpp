// Message and delta readers over arbitrary bytes, as a client or server
// reads what arrives from the network. The message sits in a heap buffer of
// exactly its size, so any read past its end is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/core/com.h"
#include "common/net/msg.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

struct Message {
  Message(const uint8_t *data, size_t size) : bytes(data, data + size) {
    SZ_Init(&buf, bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()));
    buf.cursize = buf.maxsize;
  }
  std::vector<uint8_t> bytes;
  sizebuf_t buf;
};

bool inside(const Message &m, const char *text) {
  if (!text) return true;
  const auto *p = reinterpret_cast<const uint8_t *>(text);
  if (p < m.bytes.data() || p >= m.bytes.data() + m.bytes.size()) return false;
  return memchr(p, 0, m.bytes.data() + m.bytes.size() - p) != nullptr;
}

void primitives(const uint8_t *data, size_t size) {
  Message m(data, size);
  char text[MSG_STRING_SIZE];
  float v[3];
  uint8_t raw[64];
  while (MSG_Remaining(&m.buf)) {
    uint32_t before = m.buf.readcount;
    switch (MSG_ReadByte(&m.buf) % 11) {
      case 0: MSG_ReadShort(&m.buf); break;
      case 1: MSG_ReadLong(&m.buf); break;
      case 2: MSG_ReadFloat(&m.buf); break;
      case 3: MSG_ReadPos(&m.buf, v); break;
      case 4: MSG_ReadDir(&m.buf, v); break;
      case 5: MSG_ReadAngle(&m.buf); break;
      case 6: {
        uint32_t kept = MSG_ReadString(&m.buf, text);
        check(strlen(text) == kept && kept < MSG_STRING_SIZE);
        break;
      }
      case 7: check(strlen(MSG_ReadString2(&m.buf)) < MSG_STRING2_SIZE); break;
      case 8: MSG_ReadStringN(&m.buf, text, 1 + MSG_ReadByte(&m.buf) % sizeof(text)); break;
      case 9: MSG_Read(&m.buf, raw, MSG_ReadByte(&m.buf) % sizeof(raw)); break;
      default: MSG_ReadByte(&m.buf); break;
    }
    check(m.buf.readcount <= m.buf.cursize && m.buf.readcount > before);
  }
}

void entities(const uint8_t *data, size_t size) {
  Message m(data, size);
  entity_state_t state{};
  for (int i = 0; i < 64 && MSG_Remaining(&m.buf); i++) {
    uint32_t mask;
    int number = MSG_ReadEntityBits(&m.buf, &mask);
    check(number >= 0 && number <= 0xffff);
    MSG_ReadDeltaEntity(&m.buf, &state, number, mask);
    check(m.buf.readcount <= m.buf.cursize);
  }
}

void players(const uint8_t *data, size_t size) {
  static char base_name[] = "base";
  player_state_t base{};
  base.name = base_name;  // the base is the caller's; the reader works on a deep copy
  player_state_t state{};
  Message m(data, size);
  for (int i = 0; i < 16 && MSG_Remaining(&m.buf); i++) {
    MSG_CopyPlayerState(&state, &base);
    uint32_t mask;
    int number = MSG_ReadPlayerBits(&m.buf, &mask);
    if (!MSG_ReadDeltaPlayerState(&m.buf, &state, number, mask)) check(m.buf.readcount == m.buf.cursize);
    check(!strcmp(base.name, "base"));
  }
  MSG_FreePlayerState(&state);
}

void ui_frames(const uint8_t *data, size_t size, bool window) {
  Message m(data, size);
  for (int i = 0; i < 64 && MSG_Remaining(&m.buf); i++) {
    ui_frame_t frame{};
    uint32_t mask;
    int number = MSG_ReadEntityBits(&m.buf, &mask);
    if (window) {
      uint32_t before = m.buf.readcount;
      if (!MSG_ReadDeltaUIWindowFrame(&m.buf, &frame, number, mask)) {
        check(m.buf.readcount == before);
        break;
      }
    } else {
      MSG_ReadDeltaUIFrame(&m.buf, &frame, number, mask);
      check(inside(m, frame.text) && inside(m, frame.tooltip) && inside(m, frame.onclick));
    }
    check(m.buf.readcount <= m.buf.cursize);
  }
}

void inputs(const uint8_t *data, size_t size) {
  Message m(data, size);
  input_event_t event;
  while (MSG_ReadInput(&m.buf, &event)) check(MSG_InputValid(&event));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  primitives(data, size);
  entities(data, size);
  players(data, size);
  ui_frames(data, size, false);
  ui_frames(data, size, true);
  inputs(data, size);
  return 0;
}
