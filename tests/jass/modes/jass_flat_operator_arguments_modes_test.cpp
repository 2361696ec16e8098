// An operator's value given to a number parameter though the code does not
// show its operands' types (a global, an element, a call's result): flat
// code converts it into the parameter's type as the call would, so that a
// small function run in place of its call reads it as its parameter; a
// native that a later argument calls still sees it as the tree has it.
#include <gtest/gtest.h>

#include <string>

#include "jass/modes/jass_modes.h"

using jass_modes::Main;
using jass_modes::Once;

namespace {

const char kGlobals[] = "integer g = 5\nreal gr = 2.75\ninteger array ints\nreal array reals\nreal kept = 0\n";

// Mod is Blizzard.j's modulo; Pair, Half and Nil are small bodies; Sub
// wraps a native.
const char kCallees[] =
    "function Mod takes integer dividend, integer divisor returns integer\n"
    "local integer modulus = dividend - (dividend / divisor) * divisor\n"
    "if (modulus < 0) then\nset modulus = modulus + divisor\nendif\nreturn modulus\nendfunction\n"
    "function Pair takes integer a, integer b returns integer\nreturn a * 100 + b\nendfunction\n"
    "function Half takes real x returns real\nreturn x * 0.5\nendfunction\n"
    "function Nil takes nothing returns integer\nlocal integer n\nreturn n\nendfunction\n"
    "function Sub takes string s, integer a, integer b returns string\nreturn SubString(s, a, b)\nendfunction\n";

std::string Functions() {
  return std::string(kCallees) +
         Once("Numbers", "set reals[1] = 0.75\nset ints[1] = -9\n"
                         "call Print(Mod(g + 7, 4), Mod(g * -3, 7), Mod(gr + 1, 3), Mod(gr * 2, 4), Mod(g / gr, 3))\n"
                         "call Print(Mod(ints[1] * g, 7), Mod(ints[2] + g, 3), Mod(Nil() + g, 4), Mod(g - Nil(), 3))\n"
                         "call Print(Pair(gr / 2, g - gr), Pair(reals[1] * 8, ints[1] - reals[1]), Pair(g * g, g + 1))\n"
                         "call Print(Half(g + 1), Half(gr + g), Half(ints[1] * 3), Pair(g / 2, gr * g))\n"
                         "set kept = Half(g - gr) + Mod(2147483647 + g, 1000)\n") +
         Once("Natives", "call Print(Sub(\"abcdefgh\", g - 4, gr + 2), Sub(\"abcdefgh\", ints[1] + 12, g / 2 + 3))\n"
                         "call Print(Pair(gr + 1.5, Under(7, 1)), Pair(g + gr, StringLength(I2S(g))))\n"
                         "call Print(Mod(Under(g, 1) + gr, g + 1), Mod(gr * 3, Under(1, 2)))\n");
}

const char kNumbers[] = "2 6 0 1 1\n4 2 1 2\n22 51 2506\n3. 3.875 -13.5 213\n";
const char kNatives[] =
    "Under 6: [integer 1]\nUnder 3: [integer 2] [integer 3]\nbcd 7 4\n"
    "Under 7: [real 4.25]\nUnder 5: [real 7.75] [integer 702]\n425 701 0\n";

TEST(JassFlatOperatorArguments, TheyReachTheParameterAsTheCallConvertsThem) {
  std::string functions = Functions() + "function after takes nothing returns nothing\ncall Print(kept)\nendfunction\n";
  jass_modes::ExpectEverywhere({
      {"from main", Main(kGlobals, "call Numbers()\ncall Natives()\n", functions),
       std::string(kNumbers) + kNatives + "653.125\n", jass_modes::kEveryWay},
      {"waiting between", Main(kGlobals, "call Numbers()\ncall Wait(0.1)\ncall Natives()\n", functions),
       std::string(kNumbers) + kNatives + "653.125\n", jass_modes::kEveryWay},
      {"in a timer's thread", Main(kGlobals, "call Tick(function Numbers)\n", functions),
       std::string(kNumbers) + "653.125\n", jass_modes::kEveryWay},
  });
}

}  // namespace
