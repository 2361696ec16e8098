// What a script can make the runtime keep: handles converted through the
// return bug, array elements and its own parsed and prepared forms, in every
// evaluator and through saves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jass.h"
#include "jass/modes/jass_modes.h"

// The runtime's own: its bound on what a state's scripts become once loaded
// (JASS_LOADED_LIMIT, lowered here), and what they hold (jdo_prep.h).
extern uint64_t jass_loaded_limit;
uint64_t jass_program_bytes(jass_state_t *root);
uint64_t jass_prep_bytes(jass_state_t *root);

using jass_modes::CALLED;
using jass_modes::Case;
using jass_modes::SAVED_EACH_FRAME;
using jass_modes::THREAD;

namespace {

const char kConvert[] =
    "type location extends handle\n"
    "function H2I takes handle h returns integer\nreturn h\nreturn 0\nendfunction\n"
    "function I2L takes integer i returns location\nreturn i\nreturn null\nendfunction\n"
    // Makes, converts and removes n locations; converts one kept alive. The
    // 2,000 removed ones would stay (three blocks each) if the table held them.
    "function Cycle takes integer n returns integer\nlocal integer i = 0\nlocal location l\nloop\nexitwhen i == n\n"
    "set l = Location()\ncall H2I(l)\ncall RemoveLocation(l)\nset i = i + 1\nendloop\nreturn H2I(kept)\nendfunction\n";

TEST(JassMemory, ARemovedHandleIsForgottenByTheReturnBug) {
  jass_modes::ExpectEverywhere({
      {"create, convert and remove, frame after frame",
       std::string("globals\nlocation kept = null\nendglobals\n") + kConvert +
           "function main takes nothing returns nothing\nlocal integer k = 0\nlocal integer before\n"
           "local integer id\nset kept = Location()\nset id = Cycle(100)\ncall Wait(0.1)\nset before = LiveBlocks()\n"
           "loop\nexitwhen k == 20\nset id = Cycle(100)\ncall Wait(0.1)\nset k = k + 1\nendloop\n"
           "call Print(LiveBlocks() - before < 50, I2L(id) == kept)\nendfunction\n",
       "true true\n", {CALLED, THREAD}},
  });
}

// A recursion on strings holds a few short ones a level (parameters, and
// in flat code the values its tests compared) and gives them all back as it
// returns; the next descent takes those blocks again rather than the host's
// new ones (a few other blocks may come and go meanwhile).
TEST(JassMemory, ARecursionOnStringsTakesItsBlocksAgainInItsNextDescent) {
  const std::string rec =
      "function Rec takes string s, integer d returns integer\nif d == 0 then\nset bottom = LiveBlocks()\n"
      "return 0\nendif\nif SubString(s, 0, 1) == \"a\" or SubString(s, 0, 1) == \"c\" then\n"
      "return 1 + Rec(SubString(s, 1, d), d - 1)\nendif\nreturn Rec(SubString(s, 1, d), d - 1)\nendfunction\n";
  jass_modes::ExpectEverywhere({
      {"two descents of 40", std::string("globals\ninteger bottom = 0\nendglobals\n") + rec +
           "function main takes nothing returns nothing\n"
           "local string w = \"abcdabcdabcdabcdabcdabcdabcdabcdabcdabcd\"\nlocal integer between\nlocal integer k\n"
           "loop\nexitwhen true\nendloop\nset k = Rec(w, 40)\n"
           "set between = LiveBlocks()\nset k = k + Rec(w, 40)\ncall Print(k, bottom - between < 5)\nendfunction\n",
       "40 true\n", {CALLED, THREAD}},
      // Texts of every small block's size and past it (up to 59 bytes), each
      // as long as the level says, their blocks taken again as well.
      {"two descents of 60, each text its length",
       std::string("globals\ninteger bottom = 0\ninteger bad = 0\nendglobals\n") +
           "function Rec takes string s, integer d returns integer\nif StringLength(s) != d then\nset bad = bad + 1\n"
           "endif\nif d == 0 then\nset bottom = LiveBlocks()\nreturn 0\nendif\n"
           "if SubString(s, 0, 1) == \"a\" or SubString(s, 0, 1) == \"c\" then\n"
           "return 1 + Rec(SubString(s, 1, d), d - 1)\nendif\nreturn Rec(SubString(s, 1, d), d - 1)\nendfunction\n"
           "function main takes nothing returns nothing\nlocal string w = \"abcd\"\nlocal integer between\n"
           "local integer k\nset w = w + w + w + w + w\nset w = w + w + w\nset k = Rec(w, 60)\n"
           "set between = LiveBlocks()\nset k = k + Rec(w, 60)\n"
           "call Print(k, bad, bottom - between < 5, SubString(w, 3, 59) == SubString(w + \"x\", 3, 59))\n"
           "endfunction\n",
       "60 0 true true\n", {CALLED, THREAD}},
  });
}

TEST(JassMemory, ArrayIndexesAreBounded) {
  std::string globals = "globals\ninteger array a\nstring array s\nendglobals\n";
  auto error = [](const char *index, const char *name) {
    return std::string("error: array index ") + index + " of " + name + " is outside 0 to 262143 in main\n";
  };
  jass_modes::ExpectEverywhere({
      {"the last index", globals + "function main takes nothing returns nothing\nset a[262143] = 4\n"
                                   "call Print(a[262143], a[0])\nendfunction\n",
       "4 0\n"},
      {"assigning at -1", globals + "function main takes nothing returns nothing\nset a[-1] = 4\ncall Print(1)\n"
                                    "endfunction\n",
       error("-1", "a")},
      {"assigning at the bound", globals + "function main takes nothing returns nothing\nset s[262144] = \"x\"\n"
                                           "endfunction\n",
       error("262144", "s")},
      {"reading far past it", globals + "function main takes nothing returns nothing\ncall Print(a[2147483647])\n"
                                        "endfunction\n",
       error("2147483647", "a")},
      {"a local array in a thread", "function main takes nothing returns nothing\nlocal integer array b\n"
                                    "call Wait(0.1)\nset b[8192] = 1\nset b[300000] = 2\nendfunction\n",
       error("300000", "b"), {THREAD, SAVED_EACH_FRAME}},
  });
}

// A body of n assignments, each of four tokens: about 350 bytes parsed and
// more prepared.
std::string Assignments(int n) {
  std::string body;
  for (int i = 0; i < n; i++) body += "set x = x + 1\n";
  return jass_modes::Main("integer x = 0\n", body + "call Print(x)\n");
}

TEST(JassMemory, WhatScriptsBecomeOnceLoadedIsBounded) {
  uint64_t saved = jass_loaded_limit;
  jass_loaded_limit = 5u << 20;
  jass_modes::Run("function main takes nothing returns nothing\nendfunction\n", 0, CALLED);  // the host
  // Past the bound a script does not load, and what it took goes back.
  std::string big = Assignments(40000);
  std::vector<char> text(big.begin(), big.end());
  text.push_back(0);
  unsigned long long before = jass_modes::live_blocks;
  jass_state_t *state = jass_newstate();
  testing::internal::CaptureStderr();
  EXPECT_EQ(jass_dobuffer(state, text.data()), 0);
  std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("script too large once loaded at line "), std::string::npos) << told;
  EXPECT_STREQ(jass_rterror_message(state), "script too large once loaded (its parsed form passes 5 MiB)");
  EXPECT_EQ(jass_program_bytes(state), 0u);
  jass_close(state);
  EXPECT_EQ(jass_modes::live_blocks, before);
  // A script that fits, and whose main would not fit among the prepared
  // functions beside it, runs all the same in every evaluator.
  std::string fits = Assignments(10000);
  jass_modes::ExpectEverywhere({{"a function run unprepared", fits, "10000\n"}});
  text.assign(fits.begin(), fits.end());
  text.push_back(0);
  state = jass_newstate();
  ASSERT_EQ(jass_dobuffer(state, text.data()), 1);
  jass_callbyname(state, "main", 0);
  EXPECT_GT(jass_program_bytes(state), 2u << 20);
  EXPECT_LE(jass_program_bytes(state) + jass_prep_bytes(state), jass_loaded_limit);
  jass_close(state);
  jass_loaded_limit = saved;
}

// A large program's first chunk is taken for what its text leads to expect;
// one that becomes far more (a dense body) grows past it, and one whose
// expected chunk would pass the bound is loaded from small chunks, refused
// where the bound falls as before.
TEST(JassMemory, AProgramLargerThanItsTextLetExpectLoadsWhole) {
  jass_modes::ExpectEverywhere({{"a dense body past its first chunk", Assignments(30000), "30000\n"}});
  uint64_t saved = jass_loaded_limit;
  jass_modes::Run("function main takes nothing returns nothing\nendfunction\n", 0, CALLED);  // the host
  for (uint64_t limit : {64ull << 20, 3ull << 20}) {
    SCOPED_TRACE(limit);
    jass_loaded_limit = limit;
    std::string source = Assignments(30000);
    std::vector<char> text(source.begin(), source.end());
    text.push_back(0);
    jass_state_t *state = jass_newstate();
    testing::internal::CaptureStderr();
    int loaded = jass_dobuffer(state, text.data());
    std::string told = testing::internal::GetCapturedStderr();
    if (limit == 64ull << 20) {
      ASSERT_EQ(loaded, 1) << told;
      // What is held is what the tokens took, not far more.
      EXPECT_GT(jass_program_bytes(state), 8u << 20);
      EXPECT_LT(jass_program_bytes(state), 16u << 20);
    } else {
      EXPECT_EQ(loaded, 0);
      EXPECT_STREQ(jass_rterror_message(state), "script too large once loaded (its parsed form passes 3 MiB)");
      EXPECT_EQ(jass_program_bytes(state), 0u);
    }
    jass_close(state);
  }
  jass_loaded_limit = saved;
  // A text that becomes far less than it led to expect (blanks between few
  // tokens) is bounded by what it took, not by what was expected.
  std::string source = jass_modes::Main("integer x = 0\n", std::string(400000, ' ') + "\nset x = 1\ncall Print(x)\n");
  std::vector<char> text(source.begin(), source.end());
  text.push_back(0);
  jass_state_t *state = jass_newstate();
  ASSERT_EQ(jass_dobuffer(state, text.data()), 1);
  EXPECT_LT(jass_program_bytes(state), 256u << 10);
  jass_close(state);
}

// The records of a large program's functions (and their parameters) lie in
// the room its first chunk has left: declaring them asks the host for no
// block, the program runs in every evaluator, and closing gives all back.
TEST(JassMemory, ALargeProgramsRecordsTakeNoBlockOfTheirOwn) {
  std::string blanks(200000, ' ');  // text enough to expect a first chunk laid on huge pages
  std::string functions;
  for (int i = 0; i < 300; i++)
    functions += "function F" + std::to_string(i) + " takes integer a, real b returns integer\nreturn a + " +
                 std::to_string(i) + "\nendfunction\n";
  std::string program = "type widget extends handle\n" + blanks + "\n" + functions +
                        "function main takes nothing returns nothing\ncall Print(F7(1, 0.0) + F299(1, 0.0))\nendfunction\n";
  jass_modes::ExpectEverywhere({{"three hundred functions after a long blank", program, "308\n"}});
  jass_modes::Run("function main takes nothing returns nothing\nendfunction\n", 0, CALLED);  // the host
  auto blocks_taken = [](const std::string &source) {
    std::vector<char> text(source.begin(), source.end());
    text.push_back(0);
    unsigned long long before = jass_modes::live_blocks;
    jass_state_t *state = jass_newstate();
    unsigned long long made = jass_modes::live_blocks;
    EXPECT_EQ(jass_dobuffer(state, text.data()), 1);
    unsigned long long taken = jass_modes::live_blocks - made;
    jass_close(state);
    EXPECT_EQ(jass_modes::live_blocks, before);
    return taken;
  };
  // A program that declares nothing takes what any program does.
  EXPECT_EQ(blocks_taken(program), blocks_taken("type widget extends handle\n" + blanks + "\n"));
}

}  // namespace
