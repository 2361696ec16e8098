// Build placement: the cells under the cursor's building, coloured by
// whether the ground there takes it.
#include <cmath>

#include "client/world/cl_world.h"
#include "common/map/cm.h"

static bool entity_blocks_site(const entity_state_t &state) { return (state.flags & 0x2000) && !(state.flags & 0x80); }

bool CL_GameBuildCursorBlocked(const float point[2]) {
  const entity_state_t *cursor = cl.cursor_entity;
  if (!cursor || !(cursor->flags & 0x4000)) return false;
  for (uint32_t i = 0; i < cl.num_active; i++) {
    const entity_state_t &state = cl.entities[cl.active_entities[i]].current;
    if (!entity_blocks_site(state)) continue;
    float dx = state.origin[0] - point[0], dy = state.origin[1] - point[1];
    if (dx * dx + dy * dy <= 512.0f * 512.0f) return true;
  }
  return false;
}

uint8_t CL_GameModifyBuildPathing(const float point[2], uint8_t pathing) {
  pathing &= static_cast<uint8_t>(~0x20);
  if (!cl.terrain_mask || !(cl.mask_cell > 0.0f)) return pathing;
  float column = std::floor((point[0] - cl.mask_origin[0]) / cl.mask_cell);
  float row = std::floor((point[1] - cl.mask_origin[1]) / cl.mask_cell);
  if (!(column >= 0 && row >= 0 && column < cl.mask_width && row < cl.mask_height)) return pathing;
  size_t cell = static_cast<size_t>(row) * cl.mask_width + static_cast<size_t>(column);
  if (cl.terrain_mask[cell]) pathing |= 0x20;
  return pathing;
}

bool CL_GameBuildPathingBlocked(const float point[2], uint8_t p, uint8_t f, uint8_t r) {
  bool blocked;
  if ((f & 0x01) && (p & 0x08) && !(p & 0x04) && !(p & 0x40)) {
    bool water = CM_GetWaterHeightAtPoint(point[0], point[1]) > CM_GetHeightAtPoint(point[0], point[1]);
    blocked = (p & f & (water ? 0x76 : 0x7e)) != 0;
  } else {
    blocked = (p & f & 0x7e) || ((f & 0x80) && (p & 0x02) && (p & 0x40));
  }
  if (blocked) return true;
  if ((r & 0x7f) & ~p) return true;
  if ((r & 0x80) && !((p & 0x02) && (p & 0x40))) return true;
  return false;
}
