// Functions whose bodies call script functions in call statements (themselves
// too), from a thread's loop, its own statements, a timer's callback and
// ExecuteFunc, in every evaluator and through saves.
#include <gtest/gtest.h>

#include "jass/modes/jass_modes.h"

using jass_modes::CALLED;
using jass_modes::Main;
using jass_modes::SAVED_ACROSS;
using jass_modes::SAVED_EACH_FRAME;
using jass_modes::THREAD;

extern uint64_t jass_thread_quiet_calls;  // the runtime's own counts (jdo_prep.h)
extern uint64_t jass_thread_tests_in_place;

namespace {

const std::string kGlobals = "integer moves = 0\ninteger sum = 0\ninteger m = 0\nreal r = 0\nstring t = \"\"\n";

// The towers of Hanoi; recursion at a block's end that falls through; one
// calling another that returns early and loops; answers dropped; a string
// parameter; reals and booleans; one that tests another as it calls
// itself; two that call each other; one that prints; one whose debug
// statement only a plain call runs; recursion to a given depth, after many
// calls that returned, one whose last arguments divide by zero, and one
// that fails at its bottom.
const std::string kProcs =
    "function Hanoi takes integer n, integer from, integer to, integer via returns nothing\nif n == 0 then\nreturn\n"
    "endif\ncall Hanoi(n - 1, from, via, to)\nset moves = moves + 1\nset sum = sum + from * 3 + to\n"
    "call Hanoi(n - 1, via, to, from)\nendfunction\n"
    "function Count takes integer d returns nothing\nif d > 0 then\nset moves = moves + 1\ncall Count(d - 1)\nendif\n"
    "endfunction\n"
    "function Inner takes integer x returns nothing\nlocal integer j = 0\nif x > 6 then\nreturn\nendif\nloop\n"
    "exitwhen j == x\nset j = j + 1\nset sum = sum + j\nendloop\nendfunction\n"
    "function Outer takes integer x returns nothing\ncall Inner(x)\ncall Inner(x + 3)\nset moves = moves + 1\n"
    "endfunction\n"
    "function Total takes integer d returns integer\nif d == 0 then\nreturn 0\nendif\ncall Total(d - 1)\n"
    "set sum = sum + d\nreturn sum\nendfunction\n"
    "function Tag takes string w, integer d returns nothing\nif d > 0 then\ncall Tag(w, d - 1)\nset t = t + w\nendif\n"
    "endfunction\n"
    "function Halve takes real x, boolean b returns nothing\nif x > 1.0 then\ncall Halve(x / 2.0, not b)\nendif\n"
    "if b then\nset r = r + x\nendif\nendfunction\n"
    "function Odd takes integer x returns boolean\nreturn x - x / 2 * 2 == 1\nendfunction\n"
    "function Walk takes integer d returns nothing\nif d == 0 then\nreturn\nelseif Odd(d) then\nset moves = moves + 1\n"
    "endif\ncall Walk(d - 1)\nendfunction\n"
    "function Ping takes integer d returns nothing\nset moves = moves + 1\nif d > 0 then\ncall Pong(d - 1)\nendif\n"
    "endfunction\n"
    "function Pong takes integer d returns nothing\nset sum = sum + 1\nif d > 0 then\ncall Ping(d - 1)\nendif\n"
    "endfunction\n"
    "function Loud takes integer d returns nothing\nif d > 0 then\ncall Loud(d - 1)\nendif\nif d == 2 then\n"
    "call Print(\"loud\", d)\nendif\nendfunction\n"
    "function Noisy takes integer d returns nothing\ndebug call Print(\"debug\", d)\nif d > 0 then\ncall Noisy(d - 1)\n"
    "endif\nendfunction\n"
    "function Down takes integer d returns nothing\nif d == 0 then\nset m = m + 1\nreturn\nendif\ncall Down(d - 1)\n"
    "endfunction\n"
    "function Spread takes integer d returns nothing\nlocal integer j = 0\nloop\nexitwhen j == 300\nset j = j + 1\n"
    "call Count(1)\nendloop\ncall Down(d)\nendfunction\n"
    "function Drop takes integer d, integer q returns nothing\nif d == 0 then\nset m = m + q\nreturn\nendif\n"
    "call Drop(d - 1, 100 / (d - 1))\nendfunction\n"
    "function Sinks takes integer d returns nothing\nif d == 0 then\nset m = 10 / d\nendif\nset moves = moves + 1\n"
    "call Sinks(d - 1)\nendfunction\n";

// What the functions left.
const std::string kShown = "call Print(moves, sum, m, r, t)\n";

// A loop makes a function prepared code from its first call (a thread's
// statements run as flat code only in prepared functions).
const std::string kPrepared = "loop\nexitwhen true\nendloop\n";

// main's loop of four passes calling `calls` (of i), then what they left.
std::string Looped(const std::string &calls, const std::string &locals = "") {
  return Main(kGlobals, locals + "local integer i = 0\nloop\nset i = i + 1\n" + calls + "exitwhen i == 4\nendloop\n" + kShown,
              kProcs);
}

// main calling `calls` in its own statements, outside any loop.
std::string Plain(const std::string &calls) { return Main(kGlobals, kPrepared + calls + kShown, kProcs); }

// A timer's callback (Tick starts a thread of it as a timer's expiry
// does) calling `calls`.
std::string Ticked(const std::string &calls) {
  return Main(kGlobals, "call Tick(function Ticked)\n",
              kProcs + "function Ticked takes nothing returns nothing\nlocal integer i = 3\n" + kPrepared + calls + kShown +
                  "endfunction\n");
}

// ExecuteFunc running a function that calls `calls`, as Ticked.
std::string Executed(const std::string &calls) {
  return Main(kGlobals, "call ExecuteFunc(\"Run\")\n",
              kProcs + "function Run takes nothing returns nothing\nlocal integer i = 3\n" + kPrepared + calls + kShown +
                  "endfunction\n");
}

// Nested loops to the work limit, after `burn` passes of a loop that calls
// nothing, calling `calls` (of k).
std::string Limited(const std::string &calls, int burn) {
  return jass_modes::Limited(kGlobals, burn, calls, kProcs, "k, moves, sum");
}

JASS_MODES_TEST_EACH_EVALUATOR(JassFramedCalls, ACallStatementInAFramedFunctionAgreesEverywhere) {
  const std::vector<jass_modes::Way> &threads = jass_modes::kThreadWays;
  const std::vector<jass_modes::Way> &unsaved = jass_modes::kUnsavedWays;
  const std::string &overflow = jass_modes::kStackOverflow;
  auto ran_long = jass_modes::RanLong;
  std::string noisy;  // each pass prints its calls' debug statements
  for (int pass = 0; pass < 4; pass++) noisy += "debug 2\ndebug 1\ndebug 0\n";
  jass_modes::ExpectEverywhere({
      {"the towers of Hanoi, from a loop", Looped("call Hanoi(i + 3, 1, 3, 2)\n"), "236 1844 0 0 \n", jass_modes::kEveryWay},
      {"the towers of Hanoi, outside a loop", Plain("call Hanoi(9, 1, 3, 2)\ncall Hanoi(3, 2, 1, 3)\n"), "518 4127 0 0 \n",
       jass_modes::kEveryWay},
      {"the towers of Hanoi, in a timer's callback", Ticked("call Hanoi(i + 5, 1, 3, 2)\n"), "255 2024 0 0 \n", threads},
      {"the towers of Hanoi, through ExecuteFunc", Executed("call Hanoi(i + 5, 1, 3, 2)\n"), "255 2024 0 0 \n", threads},
      {"at a block's end that falls through", Looped("call Count(i * 5)\n"), "50 0 0 0 \n", jass_modes::kEveryWay},
      {"another that returns early and loops", Looped("call Outer(i)\n"), "4 66 0 0 \n", jass_modes::kEveryWay},
      {"answers dropped", Looped("call Total(i + 2)\n"), "0 52 0 0 \n", jass_modes::kEveryWay},
      {"a string parameter", Looped("call Tag(\"ab\", i)\n"), "0 0 0 0 abababababababababab\n", jass_modes::kEveryWay},
      {"a string local's copy", Looped("call Tag(w, i)\n", "local string w = \"xyz\"\n"), "0 0 0 0 xyzxyzxyzxyzxyzxyzxyzxyzxyzxyz\n", jass_modes::kEveryWay},
      {"reals and booleans", Looped("call Halve(i * 5.0, i > 2)\n"), "0 0 0 55.3125 \n", jass_modes::kEveryWay},
      {"a test of another, calling itself", Looped("call Walk(i * 7)\n"), "36 0 0 0 \n", jass_modes::kEveryWay},
      {"two that call each other", Looped("call Ping(i * 3)\n"), "18 16 0 0 \n", jass_modes::kEveryWay},
      {"one that prints", Looped("call Loud(i)\n"), "loud 2\nloud 2\nloud 2\n0 0 0 0 \n", jass_modes::kEveryWay},
      {"a debug statement, in a thread", Looped("call Noisy(i)\n"), "0 0 0 0 \n", threads},
      {"a debug statement, in a call", Looped("call Noisy(2)\n"), noisy + "0 0 0 0 \n", {CALLED}},
      {"with waits between",
       Looped("call Hanoi(i, 1, 3, 2)\nif i == 2 then\ncall Wait(0.1)\nendif\ncall Count(i)\n"), "36 188 0 0 \n", threads},
      {"one that fails at its bottom", Looped("call Sinks(i + 2)\n"), "error: integer division by zero\n", jass_modes::kEveryWay},
      {"one call short of a thread's deepest, from a loop", Looped("call Down(253 + i / 4)\n"), "0 0 4 0 \n", unsaved},
      {"at a thread's deepest, from a loop", Looped("call Down(254 + i / 4)\n"), overflow, unsaved},
      {"one call short of a thread's deepest, outside a loop", Plain("call Down(254)\n"), "0 0 1 0 \n", unsaved},
      {"at a thread's deepest, outside a loop", Plain("call Down(255)\n"), overflow, unsaved},
      {"at a thread's deepest, in a timer's callback", Ticked("call Down(255)\n"), overflow, unsaved},
      {"one call short of a thread's deepest, after many returns", Plain("call Spread(253)\n"), "300 0 1 0 \n", unsaved},
      {"at a thread's deepest, after many returns", Plain("call Spread(254)\n"), overflow, unsaved},
      // The interpreter finds a call frame too many before it computes the
      // arguments.
      {"arguments that fail, one call short of a thread's deepest", Plain("call Drop(254, 1)\n"), "error: integer division by zero\n", unsaved},
      {"arguments that fail, at a thread's deepest", Plain("call Drop(255, 1)\n"), overflow, unsaved},
      {"to the work limit", Limited("call Hanoi(3, 1, 3, 2)\n", 0), ran_long("Hanoi") + "72707 508942 3635300\n", unsaved},
      // The step after a call's return is the caller's, named so.
      {"to the work limit, after a return", Limited("call Hanoi(3, 1, 3, 2)\n", 1), ran_long("main") + "72707 508942 3635300\n",
       unsaved},
      {"to the work limit, in another", Limited("call Outer(k - k / 8 * 8)\n", 0), ran_long("Inner") + "171924 171923 2320986\n",
       unsaved},
      {"to the work limit, after another's return", Limited("call Outer(k - k / 8 * 8)\n", 1),
       ran_long("Outer") + "171924 171923 2320986\n", unsaved},
      {"to the work limit, after two returns", Limited("call Outer(k - k / 8 * 8)\n", 9), ran_long("main") + "171924 171923 2320976\n", unsaved},
      {"to the work limit, in a call", Limited("call Hanoi(3, 1, 3, 2)\n", 0), ran_long("Hanoi") + "70649 494542 3532444\n",
       {CALLED}},
  }, {evaluator});
}

// Which evaluator took the calls shows only in the runtime's counts: in flat
// code, a thread's call statement of a function that reaches no native,
// in its loop or its own statements, runs as that function's flat code,
// whose own call statements run in place of their frames; in a loop, the
// call of such a function (which calls or tests script functions itself)
// runs in place of its frame too, counted as the loop's tests are; any
// other runs in the thread's frames.
TEST(JassFramedCalls, CallsOfFunctionsReachingNoNativeRunAsFlatCode) {
  struct Calls {
    const char *name;
    std::string script;
    unsigned quiet, in_place;
  };
  const Calls runs[] = {
      {"a loop's", Looped("call Hanoi(i, 1, 3, 2)\n"), 0, 4},
      {"a loop's, of two", Looped("call Count(i)\ncall Outer(i)\n"), 0, 8},
      {"outside a loop", Plain("call Hanoi(5, 1, 3, 2)\ncall Total(3)\n"), 2, 0},
      {"in a timer's callback", Ticked("call Walk(9)\n"), 1, 0},
      {"through ExecuteFunc", Executed("call Tag(\"ab\", 3)\n"), 1, 0},
      {"of two that call each other", Looped("call Ping(i)\n"), 0, 4},
      {"of one that prints", Looped("call Loud(i)\n"), 0, 0},
      {"of one with a debug statement", Looped("call Noisy(i)\n"), 0, 0},
  };
  for (const Calls &run : runs) {
    for (int evaluator : {0, 1, 2}) {
      SCOPED_TRACE(std::string(run.name) + ", evaluator " + std::to_string(evaluator));
      uint64_t quiet = jass_thread_quiet_calls, in_place = jass_thread_tests_in_place;
      std::string out = jass_modes::Run(run.script, evaluator, THREAD);
      EXPECT_EQ(out.find("error"), std::string::npos) << out;
      EXPECT_EQ(jass_thread_quiet_calls - quiet, evaluator == 0 ? run.quiet : 0u);
      EXPECT_EQ(jass_thread_tests_in_place - in_place, evaluator == 0 ? run.in_place : 0u);
    }
  }
}

}  // namespace
