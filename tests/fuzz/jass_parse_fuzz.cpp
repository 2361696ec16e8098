// The parser over arbitrary script text: a tree or a parse error, never a
// crash, deep recursion or a leaked token.
#include <cstdint>
#include <vector>

#include "fuzz/jass_fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool installed = (jass_fuzz::Install(), true);
  (void)installed;
  std::vector<char> text(data, data + size);
  text.push_back(0);
  jass_cleansource(text.data());
  jass_parser_t cursor = {};
  cursor.cur = text.data();
  cursor.start = text.data();
  cursor.punct = ",;()[]+-/*=<>!";
  uint64_t before = jass_fuzz::live_blocks;
  jass_token_t *tokens = JASS_ParseTokens(&cursor);
  if (cursor.error && tokens) __builtin_trap();
  JASS_FreeTokens(tokens);
  if (jass_fuzz::live_blocks != before) __builtin_trap();
  int32_t out;
  jass_find_integer_call_constant(reinterpret_cast<const char *>(data), (uint32_t)size, "A", "Conv", &out);
  return 0;
}
