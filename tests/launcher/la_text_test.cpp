// Copies and formats into the launcher's fixed buffers end on whole
// characters.
#include <gtest/gtest.h>

#include <string>

#include "launcher/la_text.h"

namespace {

TEST(LauncherText, CutsFallBetweenCharacters) {
  struct {
    std::string text;
    size_t size;
    std::string expected;
  } cases[] = {
      {"plain", 4, "pla"},
      {"plain", 6, "plain"},
      {"caf\xc3\xa9", 5, "caf"},           // é would need two more bytes
      {"caf\xc3\xa9", 6, "caf\xc3\xa9"},
      {"\xe2\x82\xac\xe2\x82\xac", 6, "\xe2\x82\xac"},  // € is three bytes
      {"\xf0\x9f\x8e\xae!", 4, ""},        // a four-byte character that does not fit
      {"\xf0\x9f\x8e\xae!", 5, "\xf0\x9f\x8e\xae"},
      {"\x80\x80\x80\x80\x80", 3, "\x80\x80"},  // not UTF-8: cut where it must
      {"", 1, ""},
  };
  for (const auto &c : cases) {
    char buffer[16];
    LA_CopyText(buffer, c.size, c.text.c_str());
    EXPECT_EQ(std::string(buffer), c.expected) << c.text << " in " << c.size;
    LA_Format(buffer, c.size, "%s", c.text.c_str());
    EXPECT_EQ(std::string(buffer), c.expected) << c.text << " formatted in " << c.size;
  }
  char trimmed[] = "ab\xe2\x82";
  LA_Utf8Trim(trimmed);
  EXPECT_STREQ(trimmed, "ab");
  char whole[] = "ab\xe2\x82\xac";
  LA_Utf8Trim(whole);
  EXPECT_STREQ(whole, "ab\xe2\x82\xac");
  LA_CopyText(nullptr, 0, "x");  // no room: nothing written
}

}  // namespace
