// Handles read where they lie: elements of handle arrays and a thread loop's
// handle locals handed to natives, handles compared with null and with each
// other, and natives whose answer is swapped as a rawcode, read, held,
// invalidated and compared as the tree evaluator does it, in every evaluator
// and through saves; a thread's loop that only does so runs flat.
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
    "native Wait takes real seconds returns nothing\nnative ExecuteFunc takes string f returns nothing\n"
    "native Held takes handle x returns string\nnative I2S takes integer i returns string\n"
    "native Raw takes integer i returns integer\nnative RawAbove takes integer i returns integer\n";
const std::string kHeldBeside = "native Held takes handle x, integer k returns string\n";

// Started starts a thread that puts a new location in a[1]; B spells a
// truth.
const std::string kFunctions =
    "function Swapped takes nothing returns nothing\nset a[1] = Location()\nendfunction\n"
    "function Started takes nothing returns integer\ncall ExecuteFunc(\"Swapped\")\nreturn 1\nendfunction\n"
    "function B takes boolean b returns string\nif b then\nreturn \"t\"\nendif\nreturn \"f\"\nendfunction\n";

// main's locals, then its loop of three passes, each running `pass` with i
// its pass (from 0); w printed after.
std::string Looped(const std::string &before, const std::string &pass, const std::string &natives = "") {
  return kType + jass_modes::Main(kGlobals,
                                  "local integer i = 0\nlocal location array t\nlocal location l = Location()\n" +
                                      before + "loop\nexitwhen i == 3\n" + pass + "set i = i + 1\nendloop\ncall Print(w)\n",
                                  kNatives + natives + kFunctions);
}

struct Read {
  const char *name;
  std::string script;
  std::string expected;
  std::vector<jass_modes::Way> ways;
  bool whole;  // flat code runs main's loop whole, as a thread
};

TEST(JassHandlePlaces, ReadWhereTheyLieAsTheTreeReadsThem) {
  const std::vector<jass_modes::Way> every = jass_modes::kEveryWay;
  const std::vector<jass_modes::Way> waits = {jass_modes::THREAD, jass_modes::SAVED_EACH_FRAME,
                                              jass_modes::SAVED_ACROSS};
  const std::string one = "set a[1] = Location()\n";
  const Read cases[] = {
      // An element never set is its type's zero: no record.
      {"elements handed on", Looped(one, "set w = w + Held(a[i]) + \";\"\n"), "none;1;none;\n", every, true},
      {"elements compared with null",
       Looped(one, "set w = w + B(a[i] == null) + B(a[i] != null) + B(null == a[i]) + \";\"\n"), "tft;ftf;tft;\n",
       every, true},
      {"elements deciding",
       Looped(one, "if a[i] != null then\nset w = w + \"y\"\nelseif null == a[i] then\nset w = w + \"n\"\nendif\n"),
       "nyn\n", every, true},
      {"elements, globals and locals compared",
       Looped(one + "set g = a[1]\nset h = l\n",
              "set w = w + B(a[i] == a[1]) + B(a[i] == g) + B(g == a[i]) + B(l == h) + B(g != h) + B(l == a[i]) + "
              "B(a[i] == a[i + 1]) + \";\"\n"),
       "fffttff;tttttff;fffttft;\n", every, true},
      {"a local handed on and compared",
       Looped("set g = l\n", "set w = w + Held(l) + B(l == g) + B(l != null) + \";\"\n"), "2tt;2tt;2tt;\n", every,
       true},
      {"a local array's elements",
       Looped("set t[2] = l\n", "set w = w + Held(t[i]) + B(t[i] == l) + B(t[i] == null) + \";\"\n"),
       "noneft;noneft;2tf;\n", every, true},
      {"removed in the loop",
       Looped(one, "if i == 1 then\ncall RemoveLocation(a[1])\nendif\nset w = w + Held(a[1]) + B(a[1] != null) + "
                   "\";\"\n"),
       "1t;1 invalidt;1 invalidt;\n", every, true},
      {"an index outside the array", Looped(one, "set w = w + Held(a[i - 1]) + \";\"\n"),
       "error: array index -1 of a is outside 0 to 262143 in main\n", every, true},
      // The tree reads an argument before the next one is computed: one
      // that changes the element does not change what was read.
      {"changed by a later argument", Looped(one, "set w = w + Held(a[1], Started()) + \";\"\n", kHeldBeside),
       "0;0;0;\n", every, false},
      {"compared with what changes it", Looped(one, "set w = w + B(a[1] == a[Started()]) + \";\"\n"), "f;f;f;\n", every,
       false},
      {"across waits", Looped(one + "set g = a[1]\n", "set w = w + Held(a[i]) + B(a[i] == g) + \";\"\ncall Wait(0.1)\n"),
       "nonef;2t;nonef;\n", waits, true},
      {"swapped answers", Looped("", "set w = w + I2S(Raw(i + 256)) + \" \" + I2S(RawAbove(i * 16777216)) + \";\"\n"),
       "65536 0;16842752 1;33619968 2;\n", every, true},
      {"in a function's loop",
       kType + jass_modes::Main(kGlobals, "set a[3] = Location()\ncall Show()\ncall Show()\ncall Print(w)\n",
                                kNatives + kFunctions +
                                    jass_modes::Once("Show", "set w = w + Held(a[3]) + B(a[3] != null) + B(a[2] == "
                                                             "null) + I2S(Raw(1)) + \";\"\n")),
       "1tt16777216;1tt16777216;\n", every, true},
  };
  for (const Read &c : cases) {
    SCOPED_TRACE(c.name);
    jass_modes::ExpectEverywhere({{c.name, c.script, c.expected, c.ways}});
    uint64_t before = jass_thread_loops_run;
    jass_modes::Way way = c.ways[0];
    EXPECT_EQ(jass_modes::Run(c.script, 0, way == jass_modes::CALLED ? jass_modes::THREAD : way), c.expected);
    EXPECT_EQ(jass_thread_loops_run > before, c.whole);
  }
}

}  // namespace
