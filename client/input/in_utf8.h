// UTF-8 in the lines the player types into (the console, the chat line, a
// window's fields): steps over whole characters and cuts only between them.
#pragma once

#include <cstddef>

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
// The characters of text[0..length).
inline size_t IN_Utf8Count(const char *text, size_t length) {
  size_t count = 0;
  for (size_t i = 0; i < length; i++) count += !IN_Utf8Continuation(text[i]);
  return count;
}
