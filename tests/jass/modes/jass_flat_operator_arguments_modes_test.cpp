// An operator's value given to a number parameter though the code does not
// show its operands' types (a global, an element, a call's result): flat
// code converts it into the parameter's type as the call would, so that a
// small function run in place of its call reads it as its parameter.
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

// Each call in a function of its own, which prepared code hands to flat
// code: its first argument an operator of a global, an element or a call's
// result. Setup fills the arrays first.
std::string Script(const std::string &main_after = "") {
  const std::vector<std::pair<const char *, std::vector<const char *>>> lines = {
      {"integer", {"Mod(g + 7, 4)", "Mod(g * -3, 7)", "Mod(gr + 1, 3)", "Mod(gr * 2, 4)", "Mod(g / gr, 3)"}},
      {"integer", {"Mod(ints[1] * g, 7)", "Mod(ints[2] + g, 3)", "Mod(Nil() + g, 4)", "Mod(g - Nil(), 3)",
                   "Mod(2147483647 + g, 1000)"}},
      {"integer", {"Pair(gr / 2, g - gr)", "Pair(reals[1] * 8, ints[1] - reals[1])", "Pair(g * g, g + 1)",
                   "Pair(g / 2, gr * g)"}},
      {"real", {"Half(g + 1)", "Half(gr + g)", "Half(ints[1] * 3)", "Half(g - gr)"}},
      {"string", {"Sub(\"abcdefgh\", g - 4, gr + 2)", "Sub(\"abcdefgh\", ints[1] + 12, g / 2 + 3)"}}};
  static std::vector<std::string> names;
  std::string functions = std::string(kCallees) +
                          "function Setup takes nothing returns integer\nset reals[1] = 0.75\nset ints[1] = -9\n"
                          "return 0\nendfunction\n";
  std::vector<std::pair<const char *, std::vector<const char *>>> calls = {{"integer", {"Setup()"}}};
  names.clear();
  names.reserve(32);
  for (const auto &line : lines) {
    calls.push_back({line.first, {}});
    for (const char *expression : line.second) {
      names.push_back("E" + std::to_string(names.size()) + "()");
      functions += "function " + names.back().substr(0, names.back().size() - 2) + " takes nothing returns " +
                   line.first + "\nreturn " + expression + "\nendfunction\n";
      calls.back().second.push_back(names.back().c_str());
    }
  }
  return jass_modes::Driven(kGlobals, calls, functions, main_after);
}

const char kValues[] = "0\n0 6 2 0 0\n4 2 1 2 356\n550502400 203161600 2506 1096548552\n3 3.875 -13.5 1.125\nbcdefgh de\n";

TEST(JassFlatOperatorArguments, TheyReachTheParameterAsTheCallConvertsThem) {
  jass_modes::ExpectEverywhere({
      {"from main", Script(), kValues, jass_modes::kEveryWay},
      {"waiting after", Script("call Wait(0.1)\ncall Drive()\ncall Print(v1, v12, v16)\n"),
       std::string(kValues) + "0 203161600 3.875\n", jass_modes::kEveryWay},
  });
}

}  // namespace
