// The command buffer's line scanner, the tokenizer, wait and the defer
// buffer, driven through the same calls the engine makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "support/core_init.h"

namespace {

std::vector<std::string> executed;

void Record_f() {
  std::string line;
  for (int i = 0; i < Cmd_Argc(); i++) line += (i ? "|" : "") + std::string(Cmd_Argv(i));
  executed.push_back(line);
}

class CommandBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    gvn_test::InitCore();
    if (!Cmd_Exists("rec")) Cmd_AddCommand("rec", Record_f);
    executed.clear();
    Cbuf_Execute();  // leave nothing from an earlier test
    while (Cbuf_Pending()) Cbuf_Execute();
    if (Cbuf_DeferredBytes()) {
      testing::internal::CaptureStderr();
      Cbuf_ClearDefer();
      testing::internal::GetCapturedStderr();
    }
    executed.clear();
  }
  std::vector<std::string> RunText(const std::string &text) {
    executed.clear();
    EXPECT_TRUE(Cbuf_AddText(text.c_str()));
    Cbuf_Execute();
    return executed;
  }
};

struct ScanCase {
  const char *text;
  std::vector<std::string> lines;  // what the "rec" command saw, tokens joined by '|'
};

TEST_F(CommandBuffer, LinesSplitAsTheScannerSays) {
  const ScanCase cases[] = {
      {"rec a;rec b\n", {"rec|a", "rec|b"}},
      {"rec \"a;b\" c\n", {"rec|a;b|c"}},
      {"rec a // comment; rec b\nrec c\n", {"rec|a", "rec|c"}},
      {"rec \"x // y\" z\n", {"rec|x // y|z"}},
      // Inside quotes a backslash protects the next character: the escaped
      // quote does not close the string, so the ';' stays in the token.
      {"rec \"a\\\";rec b;\\\"\"\n", {"rec|a\";rec b;\""}},
      {"rec \"trailing\\\\\";rec next\n", {"rec|trailing\\", "rec|next"}},
      {"rec \"unterminated;still one line\n", {"rec|unterminated;still one line"}},
      {"rec \"\" end\n", {"rec||end"}},
      {"rec a\\b \"c\\d\"\n", {"rec|a\\b|c\\d"}},
      {"rec last", {"rec|last"}},
      {"  \n\n;;rec x\n", {"rec|x"}},
  };
  for (const ScanCase &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RunText(c.text), c.lines);
  }
}

TEST_F(CommandBuffer, LineOf1023BytesRunsAnd1024IsDropped) {
  std::string ok = "rec " + std::string(1019, 'a');
  ASSERT_EQ(ok.size(), 1023u);
  EXPECT_EQ(RunText(ok + "\n").size(), 1u);

  std::string too_long = "rec " + std::string(1020, 'b');
  testing::internal::CaptureStderr();
  auto lines = RunText(too_long + "\nrec after\n");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines, std::vector<std::string>{"rec|after"});
  EXPECT_NE(err.find("Cbuf_Execute: a line of 1024 bytes, more than 1023, not run: rec bbbb"), std::string::npos) << err;
}

TEST_F(CommandBuffer, SeventyTokensRunWithTheFirst64) {
  std::string line = "rec";
  for (int i = 1; i < 70; i++) line += " t" + std::to_string(i);
  RunText(line + "\n");
  ASSERT_EQ(executed.size(), 1u);
  Cmd_TokenizeString(line.c_str());
  EXPECT_EQ(Cmd_Argc(), 64);
  EXPECT_STREQ(Cmd_Argv(63), "t63");
  EXPECT_STREQ(Cmd_Argv(64), "");
}

TEST_F(CommandBuffer, LongTokenIsCutAndTheRestStartsTheNextToken) {
  std::string quoted = "rec \"" + std::string(1030, 'q') + "\"";
  Cmd_TokenizeString(quoted.c_str());
  ASSERT_EQ(Cmd_Argc(), 3);
  EXPECT_EQ(std::string(Cmd_Argv(1)).size(), 1023u);
  EXPECT_EQ(std::string(Cmd_Argv(2)), std::string(7, 'q'));
}

TEST_F(CommandBuffer, ArgsFromJoinsWithSingleSpaces) {
  Cmd_TokenizeString("cmd   one \"two three\"\tfour");
  EXPECT_STREQ(Cmd_ArgsFrom(1), "one two three four");
  EXPECT_STREQ(Cmd_ArgsFrom(4), "");
}

TEST_F(CommandBuffer, WaitDelaysTheRestByFrames) {
  Cbuf_AddText("rec a;wait;rec b;wait 3;rec c\n");
  Cbuf_Execute();
  EXPECT_EQ(executed, (std::vector<std::string>{"rec|a"}));
  Cbuf_Execute();
  EXPECT_EQ(executed.back(), "rec|b");
  Cbuf_Execute();
  Cbuf_Execute();
  EXPECT_EQ(executed.size(), 2u);
  Cbuf_Execute();
  EXPECT_EQ(executed.back(), "rec|c");
}

TEST_F(CommandBuffer, WaitAsTheLastLineIsForgotten) {
  Cbuf_AddText("rec a;wait 5\n");
  Cbuf_Execute();
  EXPECT_EQ(Cbuf_WaitCount(), 0);
  Cbuf_AddText("rec b\n");
  Cbuf_Execute();
  EXPECT_EQ(executed, (std::vector<std::string>{"rec|a", "rec|b"}));
}

TEST_F(CommandBuffer, WaitWithNoNumberWaitsOne) {
  testing::internal::CaptureStderr();
  Cbuf_AddText("wait soon;rec a\n");
  Cbuf_Execute();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("wait: soon is no number of frames; waiting one"),
            std::string::npos);
  EXPECT_TRUE(executed.empty());
  Cbuf_Execute();
  EXPECT_EQ(executed.size(), 1u);
}

TEST_F(CommandBuffer, DeferredTextRunsAfterInsertAndASecondDeferDiscardsTheFirst) {
  Cbuf_AddText("rec first\n");
  Cbuf_CopyToDefer();
  Cbuf_Execute();
  EXPECT_TRUE(executed.empty());
  Cbuf_AddText("rec second\n");
  testing::internal::CaptureStderr();
  Cbuf_CopyToDefer();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Cbuf_ClearDefer: discarded 10 bytes for canceled loading"),
            std::string::npos);
  Cbuf_AddText("rec now\n");
  Cbuf_InsertFromDefer();
  Cbuf_Execute();
  EXPECT_EQ(executed, (std::vector<std::string>{"rec|second", "rec|now"}));
}

TEST_F(CommandBuffer, OverflowRefusesTheWholeText) {
  std::string big(CMD_BUFFER_SIZE, 'x');
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Cbuf_AddText(big.c_str()));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Cbuf_AddText: overflow: 131072 bytes, 131072 free"),
            std::string::npos);
  EXPECT_EQ(Cbuf_Pending(), 0u);
  std::string fits = "//" + std::string(CMD_BUFFER_SIZE - 3, 'c');
  EXPECT_TRUE(Cbuf_AddText(fits.c_str()));
  testing::internal::CaptureStderr();
  Cbuf_Execute();  // one over-long line, dropped
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Cbuf_Pending(), 0u);
}

// A text larger than the free room waits in whole lines behind what the
// buffer holds; what comes later, and what a map load defers, keep their
// places around it.
TEST_F(CommandBuffer, LongTextWaitsInLinesAndKeepsItsPlace) {
  std::string big;
  for (int i = 0; i < 3000; i++) big += "rec " + std::to_string(i) + " " + std::string(80, 'b') + "\n";
  ASSERT_GT(big.size(), 2 * CMD_BUFFER_SIZE);
  EXPECT_TRUE(Cbuf_AddText("rec before\n"));
  EXPECT_TRUE(Cbuf_AddLongText(big.c_str()));
  EXPECT_EQ(Cbuf_FreeRoom(), 0u) << "nothing goes in between";
  EXPECT_TRUE(Cbuf_AddText("rec after\n"));
  Cbuf_CopyToDefer();  // a map load starts
  EXPECT_TRUE(Cbuf_AddText("rec loading\n"));
  Cbuf_Execute();
  EXPECT_EQ(executed, (std::vector<std::string>{"rec|loading"}));
  executed.clear();
  Cbuf_InsertFromDefer();
  Cbuf_Execute();
  ASSERT_EQ(executed.size(), 3002u);
  EXPECT_EQ(executed[0], "rec|before");
  for (int i = 0; i < 3000; i += 999) EXPECT_EQ(executed[1 + i], "rec|" + std::to_string(i) + "|" + std::string(80, 'b'));
  EXPECT_EQ(executed[3001], "rec|after");
  EXPECT_GT(Cbuf_FreeRoom(), 0u);
}

TEST_F(CommandBuffer, InsertTextGoesInFront) {
  Cbuf_AddText("rec later\n");
  Cbuf_InsertText("rec sooner");
  Cbuf_Execute();
  EXPECT_EQ(executed, (std::vector<std::string>{"rec|sooner", "rec|later"}));
}

TEST_F(CommandBuffer, CompletionFindsTheCommonPrefixWithoutCase) {
  Cmd_AddCommand("gvn_complete_alpha", Record_f);
  Cmd_AddCommand("GVN_COMPLETE_ALPINE", Record_f);
  char buffer[64];
  EXPECT_EQ(Cmd_CompleteCommand("gvn_comp", buffer, sizeof(buffer), false), 2);
  EXPECT_STREQ(buffer, "GVN_COMPLETE_ALP");
  EXPECT_EQ(Cmd_CompleteCommand("nothing_like_it", buffer, sizeof(buffer), false), 0);
  EXPECT_STREQ(buffer, "");
  Cmd_RemoveCommand("gvn_complete_alpha");
  Cmd_RemoveCommand("GVN_COMPLETE_ALPINE");
}

TEST_F(CommandBuffer, DuplicateCommandKeepsTheFirst) {
  testing::internal::CaptureStderr();
  Cmd_AddCommand("rec", nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Cmd_AddCommand: rec already defined"), std::string::npos);
  RunText("rec still\n");
  EXPECT_EQ(executed.size(), 1u);
}

}  // namespace
