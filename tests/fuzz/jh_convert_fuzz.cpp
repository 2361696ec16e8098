// The conversion natives against the C library whose results they keep:
// S2I of any text reads what strtoll reads, held at the integer range; R2S
// of any real writes what printf's "%.3f" writes, and I2S of any integer
// what "%d" writes. The input is the text, and its first bytes the real
// and the integer. A crash or a mismatch is a finding.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "jh_natives.h"

namespace {

void *Alloc(uint32_t size) { return calloc(1, size); }
void Free(void *block) { free(block); }

jass_cfunction_t Native(const char *name) {
  for (const jh_native_t *row = jh_conversion_natives; row->name; row++)
    if (!strcmp(row->name, name)) return row->function;
  abort();
}

// What the native left on top of the stack after a call of it with one
// argument the caller pushed.
const jass_value_t *Call(jass_state_t *state, const char *name) {
  if (jass_call(state, 1) != 1 || jass_rterror_pending(state)) abort();
  return &state->stack[state->count - 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool hosted = [] {
    jass_host_t host = {};
    host.Alloc = Alloc;
    host.Free = Free;
    jass_sethost(&host);
    jh_set_base_types(jass_types);  // as a host that links the runtime gives them
    return true;
  }();
  (void)hosted;
  jass_state_t *state = jass_newstate();

  // The text as a script holds it: up to its first NUL.
  std::string text(reinterpret_cast<const char *>(data), size);
  text.resize(strlen(text.c_str()));
  jass_pushcfunction(state, Native("S2I"));
  jass_pushstringlen(state, text.data(), (uint32_t)text.size());
  std::string held = jass_checkstring(state, -1);
  long long read = std::clamp<long long>(strtoll(held.c_str(), nullptr, 10), INT32_MIN, INT32_MAX);
  const jass_value_t *v = Call(state, "S2I");
  if (!v->data || *(const int32_t *)v->data != (int32_t)read) abort();

  if (size >= 4) {
    float real;
    int32_t integer;
    memcpy(&real, data, 4);
    memcpy(&integer, data, 4);
    char expected[512];
    jass_pushcfunction(state, Native("R2S"));
    jass_pushnumber(state, real);
    v = Call(state, "R2S");
    snprintf(expected, sizeof(expected), "%.3f", (double)real);
    if (!v->data || strcmp((const char *)v->data, expected) != 0) abort();
    jass_pushcfunction(state, Native("I2S"));
    jass_pushinteger(state, integer);
    v = Call(state, "I2S");
    snprintf(expected, sizeof(expected), "%d", integer);
    if (!v->data || strcmp((const char *)v->data, expected) != 0) abort();
  }
  jass_close(state);
  return 0;
}
