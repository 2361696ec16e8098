// A thread loop's call statements of functions that test or call other
// script functions, in every evaluator and through saves: returns from
// inside them, boolean globals they set, string parameters, errors, the
// work limit and the thread's deepest frame.
#include <gtest/gtest.h>

#include "jass/modes/jass_modes.h"

using jass_modes::Main;
using jass_modes::SAVED_ACROSS;
using jass_modes::SAVED_EACH_FRAME;
using jass_modes::THREAD;

extern uint64_t jass_thread_tests_in_place;  // the runtime's own counts (jdo_prep.h)
extern uint64_t jass_thread_quiet_calls;

namespace {

const std::string kGlobals =
    "integer n = 0\ninteger m = 0\nboolean red = true\nboolean green = false\nboolean amber = false\n"
    "boolean walk = false\nstring t = \"\"\n";

// A light stepped by flags, returning early where a test of another says
// so; recursion through call statements; one failing where the function it
// tests says so; recursion carrying a string; one that prints where it
// tests another, one that prints and calls another; one that only counts
// (it calls and tests nothing).
const std::string kProcs =
    "function IsZero takes integer x returns boolean\nreturn x == 0\nendfunction\n"
    "function ShouldChange takes integer x returns boolean\n"
    "return x - x / 5 * 5 == 0 or (green and x - x / 3 * 3 == 0)\nendfunction\n"
    "function StepLight takes integer x returns nothing\nif not ShouldChange(x) then\nreturn\nendif\n"
    "if red then\nset red = false\nset green = true\nelseif green then\nset green = false\nset amber = true\n"
    "else\nset amber = false\nset red = true\nendif\nset walk = red and not walk\nset n = n + 1\nendfunction\n"
    "function IsStop takes integer x returns boolean\nreturn red or ShouldChange(x + 1)\nendfunction\n"
    "function Deep takes integer d returns nothing\nif IsZero(d) then\nset m = m + 1\nreturn\nendif\n"
    "call Deep(d - 1)\nendfunction\n"
    "function Fails takes integer d returns nothing\nif IsZero(d) then\nset m = 10 / d\nendif\nset n = n + 1\n"
    "endfunction\n"
    "function Marks takes string w, integer d returns nothing\nif IsZero(d) then\nset t = t + w\nreturn\nendif\n"
    "call Marks(w, d - 1)\nendfunction\n"
    "function Shout takes integer d returns nothing\nif IsZero(d - 2) then\ncall Print(\"shout\", d)\nendif\n"
    "endfunction\n"
    "function Bump takes integer d returns nothing\nset n = n + d\nendfunction\n"
    "function Say takes integer d returns nothing\ncall Print(\"say\", d)\ncall Deep(d)\nendfunction\n";

const std::string kShown = "call Print(n, m, red, green, amber, walk, t)\n";

// main's loop of `last` passes running `statements` (of i).
std::string Looped(const std::string &statements, int last = 4, const std::string &locals = "") {
  return Main(kGlobals,
              locals + "local integer i = 0\nloop\nset i = i + 1\n" + statements + "exitwhen i == " +
                  std::to_string(last) + "\nendloop\n" + kShown,
              kProcs);
}

// The same loop in a timer's callback (Tick starts a thread of it as a
// timer's expiry does).
std::string Ticked(const std::string &statements) {
  return Main(kGlobals, "call Tick(function Ticked)\n",
              kProcs + "function Ticked takes nothing returns nothing\nlocal integer i = 0\nloop\nset i = i + 1\n" +
                  statements + "exitwhen i == 4\nendloop\n" + kShown + "endfunction\n");
}

// The loop in a function called `depth` calls down the thread.
std::string Deepest(const std::string &statements, int depth) {
  return Main(kGlobals, "call Down(" + std::to_string(depth - 1) + ")\n",
              kProcs + "function Looped takes nothing returns nothing\nlocal integer i = 0\nloop\nset i = i + 1\n" +
                  statements + "exitwhen i == 4\nendloop\n" + kShown + "endfunction\n" +
                  "function Down takes integer d returns nothing\nif d > 1 then\ncall Down(d - 1)\nelse\n"
                  "call Looped()\nendif\nendfunction\n");
}

// Nested loops to the work limit, after `burn` passes of a loop that calls
// nothing, calling `statements` (of k).
std::string Limited(const std::string &statements, int burn) {
  return jass_modes::Limited(kGlobals, burn, statements, kProcs, "k, n, m, red, walk");
}

JASS_MODES_TEST_EACH_EVALUATOR(JassLoopCalls, ALoopsCallOfAFunctionTestingOthersAgreesEverywhere) {
  const std::vector<jass_modes::Way> &threads = jass_modes::kThreadWays;
  const std::vector<jass_modes::Way> &unsaved = jass_modes::kUnsavedWays;
  const std::vector<jass_modes::Way> every = jass_modes::kEveryWay;
  const std::string &overflow = jass_modes::kStackOverflow;
  const std::string by_zero = "error: integer division by zero\n";
  auto ran_long = jass_modes::RanLong;
  const std::string light = "call StepLight(k)\n", deep = "call Deep(k - k / 4 * 4)\n";
  jass_modes::ExpectEverywhere({
      {"a light returning early, stepped by flags", Looped("call StepLight(i)\n", 40),
       "12 0 true false false true \n", every},
      {"called and tested", Looped("call StepLight(i)\nif IsStop(i) then\nset m = m + 1\nendif\n", 40),
       "12 28 true false false true \n", every},
      {"recursion through call statements", Looped("call Deep(i * 3)\n"), "0 4 true false false false \n", every},
      {"a string parameter", Looped("call Marks(\"ab\", i)\n"), "0 0 true false false false abababab\n", every},
      {"a string local's copy", Looped("call Marks(w, i)\n", 4, "local string w = \"xyz\"\n"),
       "0 0 true false false false xyzxyzxyzxyz\n", every},
      {"failing in the function it tests", Looped("call Fails(3 - i)\n"), by_zero, every},
      {"an argument that fails", Looped("call Deep(10 / (2 - i))\n"), by_zero, every},
      {"waits between", Looped("call Deep(i)\ncall Wait(0.1)\ncall StepLight(i)\n", 6),
       "2 6 false false true false \n", threads},
      {"beside one that prints and one that only counts", Looped("call Shout(i)\ncall Deep(i)\ncall Bump(i)\n"),
       "shout 2\n10 4 true false false false \n", every},
      {"in a timer's callback", Ticked("call StepLight(i * 5)\ncall Marks(\"c\", i)\n"),
       "4 0 false true false false cccc\n", threads},
      // The callee's own test needs a frame more than its call.
      {"one call short of a thread's deepest", Deepest("call Deep(0)\n", 253), "0 4 true false false false \n",
       threads},
      {"at a thread's deepest", Deepest("call Deep(0)\n", 254), overflow, threads},
      {"past a thread's deepest", Deepest("call Deep(0)\n", 255), overflow, threads},
      // The interpreter finds a call frame too many before it computes the
      // arguments.
      {"a failing argument one call short of a thread's deepest", Deepest("call Deep(10 / (i - 1))\n", 253), by_zero,
       threads},
      {"a failing argument at a thread's deepest", Deepest("call Deep(10 / (i - 1))\n", 254), by_zero, threads},
      {"a failing argument past a thread's deepest", Deepest("call Deep(10 / (i - 1))\n", 255), overflow, threads},
      {"a string one call short of a thread's deepest", Deepest("call Marks(\"s\", 0)\n", 253),
       "0 0 true false false false ssss\n", threads},
      {"a string at a thread's deepest", Deepest("call Marks(\"s\", 0)\n", 254), overflow, threads},
      {"a string past a thread's deepest", Deepest("call Marks(\"s\", 0)\n", 255), overflow, threads},
      {"a string and a failing argument at a thread's deepest", Deepest("call Marks(\"s\", 10 / (i - 1))\n", 254),
       by_zero, threads},
      {"a string and a failing argument past a thread's deepest",
       Deepest("call Marks(\"s\", 10 / (i - 1))\n", 255), overflow, threads},
      // The limit striking in the function called, in the one it tests,
      // and in the loop after the call.
      {"to the work limit", Limited(light, 0), ran_long("StepLight") + "525210 157562 0 true false\n", unsaved},
      {"to the work limit, a pass on", Limited(light, 1), ran_long("StepLight") + "525210 157562 0 false false\n",
       unsaved},
      {"to the work limit, two passes on", Limited(light, 2),
       ran_long("ShouldChange") + "525210 157562 0 false false\n", unsaved},
      {"to the work limit, three passes on", Limited(light, 3), ran_long("main") + "525210 157562 0 false false\n",
       unsaved},
      {"to the work limit, in recursion", Limited(deep, 0), ran_long("Deep") + "391543 0 391542 true false\n",
       unsaved},
      {"to the work limit, in recursion, a pass on", Limited(deep, 1),
       ran_long("main") + "391543 0 391542 true false\n", unsaved},
  }, {evaluator});
}

// Which evaluator took them shows only in the runtime's counts: in flat
// code a loop's call statement of a function whose code tests or calls
// script functions runs in place of its frame, as the loop's tests of such
// functions do; one that calls and tests nothing still runs as a quiet
// call, one that prints in the thread's frames.
TEST(JassLoopCalls, ALoopsCallOfAFunctionTestingOthersRunsInPlaceOfItsFrame) {
  struct Run {
    const char *name;
    std::string script;
    unsigned in_place, quiet;
  };
  const Run runs[] = {
      {"a light returning early", Looped("call StepLight(i)\n", 10), 10, 0},
      {"recursion through call statements", Looped("call Deep(i)\n"), 4, 0},
      {"a string parameter", Looped("call Marks(\"ab\", i)\n"), 4, 0},
      {"in a timer's callback", Ticked("call StepLight(i)\n"), 4, 0},
      {"one that only counts", Looped("call Bump(i)\n"), 0, 4},
      {"one that prints", Looped("call Say(i)\n"), 0, 4},  // (its own call of Deep quiet)
  };
  for (const Run &run : runs) {
    SCOPED_TRACE(run.name);
    const std::vector<std::vector<uint64_t>> flat_only = {{run.in_place, run.quiet}, {0, 0}, {0, 0}};
    EXPECT_EQ(jass_modes::Risen(run.script, {&jass_thread_tests_in_place, &jass_thread_quiet_calls}), flat_only);
  }
}

}  // namespace
