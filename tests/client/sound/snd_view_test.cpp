// The view moves the sound listener with the player's view and keeps the
// looping sounds of the entities that carry one, frame by frame.
#include <cmath>

#include "client/client.h"
#include "tests/client/cl_test_client.h"
#include "tests/client/sound/snd_fixture.h"

using snd_test::SoundTest;

namespace {

class ViewSounds : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    gvn_test::StartClient();
    SDL_PauseAudioDevice(s.device, 1);
    PutConstant("Sound\\loop.wav", 4410, 2000);
  }
  void TearDown() override {
    cls.state = CLS_DISCONNECTED;
    CL_ClearState();
    SoundTest::TearDown();
  }
};

TEST_F(ViewSounds, TheListenerAndLoopingSoundsFollowTheView) {
  snprintf(cl.configstrings[CS_SOUNDS + 3], CONFIGSTRING_SIZE, "Sound\\loop.wav");
  entity_state_t &state = cl.entities[5].current;
  state.sound = 3;
  state.origin[0] = 400;
  state.origin[1] = 20;
  cl.active_entities[0] = 5;
  cl.num_active = 1;
  cl.playerstate.vieworigin[0] = 0;
  cl.playerstate.vieworigin[1] = 20;
  cl.playerstate.viewangles[2] = 90;  // facing +y: the right hand points along +x
  // The view of a world: a game in progress with its map loaded.
  cls.state = CLS_ACTIVE;
  cl.prepared = 1;
  V_RenderView();
  EXPECT_EQ(s.listener_origin[0], 0.0f);
  EXPECT_EQ(s.listener_origin[1], 20.0f);
  EXPECT_NEAR(s.listener_right[0], 1.0f, 1e-6);
  EXPECT_NEAR(s.listener_right[1], 0.0f, 1e-6);
  ASSERT_EQ(ActiveChannels(), 1);
  EXPECT_EQ(s.channels[0].loop_id, 5);
  // 400 units to the right: heard in the right ear only.
  std::vector<int16_t> out = Mix(16);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 2000);
  // An entity that stops carrying the sound, or starts an event, is cut.
  state.event = 1;
  V_RenderView();
  EXPECT_EQ(ActiveChannels(), 0);
  state.event = 0;
  V_RenderView();
  EXPECT_EQ(ActiveChannels(), 1);
  state.sound = 0;
  V_RenderView();
  EXPECT_EQ(ActiveChannels(), 0);
}

}  // namespace
