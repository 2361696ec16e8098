// The command tokenizer: white-space separated words and double-quoted
// strings, with errors for what cannot be split safely instead of a guess.
#include "common/api/shared.h"

namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

extern "C" int ParserGetToken(const char **text, char *token, uint32_t size) {
  if (!text || !*text || !token || size == 0) return PARSER_ERROR;
  const char *p = *text;
  while (*p && is_space(*p)) p++;
  if (!*p) {
    *text = p;
    token[0] = 0;
    return PARSER_END;
  }
  uint32_t length = 0;
  if (*p == '"') {
    p++;
    for (;;) {
      if (!*p) return PARSER_ERROR;  // never closed
      if (*p == '"') {
        p++;
        break;
      }
      if (p[0] == '\\' && (p[1] == '"' || p[1] == '\\')) p++;
      if (length + 1 >= size) return PARSER_ERROR;
      token[length++] = *p++;
    }
  } else {
    while (*p && !is_space(*p)) {
      if (length + 1 >= size) return PARSER_ERROR;
      token[length++] = *p++;
    }
  }
  token[length] = 0;
  *text = p;
  return PARSER_TOKEN;
}
