// Handle globals handed to natives: their records held and given back, read
// and invalidated as the tree evaluator does it, in every evaluator and
// through saves; a thread's loop that only hands them on runs flat.
#include <gtest/gtest.h>

#include "jass/modes/jass_modes.h"

extern uint64_t jass_thread_loops_run;  // the runtime's own count (jdo_prep.h)

namespace {

// Declared before the globals, which would be untyped otherwise.
const std::string kType = "type location extends handle\n";
const char *const kGlobals = "location g = null\nlocation h = null\nlocation array a\nstring w = \"\"\n";

const std::string kNatives =
    "native Location takes nothing returns location\n"
    "native RemoveLocation takes location l returns nothing\n"
    "native Wait takes real seconds returns nothing\nnative ExecuteFunc takes string f returns nothing\n";
// Held as most calls take it, and with an argument computed after the
// handle's, or before it.
const std::string kHeld = "native Held takes handle x returns string\n";
const std::string kHeldBeside = "native Held takes handle x, integer k returns string\n";
const std::string kHeldAfter = "native Held takes integer k, handle x returns string\n";

// Swap removes g's location and gives g a new one, and so does the thread
// Started starts; after prints g's holders.
const std::string kFunctions =
    "function Swap takes nothing returns integer\ncall RemoveLocation(g)\nset g = Location()\nreturn 1\nendfunction\n"
    "function Swapped takes nothing returns nothing\ncall Swap()\nendfunction\n"
    "function Started takes nothing returns integer\ncall ExecuteFunc(\"Swapped\")\nreturn 1\nendfunction\n"
    "function after takes nothing returns nothing\ncall Print(Held(g))\nendfunction\n";

// main's loop of three passes, each running `pass` with i its pass (from 0).
std::string Looped(const std::string &before, const std::string &pass, const std::string &natives = kHeld) {
  return kType + jass_modes::Main(kGlobals,
                                  "local integer i = 0\n" + before + "loop\nexitwhen i == 3\n" + pass +
                                      "set i = i + 1\nendloop\ncall Print(w)\n",
                                  kNatives + natives + kFunctions);
}

// The same with g nulled once the loop is done: its location goes.
std::string Nulled(std::string script) {
  size_t at = script.find("call Print(w)");
  return script.insert(at, "set g = null\n");
}

struct Handed {
  const char *name;
  std::string script;
  std::string expected;
  std::vector<jass_modes::Way> ways;
  bool whole;  // flat code runs main's loop whole, as a thread
};

TEST(JassHandleGlobals, HandedToNativesTheyAreHeldAsTheTreeHoldsThem) {
  const std::vector<jass_modes::Way> every = jass_modes::kEveryWay;
  const std::string held = "set w = w + Held(g) + \";\"\n";
  const Handed cases[] = {
      {"passed", Looped("set g = Location()\n", held), "1;1;1;\n1\n", every, true},
      {"held by two globals", Looped("set g = Location()\nset h = g\n", held), "2;2;2;\n2\n", every, true},
      {"a null", Looped("", held), "none;none;none;\nnone\n", every, true},
      {"destroyed in the loop",
       Looped("set g = Location()\n", "if i == 1 then\ncall RemoveLocation(g)\nendif\n" + held),
       "1;1 invalid;1 invalid;\n1 invalid\n", every, true},
      {"nulled after the loop", Nulled(Looped("set g = Location()\n", held)), "1;1;1;\nnone\n", every, true},
      // The tree reads an argument before the next one is computed: a later
      // argument that changes the global does not change what was read.
      {"changed by a later argument",
       Looped("set g = Location()\n", "set w = w + Held(g, Swap()) + \";\"\n", kHeldBeside),
       "0 invalid;0 invalid;0 invalid;\n1\n", every, false},
      {"changed by a thread a later argument starts",
       Looped("set g = Location()\n", "set w = w + Held(g, Started()) + \";\"\n", kHeldBeside),
       "0 invalid;0 invalid;0 invalid;\n1\n", every, false},
      // One computed before it may: the global is read after it.
      {"after an argument that changes it",
       Looped("set g = Location()\n", "set w = w + Held(Started(), g) + \";\"\n", kHeldAfter), "1;1;1;\n1\n", every,
       true},
      {"beside an argument that fails",
       Looped("set g = Location()\n", "set w = w + Held(g, 1 / (i - i)) + \";\"\n", kHeldBeside),
       "error: integer division by zero\n1\n", every, true},
      {"across waits",
       Looped("set g = Location()\nset h = g\n", held + "call Wait(0.1)\n"),
       "2;2;2;\n2\n",
       {jass_modes::THREAD, jass_modes::SAVED_EACH_FRAME, jass_modes::SAVED_ACROSS},
       true},
      // An invalidated handle is saved as a null.
      {"destroyed across waits",
       Looped("set g = Location()\n", "call Wait(0.1)\nif i == 1 then\ncall RemoveLocation(g)\nendif\n" + held),
       "1;1 invalid;none;\nnone\n",
       {jass_modes::SAVED_EACH_FRAME, jass_modes::SAVED_ACROSS},
       true},
      {"compared with null", Looped("set g = Location()\n", "if g != null then\n" + held + "endif\n"), "1;1;1;\n1\n",
       every, true},
      // What flat code does not carry yet: the loop runs as prepared code.
      {"kept in an array", Looped("set g = Location()\n", "set a[i] = g\n" + held), "2;3;4;\n4\n", every, false},
      {"in a function's loop",
       kType + jass_modes::Main(kGlobals, "set g = Location()\ncall Show()\ncall Show()\ncall Print(w)\n",
                                kNatives + kHeld + kFunctions + jass_modes::Once("Show", held)),
       "1;1;\n1\n", every, true},
  };
  for (const Handed &c : cases) {
    SCOPED_TRACE(c.name);
    jass_modes::ExpectEverywhere({{c.name, c.script, c.expected, c.ways}});
    uint64_t before = jass_thread_loops_run;
    jass_modes::Way way = c.ways[0];
    EXPECT_EQ(jass_modes::Run(c.script, 0, way == jass_modes::CALLED ? jass_modes::THREAD : way), c.expected);
    EXPECT_EQ(jass_thread_loops_run > before, c.whole);
  }
}

}  // namespace
