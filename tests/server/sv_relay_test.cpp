// The output relay: what each Write kind puts in the write buffer, who gets
// a unicast or a multicast, sounds (their flags, field order and checks),
// minimap pings, and the layout log.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/core/cvar.h"
#include "server/sv_fixture.h"

namespace sv_test {
namespace {

std::string bytes_of(const sizebuf_t &b) { return std::string(reinterpret_cast<const char *>(b.data), b.cursize); }

// What a few primitives write, for the expected bytes.
struct Expect {
  uint8_t storage[4096];
  sizebuf_t b;
  Expect() { SZ_Init(&b, storage, sizeof(storage)); }
  Expect &Byte(int v) { return MSG_WriteByte(&b, v), *this; }
  Expect &Short(int v) { return MSG_WriteShort(&b, v), *this; }
  Expect &Long(int32_t v) { return MSG_WriteLong(&b, v), *this; }
  Expect &Pos(const float *p) { return MSG_WritePos(&b, p), *this; }
  std::string str() const { return bytes_of(b); }
};

class Relay : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    game.num_edicts = 12;
    StartMap();
    local_ = std::make_unique<Peer>(false);
    SignOn(local_.get());
    Frames(1, 0, {local_.get()});
  }
  void TearDown() override {
    local_.reset();
    ServerTest::TearDown();
  }
  sizebuf_t &Message() { return *Netchan_Message(&Record(0)->netchan); }
  std::unique_ptr<Peer> local_;
};

TEST_F(Relay, EachWriteKindAppendsItsValue) {
  const float pos[3] = {1.5f, -2, 300}, dir[3] = {0, 0.5f, 1};
  const float angle = 1.0f;
  entity_state_t entity{};
  entity.number = 9;
  entity.model = 4;
  ui_frame_t frame{};
  frame.number = 3;
  frame.text = "hi";
  const uint8_t payload[3] = {7, 8, 9};
  frame.payload = payload;
  frame.payloadLength = 3;
  const char raw_bytes[] = "raw!";
  write_raw_t raw{raw_bytes, 4};
  write_raw_t empty_raw{nullptr, 4};
  int byte = 0x1ff, word = -2;
  int32_t along = 0x12345678;
  float real = 2.5f;

  Expect e;
  e.Byte(0xff).Short(-2).Long(0x12345678);
  MSG_WriteFloat(&e.b, 2.5f);
  MSG_WriteString(&e.b, "text");
  MSG_WriteString(&e.b, "");
  e.Pos(pos);
  MSG_WriteDir(&e.b, dir);
  MSG_WriteAngle(&e.b, angle);
  MSG_WriteDeltaEntity(&e.b, nullptr, &entity, true);
  ui_frame_t base{};
  base.tex.coord[1] = base.tex.coord[3] = 255;
  MSG_WriteDeltaUIFrame(&e.b, &base, &frame, true);
  e.Byte(3).Byte(7).Byte(8).Byte(9);
  MSG_WriteDeltaUIWindowFrame(&e.b, &base, &frame, true);
  e.Byte(3).Byte(7).Byte(8).Byte(9);
  MSG_Write(&e.b, "raw!", 4);

  SZ_Clear(&sv.write);
  PF_Write(WRITE_BYTE, &byte);
  PF_Write(WRITE_SHORT, &word);
  PF_Write(WRITE_LONG, &along);
  PF_Write(WRITE_FLOAT, &real);
  PF_Write(WRITE_STRING, "text");
  PF_Write(WRITE_STRING, nullptr);
  PF_Write(WRITE_POSITION, pos);
  PF_Write(WRITE_DIRECTION, dir);
  PF_Write(WRITE_ANGLE, &angle);
  PF_Write(WRITE_ENTITY, &entity);
  PF_Write(WRITE_UI_FRAME, &frame);
  PF_Write(WRITE_UI_WINDOW_FRAME, &frame);
  PF_Write(WRITE_RAW, &raw);
  // Nothing for unknown kinds, a missing value or an empty raw block.
  PF_Write(12, &byte);
  PF_Write(-1, &byte);
  PF_Write(WRITE_LONG, nullptr);
  PF_Write(WRITE_RAW, &empty_raw);
  EXPECT_EQ(bytes_of(sv.write), e.str());
  SZ_Clear(&sv.write);
}

TEST_F(Relay, UnicastReachesOnlyAPlayerInTheGameAndMulticastEveryone) {
  int byte = svc_nop;
  PF_Write(WRITE_BYTE, &byte);
  PF_Unicast(&game.Edict(3)->e);  // nobody's edict
  EXPECT_EQ(sv.write.cursize, 0u);
  PF_Write(WRITE_BYTE, &byte);
  PF_Unicast(nullptr);
  EXPECT_EQ(sv.write.cursize, 0u);
  // The player's edict: sent at once.
  byte = svc_console_print;
  PF_Write(WRITE_BYTE, &byte);
  PF_Write(WRITE_STRING, "to you");
  PF_Unicast(Record(0)->edict);
  local_->Receive();
  ASSERT_FALSE(local_->state().console.empty());
  EXPECT_EQ(local_->state().console.back(), "to you");
  // A multicast waits for the message pass.
  PF_Write(WRITE_BYTE, &byte);
  PF_Write(WRITE_STRING, "to all");
  PF_Multicast();
  EXPECT_EQ(sv.write.cursize, 0u);
  EXPECT_GT(Message().cursize, 0u);
  Frames(1, 100, {local_.get()});
  EXPECT_EQ(local_->state().console.back(), "to all");
}

struct sound_case_t {
  const char *name;
  bool origin, entity, policy;
  uint32_t flags;
  float volume, attenuation, offset;
  uint8_t bits;
  std::string tail;  // what follows the flag byte and the sound
};

TEST_F(Relay, SoundFlagsAndFieldsFollowTheArguments) {
  const float origin[3] = {100, 200, 30};
  sound_policy_t policy{5, 6, 7, 8, 9, 1, 2, 3, 4};
  Expect pos;
  pos.Pos(origin);
  Expect pol;
  pol.Long(5).Long(6).Long(7).Short(8).Short(9).Byte(1).Byte(2).Byte(3).Byte(4);
  Expect ent;
  ent.Short(1).Byte(2);  // the player's edict, channel 2
  const sound_case_t cases[] = {
      {"plain", false, false, false, 0, 1, 1, 0, 0, ""},
      {"volume", false, false, false, 0, 0.5f, 1, 0, SND_VOLUME, std::string(1, '\x7f')},
      {"attenuation 4 fits its byte", false, false, false, 0, 1, 4, 0, SND_ATTENUATION, std::string(1, '\xff')},
      {"attenuation 0.5", false, false, false, 0, 1, 0.5f, 0, SND_ATTENUATION, std::string(1, '\x20')},
      {"offset", false, false, false, 0, 1, 1, 0.1f, SND_OFFSET, std::string(1, 'd')},
      {"extra", false, false, false, 0x123400, 1, 1, 0, SND_EXTRA, "\x34\x12"},
      {"policy wins over extra", false, false, true, 0x123400, 1, 1, 0, SND_POLICY, pol.str()},
      {"entity", false, true, false, 2, 1, 1, 0, SND_ENTITY, ent.str()},
      {"position", true, false, false, 0, 1, 1, 0, SND_POSITION, pos.str()},
      {"owner only without origin has no entity", false, true, false, 0x22, 1, 1, 0, 0, ""},
      {"everything in order", true, true, false, 0x0102, 0, 2, 0.2f,
       SND_VOLUME | SND_ATTENUATION | SND_OFFSET | SND_EXTRA | SND_ENTITY | SND_POSITION,
       std::string("\x00\x80\xc8\x01\x00", 5) + ent.str() + pos.str()},
  };
  for (const sound_case_t &c : cases) {
    SCOPED_TRACE(c.name);
    SZ_Clear(&Message());
    SV_StartSoundPolicy(c.origin ? origin : nullptr, c.entity ? Record(0)->edict : nullptr, c.flags, 33,
                        c.policy ? &policy : nullptr, c.volume, c.attenuation, c.offset);
    std::string expected = std::string("\x06", 1) + static_cast<char>(c.bits) + "\x21" + std::string(1, '\0') + c.tail;
    EXPECT_EQ(bytes_of(Message()), expected);
    EXPECT_EQ(sv.write.cursize, 0u);
  }
}

TEST_F(Relay, SoundsOutsideTheirRangesAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct bad_t {
    int sound;
    float volume, attenuation, offset;
  } cases[] = {{0, 1, 1, 0}, {1024, 1, 1, 0}, {1, 1.01f, 1, 0}, {1, -0.1f, 1, 0}, {1, 1, 4.01f, 0},
               {1, 1, 1, 0.3f},  {1, nan, 1, 0},    {1, 1, nan, 0},    {1, 1, 1, nan}};
  for (const bad_t &c : cases) {
    SZ_Clear(&Message());
    testing::internal::CaptureStderr();
    SV_StartSoundPolicy(nullptr, nullptr, 0, c.sound, nullptr, c.volume, c.attenuation, c.offset);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("SV_StartSound: invalid sound="), std::string::npos) << c.sound << " " << c.volume;
    EXPECT_EQ(Message().cursize, 0u);
  }
  // An owner-only sound with nobody to hear it.
  game.Edict(8)->e.s.player = 3;
  testing::internal::CaptureStderr();
  SV_StartSoundPolicy(nullptr, &game.Edict(8)->e, SOUND_OWNER_ONLY, 5, nullptr, 1, 1, 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("recipient unavailable for player=3 sound=5"),
            std::string::npos);
}

TEST_F(Relay, MinimapPingsAreCheckedAndGoToTheOwner) {
  const float at[2] = {10, 20};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float bad_at[2] = {nan, 1};
  testing::internal::CaptureStderr();
  SV_MinimapPing(Record(0)->edict, at, 0x11223344, 256, 2);
  SV_MinimapPing(Record(0)->edict, at, 0, 1, 0);
  SV_MinimapPing(Record(0)->edict, at, 0, 1, 4294968.0f);
  SV_MinimapPing(Record(0)->edict, bad_at, 0, 1, 2);
  SV_MinimapPing(nullptr, at, 0, 1, 2);
  std::string log = testing::internal::GetCapturedStderr();
  size_t refused = 0;
  const std::string line = "SV_MinimapPing: invalid";
  for (size_t p = log.find(line); p != std::string::npos; p = log.find(line, p + 1)) refused++;
  EXPECT_EQ(refused, 5u) << log;
  // A good one, sent at once: opcode, x, y, duration, colour low byte first, flags.
  local_->Receive();
  SV_MinimapPing(Record(0)->edict, at, 0x11223344, 3, 2);
  EXPECT_EQ(Message().cursize, 0u);  // transmitted
  Expect e;
  e.Byte(svc_minimap_ping);
  MSG_WriteFloat(&e.b, 10);
  MSG_WriteFloat(&e.b, 20);
  MSG_WriteFloat(&e.b, 2);
  e.Byte(0x44).Byte(0x33).Byte(0x22).Byte(0x11).Byte(3);
  sizebuf_t message;
  static uint8_t storage[MAX_MSGLEN];
  SZ_Init(&message, storage, sizeof(storage));
  netadr_t from{};
  ASSERT_TRUE(NET_GetPacket(NET_SOURCE_CLIENT, &from, &message));
  EXPECT_EQ(bytes_of(message), e.str());
}

TEST_F(Relay, TheLayoutLogCountsFrames) {
  Cvar_Set("sv_debug_layout", "1");
  int byte = svc_layout;
  PF_Write(WRITE_BYTE, &byte);
  byte = 3;
  PF_Write(WRITE_BYTE, &byte);
  ui_frame_t plain{}, textured{}, counted{};
  plain.number = 1;
  textured.number = 2;
  textured.tex.index[0] = 5;
  counted.number = 3;
  counted.stat = 4;
  PF_Write(WRITE_UI_FRAME, &plain);
  PF_Write(WRITE_UI_FRAME, &textured);
  PF_Write(WRITE_UI_FRAME, &counted);
  int32_t end = 0;
  PF_Write(WRITE_LONG, &end);
  PF_Write(WRITE_SHORT, &end);
  uint32_t size = sv.write.cursize;
  testing::internal::CaptureStderr();
  PF_Unicast(Record(0)->edict);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("SV layout: layer=3 bytes=" + std::to_string(size) + " frames=3 textured=1 stats=1\n"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace sv_test
