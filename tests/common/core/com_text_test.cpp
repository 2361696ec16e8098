// Peer text made safe for a terminal: which bytes and characters stay, in
// place and through a cleaned stream however its writes cut the text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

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

// What a cleaned stream over a pipe lets through, written in the pieces
// given (one fputc a byte, then whole fputs calls).
std::string ThroughCleanStream(const std::vector<std::string> &pieces, bool byte_by_byte, int buffering) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  FILE *stream = Com_OpenCleanStream(fds[1], buffering);
  if (!stream) return "no stream";
  for (const std::string &piece : pieces) {
    if (byte_by_byte)
      for (char c : piece) fputc(c, stream);
    else
      fputs(piece.c_str(), stream);
  }
  fclose(stream);
  close(fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof(buffer))) > 0;) out.append(buffer, static_cast<size_t>(got));
  close(fds[0]);
  return out;
}

TEST(CleanStream, KeepsLinesAndTabsAndBlanksTheRestAcrossWrites) {
  const std::vector<std::string> pieces = {"map \x1b]0;title\x07 \xc3", "\xa9t\xc3\xa9\tok\n",
                                           "\xe2\x80", "\xae" "evil\r\n", "a\xc2\x9b" "31m\x7f\n", "cut\xe2\x82"};
  const std::string want = "map  ]0;title  \xc3\xa9t\xc3\xa9\tok\n evil \na 31m \ncut ";
  for (int buffering : {_IONBF, _IOLBF}) {
    EXPECT_EQ(ThroughCleanStream(pieces, true, buffering), want) << buffering;
    EXPECT_EQ(ThroughCleanStream(pieces, false, buffering), want) << buffering;
  }
  std::string long_text(10000, 'x');
  long_text[4095] = '\xc3';  // a character across the stream's own pieces
  long_text[4096] = '\xa9';
  EXPECT_EQ(ThroughCleanStream({long_text}, false, _IONBF), long_text);
}

}  // namespace
