// The lexer and the field readers over arbitrary bytes: every token comes
// from the text, the cursor only moves forward and never leaves the text.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/jass_fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back(0);
  const char *end = text.data() + strlen(text.data());
  for (int strip = 0; strip < 2; strip++) {
    jass_parser_t cursor = {};
    cursor.cur = text.data();
    cursor.start = text.data();
    cursor.punct = ",;()[]+-/*=<>!";
    cursor.strip_quotes = (uint8_t)strip;
    for (;;) {
      const char *before = cursor.cur;
      const char *token = peek_token(&cursor);
      if (cursor.cur != before) __builtin_trap();
      token = parse_token(&cursor);
      if (cursor.cur < before || cursor.cur > end) __builtin_trap();
      if (!*token) break;
      if (strlen(token) > 16383) __builtin_trap();
      is_integer(token);
      is_float(token);
      is_identifier(token);
      jass_getoperator(token);
    }
  }
  const char *cur = text.data();
  while (parse_segment(&cur))
    if (cur > end) __builtin_trap();
  cur = text.data();
  while (parse_segment2(&cur))
    if (cur > end) __builtin_trap();
  return 0;
}
