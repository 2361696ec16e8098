// Call statements of script functions whose arguments call script functions
// in turn, from a thread's loop, its own statements, a timer's callback and
// inside the called functions, in every evaluator and through saves.
#include <gtest/gtest.h>

#include "jass/modes/jass_modes.h"

using jass_modes::Main;
using jass_modes::SAVED_ACROSS;
using jass_modes::SAVED_EACH_FRAME;
using jass_modes::THREAD;

extern uint64_t jass_thread_quiet_calls;  // the runtime's own count (jdo_prep.h)

namespace {

const std::string kGlobals = "integer sp = 0\ninteger total = 0\ninteger taken = 0\ninteger array stack\n";

// A stack in a global array, popped into a call's argument; an argument
// calling two functions, one inside another's argument; a function that
// prints; one that fails (popping the empty stack); one whose argument's
// function counts its calls, recursing to a given depth.
const std::string kStack =
    "function Push takes integer v returns nothing\nset stack[sp] = v\nset sp = sp + 1\nendfunction\n"
    "function Pop takes nothing returns integer\nset sp = sp - 1\nreturn stack[sp]\nendfunction\n"
    "function Add takes integer v returns nothing\nset total = total + v\nendfunction\n"
    "function Twice takes integer v returns integer\nreturn v * 2\nendfunction\n"
    "function Both takes integer a, integer b returns nothing\nset total = total + a * 10 + b\nendfunction\n"
    "function Shown takes integer v returns integer\ncall Print(\"shown\", v)\nreturn v\nendfunction\n"
    "function Taken takes integer d returns integer\nset taken = taken + 1\nreturn d - 1\nendfunction\n"
    "function Down takes integer d returns nothing\nif d == 0 then\nset total = total + 1\nreturn\nendif\n"
    "call Down(Taken(d))\nendfunction\n"
    "function Drain takes nothing returns nothing\nloop\nexitwhen sp == 0\ncall Add(Twice(Pop()))\nendloop\n"
    "endfunction\n";

const std::string kShown = "call Print(sp, total, taken)\n";

// main's loop of `passes` passes running `statements` (of i).
std::string Looped(const std::string &statements, int passes = 6) {
  return Main(kGlobals,
              "local integer i = 0\nloop\nset i = i + 1\n" + statements + "exitwhen i == " + std::to_string(passes) +
                  "\nendloop\n" + kShown,
              kStack);
}

// main running `statements` outside any loop (after one, so that it is
// prepared code).
std::string Plain(const std::string &statements) {
  return Main(kGlobals, "loop\nexitwhen true\nendloop\n" + statements + kShown, kStack);
}

// A timer's callback (Tick starts a thread of it as a timer's expiry does).
std::string Ticked(const std::string &statements) {
  return Main(kGlobals, "call Tick(function Ticked)\n",
              kStack + "function Ticked takes nothing returns nothing\nlocal integer i = 3\n" + statements + kShown +
                  "endfunction\n");
}

TEST(JassCallArguments, CallStatementsWhoseArgumentsCallFunctionsAgreeEverywhere) {
  const std::vector<jass_modes::Way> threads = {THREAD, SAVED_EACH_FRAME, SAVED_ACROSS};
  const std::vector<jass_modes::Way> unsaved = {THREAD, SAVED_ACROSS};  // nothing waits: one frame
  const std::string pushes = "call Push(i)\ncall Push(i * 3)\n";
  jass_modes::ExpectEverywhere({
      {"a value popped into the argument", Looped(pushes + "call Add(Pop())\n"), "6 63 0\n", jass_modes::kEveryWay},
      {"a call inside another's argument", Looped(pushes + "call Add(Twice(Pop()) + 1)\n"), "6 132 0\n",
       jass_modes::kEveryWay},
      {"two arguments calling", Looped(pushes + "call Both(Pop(), Twice(Pop()))\n"), "0 672 0\n", jass_modes::kEveryWay},
      {"inside the function called", Looped(pushes + "call Drain()\n"), "0 168 0\n", jass_modes::kEveryWay},
      {"outside a loop", Plain("call Push(4)\ncall Push(9)\ncall Both(Pop(), Pop())\n"), "0 94 0\n",
       jass_modes::kEveryWay},
      {"in a timer's callback", Ticked("call Push(i)\ncall Add(Twice(Pop()))\ncall Drain()\n"), "0 6 0\n", threads},
      {"a function that prints", Looped("call Add(Shown(i))\n", 3), "shown 1\nshown 2\nshown 3\n0 6 0\n",
       jass_modes::kEveryWay},
      {"a function that fails", Looped("call Push(i)\ncall Add(Pop() + Pop())\n"), "error: array index -1 of stack is outside 0 to 262143 in Pop\n",
       jass_modes::kEveryWay},
      {"with waits between", Looped(pushes + "call Add(Pop())\nif i == 3 then\ncall Wait(0.1)\nendif\n"), "6 63 0\n",
       threads},
      {"one call short of a thread's deepest", Plain("call Down(254)\n"), "0 1 254\n", unsaved},
      // The interpreter finds a call frame too many before it computes the
      // arguments.
      {"at a thread's deepest", Plain("call Down(255)\n"), "error: stack overflow\n", unsaved},
  });
}

// Which evaluator took the calls shows only in the runtime's counts: in flat
// code, such a call statement runs as its function's flat code where the
// functions its arguments call reach no native.
TEST(JassCallArguments, CallStatementsWhoseArgumentsCallFunctionsRunAsFlatCode) {
  struct Run {
    const char *name;
    std::string script;
    unsigned quiet;
  };
  const Run runs[] = {
      {"a value popped into the argument", Looped("call Push(i)\ncall Add(Pop())\n"), 12},
      {"two arguments calling", Looped("call Push(i)\ncall Push(i)\ncall Both(Pop(), Twice(Pop()))\n"), 18},
      {"a function that prints", Looped("call Add(Shown(i))\n"), 0},
  };
  for (const Run &run : runs) {
    SCOPED_TRACE(run.name);
    const std::vector<std::vector<uint64_t>> flat_only = {{run.quiet}, {0}, {0}};
    EXPECT_EQ(jass_modes::Risen(run.script, {&jass_thread_quiet_calls}), flat_only);
  }
}

}  // namespace
