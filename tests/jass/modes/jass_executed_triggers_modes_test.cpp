// A trigger's actions executed at once: one that can neither wait nor look
// at its thread runs without a queued thread in flat code, and gives what
// the tree gives, in the actions' order, with errors, limits and
// bj_forLoopAIndex as a thread of its own has them.
#include <gtest/gtest.h>

#include "jass/modes/jass_modes.h"

using jass_modes::Main;
using jass_modes::THREAD;

extern uint64_t jass_quiet_actions_run;  // the runtime's own count (jdo_internal.h)

namespace {

// The threads' functions (jass_modes.h), and Spelled, which adds "b" to
// order through a native; Index, which moves bj_forLoopAIndex; Down, which
// executes Deep from k calls down; Chain, which executes Joined and itself;
// Firing, a condition that executes Joined twice.
const std::string kFunctions =
    std::string("native Fire takes code f, code g returns nothing\n") + jass_modes::kThreadFunctions +
    "function Spelled takes nothing returns nothing\nset order = order + SubString(\"bc\", 0, 1)\nendfunction\n"
    "function Index takes nothing returns nothing\nset total = total + bj_forLoopAIndex\n"
    "set bj_forLoopAIndex = bj_forLoopAIndex + 7\nendfunction\n"
    "function Down takes integer k returns integer\nif k <= 0 then\ncall Fire(function Deep, null)\nreturn 0\nendif\n"
    "return 1 + Down(k - 1)\nendfunction\n"
    "function Chain takes nothing returns nothing\nset n = n + 1\nif n < 70 then\n"
    "call Fire(function Joined, function Chain)\nendif\nendfunction\n"
    "function Firing takes nothing returns boolean\ncall Fire(function Joined, function Joined)\nreturn total == 0\n"
    "endfunction\n";

struct Executed {
  const char *name;
  std::string body;  // main's
  std::string expected;
  std::vector<jass_modes::Way> ways;
  uint64_t quiet;  // actions flat code runs without a queued thread, as a thread of main
};

TEST(JassExecutedTriggers, AnActionThatCannotWaitRunsAtOnceAndAgreesEverywhere) {
  const std::vector<jass_modes::Way> every = jass_modes::kEveryWay;
  const std::vector<jass_modes::Way> threads = {THREAD, jass_modes::SAVED_EACH_FRAME, jass_modes::SAVED_ACROSS};
  const std::string limit = "error: script ran too long in Sum; thread ended\n";
  const Executed cases[] = {
      {"from a loop", "local integer k = 0\nloop\nexitwhen k == 5\nset n = k\ncall Fire(function Sum, null)\n"
                      "set k = k + 1\nendloop\ncall Print(total)\n",
       "10\n", every, 5},
      // A function without loops is prepared on its second run: the first runs as a queued thread.
      {"two in their order",
       "call Fire(function Joined, function Spelled)\ncall Fire(function Joined, function Spelled)\n"
       "call Fire(function Spelled, function Joined)\ncall Print(order)\n",
       "ababba\n", every, 1},
      {"one behind a queued action waits its turn",
       "call Fire(function Napper, function Joined)\ncall Print(total, order)\ncall Wait(0.2)\n"
       "call Print(total, order)\n",
       "1 a\n11 a\n", threads, 0},
      {"one ahead of an action that waits",
       "call Fire(function Joined, null)\ncall Fire(function Joined, function Napper)\ncall Print(total, order)\n"
       "call Wait(0.2)\ncall Print(total, order)\n",
       "1 aa\n11 aa\n", threads, 1},
      {"one that fails ends alone",
       "call Fire(function Divide, function Joined)\ncall Fire(function Divide, null)\n"
       "call Print(\"after\", total, order)\n",
       "error: integer division by zero\nerror: integer division by zero\nafter 2 a\n", every, 1},
      {"bj_forLoopAIndex put back after it",
       "set bj_forLoopAIndex = 5\ncall Fire(function Index, function Index)\ncall Fire(function Index, null)\n"
       "call Fire(function Index, null)\ncall Print(total, bj_forLoopAIndex)\n",
       "20 5\n", every, 2},
      {"recursion below and inside it", "set n = 30\ncall Print(Down(20), Down(20), total)\n", "20 20 930\n", every, 1},
      {"too deep a chain of executions", "call Fire(function Chain, null)\ncall Print(n, StringLength(order))\n",
       "error: script threads nested too deeply\n63 62\n", threads, 67},
      // A condition's call is outermost: its actions take the queue's road.
      {"from a condition", "call Print(Holds(function Firing), order)\n", "true aa\n", every, 0},
      // Where the work limit falls tells that each run counts on from main's work.
      {"many to the work limit",
       "local integer k = 0\nset n = 20\nloop\nexitwhen k == 250000\nset k = k + 1\ncall Fire(function Sum, null)\n"
       "endloop\ncall Print(k, total)\n",
       limit + limit + limit + "250000 47499493\n", {THREAD}, 250000},
  };
  const std::string globals = std::string(jass_modes::kThreadGlobals) + "integer bj_forLoopAIndex = 0\n";
  for (const Executed &c : cases)
    jass_modes::ExpectRoad({c.name, Main(globals, c.body, kFunctions), c.expected, c.ways}, jass_quiet_actions_run,
                           c.quiet);
}

}  // namespace
