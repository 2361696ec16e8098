// Shared by the input files: the order helpers of the button commands and
// the groups in which the input set-up registers them.
#pragma once

#include <cstddef>
#include <cstdint>

// Order coordinates truncated toward zero; a value outside 32 bits gives
// the lowest integer.
int32_t IN_OrderCoordinate(float value);
// Whether a movement stays within cl_click_threshold pixels.
bool IN_WithinClick(float dx, float dy);
bool IN_ShiftHeld();
// Writes an order text to the server as a clc_user_command.
void IN_SendOrder(const char *format, ...) __attribute__((format(printf, 1, 2)));
uint32_t IN_PickEntity(float x, float y);
bool IN_GroundPoint(float x, float y, float point[3]);

enum in_button_group_t { IN_GROUP_PAN_SMART, IN_GROUP_ATTACK_LOOK_MOVE, IN_GROUP_OVERLAY };
void IN_RegisterButtonCommands(in_button_group_t group);
void IN_SelectDown();
void IN_SelectUp();

// UTF-8 in the console line and the chat line: steps over whole characters
// and cuts only between them.
inline bool IN_Utf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }
// The start of the character before position.
inline size_t IN_Utf8Back(const char *text, size_t position) {
  while (position > 0 && IN_Utf8Continuation(text[--position])) {
  }
  return position;
}
// The end of the character at position, at most length.
inline size_t IN_Utf8Forward(const char *text, size_t position, size_t length) {
  if (position >= length) return length;
  position++;
  while (position < length && IN_Utf8Continuation(text[position])) position++;
  return position;
}
// The longest prefix of text[0..length) of at most room bytes that ends at
// a character boundary.
inline size_t IN_Utf8Fit(const char *text, size_t length, size_t room) {
  if (length <= room) return length;
  while (room > 0 && IN_Utf8Continuation(text[room])) room--;
  return room;
}
