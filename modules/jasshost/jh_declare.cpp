// A host's natives table: its rows, a stub for each native its scripts
// declare that it does not give, the declarations made from its rows, and
// the runtime's base types its natives read their arguments against.
#include <stdio.h>
#include <string.h>

#include <set>
#include <string_view>
#include <unordered_set>

#include "jh_natives.h"

namespace {
// Names looked up by their text without a copy.
struct name_hash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};

// The table in use and what its stubs need: one host runs at a time.
struct built_t {
  std::vector<jass_native_t> rows;
  std::set<std::string> told;  // what was said since the build
  // The natives a stub answered (said once each); found by name without a
  // copy, since the game's scripts call their stubs hundreds of times.
  std::unordered_set<std::string, name_hash, std::equal_to<>> stubbed;
  std::string host;
};
built_t built;

// The end row's function: the runtime binds every declared native the rows
// do not name to it, so the scripts need no reading beforehand. Its answer
// is the zero of the type the native is declared to return.
int n_stub(jass_state_t *state, const char *name) {
  if (!name) return 0;
  if (built.stubbed.find(std::string_view(name)) == built.stubbed.end()) {
    built.stubbed.emplace(name);
    fprintf(stderr, "%s is not modelled by %s; it returns 0\n", name, built.host.c_str());
  }
  const jass_function_t *declared = jass_functionbyname(state, name);
  if (!declared || !declared->returntype || !declared->returntype->name) return 0;
  return jh_push_default(state, declared->returntype->name);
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

int jh_push_default(jass_state_t *state, const char *type) {
  // Told by the first letter first: most stubs return a handle type.
  switch (type[0]) {
    case 'n':
      if (!strcmp(type, "nothing")) return 0;
      break;
    case 'i':
      if (!strcmp(type, "integer")) return jass_pushinteger(state, 0);
      break;
    case 'r':
      if (!strcmp(type, "real")) return jass_pushnumber(state, 0.0f);
      break;
    case 'b':
      if (!strcmp(type, "boolean")) return jass_pushboolean(state, 0);
      break;
    case 's':
      if (!strcmp(type, "string")) return jass_pushstring(state, "");
      break;
    case 'c':
      if (!strcmp(type, "code")) return jass_pushnull(state);
      break;
    default:
      break;
  }
  return jass_pushnullhandle(state, type);
}

const jass_type_t *jh_base_types;
void jh_set_base_types(const jass_type_t *types) { jh_base_types = types; }

const jass_native_t *jh_build_natives(const std::vector<const jh_native_t *> &lists, const char *host) {
  built_t next;
  next.host = host ? host : "this host";
  std::set<std::string> have;
  for (const jh_native_t *list : lists)
    for (const jh_native_t *row = list; row->name; row++)
      if (have.insert(row->name).second) next.rows.push_back({row->name, row->function});
  next.rows.push_back({nullptr, n_stub});
  built = std::move(next);
  return built.rows.data();
}
