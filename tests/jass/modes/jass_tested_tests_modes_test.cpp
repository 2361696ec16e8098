// Tested functions whose bodies test script functions in turn (themselves
// too), in a thread's loop, a timer's callback and a plain call, in every
// evaluator and through saves.
#include <gtest/gtest.h>

#include "jass/modes/jass_modes.h"

using jass_modes::CALLED;
using jass_modes::Main;
using jass_modes::SAVED_ACROSS;
using jass_modes::SAVED_EACH_FRAME;
using jass_modes::THREAD;

extern uint64_t jass_thread_loops_run;  // the runtime's own counts (jdo_prep.h)
extern uint64_t jass_thread_tests_in_place;

namespace {

// Digits tests: all odd (testing itself on the leading digits), all even
// (under a not), odd by an elseif chain, counting its calls in a global,
// bounded by a global, one testing another that tests itself, two that
// test each other, one with a loop, one that fails at the bottom, one
// whose debug statement only a plain call runs, and one recursing to a
// given depth whose last arguments divide by zero.
const std::string kDigits =
    "function Mod takes integer a, integer b returns integer\nlocal integer m = a - (a / b) * b\nif m < 0 then\n"
    "set m = m + b\nendif\nreturn m\nendfunction\n"
    "function AllOdd takes integer n returns boolean\nif n < 10 then\nreturn Mod(n, 2) == 1\nendif\n"
    "if AllOdd(n / 10) then\nreturn Mod(n, 2) == 1\nendif\nreturn false\nendfunction\n"
    "function AllEven takes integer n returns boolean\nif n < 10 then\nreturn Mod(n, 2) == 0\nendif\n"
    "if not AllEven(n / 10) then\nreturn false\nendif\nreturn Mod(n, 2) == 0\nendfunction\n"
    "function Chain takes integer n returns boolean\nif n < 10 then\nreturn n == 3 or n == 7\n"
    "elseif Chain(n / 10) then\nreturn Mod(n, 10) > 4\nelseif n > 500 then\nreturn Mod(n, 3) == 0\nendif\n"
    "return false\nendfunction\n"
    "function Counted takes integer n returns boolean\nset calls = calls + 1\nif n < base then\nreturn n > 2\nendif\n"
    "if Counted(n / base) then\nreturn Mod(n, base) > 2\nendif\nreturn false\nendfunction\n"
    "function Front takes integer n returns boolean\nif AllOdd(n) then\nreturn n > 100\nendif\n"
    "if not AllEven(n + 1) then\nreturn false\nendif\nreturn true\nendfunction\n"
    "function Ping takes integer n returns boolean\nif n == 0 then\nreturn true\nendif\nif Pong(n - 1) then\n"
    "return false\nendif\nreturn true\nendfunction\n"
    "function Pong takes integer n returns boolean\nif n == 0 then\nreturn false\nendif\nif Ping(n - 1) then\n"
    "return true\nendif\nreturn false\nendfunction\n"
    "function Looped takes integer n returns boolean\nlocal integer k = 0\nif n < 10 then\nreturn n > 4\nendif\n"
    "loop\nexitwhen k == 3\nset k = k + 1\nif Looped(n / 10 + k) then\nreturn k != 2\nendif\nendloop\n"
    "return false\nendfunction\n"
    "function Sinks takes integer n returns boolean\nif n < 1 then\nreturn 10 / n > 0\nendif\n"
    "if Sinks(n - 1) then\nreturn true\nendif\nreturn false\nendfunction\n"
    "function Noisy takes integer n returns boolean\ndebug call Print(\"debug\", n)\nif n < 10 then\nreturn n > 4\n"
    "endif\nif Noisy(n / 10) then\nreturn true\nendif\nreturn false\nendfunction\n"
    "function Down takes integer n, integer q returns boolean\nif n == 0 then\nreturn q > 0\nendif\n"
    "if Down(n - 1, q) then\nreturn true\nendif\nreturn false\nendfunction\n"
    "function Drop takes integer n, integer q returns boolean\nif n == 0 then\nreturn q > 0\nendif\n"
    "if Drop(n - 1, 100 / (n - 1)) then\nreturn true\nendif\nreturn false\nendfunction\n";

// The globals the functions use, and the counts main keeps.
const std::string kGlobals = "integer calls = 0\ninteger base = 10\ninteger n = 0\ninteger m = 0\n";

// main's loop over 1 to `last`, counting where `test` (of i) holds, and
// where the elseif's `other` does.
std::string Counting(const std::string &test, const std::string &other, int last) {
  return Main(kGlobals,
              "local integer i = 0\nloop\nset i = i + 1\nif " + test + " then\nset n = n + 1\nelseif " + other +
                  " then\nset m = m + 1\nendif\nexitwhen i == " + std::to_string(last) +
                  "\nendloop\ncall Print(n, m, calls)\n",
              kDigits);
}

// A timer's callback (Tick starts a thread of it as a timer's expiry does)
// running `statements`, then printing the counts.
std::string Ticked(const std::string &statements) {
  return Main(kGlobals, "call Tick(function Ticked)\n",
              kDigits + "function Ticked takes nothing returns nothing\nlocal integer i = 0\n" + statements +
                  "call Print(n, m, calls)\nendfunction\n");
}

// Nested loops to the work limit, after `burn` passes of a loop that tests
// nothing, testing `test` (of k).
std::string Limited(const std::string &test, int burn) {
  return jass_modes::Limited(kGlobals, burn, "if " + test + " then\nset n = n + 1\nendif\n", kDigits, "k, n, calls");
}

TEST(JassTestedTests, ATestedFunctionTestingItselfAgreesEverywhere) {
  const std::vector<jass_modes::Way> threads = {THREAD, SAVED_EACH_FRAME, SAVED_ACROSS};
  const std::vector<jass_modes::Way> unsaved = {THREAD, SAVED_ACROSS};  // nothing waits: one frame
  // Each number's test prints its digits' calls, and its double's after a false answer.
  const std::string debugs =
      "debug 1\ndebug 2\ndebug 2\ndebug 4\ndebug 3\ndebug 6\ndebug 4\ndebug 8\ndebug 5\ndebug 6\ndebug 7\n"
      "debug 8\ndebug 9\ndebug 10\ndebug 1\ndebug 20\ndebug 2\ndebug 11\ndebug 1\ndebug 22\ndebug 2\ndebug 12\n"
      "debug 1\ndebug 24\ndebug 2\n";
  jass_modes::ExpectEverywhere({
      {"itself on its leading digits", Counting("AllOdd(i)", "AllOdd(i + 1)", 400), "80 79 0\n", jass_modes::kEveryWay},
      {"itself under a not", Counting("not AllEven(i)", "AllEven(i + 2)", 300), "251 39 0\n", jass_modes::kEveryWay},
      {"itself in an elseif", Counting("Chain(i)", "not Chain(i * 3)", 900), "179 149 0\n", jass_modes::kEveryWay},
      {"itself, counting its calls in a global, bounded by one", Counting("Counted(i)", "Counted(i * 7)", 300), "56 33 1674\n",
       jass_modes::kEveryWay},
      {"another that tests itself", Counting("Front(i)", "not Front(i * 11)", 300), "65 205 0\n", jass_modes::kEveryWay},
      {"two that test each other", Counting("Ping(i)", "Pong(i * 2)", 60), "30 15 0\n", jass_modes::kEveryWay},
      {"itself in its loop", Counting("Looped(i)", "Looped(i * 3)", 300), "175 75 0\n", jass_modes::kEveryWay},
      {"itself, failing at its bottom", Counting("AllOdd(i)", "Sinks(i)", 30), "error: integer division by zero\n", jass_modes::kEveryWay},
      {"a debug statement, in a thread", Counting("Noisy(i)", "Noisy(i * 2)", 12), "5 2 0\n", threads},
      {"a debug statement, in a call", Counting("Noisy(i)", "Noisy(i * 2)", 12), debugs + "5 2 0\n", {CALLED}},
      {"in a timer's callback",
       Ticked("loop\nset i = i + 1\nif not AllOdd(i) then\nif AllEven(i) then\nset n = n + 1\nendif\n"
              "elseif Front(i + 2) then\nset m = m + 1\nendif\nexitwhen i == 500\nendloop\n"),
       "74 46 0\n", threads},
      {"in a timer's callback, outside a loop",
       Ticked("if AllOdd(1357) then\nset n = n + 1\nendif\nif not AllEven(2468) then\nset m = m + 1\n"
              "elseif Chain(379) then\nset m = m + 2\nendif\n"),
       "1 2 0\n", threads},
      {"with waits between",
       Main(kGlobals, "local integer i = 0\nloop\nset i = i + 1\nif AllOdd(i) then\nset n = n + 1\nendif\n"
                      "if i - i / 50 * 50 == 0 then\ncall Wait(0.1)\nendif\nexitwhen i == 300\nendloop\n"
                      "call Print(n, m, calls)\n",
            kDigits),
       "55 0 0\n", threads},
      {"one call short of a thread's deepest", Counting("Down(254, i)", "AllOdd(i)", 2), "2 0 0\n", unsaved},
      {"at a thread's deepest", Counting("Down(255, i)", "AllOdd(i)", 2), "error: stack overflow\n", unsaved},
      // The interpreter finds a call frame too many before it computes the
      // arguments.
      {"arguments that fail, one call short of a thread's deepest", Counting("Drop(254, i)", "AllOdd(i)", 2), "error: integer division by zero\n",
       unsaved},
      {"arguments that fail, at a thread's deepest", Counting("Drop(255, i)", "AllOdd(i)", 2), "error: stack overflow\n", unsaved},
      // (At 34 passes first the limit strikes at a step taking an answer.)
      {"to the work limit", Limited("AllOdd(k)", 34), "error: script ran too long in AllOdd; thread ended\n176111 6155 0\n",
       unsaved},
      {"to the work limit, in a call", Limited("AllOdd(k)", 0),
       "error: script ran too long in Mod; thread ended\n176147 6155 0\n", {CALLED}},
  });
}

// Which evaluator took the tests shows only in the runtime's counts: in
// flat code, a thread's loop runs whole, and where the tested functions
// reach no native, their tests run in place of their frames.
TEST(JassTestedTests, TestsOfFunctionsReachingNoNativeRunInPlaceOfFrames) {
  struct Loop {
    const char *test;
    bool in_place;
  };
  const Loop loops[] = {
      {"AllOdd(i)", true},     {"not AllEven(i)", true}, {"Chain(i)", true},  {"Counted(i)", true},
      {"not Front(i)", true},  {"Looped(i)", true},      {"Ping(i)", true},   {"Noisy(i)", false},
  };
  for (const Loop &loop : loops) {
    for (int evaluator : {0, 1, 2}) {
      SCOPED_TRACE(std::string(loop.test) + ", evaluator " + std::to_string(evaluator));
      uint64_t ran = jass_thread_loops_run, in_place = jass_thread_tests_in_place;
      std::string out = jass_modes::Run(Counting(loop.test, "i < 0", 40), evaluator, THREAD);
      EXPECT_EQ(out.find("error"), std::string::npos) << out;
      EXPECT_EQ(jass_thread_loops_run > ran, evaluator == 0);
      EXPECT_EQ(jass_thread_tests_in_place - in_place, evaluator == 0 && loop.in_place ? 40u : 0u);
    }
  }
}

// Outside a loop, the thread's interpreter takes the if, and runs such a
// test in place of its frames too.
TEST(JassTestedTests, TheInterpretersTestsOfFunctionsReachingNoNativeRunInPlaceOfFrames) {
  struct Test {
    const char *test;
    bool in_place;
  };
  const Test tests[] = {
      {"AllOdd(1357)", true}, {"not AllEven(2463)", true}, {"Front(135)", true},
      {"Ping(4)", true},      {"Noisy(77)", false},        {"Down(3, 1)", true},
  };
  for (const Test &t : tests) {
    for (int evaluator : {0, 1, 2}) {
      SCOPED_TRACE(std::string(t.test) + ", evaluator " + std::to_string(evaluator));
      uint64_t in_place = jass_thread_tests_in_place;
      std::string out = jass_modes::Run(Ticked(std::string("if ") + t.test + " then\nset n = 1\nendif\n"), evaluator,
                                        THREAD);
      EXPECT_EQ(out, "1 0 0\n");
      EXPECT_EQ(jass_thread_tests_in_place - in_place, evaluator == 0 && t.in_place ? 1u : 0u);
    }
  }
}

}  // namespace
