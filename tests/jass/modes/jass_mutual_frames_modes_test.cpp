// Functions that test or call each other (two, three, a test one way and a
// call statement the other), from a thread's loop, its own statements and a
// timer's callback, in every evaluator and through saves.
#include <gtest/gtest.h>

#include "jass/modes/jass_modes.h"

using jass_modes::CALLED;
using jass_modes::Main;
using jass_modes::SAVED_ACROSS;
using jass_modes::SAVED_EACH_FRAME;
using jass_modes::THREAD;

extern uint64_t jass_thread_tests_in_place;  // the runtime's own counts (jdo_prep.h)
extern uint64_t jass_thread_quiet_calls;

namespace {

const std::string kGlobals = "integer n = 0\ninteger m = 0\ninteger calls = 0\n";

// Evenness by tests of each other; a cycle of three; a call statement one
// way and a test the other; a pair one of which prints, one of which waits
// (each tested from either side), one with a debug statement, one with
// a local array; a pair to a given depth (and one whose last arguments
// divide by zero); one that fails at the other's bottom.
const std::string kPairs =
    "function IsEven takes integer k returns boolean\nset calls = calls + 1\nif k == 0 then\nreturn true\nendif\n"
    "if IsOdd(k - 1) then\nreturn true\nendif\nreturn false\nendfunction\n"
    "function IsOdd takes integer k returns boolean\nif k == 0 then\nreturn false\nendif\n"
    "if not IsEven(k - 1) then\nreturn false\nendif\nreturn true\nendfunction\n"
    "function TriA takes integer k returns boolean\nif k < 1 then\nreturn true\nendif\n"
    "if TriB(k - 1) then\nreturn k > 4\nendif\nreturn false\nendfunction\n"
    "function TriB takes integer k returns boolean\nif k < 1 then\nreturn false\nelseif TriC(k - 1) then\n"
    "return true\nendif\nreturn k - k / 3 * 3 == 1\nendfunction\n"
    "function TriC takes integer k returns boolean\nif TriA(k / 2) then\nreturn k != 7\nendif\nreturn false\n"
    "endfunction\n"
    "function Hop takes integer k returns nothing\nset n = n + 1\nif k > 0 then\nif Skip(k - 1) then\nset m = m + 1\n"
    "endif\nendif\nendfunction\n"
    "function Skip takes integer k returns boolean\nif k == 0 then\nreturn true\nendif\ncall Hop(k - 1)\n"
    "return k - k / 2 * 2 == 0\nendfunction\n"
    "function LoudA takes integer k returns boolean\nif k < 1 then\nreturn true\nendif\nif LoudB(k - 1) then\n"
    "return false\nendif\nreturn true\nendfunction\n"
    "function LoudB takes integer k returns boolean\nif k == 3 then\ncall Print(\"loud\", k)\nendif\n"
    "if k < 1 then\nreturn false\nendif\nif LoudA(k - 1) then\nreturn true\nendif\nreturn false\nendfunction\n"
    "function SlowA takes integer k returns boolean\nif k < 1 then\nreturn Later(k) == 0\nendif\n"
    "if SlowB(k - 1) then\nreturn false\nendif\nreturn true\nendfunction\n"
    "function SlowB takes integer k returns boolean\nif k < 1 then\nreturn false\nendif\nif SlowA(k - 1) then\n"
    "return true\nendif\nreturn false\nendfunction\n"
    "function NoisyA takes integer k returns boolean\nif k < 1 then\nreturn true\nendif\nif NoisyB(k - 1) then\n"
    "return false\nendif\nreturn true\nendfunction\n"
    "function NoisyB takes integer k returns boolean\ndebug call Print(\"debug\", k)\nif k < 1 then\nreturn false\n"
    "endif\nif NoisyA(k - 1) then\nreturn true\nendif\nreturn false\nendfunction\n"
    "function HeldA takes integer k returns boolean\nif k < 1 then\nreturn true\nendif\nif HeldB(k - 1) then\n"
    "return false\nendif\nreturn true\nendfunction\n"
    "function HeldB takes integer k returns boolean\nlocal integer array a\nset a[k] = k\nif k < 1 then\n"
    "return false\nendif\nif HeldA(a[k] - 1) then\nreturn true\nendif\nreturn false\nendfunction\n"
    "function DownA takes integer k, integer q returns boolean\nif k == 0 then\nreturn q > 0\nendif\n"
    "if DownB(k - 1, q) then\nreturn true\nendif\nreturn false\nendfunction\n"
    "function DownB takes integer k, integer q returns boolean\nif k == 0 then\nreturn q > 0\nendif\n"
    "if DownA(k - 1, q) then\nreturn true\nendif\nreturn false\nendfunction\n"
    "function DropA takes integer k, integer q returns boolean\nif k == 0 then\nreturn q > 0\nendif\n"
    "if DropB(k - 1, 100 / (k - 1)) then\nreturn true\nendif\nreturn false\nendfunction\n"
    "function DropB takes integer k, integer q returns boolean\nif k == 0 then\nreturn q > 0\nendif\n"
    "if DropA(k - 1, 100 / (k - 1)) then\nreturn true\nendif\nreturn false\nendfunction\n"
    "function SinkA takes integer k returns boolean\nif k < 1 then\nreturn true\nendif\nif SinkB(k - 1) then\n"
    "return false\nendif\nreturn true\nendfunction\n"
    "function SinkB takes integer k returns boolean\nif k < 1 then\nreturn 10 / k > 0\nendif\nif SinkA(k - 1) then\n"
    "return true\nendif\nreturn false\nendfunction\n"
    "function CallA takes integer k returns nothing\nset n = n + k\nif k > 0 then\ncall CallB(k - 1)\nendif\n"
    "endfunction\n"
    "function CallB takes integer k returns nothing\nset m = m + 1\nif k > 0 then\ncall CallA(k - 1)\nendif\n"
    "endfunction\n"
    "function CallDown takes integer k returns nothing\nif k == 0 then\nset m = m + 1\nreturn\nendif\n"
    "call CallUp(k - 1)\nendfunction\n"
    "function CallUp takes integer k returns nothing\nif k == 0 then\nset m = m + 2\nreturn\nendif\n"
    "call CallDown(k - 1)\nendfunction\n";

// main's loop over 1 to `last`, counting where `test` (of i) holds, and
// where the elseif's `other` does.
std::string Counting(const std::string &test, const std::string &other, int last) {
  return Main(kGlobals,
              "local integer i = 0\nloop\nset i = i + 1\nif " + test + " then\nset n = n + 1\nelseif " + other +
                  " then\nset m = m + 1\nendif\nexitwhen i == " + std::to_string(last) +
                  "\nendloop\ncall Print(n, m, calls)\n",
              kPairs);
}

// main's loop of `last` passes running `statements` (of i).
std::string Looped(const std::string &statements, int last) {
  return Main(kGlobals,
              "local integer i = 0\nloop\nset i = i + 1\n" + statements + "exitwhen i == " + std::to_string(last) +
                  "\nendloop\ncall Print(n, m, calls)\n",
              kPairs);
}

// main running `statements` outside any loop (after one, so that it is
// prepared code).
std::string Plain(const std::string &statements) {
  return Main(kGlobals, "loop\nexitwhen true\nendloop\n" + statements + "call Print(n, m, calls)\n", kPairs);
}

// A timer's callback (Tick starts a thread of it as a timer's expiry does)
// running `statements`.
std::string Ticked(const std::string &statements) {
  return Main(kGlobals, "call Tick(function Ticked)\n",
              kPairs + "function Ticked takes nothing returns nothing\nlocal integer i = 0\n" + statements +
                  "call Print(n, m, calls)\nendfunction\n");
}

// Nested loops to the work limit, after `burn` passes of a loop that tests
// nothing, running `pass` (of k).
std::string Limited(const std::string &pass, int burn) {
  return jass_modes::Limited(kGlobals, burn, pass, kPairs, "k, n, m, calls");
}

TEST(JassMutualFrames, FunctionsTestingOrCallingEachOtherAgreeEverywhere) {
  const std::vector<jass_modes::Way> &threads = jass_modes::kThreadWays;
  const std::vector<jass_modes::Way> &unsaved = jass_modes::kUnsavedWays;
  const std::string &overflow = jass_modes::kStackOverflow;
  auto ran_long = jass_modes::RanLong;
  jass_modes::ExpectEverywhere({
      {"two testing each other", Counting("IsEven(i)", "IsOdd(i + 1)", 50), "25 0 1000\n", jass_modes::kEveryWay},
      {"the second one first", Counting("IsOdd(i)", "not IsEven(i + 2)", 40), "20 0 670\n", jass_modes::kEveryWay},
      {"a cycle of three", Counting("TriA(i)", "TriC(i * 2)", 80), "62 0 0\n", jass_modes::kEveryWay},
      {"a call one way, a test the other", Looped("call Hop(i * 3)\n", 12), "126 57 0\n", jass_modes::kEveryWay},
      {"one of them prints, tested from the other's side", Counting("LoudB(i)", "LoudA(i)", 8),
       "loud 3\nloud 3\nloud 3\nloud 3\nloud 3\n4 2 0\n", jass_modes::kEveryWay},
      {"one of them prints", Counting("LoudA(i)", "LoudB(i)", 8),
       "loud 3\nloud 3\nloud 3\nloud 3\nloud 3\n4 2 0\n", jass_modes::kEveryWay},
      {"one of them waits", Counting("SlowA(i)", "SlowB(i)", 6), "3 2 0\n", threads},
      {"one of them waits, tested from the other's side", Counting("SlowB(i)", "SlowA(i)", 6), "4 1 0\n", threads},
      {"a debug statement in one, in a thread", Counting("NoisyA(i)", "NoisyB(i)", 6), "3 2 0\n", threads},
      {"a local array in one", Counting("HeldA(i)", "HeldB(i)", 30), "15 8 0\n", jass_modes::kEveryWay},
      {"failing at the other's bottom", Counting("SinkA(i)", "SinkB(i)", 5), "error: integer division by zero\n",
       jass_modes::kEveryWay},
      {"in a timer's callback",
       Ticked("loop\nset i = i + 1\nif not IsEven(i) then\nif TriA(i) then\nset n = n + 1\nendif\n"
              "elseif IsOdd(i + 1) then\nset m = m + 1\nendif\nexitwhen i == 90\nendloop\n"),
       "36 45 3195\n", threads},
      {"in a timer's callback, outside a loop",
       Ticked("if IsEven(40) then\nset n = n + 1\nendif\nif not IsOdd(27) then\nset m = m + 1\n"
              "elseif TriB(33) then\nset m = m + 2\nendif\ncall CallA(9)\ncall Hop(7)\n"),
       "30 9 35\n", threads},
      {"calls of each other, from a loop", Looped("call CallA(i * 4)\n", 10), "1650 110 0\n", jass_modes::kEveryWay},
      {"calls of each other, outside a loop", Plain("call CallA(30)\ncall CallB(17)\n"), "312 24 0\n",
       jass_modes::kEveryWay},
      {"with waits between",
       Looped("if IsEven(i) then\nset n = n + 1\nendif\ncall CallA(i)\nif i - i / 5 * 5 == 0 then\ncall Wait(0.1)\n"
              "endif\n",
              20),
       "835 110 120\n", threads},
      {"one call short of a thread's deepest", Counting("DownA(254, i)", "IsEven(i)", 2), "2 0 0\n", unsaved},
      {"at a thread's deepest", Counting("DownA(255, i)", "IsEven(i)", 2), overflow, unsaved},
      {"arguments that fail, one call short of a thread's deepest", Counting("DropA(254, i)", "IsEven(i)", 2),
       "error: integer division by zero\n", unsaved},
      {"arguments that fail, at a thread's deepest", Counting("DropA(255, i)", "IsEven(i)", 2), overflow, unsaved},
      {"calls one short of a thread's deepest", Plain("call CallDown(254)\n"), "0 1 0\n", unsaved},
      {"calls at a thread's deepest", Plain("call CallDown(255)\n"), overflow, unsaved},
      {"to the work limit", Limited("if IsEven(k - k / 8 * 8 + 9) then\nset n = n + 1\nendif\n", 0),
       ran_long("IsEven") + "100970 50485 0 706785\n", unsaved},
      {"to the work limit, one pass on", Limited("if IsEven(k - k / 8 * 8 + 9) then\nset n = n + 1\nendif\n", 1),
       ran_long("IsOdd") + "100970 50485 0 706785\n", unsaved},
      {"to the work limit, of calls", Limited("call CallA(k - k / 8 * 8 + 3)\n", 0), ran_long("CallB") + "162496 2478064 568736 0\n",
       unsaved},
      {"to the work limit, in a call", Limited("if IsEven(k - k / 8 * 8 + 9) then\nset n = n + 1\nendif\n", 0),
       ran_long("IsOdd") + "98237 49118 0 687657\n", {CALLED}},
  });
}

// Which evaluator took them shows only in the runtime's counts: in flat
// code, where nothing the functions reach calls a native, a thread's tests
// and call statements of them run in place of their frames (a loop's call
// statements counted with its tests, as they run the same way).
TEST(JassMutualFrames, FunctionsTestingOrCallingEachOtherRunInPlaceOfFrames) {
  struct Run {
    const char *name;
    std::string script;
    unsigned tests, calls;
  };
  const Run runs[] = {
      {"two testing each other", Counting("IsEven(i)", "IsOdd(i)", 10), 15, 0},
      {"a cycle of three", Counting("TriA(i)", "i < 0", 10), 10, 0},
      {"a call one way, a test the other", Looped("call Hop(i)\n", 10), 10, 0},
      {"calls of each other", Looped("call CallA(i)\n", 10), 10, 0},
      {"outside a loop", Plain("if IsEven(9) then\nset n = 1\nendif\ncall CallA(5)\n"), 1, 1},
      {"one of them prints", Counting("LoudA(i)", "LoudB(i)", 10), 0, 0},
      {"one of them prints, tested from the other's side", Counting("LoudB(i)", "LoudA(i)", 10), 0, 0},
      {"one of them waits", Counting("SlowA(i)", "SlowB(i)", 3), 0, 0},
      {"one of them waits, tested from the other's side", Counting("SlowB(i)", "SlowA(i)", 3), 0, 0},
      {"a debug statement in one", Counting("NoisyA(i)", "NoisyB(i)", 10), 0, 0},
      {"a local array in one", Counting("HeldA(i)", "HeldB(i)", 10), 0, 0},
  };
  for (const Run &run : runs) {
    SCOPED_TRACE(run.name);
    const std::vector<std::vector<uint64_t>> flat_only = {{run.tests, run.calls}, {0, 0}, {0, 0}};
    EXPECT_EQ(jass_modes::Risen(run.script, {&jass_thread_tests_in_place, &jass_thread_quiet_calls}), flat_only);
  }
}

}  // namespace
