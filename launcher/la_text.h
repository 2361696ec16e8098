// Text into fixed buffers for the launcher's pages: copies and formats that
// never end inside a UTF-8 sequence, so a cut name still shows as text.
#pragma once

#include <cstddef>

// Bytes of the first at most `limit` bytes of text that end on a character
// boundary (a character is never split).
size_t LA_Utf8Fit(const char *text, size_t limit);
// Removes a trailing sequence that the end of the buffer cut short.
void LA_Utf8Trim(char *text);
// Copies at most size - 1 bytes, cut at a character boundary.
void LA_CopyText(char *buffer, size_t size, const char *text);
// snprintf whose cut result ends on a character boundary.
void LA_Format(char *buffer, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
