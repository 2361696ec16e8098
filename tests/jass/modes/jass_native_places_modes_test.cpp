// Natives of one, two and three arguments called from flat code at places
// that change from one call to the next, so that each finds the stack as a
// call at another place left it: each sees its frame, its place and the
// count as the tree evaluator gives them, and every block is given back, in
// every evaluator, called, as a thread and through saves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jass/modes/jass_modes.h"

namespace {

const std::string kNatives =
    "native Where takes nothing returns integer\nnative Frame takes nothing returns string\n"
    "native StringLength takes string s returns integer\nnative I2S takes integer i returns string\n"
    "native LiveBlocks takes nothing returns integer\n";

// The statements run in each of three passes of a loop in a function main
// calls, which runs as flat code.
std::string Passes(const std::string &statements) {
  return jass_modes::Main("integer n = 0\nstring t = null\n", "call Run()\ncall Print(n, t, LiveBlocks() < 40)\n",
                          kNatives + "function Run takes nothing returns nothing\nlocal string s = \"ab\"\n"
                                     "local integer i = 0\nloop\nexitwhen i == 3\nset i = i + 1\n" +
                              statements + "endloop\nendfunction\n");
}

// As a thread, main is no call: every place is one lower.
std::string Lowered(const std::string &text) {
  std::string out;
  size_t at = 0;
  for (size_t found; (found = text.find(" at ", at)) != std::string::npos;) {
    size_t digits = found + 4, end = text.find(' ', digits);
    out += text.substr(at, digits - at) + std::to_string(std::stoi(text.substr(digits, end - digits)) - 1);
    at = end;
  }
  return out + text.substr(at);
}

TEST(JassNativePlaces, FewArgumentsSeeTheirPlaceWhereverTheLastCallLeftTheStack) {
  const struct {
    const char *name, *statements, *called;
  } rows[] = {
      {"deeper, then shallower, then deeper again",
       "set n = Where(i) + Where(Where(i + 1, s) * 2, s + \"y\", i) + Where(5, s, 2)\n",
       "Where: code Where 1 at 4 count 2\nWhere: code Where 2 ab at 7 count 3\nWhere: code Where 6 aby 1 at 5 count 4\n"
       "Where: code Where 5 ab 2 at 4 count 4\nWhere: code Where 2 at 4 count 2\nWhere: code Where 3 ab at 7 count 3\n"
       "Where: code Where 8 aby 2 at 5 count 4\nWhere: code Where 5 ab 2 at 4 count 4\nWhere: code Where 3 at 4 count 2\n"
       "Where: code Where 4 ab at 7 count 3\nWhere: code Where 10 aby 3 at 5 count 4\n"
       "Where: code Where 5 ab 2 at 4 count 4\n21 null true\n"},
      {"one place deeper or shallower, and several",
       "set n = Where(i) + (Where(i, s) + (Where(i, i, i) + (1 + Where(7))))\n"
       "set n = n + Where(1 + (2 + (3 + Where(i, 1 + (2 + Where(i, s))))), s)\n",
       "Where: code Where 1 at 3 count 2\nWhere: code Where 1 ab at 5 count 3\nWhere: code Where 1 1 1 at 7 count 4\n"
       "Where: code Where 7 at 10 count 2\nWhere: code Where 1 ab at 17 count 3\nWhere: code Where 1 5 at 11 count 3\n"
       "Where: code Where 8 ab at 4 count 3\nWhere: code Where 2 at 3 count 2\nWhere: code Where 2 ab at 5 count 3\n"
       "Where: code Where 2 2 2 at 7 count 4\nWhere: code Where 7 at 10 count 2\nWhere: code Where 2 ab at 17 count 3\n"
       "Where: code Where 2 6 at 11 count 3\nWhere: code Where 9 ab at 4 count 3\nWhere: code Where 3 at 3 count 2\n"
       "Where: code Where 3 ab at 5 count 3\nWhere: code Where 3 3 3 at 7 count 4\nWhere: code Where 7 at 10 count 2\n"
       "Where: code Where 3 ab at 17 count 3\nWhere: code Where 3 7 at 11 count 3\nWhere: code Where 10 ab at 4 count 3\n"
       "32 null true\n"},
      {"answers of strings and numbers side by side",
       "set t = Frame(i) + Frame(s, Frame(i, i)) + I2S(StringLength(Frame(s, i, s)))\n"
       "set n = n + StringLength(Frame(I2S(Where(i, Frame(s), 2)))) + StringLength(s)\n",
       "Where: code Where 1 Frame: code Frame ab 2 at 8 count 4\nWhere: code Where 2 Frame: code Frame ab 2 at 8 count 4\n"
       "Where: code Where 3 Frame: code Frame ab 2 at 8 count 4\n"
       "63 Frame: code Frame 3Frame: code Frame ab Frame: code Frame 3 325 true\n"},
  };
  std::vector<jass_modes::Case> cases;
  for (const auto &row : rows) {
    cases.push_back({row.name, Passes(row.statements), row.called, {jass_modes::CALLED}});
    cases.push_back({row.name, Passes(row.statements), Lowered(row.called),
                     {jass_modes::THREAD, jass_modes::SAVED_EACH_FRAME, jass_modes::SAVED_ACROSS}});
  }
  jass_modes::ExpectEverywhere(cases);
}

// Many passes of such calls, strings given and answered among them: every
// block they take is given back (a few dozen are the run's own: caches, kept blocks).
TEST(JassNativePlaces, FewArgumentsGiveBackWhatTheyTake) {
  jass_modes::ExpectEverywhere({
      {"strings and numbers",
       jass_modes::Main("integer n = 0\nstring t = null\n", "call Run()\ncall Print(n, t)\n",
                        kNatives + "function Run takes nothing returns nothing\nlocal string s = \"ab\"\n"
                                   "local integer i = 0\nlocal integer before = LiveBlocks()\nloop\nexitwhen i == 200\n"
                                   "set i = i + 1\n"
                                   "set t = Frame(I2S(i)) + Frame(s, Frame(i, s + s)) + I2S(StringLength(Frame(s, i, s)))\n"
                                   "set n = n + StringLength(Frame(I2S(StringLength(Frame(s))), s)) + StringLength(s)\n"
                                   "endloop\ncall Print(LiveBlocks() - before < 40)\nendfunction\n"),
       "true\n5000 Frame: code Frame 200Frame: code Frame ab Frame: code Frame 200 abab27\n", jass_modes::kEveryWay},
  });
}

}  // namespace
