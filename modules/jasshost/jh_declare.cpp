// A host's natives table: its rows, a stub for each native its scripts
// declare that it does not give, and the declarations made from its rows.
#include <stdio.h>
#include <string.h>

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

// Read token by token, no tree made: "native" is a reserved word, so each
// one outside a literal begins a declaration (or a syntax error, which the
// load reports). After its name, "returns" ends the header with the type;
// a header without it runs to the next declaration.
void jh_scan_natives(const char *text, size_t length, std::map<std::string, std::string> *returns) {
  std::vector<char> copy(text, text + length);
  copy.push_back(0);
  jass_cleansource(copy.data());
  jass_parser_t cursor = {};
  cursor.cur = copy.data();
  cursor.start = copy.data();
  cursor.punct = ",;()[]+-/*=<>!";
  static const char *const starts[] = {"native", "function", "constant", "globals", "type", "endglobals", nullptr};
  auto begins_declaration = [](const char *word) {
    for (const char *const *s = starts; *s; s++)
      if (!strcmp(word, *s)) return true;
    return false;
  };
  for (const char *word = parse_token(&cursor); *word; word = parse_token(&cursor)) {
    if (strcmp(word, "native") != 0) continue;
    std::string name = parse_token(&cursor);
    std::string type = "nothing";
    for (const char *next = peek_token(&cursor); *next && !begins_declaration(next); next = peek_token(&cursor)) {
      bool is_returns = !strcmp(next, "returns");
      parse_token(&cursor);
      if (is_returns) {
        type = parse_token(&cursor);
        break;
      }
    }
    if (!name.empty()) (*returns)[name] = type;
  }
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
