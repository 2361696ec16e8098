// Chains of "or" and of "and" (a or b or c, grouped either way, and mixed
// with the other operator) give what the tree evaluator gives and cost
// what it charges: each side reached in order, none past the one that
// decides, as values and as tests, in functions and in threads.
#include <gtest/gtest.h>

#include <string>

#include "jass/modes/jass_modes.h"

extern uint64_t jass_flat_decided_chains;  // the runtime's own count (jdo_prep.h)

using jass_modes::Main;
using jass_modes::Once;

namespace {

// S(k, v) notes side k in the trail and answers v.
const char kSides[] =
    "function S takes integer k, boolean v returns boolean\n"
    "set trail = trail * 10 + k\nreturn v\n"
    "endfunction\n";

// Chains of comparisons, of locals and of a text's characters (Letters);
// then each chain as a value (the trail of sides it reached, then 1 where
// it held) and as a test (the trail, 1000 more where it held), each in its
// own element of `out`. (No native is called: these run as flat code only
// where the host has declared its natives.)
const char kChains[] =
    "function Letters takes integer n returns integer\n"
    "local boolean t = n > 2\nlocal integer i = 0\nlocal integer hits = 0\nlocal string c\n"
    "loop\n"
    "exitwhen i >= n or i == 7 or t and i > 4\n"
    "set c = text[i]\n"
    "if c == \"a\" or c == \"e\" or c == \"i\" or c == \"o\" then\nset hits = hits + 1\nendif\n"
    "if i == 1 or i == 3 or t or c == \"t\" then\nset hits = hits + 10\nendif\n"
    "if c != \" \" and i != 2 and not t and c != \"h\" then\nset hits = hits + 100\nendif\n"
    "set i = i + 1\n"
    "endloop\n"
    "return hits * 100 + i\n"
    "endfunction\n"
    "function Chains takes integer n returns integer\n"
    "local boolean r\n"
    "set trail = 0\nset r = S(1, false) or S(2, false) or S(3, true) or S(4, true)\nset out[0] = trail * 10\n"
    "if r then\nset out[0] = out[0] + 1\nendif\n"
    "set trail = 0\nset r = (S(1, false) or S(2, true)) or S(3, true)\nset out[1] = trail * 10\n"
    "if r then\nset out[1] = out[1] + 1\nendif\n"
    "set trail = 0\nset r = ((S(1, false) or S(2, false)) or S(3, false)) or (S(4, false) or S(5, true))\n"
    "set out[2] = trail * 10\nif r then\nset out[2] = out[2] + 1\nendif\n"
    "set trail = 0\nset r = S(1, true) and S(2, true) and S(3, false) and S(4, true)\nset out[3] = trail * 10\n"
    "if r then\nset out[3] = out[3] + 1\nendif\n"
    "set trail = 0\nset r = (S(1, true) and S(2, true)) and S(3, true)\nset out[4] = trail * 10\n"
    "if r then\nset out[4] = out[4] + 1\nendif\n"
    "set trail = 0\nset r = S(1, false) or S(2, true) and S(3, false)\nset out[5] = trail * 10\n"
    "if r then\nset out[5] = out[5] + 1\nendif\n"
    "set trail = 0\nset r = S(1, true) and S(2, false) or S(3, true) or S(4, false)\nset out[6] = trail * 10\n"
    "if r then\nset out[6] = out[6] + 1\nendif\n"
    "set trail = 0\nif S(1, false) or S(2, false) or S(3, false) then\nset trail = trail + 1000\nendif\n"
    "set out[7] = trail\n"
    "set trail = 0\nif S(1, true) and S(2, true) and S(3, true) then\nset trail = trail + 1000\nendif\n"
    "set out[8] = trail\n"
    "set trail = 0\nif not (S(1, false) or S(2, true) or S(3, true)) then\nset trail = trail + 1000\n"
    "elseif S(4, true) and S(5, false) or S(6, true) then\nset trail = trail + 2000\nendif\nset out[9] = trail\n"
    "return Letters(n)\n"
    "endfunction\n";

TEST(JassFlatLogic, ChainsDecideAsTheTreeDoes) {
  const std::string each =
      "call Print(out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[8], out[9])\n";
  const std::string fill =
      "set k = 0\nloop\nexitwhen k >= 17\nset text[k] = SubString(\"the cat ate a fig\", k, k + 1)\n"
      "set k = k + 1\nendloop\n";
  std::string functions =
      std::string(kSides) + kChains +
      Once("Run", fill + "set got = Chains(2)\ncall Print(got)\n" + each + "set got = Chains(9)\ncall Print(got)\n" + each);
  const std::string globals = "integer trail = 0\ninteger got = 0\ninteger k = 0\ninteger array out\nstring array text\n";
  const std::string outs = "1231 121 123451 1230 1231 1230 1231 123 1123 14456\n";
  jass_modes::ExpectEverywhere({
      {"chains of one operator and of both", Main(globals, "call Run()\n", functions),
       "12002\n" + outs + "5105\n" + outs, jass_modes::kEveryWay},
  });
}

// Chains in a loop the work limit ends: every evaluator stops at the same
// pass with the same values.
TEST(JassFlatLogic, ChainsCostTheSameWorkEverywhere) {
  std::string functions = std::string(kSides) +
                          "function Spin takes nothing returns nothing\n"
                          "local integer n = 0\nlocal boolean b = false\n"
                          "loop\n"
                          "set b = n == 3 or n == 5 or n == 7 or b and n > 100\n"
                          "if S(1, n == 2) or S(2, b) or S(3, false) then\nset count = count + 1\nendif\n"
                          "if (n > 1 and n > 2) and n > 3 and S(4, true) then\nset hits = hits + 1\nendif\n"
                          "set n = n + 1\nset passes = n\n"
                          "endloop\n"
                          "endfunction\n"
                          "function after takes nothing returns nothing\ncall Print(passes, count, hits, trail)\n"
                          "endfunction\n" +
                          Once("Drive", "call Spin()\n");
  std::string script =
      Main("integer trail = 0\ninteger count = 0\ninteger hits = 0\ninteger passes = 0\n", "call Drive()\n", functions);
  const std::string limit = "error: script ran too long in ";
  jass_modes::ExpectEverywhere({
      {"called to the work limit", script, limit + "Spin; thread ended\n227274 4 227270 621543922\n",
       {jass_modes::CALLED}},
      {"a thread to the work limit", script, limit + "S; thread ended\n224720 4 224716 1920471925\n",
       {jass_modes::THREAD}},
  });
}

// An exitwhen whose condition is such a chain jumps out of its loop from
// the side that decides: each side reached in order and none past it,
// every pass; a side that fails only where it is reached; the work limit
// striking inside the sides' calls and between them.
TEST(JassFlatLogic, ExitwhenChainsDecideAsTheTreeDoes) {
  // T(k, v): S that also counts every side reached.
  const std::string functions = std::string(kSides) +
                                "function T takes integer k, boolean v returns boolean\nset calls = calls + 1\n"
                                "return S(k, v)\nendfunction\n";
  const std::string globals = "integer trail = 0\ninteger calls = 0\ninteger p = 0\n";
  // A loop of passes p = 1, 2, ... leaving where `exit` holds; the last
  // pass's trail and every side reached.
  auto passes = [&](const std::string &exit) {
    return Main(globals,
                "loop\nexitwhen true\nendloop\nloop\nset p = p + 1\nset trail = 0\nexitwhen " + exit +
                    "\nexitwhen p >= 12\nendloop\ncall Print(p, trail, calls)\n",
                functions);
  };
  auto limited = [&](const std::string &exit, int burn) {
    return jass_modes::Limited(globals, burn, "set p = 0\nloop\nset p = p + 1\nexitwhen " + exit + "\nendloop\n",
                               functions, "k, p, trail, calls");
  };
  const std::string mixed = "T(1, p > 6) or T(2, p > 2) and T(3, p == 4)";
  const std::string limit = "error: script ran too long in ", ended = "; thread ended\n";
  const std::vector<jass_modes::Way> thread = {jass_modes::THREAD}, called = {jass_modes::CALLED};
  jass_modes::ExpectEverywhere({
      {"or", passes("T(1, p > 5) or T(2, p == 3) or T(3, false)"), "3 12 8\n", jass_modes::kEveryWay},
      {"and", passes("T(1, p > 2) and T(2, p != 4) and T(3, p > 4)"), "5 123 10\n", jass_modes::kEveryWay},
      {"mixed", passes(mixed), "4 123 10\n", jass_modes::kEveryWay},
      {"grouped, under not", passes("(T(1, p > 6) or T(2, p > 2)) and not T(3, p < 5)"), "5 123 13\n",
       jass_modes::kEveryWay},
      {"not over a group", passes("not (T(1, p < 3) or T(2, p < 4))"), "4 12 6\n", jass_modes::kEveryWay},
      {"grouped both ways", passes("(T(1, false) or (T(2, p > 1) and T(3, p > 2))) and (T(4, p > 3) or T(5, p == 2))"),
       "4 1234 14\n", jass_modes::kEveryWay},
      {"with comparisons and a literal", passes("p * p > 20 or false or T(1, p == 3) and p != 0"), "3 1 3\n",
       jass_modes::kEveryWay},
      {"a side that fails where it is reached", passes("T(1, p > 3) or 10 / (3 - p) > 100"),
       "error: integer division by zero\n", jass_modes::kEveryWay},
      {"a side that would fail, passed over", passes("T(1, p > 2) or 10 / (3 - p) > 100"), "3 1 3\n",
       jass_modes::kEveryWay},
      {"a side that would fail, passed over by and", passes("T(1, p < 3) and 10 / (3 - p) > 100 or p >= 6"),
       "12 1 12\n", jass_modes::kEveryWay},
      {"to the work limit", limited(mixed, 0), limit + "T" + ended + "77797 4 -641410469 777968\n", thread},
      {"to the work limit, a pass on", limited(mixed, 1), limit + "main" + ended + "77797 4 -641410469 777967\n",
       thread},
      {"to the work limit, two passes on", limited(mixed, 2), limit + "S" + ended + "77797 3 -641410469 777967\n",
       thread},
      {"to the work limit, three passes on", limited(mixed, 3), limit + "T" + ended + "77797 3 -1352631236 777967\n",
       thread},
      {"to the work limit, called", limited(mixed, 0), limit + "T" + ended + "77493 2 -5289224 774923\n", called},
      {"to the work limit, called, a pass on", limited(mixed, 1), limit + "main" + ended + "77493 2 -5289224 774922\n",
       called},
  });
}

// Chains whose sides read array elements, as exitwhens and as if tests,
// and if tests of chains: each side reached in order and none past the one
// that decides, an element past the array's end failing only where it is
// reached, in every way and evaluator, and each chain decided by jumps in
// flat code (counted as it is compiled).
TEST(JassFlatLogic, ChainsOfElementsAndIfTestsDecideByJumps) {
  const std::string functions = std::string(kSides) +
                                "function Sort takes integer n returns integer\n"
                                "local integer i = 1\nlocal integer j\nlocal real v\n"
                                "loop\nexitwhen i >= n\nset v = vals[i]\nset j = i\n"
                                "loop\nexitwhen j < 1 or vals[j - 1] <= v\nset vals[j] = vals[j - 1]\nset j = j - 1\n"
                                "endloop\nset vals[j] = v\nset i = i + 1\nendloop\n"
                                "return n\nendfunction\n"
                                "function Mod takes integer a, integer b returns integer\nreturn a - a / b * b\n"
                                "endfunction\n"
                                "function Kinds takes integer n returns integer\n"
                                "local integer array a\nlocal integer i = 0\nlocal integer r = 0\n"
                                "loop\nexitwhen i >= n\nset a[i] = Mod(i * 7, 11)\nset i = i + 1\nendloop\n"
                                "set i = 0\n"
                                "loop\nexitwhen i >= n and a[i - 1] != 3 or i > 40\n"
                                "if a[i] > 3 and a[i] < 8 then\nset r = r + 1\n"
                                "elseif a[i] == 0 or names[Mod(i, 3)] == \"b\" then\nset r = r + 100\n"
                                "elseif not (a[i] == 9 or a[i] == 10) and S(Mod(i, 9), i > 3) then\n"
                                "set r = r + 10000\nelse\nset r = r + 1000000\nendif\n"
                                "set i = i + 1\nendloop\n"
                                "return r\nendfunction\n" +
                                Once("Run",
                                     "set vals[0] = 2.5\nset vals[1] = -1.0\nset vals[2] = 7.25\nset vals[3] = 0.5\n"
                                     "set vals[4] = 2.5\nset names[0] = \"a\"\nset names[1] = \"b\"\n"
                                     "set got = Sort(5)\ncall Print(got, vals[0], vals[1], vals[2], vals[3], vals[4])\n"
                                     "set got = Kinds(12)\ncall Print(got, trail)\n");
  const std::string globals = "integer trail = 0\ninteger got = 0\nreal array vals\nstring array names\n";
  // An element past the end: reached in one chain, passed over in another.
  const std::string bounds = "function Edge takes integer i returns integer\n"
                             "local integer r = 0\n"
                             "if i > 5 or cells[i * 65536] > 0 then\nset r = 1\nendif\n"
                             "if i < 5 and cells[i * 65536] > 0 then\nset r = r + 10\nendif\n"
                             "return r\nendfunction\n" +
                             Once("Run", "set cells[65536] = 2\ncall Print(Edge(6), Edge(1), Edge(9))\n"
                                         "call Print(Edge(4))\n");
  const jass_modes::Case cases[] = {
      {"elements in exitwhens, if tests of chains", Main(globals, "call Run()\n", functions),
       "5 -1 0.5 2.5 2.5 7.25\n3030204 2580\n", jass_modes::kEveryWay},
      {"an element past the end", Main("integer array cells\n", "call Run()\n", bounds),
       "1 11 1\nerror: array index 262144 of cells is outside 0 to 262143 in Edge\n",
       jass_modes::kEveryWay},
  };
  // The work limit striking among the sides of if tests: passes before the
  // loop move where it strikes.
  auto limited = [](int burn) {
    return jass_modes::Limited(
        "integer array cells\ninteger hits = 0\n", burn,
        "if cells[Mod(k, 7)] > 2 or cells[k - k / 3 * 3] == 1 and k > 5 then\nset hits = hits + 1\n"
        "elseif not (k > 9 and cells[2] == 0) or k == 1 then\nset hits = hits + 2\nendif\n"
        "set cells[Mod(k, 5)] = Mod(k, 4)\n",
        "function Mod takes integer a, integer b returns integer\nreturn a - a / b * b\nendfunction\n", "k, hits");
  };
  const std::string limit = "error: script ran too long in ", ended = "; thread ended\n";
  const std::vector<jass_modes::Way> called = {jass_modes::CALLED};
  jass_modes::ExpectEverywhere({
      cases[0],
      cases[1],
      {"if tests to the work limit", limited(0), limit + "main" + ended + "275992 331199\n", jass_modes::kThreadWays},
      {"if tests to the work limit, a pass on", limited(1), limit + "Mod" + ended + "275992 331199\n",
       jass_modes::kThreadWays},
      {"if tests to the work limit, called", limited(0), limit + "main" + ended + "279007 334813\n", called},
      {"if tests to the work limit, called, a pass on", limited(1), limit + "main" + ended + "279006 334813\n",
       called},
  });
  jass_modes::ExpectRoad(cases[0], jass_flat_decided_chains, 5);
  jass_modes::ExpectRoad(cases[1], jass_flat_decided_chains, 2);
}

}  // namespace
