// Short arrays of strings, which take a table while every search of their
// list is free: the same values, work and saves in every evaluator, and the
// list alone again, in its order, before a search of it would cost work.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jass/modes/jass_modes.h"
#include "jdo_internal.h"

namespace {

using jass_modes::CALLED;
using jass_modes::Main;
using jass_modes::Once;

const char kGlobals[] = "string array s\ninteger k = 0\ninteger n = 0\nstring seen = \"\"\n";
// Join(m): s[0 .. m - 1] and two indexes never set, joined into seen.
// Count(w): how many of s[0 .. 19] equal w, into n (one never set reads
// as "").
const std::string kFunctions =
    std::string("function Join takes integer m returns nothing\nlocal integer i = 0\nset seen = \"\"\nloop\n"
                "exitwhen i >= m\nset seen = seen + s[i] + \",\"\nset i = i + 1\nendloop\n"
                "set seen = seen + s[m] + s[m + 40] + \"|\"\nendfunction\n"
                "function Count takes string w returns nothing\nlocal integer i = 0\nset n = 0\nloop\n"
                "exitwhen i >= 20\nif s[i] == w then\nset n = n + 1\nendif\nset i = i + 1\nendloop\nendfunction\n") +
    Once("Grow", "loop\nexitwhen k >= 18\nset s[k] = I2S(k * 7)\nset k = k + 1\nendloop\n");

TEST(JassShortTextArrays, ValuesAndSavesAgreeEverywhereAsTheListGrowsPastItsTable) {
  jass_modes::ExpectEverywhere({
      {"filled one by one past the table, read at each length",
       Main(kGlobals,
            "loop\nexitwhen k >= 18\nset s[17 - k] = I2S(k)\nset k = k + 1\ncall Join(18)\ncall Print(seen)\n"
            "endloop\n",
            kFunctions),
       [] {
         std::string out;
         for (int k = 1; k <= 18; k++) {
           std::string line;
           for (int i = 0; i < 18; i++) line += (17 - i < k ? std::to_string(17 - i) : "") + ",";
           out += line + "|\n";
         }
         return out;
       }(),
       jass_modes::kEveryWay},
      {"overwritten, given null and compared, across waits",
       Main(kGlobals,
            "set s[3] = \"a\"\nset s[1] = \"b\"\nset s[8] = \"a\"\nset s[5] = \"c\"\ncall Wait(0.1)\n"
            "set s[1] = null\nset s[8] = \"b\" + \"\"\ncall Count(\"a\")\ncall Print(n, s[1] == null, s[8])\n"
            "call Wait(0.1)\ncall Grow()\nset s[3] = \"a\"\ncall Count(\"a\")\ncall Join(5)\ncall Print(n, seen)\n"
            "call Count(\"\")\ncall Print(n)\n",
            kFunctions),
       "1 true b\n1 0,7,14,a,28,35|\n2\n",
       jass_modes::kEveryWay},
      {"a local array made afresh by each call",
       Main(kGlobals,
            "loop\nexitwhen k >= 30\nset seen = Local(k)\nset k = k + 1\nendloop\ncall Print(seen)\n",
            "function Local takes integer m returns string\nlocal string array t\nlocal integer i = 0\n"
            "local string r = \"\"\nloop\nexitwhen i >= m - (m / 20) * 20\nset t[i * 3] = I2S(i)\n"
            "set r = t[i * 3] + t[i * 3 + 1] + r\nset i = i + 1\nendloop\nreturn r\nendfunction\n"),
       "876543210\n"},
  });
}

// Short string arrays growing past their table in a loop the work limit
// ends: every evaluator stops at the pass the list alone makes it stop at.
TEST(JassShortTextArrays, TheWorkLimitStrikesWhereTheListAloneWouldHaveIt) {
  std::string grown =
      Main("integer k = 0\ninteger total = 0\n",
           "loop\nset total = total + Grow(k - (k / 7) * 7 + 12)\nset k = k + 1\nendloop\n",
           "function Grow takes integer m returns integer\nlocal string array g\nlocal integer i = 0\n"
           "local integer sum = 0\nloop\nexitwhen i >= m\nset g[i * 3] = \"ab\"\n"
           "set sum = sum + StringLength(g[i * 3 + 1] + g[i * 3] + g[0])\nset i = i + 1\nendloop\nreturn sum\n"
           "endfunction\n"
           "function after takes nothing returns nothing\ncall Print(k, total)\nendfunction\n");
  jass_modes::ExpectEverywhere({
      {"called to the work limit", grown, "error: script ran too long in Grow; thread ended\n39106 2346336\n", {CALLED}},
  });
}

// Driven directly: strings made as records of an array, newest first.
struct Texts {
  jass_value_t array{};
  std::vector<int32_t> made;
  Texts() {
    array.type = &jass_types[JT_STRING];
    array.array = JASS_ARRAY_INDEXED;
  }
  ~Texts() { jass_setnull(&array); }
  void Set(int32_t index) {
    jass_element_t *e = jass_makeelement(nullptr, &array, index);
    ASSERT_NE(e, nullptr);
    jass_setnull(&e->value);
    std::string text = std::to_string(index);
    e->value.data = jass_newstring(nullptr, text.c_str(), (uint32_t)text.size());
    made.push_back(index);
  }
  std::string At(int32_t index) {
    jass_element_t *e = jass_findelement(nullptr, &array, index);
    return e && e->value.data ? (const char *)e->value.data : "none";
  }
  std::vector<int32_t> Listed() const {
    std::vector<int32_t> out;
    for (const jass_element_t *e = array.elements; e; e = e->next) out.push_back(e->index);
    return out;
  }
};

TEST(JassShortTextArrays, ATableWhileSearchesAreFreeAndTheListAgainBeforeTheyCost) {
  jass_modes::Run("function main takes nothing returns nothing\nendfunction\n", 0, CALLED);  // the counting host
  jass_modes::live_blocks = 0;
  {
    Texts t;
    for (int32_t index : {7, 300, 2}) t.Set(index);
    EXPECT_EQ(t.array.elementindex, nullptr) << "a list of three took a table";
    t.Set(90);
    ASSERT_NE(t.array.elementindex, nullptr) << "a list of four took none";
    for (int32_t index = 100; index < 111; index++) t.Set(index);
    t.Set(7);  // overwritten: no element more
    t.made.pop_back();
    ASSERT_NE(t.array.elementindex, nullptr) << "fifteen elements: every search of the list is still free";
    uint64_t steps = jass_element_steps;
    for (int32_t index : t.made) EXPECT_EQ(t.At(index), std::to_string(index));
    EXPECT_EQ(t.At(5), "none");
    EXPECT_EQ(t.At(262144), "none");
    jass_element_t *found = nullptr;
    EXPECT_TRUE(jass_peekelement(&t.array, 2, &found));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->index, 2);
    EXPECT_EQ(jass_element_steps, steps) << "searches walked the list";
    EXPECT_EQ(t.Listed(), std::vector<int32_t>(t.made.rbegin(), t.made.rend()));
    // The sixteenth element: the list alone, as it would have been.
    t.Set(111);
    EXPECT_EQ(t.array.elementindex, nullptr) << "a table its list would not have had yet";
    EXPECT_EQ(t.Listed(), std::vector<int32_t>(t.made.rbegin(), t.made.rend()));
    jass_state_t *state = jass_newstate();
    ASSERT_NE(state, nullptr);
    uint64_t work = jass_getroot(state)->work;
    EXPECT_EQ(jass_findelement(state, &t.array, 2)->index, 2);
    EXPECT_EQ(jass_getroot(state)->work, work) << "a search of fifteen past elements charged";
    EXPECT_EQ(jass_findelement(state, &t.array, 112), nullptr);
    EXPECT_EQ(jass_getroot(state)->work, work + 1) << "the search of sixteen elements is the list's";
    EXPECT_NE(t.array.elementindex, nullptr);
    EXPECT_EQ(t.At(300), "300");
    jass_close(state);
    // Removed below four and grown again: still the right elements.
    Texts u;
    for (int32_t index : {1, 2, 3, 4, 5}) u.Set(index);
    ASSERT_NE(u.array.elementindex, nullptr);
    jass_removeelement(&u.array, jass_findelement(nullptr, &u.array, 3));
    jass_removeelement(&u.array, jass_findelement(nullptr, &u.array, 1));
    EXPECT_EQ(u.At(3), "none");
    EXPECT_EQ(u.At(5), "5");
    EXPECT_EQ(u.Listed(), (std::vector<int32_t>{5, 4, 2}));
  }
  jass_release_small_blocks();  // the strings' kept blocks
  EXPECT_EQ(jass_modes::live_blocks, 0u) << "blocks left after the arrays were released";
}

}  // namespace
