// A host's natives table: its rows, a stub for each native its scripts
// declare that it does not give, and the declarations made from its rows.
#include <stdio.h>

#include <set>
#include <unordered_map>

#include "jh_natives.h"

namespace {
// The table in use and what its stubs need: one host runs at a time.
struct built_t {
  std::vector<jass_native_t> rows;
  std::map<std::string, std::string> returns;
  std::set<std::string> told;  // what was said since the build
  std::string host;
};
built_t built;

int n_stub(jass_state_t *state, const char *name) {
  if (!name) return 0;
  if (jh_first_time(std::string("stub ") + name))
    fprintf(stderr, "%s is not modelled by %s; it returns 0\n", name, built.host.c_str());
  auto found = built.returns.find(name);
  return found == built.returns.end() ? 0 : jh_push_default(state, found->second);
}
}  // namespace

bool jh_first_time(const std::string &what) { return built.told.insert(what).second; }

std::string jh_declarations(const std::vector<const jh_native_t *> &lists) {
  std::string text;
  std::set<std::string> have;
  for (const jh_native_t *list : lists)
    for (const jh_native_t *row = list; row->name; row++)
      if (have.insert(row->name).second && row->signature)
        text += std::string("native ") + row->name + " " + row->signature + "\n";
  return text;
}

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

const jass_native_t *jh_build_natives(const std::vector<const jh_native_t *> &lists,
                                      const std::map<std::string, std::string> &returns, const char *host) {
  built_t next;
  next.host = host ? host : "this host";
  next.returns = returns;
  std::set<std::string> have;
  for (const jh_native_t *list : lists)
    for (const jh_native_t *row = list; row->name; row++)
      if (have.insert(row->name).second) next.rows.push_back({row->name, row->function});
  for (const auto &entry : next.returns)
    if (!have.count(entry.first)) next.rows.push_back({entry.first.c_str(), n_stub});
  next.rows.push_back({nullptr, nullptr});
  built = std::move(next);
  return built.rows.data();
}
