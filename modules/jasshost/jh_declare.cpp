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

namespace {
bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Where the next word "native" stands outside a literal in cleaned text
// (NULL for none): "native" is a reserved word, so in a script that parses
// each such word begins a declaration. At the top level only words come
// before it, so it follows white space (or a byte-order mark, which the
// lexer skips as white space), and a word ends after it. Literals are
// skipped as the lexer reads them: a double-quoted one ends at the next
// quote a backslash does not escape, one in apostrophes at the next
// apostrophe. A script that does not parse fails to load whatever is
// found here.
const char *next_native(const char *begin, const char *p, const char *end) {
  static const char punctuation[] = ",;()[]+-/*=<>!";
  const char *word = nullptr;  // the next occurrence at or after p, once searched for
  bool searched = false;
  while (p < end) {
    if (!searched || (word && word < p)) {
      word = static_cast<const char *>(memmem(p, (size_t)(end - p), "native", 6));
      searched = true;
    }
    const char *limit = word ? word : end;
    const char *dq = static_cast<const char *>(memchr(p, '"', (size_t)(limit - p)));
    const char *sq = static_cast<const char *>(memchr(p, '\'', (size_t)(limit - p)));
    const char *quote = dq && (!sq || dq < sq) ? dq : sq;
    if (quote) {
      const char *q = quote + 1;
      if (*quote == '\'') {
        q = static_cast<const char *>(memchr(q, '\'', (size_t)(end - q)));
      } else {
        while (q < end && *q != '"') q += *q == '\\' && q + 1 < end ? 2 : 1;
        if (q >= end) q = nullptr;
      }
      if (!q) return nullptr;  // the literal runs to the end
      p = q + 1;
      continue;
    }
    if (!word) return nullptr;
    const char *before = word;
    while (before - begin >= 3 && !memcmp(before - 3, "\xEF\xBB\xBF", 3)) before -= 3;
    bool starts = before == begin || blank(before[-1]);
    char after = word + 6 < end ? word[6] : 0;
    bool ends = !after || blank(after) || after == '"' || after == '\'' || strchr(punctuation, after);
    if (starts && ends) return word;
    p = word + 6;
  }
  return nullptr;
}
}  // namespace

// The declarations are found by searching the cleaned text, not by
// parsing it: only the header after each "native" is read, by the lexer.
// "returns" ends the header with the type; a header without it runs to the
// next declaration.
void jh_scan_natives(const char *text, size_t length, std::map<std::string, std::string> *returns) {
  std::vector<char> copy(text, text + length);
  copy.push_back(0);
  jass_cleansource(copy.data());
  const char *end = copy.data() + strlen(copy.data());
  jass_parser_t cursor = {};
  cursor.start = copy.data();
  cursor.punct = ",;()[]+-/*=<>!";
  static const char *const starts[] = {"native", "function", "constant", "globals", "type", "endglobals", nullptr};
  auto begins_declaration = [](const char *word) {
    if (!strchr("nfcgte", word[0])) return false;
    for (const char *const *s = starts; *s; s++)
      if (!strcmp(word, *s)) return true;
    return false;
  };
  for (const char *at = next_native(copy.data(), copy.data(), end); at; at = next_native(copy.data(), cursor.cur, end)) {
    cursor.cur = at + 6;
    std::string name = parse_token(&cursor);
    std::string type = "nothing";
    for (;;) {
      const char *before = cursor.cur;
      const char *next = parse_token(&cursor);
      if (!*next) break;
      if (begins_declaration(next)) {
        cursor.cur = before;  // the next declaration's
        break;
      }
      if (!strcmp(next, "returns")) {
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
