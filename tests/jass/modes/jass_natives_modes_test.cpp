// Declared natives as a host's see their calls: the stack from their frame
// base and below it, the count, zero, one or several results, errors,
// sleeps, calls back into the script, per-player arguments and swapped
// rawcodes, in every evaluator, called, as a thread and through saves.
#include <gtest/gtest.h>

#include <string>

#include "jass/modes/jass_modes.h"

using jass_modes::CALLED;
using jass_modes::Main;
using jass_modes::THREAD;

namespace {

const std::string kNatives =
    "native Frame takes nothing returns string\nnative Below takes nothing returns string\n"
    "native Claims takes integer n, integer k returns integer\nnative Fail takes string s returns nothing\n"
    "native Again takes string f, integer k returns integer\nnative Later takes integer k returns integer\n"
    "native Same takes integer i returns integer\nnative StringLength takes string s returns integer\n"
    "native SubString takes string s, integer from, integer to returns string\n"
    "native I2S takes integer i returns string\nnative LiveBlocks takes nothing returns integer\n"
    "native Wait takes real seconds returns nothing\n";

// A body run twice in a loop, so that the function is prepared at once.
std::string Twice(const std::string &locals, const std::string &body, const std::string &functions = "",
                  const std::string &globals = "") {
  return Main(globals, locals + "local integer i = 0\nloop\nexitwhen i == 2\nset i = i + 1\n" + body + "endloop\n",
              kNatives + functions);
}

TEST(JassNatives, SeeTheirCallAsTheStackHoldsIt) {
  jass_modes::ExpectEverywhere({
      {"their frame and below it",
       Twice("local string s = \"hello\"\nlocal string t\n",
             "call Print(Frame(i, 2.5, i == 1, \"s\", s, null, 'ab'))\n"
             "call Print(Frame(i + 1, Below()), Frame(s, Below()))\n"
             "set t = SubString(s, 0, StringLength(Below()))\nset t = Frame(t, i, t)\ncall Print(t, Frame())\n"),
       "Frame: code Frame 1 2.5 true s hello null 24930\nFrame: code Frame 2 2 Frame: code Frame hello hello\n"
       "Frame: code Frame hello 1 hello Frame: code Frame\nFrame: code Frame 2 2.5 false s hello null 24930\n"
       "Frame: code Frame 3 3 Frame: code Frame hello hello\nFrame: code Frame hello 2 hello Frame: code Frame\n"},
      {"zero, one or several results",
       Twice("local integer n = 5\n",
             "set n = Claims(0, 0)\ncall Print(n, Claims(0, 0), n)\ncall Print(Claims(3, 3), 7, Claims(3, 1), 7)\n"
             "call Print(Claims(1, 3), 7)\nset n = Claims(2, 2)\ncall Print(n)\nset n = 1 + Claims(1, 1)\n"
             "call Print(n, 1 + Claims(2, 2), StringLength(I2S(Claims(2, 2))))\ncall Claims(4, 4)\n"
             "call Print(Frame(Claims(2, 2), Claims(0, 0), Claims(3, 1)))\n"),
       "5 null 5\n10 20 30 7 30 7\n1 3 10 7\n20\n11 11 2\nFrame: code Frame 10 20 null 30\n"
       "11 null 11\n10 20 30 7 30 7\n1 3 10 7\n20\n11 11 2\nFrame: code Frame 10 20 null 30\n"},
      {"a call back into the script",
       Twice("local integer n\n",
             "set n = Again(\"F\", i)\ncall Print(n, Again(\"F\", i + 1) + Again(\"G\", 3), Frame(Again(\"G\", n)))\n",
             "function F takes nothing returns integer\nreturn StringLength(Frame(1, \"x\"))\nendfunction\n"
             "function G takes nothing returns integer\ncall Print(Frame(Below()))\nreturn 2\nendfunction\n"),
       "Frame: code Frame code Frame\nFrame: code Frame code Frame\n2101 2305 Frame: code Frame 2301\n"
       "Frame: code Frame code Frame\nFrame: code Frame code Frame\n2102 2306 Frame: code Frame 2302\n"},
      {"sleeps inside a statement",
       Twice("local integer n\n", "set n = Later(i) + Later(i * 10)\ncall Print(n, Frame(Later(n), n))\n"), "11 Frame: code Frame 11 11\n22 Frame: code Frame 22 22\n"},
      {"per-player arguments",
       Twice("local integer k = 1\nlocal string s\n",
             "if GetLocalPlayer() == Player(3) then\nset k = k + 1\nendif\nset s = I2S(k)\n"
             "call Print(I2S(k), StringLength(SubString(\"abcdef\", 0, k)), s, Frame(k))\n"),
       "1 1 1 Frame: code Frame 1\n2 2 2 Frame: code Frame 2\n1 1 1 Frame: code Frame 1\n3 3 3 Frame: code Frame 3\n"},
      {"rawcodes swapped",
       Twice("local integer n\n", "set n = Same('abcd')\ncall Print(n, Same(5), Same(i) + 1, Frame(Same(n)))\n"), "1684234849 83886080 16777217 Frame: code Frame 1633837924\n"
       "1684234849 83886080 33554433 Frame: code Frame 1633837924\n"},
  });
}

// Arguments computed in place beside plain ones and lane values, numbers
// on an operator's left beside calls of every kind of result, and
// statements that call nothing between ones that wait.
TEST(JassNatives, ComputedArgumentsAndNumbersOnTheLeft) {
  jass_modes::ExpectEverywhere({
      {"arguments computed in place",
       Twice("local string s = \"hello\"\nlocal string t\nlocal real r = 1.5\n",
             "call Print(Frame(i + 1, r * 2, not (i == 1), i + StringLength(s), i - 3))\n"
             "set t = SubString(s, i, i + 1)\ncall Print(t, Frame(i * 2, Below()), Frame(s, i + 0.5, t))\n"),
       "Frame: code Frame 2 3 false 6 -2\ne Frame: code Frame 2 2 Frame: code Frame hello 1.5 e\nFrame: code Frame 3 3 true 7 -1\nl Frame: code Frame 4 4 Frame: code Frame hello 2.5 l\n"},
      {"a number on an operator's left",
       Twice("local string s = \"abc\"\nlocal integer n\nlocal real r\nlocal boolean b\n",
             "set n = i + StringLength(s)\nset r = 2.5 * StringLength(s)\nset r = i + I2S(i)\nset b = i == \"1\"\n"
             "call Print(n, r, b, i * Same(i), i + Claims(2, 2), 1 + Claims(0, 0), i + s, 3 - StringLength(I2S(i)))\n"
             "call Print(i == Same(i), 0.5 < StringLength(I2S(i)), i != StringLength(s), true == (i == 1), i + Frame(i))\n"),
       "4 1 false 16777216 11 1 1 2\nfalse true true true 1\n5 2 false 67108864 12 1 2 2\nfalse true true false 2\n"},
      {"below a call beside an operator's operand",
       Twice("local string t\nlocal integer n\n",
             "set t = SubString(I2S(i), 0, 1) + SubString(\"abc\", i, 3)\nset n = i + StringLength(Below())\n"
             "call Print(n, i + StringLength(Below()), Frame(t, i + 1, Below()), 2 * StringLength(Frame(i, Below())))\n"),
       "18 18 Frame: code Frame 1bc 2 2 42\n19 19 Frame: code Frame 2c 3 3 42\n"},
      {"strings compared where they lie, in conditions and beside lanes",
       Twice("local string c = \"a\"\nlocal string d\nlocal integer n = 0\n",
             "if c == \"a\" or c == \"e\" or (i == 2 and c != d) then\nset n = n + 1\nendif\n"
             "if GetLocalPlayer() == Player(3) then\nset c = \"e\"\nendif\nset d = SubString(c, 0, 1)\n"
             "call Print(n, c == \"a\", c != d, d == null, null == d, c == c, \"a\" == c, I2S(n) == \"1\")\n"),
       "1 true false false false true true true\n1 false false false false true false true\n"
       "2 true false false false true true false\n2 false false false false true false false\n"},
      {"lane values beside plain arguments",
       Twice("local integer k = 1\n",
             "if GetLocalPlayer() == Player(3) then\nset k = k + 1\nendif\n"
             "call Print(Frame(i, k, i + 1, k + 1), i + Same(k), I2S(i + k), 2 * StringLength(I2S(k)))\n"),
       "Frame: code Frame 1 1 2 2 16777217 2 2\nFrame: code Frame 1 2 2 3 33554433 3 2\nFrame: code Frame 2 1 3 2 16777218 3 2\nFrame: code Frame 2 3 3 4 50331650 5 2\n"},
      {"what follows a wait runs after it",
       Twice("local integer n\nlocal integer c\nlocal integer m\n",
             "set n = Later(i)\nset c = Clock()\nset m = n + c\nset m = m + 1\ncall Print(n, c, m)\n",
             "native Clock takes nothing returns integer\n"),
       "1 100 102\n2 200 203\n", {jass_modes::THREAD}},
      {"statements that call nothing between waits",
       Twice("local integer n\nlocal integer m = 0\nlocal string t = \"\"\n",
             "set n = Later(i)\nset m = m + n\nset t = t + \"x\"\nset m = m * 2\ncall Print(n, m, t)\n"
             "set n = Later(m) + 1\nexitwhen m > 100\nset m = m + 1\ncall Print(n, m, Frame(m))\n"),
       "1 2 x\n3 3 Frame: code Frame 3\n2 10 xx\n11 11 Frame: code Frame 11\n"},
  });
}

// A function of flat code called with literals and variables whose flat
// code refuses the call (a global it reads holds a value per player): the
// arguments read for it are not read or charged again.
JASS_MODES_TEST_EACH_EVALUATOR(JassNatives, FlatFunctionsThatRefuseACallCostTheSameWork) {
  const std::string plus = "function Plus takes integer a, integer b returns integer\nreturn a + b * g\nendfunction\n";
  std::string script =
      Main("integer g = 1\ninteger k = 0\ninteger total = 0\n",
           "local integer j\nif GetLocalPlayer() == Player(3) then\nset g = 2\nendif\nloop\nset k = k + 1\n"
           "set j = 0\nloop\nexitwhen j == 40\nset j = j + 1\nset total = total + Plus(k, 3) + Plus(7, j)\nendloop\n"
           "endloop\n",
           kNatives + plus + "function after takes nothing returns nothing\ncall Print(k, total)\nendfunction\n");
  const std::string limit = "error: script ran too long in main; thread ended\n";
  jass_modes::ExpectEverywhere({
      {"results",
       Twice("", "if GetLocalPlayer() == Player(3) then\nset g = 2\nendif\n"
             "call Print(Plus(i, 2), Plus(3, i) + Plus(i, i))\n", plus, "integer g = 1\n"),
       "3 6\n5 8\n4 9\n6 13\n"},
      {"called to the work limit", script, limit + "15962 820326386\n15962 835330185\n", {CALLED}},
      {"a thread to the work limit", script, limit + "15975 828485882\n15975 843501646\n", {THREAD}},
  }, {evaluator});
}

TEST(JassNatives, ErrorsEndTheCallAndKeepNothing) {
  const std::string after =
      "function after takes nothing returns nothing\ncall Print(\"after\", LiveBlocks() < 40)\nendfunction\n";
  jass_modes::ExpectEverywhere({
      {"raised by the native",
       Twice("local string s = \"held\"\n", "call Print(I2S(i), Frame(s, Fail(\"refused\"), 3))\n", after), "error: refused\nafter true\n"},
      {"an argument of the wrong type",
       Twice("local integer n\n", "set n = 1 + StringLength(SubString(\"ab\", i, \"x\"))\ncall Print(n)\n", after),
       "error: invalid native argument: expected jasstype_integer (SubString in main)\nafter true\n"},
      {"an argument of the wrong type after a call back",
       Twice("", "call Print(Again(\"F\", \"x\"))\n",
             "function F takes nothing returns integer\nreturn StringLength(I2S(7))\nendfunction\n" + after),
       "error: invalid native argument: expected jasstype_integer (Again in main)\nafter true\n"},
  });
}

// A thousand passes of every road keep no more blocks than a few kept ones.
TEST(JassNatives, PassAfterPassKeepNothing) {
  jass_modes::ExpectEverywhere({
      {"a thousand passes",
       Main("string g\n",
            "local integer i = 0\nlocal string s = \"x\"\nlocal integer n = 0\nlocal integer before = LiveBlocks()\n"
            "loop\nexitwhen i == 1000\nset i = i + 1\nset s = SubString(I2S(i) + s, 0, 3)\nset g = Frame(s, i)\n"
            "set n = n + StringLength(s) + Claims(2, 2) + Again(\"F\", i) + Same(0)\ncall Claims(3, 3)\n"
            "set s = Frame(s, Below())\nendloop\ncall Print(LiveBlocks() - before < 50, s, g, n)\n",
            kNatives + "function F takes nothing returns integer\nreturn StringLength(I2S(7))\nendfunction\n"),
       "true Frame: code Frame 100 100 Frame: code Frame 100 1000 613499\n"},
  });
}

// What a native pushes beyond its answer, or keeps of its own arguments as
// its answer, is given back once, whatever it says and when it raises an
// error after pushing.
TEST(JassNatives, WhatTheyPushOrKeepIsGivenBackOnce) {
  const std::string natives = "native Keep takes integer k, string s returns string\n"
                              "native Spill takes integer k, string s returns integer\n";
  const std::string after =
      "function after takes nothing returns nothing\ncall Print(\"after\", LiveBlocks() < 40)\nendfunction\n";
  jass_modes::ExpectEverywhere({
      {"their own argument as the answer",
       Twice("local string s = \"a\"\nlocal string t\nlocal integer n\n",
             "set t = Keep(i, s + I2S(i))\nset s = Keep(i, t)\nset n = StringLength(Keep(i, s))\n"
             "call Print(s, t, Keep(i, \"lit\"), n, Keep(i, SubString(t, 0, 1)), Keep(i, null))\n",
             natives + after),
       "a1 a1 lit 2 a null\na12 a12 lit 3 a null\nafter true\n"},
      {"values pushed, several or none said",
       Twice("local integer n = 7\nlocal string s = \"s\"\n",
             "set n = Spill(i * 3, s)\ncall Print(n, Spill(1, I2S(i)), Spill(2, \"y\") + 1, Spill(3 + i, s + s))\n"
             "call Spill(i + 1, SubString(s, 0, 1))\ncall Print(n, Spill(4, null))\n",
             natives + after),
       "7 1 2 4\n7 4\n7 1 2 ss 5\n7 4\nafter true\n"},
      {"an error after pushing",
       Twice("local string s = \"held\"\n", "call Print(Spill(1 - i, s), Keep(1, s))\ncall Print(Keep(1 - i, s))\n",
             natives + after),
       "null held\nheld\nerror: spilt\nafter true\n"},
      {"a thousand passes",
       Main("", "local integer i = 0\nlocal string s = \"x\"\nlocal integer n = 0\nlocal integer k = 0\n"
            "local integer before = LiveBlocks()\n"
            "loop\nexitwhen i == 1000\nset i = i + 1\nset s = Keep(i, SubString(I2S(i) + s, 0, 3))\n"
            "set k = Spill(i, s + \"y\")\nset n = n + k\nset k = Spill(2, I2S(i))\nset n = n + k\ncall Spill(i, s)\n"
            "endloop\n"
            "call Print(LiveBlocks() - before < 50, s, n)\n",
            kNatives + natives),
       "true 100 336333\n"},
  });
}

// The work limit strikes at the same native call in every evaluator.
TEST(JassNatives, CostTheSameWork) {
  std::string script = Main("integer k = 0\ninteger total = 0\nstring g = \"\"\n",
                            "local string s = \"ab\"\nlocal integer j\nloop\nset k = k + 1\nset j = 0\nloop\n"
                            "exitwhen j == 40\nset j = j + 1\n"
                            "set total = total + StringLength(Frame(k, s)) + Claims(1, 1) + Same(j)\n"
                            "set g = SubString(I2S(k + j) + s, 0, 4)\nset s = Frame(g, Below())\nendloop\nendloop\n",
                            kNatives + "function after takes nothing returns nothing\ncall Print(k, total, g)\n"
                                       "endfunction\n");
  const std::string limit = "error: script ran too long in main; thread ended\n";
  jass_modes::ExpectEverywhere({
      {"called to the work limit", script, limit + "13396 820770759 1342\n", {CALLED}},
      {"a thread to the work limit", script, limit + "13405 -487830190 1343\n", {THREAD}},
  });
}

// Functions of flat code called from prepared code with literals and
// variables as arguments: results, nulls and the work they cost, to the
// work limit, where every evaluator stops at the same pass.
TEST(JassNatives, FlatFunctionsCalledWithPlainArgumentsCostTheSameWork) {
  const std::string functions =
      "function Add takes integer a, integer b returns integer\nreturn a + b * 2\nendfunction\n"
      "function Maybe takes integer a returns integer\nif a - a / 3 * 3 == 0 then\nreturn unset\n"
      "endif\nreturn a\nendfunction\n"
      "function after takes nothing returns nothing\ncall Print(k, total, n)\nendfunction\n";
  std::string script = Main("integer k = 0\ninteger total = 0\ninteger n = 0\ninteger unset\n",
                            "local string s = \"ab\"\nlocal integer j\nloop\nset k = k + 1\nset j = 0\nloop\n"
                            "exitwhen j == 40\nset j = j + 1\nset total = total + Add(k, 3) + Add(j, k) + Add(7, 1)\n"
                            "set n = Maybe(j)\nendloop\nendloop\n",
                            functions);
  const std::string limit = "error: script ran too long in Maybe; thread ended\n";
  jass_modes::ExpectEverywhere({
      {"results and returned nulls",
       Twice("local integer n\nlocal integer j\n",
             "set j = i * 3\nset n = Maybe(j)\ncall Print(n, Maybe(i), Add(i, 2), 1 + (2 + Maybe(j)), Maybe(j))\n",
             functions.substr(0, functions.find("function after")), "integer unset\n"),
       "null 1 5 3 null\nnull 2 6 3 null\n"},
      {"called to the work limit", script, limit + "8878 446291705 1\n", {CALLED}},
      {"a thread to the work limit", script, limit + "8881 450506244 null\n", {THREAD}},
  });
}

// What flat code makes of a native's answer of every kind (numbers and
// booleans read at once, the rest as any evaluator reads them) and of its
// arguments as the readers read them, every block given back.
const std::string kAnswers =
    "native Answer takes integer k, real r returns real\nnative Reads takes real r, integer i returns integer\n"
    "function Pick takes integer k, real r returns real\nlocal real x = -1.0\nloop\nset x = Answer(k, r)\n"
    "exitwhen true\nendloop\nreturn x\nendfunction\n"
    "function Count takes integer k returns real\nlocal real n = 0.0\nlocal integer j = 0\nloop\n"
    "exitwhen j == 3\nset n = n + Answer(k, j + 0.5) + Answer(k, 2)\nset j = j + 1\nendloop\nreturn n\n"
    "endfunction\n"
    "function Read takes integer k, real r returns integer\nlocal integer n = 0\nloop\nset n = Reads(k, k)\n"
    "set n = n + Reads(k * 2, -k)\nexitwhen r > 0.0\nset n = n + Reads(r, k)\nexitwhen true\nendloop\nreturn n\n"
    "endfunction\n";

TEST(JassNatives, FlatFunctionsTakeEveryKindOfAnswer) {
  const std::string after =
      "function after takes nothing returns nothing\ncall Print(\"after\", LiveBlocks() < 40)\nendfunction\n";
  jass_modes::ExpectEverywhere({
      {"answers",
       Twice("local integer j\nlocal real x\n", "call Print(Pick(0, 1.5), Pick(1, 2.5), Pick(2, 1), Pick(2, -1), Pick(3, 1))\n"
                 "call Print(Pick(6, 1), Pick(7, 1.5), Pick(8, 1), Pick(9, 3.5), Pick(i, i))\n"
                 "call Print(Count(0), Count(1), Count(2), Count(6), Count(9), Count(10))\nset j = 0\nloop\nexitwhen j == 40\n"
                 "set j = j + 1\nset x = Count(10)\nendloop\n",
             kAnswers + after),
       "3 2 0 0 null\nnull 1.5 -1 3.5 1\n21 9 6 0 10.5 10.5\n3 2 0 0 null\nnull 1.5 -1 3.5 0\n21 9 6 0 10.5 10.5\n"
       "after true\n"},
      {"arguments read",
       Twice("", "call Print(Read(i, 1), Read(-i, 0.5))\ncall Print(Read(i, 0))\n", kAnswers + after),
       "Reads 1 1 1\nReads 2 -1 -1\nReads -1 -1 -1\nReads -2 1 1\n3 -3\nReads 1 1 1\nReads 2 -1 -1\nReads 0 1 1\n"
       "error: invalid native argument: expected jasstype_integer (Reads in Read)\nafter true\n"},
  });
}

// Natives called from functions of numbers and booleans, whose loops run as
// flat code: a native there sees its call as it does anywhere else, its
// answers, errors, waits and the work it costs are the same, and a call
// nested in another such function has its own place on the stack.
const std::string kLooks =
    "native Look takes integer k, real r, boolean b returns integer\n"
    "function Sum takes integer k returns integer\nlocal integer j = 0\nlocal integer t = 0\nlocal integer u\nloop\n"
    "exitwhen j == 2\nset u = Look(j, k * 1.5, j == 1)\nset t = t + u + Claims(1, 1)\ncall Look(t, j, k == 2)\n"
    "set j = j + 1\nendloop\nreturn t\nendfunction\n"
    "function Outer takes integer k returns integer\nlocal integer x = 0\nlocal integer j = 0\nlocal integer y\nloop\n"
    "exitwhen j == k\nset y = Look(x)\nset x = x * 2 + Sum(j) + y\nset j = j + 1\nendloop\nreturn x\nendfunction\n";

TEST(JassNatives, CalledFromFlatFunctionsAsFromAnyOther) {
  const std::string after =
      "function after takes nothing returns nothing\ncall Print(\"after\", LiveBlocks() < 40)\nendfunction\n";
  jass_modes::ExpectEverywhere({
      {"their frame, below it and the count",
       Twice("", "call Print(I2S(Sum(i)))\n", kLooks),
       "Look: code Look 0 1.5 false below null at 5 count 4\n"
       "Look: code Look 11 0 false below null at 5 count 4\n"
       "Look: code Look 1 1.5 true below null at 5 count 4\n"
       "Look: code Look 23 1 false below null at 5 count 4\n23\n"
       "Look: code Look 0 3 false below null at 5 count 4\n"
       "Look: code Look 11 0 true below null at 5 count 4\n"
       "Look: code Look 1 3 true below null at 5 count 4\n"
       "Look: code Look 23 1 true below null at 5 count 4\n23\n"},
      {"nested in another flat function",
       Twice("", "call Print(I2S(Outer(i + 1)))\n", kLooks),
       "Look: code Look 0 below null at 5 count 2\nLook: code Look 0 0 false below null at 10 count 4\n"
       "Look: code Look 11 0 false below null at 10 count 4\n"
       "Look: code Look 1 0 true below null at 10 count 4\n"
       "Look: code Look 23 1 false below null at 10 count 4\nLook: code Look 24 below null at 5 count 2\n"
       "Look: code Look 0 1.5 false below null at 10 count 4\n"
       "Look: code Look 11 0 false below null at 10 count 4\n"
       "Look: code Look 1 1.5 true below null at 10 count 4\n"
       "Look: code Look 23 1 false below null at 10 count 4\n96\nLook: code Look 0 below null at 5 count 2\n"
       "Look: code Look 0 0 false below null at 10 count 4\n"
       "Look: code Look 11 0 false below null at 10 count 4\n"
       "Look: code Look 1 0 true below null at 10 count 4\n"
       "Look: code Look 23 1 false below null at 10 count 4\nLook: code Look 24 below null at 5 count 2\n"
       "Look: code Look 0 1.5 false below null at 10 count 4\n"
       "Look: code Look 11 0 false below null at 10 count 4\n"
       "Look: code Look 1 1.5 true below null at 10 count 4\n"
       "Look: code Look 23 1 false below null at 10 count 4\nLook: code Look 96 below null at 5 count 2\n"
       "Look: code Look 0 3 false below null at 10 count 4\n"
       "Look: code Look 11 0 true below null at 10 count 4\n"
       "Look: code Look 1 3 true below null at 10 count 4\n"
       "Look: code Look 23 1 true below null at 10 count 4\n312\n"},
      {"zero, one or several results",
       Twice("", "call Print(I2S(Results(i)))\n",
             "native Look takes integer k returns integer\n"
             "function Results takes integer k returns integer\nlocal integer n = 5\nlocal integer j = 0\nloop\n"
             "exitwhen j == k\nset n = Claims(0, 0)\ncall Look(n)\nset n = Claims(2, 2)\ncall Look(n)\n"
             "set n = Claims(3, 1) + k\ncall Claims(4, 4)\ncall Look(n, Claims(0, 1))\nset j = j + 1\nendloop\n"
             "return n\nendfunction\n"),
       "Look: code Look 5 below null at 5 count 2\nLook: code Look 20 below null at 5 count 2\n"
       "Look: code Look 31 1 below null at 5 count 3\n31\nLook: code Look 5 below null at 5 count 2\n"
       "Look: code Look 20 below null at 5 count 2\nLook: code Look 32 1 below null at 5 count 3\n"
       "Look: code Look 32 below null at 5 count 2\nLook: code Look 20 below null at 5 count 2\n"
       "Look: code Look 32 1 below null at 5 count 3\n32\n"},
      {"an error raised by the native",
       Twice("", "call Print(I2S(Sum(4 - i * 3)))\n",
             "native Look takes integer k returns integer\nfunction Sum takes integer k returns integer\n"
             "local integer j = 0\nlocal integer u\nloop\nexitwhen j >= 3\nset u = Look(k + j)\nset j = j + u\nendloop\n"
             "return j\n"
             "endfunction\n" + after),
       "Look: code Look 1 below null at 5 count 2\nLook: code Look 3 below null at 5 count 2\n6\n"
       "error: refused\nafter true\n"},
      {"an argument the native refuses",
       Twice("", "call Print(I2S(Sum(i)))\n",
             "native Look takes integer k returns integer\nglobals\ninteger unset\nreal r = 2.0\nendglobals\n"
             "function Sum takes integer k returns integer\nlocal integer j = 0\nlocal integer u\nloop\nexitwhen j == 2\n"
             "set u = Look(k)\nset j = j + u\nif k == 2 then\nset j = Look(r)\nendif\nendloop\nreturn j\nendfunction\n" + after),
       "Look: code Look 1 below null at 5 count 2\n2\nLook: code Look 2 below null at 5 count 2\n"
       "error: invalid native argument: expected jasstype_integer (Look in Sum)\nafter true\n"},
  });
}

// A native that waits inside a function called from an expression ends
// the thread with an error once its statement is done, as any wait there.
TEST(JassNatives, AWaitInAFlatFunctionIsAnError) {
  jass_modes::ExpectEverywhere({
      {"a wait in a flat function",
       Twice("", "call Print(I2S(Slow(i)))\n",
             "native Look takes integer k, real r, boolean b returns integer\nglobals\ninteger g = 0\nendglobals\n"
             "function Slow takes integer k returns integer\nlocal integer j = 0\nloop\nexitwhen j == 2\n"
             "set j = j + 1\nset g = Later(k) + Later(j)\ncall Look(g, j, true)\nendloop\nreturn j\nendfunction\n"
             "function after takes nothing returns nothing\ncall Print(\"after\", g)\nendfunction\n"),
       "error: wait inside Slow at line 22, which was called from an expression: a thread waits only in statements of its own\n"
       "after 2\n",
       {jass_modes::THREAD, jass_modes::SAVED_EACH_FRAME}},
      {"a function called after the wait in its statement",
       Twice("", "call Print(I2S(Slow(i)))\n",
             "globals\ninteger g = 0\nendglobals\n"
             "function Side takes integer k returns integer\nset g = g + k\nreturn k\nendfunction\n"
             "function Slow takes integer k returns integer\nlocal integer j = 0\nloop\nexitwhen j == 2\n"
             "set j = j + 1\nset j = j + Later(0) + Side(5) * 0\nendloop\nreturn j\nendfunction\n"
             "function after takes nothing returns nothing\ncall Print(\"after\", g)\nendfunction\n"),
       "error: wait inside Slow at line 25, which was called from an expression: a thread waits only in statements of its own\n"
       "after 0\n",
       {jass_modes::THREAD, jass_modes::SAVED_EACH_FRAME}},
  });
}

// Natives in a function's if tests and exitwhen conditions: called, they
// answer as anywhere; a wait there is an error reported where the other
// evaluators report it (at the if or loop whose statements hold it), after
// the tests that follow it and with no statement run, and at a loop's end
// after the next pass has started.
// The error of a wait inside a function called from an expression.
std::string WaitIn(const std::string &function, int line) {
  return "error: wait inside " + function + " at line " + std::to_string(line) +
         ", which was called from an expression: a thread waits only in statements of its own\n";
}

const std::string kTests =
    kNatives + "native Look takes integer k returns integer\nglobals\ninteger g = 0\nendglobals\n"
               "function after takes nothing returns nothing\ncall Print(\"after\", g)\nendfunction\n";

// A call in a thread's loop of one pass, which runs as flat code.
std::string OnePass(const std::string &call) {
  return "local integer i = 0\nlocal integer r\nloop\nexitwhen i == 1\nset i = i + 1\nset r = " + call +
         "\nendloop\ncall Print(r)\n";
}

const std::vector<jass_modes::Way> kWaits = {THREAD, jass_modes::SAVED_EACH_FRAME};

TEST(JassNatives, InAFunctionsTestsWaitAsInTheOthers) {
  const std::string tests =
      kTests +
      "function Pick takes integer k returns integer\nlocal integer j = 0\nloop\nexitwhen j == 2\nset j = j + 1\n"
      "if Later(k) == 1 then\nset g = g + 1\nelseif Look(k) then\nset g = g + 10\nelseif k == 3 then\n"
      "set g = g + 100\nelse\nset g = g + 1000\nendif\nendloop\nreturn j\nendfunction\n";
  const std::string none =
      kTests + "function Pick takes integer k returns integer\nlocal integer j = 0\nloop\nexitwhen j == 2\n"
               "set j = j + 1\nif Later(k) == 9 then\nset g = g + 1\nendif\nset g = g + 5\nendloop\n"
               "return j\nendfunction\n";
  const std::string exits =
      kTests + "function Leave takes integer k returns integer\nlocal integer j = 0\nloop\nset j = j + 1\n"
               "exitwhen Later(j) == k\nset g = g + j\nexitwhen j == 5\nendloop\nreturn j\nendfunction\n";
  const std::string last =
      kTests + "function Leave takes integer k returns integer\nlocal integer j = 0\nloop\nset j = j + 1\n"
               "set g = g + j\nexitwhen j >= k and Later(j) == 0\nendloop\nreturn j\nendfunction\n";
  const std::string branch =
      kTests + "function Leave takes integer k returns integer\nlocal integer j = 0\nloop\nset j = j + 1\n"
               "if j == k then\nexitwhen Later(j) == k\nset g = g + 100\nendif\nset g = g + j\nexitwhen j == 5\n"
               "endloop\nreturn j\nendfunction\n";
  const std::string top =
      kTests + "function Leave takes integer k returns integer\nset g = g + 1\nexitwhen Later(k) == 1\n"
               "set g = g + 10\nreturn k\nendfunction\n";
  jass_modes::ExpectEverywhere({
      {"if tests called", Twice("", "call Print(I2S(Pick(i)))\n", tests), "2\nLook: code Look 2 below null at 5 count 2\nLook: code Look 2 below null at 5 count 2\n2\n"
       "after 22\n", {CALLED}},
      {"a wait in the first test", Main("", OnePass("Pick(1)"), tests), WaitIn("Pick", 25) + "after 0\n", kWaits},
      {"a wait before the tests that follow", Main("", OnePass("Pick(2)"), tests), std::string("Look: code Look 2 below null at 3 count 2\n") +
       WaitIn("Pick", 25) + "after 0\n", kWaits},
      {"a wait before an else", Main("", OnePass("Pick(4)"), tests), std::string("Look: code Look 4 below null at 3 count 2\n") +
       WaitIn("Pick", 25) + "after 0\n", kWaits},
      {"a wait where no test holds", Main("", OnePass("Pick(4)"), none), WaitIn("Pick", 25) + "after 0\n", kWaits},
      {"exitwhen tests called", Twice("", "call Print(I2S(Leave(i + 1)))\n", exits + "function Other takes nothing returns nothing\nendfunction\n"), "2\n3\nafter 4\n", {CALLED}},
      {"a wait in an exitwhen that holds", Main("", OnePass("Leave(1)"), exits), WaitIn("Leave", 22) + "after 0\n", kWaits},
      {"a wait in an exitwhen that does not", Main("", OnePass("Leave(7)"), exits), WaitIn("Leave", 22) + "after 0\n", kWaits},
      {"a wait in an exitwhen at a loop's end", Main("", OnePass("Leave(3)"), last), WaitIn("Leave", 22) + "after 6\n", kWaits},
      {"a wait in an exitwhen at the end of a loop's last pass", Main("", OnePass("Leave(300001)"), last), "error: loop iteration limit reached in Leave; thread ended like retail's op limit\n"
       "after 2050777041\n", kWaits},
      {"a wait in an exitwhen in a branch", Main("", OnePass("Leave(2)"), branch), WaitIn("Leave", 24) + "after 1\n", kWaits},
      {"a wait in an exitwhen outside any loop", Main("", OnePass("Leave(1)"), top), "null\nafter 1\n", kWaits},
  });
}

// Natives in a function's returns: a wait there is reported by the loop or
// if that holds the return, else by the caller once its statement is done
// (functions it calls after that run nothing), and in a thread's loop the
// thread stops after the statement that called it.
TEST(JassNatives, InAFunctionsReturnsWaitAsInTheOthers) {
  const std::string returns =
      kTests +
      "function Side takes integer k returns integer\nset g = g + k\nreturn k\nendfunction\n"
      "function Top takes integer k returns integer\nset g = g + 1\nreturn Later(k) + 1\nendfunction\n"
      "function Twice takes integer k returns integer\nreturn Top(k) * 2\nendfunction\n"
      "function Caller takes integer k returns integer\nlocal integer x = 0\nloop\nexitwhen x > 10\n"
      "set x = x + Twice(k) + Side(100)\nendloop\nreturn x\nendfunction\n"
      "function InIf takes integer k returns integer\nlocal integer j = 0\nloop\nset j = j + 1\n"
      "if j == k then\nreturn Later(j) * 10\nendif\nset g = g + j\nendloop\nreturn 0\nendfunction\n"
      "function InLoop takes integer k returns integer\nlocal integer j = 0\nloop\nset j = j + 1\n"
      "set g = g + j\nexitwhen j > 100\nreturn Later(j) + k\nendloop\nreturn 0\nendfunction\n";
  jass_modes::ExpectEverywhere({
      {"returns called",
       Twice("", "call Print(I2S(Caller(i)), I2S(InIf(i + 1)), I2S(InLoop(i)))\n", returns), "104 20 2\n106 30 3\nafter 208\n", {CALLED}},
      {"a wait in a return, reported by the caller", Main("", OnePass("Caller(2)"), returns), WaitIn("Caller", 35) + "after 1\n", kWaits},
      {"a wait in a return, reported by the if that holds it", Main("", OnePass("InIf(3)"), returns), WaitIn("InIf", 43) + "after 3\n", kWaits},
      {"a wait in a return, reported by the loop that holds it", Main("", OnePass("InLoop(3)"), returns), WaitIn("InLoop", 52) + "after 1\n", kWaits},
      {"a wait in a return, in a thread's loop",
       Main("", "local integer i = 0\nlocal integer n = 0\nloop\nexitwhen i == 3\nset i = i + 1\nset n = Twice(i)\n"
                            "call Look(n + Clock())\nendloop\ncall Print(i, n)\n",
            returns + "native Clock takes nothing returns integer\n"),
       "Look: code Look 104 below code main at 1 count 2\n"
       "Look: code Look 206 below code main at 1 count 2\n"
       "Look: code Look 308 below code main at 1 count 2\n3 8\nafter 3\n", {THREAD, jass_modes::SAVED_EACH_FRAME, jass_modes::SAVED_ACROSS}},
  });
}

// The work and stack limits strike at the same native call in flat code
// as in the other evaluators.
TEST(JassNatives, CalledFromFlatFunctionsCostTheSameWork) {
  const std::string functions =
      kNatives +
      "function Step takes integer k returns integer\nlocal integer j = 0\nlocal integer t = 0\nloop\n"
      "exitwhen j == 40\nset j = j + 1\nset t = t + Claims(1, 1) + Claims(0, 0) * 0\ncall Claims(2, 2)\n"
      "set total = total + t\nendloop\nreturn t\nendfunction\n"
      "function Deep takes integer k returns integer\nlocal integer r = Claims(1, 1)\nif k > 0 then\n"
      "set r = r + Deep(k - 1)\nendif\nreturn r\nendfunction\n"
      "function after takes nothing returns nothing\ncall Print(k, total)\nendfunction\n";
  std::string script = Main("integer k = 0\ninteger total = 0\n",
                            "loop\nset k = k + 1\nset total = total + Step(k)\nendloop\n", functions);
  // Look(1000 + k) calls Back, whose loop's work is charged to the flat caller.
  std::string back = Main("integer k = 0\ninteger total = 0\n",
                          "loop\nset k = k + 1\nset total = total + Far(k)\nendloop\n",
                          functions + "native Look takes integer k returns integer\n"
                                      "function Back takes nothing returns nothing\nlocal integer j = 0\nloop\n"
                                      "exitwhen j == 30\nset j = j + 1\nendloop\nendfunction\n"
                                      "function Far takes integer k returns integer\nlocal integer u = Look(1000 + k)\n"
                                      "return u\nendfunction\n");
  std::string deep = Main("integer k = 0\ninteger total = 0\n", "call Print(Deep(100000))\n", functions);
  jass_modes::ExpectEverywhere({
      {"called to the work limit", script, "error: script ran too long in Step; thread ended\n16921 1631933926\n", {CALLED}},
      {"a thread to the work limit", script, "error: script ran too long in Step; thread ended\n16921 1631933926\n",
       {jass_modes::THREAD}},
      {"called back to the work limit", back, "error: script ran too long in Back; thread ended\n67797 -1928920794\n",
       {CALLED, jass_modes::THREAD}},
      {"past the stack's end", deep, "error: stack overflow\n0 0\n", {CALLED, jass_modes::THREAD}},
  });
}

// Natives in a script thread's loops, which run whole as flat code: a
// native that waits stops the loop after its statement with the frames the
// thread's interpreter would hold there, so the thread goes on, saves and
// loads under any evaluator as it does in the others.
const std::string kInLoops =
    kNatives + "native Look takes integer k, integer t returns integer\nnative Clock takes nothing returns integer\n";
const std::string kCounters = "local integer i = 0\nlocal integer j = 0\nlocal integer n = 0\n";
const std::vector<jass_modes::Way> kThreadWays = {THREAD, jass_modes::SAVED_EACH_FRAME, jass_modes::SAVED_ACROSS};

TEST(JassNatives, InAThreadsLoopStopWhereTheyWait) {
  jass_modes::ExpectEverywhere({
      {"a wait at a pass's first statement",
       Main("", kCounters + "loop\nset n = n + Later(i)\ncall Look(n, Clock())\nset i = i + 1\nexitwhen i == 3\nendloop\n"
                            "call Print(i, n, Clock())\n",
            kInLoops),
       "Look: code Look 0 100 below code main at 1 count 3\n"
       "Look: code Look 1 200 below code main at 1 count 3\n"
       "Look: code Look 3 300 below code main at 1 count 3\n3 3 300\n", kThreadWays},
      {"a wait in the middle of a pass",
       Main("", kCounters + "loop\nexitwhen i == 3\nset j = Look(i, Clock())\nset n = n + j\nset n = n * 2 + Later(i)\nset i = i + 1\n"
                            "endloop\ncall Print(i, n, Clock())\n",
            kInLoops),
       "Look: code Look 0 0 below code main at 1 count 3\n"
       "Look: code Look 1 100 below code main at 1 count 3\n"
       "Look: code Look 2 200 below code main at 1 count 3\n3 26 300\n", kThreadWays},
      {"a wait at a pass's last statement",
       Main("", kCounters + "loop\nexitwhen i == 3\nset i = i + 1\nset j = Look(i, Clock())\nset n = n + j\ncall Later(n)\nendloop\n"
                            "call Print(i, n, Clock())\n",
            kInLoops),
       "Look: code Look 1 0 below code main at 1 count 3\n"
       "Look: code Look 2 100 below code main at 1 count 3\n"
       "Look: code Look 3 200 below code main at 1 count 3\n3 9 300\n", kThreadWays},
      {"a wait in a nested loop",
       Main("", kCounters + "loop\nexitwhen i == 2\nset j = 0\nloop\nset j = j + 1\ncall Look(j, Clock())\n"
                            "set n = n + Later(i * 10 + j)\nexitwhen j == 2\nendloop\ncall Look(100 + i, Clock())\n"
                            "set i = i + 1\nendloop\ncall Print(i, j, n, Clock())\n",
            kInLoops),
       "Look: code Look 1 0 below code main at 1 count 3\n"
       "Look: code Look 2 100 below code main at 1 count 3\n"
       "Look: code Look 100 200 below code main at 1 count 3\n"
       "Look: code Look 1 200 below code main at 1 count 3\n"
       "Look: code Look 2 300 below code main at 1 count 3\n"
       "Look: code Look 101 400 below code main at 1 count 3\n2 2 26 400\n", kThreadWays},
      {"a wait in a branch",
       Main("", kCounters + "loop\nexitwhen i == 4\nset i = i + 1\nif i == 1 then\nset n = n + Later(1)\n"
                            "call Look(n, Clock())\nelseif i == 2 then\ncall Look(n, Clock())\nset n = n + Later(2)\nelse\n"
                            "set j = Look(n)\nset n = j + Later(i)\nendif\ncall Look(i, Clock())\nendloop\ncall Print(i, n, Clock())\n",
            kInLoops),
       "Look: code Look 1 100 below code main at 1 count 3\n"
       "Look: code Look 1 100 below code main at 1 count 3\n"
       "Look: code Look 1 100 below code main at 1 count 3\n"
       "Look: code Look 2 200 below code main at 1 count 3\n"
       "Look: code Look 3 below code main at 1 count 2\n"
       "Look: code Look 3 300 below code main at 1 count 3\n"
       "Look: code Look 7 below code main at 1 count 2\n"
       "Look: code Look 4 400 below code main at 1 count 3\n4 12 400\n", kThreadWays},
      {"a wait in an exitwhen",
       Main("", kCounters + "loop\nset i = i + 1\nexitwhen Later(i) == 3\ncall Look(i, Clock())\nendloop\ncall Print(i, Clock())\n",
            kInLoops),
       "Look: code Look 1 100 below code main at 1 count 3\n"
       "Look: code Look 2 200 below code main at 1 count 3\n3 300\n", kThreadWays},
      {"a wait in a nested loop's exitwhen, in a branch or not",
       Main("", kCounters + "loop\nexitwhen i == 3\nset i = i + 1\nset j = 0\nloop\nset j = j + 1\ncall Look(j, Clock())\n"
                            "if i == 2 then\nexitwhen Later(j) >= 2\ncall Look(50 + j, Clock())\nendif\n"
                            "exitwhen Later(j) >= 3\nendloop\ncall Look(100 + i, Clock())\nendloop\ncall Print(i, j, Clock())\n",
            kInLoops),
       "Look: code Look 1 0 below code main at 1 count 3\n"
       "Look: code Look 2 100 below code main at 1 count 3\n"
       "Look: code Look 3 200 below code main at 1 count 3\n"
       "Look: code Look 101 300 below code main at 1 count 3\n"
       "Look: code Look 1 300 below code main at 1 count 3\n"
       "Look: code Look 51 400 below code main at 1 count 3\n"
       "Look: code Look 2 500 below code main at 1 count 3\n"
       "Look: code Look 102 600 below code main at 1 count 3\n"
       "Look: code Look 1 600 below code main at 1 count 3\n"
       "Look: code Look 2 700 below code main at 1 count 3\n"
       "Look: code Look 3 800 below code main at 1 count 3\n"
       "Look: code Look 103 900 below code main at 1 count 3\n3 3 900\n", kThreadWays},
      {"a first wait in an exitwhen that leaves a nested loop",
       Main("", kCounters + "loop\nexitwhen i == 2\nset i = i + 1\nset j = 0\nloop\nset j = j + 1\n"
                            "exitwhen j == 3 and Later(j) == 3\nendloop\ncall Look(100 + i, Clock())\nendloop\n"
                            "call Print(i, j, Clock())\n",
            kInLoops),
       "Look: code Look 101 100 below code main at 1 count 3\n"
       "Look: code Look 102 200 below code main at 1 count 3\n2 3 200\n", kThreadWays},
      {"a first wait in an exitwhen that leaves the loop",
       Main("", kCounters + "loop\nset i = i + 1\nexitwhen Later(i) >= 1\nendloop\ncall Print(i, Clock())\n", kInLoops),
       "1 100\n", kThreadWays},
      {"a first wait in an if whose tests all fail",
       Main("", kCounters + "loop\nexitwhen i == 2\nset i = i + 1\nif Later(i) == 5 then\ncall Look(1, Clock())\n"
                            "elseif i == 7 then\ncall Look(2, Clock())\nendif\ncall Look(i, Clock())\nendloop\n"
                            "call Print(i, Clock())\n",
            kInLoops),
       "Look: code Look 1 100 below code main at 1 count 3\n"
       "Look: code Look 2 200 below code main at 1 count 3\n2 200\n", kThreadWays},
      {"a function called after the wait in a loop's statement",
       Main("integer g = 0\n", kCounters + "loop\nexitwhen i == 2\nset i = i + 1\nset n = n + Later(i) + Side(5)\n"
                                             "call Look(i, Clock())\nendloop\ncall Print(i, g, Clock())\n",
            kInLoops + "function Side takes integer k returns integer\nset g = g + k\nreturn k\nendfunction\n"),
       "Look: code Look 1 100 below code main at 1 count 3\n"
       "Look: code Look 2 200 below code main at 1 count 3\n2 0 200\n", kThreadWays},
      {"a wait in a flat loop inside one that is not",
       Main("", kCounters + "local string s = \"\"\nloop\nexitwhen i == 2\nset i = i + 1\nset s = s + \"a\"\nset j = 0\n"
                            "loop\nexitwhen j == 2\nset j = j + 1\nset n = n + Later(j)\ncall Look(j, Clock())\nendloop\n"
                            "call Look(100 + i, Clock())\nendloop\ncall Print(i, n, s, Clock())\n",
            kInLoops),
       "Look: code Look 1 100 below code main at 1 count 3\n"
       "Look: code Look 2 200 below code main at 1 count 3\n"
       "Look: code Look 101 200 below code main at 1 count 3\n"
       "Look: code Look 1 300 below code main at 1 count 3\n"
       "Look: code Look 2 400 below code main at 1 count 3\n"
       "Look: code Look 102 400 below code main at 1 count 3\n2 6 aa 400\n", kThreadWays},
      {"a wait in an if's tests",
       Main("", kCounters + "loop\nexitwhen i == 4\nset i = i + 1\nif Later(i) == 1 then\ncall Look(10, Clock())\n"
                            "elseif Later(i) == 2 then\ncall Look(20, Clock())\nelseif Later(i) + 1 == 4 then\ncall Look(30, Clock())\n"
                            "endif\ncall Look(i, Clock())\nif not (Later(i) > 2) then\nelse\ncall Look(i + 50, Clock())\nendif\n"
                            "if Claims(1, 1) == 1 then\nset n = n + Later(i)\nendif\nendloop\ncall Print(i, n, Clock())\n",
            kInLoops),
       "Look: code Look 10 100 below code main at 1 count 3\n"
       "Look: code Look 1 100 below code main at 1 count 3\n"
       "Look: code Look 20 300 below code main at 1 count 3\n"
       "Look: code Look 2 300 below code main at 1 count 3\n"
       "Look: code Look 30 500 below code main at 1 count 3\n"
       "Look: code Look 3 500 below code main at 1 count 3\n"
       "Look: code Look 53 600 below code main at 1 count 3\n"
       "Look: code Look 4 700 below code main at 1 count 3\n"
       "Look: code Look 54 800 below code main at 1 count 3\n4 0 800\n", kThreadWays},
  });
}

// The work limit and the pass limit strike at the same pass of a thread's
// loop that calls natives in every evaluator; a wait starts the pass count
// again.
TEST(JassNatives, InAThreadsLoopCostTheSameWork) {
  const std::string after = "function after takes nothing returns nothing\ncall Print(k, total)\nendfunction\n";
  const std::string globals = "integer k = 0\ninteger total = 0\n";
  jass_modes::ExpectEverywhere({
      {"to the work limit",
       Main(globals, "local integer j\nloop\nset k = k + 1\nset j = 0\nloop\nexitwhen j == 100\nset j = j + 1\n"
                     "set total = total + Claims(1, 1) * k\ncall Claims(2, 2)\nif Claims(1, 1) > k then\n"
                     "set total = 0\nendif\nendloop\nexitwhen Claims(1, 1) == 0\nendloop\n",
            kInLoops + after),
       "error: script ran too long in main; thread ended\n7358 1299203104\n", {THREAD}},
      {"to the pass limit",
       Main(globals, "loop\nset k = k + 1\nset total = total + Claims(1, 1)\nendloop\n", kInLoops + after),
       "error: loop iteration limit reached in main; thread ended like retail's op limit\n300001 3000010\n", {THREAD, jass_modes::SAVED_ACROSS}},
      {"past the pass limit, waiting on the way",
       Main(globals, "loop\nset k = k + 1\nif k - k / 200000 * 200000 == 0 then\nset total = total + Later(k)\n"
                     "endif\nexitwhen k == 500000\nendloop\n",
            kInLoops + after),
       "500000 600000\n", {THREAD, jass_modes::SAVED_ACROSS}},
  });
}

}  // namespace
