// Functions that only return a native's answer to their parameters (as
// Blizzard.j's SubStringBJ), called from flat code: the native sees its
// call where the tree evaluator makes it, its errors name the function
// around it, it may answer nothing or several values, wait, and cost what
// the tree charges, and a call too deep for the value stack overflows where
// the tree's does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jass/modes/jass_modes.h"

using jass_modes::CALLED;
using jass_modes::kEveryWay;
using jass_modes::Main;
using jass_modes::THREAD;

namespace {

const char kNatives[] =
    "native StringLength takes string s returns integer\n"
    "native SubString takes string s, integer from, integer to returns string\n"
    "native I2S takes integer i returns string\nnative Frame takes nothing returns string\n"
    "native Look takes integer k, string s, integer j returns integer\n"
    "native Claims takes integer n, integer k returns integer\nnative Later takes integer k returns integer\n";

// Cut is SubStringBJ; Len, Peek (its native prints its frame, the value
// below it, its place and the count; a negative k is an error), Said (its
// native pushes n values and says k), Bad (a string where the native
// reads an integer), Slow (its native sleeps), Tell (a real parameter).
const char kWrappers[] =
    "function Cut takes string s, integer a, integer b returns string\nreturn SubString(s, a - 1, b)\nendfunction\n"
    "function Len takes string s returns integer\nreturn StringLength(s)\nendfunction\n"
    "function Peek takes integer k, string s returns integer\nreturn Look(k, s, k * 2 + 1)\nendfunction\n"
    "function Said takes integer n, integer k returns integer\nreturn Claims(n, k)\nendfunction\n"
    "function Bad takes string s, integer a returns string\nreturn SubString(s, a, s)\nendfunction\n"
    "function Slow takes integer k returns integer\nreturn Later(k + 1)\nendfunction\n"
    "function Tell takes real r, string s returns string\nreturn Frame(r, s)\nendfunction\n";

const char kGlobals[] =
    "string t1 = null\nstring t2 = null\nstring t3 = null\ninteger n1 = 0\ninteger n2 = 0\ninteger n3 = 7\n"
    "integer n4 = 0\n";

const char kAfter[] =
    "function after takes nothing returns nothing\ncall Print(t1, t2, t3, n1, n2, n3, n4)\nendfunction\n";

// `statements` run in a function of their own, which the prepared code of
// Run hands to flat code (natives that print are not).
std::string Script(const std::string &statements, const std::string &functions = "") {
  return Main(kGlobals + std::string("integer ran = 0\n"), "call Run()\n",
              std::string(kNatives) + kWrappers + kAfter + functions + "function Body takes nothing returns integer\n" +
                  statements + "return 1\nendfunction\n" + jass_modes::Once("Run", "set ran = Body()\n"));
}

TEST(JassNativeWrappers, AnswerAsTheirNativeCalledInTheirFrame) {
  jass_modes::ExpectEverywhere({
      {"arguments of locals, literals and calls",
       Script("local string s = \"wrapper\"\nlocal integer i = 2\n"
              "set t1 = Cut(s, i, i + 1)\nset t2 = Cut(\"abcdef\", Len(s) - 5, Len(Cut(s, 2, 3)) + 3)\n"
              "set t3 = t1 + Cut(s + t2, Len(t1), i + 3) + Cut(I2S(Len(s)), 1, 1)\n"
              "set n1 = Len(Cut(Cut(s, 2, 6), 2, 4)) * 10 + Len(null)\n"),
       "ra bcde rarapp7 30 0 7 0\n", kEveryWay},
      {"a real parameter given an integer or a real",
       Script("local integer i = 3\nset t1 = Tell(i, \"a\")\nset t2 = Tell(2.5, \"b\")\nset t3 = Tell(i * 0.5, null)\n"),
       "Frame: code Frame 3 a Frame: code Frame 2.5 b Frame: code Frame 1.5 null 0 0 7 0\n", kEveryWay},
      {"no value, the last of several, or fewer than said",
       Script("set n1 = Said(3, 1)\nset n2 = Said(2, 2)\nset n3 = Said(0, 0)\nset n4 = Said(1, 3)\n"
              "set t1 = I2S(Said(2, 1)) + I2S(Said(0, 0))\n"),
       "error: invalid native argument: expected jasstype_integer (I2S in Body)\nnull null null 30 20 7 10\n", kEveryWay},
  });
}

// The native's frame, its place and the count, beside operators and inside
// other calls' arguments. (A thread's tree evaluator holds the function's
// arguments below its native where prepared code has empty places.)
TEST(JassNativeWrappers, TheirNativeSeesItsPlace) {
  const std::string script =
      Script("local string s = \"x\"\nlocal integer i = 1\n"
             "set n1 = Peek(i, s)\nset n2 = i + Peek(Len(s) + 1, s + \"y\") * 10\n"
             "set t1 = Cut(\"peek\", Peek(2, I2S(Peek(3, s))), 4)\nset n4 = Len(Cut(s, 1, Peek(4, Tell(i, s))))\n");
  const std::string answers = "ek null null 2 31 7 1\n";
  jass_modes::ExpectEverywhere({{"called", script,
                                 "Look: code Look 1 x 3 below null at 6 count 4\nLook: code Look 2 xy 5 below null at 9 count 4\n"
                                 "Look: code Look 3 x 7 below null at 11 count 4\nLook: code Look 2 4 5 below null at 8 count 4\n"
                                 "Look: code Look 4 Frame: code Frame 1 x 9 below null at 10 count 4\n" + answers,
                                 {CALLED}}});
  jass_modes::ExpectEverywhere({{"as a thread", script,
                                 "Look: code Look 1 x 3 below null at 5 count 4\nLook: code Look 2 xy 5 below null at 8 count 4\n"
                                 "Look: code Look 3 x 7 below null at 10 count 4\nLook: code Look 2 4 5 below null at 7 count 4\n"
                                 "Look: code Look 4 Frame: code Frame 1 x 9 below null at 9 count 4\n" + answers,
                                 {THREAD, jass_modes::SAVED_EACH_FRAME}}},
                               {2, 1});
}

// Errors inside the native name it and the function around it, a wait
// inside it is seen as the native's own, and a call too deep for the value
// stack overflows where the tree's does.
TEST(JassNativeWrappers, ErrorsWaitsAndTheStacksEnd) {
  const std::string down =
      "function Down takes integer n returns integer\nif n == 0 then\nreturn Peek(0, \"end\")\nendif\n"
      "return Len(Cut(\"abc\", 1, n)) + Down(n - 1) * 2\nendfunction\n";
  // Down(n) from `shift` operators deep.
  auto deep = [&](int n, int shift = 0) {
    std::string call = "Down(" + std::to_string(n) + ")";
    for (int i = 0; i < shift; i++) call = "0 + (" + call + ")";
    return Script("set n1 = " + call + "\nset n2 = 1\n", down);
  };
  jass_modes::ExpectEverywhere({
      {"an argument of the wrong type",
       Script("local string s = \"abc\"\nset t1 = Cut(s, 1, 2)\nset t2 = Bad(s, 1)\nset n1 = 5\n"),
       "error: invalid native argument: expected jasstype_integer (SubString in Bad)\nab null null 0 0 7 0\n", kEveryWay},
      {"an error raised by the native",
       Script("local string s = \"abc\"\nset n1 = Peek(1, s) + Peek(-1, s)\nset n2 = 5\n"),
       "Look: code Look 1 abc 3 below null at 7 count 4\nerror: refused\nnull null null 0 0 7 0\n", {CALLED}},
      {"a wait in a function called from an expression",
       Script("local integer i = 1\nset n1 = Slow(i) + Slow(Slow(i) * 10)\nset n2 = Len(I2S(Slow(n1)))\n"),
       "error: wait inside Body at line 44, which was called from an expression: a thread waits only in statements of "
       "its own\nnull null null 1073741824 0 7 0\n",
       {THREAD, jass_modes::SAVED_EACH_FRAME, jass_modes::SAVED_ACROSS}},
      {"waits in a thread's own statements",
       Main(kGlobals,
            "local integer i = 1\nloop\nexitwhen i > 3\nset n1 = n1 * 10 + Slow(i)\nset t1 = Cut(I2S(n1), i, i + 1)\n"
            "set n2 = Len(t1) + Slow(n2)\nset n3 = Slow(i) + Len(t1)\nset i = i + 1\nendloop\n",
            std::string(kNatives) + kWrappers + kAfter),
       "4 null null 234 6 1082130432 0\n", {THREAD, jass_modes::SAVED_EACH_FRAME, jass_modes::SAVED_ACROSS}},
      {"deepest, called", deep(47, 0), "Look: code Look 0 end 1 below null at 243 count 4\nnull null null -3 1 7 0\n", {CALLED}},
      {"deepest, a thread", deep(47, 0), "Look: code Look 0 end 1 below null at 242 count 4\nnull null null -3 1 7 0\n", {THREAD}},
      {"deep calls", deep(40), "Look: code Look 0 end 1 below null at 208 count 4\nnull null null -3 1 7 0\n", {CALLED}},
      {"too deep", deep(49, 1), "error: stack overflow\nnull null null 0 0 7 0\n", {CALLED, THREAD}},
  });
}

// Calls to the work limit, a long string local passed (whose copy costs)
// beside computed arguments: the limit strikes at the same pass everywhere.
TEST(JassNativeWrappers, CostWhatTheTreeCharges) {
  auto limited = [](int burn) {
    return Main("integer k = 0\ninteger n = 0\n",
                "local string s = \"" + std::string(150, 'w') + "\"\nlocal integer j = 0\nloop\nexitwhen j == " +
                    std::to_string(burn) +
                    "\nset j = j + 1\nendloop\nloop\nset j = 0\nloop\nexitwhen j == 100\nset j = j + 1\n"
                    "set k = k + 1\nset n = n + Len(s) + StringLength(Cut(s, j, j + 1)) + Len(Cut(\"ab\", 1, 2))\n"
                    "endloop\nendloop\n",
                std::string(kNatives) + kWrappers +
                    "function after takes nothing returns nothing\ncall Print(k, n)\nendfunction\n");
  };
  auto ended = [](const char *in, const char *counts) {
    return std::string("error: script ran too long in ") + in + "; thread ended\n" + counts + "\n";
  };
  const struct {
    int burn;
    std::string called, thread;
  } rows[] = {
      {0, ended("Cut", "332834 51256282"), ended("Len", "332890 51264906")},
      {2, ended("main", "332834 51256282"), ended("main", "332889 51264906")},
      {3, ended("Len", "332834 51256282"), ended("Cut", "332889 51264752")},
  };
  std::vector<jass_modes::Case> cases;
  for (const auto &row : rows) {
    cases.push_back({"called", limited(row.burn), row.called, {CALLED}});
    cases.push_back({"a thread", limited(row.burn), row.thread, {THREAD}});
  }
  jass_modes::ExpectEverywhere(cases);
}

}  // namespace
