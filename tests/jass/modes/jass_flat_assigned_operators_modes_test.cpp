// An operator assigned to a local whose operands' types the code does not
// show (a call's result, an element, a null): flat code writes the local
// itself, and what the operator gives off its quick road (a real into an
// integer, an integer into a real, a null's 0) is the copy the assignment
// makes in the tree evaluator.
#include <gtest/gtest.h>

#include <string>

#include "jass/modes/jass_modes.h"

using jass_modes::Main;
using jass_modes::Once;

namespace {

// Half and Whole answer a real and an integer, Nil an integer null; reals
// and ints are arrays of each; kept is what the real locals end with.
const char kOperands[] =
    "function Half takes integer x returns real\nreturn x * 0.5\nendfunction\n"
    "function Whole takes integer x returns integer\nreturn x + 1\nendfunction\n"
    "function Nil takes nothing returns integer\nlocal integer n\nreturn n\nendfunction\n"
    "function Mixed takes integer n returns integer\n"
    "local integer i = n\nlocal integer j = 3\nlocal integer u\nlocal real r = 1.5\nlocal real v\nlocal integer s = 0\n"
    "set reals[1] = 0.75\nset ints[1] = 9\n"
    // Integer locals given reals: the sum's, the quotient's, the product's
    // and the difference's bits; then integers, and a null's 0.
    "set i = i + Half(n)\nset s = s + i / 1000\n"
    "set i = n\nset i = i / Half(n)\nset s = s * 7 + i / 1000\n"
    "set i = n\nset i = Half(n) * i\nset s = s * 7 + i / 1000\n"
    "set i = n\nset i = i - reals[1]\nset s = s * 7 + i / 1000\n"
    "set i = Half(n) + Half(n)\nset s = s * 7 + i / 1000\n"
    "set i = n - (n / r) * r\nset s = s * 7 + i / 1000\n"
    "set i = n\nset i = i + Whole(n) + ints[1]\nset s = s * 7 + i\n"
    "set j = u + Nil()\nset s = s * 7 + j\nset j = Nil() / 1\nset s = s * 7 + j\n"
    "set j = ints[2] - Nil()\nset s = s * 7 + j\nset j = u - (u / 5) * 5\nset s = s * 7 + j\n"
    // Real locals given integers: converted, not their bits.
    "set r = r * Half(n)\nset v = r + Half(Whole(n))\nset r = v * Nil()\n"
    "set kept = r * 100 + v\nreturn s\nendfunction\n";

TEST(JassFlatAssignedOperators, OffTheQuickRoadTheyCopyIntoTheLocalsType) {
  std::string functions = std::string(kOperands) +
                          Once("Run", "call Print(Mixed(7), kept, Mixed(-8), kept)\ncall Print(Mixed(0), kept, Mixed(2147483647), kept)\n");
  jass_modes::ExpectEverywhere({
      {"values of other types", Main("real array reals\ninteger array ints\nreal kept = 0\n", "call Run()\n", functions),
       "755892279 9.25 -1536669327 -9.5\n1274359728 0.5 -2021512673 5.36871e+08\n",
       jass_modes::kEveryWay},
  });
}

}  // namespace
