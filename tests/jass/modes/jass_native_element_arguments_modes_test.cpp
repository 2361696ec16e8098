// String elements passed to natives: the native's frame holds the text the
// element held when the tree read it, whatever the script makes of the
// element while the call is made or runs, in every evaluator.
#include <gtest/gtest.h>

#include <string>

#include "jass/modes/jass_modes.h"

using jass_modes::Main;

namespace {

const char kGlobals[] = "string array s\ninteger k = 0\nstring out = \"\"\nstring r\ninteger n\n";
const std::string kFunctions =
    "native Frame takes string a, string b returns string\n"
    "native Again takes string f, integer k returns integer\n"
    "native StringLength takes string s returns integer\n"
    "native SubString takes string s, integer from, integer to returns string\n"
    "native I2S takes integer i returns string\n"
    "native Wait takes real seconds returns nothing\n"
    // Change overwrites and clears elements the calls around it read.
    "function Change takes nothing returns integer\nset s[1] = \"new\" + I2S(k)\nset s[2] = null\n"
    "set s[3] = s[1]\nreturn 1\nendfunction\n"
    "function Named takes nothing returns string\nset s[1] = \"named\" + I2S(k)\nreturn \"b\"\nendfunction\n"
    "function Fill takes nothing returns nothing\nlocal integer i = 0\nloop\nexitwhen i >= 20\n"
    "set s[i] = \"e\" + I2S(i * 11)\nset i = i + 1\nendloop\nendfunction\n";

// Each body runs in a loop of two passes, so that it is prepared and flat
// code from its first call; arrays short and long both.
// What the loop makes of each pass goes into `out`, printed once it ends.
std::string Twice(const std::string &body, const std::string &fill) {
  return Main(kGlobals,
              fill + "loop\nexitwhen k == 2\nset k = k + 1\n" + body + "endloop\ncall Print(out)\n", kFunctions);
}

TEST(JassNativeElementArguments, TheNativeSeesTheElementAsTheTreeReadIt) {
  const std::string few = "set s[1] = \"one\"\nset s[2] = \"two\"\nset s[3] = \"three\"\nset s[4] = \"four\"\n";
  std::vector<jass_modes::Case> cases;
  for (const std::string &fill : {few, std::string("call Fill()\n")}) {
    bool many = fill != few;
    std::string one = many ? "e11" : "one", two = many ? "e22" : "two", four = many ? "e44" : "four";
    cases.push_back({"elements passed as they stand, then changed by a later argument",
                     Twice("set r = Frame(s[1], s[Change() + 1])\nset out = out + r + \"/\" + s[1] + \"/\" + s[3] + \";\"\n"
                           "set r = Frame(s[2], Named())\nset out = out + r + \"/\" + s[1] + \";\"\n",
                           fill),
                     "Frame: code Frame " + one + " null/new1/new1;Frame: code Frame null b/named1;"
                     "Frame: code Frame named1 null/new2/new2;Frame: code Frame null b/named2;\n",
                     jass_modes::kEveryWay});
    cases.push_back({"elements read where nothing after them calls anything, beside a native that changes them",
                     Twice("set n = Again(s[5], StringLength(s[1]))\nset r = Frame(s[3], s[1] + s[4])\n"
                           "set out = out + I2S(n) + \"/\" + r + \"/\" + I2S(StringLength(SubString(s[1], 1, 3) + s[1])) + \";\"\n",
                           fill + "set s[5] = \"Change\"\n"),
                     "103/Frame: code Frame new1 new1" + four + "/6;104/Frame: code Frame new2 new2" +
                         four + "/6;\n",
                     jass_modes::kEveryWay});
    cases.push_back({"elements never set and waits between",
                     Twice("set n = StringLength(s[40])\nset r = Frame(s[41], s[1])\nset out = out + I2S(n) + r + \";\"\n"
                           "call Wait(0.1)\nset out = out + I2S(StringLength(s[2])) + Frame(s[2], s[4]) + \";\"\n",
                           fill),
                     "0Frame: code Frame  " + one + ";3Frame: code Frame " + two + " " + four + ";0Frame: code Frame  " +
                         one + ";3Frame: code Frame " + two + " " + four + ";\n",
                     jass_modes::kEveryWay});
  }
  jass_modes::ExpectEverywhere(cases);
}

}  // namespace
