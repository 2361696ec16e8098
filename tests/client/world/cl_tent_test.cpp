// Temporary entities: where a missile is along its arc, when an indicator
// shows, how floating texts fade and which record each new one takes.
#include <cmath>

#include "tests/client/world/world_fixture.h"

void CL_MissilePosition(const float start[3], float angle, float speed, int32_t start_ms, int32_t end_ms, int32_t now,
                        float out[3]);
bool CL_IndicatorLit(int32_t set, int32_t now);
float CL_FloatingTextAlpha(int32_t elapsed, int32_t duration, int32_t fade_start);

namespace {

using gvn_test::Message;
using gvn_test::WorldTest;

TEST(Missile, ArcAndFlightTable) {
  const float start[3] = {100, 200, 10};
  struct Row {
    int32_t start, end, now;
    float x, z;
  } rows[] = {
      {0, 1000, 0, 100, 10},                                   // leaves the ground
      {0, 1000, 500, 100 + 250, 210},                          // top of the arc at half time
      {0, 1000, 250, 100 + 125, 10 + 200 * std::sqrt(0.5f)},   // a quarter
      {0, 1000, 1000, 100 + 500, 10},                          // lands
      {1000, 1000, 1000, 100, 10},                             // no time to fly: no division
      {1000, 500, 1000, 100, 10},                              // an end before the start
      {1000, 2000, 900, 100 - 50, 10},                         // a clock that went back
  };
  for (const Row &r : rows) {
    float out[3];
    CL_MissilePosition(start, 0.0f, 500.0f, r.start, r.end, r.now, out);
    EXPECT_NEAR(out[0], r.x, 0.01) << r.start << " " << r.end << " " << r.now;
    EXPECT_FLOAT_EQ(out[1], 200);
    EXPECT_NEAR(out[2], r.z, 0.01) << r.start << " " << r.end << " " << r.now;
    EXPECT_TRUE(std::isfinite(out[2]));
  }
}

TEST(Indicator, BlinkTable) {
  struct Row {
    int32_t age;
    bool lit;
  } rows[] = {{0, true},    {299, true},   {300, false},  {599, false}, {600, true},
              {899, true},  {900, false},  {1100, false}, {1101, false}, {-1, false}};
  for (const Row &r : rows) EXPECT_EQ(CL_IndicatorLit(5000, 5000 + r.age), r.lit) << r.age;
}

TEST(FloatingText, FadeTable) {
  struct Row {
    int32_t elapsed, duration, fade;
    float alpha;
  } rows[] = {
      {0, 1000, 500, 1},      {500, 1000, 500, 1},   {750, 1000, 500, 0.5f}, {1000, 1000, 500, 0},
      {5000, 1000, 500, 0},   // a persistent text long past its time stays out, never wraps
      {100, 0, 0, 1},         // no duration: never fades
      {900, 1000, 1000, 1},   // fade start at the end: no fade
  };
  for (const Row &r : rows)
    EXPECT_FLOAT_EQ(CL_FloatingTextAlpha(r.elapsed, r.duration, r.fade), r.alpha) << r.elapsed << " " << r.duration;
}

class TEnts : public WorldTest {
 protected:
  static void Missile(int flight) {
    Message m;
    m.Byte(svc_temp_entity).Byte(3).Pos(0, 0, 0).Short(1).Short(100).Short(flight).Byte(0);
    m.Parse();
  }
  static uint32_t MissileCount() {
    uint32_t count;
    const render_entity_t *entities = V_RenderEntities(&count);
    uint32_t missiles = 0;
    for (uint32_t i = 0; i < count; i++) missiles += entities[i].number == 0;
    return missiles;
  }
  static uint32_t Added() {
    V_RenderView();
    return MissileCount();
  }
};

TEST_F(TEnts, MissilesFlyTheirTimeAndZeroTimesAreDropped) {
  cl.prepared = 1;
  cl.time = 1000;
  Missile(0);
  Missile(-5);
  EXPECT_EQ(Added(), 0u);
  Missile(300);
  EXPECT_EQ(Added(), 1u);
  cl.time = 1300;
  EXPECT_EQ(Added(), 1u) << "still there at its end";
  cl.time = 1301;
  EXPECT_EQ(Added(), 0u);
}

TEST_F(TEnts, TheSixtyFifthMissileTakesTheFirst) {
  cl.prepared = 1;
  for (int i = 0; i < 65; i++) Missile(1000);
  EXPECT_EQ(Added(), 64u);
}

TEST_F(TEnts, ABadTypeIsReported) {
  Message m;
  m.Byte(svc_temp_entity).Byte(42);
  testing::internal::CaptureStderr();
  m.Parse();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("CL_ParseTEnt: bad type 42"), std::string::npos);
}

TEST_F(TEnts, IndicatorsColourTheirEntityWhileLit) {
  cl.prepared = 1;
  Place(9, 0, 0);
  cl.time = 100;
  Message m;
  m.Byte(svc_temp_entity).Byte(6).Long(9).Long(static_cast<int32_t>(0xff0000ffu));
  // A number out of range is ignored and keeps the message aligned.
  m.Byte(svc_temp_entity).Byte(6).Long(40000).Long(-1);
  m.Parse();
  V_RenderView();
  const render_entity_t *entity = V_RenderEntityOf(9);
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->indicator[0], 0xff);
  EXPECT_EQ(entity->indicator[3], 0xff);
  cl.time = 450;
  V_RenderView();
  EXPECT_EQ(V_RenderEntityOf(9)->indicator[3], 0) << "off between 300 and 600 ms";
  // A second indicator for the same entity restarts the blink.
  Message again;
  again.Byte(svc_temp_entity).Byte(6).Long(9).Long(static_cast<int32_t>(0xff00ff00u));
  again.Parse();
  V_RenderView();
  EXPECT_EQ(V_RenderEntityOf(9)->indicator[1], 0xff);
  EXPECT_EQ(V_RenderEntityOf(9)->indicator[0], 0);
}

}  // namespace
