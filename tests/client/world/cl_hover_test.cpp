// The hovered entity: what the renderer picks, kept only when it is a unit
// the HUD can describe (unless the cvar says every entity counts).
#include "common/core/cvar.h"
#include "tests/client/world/world_fixture.h"

namespace {

using gvn_test::WorldTest;

class Hover : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    pick_ = re.PickEntity;
    re.PickEntity = [](float, float) { return picked; };
  }
  void TearDown() override {
    re.PickEntity = pick_;
    Cvar_Set("cl_hover_health_only", "1");
    WorldTest::TearDown();
  }
  static uint32_t picked;
  uint32_t (*pick_)(float, float);
};
uint32_t Hover::picked;

TEST_F(Hover, OnlyUnitsTheHudDescribesAreHovered) {
  entity_state_t &unit = Place(5, 0, 0);
  unit.flags = 0x100;
  entity_state_t &decoration = Place(6, 0, 0);
  decoration.stats = 0x100;  // no name and no flag bits
  Place(7, 0, 0).flags = 0x80 | 0x100;  // hidden
  struct Row {
    uint32_t picked;
    uint32_t health_only, hovered;
  } rows[] = {{5, 1, 5}, {6, 1, 0}, {7, 1, 0}, {0, 1, 0}, {6, 0, 6}, {40000, 0, 0}};
  for (const Row &r : rows) {
    picked = r.picked;
    Cvar_Set("cl_hover_health_only", r.health_only ? "1" : "0");
    CL_UpdateHover(10, 10);
    EXPECT_EQ(cl.hovered_entity, r.hovered) << r.picked << " " << r.health_only;
  }
  picked = 5;
  cls.key_dest = key_console;
  CL_UpdateHover(10, 10);
  EXPECT_EQ(cl.hovered_entity, 0u) << "no hover without gameplay input";
}

}  // namespace
