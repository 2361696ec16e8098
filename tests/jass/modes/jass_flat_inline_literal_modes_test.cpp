// A small function run in place of its call whose arguments are integer
// literals: its body's operators and comparisons on those parameters give
// what the tree evaluator gives, for every sign, for 1 and -1, and for 0
// (the error of a division by it).
#include <gtest/gtest.h>

#include <string>

#include "jass/modes/jass_modes.h"

using jass_modes::Main;
using jass_modes::Once;

namespace {

// Mod reads its divisor as each operator's and comparison's right operand.
const char kMod[] =
    "function Mod takes integer a, integer b returns integer\n"
    "local integer m = a - (a / b) * b\n"
    "if m < b then\nset m = m + b\nendif\n"
    "if a > b then\nset m = m * b - b\nendif\n"
    "return m\n"
    "endfunction\n"
    "function Sum takes integer d returns integer\n"
    "local integer n = -20\nlocal integer s = 0\n"
    "loop\nexitwhen n > 20\n"
    "set s = s * 3 + Mod(n, 7) + Mod(n, -3) * 5 + Mod(n, 1) + Mod(n, -1) * 11 + Mod(n, 2147483647) + Mod(n, d)\n"
    "set n = n + 1\nendloop\n"
    "return s\n"
    "endfunction\n";

TEST(JassFlatInlineLiteral, LiteralArgumentsComputeAsTheTreeDoes) {
  std::string functions = std::string(kMod) + Once("Run", "call Print(Sum(5), Sum(-4))\ncall Print(Sum(0))\n") +
                          Once("Zero", "call Print(Mod(9, 0))\n");
  jass_modes::ExpectEverywhere({
      {"literal divisors", Main("", "call Run()\n", functions),
       "-550185133 -13541869\nerror: integer division by zero\n", jass_modes::kEveryWay},
      {"a literal 0", Main("", "call Zero()\n", functions), "error: integer division by zero\n", jass_modes::kEveryWay},
  });
}

}  // namespace
