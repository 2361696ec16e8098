// String values in functions that flat code runs give what the tree
// evaluator gives and cost what it charges: literals, locals, parameters,
// globals and elements of string arrays assigned, joined (to the string
// limit and past it), compared by content beside literals and nulls,
// passed to and returned from functions and natives; and whatever ends a
// call (a return, an error, the work limit, the stack's end, a wait) leaves
// no block behind (the harness counts the host's blocks after every run).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "jass/modes/jass_modes.h"

using jass_modes::kEveryWay;
using jass_modes::Main;
using jass_modes::Once;

namespace {

const char kNatives[] =
    "native StringLength takes string s returns integer\n"
    "native SubString takes string s, integer from, integer to returns string\n"
    "native I2S takes integer i returns string\nnative LiveBlocks takes nothing returns integer\n"
    "native Frame takes nothing returns string\nnative Below takes nothing returns string\n"
    "native Fail takes string s returns nothing\n";

// Joins, compares and copies of every kind of string operand.
const char kText[] =
    "function Cat takes string a, string b returns string\nreturn a + b\nendfunction\n"
    "function Nul takes nothing returns string\nlocal string s\nreturn s\nendfunction\n"
    "function NulLit takes nothing returns string\nloop\nexitwhen true\nendloop\nreturn null\nendfunction\n"
    "function Rev takes string s returns string\n"
    "local string out = \"\"\nlocal integer i = 0\nlocal integer n = StringLength(s)\n"
    "loop\nexitwhen i >= n\nset out = SubString(s, i, i + 1) + out\nset i = i + 1\nendloop\n"
    "return out\nendfunction\n"
    // Commas counted and the fields between them joined back with '|'.
    "function Fields takes string s returns string\n"
    "local string out = \"\"\nlocal string c\nlocal integer i = 0\nlocal integer from = 0\n"
    "local integer n = StringLength(s)\n"
    "loop\nexitwhen i >= n\nset c = SubString(s, i, i + 1)\n"
    "if c == \",\" then\nset out = out + SubString(s, from, i) + \"|\"\nset from = i + 1\nendif\n"
    "set i = i + 1\nendloop\nset out = out + SubString(s, from, i)\nreturn out\nendfunction\n"
    // Bits of what equals what: the same, by content, literals, nulls.
    "function Eq takes string a, string b returns integer\n"
    "local integer r = 0\nlocal string c = a\n"
    "if a == b then\nset r = r + 1\nendif\n"
    "if a != b then\nset r = r + 2\nendif\n"
    "if a == \"sixteen-bytes-ab\" then\nset r = r + 4\nendif\n"
    "if a == null then\nset r = r + 8\nendif\n"
    "if null != b then\nset r = r + 16\nendif\n"
    "if c == a then\nset r = r + 32\nendif\n"
    "if \"\" == b then\nset r = r + 64\nendif\n"
    "if a + b == b + a then\nset r = r + 128\nendif\n"
    "return r\nendfunction\n"
    // A string global read, joined, set.
    "function Keep takes string s returns string\nloop\nexitwhen true\nendloop\nset kept = kept + s\nreturn kept\n"
    "endfunction\n"
    "function Forget takes nothing returns string\nloop\nexitwhen true\nendloop\nset kept = null\n"
    "return kept + \"!\"\nendfunction\n"
    // Locals declared in a loop, and set from each other.
    "function Swap takes string a, string b returns string\n"
    "local integer i = 0\nlocal string t\n"
    "loop\nexitwhen i >= 3\nset t = a\nset a = b\nset b = t\nset a = a\nset i = i + 1\nendloop\n"
    "return a + \"/\" + b\nendfunction\n"
    "function Decl takes integer n returns string\n"
    "local string all = \"\"\nlocal integer i = 0\n"
    "loop\nexitwhen i >= n\nset all = all + Twice(I2S(i))\nset i = i + 1\nendloop\nreturn all\nendfunction\n"
    "function Twice takes string s returns string\nlocal string t = s + s\nlocal string u\nset u = t\nreturn u\nendfunction\n"
    // A join onto a local whose block another local holds too.
    "function Apart takes string s returns string\n"
    "local string t = s + \"ab\"\nlocal string u = t\nset t = t + \"c\"\nset u = u + u\nreturn u + \"/\" + t\n"
    "endfunction\n"
    // Literals on the left of joins and compares.
    "function Pre takes string s returns string\nlocal string t = \"<\" + s + \">\"\n"
    "if \"<ab>\" == t then\nset t = \"=\" + t\nendif\nif \"\" != s then\nset t = t + \"!\"\nendif\n"
    "return \"[\" + t\nendfunction\n"
    // What natives see of string arguments and a string local's copy.
    "function Seen takes string s, string t returns string\n"
    "local string u = Frame(s, \"lit\", s + t, null, I2S(3), Nul())\n"
    "set u = u + \"|\" + Frame(u == s, t)\nreturn u\nendfunction\n";

TEST(JassFlatStrings, AssignedJoinedAndComparedAsTheOperatorsDo) {
  const std::string text = kText;
  jass_modes::ExpectEverywhere({
      {"joins, copies and nulls",
       jass_modes::Driven("string kept = \"k\"\n",
              {{"string", {"Cat(\"ab\", \"cd\")", "Rev(\"hello, world\")", "Cat(Nul(), \"x\")", "Cat(Nul(), Nul())",
                           "Cat(NulLit(), \"y\")", "Nul()", "Fields(\"12,345,,6789,\")", "Fields(\"\")"}},
               {"string", {"Keep(\"1\")", "Keep(\"22\")", "kept", "Forget()", "kept", "Keep(\"3\")"}},
               {"string", {"Swap(\"left\", \"right\")", "Decl(4)", "Cat(I2S(12), SubString(\"abc\", 1, 9))"}},
               {"string", {"Seen(\"a\", \"b\")"}},
               {"string", {"Pre(\"ab\")", "Pre(\"\")", "Pre(Nul())", "Apart(\"x\")"}}},
              kNatives + text),
       "abcd dlrow ,olleh x  y null 12|345||6789| \n"
       "k1 k122 k122 ! null 3\n"
       "right/left 00112233 12bc\nFrame: code Frame a lit ab null 3 null|Frame: code Frame false b\n"
       "[=<ab>! [<> [<>! xabxab/xabc\n",
       kEveryWay},
      {"compared by content at lengths around 16, as the same block, and beside nulls",
       jass_modes::Driven("string s16 = \"sixteen-bytes-ab\"\n",
              {{"integer", {"Eq(\"abc\", \"abc\")", "Eq(\"abc\", \"abd\")", "Eq(\"abc\", \"ab\")", "Eq(\"ab\", \"abc\")",
                            "Eq(s16, s16)", "Eq(Cat(\"sixteen-\", \"bytes-ab\"), s16)",
                            "Eq(Cat(\"sixteen-\", \"bytes-abc\"), s16 + \"c\")", "Eq(s16 + \"c\", s16 + \"d\")"}},
               {"integer", {"Eq(Nul(), Nul())", "Eq(Nul(), \"\")", "Eq(\"\", Nul())", "Eq(\"\", \"\")",
                            "Eq(NulLit(), Nul())", "Eq(I2S(17), \"17\")", "Eq(\"\xc3\xa9\", \"\xc3\xa9\")"}}},
              kNatives + text),
       "177 50 50 50 181 181 177 50\n169 250 162 241 169 177 177\n", kEveryWay},
  });
}

// Strings held by flat functions when a call ends another way than by its
// return: an error raised by an operator, by a native or by a join past the
// string limit, the stack's end, the work limit.
const char kEnds[] =
    "function Hold takes string s, integer k returns integer\n"
    "local string t = s + \"-held\"\nlocal string u = SubString(t, 0, 3)\n"
    "set kept = u + t\nset grown = StringLength(u) / k\nreturn grown\nendfunction\n"
    "function Refuse takes string s returns integer\n"
    "local string t = s + s\ncall Fail(t)\nreturn 1\nendfunction\n"
    "function Grow takes string s returns integer\n"
    "loop\nset s = s + s\nset grown = StringLength(s)\nendloop\nreturn 0\nendfunction\n"
    "function GrowBy takes string s returns integer\n"
    "loop\nset s = s + \"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\"\n"
    "set grown = StringLength(s)\nendloop\nreturn 0\nendfunction\n"
    // To the limit exactly, then a byte past it.
    "function Brim takes string s returns integer\nlocal integer n = 0\n"
    "loop\nexitwhen n >= 32768\nset s = s + s\nset n = StringLength(s)\nendloop\n"
    "set s = s + SubString(s, 0, 32767)\nset grown = StringLength(s)\nset s = s + \"x\"\nset grown = 0\nreturn 0\n"
    "endfunction\n"
    "function Deep takes string s, integer n returns string\n"
    "local string t = s + I2S(n)\nset depth = n\nreturn Deep(t, n + 1) + t\nendfunction\n"
    "function after takes nothing returns nothing\ncall Print(kept, grown, depth)\nendfunction\n";

TEST(JassFlatStrings, WhatEndsACallGivesBackItsStrings) {
  const std::string globals = "string kept = \"\"\ninteger grown = 0\ninteger depth = 0\n";
  const std::string ends = kEnds;
  jass_modes::ExpectEverywhere({
      {"an operator's error", Main(globals, "call Run()\n", kNatives + ends + Once("Run", "set grown = Hold(\"abc\", 0)\n")),
       "error: integer division by zero\nabcabc-held 0 0\n", kEveryWay},
      {"a native's error", Main(globals, "call Run()\n", kNatives + ends + Once("Run", "set grown = Refuse(\"no\")\n")),
       "error: nono\n 0 0\n", kEveryWay},
      {"a join past the string limit",
       Main(globals, "call Run()\n", kNatives + ends + Once("Run", "set depth = Grow(\"ab\")\n")), "error: string too long\n 32768 0\n", kEveryWay},
      {"a join with a literal past the string limit",
       Main(globals, "call Run()\n", kNatives + ends + Once("Run", "set depth = GrowBy(\"ab\")\n")), "error: string too long\n 65474 0\n", kEveryWay},
      {"a join to the string limit exactly, then past it",
       Main(globals, "call Run()\n", kNatives + ends + Once("Run", "set depth = Brim(\"a\")\n")),
       "error: string too long\n 65535 0\n", kEveryWay},
      {"the stack's end", Main(globals, "call Run()\n", kNatives + ends + Once("Run", "set kept = Deep(\"x\", 0)\n")),
       "error: stack overflow\n 0 61\n", kEveryWay},
  });
}

// Copies of strings longer than 63 bytes cost more than a unit, joins by
// their length: every evaluator stops at the same pass.
const char kWork[] =
    "function Mix takes string s, integer n returns string\n"
    "local string t = SubString(s, 1, StringLength(s)) + SubString(s, 0, 1)\nlocal string u = t\nlocal integer k\n"
    "if u == s then\nset hits = hits + 1\nendif\n"
    "if u != \"a-text-of-seventy-bytes-that-turns-one-character-a-call-around-each-pass\" then\n"
    "set hits = hits + 2\nendif\n"
    "set last = \"a-text-of-seventy-bytes-that-turns-one-character-a-call-around-each-pass\" + u + I2S(n) + last\n"
    "set k = StringLength(last)\n"
    "if k > 3000 then\nset last = \"\"\nendif\nreturn t\n"
    "endfunction\n"
    "function Spin takes nothing returns nothing\n"
    "local string s = \"a-text-of-seventy-bytes-that-turns-one-character-a-call-around-each-pass\"\n"
    "local integer n = 0\n"
    "loop\nset s = Mix(s, n)\nset n = n + 1\nset count = n\nendloop\n"
    "endfunction\n"
    "function after takes nothing returns nothing\ncall Print(count, hits, StringLength(last))\nendfunction\n";

TEST(JassFlatStrings, CostTheSameWorkEverywhere) {
  const std::string script = Main("integer count = 0\ninteger hits = 0\nstring last = \"\"\n", "call Drive()\n",
                                  kNatives + std::string(kWork) + Once("Drive", "call Spin()\n"));
  const std::string limit = "error: script ran too long in ";
  jass_modes::ExpectEverywhere({
      {"called to the work limit", script, limit + "Mix; thread ended\n136933 270066 2100\n", {jass_modes::CALLED}},
      {"a thread to the work limit", script, limit + "Mix; thread ended\n136933 270066 2100\n", {jass_modes::THREAD}},
  });
}

// A native's answer assigned to a string local: a string replaces what the
// local held (a block another local shares too), no value leaves it as it
// is, and a value of another type makes it null; in a function and in a
// script thread's loop.
TEST(JassFlatStrings, NativesAnswersAssignedToStringLocals) {
  const std::string natives = kNatives + std::string("native Claims takes integer n, integer k returns string\n");
  const std::string functions =
      "function Took takes string s returns string\n"
      "local string a = s + \"1\"\nlocal string b = a\nlocal string c = \"keep\"\nlocal integer i = 0\n"
      "loop\nexitwhen i >= 3\nset a = SubString(b, 0, i + 1)\nset c = Claims(0, 0)\nset i = i + 1\nendloop\n"
      "set b = Claims(1, 1)\nreturn a + \"/\" + b + \"/\" + c + \"/\" + s\nendfunction\n";
  const std::string thread =
      "local string a = \"p\"\nlocal string c = \"q\"\nlocal integer i = 0\n"
      "loop\nexitwhen i >= 4\nset a = SubString(\"abcdef\", i, i + 2)\nset c = Claims(0, 0)\nset i = i + 1\nendloop\n"
      "call Wait(0.1)\ncall Print(a, c, i)\n"
      "loop\nexitwhen i >= 6\nset c = Claims(1, 1)\nset a = I2S(i)\nset i = i + 1\nendloop\ncall Print(a, c, i)\n";
  jass_modes::ExpectEverywhere({
      {"in a function", jass_modes::Driven("", {{"string", {"Took(\"xy\")", "Took(\"\")"}}}, natives + functions),
       "xy1//keep/xy 1//keep/\n", kEveryWay},
      {"in a thread's loop", Main("", thread, natives), "de q 4\n5 null 6\n", kEveryWay},
  });
}

// String comparisons that an if, an elseif or an exitwhen tests: of
// literals on either side, of two locals, of nulls and of natives' fresh
// answers, alone and beside "and" and "or", in a function, in one that
// falls off its end after such a test, and in a script thread's loop that
// waits between its loops.
const char kTests[] =
    "function Tests takes string s returns integer\n"
    "local integer r = 0\nlocal integer q = 0\nlocal integer i = 0\nlocal string t = s + \"!\"\n"
    "local string u = null\n"
    "loop\nexitwhen true\nendloop\nset r = Less(Less(r))\n"
    "if s == \"ab\" then\nset r = Less(r) + 2\nendif\n"
    "if s != \"ab\" then\nset r = r + 2\nendif\n"
    "if \"ab\" == s then\nset r = r + 4\nendif\n"
    "if \"ab\" != s then\nset r = r + 8\nendif\n"
    "if s + \"!\" == t then\nset r = r + 16\nendif\n"
    "if s != t then\nset r = r + 32\nendif\n"
    "if SubString(t, 0, 1) == \"a\" then\nset r = r + 64\nendif\n"
    "if s == null then\nset r = r + 128\nendif\n"
    "if u != s then\nset r = r + 256\nendif\n"
    "if not (s == \"ab\") then\nset r = r + 512\nendif\n"
    "if s == \"x\" then\nset r = r + 1024\nelseif I2S(StringLength(s)) != \"2\" then\nset r = r + 2048\n"
    "elseif t == \"ab!\" then\nset r = r + 4096\nelse\nset r = r + 8192\nendif\n"
    "if s == \"x\" or s == \"ab\" then\nset q = q + 1\nendif\n"
    "if s != null and SubString(t, 1, 3) == \"b!\" then\nset q = q + 2\nendif\n"
    "if \"ab\" == s or i > 5 then\nset q = q + 4\nendif\n"
    "if i < 1 and s != \"x\" then\nset q = q + 8\nendif\n"
    "loop\nexitwhen SubString(t, i, i + 1) == \"!\"\nexitwhen i > 8\nset i = i + 1\nendloop\n"
    "loop\nexitwhen u == s\nset u = s\nset i = i + 100\nendloop\n"
    "return r + 2 + i * 16384 + q * 16777216\nendfunction\n"
    "function Less takes integer k returns integer\nreturn k - 1\nendfunction\n"
    "function Ends takes string s returns integer\n"
    "if s == \"ab\" then\nreturn 1\nendif\nendfunction\n";

TEST(JassFlatStrings, StringTestsDecideTheirJumps) {
  const std::string tests = kNatives + std::string(kTests);
  const std::string globals = "integer r1 = 0\ninteger r2 = 0\ninteger r3 = 0\ninteger r4 = 0\ninteger r5 = 0\n";
  const std::string thread =
      "local string s = \"a,bc,,d!\"\nlocal integer i = 0\nlocal integer commas = 0\nlocal integer other = 0\n"
      "loop\nexitwhen SubString(s, i, i + 1) == \"!\"\n"
      "if SubString(s, i, i + 1) == \",\" then\nset commas = commas + 1\n"
      "elseif SubString(s, i, i + 1) != \"d\" then\nset other = other + 1\nendif\nset i = i + 1\nendloop\n"
      "call Wait(0.1)\n"
      "loop\nexitwhen i <= 0\nset i = i - 1\nif \",\" != SubString(s, i, i + 1) then\nset other = other + 10\n"
      "endif\nendloop\ncall Print(i, commas, other)\n";
  jass_modes::ExpectEverywhere({
      {"tests in a function",
       Main(globals, "call Run()\ncall Print(r1, r2, r3, r4)\n",
            tests + Once("Run", "set r1 = Tests(\"ab\")\nset r2 = Tests(\"abc\")\nset r3 = Tests(null)\n"
                                "set r4 = Tests(\"x\")\n")),
       "253333877 135908218 134220474 18433850\n", kEveryWay},
      {"a function that falls off its end after a test",
       Main(globals, "call Run()\ncall Print(r1, r5)\n",
            tests + Once("Run", "set r1 = Ends(\"ab\")\nset r5 = Less(Ends(\"x\"))\n")),
       "1 -1\n", kEveryWay},
      {"a thread's loops of tests of natives' answers", Main("", thread, kNatives), "0 3 43\n", kEveryWay},
  });
}

// String locals passed to natives and to functions cost what pushing their
// copies costs, at whatever place among the arguments, past the 31st too.
// (Natives read only the arguments they declare.) Every 8th pass calls
// with them: every evaluator stops at the same pass.
TEST(JassFlatStrings, StringLocalsPassedCostTheSameWorkEverywhere) {
  std::string params, strings, mixed;
  for (int i = 0; i < 33; i++) {
    params += "string a" + std::to_string(i) + ", ";
    strings += i == 5 || i >= 31 ? "t, " : "s, ";
    mixed += i == 31 ? "t, " : i % 3 ? "s, " : "n, ";
  }
  const std::string functions =
      kNatives + std::string("function Wide takes ") + params + "integer k returns integer\n"
      "return k + StringLength(a31) + StringLength(a32)\nendfunction\n"
      "function Three takes integer k, string a, string b returns integer\nreturn k + StringLength(b)\nendfunction\n"
      "function Spin takes nothing returns nothing\n"
      "local string s = \"" + std::string(640, 's') + "\"\nlocal string t = s + s + s + s\nlocal integer n = 0\n"
      "loop\nset n = n + 1\nset count = n\n"
      "if n - n / 8 * 8 == 0 then\n"
      "set total = total + StringLength(SubString(t, 1, 3)) + StringLength(I2S(n, s, t))\n"
      "set total = total + StringLength(t, " + mixed + "t)\n"
      "set total = Wide(" + strings + "n) + Three(n, s, t) - total\n"
      "endif\nendloop\nendfunction\n"
      "function after takes nothing returns nothing\ncall Print(count, total)\nendfunction\n";
  const std::string script = Main("integer count = 0\ninteger total = 0\n", "call Drive()\n", functions + Once("Drive", "call Spin()\n"));
  const std::string limit = "error: script ran too long in ";
  jass_modes::ExpectEverywhere({
      {"called to the work limit", script, limit + "Spin; thread ended\n127496 127485\n", {jass_modes::CALLED}},
      {"a thread to the work limit", script, limit + "Spin; thread ended\n127392 132515\n", {jass_modes::THREAD}},
  });
}

// A script thread's loop of strings run whole: its string locals taken from
// the thread's call and given back, saved between loops and loaded under
// the next evaluator.
TEST(JassFlatStrings, AThreadsLoopsOfStringsRunWhole) {
  const std::string body =
      "local string s = \"ab\"\nlocal string t\nlocal string u = null\nlocal integer i = 0\nlocal integer same = 0\n"
      "loop\nexitwhen i >= 200\nset s = s + \"x\"\nset t = s\nif t == \"abxxx\" or u == null then\n"
      "set same = same + 1\nendif\nif i == 50 then\nset u = t + t\nendif\nset i = i + 1\nendloop\n"
      "call Wait(0.1)\ncall Print(i, same, s == t, u == t + t, u == s + s)\n"
      "loop\nexitwhen i <= 0\nset i = i - 2\nset t = t + u\nset u = null\nset gs = t\nendloop\n"
      "call Wait(0.1)\ncall Print(i, gs == t, u, gs == s + s)\n"
      "loop\nset gs = gs + gs\nset t = gs\nendloop\n";
  jass_modes::ExpectEverywhere({
      {"loops of joins, copies and compares", Main("string gs = \"g\"\n", body, kNatives),
       "200 51 true false false\n0 true null false\nerror: string too long\n", kEveryWay},
  });
}

// Elements of string arrays, global and local: stored, overwritten, shared
// with locals, globals and other elements, read when never set (an empty
// string) and when set to null, joined to the string limit, through every
// way a call ends (a wait among them) with no block held twice or lost.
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
    "return names[8] + \"/\" + I2S(StringLength(t[0]))\nendfunction\n"
    // Elements read straight into a compare or join: beside a call that
    // replaces the element, never set, set to null, at a null index, in a
    // short list and in an indexed array.
    "function Again takes nothing returns string\nset names[20] = \"b\" + I2S(7)\nreturn \"a\" + I2S(7)\nendfunction\n"
    "function Lent takes nothing returns string\n"
    "local string array t\nlocal string array u\nlocal string r = \"\"\nlocal integer z\nlocal integer i = 0\n"
    "loop\nexitwhen i >= 40\nset t[i] = I2S(i - i / 3 * 3)\nset i = i + 1\nendloop\n"
    "set u[0] = \"p\" + t[1]\nset u[1] = \"q\" + t[2]\nset names[20] = \"a\" + I2S(7)\n"
    "if names[20] == Again() then\nset r = r + \"same\"\nendif\n"
    "if t[1] == t[4] and t[2] != t[4] and t[50] == \"\" and t[z] == t[0] and names[21] == t[50] then\n"
    "set r = r + \"/eq\"\nendif\n"
    "set t[5] = null\nif t[5] == null and null == t[5] and t[5] != t[6] and u[0] + u[1] == \"p1q2\" then\n"
    "set r = r + \"/null\"\nendif\n"
    "return r + \"/\" + t[1] + t[2] + names[20] + t[z] + t[50] + u[1] + \"<\" + t[5] + \">\" + u[0]\nendfunction\n";

TEST(JassFlatStringArrays, ElementsStoredAndReadAsTheTreeEvaluatorDoes) {
  const std::string text = kStored;
  jass_modes::ExpectEverywhere({
      {"stored, overwritten and shared, global and local",
       jass_modes::Driven(kGlobals,
                          {{"string", {"Fill(6)", "kept", "Seen(2)", "Seen(4)", "Seen(100)", "Seen(3)"}},
                           {"string", {"Over()", "Seen(5)", "Seen(6)", "Unset()", "names[0]"}},
                           {"string", {"Loc(\"a\")", "kept", "Via()", "names[8]"}},
                           {"string", {"Lent()", "names[20]"}}},
                          kNatives + text),
       "x2/x0x0/x3!/x3/x2 x3 null<>0 <x2>2 empty<>0 <x3!>3\n"
       "other null<>0 <other>5 x0?x0?x0? x0?\n"
       "a|one|azzzz|azzazzzz||yes azzz x0?x0?x0?x0?/6 x0?x0?x0?x0?\n"
       "same/eq/null/12b70q2<>p1 b7\n",
       kEveryWay},
  });
}

// Elements found every way an array holds them: records of a list indexed
// later and records of the blocks made after, an index never set beside
// them, one past the table's directory (still in range) or outside the
// array, and arrays given a whole array of another type (the code is made
// again for what they hold), read into compares and joins and stored.
const char kShapes[] =
    "globals\nstring array s\ninteger array a\ninteger array n\nlocation array l\nstring got\nendglobals\n";
const char kShapeFunctions[] =
    "function B takes boolean b returns string\nif b then\nreturn \"t\"\nendif\nreturn \"f\"\nendfunction\n"
    "function Shapes takes integer far returns string\n"
    "local string array t\nlocal integer i = 0\nlocal string r\n"
    "loop\nexitwhen i >= 40\nset t[i] = \"e\" + I2S(i - i / 4 * 4)\nset i = i + 1\nendloop\n"
    "set r = B(t[1] == t[5]) + B(t[3] == t[30]) + t[14] + t[17] + B(t[far] == \"\") + B(t[39] != t[far]) + t[far]\n"
    "set r = r + \"|\" + B(t[45] == \"\") + B(t[45] != t[39]) + \"<\" + t[45] + \">\"\nset t[46] = t[45]\n"
    "set t[2] = t[33]\nset t[34] = t[2] + t[far]\nset t[35] = t[far]\nset t[far] = t[13]\n"
    "return r + \"/\" + t[2] + t[34] + B(t[35] == \"\") + t[far] + B(t[2] == t[13]) + t[46] + \"/\" + t[14]\n"
    "endfunction\n"
    "function Fill takes nothing returns integer\nlocal integer i = 0\n"
    "loop\nexitwhen i >= 12\nset a[i] = 5 + i / 2\nset i = i + 1\nendloop\nreturn i\nendfunction\n"
    "function Mixed takes nothing returns string\nlocal string r\n"
    "loop\nexitwhen true\nendloop\n"
    "set r = B(s[1] == s[2]) + B(s[1] != s[3]) + B(s[1] == null) + B(s[9] == \"\") + B(s[9] == s[1])\n"
    "set s[4] = s[1]\nset s[5] = \"text\"\nset s[1] = s[5]\n"
    "return r + \"/\" + B(s[4] == s[2]) + B(s[1] == s[5]) + B(s[5] == \"text\")\nendfunction\n"
    "function Numbers takes nothing returns string\nloop\nexitwhen true\nendloop\n"
    "return B(n[1] == n[2]) + B(n[1] != n[3]) + B(n[1] == 0) + B(n[9] == 0) + B(n[9] == n[1])\nendfunction\n";

TEST(JassFlatStringArrays, ElementsOfEveryShapeReadAsTheTreeReadsThem) {
  const std::string functions = kShapeFunctions;
  // Called in prepared code's expressions, which hand them to flat code.
  auto script = [&](const std::string &body) {
    return kShapes + Main("", "call Run()\n", kNatives + functions + Once("Run", body));
  };
  const std::string mixed = "set got = Mixed()\ncall Print(got)\n";
  // A variable given a whole array of another type refuses its save.
  const std::vector<jass_modes::Way> unsaved = {jass_modes::CALLED, jass_modes::THREAD};
  jass_modes::ExpectEverywhere({
      {"in a list indexed later, in blocks, past the directory", script("set got = Shapes(200000)\ncall Print(got)\n"),
       "tfe2e1tt|tt<>/e1e1te1t/e2\n", kEveryWay},
      {"an index below the array", script("set got = Shapes(-1)\ncall Print(got)\n"),
       "error: array index -1 of t is outside 0 to 262143 in Shapes\n", kEveryWay},
      {"an index above the array", script("set got = Shapes(262144)\ncall Print(got)\n"),
       "error: array index 262144 of t is outside 0 to 262143 in Shapes\n", kEveryWay},
      {"holding numbers",
       script("set a[1] = 5\nset a[2] = 5\nset a[3] = 6\n" + mixed + "set s = a\ncall Wait(0.1)\n" + mixed),
       "tfftt/ttt\nttfff/ttf\n", unsaved},
      {"holding numbers once packed", script("set got = I2S(Fill())\n" + mixed + "set s = a\ncall Wait(0.1)\n" + mixed),
       "tfftt/ttt\nftfff/ftf\n", unsaved},
      {"holding handles",
       script("set l[1] = Location()\nset l[2] = l[1]\n" + mixed + "set s = l\ncall Wait(0.1)\n" + mixed),
       "tfftt/ttt\nttfff/ttf\n", unsaved},
      {"of numbers, holding handles",
       script("set l[1] = Location()\nset l[2] = l[1]\nset n[1] = 4\nset got = Numbers()\ncall Print(got)\n"
              "set n = l\ncall Wait(0.1)\nset got = Numbers()\ncall Print(got)\n"),
       "ftftf\nttfff\n", unsaved},
  });
}

// An element given a value per player: flat code, which carries no lanes,
// leaves such arrays to the other evaluators (in its own test: the mark is
// kept for the process).
TEST(JassFlatStringArrays, ElementsPerPlayerRunAsTheOtherEvaluatorsRunThem) {
  const std::string functions =
      "function Bang takes integer i returns string\n"
      "local string array t\nloop\nexitwhen true\nendloop\nset t[0] = names[i] + \"!\"\nset names[i + 1] = t[0]\n"
      "return t[0] + names[i + 1]\nendfunction\n";
  jass_modes::ExpectEverywhere({
      {"an element assigned in a per-player branch",
       Main(kGlobals,
            "if GetLocalPlayer() == Player(0) then\nset names[1] = \"zero\"\nelse\nset names[1] = \"three\"\nendif\n"
            "call Print(Bang(1), names[2])\nset names[1] = \"all\"\ncall Print(Bang(1), names[2])\n",
            kNatives + functions),
       "zero!zero! zero!\nthree!three! three!\nall!all! all!\n"},
  });
}

// Strings in elements and registers when a call ends another way than by
// its return.
const char kElementEnds[] =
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
    "function Lend takes integer i returns integer\n"
    "local string array t\nset t[0] = names[0] + \"!\"\n"
    "if t[0] == t[i] then\nset grown = 1\nendif\nreturn 0\nendfunction\n"
    "function after takes nothing returns nothing\n"
    "call Print(kept, grown, depth, StringLength(names[1]), StringLength(names[2]), StringLength(names[3]),"
    " StringLength(names[4]))\nendfunction\n";

TEST(JassFlatStringArrays, WhatEndsACallLeavesEveryBlockHeldOnce) {
  const std::string globals = std::string(kGlobals) + "string seed = \"abc\"\n";
  const std::string ends = kElementEnds;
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
      {"a compare's right element outside the array, its left read", run("set grown = Lend(262144)\n"),
       "error: array index 262144 of t is outside 0 to 262143 in Lend\nk 0 0 0 0 0 0\n", kEveryWay},
      {"a join past the string limit", run("set depth = Grow()\n"), "error: string too long\nk 32768 0 0 32768 0 0\n",
       kEveryWay},
      {"a join to the string limit exactly, then past it", run("set depth = Brim()\n"),
       "error: string too long\nk 65535 0 0 0 65535 0\n", kEveryWay},
      {"the stack's end", run("set kept = Deep(\"x\", 0)\n"), "error: stack overflow\nk 0 61 0 0 0 115\n", kEveryWay},
  });
}

// Copies of elements longer than 63 bytes cost more than a unit: every
// evaluator stops at the same pass.
const char kElementWork[] =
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

// The same long element read again and again into the register that
// holds it already: each read costs its copy still.
const char kReread[] =
    "function Reread takes integer n returns integer\nlocal integer k = 0\n"
    "loop\nexitwhen k >= 50\nset hits = hits + StringLength(names[0])\nset k = k + 1\nendloop\n"
    "return n\nendfunction\n"
    "function Spin takes nothing returns nothing\nlocal integer n = 0\n"
    "set names[0] = \"a-text-of-seventy-bytes-that-turns-one-character-a-call-around-each-pass\"\n"
    "loop\nset count = Reread(n)\nset n = n + 1\nendloop\nendfunction\n"
    "function after takes nothing returns nothing\ncall Print(count, hits)\nendfunction\n";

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
                                  kNatives + std::string(kElementWork) + Once("Drive", "call Spin()\n"));
  const std::string reread = Main(std::string(kGlobals) + "integer count = 0\ninteger hits = 0\n", "call Drive()\n",
                                  kNatives + std::string(kReread) + Once("Drive", "call Spin()\n"));
  const std::string limit = "error: script ran too long in ";
  // A thread's own steps cost units too: its run stops one store later.
  jass_modes::ExpectEverywhere({
      {"called to the work limit", script,
       limit + "Turn; thread ended\n244045 60976 -character-a-call-around-each-passa-text-of-seventy-bytes-that-turns-one\n",
       {jass_modes::CALLED}},
      {"a thread to the work limit", script,
       limit + "Turn; thread ended\n244045 60976 character-a-call-around-each-passa-text-of-seventy-bytes-that-turns-one-\n",
       {jass_modes::THREAD}},
      {"an element read again into its register", reread, limit + "Reread; thread ended\n24448 88019496\n",
       {jass_modes::CALLED}},
      {"an element read again into its register, as a thread", reread,
       limit + "Reread; thread ended\n24448 88019568\n", {jass_modes::THREAD}},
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
