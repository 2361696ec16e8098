// A host for in-process runtime tests: a counting allocator (every test ends
// with no live block), captured errors, a few natives and players.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "jass.h"

namespace jass_test {

struct Recorded {
  std::vector<std::string> errors;
  std::vector<std::string> emitted;
  std::vector<int32_t> integers;
  std::vector<std::string> globals;
  uint32_t live_slots = 0;  // bit per live player slot; 0: no PlayerBySlot
  uint32_t now = 0;         // the host's clock
  std::vector<std::string> traces;  // "function word now wake" of every thread resume
  std::vector<std::string> ai;      // "function word" of the AI trace
  std::map<void *, uint32_t> ids;   // host objects the codec knows, and their ids
  std::set<void *> stale;           // timers whose threads may no longer run
};

extern Recorded recorded;
extern uint64_t live_blocks;
extern int players[28];

// Installs the host: natives Emit (prints any value into recorded.emitted),
// Ints (records integers), SwapMask/SwapRaw/SwapResult (rawcode swaps), plus
// the rows given; when the last of them has no name it is the table's end
// row, with the function it holds.
void InstallHost(const std::vector<jass_native_t> &extra = {}, bool player_by_slot = false,
                 bool handle_ids = true);
std::string Describe(const jass_value_t *value);

class JassTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  bool Load(const std::string &text, uint32_t mode = 0);
  // Calls a function with no arguments; returns its results described.
  std::vector<std::string> Call(const char *name);
  std::string Error() const { return jass_rterror_message(state); }
  jass_state_t *state = nullptr;
};

std::vector<std::string> Lex(const std::string &text, bool strip_quotes = false);
// The same over a text that stays where it is.
std::vector<std::string> LexInPlace(char *text, bool strip_quotes = false);
std::string DumpTree(const jass_token_t *list);
jass_token_t *Parse(const std::string &text, bool *error);

}  // namespace jass_test
