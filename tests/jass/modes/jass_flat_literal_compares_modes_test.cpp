// Strings compared with literals where the comparison decides a branch or a
// loop's end, which flat code makes one instruction of: the same branches,
// work and errors as the comparison's value tested, in every evaluator.
#include <gtest/gtest.h>

#include <string>

#include "jass/modes/jass_modes.h"

using jass_modes::Main;
using jass_modes::Once;

namespace {

const std::string kLong(70, 'w');  // long enough that its copy costs work

// Code(s): a chain of == and != with literals on either side, under "not"
// and in an exitwhen; its answer folds which of them held.
const std::string kFunctions =
    "function Code takes string s returns integer\nlocal integer n = 0\n"
    "if s == \"red\" then\nset n = 1\nelseif \"green\" == s then\nset n = 2\nelseif s == \"\" then\nset n = 3\n"
    "elseif not (s != \"blue\") then\nset n = 4\nelseif s == \"" + kLong + "\" then\nset n = 5\nendif\n"
    "if s != \"red\" then\nset n = n + 10\nendif\nif \"re\" != s then\nset n = n + 100\nendif\n"
    "loop\nexitwhen s == \"green\" or n > 1000\nset n = n + 1000\nendloop\nreturn n\nendfunction\n"
    "function Ask takes nothing returns string\nreturn \"blue\"\nendfunction\n" +
    Once("Run", "call Print(Code(\"red\"), Code(\"green\"), Code(\"\"), Code(\"blue\"), Code(\"" + kLong + "\"))\n"
                "call Print(Code(null), Code(\"re\"), Code(\"redd\"), Code(\"gree\"), Code(Ask()), Code(I2S(7)))\n");

TEST(JassFlatLiteralCompares, BranchesOnStringsAndLiteralsAgreeEverywhere) {
  jass_modes::ExpectEverywhere({
      {"equal, unequal, empty, long, null and made strings", Main("", "call Run()\n", kFunctions),
       "1101 112 1113 1114 1115\n1110 1010 1110 1110 1114 1110\n", jass_modes::kEveryWay},
  });
}

// A long string compared in each pass until the work limit strikes: its
// copy's cost charged where the tree charges it.
TEST(JassFlatLiteralCompares, TheWorkLimitStrikesWhereTheTreesDoes) {
  std::string functions = kFunctions + "function Step takes nothing returns nothing\n"
                                       "set r = r + Code(w)\nendfunction\n";
  jass_modes::ExpectEverywhere({
      {"called to the work limit",
       jass_modes::Limited("integer r = 0\nstring w = \"" + kLong + "\"\n", 1, "call Step()\n", functions, "k, r"),
       "error: script ran too long in Code; thread ended\n214846 239552175\n",
       {jass_modes::CALLED}},
  });
}

}  // namespace
