// `a - (a / b) * b`, which flat code computes as one remainder: the same
// values as its three operators for every sign, 0, 1, -1 and the integer
// limits, for reals and nulls, for literal, local and computed divisors;
// the same division error, and the work limit where the tree's strikes.
#include <gtest/gtest.h>

#include <string>

#include "jass/modes/jass_modes.h"

using jass_modes::Main;
using jass_modes::Once;

namespace {

// Rem takes both as parameters, Modulo is Blizzard.j's, Three a divisor a
// call computes; Table folds every pair of the edge values into one sum.
const char kRemainders[] =
    "function Rem takes integer a, integer b returns integer\nreturn a - (a / b) * b\nendfunction\n"
    "function Modulo takes integer dividend, integer divisor returns integer\n"
    "local integer modulus = dividend - (dividend / divisor) * divisor\n"
    "if (modulus < 0) then\nset modulus = modulus + divisor\nendif\nreturn modulus\nendfunction\n"
    "function Three takes nothing returns integer\nreturn 3\nendfunction\n"
    "function Edge takes integer i returns integer\n"
    "if i == 0 then\nreturn 0\nelseif i == 1 then\nreturn 1\nelseif i == 2 then\nreturn -1\n"
    "elseif i == 3 then\nreturn 7\nelseif i == 4 then\nreturn -7\nelseif i == 5 then\nreturn 2147483647\n"
    "elseif i == 6 then\nreturn -2147483647 - 1\nelseif i == 7 then\nreturn 100\nendif\nreturn -100\nendfunction\n"
    "function Table takes nothing returns integer\n"
    "local integer i = 0\nlocal integer j\nlocal integer a\nlocal integer b\nlocal integer s = 0\n"
    "loop\nexitwhen i > 8\nset a = Edge(i)\nset j = 1\nloop\nexitwhen j > 8\nset b = Edge(j)\n"
    "set s = s * 31 + (a - (a / b) * b) * 7 + Rem(a, b) * 3 + Modulo(a, b)\n"
    "set j = j + 1\nendloop\nset i = i + 1\nendloop\nreturn s\nendfunction\n"
    // Literal divisors, the minimum kept in a local, a divisor a call gives.
    "function Literals takes integer a returns integer\n"
    "local integer m = -2147483647 - 1\n"
    "return (a - (a / 7) * 7) + (a - (a / -3) * -3) * 10 + (a - (a / 1) * 1) * 100 + (a - (a / -1) * -1) * 1000 +"
    " (a - (a / 2147483647) * 2147483647) * 10000 + (a - (a / m) * m) * 3 + Modulo(a, Three()) * 100000 +"
    " Modulo(a, 2) * 1000000 + Modulo(a, -1) + Modulo(m, -1) + Rem(m, -1)\nendfunction\n"
    // Reals, a real beside an integer, a null integer, a result into a real.
    "function Reals takes real x, real y, integer n returns real\nlocal integer u\nlocal real r = n - (n / y) * y\n"
    "local integer i = n - (n / y) * y\n"
    "return (x - (x / y) * y) * 1000000000.0 + r * 1000000000.0 + (u - (u / 3) * 3) + i / 1000000000\nendfunction\n";

TEST(JassFlatRemainder, RemaindersComputeAsTheirOperatorsDo) {
  std::string functions =
      std::string(kRemainders) +
      Once("Run", "call Print(Table())\n"
                  "call Print(Literals(0), Literals(13), Literals(-13), Literals(2147483647))\n"
                  "call Print(Literals(-2147483647 - 1), Literals(-1))\n"
                  "call Print(Reals(0.7, 0.3, 7), Reals(-7.5, 0.3, -7), Reals(1.0, 0.0, 5))\n");
  jass_modes::ExpectEverywhere({
      {"edge values", Main("", "call Run()\n", functions),
       "303778818\n0 1230055 1069945 -2146383640\n89978 1189986\n0 -476.837 -nan\n", jass_modes::kEveryWay},
  });
}

// Division by zero in each form, a literal 0 included: the error, and the
// statements after it not run.
TEST(JassFlatRemainder, ADivisionByZeroIsTheOperatorsError) {
  std::string functions = std::string(kRemainders) + "function Zero takes nothing returns integer\nreturn 0\nendfunction\n" +
                          Once("Locals", "set r = 1\nset r = Rem(5, Zero())\nset r = 2\n") +
                          Once("Literal", "set r = 3\nset r = r - (r / 0) * 0\nset r = 4\n") +
                          Once("Blizzard", "set r = 5\nset r = Modulo(-9, Zero())\nset r = 6\n") +
                          "function after takes nothing returns nothing\ncall Print(r)\nendfunction\n";
  const std::string zero = "error: integer division by zero\n";
  jass_modes::ExpectEverywhere({
      {"of locals", Main("integer r = 0\n", "call Locals()\n", functions), zero + "1\n", jass_modes::kEveryWay},
      {"of a literal", Main("integer r = 0\n", "call Literal()\n", functions), zero + "3\n", jass_modes::kEveryWay},
      {"inside Modulo", Main("integer r = 0\n", "call Blizzard()\n", functions), zero + "5\n", jass_modes::kEveryWay},
  });
}

// The work limit near a division by zero that the pass numbered `stop`
// makes: striking in that statement before the division, or on the unit
// right after it, where the division's error comes first.
std::string AtTheLimit(int burn, int negations, long stop) {
  std::string functions = "function Step takes nothing returns nothing\nlocal integer d = " + std::to_string(stop) +
                          " - k\nlocal integer x = k\nset r = " + std::string(negations, '-') +
                          "0\nset r = x - (x / d) * d\nendfunction\n";
  return jass_modes::Limited("integer r = 0\n", burn, "call Step()\n", functions, "k, r");
}

TEST(JassFlatRemainder, TheWorkLimitStrikesWhereTheTreesDoes) {
  jass_modes::ExpectEverywhere({
      {"before the division", AtTheLimit(0, 1, 623247),
       "error: script ran too long in Step; thread ended\n623247 0\n", {jass_modes::CALLED}},
      {"on the unit after it", AtTheLimit(1, 10, 486736), "error: integer division by zero\n486736 0\n",
       {jass_modes::CALLED}},
  });
}

}  // namespace
