// Loading and running an arbitrary script: its globals' initialisers run at
// load, then main and every function it declares are called; an input of
// odd length starts them as script threads instead (the host has no clock
// and no waits, so each ends or fails in one pass), so each input costs one
// run per function either way. Runtime errors are fine; a crash, a hang or
// a block left after jass_close is not.
#include <cstdint>
#include <vector>

#include "fuzz/jass_fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool installed = (jass_fuzz::Install(), true);
  (void)installed;
  if (size > 4096) return 0;  // keeps each run short: loops may take 300001 passes
  std::vector<char> text(data, data + size);
  text.push_back(0);
  jass_fuzz::live_blocks = 0;
  jass_fuzz::Hush hush;
  jass_state_t *state = jass_newstate();
  jass_dobuffer(state, text.data());
  jass_rterror_clear(state);
  jass_fuzz::RunEach(state, size & 1, [state](jass_function_t *f, int) {
    jass_pushfunction(state, f);
    jass_pushinteger(state, 3);
    jass_pushstring(state, "s");
    jass_call(state, 2);
    while (jass_top(state) >= 0) jass_popboolean(state);
  });
  jass_close(state);
  if (jass_fuzz::live_blocks != 0) __builtin_trap();
  if (currentplayer) __builtin_trap();
  return 0;
}
