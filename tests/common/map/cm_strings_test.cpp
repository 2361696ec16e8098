// war3map.wts: string blocks, their numbers and the joining of their lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/map/cm.h"

namespace {

struct Parsed {
  map_info_t info{};
  ~Parsed() { CM_FreeMapInfo(&info); }
  explicit Parsed(const std::string &text) { CM_ParseStrings(text.c_str(), &info); }
  // {number, text} in file order.
  std::vector<std::pair<int, std::string>> List() const {
    std::vector<std::pair<int, std::string>> out;
    for (const map_trigger_string_t *n = info.trigger_strings; n; n = n->next) out.insert(out.begin(), {n->number, n->text});
    return out;
  }
};

using List = std::vector<std::pair<int, std::string>>;

TEST(TriggerStrings, BlocksAndLines) {
  struct Case {
    const char *name;
    std::string text;
    List expected;
  } cases[] = {
      {"two lines joined, leading blanks kept, trailing dropped",
       "STRING 1\n{\nFirst line\n  second \n}\n",
       {{1, "First line  second"}}},
      {"carriage returns and runs of line ends", "STRING 7\r\n\r\n{\r\nText\r\n\r\n}\r\n", {{7, "Text"}}},
      {"indented markers", "  STRING 3\n\t{\nA\n   }\n", {{3, "A"}}},
      {"a block left open at the end is kept", "STRING 4\n{\nopen", {{4, "open"}}},
      {"a pending string without a block is dropped", "STRING 5\nno block\nSTRING 6\n{\nkept\n}\n", {{6, "kept"}}},
      {"a later STRING line replaces a pending one", "STRING 8\nSTRING 9\n{\nnine\n}\n", {{9, "nine"}}},
      {"a number that does not parse is 0", "STRING x\n{\nzero\n}\n", {{0, "zero"}}},
      {"negative and huge numbers", "STRING -2\n{\na\n}\nSTRING 99999999999\n{\nb\n}\n",
       {{-2, "a"}, {2147483647, "b"}}},
      {"an opening brace without a pending string is ignored", "{\nstray\n}\nSTRING 1\n{\nx\n}\n", {{1, "x"}}},
      {"lines of blanks inside a block add nothing", "STRING 2\n{\nA\n   \nB\n}\n", {{2, "AB"}}},
      {"STRING needs its space", "STRINGS 1\n{\nx\n}\n", {}},
      {"a brace line inside a block is text", "STRING 1\n{\n{\n}\n", {{1, "{"}}},
      {"order is file order", "STRING 1\n{\na\n}\nSTRING 2\n{\nb\n}\n", {{1, "a"}, {2, "b"}}},
      {"empty block", "STRING 1\n{\n}\n", {{1, ""}}},
      {"empty text", "", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p(c.text);
    EXPECT_EQ(p.List(), c.expected);
  }
}

TEST(TriggerStrings, LongLinesAndTextsAreCut) {
  std::string line(1500, 'a');
  line[1022] = 'b';
  line[1023] = 'c';  // the first character beyond the line's limit
  Parsed one("STRING 1\n{\n" + line + "\n}\n");
  ASSERT_EQ(one.List().size(), 1u);
  std::string text = one.List()[0].second;
  EXPECT_EQ(text.size(), 1023u);
  EXPECT_EQ(text.back(), 'b');

  std::string many = "STRING 2\n{\n";
  for (int i = 0; i < 30; i++) many += std::string(50, static_cast<char>('A' + i % 26)) + "\n";
  Parsed two(many + "}\n");
  EXPECT_EQ(two.List()[0].second.size(), 1023u);

  // A long line outside a block does not become a second line.
  Parsed three("STRING 3\n" + std::string(1023, ' ') + "{\n{\nx\n}\n");
  EXPECT_EQ(three.List(), (List{{3, "x"}}));
}

TEST(TriggerStrings, LookupByNumberFindsTheLastDefinition) {
  Parsed p("STRING 1\n{\nold\n}\nSTRING 1\n{\nnew\n}\n");
  EXPECT_STREQ(CM_TriggerString(&p.info, 1), "new");
  EXPECT_EQ(CM_TriggerString(&p.info, 2), nullptr);
}

// A map's texts as a player reads them: a reference to a trigger string
// becomes its text; anything else, a reference to no string among them.
TEST(TriggerStrings, MapTextsReadThroughTheirReferences) {
  Parsed p("STRING 1\n{\nGorvane Demo\n}\nSTRING 12\n{\nAuthor\n}\n");
  struct Case {
    const char *text, *shown;
  } cases[] = {
      {"TRIGSTR_001", "Gorvane Demo"}, {"TRIGSTR_1", "Gorvane Demo"},   {"TRIGSTR_012", "Author"},
      {"TRIGSTR_002", "TRIGSTR_002"},  {"TRIGSTR_", "TRIGSTR_"},         {"TRIGSTR_1x", "TRIGSTR_1x"},
      {"TRIGSTR_-1", "TRIGSTR_-1"},    {"TRIGSTR_99999999999", "TRIGSTR_99999999999"},
      {"trigstr_001", "trigstr_001"},  {"A map", "A map"},               {"", ""},
  };
  for (const Case &c : cases) EXPECT_STREQ(CM_InfoText(&p.info, c.text), c.shown) << c.text;
  EXPECT_EQ(CM_InfoText(&p.info, nullptr), nullptr);
}

}  // namespace
