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

// The same answers used where they stand, each use alone (so that nothing
// else sends its loop to another evaluator), in a one-pass loop of main (a
// thread's loop run whole when main runs as a thread) and of a function
// main calls (flat code), which leaves its locals in globals. The answers
// are the kinds above, one a line; a string or a player is true, and no
// null.
struct Use {
  const char *name, *statements, *printed;
  std::vector<const char *> by_kind;
};
const Use kUses[] = {
    {"an if test", "if Answer(k, 1.5) then\nset t = true\nendif\n", "t",
     {"true", "true", "true", "false", "true", "true", "false"}},
    {"under a not", "if not Answer(k, 1.5) then\nset t = true\nendif\n", "t",
     {"false", "false", "false", "true", "false", "false", "true"}},
    {"beside an and", "if Answer(k, 1.5) and k >= 0 then\nset t = true\nendif\n", "t",
     {"true", "true", "true", "false", "true", "true", "false"}},
    {"beside an or", "set t = k < 0 or Answer(k, 1.5)\n", "t",
     {"true", "true", "true", "false", "true", "true", "false"}},
    {"an exitwhen", "loop\nexitwhen m == 2\nset m = m + 1\nexitwhen Answer(k, 1.5)\nendloop\n", "m",
     {"1", "1", "1", "2", "1", "1", "2"}},
    {"compared with null", "set t = Answer(k, 1.5) == null\n", "t",
     {"false", "false", "false", "true", "false", "false", "true"}},
    {"null compared with it", "set t = null != Answer(k, 1.5)\n", "t",
     {"true", "true", "true", "false", "true", "true", "false"}},
    {"in arithmetic", "set s = Answer(k, 1.5) * 2\n", "s", {"6", "2", "2", "0", "0", "0", "0"}},
    // Operators that take the answer for a real first, as declared.
    {"in real arithmetic", "set s = Answer(k, 1.5) * 0.5 + 0.25\n", "s",
     {"1.75", "0.75", "0.75", "0.25", "0.25", "0.25", "0.25"}},
    {"compared with a real", "if Answer(k, 1.5) > 0.5 then\nset t = true\nendif\n", "t",
     {"true", "true", "true", "false", "false", "false", "false"}},
    // A parameter takes a copy, as a variable does (a real's first byte
    // is false, its bits an integer).
    {"a function's boolean argument", "set t = Kept(Answer(k, 1.5))\n", "t",
     {"false", "true", "true", "null", "true", "true", "null"}},
    {"a function's integer argument", "set m = Counted(Answer(k, 1.5))\n", "m",
     {"1077936128", "1", "1", "null", "0", "0", "null"}},
};

TEST(JassNatives, AnswersOfAnotherTypeUsedWhereTheyStandReadAsEverywhere) {
  std::vector<jass_modes::Case> cases;
  std::vector<std::string> names;
  names.reserve(std::size(kUses) * 3);
  for (const char *type : {"integer", "real", "boolean"})
    for (const Use &use : kUses) {
      std::string expected;
      for (const char *value : use.by_kind) expected += std::string(value) + " " + value + "\n";
      names.push_back(std::string(use.name) + ", declared " + type);
      std::string once = "set j = 0\nloop\nexitwhen j == 1\n" + std::string(use.statements) + "set j = j + 1\nendloop\n";
      cases.push_back({names.back().c_str(),
                       jass_modes::Main("boolean gt\ninteger gm\nreal gs\n",
                                        "local integer k = 0\nlocal integer j\nlocal integer m\nlocal boolean t\nlocal real s\n"
                                        "loop\nexitwhen k == 7\nset t = false\nset m = 0\nset s = 0\n" + once +
                                            "call Used(k)\ncall Print(" + use.printed + ", g" + use.printed +
                                            ")\nset k = k + 1\nendloop\n",
                                        "native Answer takes integer k, real r returns " + std::string(type) + "\n" +
                                            "function Kept takes boolean b returns boolean\nreturn b\nendfunction\n"
                                            "function Counted takes integer i returns integer\nreturn i\nendfunction\n"
                                            "function Used takes integer k returns nothing\nlocal integer j\n"
                                            "local integer m = 0\nlocal boolean t = false\nlocal real s = 0\n" + once +
                                            "set gt = t\nset gm = m\nset gs = s\nendfunction\n"),
                       expected, jass_modes::kEveryWay});
    }
  jass_modes::ExpectEverywhere(cases);
}

}  // namespace
