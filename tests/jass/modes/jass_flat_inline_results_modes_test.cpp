// The result of a small function run in place of its call, passed on as an
// argument of a function called from flat code: taken as it stands where
// every return of that function gives its declared type, converted as the
// parameter takes it where one does not; recursion through it included.
#include <gtest/gtest.h>

#include <string>

#include "jass/modes/jass_modes.h"

using jass_modes::Main;
using jass_modes::Once;

namespace {

// Mod returns an integer on every road; Odd gives a real or a null on some;
// Gcd recurses through Mod, Step through Odd.
const char kResults[] =
    "function Mod takes integer a, integer b returns integer\nlocal integer m = a - (a / b) * b\n"
    "if m < 0 then\nset m = m + b\nendif\nreturn m\nendfunction\n"
    "function Odd takes integer x returns integer\nlocal integer n\nif x > 5 then\nreturn x\nelseif x > 0 then\n"
    "return x * 0.75\nendif\nreturn n\nendfunction\n"
    "function Gcd takes integer a, integer b returns integer\nif b == 0 then\nreturn a\nendif\n"
    "return Gcd(b, Mod(a, b))\nendfunction\n"
    "function Step takes integer x, integer depth returns integer\nif depth == 0 then\nreturn x + 1\nendif\n"
    "return Step(Odd(x - depth), depth - 1) * 3 + Mod(x, 7)\nendfunction\n";

TEST(JassFlatInlineResults, PassedOnAsTheParameterTakesThem) {
  std::string functions =
      std::string(kResults) +
      Once("Run", "call Print(Gcd(1071, 462), Gcd(-48, 18), Gcd(17, 0), Gcd(0, 5))\n"
                  "call Print(Step(9, 2), Step(4, 1), Step(2, 3), Step(20, 6))\n");
  jass_modes::ExpectEverywhere({
      {"recursion through them", Main("", "call Run()\n", functions), "21 6 17 5\n65 -1070596089 29 2129655396\n", jass_modes::kEveryWay},
  });
}

// Near the value stack's end a body whose parameters are its arguments
// runs as a call; a null returned from one declared to return an integer
// is 0 there and when passed on.
TEST(JassFlatInlineResults, NullsAndTheStacksEndAsTheTreeHasThem) {
  std::string functions =
      std::string(kResults) +
      "function Nothing takes integer x returns integer\nif x > 0 then\nreturn x\nendif\nreturn null\nendfunction\n"
      "function Twice takes integer x returns integer\nreturn x * 2\nendfunction\n"
      "function Down takes integer n returns integer\nif n <= 0 then\nreturn Mod(n + 17, 5) + Nothing(n)\nendif\n"
      "return Down(n - 1) + Twice(Nothing(n - 3)) + Mod(n, 3)\nendfunction\n" +
      Once("Run", "call Print(Nothing(4) + 1, Nothing(-4) + 1, Twice(Nothing(-2)), Down(6))\n") +
      Once("Deep", "set g = g + Down(60)\nset g = g + Down(80)\nset g = g + Down(84)\nset g = g + Down(88)\n"
                   "set g = g + Down(250)\n") +
      "function after takes nothing returns nothing\ncall Print(g)\nendfunction\n";
  jass_modes::ExpectEverywhere({
      {"nulls", Main("integer g = 0\n", "call Run()\n", functions), "5 1 0 20\n0\n", jass_modes::kEveryWay},
      {"the stack's end", Main("integer g = 0\n", "call Deep()\n", functions), "error: stack overflow\n3368\n",
       jass_modes::kEveryWay},
  });
}

}  // namespace
