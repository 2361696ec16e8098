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

}  // namespace
