// Elements whose index calls a function, and handles, strings and code
// compared with == and !=: the same in every evaluator, and in prepared
// code read and compared where they lie.
#include <gtest/gtest.h>

#include "jass/modes/jass_modes.h"

using jass_modes::Main;
using jass_modes::Once;

extern uint64_t jass_prepared_called_elements;  // the runtime's own counts (jdo_prep.h)
extern uint64_t jass_prepared_compares;

namespace {

// Declared before the globals, which would be untyped otherwise.
const std::string kType = "type location extends handle\n";
const char *const kGlobals =
    "integer array a\nreal array r\nstring array s\nlocation array l\nlocation g = null\ninteger k = 0\n";
const std::string kNatives =
    "native Location takes nothing returns location\nnative RemoveLocation takes location l returns nothing\n"
    "native Held takes handle x returns string\nnative Wait takes real seconds returns nothing\n"
    "native Fail takes string s returns integer\n";

// Indexes: Id gives k, Half a real, Bump raises a[k] first, Slow waits
// first (which a thread may not do inside an expression), Zero divides by
// zero, Far is past the arrays' end.
const std::string kFunctions =
    "function Id takes integer k returns integer\nreturn k\nendfunction\n"
    "function Half takes integer k returns real\nreturn k / 2.0\nendfunction\n"
    "function Bump takes integer k returns integer\nset a[k] = a[k] + 100\nreturn k\nendfunction\n"
    "function Slow takes integer k returns integer\ncall Wait(0.1)\nreturn k\nendfunction\n"
    "function Zero takes integer k returns integer\nreturn k / (k - k)\nendfunction\n"
    "function Far takes integer k returns integer\nreturn k + 900000\nendfunction\n"
    "function Same takes location x returns location\nreturn x\nendfunction\n";

// main fills a few elements, then runs `statements` in a function of a
// loop (prepared code from its first call).
std::string Reading(const std::string &statements, const std::string &locals = "") {
  return kType + Main(kGlobals,
                      "set a[1] = 10\nset a[2] = 20\nset r[2] = 2.5\nset s[3] = \"x\"\nset l[1] = Location()\n"
                      "call Run()\n",
                      kNatives + kFunctions + Once("Run", locals + statements));
}

struct Read {
  const char *name;
  std::string script;
  std::string expected;
  uint64_t elements;  // read on the road in prepared code
  uint64_t compares;  // at least this many compared in place in prepared code
};

const Read kReads[] = {
    {"of a script function", Reading("call Print(a[Id(1)], a[Id(2)] + a[Id(0)], r[Id(2)], s[Id(3)])\n"),
     "10 20 2.5 x\n", 5, 0},
    {"of a native", Reading("call Print(a[StringLength(\"ab\")], a[StringLength(SubString(\"abc\", 0, 1))])\n"),
     "20 10\n", 2, 0},
    {"nested", Reading("call Print(a[Id(a[Id(1)] / 10)])\n"), "10\n", 2, 0},
    // The tree reads an index that is no integer as 0.
    {"of a real", Reading("set a[0] = 7\ncall Print(a[Half(3)])\n"), "7\n", 1, 0},
    {"that changes the element first", Reading("call Print(a[Bump(1)], a[1])\n"), "110 110\n", 1, 0},
    {"that waits", Reading("call Print(a[Slow(2)] + a[Slow(1)])\n"),
     "error: wait inside Slow at line 26, which was called from an expression: a thread waits only in statements of "
     "its own\n",
     0, 0},
    {"that fails", Reading("call Print(a[Zero(1)])\ncall Print(\"after\")\n"),
     "error: integer division by zero\n", 0, 0},
    {"past the end", Reading("call Print(a[Far(1)])\ncall Print(\"after\")\n"),
     "error: array index 900001 of a is outside 0 to 262143 in Run\n", 1, 0},
    {"of a local array", Reading("set la[4] = 44\ncall Print(la[Id(4)], la[Id(5)])\n", "local integer array la\n"),
     "44 0\n", 2, 0},
    {"of handles", Reading("call Print(Held(l[Id(1)]), l[Id(2)] == null, l[Id(1)] != null)\n"),
     "1 true true\n", 3, 2},
    // Per player: a value per player for the index runs the read per player.
    {"that differs per player",
     Reading("if GetLocalPlayer() == Player(0) then\nset k = 1\nelse\nset k = 2\nendif\ncall Print(a[Id(k)])\n"),
     "10\n20\n", 0, 0},
    {"handles compared",
     Reading("set g = l[1]\ncall Print(g == l[1], Same(g) != g, g == null, null == Same(null), l[5] == g)\n"),
     "true false false true false\n", 0, 5},
    {"a removed handle compared", Reading("set g = l[1]\ncall RemoveLocation(g)\ncall Print(g == l[1], g != null)\n"),
     "true true\n", 0, 2},
    {"strings and code compared",
     Reading("call Print(s[3] == I2S(3), s[3] != SubString(\"xy\", 0, 1), function Id == function Id)\n"),
     "false false true\n", 0, 3},
    {"compared per player",
     Reading("if GetLocalPlayer() == Player(0) then\nset g = l[1]\nendif\ncall Print(g == l[1])\n"),
     "true\nfalse\n", 0, 0},
};

TEST(JassPreparedReads, ElementsIndexedByCallsAndValuesComparedAgreeEverywhere) {
  std::vector<jass_modes::Case> cases;
  for (const Read &r : kReads) {
    // Called, no thread is there to wait.
    std::vector<jass_modes::Way> ways = jass_modes::kEveryWay;
    if (std::string(r.name) == "that waits") ways.erase(ways.begin());
    cases.push_back({r.name, r.script, r.expected, ways});
  }
  jass_modes::ExpectEverywhere(cases);
}

TEST(JassPreparedReads, PreparedCodeReadsAndComparesThemInPlace) {
  for (const Read &r : kReads) {
    if (r.expected.find("error") != std::string::npos) continue;  // Risen wants none
    SCOPED_TRACE(r.name);
    auto risen = jass_modes::Risen(r.script, {&jass_prepared_called_elements, &jass_prepared_compares});
    EXPECT_EQ(risen[1][0], r.elements);
    EXPECT_GE(risen[1][1], r.compares);
    EXPECT_EQ(risen[2][0], 0u);  // the tree's own road
  }
}

// The work limit strikes on the same unit everywhere: each pass reads an
// element through a call and compares two handles.
TEST(JassPreparedReads, TheWorkLimitStrikesAlikeEverywhere) {
  std::string script = kType + jass_modes::Limited(kGlobals, 0, "set a[Id(k - k / 7 * 7)] = a[Id(3)] + 1\n"
                                                              "if l[Id(1)] == g then\nset a[9] = a[9] + 1\nendif\n",
                                                   kNatives + kFunctions, "k, a[3], a[9]");
  jass_modes::ExpectEverywhere({{"to the limit", script,
                                 "error: script ran too long in main; thread ended\n443557 63365 443557\n",
                                 {jass_modes::CALLED}}});
}

}  // namespace
