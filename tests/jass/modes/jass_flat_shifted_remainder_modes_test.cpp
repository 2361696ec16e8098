// A small function that shifts a remainder into its divisor's range, as
// Blizzard.j's ModuloInteger does, run in place of its calls in one step:
// the same answers for every sign and edge divisor, whatever gives its
// arguments (locals, literals, globals, elements, natives' answers, nulls),
// the same division error, the work limit striking where the tree's does,
// on either side of the shift, and the value stack's end as for any call.
#include <gtest/gtest.h>

#include <string>

#include "jass/modes/jass_modes.h"

using jass_modes::Main;
using jass_modes::Once;

namespace {

const char kModulo[] =
    "function Modulo takes integer dividend, integer divisor returns integer\n"
    "local integer modulus = dividend - (dividend / divisor) * divisor\n"
    "if (modulus < 0) then\nset modulus = modulus + divisor\nendif\nreturn modulus\nendfunction\n";

const char kGlobals[] = "integer g = -17\ninteger zero = 0\ninteger array ints\ninteger r = 0\n";

// Edge values by number, each paired with each as dividend and divisor.
const char kEdges[] =
    "function Edge takes integer i returns integer\n"
    "if i == 0 then\nreturn 1\nelseif i == 1 then\nreturn -1\nelseif i == 2 then\nreturn 7\n"
    "elseif i == 3 then\nreturn -7\nelseif i == 4 then\nreturn 2147483647\nelseif i == 5 then\n"
    "return -2147483647 - 1\nelseif i == 6 then\nreturn 100\nendif\nreturn -3\nendfunction\n"
    "function Table takes nothing returns integer\n"
    "local integer i = 0\nlocal integer j\nlocal integer a\nlocal integer s = 0\n"
    "loop\nexitwhen i > 7\nset a = Edge(i)\nset j = 0\nloop\nexitwhen j > 7\n"
    "set s = s * 31 + Modulo(a, Edge(j))\nset j = j + 1\nendloop\nset i = i + 1\nendloop\nreturn s\nendfunction\n";

TEST(JassFlatShiftedRemainder, ItAnswersAsItsBodyDoesWhateverGivesItsArguments) {
  std::string functions =
      std::string(kModulo) + kEdges +
      "function Fill takes nothing returns nothing\nset ints[0] = -23\nset ints[1] = 5\nset ints[2] = -4\n"
      "endfunction\n" +
      Once("Run", "local integer u\nlocal integer d = -5\nlocal string s = \"abcdefghijklm\"\n"
                  "call Fill()\n"
                  "call Print(Table())\n"
                  "call Print(Modulo(-9, 4), Modulo(9, -4), Modulo(-9, -4), Modulo(g, 5), Modulo(g * 3, d))\n"
                  "call Print(Modulo(ints[0], 6), Modulo(ints[0], ints[1]), Modulo(31, ints[2]), Modulo(ints[7], 3))\n"
                  "call Print(Modulo(StringLength(s), 4), Modulo(-StringLength(s), 5), Modulo(7, StringLength(s)))\n"
                  "call Print(Modulo(u, 3), Modulo(5, u + 3), Modulo(g, -1), Modulo(-2147483647 - 1, -1))\n");
  jass_modes::ExpectEverywhere({
      {"edge values and sources", Main(kGlobals, "call Run()\n", functions),
       "854633893\n3 1 -5 3 -6\n1 2 3 0\n1 2 7\n0 2 0 0\n", jass_modes::kEveryWay},
  });
}

// A divisor of 0 given by a global, a null and an element: the division's
// error, and what follows in the function not run.
TEST(JassFlatShiftedRemainder, ADivisorOfZeroIsTheDivisionsError) {
  std::string functions = std::string(kModulo) +
                          Once("Global", "set r = 1\nset r = Modulo(9, zero)\nset r = 2\n") +
                          Once("Null", "local integer u\nset r = 3\nset r = Modulo(-9, u)\nset r = 4\n") +
                          Once("Element", "set r = 5\nset r = Modulo(g, ints[3])\nset r = 6\n") +
                          "function after takes nothing returns nothing\ncall Print(r)\nendfunction\n";
  const std::string zero = "error: integer division by zero\n";
  jass_modes::ExpectEverywhere({
      {"a global's", Main(kGlobals, "call Global()\n", functions), zero + "1\n", jass_modes::kEveryWay},
      {"a null's", Main(kGlobals, "call Null()\n", functions), zero + "3\n", jass_modes::kEveryWay},
      {"an element's", Main(kGlobals, "call Element()\n", functions), zero + "5\n", jass_modes::kEveryWay},
  });
}

// Each pass gives it a dividend of either sign, so that both of its paths'
// units count; `burn` moves where in a pass the limit strikes.
std::string ToTheLimit(int burn) {
  std::string functions = std::string(kModulo) +
                          "function Step takes nothing returns nothing\n"
                          "set r = Modulo(r * 7 + k - 250000, 1009) + Modulo(k, -13)\nendfunction\n";
  return jass_modes::Limited("integer r = 0\n", burn, "call Step()\n", functions, "k, r");
}

TEST(JassFlatShiftedRemainder, TheWorkLimitStrikesWhereTheTreesDoes) {
  jass_modes::ExpectEverywhere({
      {"in the caller, between its calls", ToTheLimit(0), jass_modes::RanLong("Step") + "327340 530\n",
       {jass_modes::CALLED}},
      {"in main, after them", ToTheLimit(1), jass_modes::RanLong("main") + "327339 530\n", {jass_modes::CALLED}},
      {"inside it", ToTheLimit(3), jass_modes::RanLong("Modulo") + "327339 557\n", {jass_modes::CALLED}},
      {"in the caller, before them", ToTheLimit(4), jass_modes::RanLong("Step") + "327339 557\n",
       {jass_modes::CALLED}},
  });
}

// A recursion whose every level calls it: at the value stack's deepest its
// call there runs as any call does, and one level more overflows.
std::string Recursion(int depth) {
  std::string functions = std::string(kModulo) +
                          "function Down takes integer k returns integer\nif k <= 0 then\nreturn Modulo(k - 5, 3)\n"
                          "endif\nreturn Modulo(Down(k - 1) * 3 + k, 1000)\nendfunction\n" +
                          Once("Run", "set r = Down(" + std::to_string(depth) + ")\ncall Print(r)\n");
  return Main("integer r = 0\n", "call Run()\n", functions);
}

TEST(JassFlatShiftedRemainder, AtTheValueStacksEndItRunsAsAnyCall) {
  jass_modes::ExpectEverywhere({
      {"well inside", Recursion(40), "381\n", jass_modes::kEveryWay},

      {"at the deepest", Recursion(48), "857\n", jass_modes::kEveryWay},
      {"past it", Recursion(49), jass_modes::kStackOverflow, jass_modes::kEveryWay},
  });
}

// A script thread's loop whose statements call natives before it: as the
// call it stands for once a native in its statement waited (no value, its
// body passed over), and as any call otherwise.
TEST(JassFlatShiftedRemainder, AfterANativeInItsStatement) {
  const std::string loop =
      "local integer i = 0\nlocal string s = \"abcdef\"\nloop\nexitwhen i > 20\n"
      "set r = r * 3 + StringLength(s) + Modulo(r - i * 7, 5)\n"
      "set s = s + SubString(\"xyz\", Modulo(r + StringLength(s), 3), Modulo(r - StringLength(s), 3) + 1)\n"
      "if Modulo(StringLength(s), 5) == 0 then\ncall Wait(0.1)\nendif\nset i = i + 1\nendloop\nset w = s\n";
  // (main calls Print by name, so that its own statements are not prepared code.)
  const std::string functions =
      "native StringLength takes string s returns integer\n"
      "native SubString takes string s, integer start, integer end returns string\n"
      "native Wait takes real seconds returns nothing\nnative Later takes integer k returns integer\n" +
      std::string(kModulo) + "function Loop takes nothing returns nothing\n" + loop + "endfunction\n";
  std::string waits = functions;
  waits.replace(waits.find("set r = r * 3"), 13, "set r = Later(r) * 3");
  const std::string globals = std::string(kGlobals) + "string w = \"\"\n";
  jass_modes::ExpectEverywhere({
      {"natives that answer at once", Main(globals, "call Loop()\ncall Print(r, w)\n", functions), "571618842 abcdefxxyxxyyxyyxyyxyyxyxxyx\n", jass_modes::kThreadWays},
      {"one that waits", Main(globals, "call Loop()\ncall Print(r, w)\n", waits),
       "1322363409 abcdefyyzzxyzyzyyzzyzzyzxyzxyzxxyxxyx\n", jass_modes::kThreadWays},
  });
}

}  // namespace
