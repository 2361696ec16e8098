// The natives a host's scripts declare, and its natives table with a stub
// for each declared native the host does not give.
#include <stdio.h>

#include <set>

#include "jh_natives.h"

void jh_scan_natives(const char *text, size_t length, std::map<std::string, std::string> *returns) {
  std::vector<char> copy(text, text + length);
  copy.push_back(0);
  jass_cleansource(copy.data());
  jass_parser_t cursor = {};
  cursor.cur = copy.data();
  cursor.start = copy.data();
  cursor.punct = ",;()[]+-/*=<>!";
  // The parser prints its errors; the load of the text prints them too.
  fflush(stderr);
  FILE *quiet = fopen("/dev/null", "w");
  FILE *saved = stderr;
  if (quiet) stderr = quiet;
  jass_token_t *tokens = JASS_ParseTokens(&cursor);
  stderr = saved;
  if (quiet) fclose(quiet);
  for (jass_token_t *t = tokens; t; t = t->next)
    if (t->kind == FUNCTION && (t->flags & TOKEN_NATIVE) && t->text) (*returns)[t->text] = t->text2 ? t->text2 : "nothing";
  JASS_FreeTokens(tokens);
}

int jh_push_default(jass_state_t *state, const std::string &type) {
  if (type == "nothing") return 0;
  if (type == "integer") return jass_pushinteger(state, 0);
  if (type == "real") return jass_pushnumber(state, 0.0f);
  if (type == "boolean") return jass_pushboolean(state, 0);
  if (type == "string") return jass_pushstring(state, "");
  if (type == "code") return jass_pushnull(state);
  return jass_pushnullhandle(state, type.c_str());
}

std::vector<jass_native_t> jh_build_natives(const std::vector<const jass_native_t *> &lists,
                                            const std::map<std::string, std::string> &returns, jass_cfunction_t stub) {
  std::vector<jass_native_t> natives;
  std::set<std::string> have;
  for (const jass_native_t *list : lists)
    for (const jass_native_t *row = list; row->name; row++)
      if (have.insert(row->name).second) natives.push_back(*row);
  for (const auto &entry : returns)
    if (!have.count(entry.first)) natives.push_back({entry.first.c_str(), stub});
  natives.push_back({nullptr, nullptr});
  return natives;
}
