// Peer text made safe for a terminal: which bytes and characters stay.
#include <gtest/gtest.h>

#include <string>

#include "common/core/com.h"

namespace {

struct CleanCase {
  const char *name;
  std::string in, out;
};

class CleanText : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanText, KeepsPrintableTextAndBlanksControls) {
  std::string text = GetParam().in;
  Com_CleanText(text.data());
  EXPECT_EQ(std::string(text.c_str()), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CleanText,
    ::testing::Values(
        CleanCase{"plain", "gg all", "gg all"},
        CleanCase{"c0_and_del", "a\x1b[2Jb\x07\x7f", "a [2Jb  "},
        CleanCase{"utf8_kept", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        CleanCase{"c1_csi_encoded", "a\xc2\x9b" "31mb", "a 31mb"},
        CleanCase{"c1_nel", "a\xc2\x85z", "a z"},
        CleanCase{"raw_csi_byte", "a\x9b" "31mb", "a 31mb"},
        CleanCase{"bidi_override", "x\xe2\x80\xaeyz", "x yz"},
        CleanCase{"bidi_embedding", "\xe2\x80\xaa" "a", " a"},
        CleanCase{"bidi_isolates", "\xe2\x81\xa6" "a\xe2\x81\xa9", " a "},
        CleanCase{"overlong_slash", "\xc0\xaf", "  "},
        CleanCase{"surrogate", "\xed\xa0\x80", "   "},
        CleanCase{"cut_sequence", "ab\xe2\x82", "ab  "},
        CleanCase{"above_unicode", "\xf4\x90\x80\x80", "    "}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
