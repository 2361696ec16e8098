// Elements read at an index that adds a literal, and stored at an index just
// bounded, which flat code does in one step on a packed array: the same
// values, errors and work as the two steps one after another, whatever the
// index, the value and the array.
#include <gtest/gtest.h>

#include <string>

#include "jass/modes/jass_modes.h"

using jass_modes::Main;
using jass_modes::Once;

namespace {

// a, r and b packed; h keeps its records (an element holding nothing), g is
// a list of two.
const char kGlobals[] =
    "integer array a\nreal array r\nboolean array b\ninteger array h\ninteger array g\ninteger v = 0\n"
    "real x = 0.0\n";
const std::string kFunctions =
    std::string("function Fill takes nothing returns nothing\nlocal integer i = 0\nloop\nexitwhen i >= 40\n"
                "set a[i] = i * i\nset r[i] = i * 0.5\nset b[i] = i - (i / 3) * 3 == 0\nset h[i] = i + 100\n"
                "set i = i + 1\nendloop\nset h[7] = null\nset g[1] = 11\nset g[2] = 22\nendfunction\n"
                "function Near takes integer i returns integer\nreturn a[i + 1] * 1000 + a[i + 5000]\nendfunction\n"
                "function Flag takes integer i returns boolean\nreturn b[i + 2]\nendfunction\n"
                "function Half takes integer i returns real\nreturn r[i + 1]\nendfunction\n"
                "function Kept takes integer i returns integer\nreturn h[i + 1] * 1000 + g[i + 2]\nendfunction\n"
                "function Local takes integer i returns integer\nlocal integer array m\nlocal integer j = 0\n"
                "loop\nexitwhen j >= 30\nset m[j] = j * 2\nset j = j + 1\nendloop\nreturn m[i + 2] + m[i + 40]\n"
                "endfunction\n"
                "function Real takes real i returns integer\nreturn a[i + 1]\nendfunction\n"
                // An index of an element of reals, which the code does not
                // show, in a function called as itself (its loop).
                "function OfReal takes integer i returns integer\nlocal integer j = 0\nloop\nexitwhen j > 0\n"
                "set j = j + 1\nendloop\nreturn a[r[i] + 1]\nendfunction\n") +
    // Stores at an index just bounded: packed elements overwritten, new
    // ones, values of another type, a local array, indexes out of range.
    "function Store takes integer i, integer w returns integer\nset a[i] = w\nset b[i] = w > 10\n"
    "set r[i] = w\nset h[i] = w\nreturn a[i] + h[i]\nendfunction\n"
    "function StoreReal takes integer i, real w returns integer\nset a[i] = w\nreturn a[i]\nendfunction\n"
    "function StoreLocal takes integer i returns integer\nlocal integer array m\nlocal integer j = 0\n"
    "loop\nexitwhen j >= 30\nset m[j] = j * 2\nset j = j + 1\nendloop\nset m[i] = 7\nset m[i + 1] = m[i] + 1\n"
    "return m[i] * 100 + m[i + 1]\nendfunction\n" +
    Once("Stores", "call Print(Store(3, 50), Store(39, 5), Store(41, 6), Store(7, 8), a[3], b[3], r[3], a[41])\n"
                   "call Print(StoreReal(4, 1.5), StoreReal(45, 2.0), StoreLocal(3), StoreLocal(35), Near(2), Near(40))\n") +
    Once("StorePast", "set v = 7\nset v = Store(262144, 1)\nset v = 8\n") +
    Once("StoreBelow", "set v = 9\nset v = StoreLocal(-1)\nset v = 10\n") +
    Once("Values", "set v = Near(2) + Near(38) + Near(39)\ncall Print(v, Flag(1), Flag(2), Half(4), Kept(5), Kept(6))\n"
                   "call Print(Kept(0), Kept(-1), Local(3), Local(29), Near(-1), Real(2.5), Real(0.0), OfReal(0), OfReal(6))\n") +
    Once("Null", "call Print(Near(null), Kept(null))\n") +
    Once("Past", "set v = 1\nset v = Near(262142)\nset v = 2\n") +
    Once("Wrapped", "set v = 3\nset v = Near(2147483647)\nset v = 4\n") +
    Once("Below", "set v = 5\nset v = Kept(-2)\nset v = 6\n");

std::string Script(const std::string &body) {
  return Main(kGlobals, "call Fill()\n" + body,
              kFunctions + "function after takes nothing returns nothing\ncall Print(v)\nendfunction\n");
}

TEST(JassFlatElementIndex, ReadsAtAnIndexPlusALiteralAgreeEverywhere) {
  jass_modes::ExpectEverywhere({
      {"packed arrays of each type and arrays keeping their records", Script("call Values()\n"),
       "1530000 true false 2.5 106000 0\n101022 100011 10 0 0 0 0 0 0\n1530000\n", jass_modes::kEveryWay},
      {"a null index", Script("call Null()\n"), "1000 101022\n0\n", jass_modes::kEveryWay},
      {"past the last index", Script("call Past()\n"),
       "error: array index 267142 of a is outside 0 to 262143 in Near\n1\n", jass_modes::kEveryWay},
      {"an index that wraps", Script("call Wrapped()\n"),
       "error: array index -2147483648 of a is outside 0 to 262143 in Near\n3\n", jass_modes::kEveryWay},
      {"stores", Script("call Stores()\n"),
       "100 10 12 16 50 true 50 6\n1069547520 1073741824 708 708 50000 6000\n0\n", jass_modes::kEveryWay},
      {"a store past the last index", Script("call StorePast()\n"),
       "error: array index 262144 of a is outside 0 to 262143 in Store\n7\n", jass_modes::kEveryWay},
      {"a store below the first", Script("call StoreBelow()\n"),
       "error: array index -1 of m is outside 0 to 262143 in StoreLocal\n9\n", jass_modes::kEveryWay},
      {"below the first", Script("call Below()\n"),
       "error: array index -1 of h is outside 0 to 262143 in Kept\n5\n", jass_modes::kEveryWay},
  });
}

// Each pass reads two elements at indexes plus literals and stores two
// until the work limit strikes: every evaluator at the same pass.
TEST(JassFlatElementIndex, TheWorkLimitStrikesWhereTheTreesDoes) {
  std::string functions = kFunctions + "function Step takes nothing returns nothing\n"
                                       "set v = v + a[k - (k / 30) * 30 + 1] + Kept(k - (k / 30) * 30)\n"
                                       "set a[k - (k / 40) * 40] = v\nset b[k - (k / 40) * 40] = v > 0\nendfunction\n";
  jass_modes::ExpectEverywhere({
      {"called to the work limit", jass_modes::Limited(kGlobals, 3, "if k == 1 then\ncall Fill()\nendif\ncall Step()\n", functions, "k, v"),
       "error: script ran too long in main; thread ended\n273616 2143681032\n", {jass_modes::CALLED}},
  });
}

}  // namespace
