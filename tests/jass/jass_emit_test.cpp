// The declaration listing: exact text of its four sections for a small
// script, and what happens when a section fills up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "jass/jass_test_host.h"

namespace {

const uint32_t kSection = 1048576;

struct Listing {
  std::string text[4];
  bool ok = false;
};

Listing Compile(const std::string &script) {
  jass_test::InstallHost();
  bool error = true;
  jass_token_t *tokens = jass_test::Parse(script, &error);
  EXPECT_FALSE(error);
  Listing listing;
  const char *text = VM_Compile(tokens);
  listing.ok = text != nullptr;
  if (text)
    for (int i = 0; i < 4; i++) listing.text[i] = std::string(text + i * kSection, strnlen(text + i * kSection, kSection));
  JASS_FreeTokens(tokens);
  return listing;
}

TEST(JassEmit, SectionsOfASmallScript) {
  Listing l = Compile(
      "type agent extends handle\ntype unit extends agent\n"
      "globals\ninteger x = 5\ninteger y = Add(1, 2 * 3)\nreal r = 1.5\nboolean b = true\nboolean n = false\n"
      "string s = \"text\"\ninteger h = $10\ninteger c = 'hfoo'\nunit u\nunit v = null\nendglobals\n"
      "native Add takes integer a, integer b returns integer\n"
      "function f takes nothing returns nothing\ncall Add(1, 2)\nendfunction\n");
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.text[0],
            "_agent:\n\t.quad _handle\n\t.quad 0\n\t.asciz \"agent\"\n"
            "_unit:\n\t.quad _agent\n\t.quad 0\n\t.asciz \"unit\"\n"
            "\t.globl _x\n\t.globl _y\n\t.globl _r\n\t.globl _b\n\t.globl _n\n\t.globl _s\n\t.globl _h\n\t.globl _c\n"
            "\t.globl _u\n\t.globl _v\n"
            "\t.native Add\n\t.globl f\n");
  std::string records;
  for (const char *g : {"x integer", "y integer", "r real", "b boolean", "n boolean", "s string", "h integer",
                        "c integer", "u unit", "v unit"}) {
    std::string name(g, strchr(g, ' ') - g), type = strchr(g, ' ') + 1;
    records += "_" + name + ":\n\t.quad 0\n\t.quad _" + type + "\n";
  }
  EXPECT_EQ(l.text[1], records);
  EXPECT_EQ(l.text[2], "") << "the scratch section is given back after every initialiser";
  EXPECT_EQ(l.text[3],
            "\tpushi 5\n\tstr _x\n"
            "\tpushi 1\n\tpushi 2\n\tpushi 3\n\tbl ___mul, 2\n\tbl _Add, 2\n\tstr _y\n"
            "\tpushf 1.500000\n\tstr _r\n\tpushb 1\n\tstr _b\n\tpushb 0\n\tstr _n\n\tstr _s\n"
            "\tpushi 0\n\tstr _h\n\tstr _c\n\tstr _v\n");
  Listing empty = Compile("");
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.text[0], "");
  EXPECT_EQ(empty.text[3], "") << "a second listing replaces the first";
}

TEST(JassEmit, AFullSectionEndsTheListingWithAFailure) {
  std::string script = "globals\n";
  const std::string long_name(80, 'g');
  for (int i = 0; i < 16000; i++) script += "integer " + long_name + std::to_string(i) + " = " + std::to_string(i) + "\n";
  script += "endglobals\n";
  jass_test::InstallHost();
  bool error = true;
  jass_token_t *tokens = jass_test::Parse(script, &error);
  ASSERT_FALSE(error);
  EXPECT_EQ(VM_Compile(tokens), nullptr);
  JASS_FreeTokens(tokens);

  // A host's own section: a line that does not fit is not written at all,
  // and the text stays terminated.
  char data[16];
  memset(data, 'x', sizeof(data));
  data[0] = 0;
  vm_buffer_t section = {data, 0, sizeof(data)};
  VM_Write(&section, "%s", "0123456789");
  EXPECT_EQ(section.writecount, 11u);
  EXPECT_STREQ(data, "0123456789\n");
  VM_Write(&section, "%s", "abcd");
  EXPECT_EQ(section.writecount, 11u);
  EXPECT_STREQ(data, "0123456789\n");
  VM_Write(&section, "%s", "abc");
  EXPECT_EQ(section.writecount, 15u);
  EXPECT_STREQ(data, "0123456789\nabc\n");
  VM_Write(&section, "%s", "");
  EXPECT_EQ(section.writecount, 15u);
  section.writecount = 99;  // a count past its section
  VM_Write(&section, "%s", "z");
  EXPECT_EQ(section.writecount, 99u);
}

}  // namespace
