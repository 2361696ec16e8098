// A host for the runtime's fuzz targets: blocks are counted so a target can
// tell a leak, a few natives let scripts reach the native path, and two
// player slots are live so lanes are exercised.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "jass.h"

namespace jass_fuzz {

inline uint64_t live_blocks;
inline int players[28];

inline void *Alloc(uint32_t size) {
  live_blocks++;
  return calloc(1, size ? size : 1);
}
inline void Free(void *block) {
  if (!block) return;
  live_blocks--;
  free(block);
}
inline void Quiet(const char *) {}
inline void *PlayerBySlot(uint32_t slot) { return slot == 0 || slot == 3 ? &players[slot] : nullptr; }
inline int32_t HandleToInteger(void *object) { return (int32_t)(reinterpret_cast<uintptr_t>(object) & 0xffff); }
inline int Echo(jass_state_t *state, const char *) { return jass_pushinteger(state, jass_checkinteger(state, 1)); }
inline int Text(jass_state_t *state, const char *) { return jass_pushstring(state, jass_checkstring(state, 1)); }
inline int Local(jass_state_t *state, const char *) { return jass_pushlocalplayer(state); }
inline int Block(jass_state_t *state, const char *) {
  jass_newhandle(state, 8, "handle");
  return 1;
}
inline int Drop(jass_state_t *state, const char *) {
  jass_invalidateownedhandle(state, 1, "handle");
  jass_checkhandle(state, 1, "handle");
  jass_checkcode(state, 2);
  jass_checkboolean(state, 3);
  return 0;
}

inline const jass_native_t natives[] = {
    {"Echo", Echo}, {"Text", Text}, {"GetLocalPlayer", Local}, {"Block", Block}, {"Drop", Drop}, {nullptr, nullptr}};
inline const jass_rawcode_swap_t swaps[] = {{"Echo", 1, (int32_t)0x80000000u}, {nullptr, 0, 0}};

// What the runtime prints to stderr (an assignment to no variable, a pass
// at a time) goes nowhere while one lives: it is not checked, and a flood of
// it would outlast the time-out.
class Hush {
 public:
  Hush() : saved_(stderr) {
    static FILE *nowhere = fopen("/dev/null", "w");
    if (nowhere) stderr = nowhere;
  }
  ~Hush() { stderr = saved_; }
  Hush(const Hush &) = delete;
  Hush &operator=(const Hush &) = delete;

 private:
  FILE *saved_;
};

// The host record the targets share; a target may change slots before it
// installs it.
inline jass_host_t Host() {
  jass_host_t host = {};
  host.Alloc = Alloc;
  host.Free = Free;
  host.Natives = natives;
  host.RawcodeSwaps = swaps;
  host.PlayerBySlot = PlayerBySlot;
  host.ReportError = Quiet;
  host.HandleToInteger = HandleToInteger;
  return host;
}

inline void Install() {
  jass_host_t host = Host();
  jass_sethost(&host);
}

// Runs the first eight functions a script declares: called through
// `direct`, or started as script threads and run at once; a pending error
// is cleared after each.
template <typename Direct>
void RunEach(jass_state_t *state, bool threads, Direct direct) {
  int calls = 0;
  for (jass_function_t *f = state->functions; f && calls < 8; f = f->next, calls++) {
    if (f->isnative) continue;
    if (threads) {
      jass_context_t context = {};
      context.function = f;
      jass_startcoroutine(state, &context);
      jass_runevents(state);
    } else {
      direct(f, calls);
    }
    jass_rterror_clear(state);
  }
}

}  // namespace jass_fuzz
