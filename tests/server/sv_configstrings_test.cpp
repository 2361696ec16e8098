// Config strings and media pools: the slots and pools, the wire form, and
// the delivery of strings changed during a game to every client.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "server/sv_fixture.h"

namespace sv_test {
namespace {

class ConfigStrings : public ServerTest {};

int model(const char *name) {
  media_request_t request{};
  request.kind = MEDIA_MODEL;
  request.name = name;
  return PF_RegisterMedia(&request);
}

int sound(const char *name, const char *alias) {
  media_request_t request{};
  request.kind = MEDIA_SOUND;
  request.name = name;
  request.alias = alias;
  return PF_RegisterMedia(&request);
}

struct pool_case_t {
  const char *name;
  const char *stored;  // what the pool keeps
};

TEST_F(ConfigStrings, ModelNamesEndInMdx) {
  StartMap();
  const pool_case_t cases[] = {
      {"Units\\Human\\Footman\\Footman.MDL", "Units\\Human\\Footman\\Footman.mdx"},
      {"Units\\Human\\Footman\\Footman", "Units\\Human\\Footman\\Footman.mdx"},
      {"Units\\Human\\Footman\\Footman.mdx", "Units\\Human\\Footman\\Footman.mdx"},
      {"Units/Orc/Peon/Peon.mdl", "Units/Orc/Peon/Peon.mdx"},
      {"Doodads\\Cliff.v1\\Rock", "Doodads\\Cliff.v1\\Rock.mdx"},  // a dot in a folder is no extension
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int index = model(c.name);
    ASSERT_GT(index, 0);
    EXPECT_EQ(std::string(sv.configstrings[CS_MODELS + index]), c.stored);
  }
  // The three spellings of the footman share one entry.
  EXPECT_EQ(model("Units\\Human\\Footman\\Footman.MDL"), model("Units\\Human\\Footman\\Footman"));
  EXPECT_EQ(model(""), 0);
  EXPECT_EQ(model(nullptr), 0);
}

TEST_F(ConfigStrings, ASoundTakesOneEntryPerAlias) {
  StartMap();
  int plain = sound("Sound\\Hit.wav", nullptr);
  int a = sound("Sound\\Hit.wav", "hit_a");
  int b = sound("Sound\\Hit.wav", "hit_b");
  EXPECT_EQ(plain, 1);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(sound("Sound\\Hit.wav", "hit_a"), a);
  EXPECT_EQ(sound("Sound\\Hit.wav", ""), plain);
  EXPECT_EQ(std::string(sv.sound_aliases[b]), "hit_b");
  std::string long_alias(256, 'x');
  EXPECT_EQ(sound("Sound\\Hit.wav", long_alias.c_str()), 0);
}

TEST_F(ConfigStrings, AFullPoolGivesNone) {
  StartMap();
  for (int i = 1; i < MAX_FONTS; i++) {
    media_request_t request{};
    request.kind = MEDIA_FONT;
    request.name = "Fonts\\F.ttf";
    request.font_size = static_cast<uint32_t>(i);
    ASSERT_EQ(PF_RegisterMedia(&request), i);
  }
  EXPECT_EQ(std::string(sv.configstrings[CS_FONTS + 12]), "Fonts\\F.ttf,12");
  media_request_t request{};
  request.kind = MEDIA_FONT;
  request.name = "Fonts\\F.ttf";
  request.font_size = 999;
  testing::internal::CaptureStderr();
  EXPECT_EQ(PF_RegisterMedia(&request), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("SV_FindIndex: pool full start=3616 max=256"),
            std::string::npos);
  request.kind = 77;
  EXPECT_EQ(PF_RegisterMedia(&request), 0);
}

TEST_F(ConfigStrings, SlotsAreCheckedAndCut) {
  StartMap();
  testing::internal::CaptureStderr();
  PF_Configstring(MAX_CONFIGSTRINGS, "x");
  PF_Configstring(-1, "x");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("configstring: bad index 4212"), std::string::npos);
  EXPECT_STREQ(PF_GetConfigstring(MAX_CONFIGSTRINGS), "");
  std::string long_text(400, 'a');
  PF_Configstring(100, long_text.c_str());
  EXPECT_EQ(strlen(sv.configstrings[100]), 255u);
  PF_Configstring(100, nullptr);
  EXPECT_STREQ(PF_GetConfigstring(100), "");
  // The binary slot keeps all 256 bytes.
  char binary[256];
  for (int i = 0; i < 256; i++) binary[i] = static_cast<char>(i);
  PF_Confignstring(CS_BINARY, binary, 256);
  EXPECT_EQ(memcmp(sv.configstrings[CS_BINARY], binary, 256), 0);
  EXPECT_FALSE(SV_ConfigStringEmpty(CS_BINARY));
  EXPECT_EQ(SV_ConfigStringWireSize(CS_BINARY), 259u);
}

TEST_F(ConfigStrings, TheBinarySlotReachesClientsWhole) {
  char binary[256];
  for (int i = 0; i < 256; i++) binary[i] = static_cast<char>(i);  // starts with a zero byte
  game.on_spawn = [&](const char *) { PF_Confignstring(CS_BINARY, binary, 256); };
  StartMap();
  Peer local(false);
  SignOn(&local);
  ASSERT_EQ(local.state().configstrings[CS_BINARY].size(), 256u);
  EXPECT_EQ(memcmp(local.state().configstrings[CS_BINARY].data(), binary, 256), 0);
  // Changed during the game, it is sent again, zero first byte and all.
  binary[255] = 7;
  PF_Confignstring(CS_BINARY, binary, 256);
  Frames(2, 100, {&local});
  EXPECT_EQ(local.state().configstrings[CS_BINARY][255], 7);
}

// An empty slot is never sent, in the sign-on or later: the binary slot is
// empty when every byte of it is 0.
TEST_F(ConfigStrings, AnAllZeroBinarySlotIsNotSentDuringTheGame) {
  StartMap();
  Peer local(false);
  SignOn(&local);
  Frames(2, 100, {&local});  // what the start of the game changes
  uint32_t before = local.state().configstring_count;
  char zeros[256] = {};
  PF_Confignstring(CS_BINARY, zeros, 256);
  Frames(2, 100, {&local});
  EXPECT_EQ(local.state().configstring_count, before);
  EXPECT_EQ(Netchan_Reliable(&Record(0)->netchan)->cursize, 0u);
  PF_Configstring(200, "after");  // the next change goes alone
  Frames(2, 100, {&local});
  EXPECT_EQ(local.state().configstring_count, before + 1);
}

TEST_F(ConfigStrings, AChangeDuringOneSignOnReachesEveryClient) {
  OpenServerPort();
  StartMap();
  Peer local(false);
  SignOn(&local);
  Peer remote(true);
  remote.Connect();
  Frames(1, 0, {&remote, &local});
  ASSERT_TRUE(remote.state().connected);
  PF_Configstring(200, "changed during the game");
  // The newcomer's sign-on sends the slot before any message pass runs.
  remote.Command("new");
  auto reached = [&] { return !remote.state().mirrors.empty() && remote.state().mirrors.back() == "baselines"; };
  for (int i = 0; i < 20 && !reached(); i++) Frames(1, 0, {&remote, &local});
  ASSERT_TRUE(reached());
  ASSERT_EQ(remote.state().configstrings[200], "changed during the game");
  EXPECT_EQ(local.state().configstrings[200], "");
  Frames(2, 100, {&remote, &local});
  EXPECT_EQ(local.state().configstrings[200], "changed during the game");
  EXPECT_TRUE(sv.configstring_sent[200]);
}

TEST_F(ConfigStrings, StringsOfTheLoadingAreNotQueuedAndEmptiedOnesNotSent) {
  game.on_spawn = [](const char *) { PF_Configstring(300, "while loading"); };
  StartMap();
  EXPECT_TRUE(sv.configstring_sent[300]);
  Peer local(false);
  SignOn(&local);
  EXPECT_EQ(local.state().configstrings[300], "while loading");
  uint32_t count = local.state().configstring_count;
  PF_Configstring(300, "");
  Frames(3, 100, {&local});
  EXPECT_EQ(local.state().configstrings[300], "while loading");
  // Only the loading-progress string, if anything, came since.
  EXPECT_LE(local.state().configstring_count - count, 1u);
}

TEST_F(ConfigStrings, TextLongerThanASlotIsCutToWholeCharacters) {
  std::string text(254, 'a');
  text += "\xc3\xa9\xc3\xa9";  // two two-byte characters across the limit
  game.configstring_text = [&](const char *stored) { return strcmp(stored, "long") == 0 ? text.c_str() : stored; };
  game.on_spawn = [](const char *) { PF_Configstring(400, "long"); };
  StartMap();
  Peer local(false);
  testing::internal::CaptureStderr();
  SignOn(&local);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("configstring 400 is longer than 255 bytes; 254 are sent"), std::string::npos) << log;
  EXPECT_EQ(local.state().configstrings[400], std::string(254, 'a'));
}

}  // namespace
}  // namespace sv_test
