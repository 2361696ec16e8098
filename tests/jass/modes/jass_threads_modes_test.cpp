// Script threads that wait, in every evaluator and through saves.
#include <gtest/gtest.h>

#include "jass/modes/jass_modes.h"

using jass_modes::CALLED;
using jass_modes::Case;
using jass_modes::Main;
using jass_modes::SAVED_ACROSS;
using jass_modes::SAVED_EACH_FRAME;
using jass_modes::THREAD;

extern uint64_t jass_thread_loops_run;  // the runtime's own counts (jdo_prep.h)
extern uint64_t jass_thread_statements_run;
extern uint64_t jass_thread_tests_stepped;

namespace {

// The pass limit counts passes since the loop last waited: a background
// loop that waits runs for ever, one that never waits is stopped.
TEST(JassThreads, LoopPassesAreCountedBetweenWaits) {
  jass_modes::ExpectEverywhere({
      {"a waiting loop past the limit in all",
       Main("integer n = 0\n",
            "loop\nexitwhen n == 300005\nset n = n + 1\nif n == 300004 then\ncall Wait(0.1)\nelse\ncall Wait(0)\n"
            "endif\nendloop\ncall Print(n)\n"),
       "300005\n", {THREAD}},
      {"passes before the first wait count",
       Main("integer n = 0\n",
            "loop\nexitwhen n == 300100\nset n = n + 1\nif n == 300050 then\ncall Wait(0)\nendif\nendloop\n"
            "call Print(n)\n"),
       "error: loop iteration limit reached in main; thread ended like retail's op limit\n", {THREAD}},
      {"a loop that never waits",
       Main("integer n = 0\n", "call Wait(0)\nloop\nset n = n + 1\nendloop\n"),
       "error: loop iteration limit reached in main; thread ended like retail's op limit\n",
       {THREAD, SAVED_EACH_FRAME}},
      {"waits across saves",
       Main("integer n = 0\n",
            "loop\nexitwhen n == 12\nset n = n + 1\ncall Wait(0.1)\nendloop\ncall Print(n)\n"),
       "12\n", {THREAD, SAVED_EACH_FRAME}},
  });
}

// A wait stops a thread only where the thread's own statements stand; in a
// function called from an expression, or in a branch run once per player,
// it would lose the rest of the work, so it is a runtime error there that
// names the function and the line of the wait.
TEST(JassThreads, AWaitThatCannotStopWhereItStandsIsAnError) {
  const std::string inner =
      "function inner takes nothing returns integer\ncall Print(\"inner\")\ncall Wait(0.1)\ncall Print(\"after\")\n"
      "return 5\nendfunction\n";
  jass_modes::ExpectEverywhere({
      {"an assignment's value",
       Main("integer r = 1\n", "set r = inner()\ncall Print(r)\n", inner),
       "inner\nerror: wait inside inner at line 6, which was called from an expression: a thread waits only in "
       "statements of its own\n", {THREAD}},
      {"an argument, in a loop",
       Main("", "call Print(twice())\ncall Print(\"end\")\n",
            "function twice takes nothing returns integer\nlocal integer i = 0\nloop\nexitwhen i == 2\n"
            "call Wait(0)\nset i = i + 1\nendloop\nreturn i\nendfunction\n"),
       "error: wait inside twice at line 5, which was called from an expression: a thread waits only in "
       "statements of its own\n", {THREAD}},
      {"a per-player branch",
       Main("", "if GetLocalPlayer() == Player(0) then\ncall Print(\"p0\")\ncall Wait(0.1)\ncall Print(\"p0 after\")\n"
                "else\ncall Print(\"p3\")\nendif\ncall Print(\"end\")\n"),
       "p0\nerror: wait inside a per-player branch of main at line 4: a thread waits for every player at once\n",
       {THREAD}},
      // Under a branch run once per player, whatever called the function.
      {"an elseif's call in a per-player chain",
       Main("", "if GetLocalPlayer() == Player(0) then\ncall Print(\"p0\")\nelseif slow() then\ncall Print(\"slow\")\n"
                "endif\ncall Print(\"end\")\n",
            "function slow takes nothing returns boolean\ncall Print(\"slow starts\")\ncall Wait(0.1)\nreturn true\n"
            "endfunction\n"),
       "p0\nslow starts\nerror: wait inside slow at line 3, which was called from a per-player branch: a thread waits "
       "for every player at once\n", {THREAD, SAVED_EACH_FRAME}},
      {"a call statement in a per-player branch",
       Main("", "if GetLocalPlayer() == Player(3) then\ncall pause()\nendif\ncall Print(\"end\")\n",
            "function pause takes nothing returns nothing\ncall Print(\"pause\")\ncall Wait(0.1)\n"
            "call Print(\"after\")\nendfunction\n"),
       "pause\nerror: wait inside pause at line 3, which was called from a per-player branch: a thread waits for "
       "every player at once\n", {THREAD, SAVED_EACH_FRAME}},
      // Where a thread's own statements wait, they wait.
      {"statements of the thread",
       Main("", "local integer r\nif ready() then\nset r = 7\ncall Wait(0.1)\nendif\ncall Print(r)\n",
            "function ready takes nothing returns boolean\ncall Print(\"inner\")\ncall Wait(0.1)\ncall Print(\"after\")\n"
            "return true\nendfunction\n"),
       "inner\nafter\n7\n", {THREAD, SAVED_EACH_FRAME}},
  });
}

// Every state a thread can run on from saves and loads: an if statement
// waiting for its condition's call (negated or not, in an elseif, with the
// call's own loops and nested calls waiting) included.
TEST(JassThreads, AThreadSavesAtEveryFrame) {
  const std::string functions =
      "function slow takes integer n returns boolean\nlocal integer i = 0\nloop\nexitwhen i == n\ncall Wait(0.1)\n"
      "set i = i + 1\nendloop\nreturn n > 1\nendfunction\n"
      "function deeper takes integer n returns boolean\nif slow(n) then\nreturn false\nendif\n"
      "if not slow(2) then\nreturn false\nendif\nreturn true\nendfunction\n";
  jass_modes::ExpectEverywhere({
      {"if-wait frames",
       Main("integer g = 0\n",
            "if slow(2) then\ncall Print(\"a\")\nendif\nif not slow(1) then\ncall Print(\"b\")\nendif\n"
            "if slow(0) then\ncall Print(\"x\")\nelseif deeper(1) then\ncall Print(\"c\")\nelseif slow(2) then\n"
            "call Print(\"d\")\nelse\ncall Print(\"e\")\nendif\n"
            "loop\nexitwhen g == 3\nif deeper(0) then\nset g = g + 1\ncall Wait(0.1)\nendif\nendloop\ncall Print(g)\n",
            functions),
       "a\nb\nc\n3\n", {THREAD, SAVED_EACH_FRAME}},
  });
}

// A condition runs to its answer at once: a wait in it, or in a function
// it calls, is a runtime error naming the function; the condition does not
// hold and the code that asked goes on.
TEST(JassThreads, AWaitInAConditionIsAnError) {
  const std::string functions =
      "function pause takes nothing returns nothing\ncall Wait(0.1)\nendfunction\n"
      "function waits takes nothing returns boolean\ncall Print(\"waits\")\ncall Wait(0.1)\n"
      "call Print(\"after\")\nreturn true\nendfunction\n"
      "function calls takes nothing returns boolean\ncall pause()\nreturn true\nendfunction\n"
      "function plain takes nothing returns boolean\nreturn true\nendfunction\n";
  jass_modes::ExpectEverywhere({
      {"in the condition",
       Main("", "call Print(Holds(function waits))\ncall Wait(0.1)\ncall Print(Holds(function plain))\n", functions),
       "waits\nerror: wait inside waits, which was called as a condition: a condition cannot wait\nfalse\ntrue\n"},
      {"in a function it calls",
       Main("", "call Print(Holds(function calls))\n", functions),
       "error: wait inside pause, which was called as a condition: a condition cannot wait\nfalse\n"},
  });
}


// A thread's loops of string statements, with branches, nested loops, an
// exitwhen inside a branch and a debug statement: where they stop at the
// work limit and at the pass limit, and what they build across waits in
// the loop, in a function it calls and in a condition, saved in the middle
// and resumed under each evaluator, beside loops that never wait.
TEST(JassThreads, LoopsOfStringStatementsStepAsTheirFrames) {
  const std::string functions =
      "function pause takes integer i returns nothing\nif i == 9 then\ncall Wait(0.1)\nendif\nendfunction\n"
      "function slow takes integer i returns boolean\nif i == 5 then\ncall Wait(0.1)\nendif\nreturn i == 5\n"
      "endfunction\n"
      "function after takes nothing returns nothing\ncall Print(k, count, w)\nendfunction\n";
  const std::string globals = "integer k = 0\ninteger count = 0\nstring w = \"\"\n";
  const std::string inner =
      "set j = 0\nset out = \"\"\nloop\nexitwhen j == 20\nset c = SubString(\"abcdefghij klmnopqrs\", j, j + 1)\n"
      "if c == \" \" then\nset count = count + 1\nelseif c == \"a\" then\nset out = out + \"A\"\nelse\n"
      "set out = out + c\nif StringLength(out) > 12 then\nset out = SubString(out, 4, StringLength(out))\n"
      "exitwhen j > 18\nendif\nendif\ndebug set count = count + 1000\nset j = j + 1\nendloop\n";
  const std::string locals = "local integer j\nlocal string c\nlocal string out = \"\"\nlocal integer i = 0\n";
  jass_modes::ExpectEverywhere({
      {"to the work limit",
       Main(globals, locals + "call Wait(0.1)\nloop\n" + inner + "set w = out\nset k = k + 1\nendloop\n", functions),
       "error: script ran too long in main; thread ended\n28368 28369 ijklmnopqrs\n", {THREAD}},
      {"to the pass limit",
       Main(globals, locals + "call Wait(0.1)\nloop\nset w = SubString(w + I2S(k), 1, 9)\nif k > 299990 then\n"
                    "set count = StringLength(w)\nendif\nset k = k + 1\nendloop\n", functions),
       "error: loop iteration limit reached in main; thread ended like retail's op limit\n300001 8 22222223\n", {THREAD, SAVED_ACROSS}},
      {"waits in the loop, in a call and in a condition",
       Main(globals, locals + "loop\nexitwhen i == 12\n" + inner + "set w = SubString(w + out, 0, 30)\n"
                    "if i == 3 then\ncall Print(w)\ncall Wait(0.1)\nelseif slow(i) then\ncall Print(\"slow\", w)\n"
                    "endif\ncall pause(i)\nset i = i + 1\nendloop\ncall Print(w, count)\n", functions),
       "ijklmnopqrsijklmnopqrsijklmnop\nslow ijklmnopqrsijklmnopqrsijklmnop\nijklmnopqrsijklmnopqrsijklmnop 12\n"
       "0 12 ijklmnopqrsijklmnopqrsijklmnop\n", {THREAD, SAVED_EACH_FRAME, SAVED_ACROSS}},
      {"a loop that waits in a branch past the pass limit",
       Main(globals, "loop\nexitwhen k == 300100\nset w = SubString(w + I2S(k), 1, 4)\n"
                     "if k - k / 1000 * 1000 == 999 then\ncall Wait(0)\nendif\nset k = k + 1\nendloop\n", functions),
       "300100 0 333\n", {THREAD}},
      {"a waiting loop around ones that do not",
       Main(globals, locals + "loop\nexitwhen i == 4\n" + inner + "set w = w + I2S(i) + out\ncall Wait(0.1)\n"
                    "set i = i + 1\nendloop\nloop\nexitwhen i == 0\nset w = SubString(w, 1, StringLength(w))\n"
                    "set i = i - 1\nendloop\ncall Print(w, count)\n", functions),
       "lmnopqrs1ijklmnopqrs2ijklmnopqrs3ijklmnopqrs 4\n0 4 lmnopqrs1ijklmnopqrs2ijklmnopqrs3ijklmnopqrs\n", {THREAD, SAVED_EACH_FRAME, SAVED_ACROSS}},
  });
}

}  // namespace

namespace {

// A script function's call as the whole test of an if or an exitwhen in a
// thread's loop: one that calls nothing, one that waits, one that fails
// and one that runs to the work limit, saved and resumed on every road.
const std::string kTests =
    "function IsOdd takes integer x returns boolean\nlocal integer h = x / 2\nif h < 0 then\nreturn false\nendif\n"
    "return x - h * 2 == 1\nendfunction\n"
    "function Slow takes integer x returns boolean\ncall Wait(0.1)\nreturn x > 2\nendfunction\n"
    "function Bad takes integer x returns boolean\nreturn 10 / (x - 2) > 0\nendfunction\n";
const std::string kDeep =
    "function Deep takes integer d returns nothing\nlocal integer i = 0\nif d > 1 then\ncall Deep(d - 1)\nreturn\nendif\n"
    "loop\nset i = i + 1\nif IsOdd(i) then\nset n = n + i\nendif\nexitwhen i == 4\nendloop\ncall Print(i, n)\nendfunction\n";

TEST(JassThreadTests, ACallAloneAsALoopsTestAgreesEverywhere) {
  jass_modes::ExpectEverywhere({
      {"in an if and an exitwhen",
       Main("integer n = 0\n", "local integer i = 0\nloop\nset i = i + 1\nif IsOdd(i) then\nset n = n + i\nelseif IsOdd(i / 2) then\n"
                               "set n = n - 1\nendif\nexitwhen IsOdd(i / 8)\nendloop\ncall Print(i, n)\n",
            kTests),
       "8 14\n", jass_modes::kEveryWay},
      {"negated in an if, an elseif and an exitwhen",
       Main("integer n = 0\n", "local integer i = 0\nloop\nset i = i + 1\nif not IsOdd(i) then\nset n = n + i\n"
                               "elseif not IsOdd(i / 2) then\nset n = n - 1\nendif\nexitwhen not IsOdd(i / 2 + 1)\nendloop\n"
                               "call Print(i, n)\n",
            kTests),
       "2 1\n", jass_modes::kEveryWay},
      {"one that waits",
       Main("integer n = 0\n", "local integer i = 0\nloop\nset i = i + 1\nif Slow(i) then\nset n = n + i\nendif\n"
                               "exitwhen i == 4\nendloop\ncall Print(i, n)\n",
            kTests),
       "4 7\n", jass_modes::kEveryWay},
      {"one that fails",
       Main("integer n = 0\n", "local integer i = 0\nloop\nset i = i + 1\nif Bad(i) then\nset n = n + i\nendif\n"
                               "exitwhen i == 4\nendloop\ncall Print(i, n)\n",
            kTests),
       "error: integer division by zero\n", jass_modes::kEveryWay},
      {"to the work limit",
       Main("integer k = 0\ninteger n = 0\n", "local integer j\nloop\nset j = 0\nloop\nexitwhen j == 100\nset j = j + 1\n"
                               "set k = k + 1\nif IsOdd(k) then\nset n = n + 1\nendif\nendloop\nendloop\n",
            kTests + "function after takes nothing returns nothing\ncall Print(k, n)\nendfunction\n"),
       "error: script ran too long in main; thread ended\n578369 289185\n",
       {THREAD, SAVED_EACH_FRAME, SAVED_ACROSS}},
      // The not over the test is the interpreter's frame's own: no unit.
      {"negated, to the work limit",
       Main("integer k = 0\ninteger n = 0\n", "local integer j\nloop\nset j = 0\nloop\nexitwhen j == 100\nset j = j + 1\n"
                               "set k = k + 1\nif not IsOdd(k) then\nset n = n + 1\nendif\nendloop\nendloop\n",
            kTests + "function after takes nothing returns nothing\ncall Print(k, n)\nendfunction\n"),
       "error: script ran too long in main; thread ended\n578369 289184\n",
       {THREAD, SAVED_EACH_FRAME, SAVED_ACROSS}},
      // The interpreter gives the test a frame of its own: at the thread's
      // last call none is left, one call short there is.
      {"one call short of a thread's deepest", Main("integer n = 0\n", "call Deep(254)\n", kTests + kDeep), "4 4\n",
       {THREAD, SAVED_ACROSS}},
      {"at a thread's deepest call", Main("integer n = 0\n", "call Deep(255)\n", kTests + kDeep),
       "error: stack overflow\n", {THREAD, SAVED_ACROSS}},
  });
}

// Which evaluator took a thread's loop shows only in the runtime's count of
// the loops it ran whole: each loop here runs flat, the call of the one
// whose test waits in the thread's frames.
TEST(JassThreadTests, ALoopTestedByACallAloneRunsWhole) {
  struct Loop {
    const char *name, *test;
    bool whole;
  };
  const Loop loops[] = {
      {"an if", "if IsOdd(i) then\nset n = n + i\nendif\n", true},
      {"an if under a not", "if not IsOdd(i) then\nset n = n + i\nendif\n", true},
      {"an elseif under a not", "if i == 0 then\nelseif not IsOdd(i) then\nset n = n + i\nendif\n", true},
      {"an exitwhen", "exitwhen IsOdd(i * 0)\nset n = n + i\n", true},
      {"an exitwhen under a not", "exitwhen not IsOdd(i * 0 + 1)\nset n = n + i\n", true},
      {"one that waits", "if Slow(i) then\nset n = n + i\nendif\n", true},
      {"one whose argument calls a native", "if Slow(Clock()) then\nset n = n + i\nendif\n", true},
      {"one whose argument calls natives under an operator", "if Slow(Clock() + 1) then\nset n = n + i\nendif\n",
       false},
  };
  for (const Loop &loop : loops) {
    SCOPED_TRACE(loop.name);
    std::string script = Main("integer n = 0\n",
                              std::string("local integer i = 0\nloop\nset i = i + 1\n") + loop.test +
                                  "exitwhen i == 4\nendloop\ncall Print(i)\n",
                              "native Clock takes nothing returns integer\n" + kTests);
    uint64_t before = jass_thread_loops_run;
    EXPECT_EQ(jass_modes::Run(script, 0, THREAD), "4\n");
    EXPECT_EQ(jass_thread_loops_run > before, loop.whole);
  }
}

}  // namespace

namespace {

// A thread's loop whose if test is a call alone of a function that calls
// something: a native (that looks at its frame, or calls back), a small
// function, itself, one that loops, one that waits two calls deep, one that
// fails; to the work limit and the pass limit, and at the deepest call of
// the value stack and of the thread's frames.
const std::string kCallers =
    kTests +
    "function Back takes nothing returns nothing\nendfunction\n"
    "function Shown takes integer x returns boolean\nreturn Look(x) > 3\nendfunction\n"
    "function Half takes integer x returns boolean\nreturn IsOdd(x / 2)\nendfunction\n"
    "function Odd takes integer x returns boolean\nif x == 0 then\nreturn false\nendif\nreturn Even(x - 1)\nendfunction\n"
    "function Even takes integer x returns boolean\nif x == 0 then\nreturn true\nendif\nreturn Odd(x - 1)\nendfunction\n"
    "function Nap takes integer x returns nothing\nif x == 2 then\ncall Wait(0.1)\nendif\nendfunction\n"
    "function Napper takes integer x returns boolean\ncall Nap(x)\nreturn x > 2\nendfunction\n"
    "function Worse takes integer x returns boolean\nreturn Bad(x)\nendfunction\n"
    "function Falls takes integer x returns boolean\nlocal boolean b = false\nif x > 2 then\nset b = true\nendif\n"
    "return b\nendfunction\n"
    "function Prime takes integer n returns boolean\nlocal integer d = 2\nif n < 2 then\nreturn false\nendif\nloop\n"
    "exitwhen d * d > n\nif n - n / d * d == 0 then\nreturn false\nendif\nset d = d + 1\nendloop\nreturn true\nendfunction\n"
    "function Spin takes integer n returns boolean\nlocal integer i = 0\nloop\nexitwhen i == n\nset i = i + 1\nendloop\n"
    "return i > 5\nendfunction\n"
    "function Letter takes string s, integer i returns boolean\nreturn SubString(s, i, i + 1) == \"b\"\nendfunction\n"
    "function Vowel takes string s, integer i returns boolean\nlocal string c = SubString(s, i, i + 1)\n"
    "if StringLength(c) == 0 then\nreturn false\nendif\nreturn c == \"a\" or c == \"c\"\nendfunction\n"
    "function Peek takes integer x returns boolean\nlocal integer k = Look(x)\nlocal boolean b = Look(k + 10) > 13\n"
    "local string t = SubString(\"abcdef\", k - 2, Look(k + 20))\nreturn b and StringLength(I2S(Look(k))) > 0\nendfunction\n"
    "function Dozy takes integer x returns boolean\nlocal boolean b = Slow(x)\nreturn b\nendfunction\n"
    "function Said takes string s returns string\nlocal string c = SubString(s, 1, 3)\nreturn c\nendfunction\n";

// The natives declared, so that flat code calls them: functions whose
// natives stand where every evaluator lays them out, waiting at their top,
// in a loop, in an if inside it, in a declaration, in a function they call,
// or pushing a frame.
const std::string kStepped =
    "native Fail takes string s returns nothing\nnative Later takes integer k returns integer\n"
    "native Push takes string f returns boolean\nnative StringLength takes string s returns integer\n"
    "native SubString takes string s, integer from, integer to returns string\n"
    "native I2S takes integer i returns string\nnative Wait takes real seconds returns nothing\n"
    "native Look takes integer k returns integer\nnative Clock takes nothing returns integer\n"
    "native Under takes integer k, integer d returns integer\n" +
    kTests +
    "function Back takes nothing returns nothing\nendfunction\n"
    "function Half takes integer x returns boolean\nreturn IsOdd(x / 2)\nendfunction\n"
    "function Nap takes integer x returns nothing\nif x == 2 then\ncall Wait(0.1)\nendif\nendfunction\n"
    "function Napper takes integer x returns boolean\ncall Nap(x)\nreturn x > 2\nendfunction\n"
    "function Vowel takes string s, integer i returns boolean\nlocal string c = SubString(s, i, i + 1)\n"
    "if StringLength(c) == 0 then\nreturn false\nendif\nreturn c == \"a\" or c == \"c\"\nendfunction\n"
    // Functions whose natives stand where every evaluator lays them out,
    // waiting at their top, in a loop, in an if inside it, in a
    // declaration, in a function they call, or pushing a frame.
    "function Palin takes integer n returns boolean\nlocal string s = I2S(n * 7)\nlocal integer i = 0\n"
    "local integer j = StringLength(s)\nlocal string a\nlocal string b\nloop\nset j = j - 1\nexitwhen i >= j\n"
    "set a = SubString(s, i, i + 1)\nset b = SubString(s, j, j + 1)\nif a != b then\nreturn false\nendif\n"
    "set i = i + 1\nendloop\nreturn true\nendfunction\n"
    "function PalinAsWritten takes string s returns boolean\nlocal integer i = 0\nlocal integer j = StringLength(s) - 1\n"
    "loop\nexitwhen i >= j\nif SubString(s, i, i + 1) != SubString(s, j, j + 1) then\nreturn false\nendif\n"
    "set i = i + 1\nset j = j - 1\nendloop\nreturn true\nendfunction\n"
    "function TopWait takes integer x returns boolean\nlocal integer k = x\nset n = n + 100\ncall Wait(0.1)\nset k = k + 1\n"
    "return k > 3\nendfunction\n"
    "function LoopWait takes integer x returns boolean\nlocal integer k = 0\nset n = n + 100\nloop\nexitwhen k == x\n"
    "call Wait(0.1)\nset k = k + 1\nendloop\nreturn k > 2\nendfunction\n"
    "function IfWait takes integer x returns boolean\nlocal integer k = 0\nlocal integer m = 0\nloop\n"
    "exitwhen k == x\nif k == 1 then\nset m = Later(m + 5)\nelse\nset m = m + 1\nendif\nset k = k + 1\nendloop\n"
    "return m > 6\nendfunction\n"
    "function DeclWait takes integer x returns boolean\nlocal integer k = Later(x)\nlocal boolean b = k > 2\n"
    "return b\nendfunction\n"
    "function Pushes takes integer x returns boolean\nlocal boolean b = Push(\"Back\")\nset b = Push(\"Shout\")\n"
    "return x > 2\nendfunction\n"
    "function Shout takes nothing returns nothing\ncall Print(\"shout\")\ncall Wait(0.1)\ncall Print(\"shouted\")\n"
    "endfunction\n"
    "function Keeps takes string s, integer x returns boolean\nlocal string t = I2S(x)\nlocal integer n = 0\n"
    "local boolean b\n"
    "call Wait(0.1)\nset t = s + t + s\nset s = \"\"\ncall Wait(0.1)\nset n = StringLength(t)\n"
    "set b = t == \"ab3ab\" or t == \"abcd2abcd\"\nreturn b and n > 4\nendfunction\n"
    "function Refused takes integer x returns boolean\nlocal integer k = x\nif k > 2 then\ncall Fail(\"refused\")\n"
    "endif\nreturn k > 0\nendfunction\n"
    "function NapFirst takes integer x returns boolean\nlocal integer k = x\ncall Nap(k)\nreturn k > 2\n"
    "endfunction\n"
    "function PalinOf takes string s returns boolean\nlocal integer i = 0\nlocal integer j = StringLength(s)\n"
    "local string a\nlocal string b\nloop\nset j = j - 1\nexitwhen i >= j\nset a = SubString(s, i, i + 1)\n"
    "set b = SubString(s, j, j + 1)\nif a != b then\nreturn false\nendif\nset i = i + 1\nendloop\nreturn true\n"
    "endfunction\n"
    "function Yes takes boolean b returns boolean\nlocal integer k = Later(1)\nreturn b\nendfunction\n"
    "function Clocked takes integer x returns boolean\nset n = n + Clock()\nreturn x > 2\nendfunction\n"
    "function Given takes boolean b returns boolean\nreturn b\nendfunction\n"
    "function CountsOf takes string t returns boolean\nlocal integer k = StringLength(t)\nreturn k - k / 2 * 2 == 1\n"
    "endfunction\n"
    "function Counts takes integer x returns boolean\nlocal string t = I2S(x)\nlocal integer k = StringLength(t)\n"
    "return k - k / 2 * 2 == 1\n"
    "endfunction\n"
    // Natives under operators: each sees below its frame what the tree
    // evaluator has pushed there (Under), or waits (Later).
    "function Probed takes integer x returns boolean\nlocal integer k = x + Under(x, 2)\n"
    "local string t = \"p\" + I2S(Under(k, 3))\nset k = k * 2 - Under(k + StringLength(t), 4)\n"
    "if Under(k, 2) * 2 > 9 and StringLength(t + I2S(Under(x, 3))) > 2 then\nreturn true\nendif\n"
    "return false\nendfunction\n"
    "function OpWait takes integer x returns boolean\nlocal integer k = Later(x) + 1\nset n = n + Later(k) * 2\n"
    "loop\nexitwhen Later(k) - x > 2\nset k = k + 1\nendloop\n"
    "if StringLength(I2S(Later(k))) + 1 > 1 then\nset n = n + 1000\nendif\nreturn k > 3\nendfunction\n";

// Functions whose returned values call natives (through a script function
// too), waiting at the return's top, in a native's argument, in a loop's if,
// pushing a frame (in a block and at the top), failing, or looking below
// their frames.
const std::string kReturns =
    kStepped +
    "function Mod takes integer a, integer b returns integer\nreturn a - a / b * b\nendfunction\n"
    "function EvenLen takes integer x returns boolean\nreturn Mod(StringLength(I2S(x * 37)), 2) == 0\nendfunction\n"
    "function EndsIn takes integer x returns boolean\n"
    "return SubString(I2S(x), StringLength(I2S(x)) - 1, StringLength(I2S(x))) == \"3\"\nendfunction\n"
    "function RetWait takes integer x returns boolean\nset n = n + 100\nreturn Later(x) > 2\nendfunction\n"
    "function RetWaitUnder takes integer x returns boolean\nreturn StringLength(I2S(Later(x * 5))) + Mod(x, 2) > 1\n"
    "endfunction\n"
    "function RetWaitInLoop takes integer x returns boolean\nlocal integer k = 0\nloop\nset k = k + 1\n"
    "if k == x then\nreturn Later(k) > 1\nendif\nexitwhen k > 2\nendloop\nreturn false\nendfunction\n"
    "function RetPush takes integer x returns boolean\nif x > 1 then\nreturn Push(\"Shout\") and x > 2\nendif\n"
    "set n = n + 1000\nreturn false\nendfunction\n"
    "function RetPushTop takes integer x returns boolean\nreturn Push(\"Shout\") or x > 2\nendfunction\n"
    "function RetGiven takes integer x returns boolean\nreturn Given(Later(x) > 2)\nendfunction\n"
    "function RetFails takes integer x returns boolean\nreturn Under(x - 3, 0) > 0\nendfunction\n"
    "function RetUnder takes integer x returns boolean\nreturn Under(x, 2) + StringLength(I2S(Under(x * 3, 3))) > 4\n"
    "endfunction\n"
    // Functions they call that call natives: answering, waiting in a
    // return (the thread's wait) or in a statement (an error), pushing a
    // frame.
    "function Len takes integer x returns integer\nreturn StringLength(I2S(x))\nendfunction\n"
    "function LenWait takes integer x returns integer\nreturn StringLength(I2S(Later(x)))\nendfunction\n"
    "function Pushed takes nothing returns boolean\nreturn Push(\"Shout\")\nendfunction\n"
    "function ViaLen takes integer x returns boolean\nreturn Mod(Len(x * 37), 2) == 0\nendfunction\n"
    "function ViaLenWait takes integer x returns boolean\nlocal integer k = LenWait(x)\nset n = n + 100\n"
    "return k + LenWait(x + 10) > 3\nendfunction\n"
    "function ViaPush takes integer x returns boolean\nlocal boolean b = Pushed()\nreturn x > 2 and b\nendfunction\n"
    "function ViaSlow takes integer x returns boolean\nreturn Slow(StringLength(I2S(x)))\nendfunction\n"
    // An elseif chain inside, its tests calling natives that wait.
    "function Kind takes integer x returns boolean\nif StringLength(I2S(x)) == 1 then\nreturn x > 2\n"
    "elseif SubString(I2S(Later(x)), 0, 1) == \"1\" then\nreturn false\nelseif Later(x) > 12 then\nreturn true\nendif\n"
    "return StringLength(I2S(x)) > 1\nendfunction\n"
    "function Two takes integer x, integer k returns boolean\nreturn StringLength(I2S(x * k)) > 1\nendfunction\n";

// A loop of four passes testing `first` in an if and `second` in its
// elseif (of i).
std::string Tested(const std::string &first, const std::string &second, const std::string &functions = kCallers) {
  return Main("integer n = 0\n",
              "local integer i = 0\nloop\nset i = i + 1\nif " + first + " then\nset n = n + i\nelseif " + second +
                  " then\nset n = n - 1\nendif\nexitwhen i == 4\nendloop\ncall Print(i, n)\n",
              functions);
}

// Nested loops to the work limit, testing `test` (of k, and of a string
// local w long enough that pushing a copy of it costs).
std::string Limited(const std::string &test, const std::string &functions = kCallers) {
  std::string w;
  for (int i = 0; i < 50; i++) w += "abcb";
  return Main("integer k = 0\ninteger n = 0\n",
              "local integer j\nlocal string w = \"" + w + "\"\nloop\nset j = 0\nloop\nexitwhen j == 100\n"
              "set j = j + 1\nset k = k + 1\nif " + test +
                  " then\nset n = n + 1\nendif\nendloop\nendloop\n",
              functions + "function after takes nothing returns nothing\ncall Print(k, n)\nendfunction\n");
}

// The loop testing `test` (of i) run `depth` calls down the thread.
std::string Deepest(const std::string &test, int depth, const std::string &functions = kCallers) {
  return Main("integer n = 0\n", "call Deeper(" + std::to_string(depth) + ")\n",
              functions + "function Deeper takes integer d returns nothing\nlocal integer i = 0\nif d > 1 then\n"
                         "call Deeper(d - 1)\nreturn\nendif\nloop\nset i = i + 1\nif " + test +
                  " then\nset n = n + i\nendif\nexitwhen i == 4\nendloop\ncall Print(i, n)\nendfunction\n");
}

JASS_MODES_TEST_EACH_EVALUATOR(JassThreadTests, ACallAloneOfAFunctionThatCallsAgreesEverywhere) {
  const std::vector<jass_modes::Way> threads = {THREAD, SAVED_EACH_FRAME, SAVED_ACROSS};
  const std::vector<jass_modes::Way> unsaved = {THREAD, SAVED_ACROSS};  // nothing waits: one frame
  const std::string ran_long = "error: script ran too long in main; thread ended\n";
  const std::string looks = "(none): handle 1 below handle at 2 count 2\n(none): handle 11 below handle at 2 count 2\n"
                            "(none): handle 2 below handle at 2 count 2\n(none): handle 12 below handle at 2 count 2\n"
                            "(none): handle 3 below handle at 2 count 2\n(none): handle 4 below handle at 2 count 2\n";
  // Peek's declarations and return: a native at a declaration's top (its
  // frame above main's slot), under an operator (above the operator's), and
  // an argument after a number (above it).
  std::string peeks;
  for (int i = 1; i <= 4; i++) {
    std::string k = std::to_string(i + 1);
    peeks += "(none): handle " + std::to_string(i) + " below code main at 1 count 2\n(none): handle " +
             std::to_string(i + 11) + " below handle at 2 count 2\n(none): handle " + std::to_string(i + 21) + " below " +
             std::to_string(i - 1) + " at 4 count 2\n";
    if (i > 1) peeks += "(none): handle " + k + " below handle at 4 count 2\n";
  }
  const std::string letters = Main("integer n = 0\n", "local string w = \"abcb\"\nlocal integer i = 0\nloop\nset i = i + 1\n"
                                                      "if Letter(w, i - 1) then\nset n = n + i\nendif\nexitwhen i == 4\n"
                                                      "endloop\ncall Print(i, n)\n",
                                   kCallers);
  jass_modes::ExpectEverywhere({
      {"a native that looks at its frame", Tested("Shown(i)", "Shown(i + 10)"), looks + "4 5\n", threads},
      {"a native that calls back", Tested("Shown(i + 1000)", "Shown(i)"), "4 10\n", threads},
      {"natives in declarations and returns", Tested("Peek(i)", "Vowel(\"xaxc\", i - 1)"), peeks + "4 9\n", threads},
      {"natives in declarations and returns, calling back", Tested("Peek(i + 1000)", "Vowel(\"abc\", i)"), "4 10\n",
       threads},
      {"a string local returned to a call statement",
       Main("", "local string w = \"abcd\"\ncall Said(w)\ncall Print(Said(w + w))\n", kCallers), "bc\n",
       jass_modes::kEveryWay},
      {"a native's error in a declaration", Tested("Peek(i - 2)", "Half(i)"), "error: refused\n", threads},
      {"a wait in a declaration", Tested("Dozy(i)", "Half(i)"),
       "error: wait inside Slow at line 12, which was called from an expression: a thread waits only in statements of "
       "its own\n", threads},
      {"a string local and its natives, to the work limit", Limited("Vowel(w, k - k / 200 * 200)"), ran_long + "393469 196734\n",
       unsaved},
      {"a small function", Tested("Half(i)", "not Half(i + 1)"), "4 4\n", jass_modes::kEveryWay},
      {"itself, through another", Tested("Even(i)", "not Odd(i + 3)"), "4 4\n", jass_modes::kEveryWay},
      {"one that loops", Tested("Prime(i)", "Prime(i + 4)"), "4 4\n", jass_modes::kEveryWay},
      {"one that waits two calls deep", Tested("Napper(i)", "not Napper(i + 1)"), "4 6\n", jass_modes::kEveryWay},
      {"a string", letters, "4 6\n", jass_modes::kEveryWay},
      {"one that fails", Tested("Worse(i)", "Worse(i + 1)"), "error: integer division by zero\n", jass_modes::kEveryWay},
      {"itself, negated, to the work limit", Limited("not Even(k - k / 8 * 8)"), ran_long + "322166 161083\n", unsaved},
      {"one that loops, to the work limit", Limited("Prime(k - k / 16 * 16)"), ran_long + "373275 139978\n", unsaved},
      {"a string local, to the work limit", Limited("Letter(w, k - k / 4 * 4)"), ran_long + "492854 246427\n", unsaved},
      {"a native, to the work limit", Limited("Shown(k + 1000)"), ran_long + "712251 712250\n", unsaved},
      {"a block that ends, to the work limit", Limited("Falls(k)"),
       "error: script ran too long in Falls; thread ended\n623442 623439\n", unsaved},
      {"one that loops to the pass limit", Tested("Spin(i / 4 * 300000)", "Prime(i)"), "4 2\n", threads},
      {"one that loops past the pass limit", Tested("Spin(i / 4 * 300001)", "Prime(i)"),
       "error: loop iteration limit reached in Spin; thread ended like retail's op limit\n", threads},
      {"itself, at the value stack's deepest", Tested("Even(i + 122)", "Half(i)"), "4 5\n", threads},
      {"itself, past the value stack's deepest", Tested("Even(i + 123)", "Half(i)"), "error: stack overflow\n", threads},
      {"a small function, one call short of a thread's deepest", Deepest("Half(i)", 254), "4 5\n", threads},
      {"a small function, at a thread's deepest", Deepest("Half(i)", 255), "error: stack overflow\n", threads},
      {"a native, at a thread's deepest", Deepest("Shown(i)", 255), "error: stack overflow\n", threads},
      {"a palindrome's test", Tested("Palin(i + 10)", "not Palin(i * 3)", kStepped), "4 -2\n", jass_modes::kEveryWay},
      {"a palindrome's test as written", Tested("PalinAsWritten(I2S(i * 11))", "PalinAsWritten(\"ab\")", kStepped), "4 10\n",
       jass_modes::kEveryWay},
      {"a wait at the function's top", Tested("TopWait(i)", "not TopWait(i - 1)", kStepped), "4 605\n", threads},
      {"a wait in its loop", Tested("LoopWait(i)", "not LoopWait(i + 1)", kStepped), "4 606\n", threads},
      {"a wait under a negated test", Tested("not LoopWait(i - 1)", "TopWait(i)", kStepped), "4 505\n", threads},
      {"a wait under a negated test, its answer true", Tested("not IfWait(i + 1)", "not IfWait(i)", kStepped), "4 0\n",
       threads},
      {"a wait in an if in its loop", Tested("IfWait(i)", "IfWait(i - 1)", kStepped), "4 7\n", threads},
      {"a wait in a declaration", Tested("DeclWait(i)", "not DeclWait(i)", kStepped), "4 5\n", threads},
      {"a wait in a function it calls", Tested("NapFirst(i)", "not NapFirst(i + 2)", kStepped), "4 7\n", threads},
      {"a native that pushes a frame", Tested("Pushes(i)", "Pushes(i + 1)", kStepped),
       "shout\nshouted\nshout\nshouted\nshout\nshouted\nshout\nshouted\nshout\nshouted\nshout\nshouted\n4 6\n", threads},
      {"a string local and a string parameter across waits", Tested("Keeps(\"ab\", i)", "Keeps(\"abcd\", i)", kStepped),
       "4 2\n", threads},
      {"a native's error", Tested("Refused(i)", "Half(i)", kStepped),
       "error: refused\n", threads},
      {"a native's answer, to the work limit", Limited("Counts(k)", kStepped), ran_long + "609272 90909\n", unsaved},
      // Natives in the first argument, computed once the if's frame is up.
      {"a palindrome's test of a native's answer", Tested("PalinOf(I2S(i * 11))", "not PalinOf(I2S(i + 10))", kStepped),
       "4 10\n", jass_modes::kEveryWay},
      {"a wait in an argument", Tested("TopWait(Later(i))", "not LoopWait(Later(i - 1))", kStepped), "4 605\n", threads},
      {"a wait in an argument, the function's first step after it", Tested("Clocked(Later(i))", "Clocked(Later(i))", kStepped),
       "4 2107\n", threads},
      {"a wait in an argument of a function that calls nothing", Tested("IsOdd(Later(i))", "not Half(Later(i))", kStepped),
       "4 3\n", threads},
      {"a wait in an argument of a function run in the frames", Tested("Slow(Later(i))", "not Slow(Later(i + 1))", kStepped),
       "4 6\n", threads},
      {"an argument's native that pushes a frame", Tested("Yes(Push(\"Shout\"))", "Given(Push(\"Back\"))", kStepped),
       "shout\nshouted\nshout\nshouted\nshout\nshouted\nshout\nshouted\n4 0\n", threads},
      {"an argument's native sees the stack", Tested("TopWait(Look(i))", "Half(Look(i + 1))", kStepped),
       "Look: code Look 1 below code main at 1 count 2\nLook: code Look 2 below code main at 1 count 2\nLook: code Look 2 below code main at 1 count 2\nLook: code Look 3 below code main at 1 count 2\nLook: code Look 4 below code main at 1 count 2\n4 408\n", threads},
      {"an argument's native fails", Tested("Half(Look(i - 2))", "TopWait(Look(i))", kStepped), "error: refused\n", threads},
      {"an argument's native, one call short of a thread's deepest", Deepest("TopWait(Look(i))", 254, kStepped),
       "Look: code Look 1 below code main at 1 count 2\nLook: code Look 2 below code main at 1 count 2\nLook: code Look 3 below code main at 1 count 2\nLook: code Look 4 below code main at 1 count 2\n4 409\n", threads},
      {"an argument's native, at a thread's deepest", Deepest("TopWait(Look(i))", 255, kStepped),
       "error: stack overflow\n", threads},
      {"an argument's native, to the work limit", Limited("CountsOf(I2S(k))", kStepped), ran_long + "649782 90909\n", unsaved},
      {"natives under operators that wait", Tested("OpWait(i)", "not OpWait(i + 1)", kStepped), "4 4038\n", threads},
  }, {evaluator});
  // Natives under operators inside the tested function see what the tree
  // evaluator has pushed below them. Prepared code calls such a function
  // that never waits as it calls any, leaving some of those places empty,
  // as it does in ordinary code.
  if (evaluator == 1) return;
  jass_modes::ExpectEverywhere({{"natives under operators see the tree's places",
                                 Tested("Probed(i)", "not Probed(i + 1)", kStepped),
       "Under 1: [integer 1] [cfunction __add]\n"
       "Under 3: [code code I2S] [string p] [cfunction __add]\n"
       "Under 5: [integer 6] [cfunction __sub] [code code main]\n"
       "Under 0: [cfunction __mul] [cfunction __gt]\n"
       "Under 2: [integer 2] [cfunction __add]\n"
       "Under 5: [code code I2S] [string p] [cfunction __add]\n"
       "Under 7: [integer 10] [cfunction __sub] [code code main]\n"
       "Under 2: [cfunction __mul] [cfunction __gt]\n"
       "Under 2: [integer 2] [cfunction __add]\n"
       "Under 5: [code code I2S] [string p] [cfunction __add]\n"
       "Under 7: [integer 10] [cfunction __sub] [code code main]\n"
       "Under 2: [cfunction __mul] [cfunction __gt]\n"
       "Under 3: [integer 3] [cfunction __add]\n"
       "Under 7: [code code I2S] [string p] [cfunction __add]\n"
       "Under 9: [integer 14] [cfunction __sub] [code code main]\n"
       "Under 4: [cfunction __mul] [cfunction __gt]\n"
       "Under 3: [code code I2S] [string p8] [cfunction __add]\n"
       "Under 3: [integer 3] [cfunction __add]\n"
       "Under 7: [code code I2S] [string p] [cfunction __add]\n"
       "Under 9: [integer 14] [cfunction __sub] [code code main]\n"
       "Under 4: [cfunction __mul] [cfunction __gt]\n"
       "Under 3: [code code I2S] [string p8] [cfunction __add]\n"
       "Under 4: [integer 4] [cfunction __add]\n"
       "Under 9: [code code I2S] [string p] [cfunction __add]\n"
       "Under 12: [integer 18] [cfunction __sub] [code code main]\n"
       "Under 5: [cfunction __mul] [cfunction __gt]\n"
       "Under 4: [code code I2S] [string p10] [cfunction __add]\n"
       "4 6\n",
                                 {THREAD, SAVED_EACH_FRAME}}},
                               {evaluator});
}

// The same count for loops tested by a call alone of a function that calls
// something: each loop runs flat.
TEST(JassThreadTests, ALoopTestedByAFunctionThatCallsRunsWhole) {
  for (const char *test : {"Shown(i + 1000)", "Half(i)", "not Even(i)", "Prime(i)", "Napper(i)", "not Napper(i)",
                           "Letter(\"abcb\", i - 1)", "Falls(i)", "Vowel(\"xaxc\", i)", "Peek(i + 1000)"}) {
    SCOPED_TRACE(test);
    std::string script = Main("integer n = 0\n",
                              std::string("local integer i = 0\nloop\nset i = i + 1\nif ") + test +
                                  " then\nset n = n + i\nendif\nexitwhen i == 4\nendloop\ncall Print(i)\n",
                              kCallers);
    uint64_t before = jass_thread_loops_run;
    EXPECT_EQ(jass_modes::Run(script, 0, THREAD), "4\n");
    EXPECT_GT(jass_thread_loops_run, before);
  }
}

// The function a loop's test calls alone runs in the thread's interpreter
// when it calls natives; its declarations and returns whose calls prepared
// code lays out as the tree does run as prepared code, in flat and prepared
// evaluators alike.
TEST(JassThreadTests, DeclarationsAndReturnsOfATestedFunctionRunPrepared) {
  for (const char *test : {"Vowel(\"xaxc\", i)", "Peek(i + 1000)"}) {
    for (int evaluator : {0, 1}) {
      SCOPED_TRACE(std::string(test) + ", evaluator " + std::to_string(evaluator));
      std::string script = Main("integer n = 0\n",
                                std::string("local integer i = 0\nloop\nset i = i + 1\nif ") + test +
                                    " then\nset n = n + i\nendif\nexitwhen i == 4\nendloop\ncall Print(i)\n",
                                kCallers);
      uint64_t before = jass_thread_statements_run;
      EXPECT_EQ(jass_modes::Run(script, evaluator, THREAD), "4\n");
      EXPECT_GE(jass_thread_statements_run, before + 4);
    }
  }
}

// A tested function that calls natives, at a statement's top or under
// operators, runs as flat code in its call frame, whether its natives wait
// or not; one that needs frames of its own inside runs in the
// interpreter's frames.
TEST(JassThreadTests, ATestedFunctionCallingNativesRunsFlatInItsFrame) {
  struct Tested {
    const char *test;
    bool flat;
  };
  const Tested tests[] = {
      {"Palin(i)", true},          {"TopWait(i)", true},       {"LoopWait(i)", true},
      {"IfWait(i)", true},         {"DeclWait(i)", true},      {"not Pushes(i)", true},
      {"Keeps(\"ab\", i)", true},  {"Counts(i)", true},        {"PalinOf(I2S(i))", true},        {"PalinAsWritten(\"abba\")", true},
      {"PalinAsWritten(I2S(i))", true}, {"Probed(i)", true},        {"OpWait(i)", true},
      {"NapFirst(i)", false},      {"Napper(i)", false},       {"Vowel(\"xaxc\", i)", true},
      {"EvenLen(i)", true},        {"not EndsIn(i)", true},    {"RetWait(i)", true},
      {"RetWaitInLoop(i)", true},  {"RetPush(i)", true},       {"RetUnder(i)", true},
      {"ViaLen(i)", true},         {"ViaLenWait(i)", true},    {"ViaPush(i)", true},
      {"Kind(i * 4)", true},       {"Two(i, StringLength(\"ab\"))", true},
  };
  for (const Tested &t : tests) {
    for (int evaluator : {0, 1}) {
      SCOPED_TRACE(std::string(t.test) + ", evaluator " + std::to_string(evaluator));
      std::string script = Main("integer n = 0\n",
                                std::string("local integer i = 0\nloop\nset i = i + 1\nif ") + t.test +
                                    " then\nset n = n + i\nendif\nexitwhen i == 4\nendloop\ncall Print(i)\n",
                                kReturns);
      uint64_t before = jass_thread_tests_stepped;
      std::string out = jass_modes::Run(script, evaluator, THREAD);
      EXPECT_EQ(out.substr(out.size() < 2 ? 0 : out.size() - 2), "4\n");
      EXPECT_EQ(jass_thread_tests_stepped > before, t.flat && evaluator == 0);
    }
  }
}

// A tested function whose return's value calls natives, or that calls
// functions that do, or whose arguments after the first do, in an if and
// its elseif, in main's loop and in a timer's thread: the same answers,
// waits, pushed frames, errors and work everywhere, saved and loaded across
// the evaluators.
TEST(JassThreadTests, ReturnsThatCallNativesAgreeEverywhere) {
  const std::vector<jass_modes::Way> threads = {THREAD, SAVED_EACH_FRAME, SAVED_ACROSS};
  const std::string ran_long = "error: script ran too long in main; thread ended\n";
  const std::string ticked =
      Main("integer n = 0\n", "call Tick(function Ticked)\ncall Wait(1.0)\ncall Print(n)\n",
           kReturns + "function Ticked takes nothing returns nothing\nlocal integer i = 0\nloop\nset i = i + 1\n"
                      "if EvenLen(i * i) then\nset n = n + 1\nelseif EndsIn(i) then\nset n = n + 100\n"
                      "elseif RetWait(i + 2) then\nset n = n + 10000\nendif\nexitwhen i == 13\nendloop\nendfunction\n");
  jass_modes::ExpectEverywhere({
      {"natives' answers returned", Tested("EvenLen(i * i * 9)", "EndsIn(i + 2)", kReturns), "4 8\n",
       jass_modes::kEveryWay},
      {"a wait at a return's top", Tested("RetWait(i + 2)", "not RetWait(i + 1)", kReturns), "4 410\n", threads},
      {"a wait in a returned native's argument", Tested("RetWaitUnder(i + 1)", "RetWaitUnder(i - 1)", kReturns), "4 10\n",
       threads},
      {"a wait in a return in a loop's if", Tested("RetWaitInLoop(i + 1)", "not RetWaitInLoop(i - 1)", kReturns),
       "4 3\n", threads},
      {"a function called after a wait in a returned value", Tested("RetGiven(i + 2)", "RetGiven(i)", kReturns), "4 0\n",
       threads},
      {"a function called after a wait in its argument, in a thread's loop",
       Main("integer n = 0\n", "local integer i = 0\nlocal boolean b\nloop\nset i = i + 1\nset b = Given(Later(i + 2) > 2)\n"
                               "if b then\nset n = n + i\nendif\nexitwhen i == 4\nendloop\ncall Print(i, n)\n", kReturns),
       "4 0\n", threads},
      {"a native pushing a frame in a returned value", Tested("RetPush(i)", "RetPushTop(i)", kReturns),
       "4 4000\n", threads},
      {"a native's error in a returned value", Tested("RetFails(i)", "EvenLen(i)", kReturns), "error: refused\n",
       threads},
      {"an elseif chain of them in a timer's thread", ticked, "30409\n", threads},
      {"a function called that calls natives", Tested("ViaLen(i * i * 9)", "ViaLen(i + 2)", kReturns), "4 9\n", jass_modes::kEveryWay},
      {"a function called whose return waits", Tested("ViaLenWait(i)", "not ViaLenWait(i + 1)", kReturns), "4 796\n", threads},
      {"a function called that pushes a frame", Tested("ViaPush(i)", "ViaPush(i + 1)", kReturns),
       "shout\nshouted\nshout\nshouted\nshout\nshouted\nshout\nshouted\nshout\nshouted\nshout\nshouted\n4 6\n", threads},
      {"a function called that waits in a statement", Tested("ViaSlow(i)", "ViaLen(i)", kReturns),
       "error: wait inside Slow at line 22, which was called from an expression: a thread waits only in statements of its "
       "own\n", threads},
      {"an elseif chain inside whose tests wait", Tested("Kind(i * 4)", "not Kind(i * 3 + 10)", kReturns), "4 2\n", threads},
      {"natives in an argument after the first", Tested("Two(i, StringLength(\"abc\"))", "Two(i, Later(i))", kReturns),
       "4 4\n", threads},
      {"natives in arguments after the first see those before them", Tested("Two(i, Look(i))", "not Two(Look(i + 5), Look(i + 9))", kReturns),
       "Look: code Look 1 below 1 at 2 count 2\nLook: code Look 6 below code main at 1 count 2\n"
       "Look: code Look 10 below 7 at 2 count 2\nLook: code Look 2 below 2 at 2 count 2\n"
       "Look: code Look 7 below code main at 1 count 2\nLook: code Look 11 below 8 at 2 count 2\n"
       "Look: code Look 3 below 3 at 2 count 2\nLook: code Look 4 below 4 at 2 count 2\n4 7\n", threads},
      {"returned natives' answers, to the work limit", Limited("EvenLen(k)", kReturns), ran_long + "543206 297506\n",
       {THREAD, SAVED_ACROSS}},
  });
  // Natives under operators in a return see what the tree evaluator has
  // pushed below them (prepared code lays some of those places otherwise).
  jass_modes::ExpectEverywhere({{"natives in a return see the tree's places",
                                 Tested("RetUnder(i)", "not RetUnder(i + 1)", kReturns),
                                 "Under 1: [cfunction __add] [cfunction __gt]\n"
                                 "Under 3: [code code I2S] [code code StringLength] [integer 2]\n"
                                 "Under 2: [cfunction __add] [cfunction __gt]\n"
                                 "Under 6: [code code I2S] [code code StringLength] [integer 3]\n"
                                 "Under 2: [cfunction __add] [cfunction __gt]\n"
                                 "Under 6: [code code I2S] [code code StringLength] [integer 3]\n"
                                 "Under 3: [cfunction __add] [cfunction __gt]\n"
                                 "Under 9: [code code I2S] [code code StringLength] [integer 4]\n"
                                 "Under 3: [cfunction __add] [cfunction __gt]\n"
                                 "Under 9: [code code I2S] [code code StringLength] [integer 4]\n"
                                 "Under 4: [cfunction __add] [cfunction __gt]\n"
                                 "Under 12: [code code I2S] [code code StringLength] [integer 5]\n"
                                 "4 6\n",
                                 {THREAD, SAVED_EACH_FRAME}}},
                               {2, 0});
}

// Tested functions whose own tests call functions that call natives:
// answering, waiting (under a not, in an elseif), pushing a frame, failing,
// looking below their frames, calling none; two deep, recursing to the
// thread's deepest.
const std::string kNested =
    kReturns +
    "function Nested takes integer x returns boolean\nif EvenLen(x) then\nreturn x > 2\n"
    "elseif not RetWait(x) then\nreturn false\nendif\nreturn Len(x) > 0\nendfunction\n"
    "function NestedPush takes integer x returns boolean\nif RetPush(x) then\nreturn true\nendif\nreturn x > 3\n"
    "endfunction\n"
    "function NestedFails takes integer x returns boolean\nif RetFails(x) then\nreturn true\nendif\nreturn false\n"
    "endfunction\n"
    "function NestedUnder takes integer x returns boolean\nif not RetUnder(x) then\nreturn false\nendif\n"
    "return Under(x, 1) > 1\nendfunction\n"
    "function NestedQuiet takes integer x returns boolean\nif IsOdd(x) then\nreturn StringLength(I2S(x)) > 0\nendif\n"
    "return false\nendfunction\n"
    "function NestedDeep takes integer x returns boolean\nif Nested(x + 1) then\nreturn Len(x) > 1\nendif\n"
    "return true\nendfunction\n"
    "function DeepLen takes integer x returns boolean\nif x == 0 then\nreturn StringLength(I2S(x)) > 0\nendif\n"
    "if DeepLen(x - 1) then\nreturn true\nendif\nreturn false\nendfunction\n";

TEST(JassThreadTests, TestsInsideTestedFunctionsCallingNativesAgreeEverywhere) {
  const std::vector<jass_modes::Way> threads = {THREAD, SAVED_EACH_FRAME, SAVED_ACROSS};
  const std::string ticked =
      Main("integer n = 0\n", "call Tick(function Ticked)\ncall Wait(1.0)\ncall Print(n)\n",
           kNested + "function Ticked takes nothing returns nothing\nlocal integer i = 0\nloop\nset i = i + 1\n"
                     "if Nested(i * 3) then\nset n = n + 1\nelseif NestedQuiet(i) then\nset n = n + 100\nendif\n"
                     "exitwhen i == 9\nendloop\nendfunction\n");
  jass_modes::ExpectEverywhere({
      {"answering and waiting, under a not, in an elseif", Tested("Nested(i)", "not Nested(i + 3)", kNested), "4 407\n",
       threads},
      {"pushing a frame", Tested("NestedPush(i)", "NestedPush(i + 1)", kNested), "4 7003\n", threads},
      {"failing", Tested("NestedFails(i)", "Nested(i)", kNested), "error: refused\n", threads},
      {"looking below their frames", Tested("NestedUnder(i)", "NestedUnder(i + 2)", kNested),
       "Under 1: [cfunction __add] [cfunction __gt]\n"
       "Under 3: [code code I2S] [code code StringLength] [integer 2]\n"
       "Under 3: [cfunction __add] [cfunction __gt]\n"
       "Under 9: [code code I2S] [code code StringLength] [integer 4]\n"
       "Under 3: [cfunction __gt]\n"
       "Under 2: [cfunction __add] [cfunction __gt]\n"
       "Under 6: [code code I2S] [code code StringLength] [integer 3]\n"
       "Under 4: [cfunction __add] [cfunction __gt]\n"
       "Under 12: [code code I2S] [code code StringLength] [integer 5]\n"
       "Under 4: [cfunction __gt]\n"
       "Under 3: [cfunction __add] [cfunction __gt]\n"
       "Under 9: [code code I2S] [code code StringLength] [integer 4]\n"
       "Under 3: [cfunction __gt]\n"
       "Under 4: [cfunction __add] [cfunction __gt]\n"
       "Under 12: [code code I2S] [code code StringLength] [integer 5]\n"
       "Under 4: [cfunction __gt]\n"
       "4 5\n",
       {THREAD, SAVED_EACH_FRAME}},
      {"calling none", Tested("NestedQuiet(i)", "NestedQuiet(i + 3)", kNested), "4 2\n", jass_modes::kEveryWay},
      {"two deep", Tested("NestedDeep(i)", "not NestedDeep(i + 2)", kNested), "4 598\n", threads},
      {"in a timer's thread", ticked, "909\n", threads},
      {"one call short of the thread's deepest", Tested("DeepLen(254)", "i < 0", kNested), "4 10\n", {THREAD, SAVED_ACROSS}},
      {"at the thread's deepest", Tested("DeepLen(255)", "i < 0", kNested), "error: stack overflow\n", {THREAD, SAVED_ACROSS}},
      {"to the work limit", Limited("NestedQuiet(k)", kNested),
       "error: script ran too long in main; thread ended\n481000 240500\n", {THREAD, SAVED_ACROSS}},
  });
}

// Such a tested function runs as flat code in its frame, its tests inside
// in the frames the interpreter gives them.
TEST(JassThreadTests, TestsInsideTestedFunctionsCallingNativesRunFlat) {
  for (const char *test : {"Nested(i)", "NestedPush(i)", "NestedUnder(i)", "NestedQuiet(i)", "NestedDeep(i)"}) {
    for (int evaluator : {0, 1}) {
      SCOPED_TRACE(std::string(test) + ", evaluator " + std::to_string(evaluator));
      uint64_t before = jass_thread_tests_stepped;
      std::string out = jass_modes::Run(Tested(test, "i < 0", kNested), evaluator, THREAD);
      EXPECT_EQ(out.find("error"), std::string::npos) << out;
      EXPECT_EQ(jass_thread_tests_stepped > before, evaluator == 0);
    }
  }
}

// Such tests run owing the frames the interpreter gives them, made only
// where the code stops or an error ends the thread: the depth still
// counts them, two and three deep at the thread's deepest, and where they
// wait inside one another the frames stand as the interpreter's would.
TEST(JassThreadTests, TestsOwingTheirFramesCountAndStandAsTheInterpretersFrames) {
  const std::string functions =
      kNested + "function DeepFails takes integer x returns boolean\nif NestedFails(x) then\nreturn true\nendif\n"
                "return Len(x) > 1\nendfunction\n"
                "function DeepWaits takes integer x returns boolean\nif not Nested(x) then\nreturn Len(x) > 5\n"
                "elseif NestedDeep(x + 1) then\nreturn Len(Later(x)) > 0\nendif\nreturn false\nendfunction\n";
  const std::vector<jass_modes::Way> threads = {THREAD, SAVED_EACH_FRAME, SAVED_ACROSS};
  const std::string overflow = "error: stack overflow\n";
  jass_modes::ExpectEverywhere({
      {"two deep, one call short of the deepest", Deepest("NestedDeep(i)", 252, functions), "4 301\n", threads},
      {"two deep, at the deepest", Deepest("NestedDeep(i)", 253, functions), overflow, threads},
      {"three deep, waiting, one call short of the deepest", Deepest("DeepWaits(i)", 251, functions), "4 400\n",
       threads},
      {"three deep, waiting, at the deepest", Deepest("DeepWaits(i)", 252, functions), overflow, threads},
      {"three deep, waiting", Tested("DeepWaits(i)", "DeepWaits(i + 5)", functions), "4 1200\n", threads},
      {"failing two deep", Tested("DeepFails(i)", "i < 0", functions), "error: refused\n", threads},
  });
}

}  // namespace

// Threads a script starts by name, one after another, each on a state of
// its own: one that waits keeps its locals, its text and its loop index
// while others start, end or fail beside it, in every evaluator and across
// saves loaded under each of them.
TEST(JassThreadTests, ThreadsStartedByNameKeepTheirOwnWhileOthersComeAndGo) {
  const std::string functions =
      "function Waiter takes nothing returns nothing\nlocal integer mine = n\nlocal string s = \"w\" + I2S(mine)\n"
      "set n = n + 1\nset bj_forLoopAIndex = 100 + mine\ncall Wait(0.1)\ncall Print(s, mine, bj_forLoopAIndex)\n"
      "call Wait(0.1)\ncall Print(s, \"again\", bj_forLoopAIndex)\nendfunction\n"
      "function Quick takes nothing returns nothing\nlocal integer k = n * 10\nlocal string t = \"q\" + I2S(k)\n"
      "set bj_forLoopAIndex = k\nset last = t\ncall Print(t, bj_forLoopAIndex)\nendfunction\n"
      "function Broken takes nothing returns nothing\nlocal string t = \"broken\"\ncall Print(t)\n"
      "call Fail(\"on purpose\")\ncall Print(\"not reached\")\nendfunction\n";
  const std::string globals = "integer n = 0\ninteger bj_forLoopAIndex = 0\nstring last = \"\"\n";
  const std::string script =
      Main(globals,
           "call ExecuteFunc(\"Waiter\")\ncall ExecuteFunc(\"Quick\")\ncall ExecuteFunc(\"Broken\")\n"
           "call ExecuteFunc(\"Quick\")\ncall ExecuteFunc(\"Waiter\")\ncall Print(\"main\", bj_forLoopAIndex, last)\n"
           "call Wait(0.1)\ncall ExecuteFunc(\"Quick\")\ncall Wait(0.15)\ncall ExecuteFunc(\"Quick\")\n"
           "call Print(\"end\", n, last, bj_forLoopAIndex)\n",
           functions);
  const std::string started = "q10 10\nbroken\nerror: on purpose\nq10 10\nmain 101 q10\nq20 20\n";
  jass_modes::ExpectEverywhere({
      {"called: the waiting threads wait on", script, started + "q20 20\nend 2 q20 20\n", {CALLED}},
      {"as threads",
       script, started + "w0 0 100\nw1 1 101\nw0 again 100\nw1 again 101\nq20 20\nend 2 q20 20\n",
       {THREAD, SAVED_EACH_FRAME, SAVED_ACROSS}},
  });
}

// A thread that has finished gives up its state at once: its record alone
// waits for the queue's next pass, so a script that starts thousands in one
// go does not hold a whole state for each.
TEST(JassThreadTests, FinishedThreadsHoldOnlyTheirRecords) {
  jass_modes::ExpectEverywhere({
      {"two hundred threads that end at once",
       Main("integer n = 0\n",
            "local integer before = 0\nlocal integer i = 0\ncall ExecuteFunc(\"Tick\")\nset before = LiveBlocks()\n"
            "loop\nexitwhen i == 200\ncall ExecuteFunc(\"Tick\")\nset i = i + 1\nendloop\n"
            "call Print(n, LiveBlocks() - before < 300)\n",
            "function Tick takes nothing returns nothing\nlocal integer k = n\nset n = k + 1\nendfunction\n"),
       "201 true\n", jass_modes::kEveryWay},
  });
}
