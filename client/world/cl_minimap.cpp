// The minimap's client side: a click moves the camera there (or gives a
// point order while the game is targeting), a drag that began on it keeps
// moving the camera, and the space key steps through the recent pings.
#include <cstdio>
#include <cstring>

#include "client/world/cl_world.h"

bool CL_TryMinimapClick(float x, float y) {
  if (!CL_GameplayInputReady() || !re.MinimapToWorld) return false;
  float point[2];
  if (!re.MinimapToWorld(x, y, point)) return false;
  // Targeting state 1 (low byte of stat 28) turns the click into an order.
  if ((cl.playerstate.stats[28] & 0xff) == 1) {
    char text[64];
    snprintf(text, sizeof(text), "point %d %d", static_cast<int>(point[0]), static_cast<int>(point[1]));
    CL_WriteUserCommand(text);
    return true;
  }
  cl.minimap_drag_active = 1;
  CL_SetCameraPosition(point[0], point[1]);
  return true;
}

void CL_UpdateMinimapDrag(float x, float y) {
  if (!cl.minimap_drag_active || !re.MinimapToWorld) return;
  float point[2];
  if (re.MinimapToWorld(x, y, point)) CL_SetCameraPosition(point[0], point[1]);
}

void CL_EndMinimapDrag() { cl.minimap_drag_active = 0; }

bool CL_MinimapKeyEvent(int key, bool repeat) {
  if (key != ' ' || !cl.minimap_recent_count || !CL_GameplayInputReady() || CL_WindowModalActive()) return false;
  if (repeat) return true;
  uint32_t count = cl.minimap_recent_count < MINIMAP_RECENT ? cl.minimap_recent_count : MINIMAP_RECENT;
  uint32_t at = cl.minimap_recent_cursor < count ? cl.minimap_recent_cursor : 0;
  CL_SetCameraPosition(cl.minimap_recent[at][0], cl.minimap_recent[at][1]);
  cl.minimap_recent_cursor = (at + 1) % count;
  return true;
}

void CL_ClearMinimap() {
  cl.minimap_drag_active = 0;
  memset(cl.minimap_pings, 0, sizeof(cl.minimap_pings));
  memset(cl.minimap_recent, 0, sizeof(cl.minimap_recent));
  cl.minimap_recent_count = cl.minimap_recent_cursor = 0;
}
