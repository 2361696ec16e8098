// The payload fields the game's layouts and windows write: a font spec's
// signed offsets keep their sign.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "modules/game/g_ui.h"

namespace {

int16_t I16(const payload_t &payload, uint32_t at) {
  int16_t value;
  memcpy(&value, payload.bytes + at, sizeof(value));
  return value;
}

// The text shadow falls right and below: +x, and -y (y offsets point up).
TEST(GameUi, AFontSpecShadowKeepsItsSign) {
  payload_t payload;
  payload.font(36, 0x11, 3, 0.02f);
  EXPECT_EQ(I16(payload, 36 + 10), 49);
  EXPECT_EQ(I16(payload, 36 + 12), -49);
  EXPECT_EQ(payload.length, 56u);
}

}  // namespace
