// Client messages as a peer may send them: opcodes and payloads are
// checked, commands are split safely, and nothing a peer sends stops the
// server.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/api/shared.h"
#include "common/core/com.h"
#include "server/sv_fixture.h"
#include "support/test_support.h"

namespace sv_test {
namespace {

std::string floats(float x, float y) {
  std::string bytes(8, '\0');
  memcpy(&bytes[0], &x, 4);
  memcpy(&bytes[4], &y, 4);
  return bytes;
}

std::string command(const std::string &text) { return std::string(1, static_cast<char>(clc_user_command)) + text + '\0'; }

class ClientMessages : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    StartMap();
    local_ = std::make_unique<Peer>(false);
    SignOn(local_.get());
    game.commands.clear();
    game.inputs.clear();
  }
  void TearDown() override {
    local_.reset();
    ServerTest::TearDown();
  }
  void Send(const std::string &bytes) {
    local_->Raw(bytes);
    Frames(1, 0, {local_.get()});
  }
  std::unique_ptr<Peer> local_;
};

TEST_F(ClientMessages, AZeroByteStopsTheMessage) {
  testing::internal::CaptureStderr();
  Send(std::string(1, '\0') + command("say hidden"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Unknown message 0\n"), std::string::npos);
  EXPECT_TRUE(game.commands.empty());
  Send(std::string(1, '\x63') + command("say hidden"));
  EXPECT_TRUE(game.commands.empty());
  // The next message is read as usual.
  Send(command("say shown"));
  ASSERT_EQ(game.commands.size(), 1u);
  EXPECT_EQ(game.commands[0][1], "shown");
}

// A seated peer that sends the game far more commands than anyone plays
// with is held to its own budget; another player's command still counts.
TEST_F(ClientMessages, APeerFloodingTheGameWithCommandsIsHeldToItsBudget) {
  OpenServerPort();
  Peer remote(true);
  remote.Connect();
  Frames(1, 0, {&remote, local_.get()});
  SignOn(&remote);
  game.commands.clear();
  std::string flood;
  for (int i = 0; i < 1000; i++) flood += command("order flood");
  testing::internal::CaptureStderr();
  remote.Raw(flood);
  local_->Raw(command("order honest"));
  Frames(1, 0, {&remote, local_.get()});
  std::string log = testing::internal::GetCapturedStderr();
  size_t flooded = 0, honest = 0;
  for (const auto &argv : game.commands) (argv[1] == "flood" ? flooded : honest)++;
  EXPECT_GE(flooded, 64u);
  EXPECT_LT(flooded, 200u);  // a burst, and what a hundred a second adds while this runs
  EXPECT_EQ(honest, 1u);
  EXPECT_NE(log.find("sends more commands than anyone plays with; dropped"), std::string::npos) << log;
}

// Past its budget a command for the game is dropped before it is read
// further: of a flood of texts that do not tokenize, only those within the
// burst get as far as the tokenizer's refusal.
TEST_F(ClientMessages, ACommandPastItsBudgetIsDroppedBeforeItIsRead) {
  std::string flood;
  for (int i = 0; i < 300; i++) flood += command("order \"never closed");
  Com_SetRefusalClock(RefusalEachOwnSecond);
  testing::internal::CaptureStderr();
  Send(flood);
  std::string log = testing::internal::GetCapturedStderr();
  Com_SetRefusalClock(nullptr);
  size_t read = gvn_test::CountOf(log, "does not tokenize"), dropped = gvn_test::CountOf(log, "sends more commands");
  EXPECT_GE(read, 64u);
  EXPECT_LT(read, 100u) << log;
  EXPECT_EQ(read + dropped, 300u);
}

// What a player says in the game reaches everyone, so it goes as lobby
// chat does: a burst, then three lines a second, and the sender hears once
// a run that some were not sent.
TEST_F(ClientMessages, ChatInTheGameIsABurstThenAFewLinesASecond) {
  std::string lines;
  for (int i = 0; i < 30; i++) lines += command("say line " + std::to_string(i));
  Send(lines);
  EXPECT_EQ(game.commands.size(), 8u);
  Send(command("say one more"));
  EXPECT_EQ(game.commands.size(), 8u);
  const std::string told = "You are sending lines too fast; some were not sent.";
  size_t heard = 0;
  for (const std::string &line : local_->state().console) heard += line == told;
  EXPECT_EQ(heard, 1u);
  Frames(10, 100, {local_.get()});  // a second: three lines' worth
  Send(lines);
  EXPECT_EQ(game.commands.size(), 11u);
  // Other commands are not chat and are not held back with it.
  Send(command("order after"));
  EXPECT_EQ(game.commands.back()[0], "order");
}

TEST_F(ClientMessages, CameraPositionsMustBeFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (auto [x, y] : {std::pair<float, float>{nan, 1}, {1, inf}, {-inf, 0}}) {
    Com_SetRefusalClock(nullptr);  // each its own line, not held back as a flood
    testing::internal::CaptureStderr();
    Send(std::string(1, static_cast<char>(clc_camera_position)) + floats(x, y) + command("say after"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("invalid camera position"), std::string::npos);
  }
  EXPECT_TRUE(game.inputs.empty());
  EXPECT_TRUE(game.commands.empty());  // the rest of each message was dropped
  Send(std::string(1, static_cast<char>(clc_camera_position)) + floats(128, -256));
  ASSERT_EQ(game.inputs.size(), 1u);
  EXPECT_EQ(game.inputs[0].kind, INPUT_CAMERA_TARGET);
  EXPECT_EQ(game.inputs[0].camera_target.y, -256);
  // A payload cut short is not read as zeros.
  Send(std::string(1, static_cast<char>(clc_camera_position)) + std::string(5, '\0'));
  EXPECT_EQ(game.inputs.size(), 1u);
}

TEST_F(ClientMessages, InvalidInputDropsTheRest) {
  std::string buttons = {static_cast<char>(clc_input), static_cast<char>(INPUT_BUTTONS), 99, 0, 0};
  testing::internal::CaptureStderr();
  Send(buttons + command("say after"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("invalid controller input"), std::string::npos);
  EXPECT_TRUE(game.inputs.empty());
  EXPECT_TRUE(game.commands.empty());
  std::string good = {static_cast<char>(clc_input), static_cast<char>(INPUT_BUTTONS), 3, 10, 0};
  Send(good + command("say after"));
  EXPECT_EQ(game.inputs.size(), 1u);
  EXPECT_EQ(game.commands.size(), 1u);
}

TEST_F(ClientMessages, CommandsAreSplitSafely) {
  struct split_case_t {
    const char *name;
    std::string text;
    int argc;  // 0: dropped
  };
  std::string many;
  for (int i = 0; i < 63; i++) many += " w";
  const split_case_t cases[] = {
      {"words", "say one two", 3},
      {"quotes", "say \"one two\" \"a \\\"q\\\"\"", 3},
      {"64 arguments", "say" + many, 64},
      {"65 arguments", "say" + many + " w", 0},
      {"a quote never closed", "say \"open", 0},
      {"an argument of 1024 characters", "say " + std::string(1024, 'x'), 0},
      {"an argument of 1023 characters", "say " + std::string(1023, 'x'), 2},
      {"2048 bytes of text", "say" + std::string(2045, ' ') + "x", 0},
      {"only spaces", "   ", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    game.commands.clear();
    Send(command(c.text));
    if (c.argc == 0) {
      EXPECT_TRUE(game.commands.empty());
    } else {
      ASSERT_EQ(game.commands.size(), 1u);
      EXPECT_EQ(static_cast<int>(game.commands[0].size()), c.argc);
    }
  }
  game.commands.clear();
  Send(command("say \"a \\\"q\\\"\""));
  ASSERT_EQ(game.commands.size(), 1u);
  EXPECT_EQ(game.commands[0][1], "a \"q\"");
}

TEST_F(ClientMessages, TextWithoutItsEndRunsNothing) {
  Send(std::string(1, static_cast<char>(clc_user_command)) + "say never ended");
  EXPECT_TRUE(game.commands.empty());
}

TEST_F(ClientMessages, UnitRequestsAreReadAndIgnored) {
  std::string request = {static_cast<char>(clc_unit_ui), 2, 1, 0, 2, 0};
  Send(request + command("say next"));
  EXPECT_EQ(game.commands.size(), 1u);
}

TEST_F(ClientMessages, OnlyTheCameraPreferenceReachesTheGameBeforeBegin) {
  local_.reset();
  SV_Shutdown();
  StartMap();
  Peer peer(false);
  peer.Receive();
  game.inputs.clear();
  std::string preference = {static_cast<char>(clc_input), static_cast<char>(INPUT_CAMERA_PREFERENCE)};
  preference += floats(1650, 3000);
  std::string target = {static_cast<char>(clc_input), static_cast<char>(INPUT_CAMERA_TARGET)};
  target += floats(5, 5);
  peer.Command("new");
  Frames(2, 0, {&peer});  // configstrings: the record gets its edict
  peer.Raw(target + preference);
  Frames(1, 0, {&peer});
  ASSERT_EQ(game.inputs.size(), 1u);
  EXPECT_EQ(game.inputs[0].kind, INPUT_CAMERA_PREFERENCE);
}

TEST(Parser, TokensAndErrors) {
  const char *text = "  alpha \"be ta\" \"q\\\"x\" end";
  char token[16];
  const char *want[] = {"alpha", "be ta", "q\"x", "end"};
  for (const char *w : want) {
    ASSERT_EQ(ParserGetToken(&text, token, sizeof(token)), PARSER_TOKEN);
    EXPECT_STREQ(token, w);
  }
  EXPECT_EQ(ParserGetToken(&text, token, sizeof(token)), PARSER_END);
  const char *open = "\"never";
  EXPECT_EQ(ParserGetToken(&open, token, sizeof(token)), PARSER_ERROR);
  const char *long_word = "abcdefghijklmnopq";
  EXPECT_EQ(ParserGetToken(&long_word, token, sizeof(token)), PARSER_ERROR);
  const char *fits = "abcdefghijklmno";
  EXPECT_EQ(ParserGetToken(&fits, token, sizeof(token)), PARSER_TOKEN);
  EXPECT_EQ(ParserGetToken(nullptr, token, sizeof(token)), PARSER_ERROR);
}

}  // namespace
}  // namespace sv_test
