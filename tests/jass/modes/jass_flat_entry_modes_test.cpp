// A function with a loop called from outside prepared code (a statement of a
// thread's top call, the return of a function run as a tree, a native's
// argument, a callback the host makes) gives what the tree evaluator gives
// and costs what it charges, errors and limits included, where flat code
// takes the call and where it must refuse it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jass/modes/jass_modes.h"

using jass_modes::Case;
using jass_modes::kEveryWay;
using jass_modes::Main;

namespace {

// Count sums in a loop; Wrap only returns its call; Marks keeps a local
// array, which Peek reads; Twice joins strings; Cut divides by its argument; Tick is what the
// host calls back; Big a trigger's condition; Seen shows a native its call.
const char kFunctions[] =
    "function Count takes integer n returns integer\n"
    "local integer i = 0\nlocal integer s = 0\n"
    "loop\nexitwhen i >= n\nset s = s + i * 3 - (i / 7)\nset i = i + 1\nendloop\n"
    "return s\nendfunction\n"
    "function Wrap takes integer n returns integer\nreturn Count(n)\nendfunction\n"
    "function Marks takes integer n returns integer\n"
    "local integer array m\nlocal integer i = 0\nlocal integer s = 0\n"
    "loop\nexitwhen i >= n\nset m[i] = i * i\nset i = i + 1\nendloop\n"
    "loop\nexitwhen i <= 0\nset i = i - 1\nset s = s + m[i] - m[i / 2]\nendloop\n"
    "return s + m[n + 5]\nendfunction\n"
    "function Twice takes string s, integer n returns string\n"
    "local string r = \"\"\nlocal integer i = 0\n"
    "loop\nexitwhen i >= n\nset r = r + s\nset i = i + 1\nendloop\n"
    "return r\nendfunction\n"
    "function Cut takes integer d returns integer\n"
    "local integer i = 0\nlocal integer s = 0\n"
    "loop\nexitwhen i >= 5\nset s = s + 100 / (d - i)\nset i = i + 1\nendloop\n"
    "return s\nendfunction\n"
    "function Peek takes integer n returns integer\n"
    "local integer array m\nlocal integer i = 0\nlocal integer s = 0\n"
    "loop\nexitwhen i >= 3\nset s = s + m[n - i]\nset i = i + 1\nendloop\n"
    "return s\nendfunction\n"
    "function Seen takes integer n, integer k returns integer\n"
    "local integer i = 0\nloop\nexitwhen i >= n\nset k = Look(k, i)\nset i = i + 1\nendloop\nreturn k\nendfunction\n"
    "function Tick takes nothing returns integer\nreturn Count(30) + Wrap(4)\nendfunction\n"
    "function Big takes nothing returns boolean\nreturn Count(12) > 100\nendfunction\n";

std::string Script(const std::string &body, const std::string &extra = "") {
  return Main("integer g = 0\n", body, kFunctions + extra);
}

// Tally counts its inner passes in a global, which `after` prints: where the work
// limit struck.
const char kTally[] =
    "function Tally takes integer n returns integer\n"
    "local integer i = 0\nlocal integer j\n"
    "loop\nexitwhen i >= n\nset j = 0\nloop\nexitwhen j >= 1000\nset g = g + 1\nset j = j + 1\nendloop\n"
    "set i = i + 1\nendloop\n"
    "return i\nendfunction\n"
    "function WrapTally takes integer n returns integer\nreturn Tally(n)\nendfunction\n"
    "function after takes nothing returns nothing\ncall Print(g)\nendfunction\n";

TEST(JassFlatEntry, AFunctionWithALoopCalledFromOutsidePreparedCodeAgreesEverywhere) {
  jass_modes::ExpectEverywhere({
      {"a native's argument at the top", Script("call Print(Count(200))\n"), "56942\n", kEveryWay},
      {"a local's initial value", Script("local integer r = Count(90)\ncall Print(r, Count(0))\n"), "11481 0\n",
       kEveryWay},
      {"an assignment at the top", Script("set g = Count(45) - Count(44)\ncall Print(g)\n"), "126\n", kEveryWay},
      {"the return of a function run as a tree", Script("call Print(Wrap(77), Wrap(1))\n"), "8393 0\n",
       kEveryWay},
      {"a local array", Script("call Print(Marks(40), Marks(1))\n"), "15600 0\n", kEveryWay},
      {"strings in and out", Script("call Print(Twice(\"ab\", 3), StringLength(Twice(\"xyz\", 40)))\n"),
       "ababab 120\n", kEveryWay},
      {"a callback the host makes", Script("call Print(Again(\"Tick\", 7))\n"), "127307\n", kEveryWay},
      {"a trigger's condition", Script("call Print(Holds(function Big))\n"), "true\n", kEveryWay},
      {"between waits", Script("call Print(Count(20))\ncall Wait(0.1)\ncall Print(Wrap(21))\n"), "551\n609\n",
       kEveryWay},
      {"what a native inside it sees", Script("call Print(Seen(2, 5))\n"),
       "(none): handle 5 0 below null at 5 count 3\n(none): handle 6 1 below null at 5 count 3\n7\n", kEveryWay},
      {"a per-player argument",
       Script("if GetLocalPlayer() == Player(0) then\nset g = 10\nelse\nset g = 20\nendif\n"
              "call Print(Count(g))\n"),
       "132\n", kEveryWay},
  });
}

TEST(JassFlatEntry, ErrorsAndLimitsInsideItAreTheTreesOwn) {
  const std::string limit = "error: script ran too long in Tally; thread ended\n";
  // Many calls before the limit, each from a statement of its own: what
  // each is charged moves where the limit strikes.
  std::string calls;
  for (int i = 0; i < 150; i++) calls += "set g = g + Count(" + std::to_string(i % 4) + ") + Wrap(2)\n";
  jass_modes::ExpectEverywhere({
      {"a division by zero inside it", Script("call Print(Cut(7))\ncall Print(Cut(3))\ncall Print(1)\n"),
       "108\nerror: integer division by zero\n", kEveryWay},
      {"an index outside a local array", Script("call Print(Peek(2))\ncall Print(Peek(1))\n"),
       "0\nerror: array index -1 of m is outside 0 to 262143 in Peek\n", kEveryWay},
      {"the work limit inside it", Script("call Print(Tally(9000000))\ncall Print(1)\n", kTally), limit + "1536452\n",
       {jass_modes::CALLED, jass_modes::THREAD}},
      {"the work limit after many calls", Script(calls + "call Print(g)\nset g = 0\ncall Print(Tally(9000000))\n", kTally),
       "894\n" + limit + "1535284\n", {jass_modes::CALLED, jass_modes::THREAD}},
      {"the work limit behind a return", Script("local integer r = WrapTally(9000000)\ncall Print(r)\n", kTally),
       limit + "1536451\n", {jass_modes::CALLED, jass_modes::THREAD}},
  });
}

}  // namespace
