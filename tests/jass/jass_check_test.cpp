// The static checker over multi-script fixtures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jass/jass_test_host.h"

namespace {

using Strings = std::vector<std::string>;

std::vector<std::string> Check(const std::vector<std::string> &texts, uint32_t capacity = 64, uint32_t *total = nullptr) {
  jass_test::InstallHost();
  std::vector<jass_check_script_t> scripts;
  for (const std::string &t : texts) scripts.push_back({t.data(), (uint32_t)t.size()});
  std::vector<jass_check_error_t> rows(capacity + 1);
  rows[capacity].code = 99;
  uint32_t found = jass_check(scripts.data(), (uint32_t)scripts.size(), capacity ? rows.data() : nullptr, capacity);
  if (total) *total = found;
  EXPECT_EQ(rows[capacity].code, 99u) << "a row beyond the capacity was written";
  std::vector<std::string> out;
  for (uint32_t i = 0; i < found && i < capacity; i++)
    out.push_back(std::string(jass_checkname(rows[i].code)) + " " + std::to_string(rows[i].script) + ":" +
                  std::to_string(rows[i].line) + " " + rows[i].text);
  return out;
}

TEST(JassCheck, RowsForMultiScriptFixtures) {
  const std::string base =
      "type unit extends handle\n"
      "globals\n integer count = 0\n unit hero\nendglobals\n"
      "native Act takes unit u, integer n returns nothing\n";
  const std::string user =
      "function helper takes integer a returns integer\n return a + count\nendfunction\n"
      "function main takes nothing returns nothing\n"
      " local integer x = helper(1)\n"
      " call Act(hero)\n"          // too few arguments
      " call Missing()\n"          // undeclared
      " set y = 2\n"               // undeclared variable
      " set x = later()\n"         // declared further down
      " call __add(1, 2)\n"        // operators are never reported
      " if x > 0 then\n  local integer inner = 1\n endif\n"
      " set inner = 2\n"           // locals inside an if are not found
      " set z = 1\n"
      " local integer z\n"         // a use before the declaration passes
      " call Act(hero, function helper)\n"
      " call Act(hero, function nothere)\n"
      "endfunction\n"
      "function later takes nothing returns integer\n return 0\nendfunction\n"
      "globals\n foo bad\n integer unit\nendglobals\n"
      "type bar extends nosuch\n"
      "function count takes nosuchtype p returns alsonot\nendfunction\n";
  std::vector<std::string> rows = Check({base, user});
  std::vector<std::string> expected = {
      "ARG_COUNT 1:6 Act",
      "UNDECLARED_IDENTIFIER 1:7 Missing",
      "UNDECLARED_IDENTIFIER 1:8 y",
      "UNDECLARED_IDENTIFIER 1:9 later",
      "UNDECLARED_IDENTIFIER 1:14 inner",
      "UNDECLARED_IDENTIFIER 1:18 nothere",
      "EXP_TYPE 1:24 foo",
      "REDEFINITION 1:25 unit",
      "EXP_TYPE 1:27 nosuch",
      "REDEFINITION 1:28 count",
      "EXP_TYPE 1:28 nosuchtype",
      "EXP_TYPE 1:28 alsonot",
  };
  EXPECT_EQ(rows, expected);
}

TEST(JassCheck, ASyntaxErrorIsOneRowAndItsDeclarationsAreMissing) {
  std::vector<std::string> rows = Check({"function a takes nothing returns nothing\nif x\nendfunction\n",
                                         "function b takes nothing returns nothing\ncall a()\nendfunction\n",
                                         "function b takes nothing returns nothing\nendfunction\n"});
  EXPECT_EQ(rows, (std::vector<std::string>{"EXP_THEN 0:3 ", "UNDECLARED_IDENTIFIER 1:2 a", "REDEFINITION 2:1 b"}));
}

TEST(JassCheck, CapacityNamesAndEdges) {
  uint32_t total = 0;
  const std::string text = "function f takes nothing returns nothing\ncall a()\ncall b()\ncall c()\nendfunction\n";
  EXPECT_EQ(Check({text}, 2, &total).size(), 2u);
  EXPECT_EQ(total, 3u);
  EXPECT_TRUE(Check({text}, 0, &total).empty());
  EXPECT_EQ(total, 3u);
  jass_test::InstallHost();
  EXPECT_EQ(jass_check(nullptr, 0, nullptr, 0), 0u);
  std::string longname(100, 'n');
  std::vector<std::string> rows = Check({"function f takes nothing returns nothing\ncall " + longname + "()\nendfunction\n"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "UNDECLARED_IDENTIFIER 0:2 " + std::string(63, 'n'));
  EXPECT_STREQ(jass_checkname(10), "UNDECLARED_IDENTIFIER");
  EXPECT_STREQ(jass_checkname(0), "SYNTAX");
  EXPECT_STREQ(jass_checkname(13), "UNKNOWN");
  EXPECT_EQ(jass_checkname(14), nullptr);
  EXPECT_STREQ(jass_checkname(15), "EXITWHEN_OUTSIDE_LOOP");
  EXPECT_STREQ(jass_checkname(16), "EXPRESSION_TOO_LARGE");
  EXPECT_EQ(jass_checkname(17), nullptr);
  EXPECT_TRUE(Check({"// nothing here\n", "globals\nendglobals\n"}).empty());
  EXPECT_EQ(Check({"globals\ninteger integer\nendglobals\n"}),
            (std::vector<std::string>{"EXP_VAR_NAME 0:2 "}));
}

TEST(JassCheck, LongChainsKeepTheirOrder) {
  std::string sum = "first";
  for (int i = 0; i < 3000; i++) sum += " + 1 * x";
  sum += " - last";
  std::string logic = "l1";
  for (int i = 0; i < 1000; i++) logic += " and x == 1 or x";
  logic += " or l2";
  std::vector<std::string> rows = Check({"globals\ninteger x\nendglobals\nfunction f takes nothing returns nothing\nset x = " +
                                         sum + "\nset x = " + logic + "\nset x = (a + b) * (c - d) == e\nendfunction\n"});
  // The sum of 3,000 operands could not run either.
  EXPECT_EQ(rows, (Strings{"EXPRESSION_TOO_LARGE 0:5 ", "UNDECLARED_IDENTIFIER 0:5 first", "UNDECLARED_IDENTIFIER 0:5 last",
                           "UNDECLARED_IDENTIFIER 0:6 l1", "UNDECLARED_IDENTIFIER 0:6 l2",
                           "UNDECLARED_IDENTIFIER 0:7 a", "UNDECLARED_IDENTIFIER 0:7 b", "UNDECLARED_IDENTIFIER 0:7 c",
                           "UNDECLARED_IDENTIFIER 0:7 d", "UNDECLARED_IDENTIFIER 0:7 e"}));
}

TEST(JassCheck, LongFunctionsCheckInLinearTime) {
  std::string body = "function f takes nothing returns nothing\n";
  for (int i = 0; i < 20000; i++) body += "local integer v" + std::to_string(i) + "\n";
  for (int i = 0; i < 20000; i++) body += "set v" + std::to_string(i) + " = v" + std::to_string(19999 - i) + "\n";
  body += "endfunction\n";
  EXPECT_TRUE(Check({body}).empty());
}

// An exitwhen outside every loop of its function would end the function: a
// row of its own, wherever in the function it stands.
TEST(JassCheck, AnExitwhenOutsideALoopIsReported) {
  EXPECT_EQ(Check({"function f takes nothing returns nothing\nexitwhen true\nif true then\nexitwhen false\nendif\n"
                   "loop\nexitwhen true\nif true then\nexitwhen true\nendif\nloop\nexitwhen true\nendloop\nendloop\n"
                   "endfunction\nfunction g takes nothing returns nothing\nexitwhen true\nendfunction\n"}),
            (Strings{"EXITWHEN_OUTSIDE_LOOP 0:2 ", "EXITWHEN_OUTSIDE_LOOP 0:4 ", "EXITWHEN_OUTSIDE_LOOP 0:17 "}));
}

// What needs more value-stack slots than there are cannot run, and is
// reported: long operator chains and argument lists, nested calls, with the
// slots a called function's body takes above its arguments (and the bodies
// it calls in turn). What just fits, and long chains of and/or (each
// operand dropped before the next), pass.
TEST(JassCheck, AnExpressionTooLargeForTheStackIsReported) {
  auto chain = [](int operands, const char *op) {
    std::string text = "x";
    for (int i = 1; i < operands; i++) text += std::string(" ") + op + " x";
    return text;
  };
  auto args = [](int n) {
    std::string text = "f(x";
    for (int i = 1; i < n; i++) text += ", x";
    return text + ")";
  };
  std::string nested = "x";
  for (int i = 0; i < 300; i++) nested = "g(" + nested + ")";
  auto pairs = [](int depth) {
    std::string text = "1";
    for (int i = 0; i < depth; i++) text = "p(1, " + text + ")";
    return text;
  };
  struct Case {
    std::string statement;
    bool refused;
  } cases[] = {
      {"set x = " + chain(254, "+"), false},
      {"set x = " + chain(255, "+"), true},
      {"set x = " + chain(300, "*"), true},
      {"call " + args(253), false},  // f's body pushes its argument above all 253
      {"call " + args(254), true},
      {"call " + args(255), true},
      {"set x = " + pairs(125), false},  // p's sum takes three slots above the last pair
      {"set x = " + pairs(126), true},
      {"set x = " + pairs(127), true},
      // Bodies that fit at the stack's bottom, though not above a call's two slots.
      {"set x = q124(1)", false},
      {"set x = q125(1)", true},
      {"call " + args(300), true},
      {"set x = " + nested, true},
      {"if " + chain(2000, "and") + " then\nendif", false},
      {"return " + chain(300, "-"), true},
      {"set a[" + chain(300, "+") + "] = 1", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.statement.substr(0, 40));
    std::string declared = "globals\ninteger x\ninteger array a\nendglobals\n"
                           "function f takes integer a returns integer\nreturn a\nendfunction\n"
                           "function g takes integer a returns integer\nreturn a\nendfunction\n"
                           "function p takes integer a, integer b returns integer\nreturn a + b\nendfunction\n"
                           "function q124 takes integer a returns integer\nreturn " + pairs(124) + "\nendfunction\n"
                           "function q125 takes integer a returns integer\nreturn " + pairs(125) + "\nendfunction\n";
    std::vector<std::string> rows = Check({declared + "function h takes nothing returns integer\n" + c.statement +
                                           "\nreturn 0\nendfunction\n"});
    bool refused = false;
    for (const std::string &row : rows) {
      if (row == "EXPRESSION_TOO_LARGE 0:21 ") refused = true;
      else if (row.rfind("ARG_COUNT", 0) != 0) ADD_FAILURE() << row;
    }
    EXPECT_EQ(refused, c.refused);
  }
}

}  // namespace
