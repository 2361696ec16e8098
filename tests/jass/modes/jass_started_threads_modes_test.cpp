// Threads started by name or as a timer starts them, whose function can
// neither wait nor look at the thread: the same in every evaluator, and in
// flat code run whole at once.
#include <gtest/gtest.h>

#include "jass/modes/jass_modes.h"

using jass_modes::CALLED;
using jass_modes::Main;
using jass_modes::SAVED_ACROSS;
using jass_modes::SAVED_EACH_FRAME;
using jass_modes::THREAD;

extern uint64_t jass_thread_entries_run;  // the runtime's own count (jdo_prep.h)

namespace {

// The threads' functions (jass_modes.h), and Spin, which counts to n in a
// loop; Later, which adds "b" to order; Taking, which takes an argument.
const std::string kFunctions =
    std::string(jass_modes::kThreadFunctions) +
    "function Spin takes nothing returns nothing\nlocal integer i = 0\nloop\nexitwhen i == n\nset i = i + 1\n"
    "endloop\nset total = total + i\nendfunction\n"
    "function Later takes nothing returns nothing\nset order = order + \"b\"\nendfunction\n"
    "function Taking takes integer k returns nothing\nset total = total + 1\nendfunction\n";

struct Started {
  const char *name;
  std::string body;  // main's
  std::string expected;
  std::vector<jass_modes::Way> ways;
  uint64_t whole;  // threads flat code runs whole, as a thread of main
};

TEST(JassStartedThreads, AThreadThatCannotWaitRunsWholeAndAgreesEverywhere) {
  const std::vector<jass_modes::Way> every = jass_modes::kEveryWay;
  const Started cases[] = {
      {"loops and globals", "set n = 5\ncall ExecuteFunc(\"Sum\")\nset n = 3\ncall ExecuteFunc(\"Sum\")\ncall Print(total)\n",
       "13\n", every, 2},
      // A function without loops is prepared on its second run: that thread runs whole.
      {"recursion in an expression",
       "set n = 10\ncall ExecuteFunc(\"Deep\")\ncall ExecuteFunc(\"Deep\")\ncall Print(total)\n", "110\n", every, 1},
      {"one that fails ends alone",
       "call ExecuteFunc(\"Divide\")\ncall ExecuteFunc(\"Divide\")\ncall Print(\"after\", total)\n",
       "error: integer division by zero\nerror: integer division by zero\nafter 2\n", every, 1},
      {"a loop to the pass limit", "set n = 300000\ncall ExecuteFunc(\"Spin\")\ncall Print(total)\n", "300000\n",
       {CALLED, THREAD}, 1},
      {"a loop past the pass limit", "set n = 300001\ncall ExecuteFunc(\"Spin\")\ncall Print(\"after\", total)\n",
       "error: loop iteration limit reached in Spin; thread ended like retail's op limit\nafter 0\n", {CALLED, THREAD},
       1},
      // Where the work limit falls tells how each thread's steps were counted.
      {"many to the work limit",
       "local integer k = 0\nset n = 20\nloop\nexitwhen k == 250000\nset k = k + 1\ncall ExecuteFunc(\"Sum\")\n"
       "endloop\ncall Print(k, total)\n",
       "error: script ran too long in Sum; thread ended\nerror: script ran too long in Sum; thread ended\n"
       "error: script ran too long in Sum; thread ended\n250000 47499595\n",
       {THREAD}, 250000},
      {"one started at once and one as a timer starts it",
       "call Tick(function Later)\ncall Tick(function Later)\ncall ExecuteFunc(\"Joined\")\ncall ExecuteFunc(\"Joined\")\n"
       "call Print(order)\ncall Wait(0.1)\ncall Print(order)\n",
       "aa\naabb\n", {THREAD, SAVED_EACH_FRAME, SAVED_ACROSS}, 3},
      {"one that waits", "call ExecuteFunc(\"Napper\")\ncall Print(total)\ncall Wait(0.2)\ncall Print(total)\n",
       "1\n11\n", {THREAD, SAVED_EACH_FRAME, SAVED_ACROSS}, 0},
      {"one that takes an argument", "call ExecuteFunc(\"Taking\")\ncall Print(total)\n", "1\n", every, 0},
  };
  for (const Started &c : cases) {
    SCOPED_TRACE(c.name);
    std::string script = Main(jass_modes::kThreadGlobals, c.body, kFunctions);
    jass_modes::ExpectEverywhere({{c.name, script, c.expected, c.ways}});
    for (int evaluator : {2, 1, 0}) {
      uint64_t before = jass_thread_entries_run;
      EXPECT_EQ(jass_modes::Run(script, evaluator, THREAD), c.expected);
      EXPECT_EQ(jass_thread_entries_run - before, evaluator == 0 ? c.whole : 0u) << "evaluator " << evaluator;
    }
  }
}

}  // namespace
