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
  payload.put(offsetof(ui_nametag_payload_t, font), G_UiFontSpec(G_ALIGN_CENTER, 3, 0.02f));
  EXPECT_EQ(I16(payload, 36 + offsetof(ui_font_spec_t, shadow_x)), 49);
  EXPECT_EQ(I16(payload, 36 + offsetof(ui_font_spec_t, shadow_y)), -49);
  EXPECT_EQ(payload.length, 56u);
}

}  // namespace
