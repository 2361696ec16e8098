// The game cursor: a record of the pointer and of what it is over, drawn
// by the renderer; the system cursor is hidden while the game draws its
// own.
#include "client/ui/scr_screen.h"
#include "client/world/cl_world.h"
#include "common/core/cvar.h"

void SCR_DrawGameCursor() {
  if (cl.playerstate.client_ui_state == 1) {
    SCR_UpdateSystemCursor(true);
    return;
  }
  bool drawn = false;
  if (Cvar_Integer("r_cursor", 1) == 1 && re.DrawCursor) {
    ui_cursor_t cursor{};
    float pointer[2] = {0, 0}, scroll[2];
    CL_PointerPosition(pointer);
    ui_point_t at = SCR_ScreenToUI(pointer[0], pointer[1]);
    cursor.x = at.x;
    cursor.y = at.y;
    CL_MouseScroll(scroll);
    cursor.scroll_x = scroll[0];
    cursor.scroll_y = scroll[1];
    bool interactive = CL_GameplayInputReady() && !CL_MouseCaptured();
    uint32_t hovered = interactive ? cl.hovered_entity : 0;
    const entity_state_t *state = hovered >= 1 && hovered <= 32767 ? &cl.entities[hovered].current : nullptr;
    bool counts = state && CL_EntityHoverable(state);
    bool own = counts && state->player == static_cast<uint32_t>(cl.playerstate.number);
    bool flag40 = counts && (state->flags & 0x40);
    cursor.no_target = counts ? 0 : 0xff;
    cursor.hostile = counts && !(state->flags & (0x40 | 0x200)) && own ? 0 : 0xff;
    cursor.neutral = flag40 ? 0 : 0xff;
    cursor.opaque = 0xff;
    cursor.realtime = CL_RealTime();
    cursor.hover = counts ? 1 : 0;
    cursor.hover_0x40 = flag40 ? 1 : 0;
    cursor.hover_own = own ? 1 : 0;
    cursor.active = cls.state == CLS_ACTIVE ? 1 : 0;
    if (cls.state == CLS_ACTIVE) {
      int32_t model = cl.playerstate.stats[25], image = cl.playerstate.stats[27];
      cursor.model = model >= 1 && model < MAX_MODELS ? cl.model_handles[model] : 0;
      if (interactive) {
        cursor.image = image >= 1 && image < MAX_IMAGES ? cl.image_handles[image] : 0;
        cursor.value = cl.playerstate.stats[26];
      }
    }
    drawn = re.DrawCursor(&cursor);
  }
  SCR_UpdateSystemCursor(drawn);
}
