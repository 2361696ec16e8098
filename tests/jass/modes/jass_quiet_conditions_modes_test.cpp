// Trigger conditions whose function can neither wait nor see the event: the
// same in every evaluator, and in flat code run as that code alone.
#include <gtest/gtest.h>

#include "jass/modes/jass_modes.h"

using jass_modes::Main;
using jass_modes::THREAD;

extern uint64_t jass_flat_conditions_run;  // the runtime's own count (jdo_prep.h)

namespace {

// Each condition of n; Climb adds k .. 1, Third is k modulo 3; Long loops to
// the work limit.
const std::string kConditions =
    "function Climb takes integer k returns integer\nif k <= 0 then\nreturn 0\nendif\nreturn k + Climb(k - 1)\n"
    "endfunction\n"
    "function IsBig takes nothing returns boolean\nreturn n > 10\nendfunction\n"
    "function Third takes integer k returns integer\nreturn k - k / 3 * 3\nendfunction\n"
    "function NotThird takes nothing returns boolean\nreturn Third(n) != 0\nendfunction\n"
    "function Climbs takes nothing returns boolean\nreturn Climb(n) > 100\nendfunction\n"
    "function Broken takes nothing returns boolean\nset total = total + 1\nreturn 10 / (n - n) > 0\nendfunction\n"
    "function Falls takes nothing returns boolean\nset total = total + 1\nif n > 100 then\nreturn true\nendif\n"
    "endfunction\n"
    "function Loud takes nothing returns boolean\nreturn StringLength(I2S(n)) > 1\nendfunction\n"
    "function Long takes nothing returns boolean\nlocal integer i = 0\nlocal integer j\nloop\nexitwhen i == 100\n"
    "set j = 0\nloop\nexitwhen j == 100000\nset j = j + 1\nset total = total + 1\nendloop\nset i = i + 1\nendloop\n"
    "return true\nendfunction\n";

// main asks whether the condition holds for n = 0 .. 20 and prints how
// often it did, and total.
std::string Asking(const char *condition) {
  return Main("integer n = 0\ninteger total = 0\n",
              std::string("local integer held = 0\nloop\nexitwhen n > 20\nif Holds(function ") + condition +
                  ") then\nset held = held + 1\nendif\nset n = n + 1\nendloop\ncall Print(held, total)\n",
              kConditions);
}

struct Asked {
  const char *condition;
  std::string expected;
  uint64_t flat;  // conditions flat code ran alone, in a thread (from a function's second run, once prepared)
};

TEST(JassQuietConditions, AConditionThatCannotWaitRunsAloneAndAgreesEverywhere) {
  const std::string zero = "error: integer division by zero\n";
  std::string broken;
  for (int i = 0; i < 21; i++) broken += zero;
  const Asked cases[] = {
      {"IsBig", "10 0\n", 20},
      {"NotThird", "14 0\n", 20},
      {"Climbs", "7 0\n", 20},
      {"Broken", broken + "0 21\n", 20},
            // Falling off its end answers nothing: the call's own road.
      {"Falls", "0 21\n", 0},  // falling off its end answers nothing: the call's own road
      {"Loud", "11 0\n", 0},
  };
  for (const Asked &c : cases) {
    SCOPED_TRACE(c.condition);
    std::string script = Asking(c.condition);
    jass_modes::ExpectEverywhere({{c.condition, script, c.expected, jass_modes::kEveryWay}});
    for (int evaluator : {2, 1, 0}) {
      uint64_t before = jass_flat_conditions_run;
      EXPECT_EQ(jass_modes::Run(script, evaluator, THREAD), c.expected);
      EXPECT_EQ(jass_flat_conditions_run - before, evaluator == 0 ? c.flat : 0u) << "evaluator " << evaluator;
    }
  }
}

// Two conditions, the second asked where the first held: one after a
// condition flat code ran alone starts in the state that one left, with the
// event as the first had it.
TEST(JassQuietConditions, TwoConditionsAgreeEverywhere) {
  const std::string functions = kConditions +
                                "function Asked takes nothing returns boolean\nset total = total + 1\n"
                                "return Evented()\nendfunction\n";
  auto asking = [&](const std::string &first, const std::string &second) {
    return Main("integer n = 0\ninteger total = 0\n",
                "local integer held = 0\nloop\nexitwhen n > 20\nif HoldsBoth(function " + first + ", function " +
                    second + ") then\nset held = held + 1\nendif\nset n = n + 1\nendloop\ncall Print(held, total)\n",
                functions);
  };
  const std::string zero = "error: integer division by zero\n";
  std::string broken;
  for (int i = 0; i < 14; i++) broken += zero;
  const struct {
    const char *first, *second;
    std::string expected;
    uint64_t flat;
  } cases[] = {
      {"NotThird", "IsBig", "7 0\n", 33},
      {"IsBig", "Asked", "10 10\n", 20},
      {"Loud", "Asked", "11 11\n", 0},
      {"Asked", "IsBig", "10 21\n", 20},
      {"NotThird", "Broken", broken + "0 14\n", 33},
  };
  for (const auto &c : cases) {
    std::string name = std::string(c.first) + " then " + c.second;
    jass_modes::ExpectRoad({name.c_str(), asking(c.first, c.second), c.expected, jass_modes::kEveryWay},
                           jass_flat_conditions_run, c.flat);
  }
}

// A condition's work counts from nothing and then toward the thread that
// asked: the limit ends the condition where its own work reached it.
TEST(JassQuietConditions, AConditionToTheWorkLimitEndsAlone) {
  std::string script = Main("integer n = 0\ninteger total = 0\n",
                            "local integer k = 0\nloop\nexitwhen k == 3\nif Holds(function Long) then\nset n = n + 1\n"
                            "endif\nset k = k + 1\nendloop\ncall Print(n, total)\n",
                            kConditions);
  const std::string expected = "error: script ran too long in Long; thread ended\n"
                               "error: script ran too long in Long; thread ended\n"
                               "error: script ran too long in Long; thread ended\n0 4615323\n";
  jass_modes::ExpectEverywhere({{"three conditions to the limit", script, expected, {THREAD}}});
  uint64_t before = jass_flat_conditions_run;
  EXPECT_EQ(jass_modes::Run(script, 0, THREAD), expected);
  EXPECT_EQ(jass_flat_conditions_run - before, 3u);
}

// Two conditions flat code runs one after the other in one go: each counts
// its work from nothing, so neither reaches the limit, and both count toward
// the thread that asked.
TEST(JassQuietConditions, TwoConditionsCountTheirWorkApart) {
  const std::string most =
      "function Most takes nothing returns boolean\nlocal integer i = 0\nlocal integer j\nloop\nexitwhen i == 10\n"
      "set j = 0\nloop\nexitwhen j == 100000\nset j = j + 1\nset total = total + 1\nendloop\nset i = i + 1\n"
      "endloop\nreturn true\nendfunction\n";
  std::string script = Main("integer n = 0\ninteger total = 0\n",
                            "if HoldsBoth(function Most, function Most) then\nset n = n + 1\nendif\n"
                            "call Print(n, total)\n",
                            most);
  jass_modes::ExpectRoad({"two conditions of most of the limit", script, jass_modes::RanLong("main"), {THREAD}},
                         jass_flat_conditions_run, 2);
}

}  // namespace
