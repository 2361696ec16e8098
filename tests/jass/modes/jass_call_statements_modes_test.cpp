// Call statements of script functions in a thread's loops, in every evaluator and through saves.
#include <gtest/gtest.h>

#include "jass/modes/jass_modes.h"

using jass_modes::Main;
using jass_modes::SAVED_ACROSS;
using jass_modes::SAVED_EACH_FRAME;
using jass_modes::THREAD;

extern uint64_t jass_thread_loops_run;  // the runtime's own counts (jdo_prep.h)
extern uint64_t jass_thread_quiet_calls;
extern uint64_t jass_thread_tests_in_place;

namespace {

const std::string kGlobals = "integer k = 0\ninteger n = 0\ninteger top = 0\ninteger array a\nstring t = \"\"\n";

// Procedures a thread's loop calls: on globals and an array, a block and an
// end that fall through, a string parameter, recursion (in an expression,
// and through call statements), a loop inside, an early return, answers
// dropped, numbers for parameters of other types; natives (one that looks at its frame), waits (at the top, in
// its loop, two calls deep) and an error.
const std::string kProcs =
    "function Push takes integer x returns nothing\nset a[top] = x\nset top = top + 1\nendfunction\n"
    "function Pop takes nothing returns nothing\nset top = top - 1\nset n = n + a[top]\nendfunction\n"
    "function Mark takes integer k returns nothing\nif k > 2 then\nset n = n + k\nelseif k == 1 then\nset n = n - 1\n"
    "endif\nendfunction\n"
    "function Tally takes string s, integer i returns nothing\nlocal string u = s + \"-\"\nif s == \"ab\" then\n"
    "set n = n + i\nendif\nset t = u + t\nendfunction\n"
    "function Tri takes integer d returns integer\nif d == 0 then\nreturn 0\nendif\nreturn d + Tri(d - 1)\nendfunction\n"
    "function Climb takes integer d returns nothing\nset n = n + Tri(d)\nendfunction\n"
    "function Count takes integer d returns nothing\nif d > 0 then\nset n = n + 1\ncall Count(d - 1)\nendif\nendfunction\n"
    "function Spin takes integer m returns nothing\nlocal integer j = 0\nloop\nexitwhen j == m\nset j = j + 1\n"
    "if j > 5 then\nset top = top + 1\nendif\nendloop\nset n = n + j\nendfunction\n"
    "function Early takes integer x returns nothing\nif x > 2 then\nreturn\nendif\nset n = n + 10\nendfunction\n"
    "function Answers takes integer x returns integer\nset n = n + x\nreturn n\nendfunction\n"
    "function Bump takes integer m returns nothing\nset n = n + m\nendfunction\n"
    "function Scaled takes real r, boolean b returns nothing\nif b and r > 2.5 then\nset n = n + 1\nendif\nif r < 1.0 then\n"
    "set n = n + 100\nendif\nendfunction\n"
    "function Echo takes string s returns string\nset t = t + s\nreturn s + \"!\"\nendfunction\n"
    "function Back takes nothing returns nothing\nendfunction\n"
    "function Shout takes integer x returns nothing\ncall Look(x)\nset n = n + x\nendfunction\n"
    "function Said takes integer x returns nothing\ncall Print(\"said\", x)\nset n = n + x\nendfunction\n"
    "function NapTop takes integer x returns nothing\ncall Wait(0.1)\nset n = n + x\nendfunction\n"
    "function NapLoop takes integer x returns nothing\nlocal integer j = 0\nloop\nexitwhen j == 2\nset j = j + 1\n"
    "if x == 2 then\ncall Wait(0)\nendif\nendloop\nset n = n + x\nendfunction\n"
    "function NapDeep takes integer x returns nothing\nset n = n + 100\ncall NapTop(x)\nendfunction\n"
    "function Divide takes integer x returns nothing\nset n = n + 10 / (x - 3)\nendfunction\n"
    "function Snap takes string s, integer x returns nothing\nlocal string u = s + \"-\"\nset t = u + t\n"
    "set n = n + 10 / (x - 3)\nendfunction\n"
    "function Taken takes nothing returns integer\nset top = top - 1\nreturn a[top]\nendfunction\n"
    "function Mod takes integer x, integer m returns integer\nlocal integer r = x - x / m * m\nif r < 0 then\n"
    "set r = r + m\nendif\nreturn r\nendfunction\n"
    "function Ratio takes integer x returns integer\nreturn 10 / (x - 3)\nendfunction\n"
    "function Loud takes integer x returns integer\ncall Print(\"loud\", x)\nreturn x\nendfunction\n"
    "function Dozy takes integer x returns integer\ncall Wait(0)\nreturn x\nendfunction\n";

// A loop of four passes of `calls` (of i), then what it made.
std::string Called(const std::string &calls, const std::string &locals = "") {
  return Main(kGlobals,
              locals + "local integer i = 0\nloop\nset i = i + 1\n" + calls + "exitwhen i == 4\nendloop\n"
              "call Print(i, n, top, t)\n",
              kProcs);
}

// Nested loops to the work limit, calling `calls` (of k) each pass.
std::string Limited(const std::string &calls) {
  return Main(kGlobals,
              "local integer j\nloop\nset j = 0\nloop\nexitwhen j == 100\nset j = j + 1\nset k = k + 1\n" + calls +
                  "endloop\nendloop\n",
              kProcs + "function after takes nothing returns nothing\ncall Print(k, n, top)\nendfunction\n");
}

// The loop calling `calls` (of i), in a function called `depth` calls down
// the thread.
std::string Deepest(const std::string &calls, int depth) {
  std::string looped = "function Looped takes nothing returns nothing\nlocal integer i = 0\nloop\nset i = i + 1\n" +
                       calls + "exitwhen i == 4\nendloop\ncall Print(i, n)\nendfunction\n";
  return Main(kGlobals, "call Down(" + std::to_string(depth - 1) + ")\n",
              kProcs + looped +
                  "function Down takes integer d returns nothing\nif d > 1 then\ncall Down(d - 1)\nelse\ncall Looped()\n"
                  "endif\nendfunction\n");
}

JASS_MODES_TEST_EACH_EVALUATOR(JassCallStatements, AThreadsCallOfAScriptFunctionAgreesEverywhere) {
  const std::vector<jass_modes::Way> threads = {THREAD, SAVED_EACH_FRAME, SAVED_ACROSS};
  const std::vector<jass_modes::Way> unsaved = {THREAD, SAVED_ACROSS};  // nothing waits: one frame
  const std::string ran_long = "error: script ran too long in main; thread ended\n";
  jass_modes::ExpectEverywhere({
      {"globals and an array", Called("call Push(i * 3)\ncall Push(i)\ncall Pop()\ncall Pop()\n"), "4 40 0 \n",
       jass_modes::kEveryWay},
      {"a block and an end that fall through", Called("call Mark(i)\n"), "4 6 0 \n", jass_modes::kEveryWay},
      {"a string parameter", Called("call Tally(\"ab\", i)\ncall Tally(\"x\", 1)\n"), "4 10 0 x-ab-x-ab-x-ab-x-ab-\n",
       jass_modes::kEveryWay},
      {"a string local's copy", Called("call Tally(w, i)\n", "local string w = \"ab\"\n"), "4 10 0 ab-ab-ab-ab-\n",
       jass_modes::kEveryWay},
      {"recursion in an expression", Called("call Climb(i)\n"), "4 20 0 \n", jass_modes::kEveryWay},
      {"recursion through call statements", Called("call Count(i)\n"), "4 10 0 \n", jass_modes::kEveryWay},
      {"a loop inside", Called("call Spin(i * 3)\n"), "4 30 12 \n", jass_modes::kEveryWay},
      {"an early return", Called("call Early(i)\n"), "4 20 0 \n", jass_modes::kEveryWay},
      {"an answer dropped", Called("call Answers(i)\n"), "4 10 0 \n", jass_modes::kEveryWay},
      {"a string answer dropped", Called("call Echo(\"ab\")\n"), "4 0 0 abababab\n", jass_modes::kEveryWay},
      {"an integer and a test for a real and a boolean", Called("call Scaled(i, i > 2)\ncall Scaled(0.25, true)\n"),
       "4 402 0 \n", jass_modes::kEveryWay},
      {"a native that looks at its frame", Called("call Shout(i)\n"),
       "(none): handle 1 below code main at 1 count 2\n(none): handle 2 below code main at 1 count 2\n"
       "(none): handle 3 below code main at 1 count 2\n(none): handle 4 below code main at 1 count 2\n4 10 0 \n",
       threads},
      {"a native that calls back", Called("call Shout(i + 1000)\n"), "4 4010 0 \n", threads},
      {"a native that prints", Called("call Said(i)\n"), "said 1\nsaid 2\nsaid 3\nsaid 4\n4 10 0 \n", threads},
      {"a wait at its top", Called("call NapTop(i)\ncall Mark(i)\n"), "4 16 0 \n", jass_modes::kEveryWay},
      {"a wait inside its loop", Called("call NapLoop(i)\ncall Push(i)\n"), "4 10 4 \n", jass_modes::kEveryWay},
      {"a wait two calls deep", Called("call Push(i)\ncall NapDeep(i)\ncall Pop()\n"), "4 420 0 \n",
       jass_modes::kEveryWay},
      {"one that fails", Called("call Push(i)\ncall Divide(i)\n"), "error: integer division by zero\n",
       jass_modes::kEveryWay},
      {"one that fails holding strings", Called("call Snap(\"ab\", i)\n", "local string w = \"x\"\n"),
       "error: integer division by zero\n", jass_modes::kEveryWay},
      {"globals and an array, to the work limit", Limited("call Push(k)\ncall Pop()\n"),
       "error: script ran too long in Push; thread ended\n586855 400410245 0\n", unsaved},
      {"a block that falls through, to the work limit", Limited("call Mark(k - k / 4 * 4)\n"), ran_long + "648719 324357 0\n",
       unsaved},
      {"a loop inside, to the work limit", Limited("call Spin(k - k / 8 * 8)\n"), ran_long + "248587 870050 93219\n", unsaved},
      // The step after a call's return is the caller's, named so.
      {"the step after a return, to the work limit", Limited("call Bump(k)\nset top = top + 1\n"),
       ran_long + "830565 1322141215 830564\n", unsaved},
      {"a native, to the work limit", Limited("call Shout(k + 1000)\n"), ran_long + "797448 931923172 0\n", unsaved},
      {"a loop inside, to the pass limit", Called("call Spin(i / 4 * 300000)\n"), "4 300000 299995 \n", threads},
      {"a loop inside, past the pass limit", Called("call Spin(i / 4 * 300001)\n"),
       "error: loop iteration limit reached in Spin; thread ended like retail's op limit\n", threads},
      {"recursion, at the value stack's deepest", Called("call Climb(i + 58)\n"), "4 7444 0 \n", threads},
      {"recursion, past the value stack's deepest", Called("call Climb(i + 59)\n"), "error: stack overflow\n",
       threads},
      {"one call short of a thread's deepest", Deepest("call Mark(i)\n", 254), "4 6\n", threads},
      {"at a thread's deepest", Deepest("call Mark(i)\n", 255), "error: stack overflow\n", threads},
      {"a native, at a thread's deepest", Deepest("call Said(i)\n", 255), "error: stack overflow\n", threads},
  }, {evaluator});
}

// A call statement whose arguments call script functions: the tree calls
// those as it computes the arguments, before the call's frame is made, so
// that frame's depth is checked first, and an error inside them ends the
// thread in the caller's frame.
TEST(JassCallStatements, ACallWhoseArgumentsCallFunctionsAgreesEverywhere) {
  const std::vector<jass_modes::Way> threads = {THREAD, SAVED_EACH_FRAME, SAVED_ACROSS};
  const std::vector<jass_modes::Way> unsaved = {THREAD, SAVED_ACROSS};
  jass_modes::ExpectEverywhere({
      {"a function popping a stack", Called("call Push(i)\ncall Bump(Taken() * 2)\n"), "4 20 0 \n",
       jass_modes::kEveryWay},
      {"a function setting a global the argument reads", Called("call Push(i)\ncall Bump(top + Taken() + top)\n"),
       "4 14 0 \n", jass_modes::kEveryWay},
      {"functions that call and recurse", Called("call Bump(Tri(i) - Mod(i, 3))\n"), "4 16 0 \n",
       jass_modes::kEveryWay},
      {"a call in each argument, converted", Called("call Push(i)\ncall Push(i * i)\ncall Scaled(Taken() + 0.5, Taken() > 1)\n"),
       "4 3 0 \n", jass_modes::kEveryWay},
      {"a string answer for a string parameter", Called("call Tally(Echo(\"a\") + \"b\", Mod(i, 2))\n"),
       "4 0 0 a!b-a!b-a!b-a!b-aaaa\n",
       jass_modes::kEveryWay},
      {"a function that calls a native", Called("call Bump(Loud(i))\n"), "loud 1\nloud 2\nloud 3\nloud 4\n4 10 0 \n",
       jass_modes::kEveryWay},
      {"an argument's function that waits", Called("call Bump(Dozy(i))\n"),
       "error: wait inside Dozy at line 137, which was called from an expression: a thread waits only in statements of "
       "its own\n",
       threads},
      {"a wait in the function called", Called("call Push(i)\ncall NapTop(Taken())\n"), "4 10 0 \n",
       jass_modes::kEveryWay},
      {"a wait before the call", Called("call Wait(0)\ncall Push(i)\ncall Bump(Taken())\n"), "4 10 0 \n",
       jass_modes::kEveryWay},
      {"an argument's function that fails", Called("call Bump(Ratio(i))\n"), "error: integer division by zero\n",
       jass_modes::kEveryWay},
      {"the function called failing", Called("call Divide(Tri(i) * 0 + i)\n"), "error: integer division by zero\n",
       jass_modes::kEveryWay},
      {"to the work limit", Limited("call Push(k)\ncall Bump(Taken())\n"),
       "error: script ran too long in main; thread ended\n539375 -566462439 0\n", unsaved},
      {"to the work limit, striking in an argument's function", Limited("call Bump(Mod(k, 7) + Tri(3))\n"),
       "error: script ran too long in Tri; thread ended\n256148 2305320 0\n", unsaved},
      {"recursion, at the value stack's deepest", Called("call Bump(Tri(i + 58))\n"), "4 7444 0 \n", threads},
      {"recursion, past the value stack's deepest", Called("call Bump(Tri(i + 59))\n"), "error: stack overflow\n",
       threads},
      {"recursion deeper in an argument, at the value stack's deepest", Called("call Mark(0 * Tri(i + 58))\n"),
       "4 0 0 \n", threads},
      {"recursion in a later argument, past the value stack's deepest",
       Called("call Tally(\"x\", 0 * Tri(i + 58))\n"), "error: stack overflow\n", threads},
      {"one call short of a thread's deepest", Deepest("call Bump(Tri(i))\n", 254), "4 20\n", threads},
      {"at a thread's deepest", Deepest("call Bump(Tri(i))\n", 255), "error: stack overflow\n", threads},
      {"a failing argument one call short of a thread's deepest", Deepest("call Bump(Ratio(i))\n", 254),
       "error: integer division by zero\n", threads},
      {"a failing argument at a thread's deepest", Deepest("call Bump(Ratio(i))\n", 255), "error: stack overflow\n",
       threads},
  });
}

// Which evaluator took a thread's loop shows in the runtime's counts: each
// loop here runs flat, and a call of a function that reaches no native
// runs as flat code too (one that calls itself in place of its frame, as
// the loop's tests run); any other in the thread's frames.
TEST(JassCallStatements, ALoopCallingAScriptFunctionRunsWhole) {
  enum Road { FRAMES, QUIET, IN_PLACE };
  struct Loop {
    const char *calls;
    Road road;
    unsigned calls_a_pass;
  };
  const Loop loops[] = {
      {"call Push(i)\ncall Pop()\n", QUIET, 2}, {"call Mark(i)\n", QUIET, 1},         {"call Tally(\"ab\", i)\n", QUIET, 1},
      {"call Climb(i)\n", QUIET, 1},            {"call Spin(i)\n", QUIET, 1},         {"call Answers(i)\n", QUIET, 1},
      {"call Count(i)\n", IN_PLACE, 1},        {"call Shout(i + 1000)\n", FRAMES, 1}, {"call NapTop(i)\n", FRAMES, 1},
      {"call Push(i)\ncall Bump(Taken() * 2)\n", QUIET, 2}, {"call Bump(Tri(i) - Mod(i, 3))\n", QUIET, 1},
      {"call Push(i)\ncall NapTop(Taken())\n", QUIET, 1},  // (NapTop, which waits, in the thread's frames)
  };
  for (const Loop &loop : loops) {
    SCOPED_TRACE(loop.calls);
    uint64_t ran = jass_thread_loops_run, quiet = jass_thread_quiet_calls, in_place = jass_thread_tests_in_place;
    std::string out = jass_modes::Run(Called(loop.calls), 0, THREAD);
    EXPECT_FALSE(out.empty());
    EXPECT_GT(jass_thread_loops_run, ran);
    EXPECT_EQ(jass_thread_quiet_calls - quiet, loop.road == QUIET ? 4u * loop.calls_a_pass : 0u);
    EXPECT_EQ(jass_thread_tests_in_place - in_place, loop.road == IN_PLACE ? 4u * loop.calls_a_pass : 0u);
  }
  // Arguments calling a function that reaches a native leave the loop to
  // the thread's interpreter.
  uint64_t ran = jass_thread_loops_run;
  EXPECT_FALSE(jass_modes::Run(Called("call Bump(Loud(i))\n"), 0, THREAD).empty());
  EXPECT_EQ(jass_thread_loops_run, ran);
}

}  // namespace
