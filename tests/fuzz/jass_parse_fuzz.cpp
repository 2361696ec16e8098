// The parser over arbitrary script text: a tree or a parse error, never a
// crash, deep recursion or a leaked token; and the same tree, lines and
// error whichever way the lexer takes to its tokens.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/jass_fuzz_host.h"

static bool same_text(const char *a, const char *b) { return a == b || (a && b && !strcmp(a, b)); }

static bool same_tree(const jass_token_t *a, const jass_token_t *b) {
  for (; a && b; a = a->next, b = b->next)
    if (a->kind != b->kind || a->line != b->line || a->flags != b->flags || !same_text(a->text, b->text) ||
        !same_text(a->text2, b->text2) || !same_tree(a->value, b->value) || !same_tree(a->body, b->body) ||
        !same_tree(a->args, b->args) || !same_tree(a->condition, b->condition) || !same_tree(a->else_, b->else_) ||
        !same_tree(a->index, b->index))
      return false;
  return !a && !b;
}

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
  jass_parse_error_t error = jass_parse_error;
  // A set too long for the lexer to keep a table of takes its general way
  // for every token.
  static const std::string general = std::string(",;()[]+-/*=<>!") + ",;()[]+-/*=<>!" + ",;()[]+-/*=<>!" +
                                     ",;()[]+-/*=<>!" + ",;()[]+-/*=<>!";
  jass_parser_t other = {};
  other.cur = text.data();
  other.start = text.data();
  other.punct = general.c_str();
  jass_token_t *others = JASS_ParseTokens(&other);
  if (other.error != cursor.error || jass_parse_error.code != error.code || jass_parse_error.line != error.line ||
      !same_tree(tokens, others))
    __builtin_trap();
  JASS_FreeTokens(others);
  JASS_FreeTokens(tokens);
  if (jass_fuzz::live_blocks != before) __builtin_trap();
  int32_t out;
  jass_find_integer_call_constant(reinterpret_cast<const char *>(data), (uint32_t)size, "A", "Conv", &out);
  return 0;
}
