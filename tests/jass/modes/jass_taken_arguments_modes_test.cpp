// What a native called from a script function's body sees below its frame
// where the function's own arguments lay: a number or boolean argument the
// function has taken into its parameter leaves an empty place in every
// evaluator (prepared and flat code keep such arguments in registers), a
// handle stays where it was; from a small function run in place of its
// call and from one called in a loop, called, as a thread and through
// saves.
#include <gtest/gtest.h>

#include <string>

#include "jass/modes/jass_modes.h"

using jass_modes::Main;

namespace {

// Each function answers Under(d, depth): its native prints the places
// below its frame.
const char kFunctions[] =
    "type location extends handle\nnative Location takes nothing returns location\n"
    "native Under takes integer k, integer d returns integer\n"
    "function U takes integer k, integer d returns integer\nreturn Under(k, d)\nendfunction\n"
    "function Real takes integer k, real r returns integer\nreturn Under(k, 1)\nendfunction\n"
    "function Truth takes integer k, boolean b returns integer\nreturn Under(k, 1)\nendfunction\n"
    "function Kept takes integer k, location h returns integer\nreturn Under(k, 1)\nendfunction\n";

// `statements` in a function of their own, which the prepared code of Run
// hands to flat code.
std::string Script(const std::string &statements) {
  return Main("integer n = 0\n", "call Run()\ncall Print(n)\n",
              std::string(kFunctions) + "function Body takes nothing returns integer\nlocal integer i = 4\n"
                                        "local integer j = 0\n" +
                  statements + "return 1\nendfunction\n" + jass_modes::Once("Run", "set n = Body()\n"));
}

TEST(JassTakenArguments, LeaveTheirPlacesEmptyBelowANativeInEveryEvaluator) {
  jass_modes::ExpectEverywhere({
      {"an integer, a native's wrapper",
       Script("set n = U(i, 1)\nset n = U(i + 1, 2)\n"
              "loop\nexitwhen j == 2\nset n = n + U(j, 1)\nset j = j + 1\nendloop\n"),
       "Under 4: [empty]\nUnder 5: [empty] [empty]\nUnder 0: [empty]\nUnder 1: [empty]\n1\n",
       jass_modes::kEveryWay},
      {"an integer made real, a boolean",
       Script("set n = Real(i, i) + Real(i, 0.5) + Truth(i, i > 2) + Truth(i, false)\n"),
       "Under 4: [empty]\nUnder 4: [empty]\nUnder 4: [empty]\nUnder 4: [empty]\n1\n",
       jass_modes::kEveryWay},
      {"a handle stays",
       Script("set n = Kept(i, Location()) + Kept(i, null)\n"),
       "Under 4: [location handle]\nUnder 4: [handle null]\n1\n", jass_modes::kEveryWay},
  });
}

}  // namespace
