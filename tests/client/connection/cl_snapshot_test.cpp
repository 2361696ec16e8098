// Snapshots into world state: frames and their delta bases, baselines and
// the entity lists, the extras after a frame header, the terrain mask and
// the fog of war; and over UDP, the one "nodelta" a client asks for when
// its delta base has aged out of the history.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/client/cl_test_client.h"

namespace {

using gvn_test::Message;
using gvn_test::Unit;

class Snapshot : public ::testing::Test {
 protected:
  void SetUp() override { gvn_test::StartClient(); }
};

bool Active(int number) {
  for (uint32_t i = 0; i < cl.num_active; i++)
    if (cl.active_entities[i] == static_cast<uint32_t>(number)) return true;
  return false;
}

TEST_F(Snapshot, BaselineScaleIsOneUnlessSent) {
  Message m;
  entity_state_t plain = Unit(5, 3, 10, 20);
  plain.scale = 0;  // not sent: the delta from zero leaves the field out
  m.Byte(svc_baseline);
  MSG_WriteDeltaEntity(m.buf(), nullptr, &plain, true);
  entity_state_t scaled = Unit(6, 3, 10, 20);
  scaled.scale = 2.5f;
  m.Byte(svc_baseline);
  MSG_WriteDeltaEntity(m.buf(), nullptr, &scaled, true);
  m.Parse();
  EXPECT_EQ(cl.entities[5].baseline.scale, 1.0f);
  EXPECT_EQ(cl.entities[6].baseline.scale, 2.5f);
  EXPECT_EQ(cl.entities[5].current.origin[0], 10.0f);
  EXPECT_TRUE(Active(5));
  EXPECT_TRUE(Active(6));
}

TEST_F(Snapshot, ABaselineWithoutAModelTakesTheEntityOffTheList) {
  Message with_model;
  entity_state_t unit = Unit(8, 3, 0, 0);
  with_model.Byte(svc_baseline);
  MSG_WriteDeltaEntity(with_model.buf(), nullptr, &unit, true);
  with_model.Parse();
  ASSERT_TRUE(Active(8));
  Message without;
  entity_state_t sound = Unit(8, 0, 0, 0);
  sound.sound = 2;
  without.Byte(svc_baseline);
  MSG_WriteDeltaEntity(without.buf(), nullptr, &sound, true);
  without.Parse();
  EXPECT_FALSE(Active(8));
  ASSERT_EQ(cl.num_modelless, 1u);
  EXPECT_EQ(cl.modelless_entities[0], 8u);
}

TEST_F(Snapshot, FramesMoveAddAndRemoveEntities) {
  std::vector<entity_state_t> one = {Unit(1, 2, 0, 0), Unit(2, 2, 100, 0)};
  Message first;
  gvn_test::WriteSnapshot(first, 1, -1, {}, one);
  first.Parse();
  EXPECT_EQ(cl.num_active, 2u);
  EXPECT_TRUE(cl.frame_valid);
  EXPECT_EQ(cl.time, 100);

  std::vector<entity_state_t> two = {Unit(1, 2, 50, 0)};
  Message second;
  gvn_test::WriteSnapshot(second, 2, 1, one, two);
  second.Parse();
  EXPECT_EQ(cl.entities[1].previous.origin[0], 0.0f) << "moved: interpolates from the old place";
  EXPECT_EQ(cl.entities[1].current.origin[0], 50.0f);
  EXPECT_FALSE(Active(2));
  EXPECT_EQ(cl.entities[2].tint, 0xffffffffu);

  // Entity 2 comes back after missing frame 2's successor: no sliding.
  std::vector<entity_state_t> three = {Unit(1, 2, 60, 0), Unit(2, 2, 300, 0)};
  Message third;
  gvn_test::WriteSnapshot(third, 4, 2, two, three);
  third.Parse();
  EXPECT_TRUE(Active(2));
  EXPECT_EQ(cl.entities[2].previous.origin[0], 300.0f);
  EXPECT_EQ(cl.entities[1].previous.origin[0], 60.0f) << "absent from frame 3 as well";
}

// A server that culls a player's view sends the first full frame without
// the far units; their baselines must not leave them standing on the map.
TEST_F(Snapshot, TheFirstFullFrameKeepsOnlyWhatItLists) {
  Message baselines;
  for (int number : {20, 21, 22}) {
    entity_state_t unit = Unit(number, 3, 10.0f * number, 0);
    baselines.Byte(svc_baseline);
    MSG_WriteDeltaEntity(baselines.buf(), nullptr, &unit, true);
  }
  baselines.Parse();
  ASSERT_EQ(cl.num_active, 3u);
  Message first;
  gvn_test::WriteSnapshot(first, 1, -1, {}, {Unit(21, 3, 500, 0)});
  first.Parse();
  EXPECT_FALSE(Active(20));
  EXPECT_TRUE(Active(21));
  EXPECT_FALSE(Active(22));
  EXPECT_EQ(cl.entities[21].current.origin[0], 500.0f);
  EXPECT_EQ(cl.entities[20].baseline.origin[0], 200.0f) << "the baseline stays for later deltas";
}

TEST_F(Snapshot, ModellessEntitiesAreListedApart) {
  entity_state_t sound = Unit(9, 0, 0, 0);
  sound.sound = 4;
  Message m;
  gvn_test::WriteSnapshot(m, 1, -1, {}, {sound, Unit(10, 1, 0, 0)});
  m.Parse();
  ASSERT_EQ(cl.num_modelless, 1u);
  EXPECT_EQ(cl.modelless_entities[0], 9u);
  EXPECT_EQ(cl.num_active, 1u);
}

TEST_F(Snapshot, TheFirstFrameAfterLoadingActivates) {
  cls.state = CLS_CONNECTED;
  cl.playerstate.client_ui_state = 1;
  Message early;
  gvn_test::WriteSnapshot(early, 1, -1, {}, {});
  early.Parse();
  EXPECT_EQ(cls.state, CLS_CONNECTED) << "not prepared yet";
  EXPECT_EQ(cl.playerstate.client_ui_state, 1) << "kept across the snapshot";
  cl.prepared = 1;
  Message ready;
  gvn_test::WriteSnapshot(ready, 2, 1, {}, {Unit(3, 1, 0, 0)});
  ready.Parse();
  EXPECT_EQ(cls.state, CLS_ACTIVE);
  EXPECT_EQ(cl.playerstate.client_ui_state, 0);
  EXPECT_EQ(cls.key_dest, key_game);
}

TEST_F(Snapshot, ExtrasCarryWeatherEffectsAndTints) {
  Message m;
  gvn_test::WriteSnapshot(m, 1, -1, {}, {Unit(4, 1, 0, 0)});
  Message frame;
  frame.Byte(svc_frame).Long(2).Long(200).Long(1).Short(2 | 0x2000 | 0x8000);
  uint8_t record[44] = {};
  record[0] = 0xaa;
  frame.Bytes(record, 28).Bytes(record, 28);
  frame.Short(1).Bytes(record, 44);
  frame.Short(2).Short(4).Long(static_cast<int32_t>(0x80112233)).Short(0x8005).Long(1);
  m.Parse();
  frame.Parse();
  EXPECT_EQ(cl.num_weather, 2u);
  EXPECT_EQ(cl.weather[1].bytes[0], 0xaa);
  EXPECT_EQ(cl.num_effects, 1u);
  EXPECT_EQ(cl.entities[4].tint, 0x80112233u);
  EXPECT_TRUE(cl.entities[4].tint_set);
}

// A terrain-mask chunk after an otherwise empty frame header.
void MaskFrame(Message &m, uint32_t width, uint32_t height, uint32_t first, uint32_t rows,
               const std::vector<uint8_t> &payload) {
  m.Byte(svc_frame).Long(1).Long(100).Long(-1).Short(0x4000);
  m.Short(static_cast<int>(width)).Short(static_cast<int>(height)).Short(static_cast<int>(first));
  m.Short(static_cast<int>(rows)).Short(static_cast<int>(payload.size())).Short(0);
  m.Float(-64).Float(-64).Float(32).Bytes(payload.data(), static_cast<uint32_t>(payload.size()));
}

TEST_F(Snapshot, TerrainMaskSizesAreCapped) {
  // 2048 x 2048 cells is exactly the limit; one row more is refused.
  std::vector<uint8_t> runs = {1, 255, 255, 255, 255, 255, 255, 255, 255, 8};  // one row of 2048 set cells
  Message fits;
  MaskFrame(fits, 2048, 2048, 5, 1, runs);
  testing::internal::CaptureStderr();
  EXPECT_EQ(fits.Parse(), fits.size());
  std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(cl.terrain_mask, nullptr) << log;
  EXPECT_EQ(cl.mask_width, 2048u);
  EXPECT_EQ(cl.terrain_mask[5 * 2048], 1);
  EXPECT_EQ(cl.terrain_mask[5 * 2048 + 2047], 1) << "255 keeps the value";
  EXPECT_EQ(cl.terrain_mask[4 * 2048], 0);

  Message large;
  MaskFrame(large, 2048, 2049, 0, 1, runs);
  testing::internal::CaptureStderr();
  large.Parse();
  log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("CL_ParseFrame: invalid terrain-mask chunk 2048x2049 first=0 rows=1 payload=10\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(cl.mask_height, 2048u);
}

TEST_F(Snapshot, TerrainMaskBitsAndBadRuns) {
  Message bits;
  MaskFrame(bits, 10, 2, 1, 1, {2, 0x05, 0x02});  // cells 0, 2 and 9 set
  bits.Parse();
  ASSERT_NE(cl.terrain_mask, nullptr);
  EXPECT_EQ(cl.terrain_mask[10], 1);
  EXPECT_EQ(cl.terrain_mask[11], 0);
  EXPECT_EQ(cl.terrain_mask[12], 1);
  EXPECT_EQ(cl.terrain_mask[19], 1);
  uint32_t revision = cl.mask_revision;

  Message short_runs;
  MaskFrame(short_runs, 10, 2, 0, 1, {0, 4, 5});  // 9 of 10 cells
  Message encoding;
  MaskFrame(encoding, 10, 2, 0, 1, {3, 10});
  for (Message *m : {&short_runs, &encoding}) {
    testing::internal::CaptureStderr();
    m->Parse();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("CL_ParseFrame: invalid terrain-mask RLE 10x2 first=0 rows=1"), std::string::npos) << log;
  }
  EXPECT_EQ(cl.mask_revision, revision) << "a bad payload changes nothing";
  EXPECT_EQ(cl.terrain_mask[10], 1);
}

void Fog(Message &m, uint8_t flags, uint32_t width, uint32_t height, uint32_t first, uint32_t rows,
         const std::vector<uint8_t> &payload) {
  m.Byte(svc_fog_of_war).Byte(flags).Short(static_cast<int>(width)).Short(static_cast<int>(height));
  m.Short(static_cast<int>(first)).Short(static_cast<int>(rows)).Short(static_cast<int>(payload.size()));
  m.Bytes(payload.data(), static_cast<uint32_t>(payload.size()));
}

TEST_F(Snapshot, FogRunsSplitAcrossPlanesAndRows) {
  // 50 x 10 cells of one plane: 200 cells of the start value, then 300.
  Message m;
  Fog(m, 0x08 | 0x02, 50, 10, 0, 10, {0, 200, 255, 45});
  EXPECT_EQ(m.Parse(), m.size());
  ASSERT_NE(cl.fog[0], nullptr);
  EXPECT_EQ(cl.fog[0][199], 0);
  EXPECT_EQ(cl.fog[0][200], 1);
  EXPECT_EQ(cl.fog[0][499], 1);
  EXPECT_EQ(cl.fog[2][499], 255);
  EXPECT_EQ(cl.fog[2][0], 0);

  // Both planes of rows 2..3: their 100 visible cells set, then their 100
  // explored cells clear.
  std::vector<uint8_t> payload = {1, 100, 100};
  Message planes;
  Fog(planes, 0x08 | 0x02 | 0x04 | 0x01, 50, 10, 2, 2, payload);
  EXPECT_EQ(planes.Parse(), planes.size());
  EXPECT_EQ(cl.fog[0][100], 1);
  EXPECT_EQ(cl.fog[0][199], 1);
  EXPECT_EQ(cl.fog[1][100], 0);
  EXPECT_EQ(cl.fog[2][150], 255);
  EXPECT_EQ(cl.fog[2][499], 255) << "rows outside the packet keep their value";
}

TEST_F(Snapshot, FogPacketsThatWouldAllocateTooMuchAreSkipped) {
  Message huge;
  Fog(huge, 0x08 | 0x02, 65535, 65535, 0, 1, {0, 255, 255});
  huge.Byte(svc_nop);
  EXPECT_EQ(huge.Parse(), huge.size()) << "the payload is skipped, the message goes on";
  EXPECT_EQ(cl.fog[0], nullptr);
  EXPECT_EQ(cl.fog_width, 0u);

  Message no_planes;
  Fog(no_planes, 0x08, 10, 10, 0, 1, {0, 10});
  no_planes.Parse();
  EXPECT_EQ(cl.fog[0], nullptr);
}

// Waits for the client to apply a server frame that UDP is carrying.
bool ApplyFrame(gvn_test::FakeServer &server, int32_t frame) {
  for (int i = 0; i < 2000; i++) {
    CL_FramePrepare(1);
    server.Pump();
    if (cl.serverframe == frame) return true;
    usleep(500);
  }
  return false;
}

int Count(const std::vector<std::string> &commands, const std::string &text) {
  return static_cast<int>(std::count(commands.begin(), commands.end(), text));
}

TEST_F(Snapshot, AnAgedOutDeltaBaseAsksForOneNodelta) {
  gvn_test::FakeServer server;
  CL_Connect(server.address().c_str(), server.port());
  ASSERT_TRUE(server.AcceptConnect());
  ASSERT_TRUE(gvn_test::RunFrames(2000, 1, [&] {
    server.Pump();
    usleep(200);
    return Count(server.commands(), "new") == 1;
  }));
  ASSERT_EQ(cls.state, CLS_CONNECTED);

  std::vector<std::vector<entity_state_t>> frames(25);
  for (int f = 1; f <= 20; f++) {
    frames[f] = {Unit(1, 1, static_cast<float>(f), 0), Unit(2, 1, 0, static_cast<float>(f))};
    Message m;
    gvn_test::WriteSnapshot(m, f, f == 1 ? -1 : f - 1, f == 1 ? std::vector<entity_state_t>{} : frames[f - 1], frames[f]);
    server.Send(m);
    ASSERT_TRUE(ApplyFrame(server, f)) << f;
  }
  EXPECT_EQ(cl.entities[1].current.origin[0], 20.0f);

  // Frame 3 left the 16-frame history long ago.
  testing::internal::CaptureStderr();
  for (int f : {21, 22}) {
    Message m;
    gvn_test::WriteSnapshot(m, f, f - 18, frames[3], {Unit(1, 1, 999, 0)});
    server.Send(m);
    for (int i = 0; i < 50; i++) {
      CL_FramePrepare(1);
      server.Pump();
      usleep(500);
    }
  }
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("CL_ParseFrame: delta base frame 3 is not held (last applied 20)\n"), std::string::npos) << log;
  EXPECT_EQ(cl.serverframe, 20) << "the discarded frames are not applied";
  EXPECT_EQ(cl.entities[1].current.origin[0], 20.0f);
  EXPECT_EQ(Count(server.commands(), "nodelta"), 1);

  // A full snapshot clears the request; the next aged-out base asks again.
  Message full;
  gvn_test::WriteSnapshot(full, 23, -1, {}, {Unit(1, 1, 5, 5)});
  server.Send(full);
  ASSERT_TRUE(ApplyFrame(server, 23));
  EXPECT_EQ(cl.entities[1].current.origin[0], 5.0f);
  EXPECT_EQ(cl.num_active, 1u);
  testing::internal::CaptureStderr();
  Message again;
  gvn_test::WriteSnapshot(again, 24, 2, frames[2], {});
  server.Send(again);
  ASSERT_TRUE(gvn_test::RunFrames(2000, 1, [&] {
    server.Pump();
    usleep(200);
    return Count(server.commands(), "nodelta") == 2;
  }));
  testing::internal::GetCapturedStderr();
  CL_Disconnect("test over", false);
}

}  // namespace
