// svc_window: a window opened or closed by the game. An open message is
// checked whole (frames, payloads, string table, every string offset)
// before anything changes, so a malformed window leaves the open ones as
// they were.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "client/windows/cl_window.h"

static bool string_offset_valid(uint32_t offset, const uint8_t *table, uint32_t length) {
  if (!offset) return true;
  return offset < length && memchr(table + offset, 0, length - offset) != nullptr;
}

// One pass over the window's frame records; with a string table, their
// string offsets are checked against it.
static bool read_records(sizebuf_t *message, const uint8_t *table, uint32_t table_length) {
  for (;;) {
    if (MSG_Remaining(message) < LAYOUT_RECORD_HEADER) return false;
    uint32_t mask = static_cast<uint32_t>(MSG_ReadLong(message));
    int number = static_cast<uint16_t>(MSG_ReadShort(message));
    if (mask == 0 && number == 0) return true;
    ui_frame_t frame{};
    if (!MSG_ReadDeltaUIWindowFrame(message, &frame, number, mask)) return false;
    if (table) {
      for (const char *text : {frame.text, frame.tooltip, frame.onclick})
        if (!string_offset_valid(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text)), table, table_length))
          return false;
    }
    if (MSG_Remaining(message) < 1) return false;
    uint32_t payload = static_cast<uint32_t>(MSG_ReadByte(message));
    if (MSG_Remaining(message) < payload) return false;
    message->readcount += payload;
  }
}

void CL_ParseWindow(sizebuf_t *message) {
  if (MSG_Remaining(message) < 5) {
    fprintf(stderr, "CL_ParseWindow: malformed window %u\n", 0u);
    CL_Abandon(message);
    return;
  }
  uint32_t operation = static_cast<uint32_t>(MSG_ReadByte(message));
  uint32_t id = static_cast<uint32_t>(MSG_ReadLong(message));
  if (operation == WINDOW_CLOSE) {
    CL_WindowClose(id);
    return;
  }
  if (operation != WINDOW_OPEN) {
    fprintf(stderr, "CL_ParseWindow: bad operation %u\n", operation);
    CL_Abandon(message);
    return;
  }
  bool valid = MSG_Remaining(message) >= 8;
  cl_window_header_t header{id, 0, 0};
  if (valid) {
    header.klass = static_cast<uint32_t>(MSG_ReadLong(message));
    header.flags = static_cast<uint32_t>(MSG_ReadLong(message));
  }
  uint32_t start = message->readcount;
  sizebuf_t first = *message;
  valid = valid && read_records(&first, nullptr, 0) && MSG_Remaining(&first) >= 4;
  uint32_t end = first.readcount;
  uint32_t table_length = valid ? static_cast<uint32_t>(MSG_ReadLong(&first)) : 0;
  valid = valid && table_length && MSG_Remaining(&first) >= table_length && first.data[first.readcount] == 0;
  if (valid) {
    const uint8_t *table = first.data + first.readcount;
    sizebuf_t second = *message;
    second.readcount = start;
    second.cursize = end;
    valid = read_records(&second, table, table_length) && second.readcount == end;
  }
  if (!valid) {
    fprintf(stderr, "CL_ParseWindow: malformed window %u\n", id);
    CL_Abandon(message);
    return;
  }
  uint32_t stop = first.readcount + table_length;
  uint32_t length = stop - start;
  auto *blob = static_cast<uint8_t *>(MemAlloc(4 + length));
  message->readcount = stop;
  if (!blob) return;
  memcpy(blob, &length, 4);
  memcpy(blob + 4, message->data + start, length);
  CL_WindowOpen(&header, blob);
}
