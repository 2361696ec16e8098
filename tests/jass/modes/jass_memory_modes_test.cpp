// What a script can make the runtime keep: handles converted through the
// return bug and array elements, in every evaluator and through saves.
#include <gtest/gtest.h>

#include "jass/modes/jass_modes.h"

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

}  // namespace
