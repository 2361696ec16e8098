// A native's answer of another type than the one it is declared to return
// (a string or a handle for a number, a number for a string), assigned to
// locals and globals of the declared type and of others: the value a copy
// into the variable makes of it, in every evaluator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jass/modes/jass_modes.h"

namespace {

// The variable's value after it is assigned each answer of the test
// host's Answer(k, 1.5), by the variable's type.
struct Column {
  const char *type;
  // k: 0 the real 3, 1 the integer 1, 2 true, 3 a null, 4 the string "7",
  // 5 a player, 6 a real's null
  std::vector<const char *> assigned;
};
const Column kColumns[] = {
    {"integer", {"1077936128", "1", "1", "null", "0", "0", "null"}},  // a real's bits as they are
    {"real", {"3", "1", "0", "null", "0", "0", "null"}},
    {"boolean", {"false", "true", "true", "null", "true", "true", "null"}},  // the first byte
    {"string", {"null", "null", "null", "null", "7", "null", "null"}},
    {"player", {"handle", "handle", "handle", "null", "handle", "P3", "null"}},
};

// A native declared to return `type`: its answer assigned to a local in
// main, and in functions with loops (prepared and flat code) to a local,
// a local's initial value and a global, and to globals of the three
// number and boolean types.
std::string Script(const std::string &type) {
  std::string functions = "native Answer takes integer k, real r returns " + type + "\n" +
      "function Pick takes integer k returns " + type + "\nlocal " + type + " w = Answer(k, 1.5)\nlocal " + type +
      " v\nlocal integer j = 0\nloop\nexitwhen j == 1\nset v = Answer(k, 1.5)\nset g = Answer(k, 1.5)\n"
      "set j = j + 1\nendloop\nset h = w\nreturn v\nendfunction\n"
      "function Cross takes integer k returns nothing\nlocal integer j = 0\nloop\nexitwhen j == 1\n"
      "set n = Answer(k, 1.5)\nset b = Answer(k, 1.5)\nset x = Answer(k, 1.5)\nset j = j + 1\nendloop\nendfunction\n";
  return jass_modes::Main(type + " g\n" + type + " h\ninteger n\nboolean b\nreal x\n",
                          "local " + type + " t\nlocal integer k = 0\nloop\nexitwhen k == 7\nset t = Answer(k, 1.5)\n"
                          "call Cross(k)\ncall Print(t, Pick(k), g, h, n, b, x)\nset k = k + 1\nendloop\n",
                          functions);
}

TEST(JassNatives, AnswersOfAnotherTypeAreAssignedAsCopiesMakeThem) {
  std::vector<jass_modes::Case> cases;
  for (const Column &column : kColumns) {
    std::string expected;
    for (size_t k = 0; k < column.assigned.size(); k++) {
      std::string value = column.assigned[k];
      expected += value + " " + value + " " + value + " " + value + " " + kColumns[0].assigned[k] + " " +
                  kColumns[2].assigned[k] + " " + kColumns[1].assigned[k] + "\n";
    }
    cases.push_back({column.type, Script(column.type), expected, jass_modes::kEveryWay});
  }
  jass_modes::ExpectEverywhere(cases);
}

}  // namespace
