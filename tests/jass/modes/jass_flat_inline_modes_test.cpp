// Small functions that call nothing, called from flat code in an index, a
// condition, an argument or a return, give what the tree evaluator gives and
// cost what it charges: their errors name them, the work limit strikes at
// the same place inside them or beside them, and a call too deep for the
// value stack overflows where the tree's does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jass/modes/jass_modes.h"

using jass_modes::Case;
using jass_modes::kEveryWay;
using jass_modes::Main;

namespace {

// Mod is a modulus; Abs sets its parameter; Half takes a real, Pos answers a
// boolean, Bits gives its locals values of the other type, Bump counts its calls in a global and Pick reads a global array;
// Shade reads the global g before its local g is declared. Outer returns a
// small function's result, and Deep recurses down to one.
const char kSmall[] =
    "function Mod takes integer a, integer b returns integer\n"
    "local integer m = a - (a / b) * b\n"
    "if (m < 0) then\nset m = m + b\nendif\nreturn m\nendfunction\n"
    "function Abs takes integer x returns integer\nif x < 0 then\nset x = -x\nendif\nreturn x\nendfunction\n"
    "function Half takes real x returns real\nreturn x * 0.5\nendfunction\n"
    "function Pos takes integer x returns boolean\nreturn x > 0\nendfunction\n"
    "function Bump takes integer x returns integer\nset g = g + 1\nreturn x + 1\nendfunction\n"
    "function Pick takes integer i returns integer\nreturn values[i]\nendfunction\n"
    "function Shade takes integer x returns integer\nlocal integer r = g + x\nlocal integer g = 5\n"
    "return r * 10 + g\nendfunction\n"
    "function Bits takes integer x returns real\nlocal real q = x + 1\nlocal integer m = x * 0.5\n"
    "return q * 1000 + m / 1000000\nendfunction\n"
    "function Nothing takes integer x returns nothing\nset g = g + x\nendfunction\n"
    "function Outer takes integer x returns integer\nreturn Mod(x, 5) + Abs(x)\nendfunction\n"
    "function Deep takes integer n returns integer\nif n <= 0 then\nreturn Mod(n + 17, 5)\nendif\n"
    "return Deep(n - 1) + Mod(n, 3)\nendfunction\n"
    "function after takes nothing returns nothing\ncall Print(g, r1, r2, r3)\nendfunction\n";

const char kGlobals[] = "integer g = 0\ninteger r1 = 0\ninteger r2 = 0\ninteger r3 = 0\nreal h = 0\n"
                        "boolean b = true\ninteger array values\n";

// `statements` run in a loop of a function of their own, which is flat code
// from its first call (natives that print are not), and leave what they
// find in globals; `after` prints some.
std::string Script(const std::string &statements, const std::string &extra = "") {
  return Main(kGlobals, "call Run()\n", kSmall + extra + jass_modes::Once("Run", statements));
}

TEST(JassFlatInline, SmallFunctionsCalledEverywhereAgree) {
  jass_modes::ExpectEverywhere({
      {"in an index",
       Script("local integer i = 0\nlocal integer s = 0\nloop\nexitwhen i >= 40\nset values[i] = i * i\n"
              "set i = i + 1\nendloop\nset i = 0\nloop\nexitwhen i >= 100\n"
              "set s = s + values[Mod(i, 7) + 3] - values[Mod(-i, 11)]\nset i = i + 1\nendloop\nset r1 = s\n"),
       "0 480 0 0\n", kEveryWay},
      {"in conditions",
       Script("local integer i = 0\nlocal integer s = 0\nloop\nexitwhen Mod(i, 13) == 12\n"
              "if Pos(Mod(i - 10, 4) - 1) then\nset s = s + i\nelseif Mod(i, 2) == 0 then\nset s = s - 1\nendif\n"
              "set i = i + 1\nendloop\nset r1 = i\nset r2 = s\nset b = Pos(s) and not Pos(-s)\n"),
       "0 12 24 0\n", kEveryWay},
      {"as arguments",
       Script("local integer v = -4\nset r1 = Mod(-7, 3) * 10 + Mod(7, -3)\nset h = Half(3)\n"
              "set r2 = Abs(v) * 100 + Abs(4) * 10 + v\n"
              "set b = Pos(0)\nset r3 = Mod(Abs(-17), Mod(9, 5)) * 10000 + Mod(Bump(Bump(2)), Bump(5)) * 1000\n"
              "set r3 = r3 + Shade(3) * 10 + Shade(-1)\ncall Nothing(7)\ncall Nothing(Mod(8, 5))\n"),
       "13 21 436 14675\n", kEveryWay},
      {"in returns", Script("set r1 = Outer(-13)\nset r2 = Outer(13)\nset r3 = Deep(4)\n"), "0 15 16 6\n",
       kEveryWay},
      {"of other types", Script("set r1 = Mod(7.5, 3)\nset h = Half(g) + Half(Mod(9, 4))\nset r2 = Mod(Abs(-9), 4)\nset h = 2.5\nset r2 = r2 * 10 + Mod(Abs(-2), 4) + Half(h)\n"
              "set r3 = Bits(3)\n"),
       "0 1 1096024064 1168009216\n", kEveryWay},
  });
}

TEST(JassFlatInline, ErrorsAndLimitsInsideOneAreTheTreesOwn) {
  // Many calls of Bump until the work limit strikes: each call's units
  // move where it strikes, and whether in Bump or in Spin.
  auto variant = [](const char *inner) {
    return std::string("function Spin takes integer n returns integer\nlocal integer i = 0\nlocal integer j\nlocal integer k = 0\n"
      "loop\nexitwhen i >= n\nset j = 0\nloop\nexitwhen j >= 1000\n") + inner + "endloop\nset i = i + 1\nendloop\nreturn i\n"
      "endfunction\n";
  };
  const std::string spin = variant("set j = Bump(j)\n");
  const std::string beside = variant("set j = Bump(j)\nset k = k + 1\nset k = k - 1\nset k = k + 1\n");
  const std::string twice = variant("set j = Bump(j) + Bump(0) - 1\nset k = k + j\n");
  // Deep's chain nears the value stack's end: at some depth the call of
  // the small function at its bottom no longer fits.
  std::string deep;
  for (int n = 60; n < 90; n++) deep += "set g = g + Deep(" + std::to_string(n) + ")\n";
  jass_modes::ExpectEverywhere({
      {"a division by zero inside one", Script("set r1 = Mod(7, 2)\nset r2 = Mod(7, 0)\nset r3 = 1\n"),
       "error: integer division by zero\n0 1 0 0\n", kEveryWay},
      {"an index outside the array inside one", Script("set values[3] = 8\nset r1 = Pick(3)\nset r2 = Pick(-2)\nset r3 = 1\n"),
       "error: array index -2 of values is outside 0 to 262143 in Pick\n0 8 0 0\n", kEveryWay},
      // (Called and as a thread, the work counts from other starts.)
      {"the work limit", Script("set r1 = Spin(9000000)\n", spin),
       "error: script ran too long in Bump; thread ended\n1248672 0 0 0\n", {jass_modes::CALLED}},
      {"the work limit in a thread", Script("set r1 = Spin(9000000)\n", spin),
       "error: script ran too long in Bump; thread ended\n1248673 0 0 0\n", {jass_modes::THREAD}},
      {"the work limit beside one", Script("set r1 = Spin(9000000)\n", beside),
       "error: script ran too long in Spin; thread ended\n713852 0 0 0\n", {jass_modes::CALLED, jass_modes::THREAD}},
      {"the work limit with two in a statement", Script("set r1 = Spin(9000000)\n", twice),
       "error: script ran too long in Bump; thread ended\n1211496 0 0 0\n", {jass_modes::CALLED, jass_modes::THREAD}},
      {"the value stack's end", Script(deep), "error: stack overflow\n1519 0 0 0\n", kEveryWay},
  });
}

}  // namespace
