// Handle globals handed to natives: their records held and given back, read
// and invalidated as the tree evaluator does it, in every evaluator and
// through saves; a thread's loop that only hands them on runs flat. So do
// handle elements and locals read where they lie, and handle parameters.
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


// Handles read where they lie: elements of handle arrays and a thread loop's
// handle locals handed to natives, handles compared with null and with each
// other, natives whose answer is swapped as a rawcode, and functions of
// handle parameters.
const std::string kPlaceNatives =
    "native Held takes handle x returns string\nnative I2S takes integer i returns string\n"
    "native Raw takes integer i returns integer\nnative RawAbove takes integer i returns integer\n";

// Started starts a thread that puts a new location in a[1]; B spells a
// truth.
const std::string kPlaceFunctions =
    "function Swapped takes nothing returns nothing\nset a[1] = Location()\nendfunction\n"
    "function Started takes nothing returns integer\ncall ExecuteFunc(\"Swapped\")\nreturn 1\nendfunction\n"
    "function B takes boolean b returns string\nif b then\nreturn \"t\"\nendif\nreturn \"f\"\nendfunction\n";

// main's locals, then its loop of three passes, each running `pass` with i
// its pass (from 0); w printed after.
std::string PlaceLooped(const std::string &before, const std::string &pass, const std::string &natives = "") {
  return kType + jass_modes::Main(kGlobals,
                                  "local integer i = 0\nlocal location array t\nlocal location l = Location()\n" +
                                      before + "loop\nexitwhen i == 3\n" + pass + "set i = i + 1\nendloop\ncall Print(w)\n",
                                  kNatives + kPlaceNatives + natives + kPlaceFunctions);
}

struct Read {
  const char *name;
  std::string script;
  std::string expected;
  std::vector<jass_modes::Way> ways;
  bool whole;  // flat code runs main's loop whole, as a thread
};

// Each way alike in every evaluator, and main's loop whole in flat code as
// a thread where the case says so.
void Expect(const Read &c) {
  SCOPED_TRACE(c.name);
  jass_modes::ExpectEverywhere({{c.name, c.script, c.expected, c.ways}});
  uint64_t before = jass_thread_loops_run;
  jass_modes::Way way = c.ways[0];
  EXPECT_EQ(jass_modes::Run(c.script, 0, way == jass_modes::CALLED ? jass_modes::THREAD : way), c.expected);
  EXPECT_EQ(jass_thread_loops_run > before, c.whole);
}

TEST(JassHandlePlaces, ReadWhereTheyLieAsTheTreeReadsThem) {
  const std::vector<jass_modes::Way> every = jass_modes::kEveryWay;
  const std::vector<jass_modes::Way> waits = {jass_modes::THREAD, jass_modes::SAVED_EACH_FRAME,
                                              jass_modes::SAVED_ACROSS};
  const std::string one = "set a[1] = Location()\n";
  const Read cases[] = {
      // An element never set is its type's zero: no record.
      {"elements handed on", PlaceLooped(one, "set w = w + Held(a[i]) + \";\"\n"), "none;1;none;\n", every, true},
      {"elements compared with null",
       PlaceLooped(one, "set w = w + B(a[i] == null) + B(a[i] != null) + B(null == a[i]) + \";\"\n"), "tft;ftf;tft;\n",
       every, true},
      {"elements deciding",
       PlaceLooped(one, "if a[i] != null then\nset w = w + \"y\"\nelseif null == a[i] then\nset w = w + \"n\"\nendif\n"),
       "nyn\n", every, true},
      {"elements, globals and locals compared",
       PlaceLooped(one + "set g = a[1]\nset h = l\n",
              "set w = w + B(a[i] == a[1]) + B(a[i] == g) + B(g == a[i]) + B(l == h) + B(g != h) + B(l == a[i]) + "
              "B(a[i] == a[i + 1]) + \";\"\n"),
       "fffttff;tttttff;fffttft;\n", every, true},
      {"a local handed on and compared",
       PlaceLooped("set g = l\n", "set w = w + Held(l) + B(l == g) + B(l != null) + \";\"\n"), "2tt;2tt;2tt;\n", every,
       true},
      {"a local array's elements",
       PlaceLooped("set t[2] = l\n", "set w = w + Held(t[i]) + B(t[i] == l) + B(t[i] == null) + \";\"\n"),
       "noneft;noneft;2tf;\n", every, true},
      {"removed in the loop",
       PlaceLooped(one, "if i == 1 then\ncall RemoveLocation(a[1])\nendif\nset w = w + Held(a[1]) + B(a[1] != null) + "
                   "\";\"\n"),
       "1t;1 invalidt;1 invalidt;\n", every, true},
      {"an index outside the array", PlaceLooped(one, "set w = w + Held(a[i - 1]) + \";\"\n"),
       "error: array index -1 of a is outside 0 to 262143 in main\n", every, true},
      // The tree reads an argument before the next one is computed: one
      // that changes the element does not change what was read.
      {"changed by a later argument", PlaceLooped(one, "set w = w + Held(a[1], Started()) + \";\"\n", kHeldBeside),
       "0;0;0;\n", every, false},
      {"compared with what changes it", PlaceLooped(one, "set w = w + B(a[1] == a[Started()]) + \";\"\n"), "f;f;f;\n", every,
       false},
      {"across waits", PlaceLooped(one + "set g = a[1]\n", "set w = w + Held(a[i]) + B(a[i] == g) + \";\"\ncall Wait(0.1)\n"),
       "nonef;2t;nonef;\n", waits, true},
      {"swapped answers", PlaceLooped("", "set w = w + I2S(Raw(i + 256)) + \" \" + I2S(RawAbove(i * 16777216)) + \";\"\n"),
       "65536 0;16842752 1;33619968 2;\n", every, true},
      {"in a function's loop",
       kType + jass_modes::Main(kGlobals, "set a[3] = Location()\ncall Show()\ncall Show()\ncall Print(w)\n",
                                kNatives + kPlaceNatives + kPlaceFunctions +
                                    jass_modes::Once("Show", "set w = w + Held(a[3]) + B(a[3] != null) + B(a[2] == "
                                                             "null) + I2S(Raw(1)) + \";\"\n")),
       "1tt16777216;1tt16777216;\n", every, true},
  };
  for (const Read &c : cases) Expect(c);
}

// Functions of handle parameters: Pair shows what its natives see of both
// and how they compare; Down holds l at each of n levels; Twice hands l on
// to Pair; Broken fails once it holds l; Typed takes any handle; Alone
// returns a native's answer. after shows g's holders once main is done.
const std::string kParameterFunctions =
    "function Pair takes location x, location y returns string\n"
    "return Held(x) + \"/\" + Held(y) + B(x == y) + B(x == null) + B(y != g)\nendfunction\n"
    "function Down takes location l, integer n returns string\nif n == 0 then\nreturn Held(l)\nendif\n"
    "return Down(l, n - 1)\nendfunction\n"
    "function Twice takes location l returns string\nreturn Pair(l, l)\nendfunction\n"
    "function Broken takes location l, integer n returns integer\nreturn 1 / n\nendfunction\n"
    "function Typed takes handle x returns string\nreturn Held(x) + B(x == g)\nendfunction\n"
    "function Alone takes location l returns string\nreturn Held(l)\nendfunction\n"
    "function after takes nothing returns nothing\ncall Print(Held(g))\nendfunction\n";

TEST(JassHandlePlaces, HandleParametersHoldTheirCopiesAsTheTreeHoldsThem) {
  const std::vector<jass_modes::Way> every = jass_modes::kEveryWay;
  const std::string one = "set a[1] = Location()\nset g = a[1]\n";
  auto looped = [&](const std::string &before, const std::string &pass) {
    return PlaceLooped(before, pass, kParameterFunctions);
  };
  const Read cases[] = {
      {"elements, globals and locals passed",
       looped(one, "set w = w + Pair(a[i], g) + \",\" + Pair(l, a[1]) + \";\"\n"),
       "none/4ftf,3/4fff;6/6tff,3/4fff;none/4ftf,3/4fff;\n2\n", every, true},
      // A function returning a native's answer may return after a wait:
      // its callers call it as after one.
      {"returning a native's answer", looped(one, "set w = w + Alone(a[i]) + Alone(l) + \";\"\n"),
       "none3;43;none3;\n2\n", every, true},
      {"held at every level", looped(one, "set w = w + Down(l, i) + Down(a[i], 2) + \";\"\n"),
       "3none;58;7none;\n2\n", every, true},
      {"handed on", looped(one, "set w = w + Twice(a[i]) + \";\"\n"), "none/nonettt;8/8tff;none/nonettt;\n2\n", every,
       true},
      {"given the parameter's type", looped(one, "set w = w + Typed(a[i]) + Typed(null) + \";\"\n"),
       "nonefnonef;4tnonef;nonefnonef;\n2\n", every, true},
      {"removed before the call",
       looped(one, "if i == 1 then\ncall RemoveLocation(g)\nendif\nset w = w + Pair(g, a[1]) + \";\"\n"),
       "6/6tff;6 invalid/6 invalidtff;6 invalid/6 invalidtff;\n2 invalid\n", every, true},
      // What the call held goes with the error that ends it.
      {"failing inside", looped(one, "set w = w + I2S(Broken(a[1], 1 - i)) + Held(g) + \";\"\n"),
       "error: integer division by zero\n2\n", every, true},
      {"as a thread's call statement", looped(one, "call Broken(l, 1)\nset w = w + Held(g) + \";\"\n"),
       "2;2;2;\n2\n", every, true},
  };
  for (const Read &c : cases) Expect(c);
}

}  // namespace
