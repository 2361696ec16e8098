// Strings as every operator, native and assignment makes them, short and
// long, with bytes after a NUL, null ones and too long ones, in every
// evaluator and through saves.
#include <gtest/gtest.h>

#include <string>

#include "jass/modes/jass_modes.h"

using jass_modes::CALLED;
using jass_modes::Main;
using jass_modes::THREAD;

namespace {

// A string doubled round after round, through locals, a global, an array, a
// parameter and a returned value, across every size its blocks come in.
TEST(JassStrings, JoinsKeepTheirTextAtEverySize) {
  std::string expected, s, third;
  for (int i = 0; i < 13; i++) {
    s = s + s + std::to_string(i % 10) + "\\";
    if (i == 3) third = s;
    std::string tail = s.substr(s.size() < 3 ? 0 : s.size() - 3);
    expected += std::to_string(s.size()) + " " + tail + " true " + std::to_string(2 * s.size() + 1) + "\n";
  }
  expected += std::to_string(s.size()) + " " + third + " " + s.substr(0, 5) + "\n";
  jass_modes::ExpectEverywhere({
      {"doubling",
       Main("string g = \"\"\nstring array kept\n",
            "local string s = \"\"\nlocal integer i = 0\nlocal string t\n"
            "loop\nexitwhen i == 13\n"
            "set s = s + s + I2S(i - i / 10 * 10) + \"\\\\\"\nset g = s\nset kept[i] = g\n"
            "call Wait(0.1)\n"
            "set t = Twice(s)\n"
            "call Print(StringLength(s), SubString(s, StringLength(s) - 3, StringLength(s)), g == kept[i], "
            "StringLength(t + \"-\"))\n"
            "set i = i + 1\nendloop\n"
            "call Print(StringLength(kept[12]), kept[3], SubString(kept[12], 0, 5))\n",
            "function Twice takes string a returns string\nreturn a + a\nendfunction\n"),
       expected},
  });
}

// A local appended to in place, cut short now and then, and read by natives
// as a last argument, beside other arguments that read it too.
TEST(JassStrings, AppendsToALocalAndNativesThatReadIt) {
  std::string s, expected;
  for (int i = 0; i < 300; i++) {
    s += std::to_string(i % 7) + ",;";
    if (s.size() > 500) {
      expected += std::to_string(s.size()) + " " + s.substr(0, s.size() - 490) + "\n";
      s = s.substr(s.size() - 3);
    }
  }
  expected += std::to_string(s.size()) + " " + s + "\n";
  jass_modes::ExpectEverywhere({
      {"appending",
       Main("",
            "local string s = \"\"\nlocal integer i = 0\n"
            "loop\nexitwhen i == 300\n"
            "set s = s + I2S(i - i / 7 * 7) + \",\" + \";\"\n"
            "if StringLength(s) > 500 then\n"
            "call Print(StringLength(s), SubString(s, 0, StringLength(s) - 490))\n"
            "set s = SubString(s, StringLength(s) - 3, StringLength(s))\ncall Wait(0.1)\nendif\n"
            "set i = i + 1\nendloop\n"
            "call Print(StringLength(s), s)\n"),
       expected},
  });
}

TEST(JassStrings, TextEndsAtItsFirstNul) {
  jass_modes::ExpectEverywhere({
      {"bytes after a NUL",
       Main("string g = \"\"\n",
            "local string t = WithNul(\"ab\")\nlocal string e = WithNul(\"\")\n"
            "call Print(StringLength(t), t + \"c\", StringLength(t + t), t == \"ab\", SubString(t, 0, 5) + \"|\")\n"
            "set g = t\ncall Wait(0.1)\n"
            "call Print(g, StringLength(g + e), e == \"\", Join(g, t) + e + \"|\")\n",
            "function Join takes string a, string b returns string\nreturn a + b\nendfunction\n"),
       "2 abc 4 true ab|\nab 2 true abab|\n"},
  });
}

TEST(JassStrings, NullAndEmptyStringsJoinAsEmpty) {
  jass_modes::ExpectEverywhere({
      {"null locals and globals",
       Main("string g\n",
            "local string n\nlocal string e = \"\"\n"
            "call Print(n + \"a\" + \"|\", StringLength(n + n), StringLength(e + n + g), g + e + \"|\", n == null)\n"
            "call Wait(0.1)\nset g = n + e\n"
            "call Print(StringLength(g), g == \"\", \"\" + \"\" + \"|\")\n"),
       "a| 0 0 | true\n0 true |\n"},
  });
}

// Joins up to the limit of 65,535 bytes run; the one past it is an error.
TEST(JassStrings, AJoinPastTheLimitIsAnError) {
  jass_modes::ExpectEverywhere({
      {"to the limit and past it",
       Main("",
            "local string s = \"ab\"\nlocal integer i = 0\n"
            "loop\nexitwhen i == 14\nset s = s + s + \"ab\"\nset i = i + 1\nendloop\n"
            "call Print(StringLength(s), StringLength(s + \"a\"))\ncall Wait(0.1)\n"
            "set s = s + \"ab\"\ncall Print(\"not reached\")\n"),
       "65534 65535\nerror: string too long\n"},
  });
}

}  // namespace

namespace {

// Strings compared, joined to variables and lent to natives where they lie:
// locals, globals, literals, null and empty ones.
TEST(JassStrings, ComparedJoinedAndLentWhereTheyLie) {
  const std::string globals = "string g = \"ab\"\nstring n = null\nstring e = \"\"\nstring array parts\n";
  jass_modes::ExpectEverywhere({
      {"compared",
       Main(globals,
            "local string t = \"ab\"\nlocal string u\nset parts[1] = \"ab\"\n"
            "call Print(t == \"ab\", \"ab\" == t, t != \"ab\", g == t, t == \"a\", t == \"abc\")\n"
            "call Print(u == null, u == \"\", n == u, e == \"\", e == n, n != e)\n"
            "call Print(parts[1] == t, SubString(t, 0, 1) == \"a\", \"a\\\\b\" == \"a\\\\\" + \"b\")\n"),
       "true true false true false false\ntrue false true true false true\ntrue true true\n"},
      {"joined to a variable",
       Main(globals,
            "local string t = \"x\"\nlocal string u\nlocal string s = \"\"\n"
            "set s = s + t\nset s = s + g\nset s = s + u\nset s = s + n\nset s = s + e\nset s = s + s\n"
            "set u = t + u\nset g = g + g\ncall Print(s, u, g, StringLength(s))\n"),
       "xabxab x abab 6\n"},
      {"lent to a native beside other arguments",
       Main(globals,
            "local string t = \"abcdef\"\nlocal integer i = 2\n"
            "call Print(SubString(t, i, i + 2), SubString(t, 0, StringLength(t) - 1), t)\n"
            "call Print(t, t == \"abcdef\", t, StringLength(t))\n"
            "call Print(SubString(g, 0, 1), g, SubString(t, i - 1, i) + t)\n"),
       "cd abcde abcdef\nabcdef true abcdef 6\na ab babcdef\n"},
  });
}

std::string Twice(const std::string &text) { return text + text; }

// A string literal beside a string that is computed (a call, a join) is
// compared or joined where it lies: on either side, with null strings, a
// null of another type and a number beside it (in a loop, so the function
// is prepared at once).
TEST(JassStrings, LiteralsBesideComputedStrings) {
  const std::string functions =
      "function None takes nothing returns string\nreturn null\nendfunction\n"
      "function Empty takes nothing returns string\nlocal string n\nreturn n\nendfunction\n";
  jass_modes::ExpectEverywhere({
      {"compared and joined",
       Main("string g = \"ab\"\n",
            "local string t = \"abc\"\nlocal integer i = 0\nloop\nexitwhen i == 2\nset i = i + 1\n"
            "call Print(\"a\" == SubString(t, 0, 1), \"b\" != SubString(t, 0, 1), SubString(t, 1, 3) == \"bc\", "
            "I2S(5) != \"5\", \"\" == SubString(t, 2, 2), \"5\" == StringLength(\"abcde\"))\n"
            "call Print(\"<\" + I2S(7) + \">\", \"\" + SubString(t, 1, 3), \"x\" + g, \"x\" + (g + t) + \"|\")\n"
            "call Wait(0.1)\n"
            "call Print(\"a\" == None(), None() == \"a\", \"a\" == Empty(), Empty() != \"\", \"a\" + Empty() + \"|\")\n"
            "call Print(\"a\" + None(), \"x\" + StringLength(t), StringLength(\"ab\" + SubString(t, 0, 2)))\n"
            "endloop\n",
            functions),
       Twice("true true true false true false\n<7> bc xab xababc|\nfalse false false true a|\n0 3 4\n")},
  });
}

// Literals read in place cost what their pushes cost: every evaluator stops
// at the same pass of a loop of them.
TEST(JassStrings, LiteralsBesideComputedStringsCostTheSameWork) {
  std::string script = Main("integer k = 0\ninteger count = 0\nstring w = \"\"\n",
                            "local integer j\nlocal string c\nloop\nset j = 0\nloop\nexitwhen j == 30\n"
                            "set c = \"k\" + I2S(j)\n"
                            "if SubString(c, 0, 1) == \"k\" then\nset count = count + 1\nendif\n"
                            "if \"1\" != SubString(c, 1, 2) then\nset count = count + StringLength(\"ab\" + c)\nendif\n"
                            "set w = \"a long literal of more than sixty-four bytes, charged for its length\" + c\n"
                            "set j = j + 1\nendloop\nset k = k + 1\nendloop\n",
                            "function after takes nothing returns nothing\ncall Print(k, count, w)\nendfunction\n");
  const std::string limit = "error: script ran too long in main; thread ended\n";
  const std::string w = "a long literal of more than sixty-four bytes, charged for its lengthk";
  jass_modes::ExpectEverywhere({
      {"called to the work limit", script, limit + "15552 1804043 " + w + "1\n", {CALLED}},
      {"a thread to the work limit", script, limit + "14992 1739123 " + w + "14\n", {THREAD}},
  });
}

// Natives' results where they go: a string moved into the variable it is
// assigned to while a copy of the old text lives on elsewhere, a native's
// answer deep inside operators (places left empty below it), booleans,
// reals and strings handed on, and a string assigned per player (in a loop,
// so the function is prepared at once).
TEST(JassStrings, NativeResultsReachWhereTheyAreAssigned) {
  const std::string globals = "string g = \"g\"\nstring array parts\nreal r = 0.5\n";
  jass_modes::ExpectEverywhere({
      {"moved and nested",
       Main(globals,
            "local string s = \"first\"\nlocal string t\nlocal integer i = 0\nlocal integer n\nlocal boolean b\n"
            "loop\nexitwhen i == 2\nset i = i + 1\n"
            "set t = s\nset s = I2S(i * 11)\nset parts[i] = s\nset g = SubString(s, 0, 1)\n"
            "set s = SubString(s + t, 1, 7)\n"
            "set n = 1 + (2 + (3 + (4 + StringLength(I2S(i) + t))))\n"
            "set b = 1 < 2 + (3 * StringLength(SubString(t, 0, i)))\n"
            "set r = r + (1.0 + (2.0 + StringLength(g)))\n"
            "call Print(s, t, g, parts[i], n, b, r, 1 + (2 + StringLength(I2S(n))), I2S(n) == \"17\")\n"
            "call Wait(0.1)\nendloop\ncall Print(parts[1], parts[2], s == t, t)\n"),
       "1first first 1 11 16 true 4.5 5 false\n21firs 1first 2 22 17 true 8.5 5 true\n"
       "11 22 false 1first\n"},
      // A function called in a per-player branch runs with that player's
      // lane current: its assignments to globals are per player.
      {"assigned per player",
       Main(globals,
            "local integer i = 0\nlocal string s = \"x\"\n"
            "loop\nexitwhen i == 2\nset i = i + 1\n"
            "if GetLocalPlayer() == Player(0) then\ncall Put(i)\nset s = SubString(\"abc\", 0, i)\nelse\n"
            "call Put(i + 10)\nendif\ncall Print(g, s, StringLength(g))\nset g = I2S(7)\nset s = I2S(i)\n"
            "call Print(g, s)\nendloop\n",
            "function Put takes integer i returns nothing\nlocal integer j = 0\nloop\nexitwhen j == 2\n"
            "set j = j + 1\nset g = I2S(i * 10 + j)\nendloop\nendfunction\n"),
       "12 a 2\n112 x 3\n7 1\n22 ab 2\n122 1 3\n7 2\n"},
      {"nothing kept",
       Main(globals,
            "local integer i = 0\nlocal string s = \"x\"\nlocal string t\nlocal integer before = LiveBlocks()\n"
            "loop\nexitwhen i == 1000\nset i = i + 1\nset t = s\nset s = I2S(i)\nset g = SubString(s + t, 0, 2)\n"
            "endloop\ncall Print(LiveBlocks() - before < 50, s, t, g)\n"),
       "true 1000 999 10\n"},
  });
}

// The same roads cost what they cost everywhere: every evaluator stops at
// the same pass of a loop of them.
TEST(JassStrings, NativeResultsCostTheSameWork) {
  std::string script = Main("integer k = 0\ninteger total = 0\nstring g = \"\"\n",
                            "local integer j\nlocal string s = \"\"\nlocal string t\nloop\nset j = 0\nloop\n"
                            "exitwhen j == 30\nset t = s\nset s = I2S(j + k)\nset g = SubString(s + t, 0, 3)\n"
                            "set total = total + (1 + (2 + StringLength(I2S(j) + t)))\n"
                            "set j = j + 1\nendloop\nset k = k + 1\nendloop\n",
                            "function after takes nothing returns nothing\ncall Print(k, total, g)\nendfunction\n");
  const std::string limit = "error: script ran too long in main; thread ended\n";
  jass_modes::ExpectEverywhere({
      {"called to the work limit", script, limit + "18814 5124495 188\n", {CALLED}},
      {"a thread to the work limit", script, limit + "18832 5129625 188\n", {THREAD}},
  });
}

}  // namespace

namespace {

// Strings compared by their content, never by which block holds them: cut
// and joined texts beside literals, locals and globals of the same and of
// nearly the same bytes, across the lengths short texts are compared at,
// with bytes past 127 and a NUL ending a text (in a loop, so the function
// is prepared at once).
TEST(JassStrings, ComparedByContentAtEveryLength) {
  const std::string l17 = "abcdefghijklmnopq", l16 = "abcdefghijklmnop";
  jass_modes::ExpectEverywhere({
      {"same and nearly the same",
       Main("string g = \"" + l17 + "\"\nstring h\n",
            "local string a\nlocal string b = \"" + l16 +
                "\"\nlocal string e = \"\xc3\xa9t\xc3\xa9\"\nlocal integer i = 0\n"
                "loop\nexitwhen i == 2\nset i = i + 1\n"
                "set a = SubString(g + \"xyz\", 0, 17)\nset h = SubString(a, 0, 16) + \"Q\"\n"
                "call Print(a == g, a != g, g == a, a == h, h != g, a == \"" + l17 + "\", \"" + l17 +
                "\" == a, a == \"" + l16 + "Q\", \"" + l16 + "Q\" != a)\n"
                "call Print(SubString(a, 0, 16) == b, b == SubString(a, 0, 16), b + \"q\" == a, "
                "b == SubString(a, 0, 15), SubString(a, 1, 17) == SubString(g, 1, 17), a == b, b == a, "
                "SubString(a, 0, 17) == \"" + l16 + "\", \"" + l16 + "\" == SubString(a, 0, 17))\n"
                "call Wait(0.1)\n"
                "call Print(e == \"\xc3\xa9t\xc3\xa9\", SubString(e, 0, 2) == \"\xc3\xa9\", SubString(e, 0, 2) == "
                "\"\xc3\xa8\", e == \"\xc3\xa9t\xc3\xa8\", e + \"\" == SubString(e, 0, 5))\n"
                "call Print(WithNul(a) == g, WithNul(\"ab\") == \"ab\", \"ab\" == WithNul(\"ab\"), "
                "WithNul(a) + \"|\" == g + \"|\", WithNul(\"\") == \"\", I2S(12) == \"12\", \"1\" == I2S(12))\n"
                "endloop\n"),
       Twice("true false true false true true true false true\n"
             "true true true false true false false false false\n"
             "true true false false true\n"
             "true true true true true true false\n")},
  });
}

}  // namespace
