// What values read as, in every evaluator and through saves.
#include <gtest/gtest.h>

#include "jass/modes/jass_modes.h"

using jass_modes::Case;
using jass_modes::Main;

namespace {

TEST(JassValues, AnElementNeverAssignedReadsAsItsTypesZero) {
  jass_modes::ExpectEverywhere({
      // A multiboard update's loop: it ends at the first row never set.
      {"exitwhen over unset rows",
       Main("integer array row\n",
            "local integer a = 1\nset row[1] = 7\nset row[2] = 9\nloop\nexitwhen row[a] == 0\nset a = a + 1\n"
            "endloop\ncall Print(a)\n"),
       "3\n"},
      {"every operator and comparison",
       Main("integer array i\nreal array r\nboolean array b\nstring array s\nplayer array p\n",
            "call Print(i[5], i[5] == 0, 0 == i[5], i[5] != 0, i[5] + 1, i[5] < 1, -i[5], i[5] == null)\n"
            "call Print(r[5], r[5] == 0, r[5] == 0.0, r[5] * 2, r[5] > -1)\n"
            "call Print(b[5], b[5] == false, not b[5])\n"
            "call Print(s[5] == \"\", StringLength(s[5]), s[5] + \"x\", \"x\" + s[5])\n"
            "call Print(p[5], p[5] == null)\n"),
       "0 true true false 1 true 0 false\n0 true true 0 true\nfalse true true\ntrue 0 x x\nnull true\n"},
      {"locals, nested dimensions and a thread's wait",
       Main("integer array g\n",
            "local integer array a\nlocal string array t\nset a[1] = 1\ncall Wait(0.2)\n"
            "call Print(a[0], a[1], a[2] == 0, t[0] == \"\", g[3] == 0)\n"),
       "0 1 true true true\n"},
  });
}

// A variable declared without a value holds null, as the language has it:
// arithmetic and natives read it as 0, but it equals null, not 0. The same
// in every evaluator, in a function of integers only (flat code) and after
// a save.
TEST(JassValues, AnIntegerDeclaredWithoutAValueIsNull) {
  jass_modes::ExpectEverywhere({
      {"a global and a local",
       Main("integer g\nreal r\n",
            "local integer k\ncall Wait(0.1)\ncall Print(g, g == 0, g == null, g + 1, g < 1, k, k == 0, r == 0, r + 1)\n"
            "call Print(Count())\n",
            "function Count takes nothing returns integer\nlocal integer n\nif g == 0 then\nset n = 1\nelse\n"
            "set n = g + 2\nendif\nreturn n\nendfunction\n"),
       "null false true 1 true null false false 1\n2\n"},
  });
}

TEST(JassValues, NamesThatStrtodReadsAreNames) {
  jass_modes::ExpectEverywhere({
      {"globals, locals, parameters and functions",
       Main("integer inf = 5\nreal nan = 2.5\ninteger Nan\n",
            "local integer infinity = inf * 2\nset Nan = inf + 1\ncall Print(inf, nan, Nan, infinity, INF(infinity))\n"
            "call Print(1.5, .5, 2.)\n",
            "function INF takes integer NAN returns integer\nreturn NAN + 1\nendfunction\n"),
       "5 2.5 6 10 11\n1.5 0.5 2\n"},
  });
}

// A literal's escapes are undone once, where it is read: two backslashes
// are one, a backslash and a quote a quote; a backslash before anything
// else stays, so "\n" and "\t" are two characters each. Joining strings,
// natives and saves keep the bytes as they are.
TEST(JassValues, EscapesAreUndoneOnceWhereTheLiteralIsRead) {
  jass_modes::ExpectEverywhere({
      {"joins, natives and a wait",
       Main("string g = \"a\\\\\\\\b\"\n",
            "local string t = \"x\\\\\\\\y\"\nlocal string q = \"say \\\"hi\\\"\"\n"
            "call Print(StringLength(t), StringLength(t + \"\"), StringLength(\"\" + t + t), t + t)\n"
            "call Print(StringLength(SubString(t, 0, 3)), SubString(t, 0, 3) + \"|\", q + \"\", StringLength(q))\n"
            "call Print(StringLength(\"\\n\"), StringLength(\"\\t\"), \"a\\nb\" + \"\", \"\\\\\" + \"n\")\n"
            "call Wait(0.1)\ncall Print(g, StringLength(g + t), Join(g, t))\n",
            "function Join takes string a, string b returns string\nreturn a + b\nendfunction\n"),
       "4 4 8 x\\\\yx\\\\y\n"
       "3 x\\\\| say \"hi\" 8\n"
       "2 2 a\\nb \\n\n"
       "a\\\\b 8 a\\\\bx\\\\y\n"},
  });
}

// An exitwhen outside every loop of its function ends the function, called
// or in a thread, and never the loop of its caller.
TEST(JassValues, AnExitwhenOutsideALoopEndsTheFunction) {
  jass_modes::ExpectEverywhere({
      {"in a called function and in a branch",
       Main("", "local integer i = 0\nloop\nexitwhen i == 2\ncall f(i)\nset i = i + 1\nendloop\ncall Print(i)\n",
            "function f takes integer i returns nothing\ncall Print(\"f\", i)\nif i == 1 then\nexitwhen true\nendif\n"
            "exitwhen i == 0\ncall Print(\"not\")\nendfunction\n"),
       "f 0\nf 1\n2\n"},
  });
}

// The checker's bound on an expression's value-stack slots is where the
// evaluators overflow: a chain one operand shorter runs, and so do nested
// calls one level shallower, with the slots the called function's body
// takes above its arguments.
TEST(JassValues, ExpressionsTheCheckerPassesRunAndOnesItRefusesOverflow) {
  auto chain = [](int operands) {
    std::string text = "x";
    for (int i = 1; i < operands; i++) text += " + x";
    return text;
  };
  auto args = [](int n) {
    std::string text = "Print(x";
    for (int i = 1; i < n; i++) text += ", x";
    return text + ")";
  };
  std::string ones = "1";
  for (int i = 1; i < 254; i++) ones += " 1";
  auto pairs = [](int depth) {
    std::string text = "1";
    for (int i = 0; i < depth; i++) text = "p(1, " + text + ")";
    return text;
  };
  const std::string p = "function p takes integer a, integer b returns integer\nreturn a + b\nendfunction\n";
  auto passed = [&](int arguments) {
    std::string text = "p(x";
    for (int i = 1; i < arguments; i++) text += ", x";
    return text + ")";
  };
  jass_modes::ExpectEverywhere({
      {"254 operands", Main("integer x = 1\n", "set x = " + chain(254) + "\ncall Print(x)\n"), "254\n"},
      {"255 operands", Main("integer x = 1\n", "set x = " + chain(255) + "\ncall Print(x)\n"),
       "error: stack overflow\n"},
      {"254 arguments", Main("integer x = 1\n", "call " + args(254) + "\n"), ones + "\n"},
      {"255 arguments", Main("integer x = 1\n", "call " + args(255) + "\n"), "error: stack overflow\n"},
      {"125 nested calls", Main("", "local integer x = " + pairs(125) + "\ncall Print(x)\n", p), "126\n"},
      {"126 nested calls", Main("", "local integer x = " + pairs(126) + "\ncall Print(x)\n", p),
       "error: stack overflow\n"},
      {"250 arguments to a function", Main("integer x = 1\n", "call Print(" + passed(250) + ")\n", p), "2\n"},
      {"251 arguments to a function", Main("integer x = 1\n", "call Print(" + passed(251) + ")\n", p),
       "error: stack overflow\n"},
  });
}

// The return bug converts a value that differs per player lane by lane:
// each player's handle becomes that player's id and back, and a value the
// same for every player stays one value.
TEST(JassValues, TheReturnBugConvertsEachPlayersValue) {
  const std::string functions =
      "type player extends handle\n"
      "function H2I takes handle h returns integer\nreturn h\nreturn 0\nendfunction\n"
      "function I2P takes integer i returns player\nreturn i\nreturn null\nendfunction\n";
  jass_modes::ExpectEverywhere({
      {"the local player",
       Main("", "local integer id = H2I(GetLocalPlayer())\nlocal player p\ncall Wait(0.1)\ncall Print(id)\n"
                "set p = I2P(id)\ncall Wait(0.1)\ncall Print(p)\ncall Print(p == GetLocalPlayer())\n"
                "call Print(I2P(H2I(Player(3))), H2I(Player(0)))\n",
            functions),
       "1000\n1003\nP0\nP3\ntrue\nP3 1000\n"},
      {"ids kept in a global",
       Main("integer array ids\n",
            "set ids[0] = H2I(GetLocalPlayer())\nif GetLocalPlayer() == Player(3) then\ncall Print(I2P(ids[0]))\n"
            "endif\ncall Print(ids[0] - 1000)\n",
            functions),
       "P3\n0\n3\n"},
  });
}

}  // namespace
