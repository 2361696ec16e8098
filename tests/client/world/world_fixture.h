// A client in a game over the loopback, for the tests of the world's
// parts: gameplay input ready, a per-user folder of its own, and what the
// client sends read back from the loopback.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "client/world/cl_world.h"
#include "common/files/fs.h"
#include "support/test_support.h"
#include "tests/client/cl_test_client.h"

namespace gvn_test {

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartClient();
    ASSERT_TRUE(FS_SetHomeDirectory(home_.path().c_str()));
    cls.state = CLS_ACTIVE;
    cls.key_dest = key_game;
    cl.playerstate.client_ui_state = 0;
    LoopbackSent();
  }
  void TearDown() override {
    cls.state = CLS_DISCONNECTED;
    CL_ClearState();
  }
  // An entity with a model on the map (stats byte set, so it counts as a
  // unit).
  static entity_state_t &Place(int number, float x, float y, int32_t class_id = 1) {
    entity_state_t &state = cl.entities[number].current;
    state = Unit(number, 1, x, y);
    state.class_id = class_id;
    state.stats = 0x100;
    cl.entities[number].previous = state;
    CL_AddActiveEntity(number);
    return state;
  }
  static Sent Flush() {
    CL_SendCmd();
    return LoopbackSent();
  }
  TempDir home_;
};

}  // namespace gvn_test
