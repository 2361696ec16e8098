// Elements of string arrays, global and local, in functions and thread
// loops that flat code runs give what the tree evaluator gives and cost
// what it charges: stored, overwritten, shared with locals, globals and
// other elements, read when never set (an empty string) and when set to
// null, joined to the string limit; and whatever ends a call (a return, an
// error, the work limit, the stack's end, a wait) leaves no block held
// twice or lost (the harness counts the host's blocks after every run).
#include <gtest/gtest.h>

#include <string>

#include "jass/modes/jass_modes.h"

using jass_modes::kEveryWay;
using jass_modes::Main;
using jass_modes::Once;

namespace {

const char kNatives[] =
    "native StringLength takes string s returns integer\n"
    "native SubString takes string s, integer from, integer to returns string\n"
    "native I2S takes integer i returns string\n"
    "native Fail takes string s returns nothing\n";

const char kGlobals[] = "string array names\nstring kept = \"k\"\ninteger grown = 0\ninteger depth = 0\n";

// What elements hold after stores of every kind of string operand.
const char kStored[] =
    // Filled from a local's joins, then elements given each other, a local,
    // a global and null, and one joined onto itself.
    "function Fill takes integer n returns string\n"
    "local integer i = 0\nlocal string s = \"x\"\n"
    "loop\nexitwhen i >= n\nset names[i] = s + I2S(i)\nset i = i + 1\nendloop\n"
    "set names[1] = names[0]\nset s = names[2]\nset names[2] = null\nset kept = names[3]\n"
    "set names[3] = names[3] + \"!\"\nset names[4] = s\nset names[4] = names[4]\n"
    "return s + \"/\" + names[0] + names[1] + \"/\" + names[3] + \"/\" + kept + \"/\" + names[4]\nendfunction\n"
    // Read never set, set to null, and overwritten by a literal.
    "function Seen takes integer i returns string\n"
    "local string r = \"\"\nlocal integer k = 0\n"
    "loop\nexitwhen true\nendloop\n"
    "if names[i] == null then\nset r = r + \"null\"\nendif\n"
    "if names[i] == \"\" then\nset r = r + \"empty\"\nendif\n"
    "return r + \"<\" + names[i] + \">\" + I2S(StringLength(names[i]))\nendfunction\n"
    // An index never set reads as 0, the slower road.
    "function Unset takes nothing returns string\n"
    "local integer z\nlocal string array t\n"
    "loop\nexitwhen true\nendloop\nset t[z] = names[z] + \"?\"\nset names[z] = t[z]\n"
    "return names[z] + t[0] + t[z]\nendfunction\n"
    "function Over takes nothing returns string\n"
    "loop\nexitwhen true\nendloop\nset names[5] = \"lit\"\nset names[5] = \"other\"\nset names[6] = names[5]\n"
    "set names[5] = null\nreturn names[6] + names[5]\nendfunction\n"
    // A local array: elements shared with a parameter that grows after,
    // given each other, null and literals; a global shares one past the
    // call's end.
    "function Loc takes string a returns string\n"
    "local string array t\nlocal integer i = 0\n"
    "loop\nexitwhen i >= 5\nset t[i] = a\nset a = a + \"z\"\nset i = i + 1\nendloop\n"
    "set t[7] = t[2] + t[4]\nset t[4] = t[4]\nset t[5] = null\nset t[1] = \"one\"\nset kept = t[3]\n"
    "if t[5] == null and t[6] == \"\" and t[6] != null then\nset a = \"yes\"\nendif\n"
    "return t[0] + \"|\" + t[1] + \"|\" + t[4] + \"|\" + t[7] + \"|\" + t[6] + \"|\" + a\nendfunction\n"
    // Elements reached through a call's argument and result.
    "function Twice takes string s returns string\nreturn s + s\nendfunction\n"
    "function Via takes nothing returns string\n"
    "local string array t\n"
    "loop\nexitwhen true\nendloop\nset t[0] = Twice(names[0])\nset names[8] = Twice(t[0])\n"
    "return names[8] + \"/\" + I2S(StringLength(t[0]))\nendfunction\n";

TEST(JassFlatStringArrays, ElementsStoredAndReadAsTheTreeEvaluatorDoes) {
  const std::string text = kStored;
  jass_modes::ExpectEverywhere({
      {"stored, overwritten and shared, global and local",
       jass_modes::Driven(kGlobals,
                          {{"string", {"Fill(6)", "kept", "Seen(2)", "Seen(4)", "Seen(100)", "Seen(3)"}},
                           {"string", {"Over()", "Seen(5)", "Seen(6)", "Unset()", "names[0]"}},
                           {"string", {"Loc(\"a\")", "kept", "Via()", "names[8]"}}},
                          kNatives + text),
       "x2/x0x0/x3!/x3/x2 x3 null<>0 <x2>2 empty<>0 <x3!>3\n"
       "other null<>0 <other>5 x0?x0?x0? x0?\n"
       "a|one|azzzz|azzazzzz||yes azzz x0?x0?x0?x0?/6 x0?x0?x0?x0?\n",
       kEveryWay},
  });
}

// Strings in elements and registers when a call ends another way than by
// its return.
const char kEnds[] =
    "function Hold takes integer k returns integer\n"
    "local string array t\nlocal string u\n"
    "set t[0] = names[0] + \"-held\"\nset u = t[0]\nset names[1] = u + t[0]\n"
    "set grown = StringLength(names[1]) / k\nreturn grown\nendfunction\n"
    "function Refuse takes nothing returns integer\n"
    "local string array t\nset t[1] = names[0] + names[0]\ncall Fail(t[1])\nreturn 1\nendfunction\n"
    "function Outside takes integer i returns integer\n"
    "local string array t\nset t[0] = names[0]\nset kept = t[i] + names[0]\nreturn 0\nendfunction\n"
    "function Beyond takes integer i returns integer\n"
    "local string array t\nset t[0] = names[0]\nset t[i] = t[0] + \"!\"\nreturn 0\nendfunction\n"
    "function Grow takes nothing returns integer\n"
    "local string array t\nset t[0] = \"ab\"\n"
    "loop\nset t[0] = t[0] + t[0]\nset names[2] = t[0]\nset grown = StringLength(names[2])\nendloop\n"
    "return 0\nendfunction\n"
    // To the limit exactly, then a byte past it.
    "function Brim takes nothing returns integer\nlocal integer n = 0\n"
    "set names[3] = \"a\"\n"
    "loop\nexitwhen n >= 32768\nset names[3] = names[3] + names[3]\nset n = StringLength(names[3])\nendloop\n"
    "set names[3] = names[3] + SubString(names[3], 0, 32767)\nset grown = StringLength(names[3])\n"
    "set names[3] = names[3] + \"x\"\nset grown = 0\nreturn 0\nendfunction\n"
    "function Deep takes string s, integer n returns string\n"
    "local string array t\nset t[n] = s + I2S(n)\nset names[4] = t[n]\nset depth = n\n"
    "return Deep(t[n], n + 1) + t[n]\nendfunction\n"
    "function after takes nothing returns nothing\n"
    "call Print(kept, grown, depth, StringLength(names[1]), StringLength(names[2]), StringLength(names[3]),"
    " StringLength(names[4]))\nendfunction\n";

TEST(JassFlatStringArrays, WhatEndsACallLeavesEveryBlockHeldOnce) {
  const std::string globals = std::string(kGlobals) + "string seed = \"abc\"\n";
  const std::string ends = kEnds;
  auto run = [&](const char *statements) {
    return Main(globals, "set names[0] = seed\ncall Run()\n", kNatives + ends + Once("Run", statements));
  };
  jass_modes::ExpectEverywhere({
      {"an operator's error", run("set grown = Hold(0)\n"), "error: integer division by zero\nk 0 0 16 0 0 0\n",
       kEveryWay},
      {"a native's error", run("set grown = Refuse()\n"), "error: abcabc\nk 0 0 0 0 0 0\n", kEveryWay},
      {"a load outside the array", run("set grown = Outside(262144)\n"),
       "error: array index 262144 of t is outside 0 to 262143 in Outside\nk 0 0 0 0 0 0\n", kEveryWay},
      {"a store outside the array", run("set grown = Beyond(-1)\n"),
       "error: array index -1 of t is outside 0 to 262143 in Beyond\nk 0 0 0 0 0 0\n", kEveryWay},
      {"a join past the string limit", run("set depth = Grow()\n"), "error: string too long\nk 32768 0 0 32768 0 0\n",
       kEveryWay},
      {"a join to the string limit exactly, then past it", run("set depth = Brim()\n"),
       "error: string too long\nk 65535 0 0 0 65535 0\n", kEveryWay},
      {"the stack's end", run("set kept = Deep(\"x\", 0)\n"), "error: stack overflow\nk 0 61 0 0 0 115\n", kEveryWay},
  });
}

// Copies of elements longer than 63 bytes cost more than a unit: every
// evaluator stops at the same pass.
const char kWork[] =
    "function Turn takes integer n returns integer\n"
    "local string array t\n"
    "set t[0] = SubString(names[0], 1, StringLength(names[0])) + SubString(names[0], 0, 1)\n"
    "set names[0] = t[0]\nset t[1] = t[0]\nset names[1 + n - n / 4 * 4] = names[0] + t[1]\n"
    "if names[2] == names[0] + t[1] then\nset hits = hits + 1\nendif\n"
    "return StringLength(names[3])\nendfunction\n"
    "function Spin takes nothing returns nothing\nlocal integer n = 0\n"
    "set names[0] = \"a-text-of-seventy-bytes-that-turns-one-character-a-call-around-each-pass\"\n"
    "loop\nset count = Turn(n) + n\nset n = n + 1\nendloop\nendfunction\n"
    "function after takes nothing returns nothing\ncall Print(count, hits, names[0])\nendfunction\n";

// Most of each pass is the copies of a long local into elements: the limit
// strikes in one of them, and the stores of the last pass tell which.
const char kStores[] =
    "function Keep takes integer n returns nothing\n"
    "local string v = I2S(n) + long\n"
    "set names[9] = v\nset names[10] = v\nset names[11] = v\nset names[12] = v\nset count = n\n"
    "endfunction\n"
    "function Spin takes nothing returns nothing\nlocal integer n = 1000\nlocal integer m = 0\n"
    "loop\nexitwhen StringLength(long) > 6350\nset long = long + long + \"-\"\nendloop\n"
    "loop\nexitwhen m >= skip\nset m = m + 1\nendloop\n"
    "loop\ncall Keep(n)\nset n = n + 1\nendloop\nendfunction\n"
    "function after takes nothing returns nothing\n"
    "call Print(count, StringLength(long), SubString(names[9], 0, 5), SubString(names[10], 0, 5),"
    " SubString(names[11], 0, 5), SubString(names[12], 0, 5))\nendfunction\n";

TEST(JassFlatStringArrays, CostTheSameWorkEverywhere) {
  auto stores = [](const char *skip) {
    return Main(std::string(kGlobals) + "integer count = 0\nstring long = \"ab\"\ninteger skip = " + skip + "\n",
                "call Drive()\n", kNatives + std::string(kStores) + Once("Drive", "call Spin()\n"));
  };
  const std::string script = Main(std::string(kGlobals) + "integer count = 0\ninteger hits = 0\n", "call Drive()\n",
                                  kNatives + std::string(kWork) + Once("Drive", "call Spin()\n"));
  const std::string limit = "error: script ran too long in ";
  // A thread's own steps cost units too: its run stops one store later.
  jass_modes::ExpectEverywhere({
      {"called to the work limit", script,
       limit + "Turn; thread ended\n244045 60976 -character-a-call-around-each-passa-text-of-seventy-bytes-that-turns-one\n",
       {jass_modes::CALLED}},
      {"a thread to the work limit", script,
       limit + "Turn; thread ended\n244045 60976 character-a-call-around-each-passa-text-of-seventy-bytes-that-turns-one-\n",
       {jass_modes::THREAD}},
      {"three stores of the last pass done", stores("30"), limit + "Keep; thread ended\n17960 12287 17961 17961 17961 17960\n", {jass_modes::CALLED}},
      {"two stores of the last pass done", stores("50"), limit + "Keep; thread ended\n17960 12287 17961 17961 17960 17960\n", {jass_modes::CALLED}},
      {"three stores of the last pass done, as a thread", stores("30"), limit + "Keep; thread ended\n17960 12287 17961 17961 17961 17960\n", {jass_modes::THREAD}},
      {"two stores of the last pass done, as a thread", stores("50"), limit + "Keep; thread ended\n17960 12287 17961 17961 17960 17960\n", {jass_modes::THREAD}},
  });
}

// A script thread's loops of elements run whole, waiting inside them, saved
// between frames and loaded under the next evaluator.
TEST(JassFlatStringArrays, AThreadsLoopsOfElementsRunWhole) {
  const std::string body =
      "local string array t\nlocal string s = \"ab\"\nlocal integer i = 0\nlocal integer same = 0\n"
      "loop\nexitwhen i >= 40\nset t[i] = s\nset names[i] = t[i] + I2S(i)\nset s = s + \"x\"\n"
      "if names[i] == t[i] + I2S(i) and t[i + 1] == \"\" then\nset same = same + 1\nendif\n"
      "if i == 20 then\ncall Wait(0.1)\nset t[i] = null\nendif\nset i = i + 1\nendloop\n"
      "call Print(i, same, t[20], names[20], t[39], names[39])\n"
      "loop\nexitwhen i <= 0\nset i = i - 1\nset names[i] = names[i] + t[i]\nset t[i] = names[i]\n"
      "if i == 10 then\ncall Wait(0.1)\nendif\nendloop\n"
      "call Print(t[0], names[1], t[20], t[40] == \"\")\n"
      "loop\nset names[0] = names[0] + names[0]\nset t[0] = names[0]\nendloop\n";
  jass_modes::ExpectEverywhere({
      {"loops of element loads and stores, waiting inside", Main(kGlobals, body, kNatives),
       "40 40 null abxxxxxxxxxxxxxxxxxxxx20 abxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx "
       "abxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx39\nab0ab abx1abx abxxxxxxxxxxxxxxxxxxxx20 true\n"
       "error: string too long\n",
       kEveryWay},
  });
}

}  // namespace
