// The entity under the pointer (the HUD shows its details; the system
// cursor may change over it) and the camera drag on the minimap.
#include <SDL.h>

#include "client/world/cl_world.h"
#include "common/core/com.h"
#include "common/core/cvar.h"

bool CL_EntityHoverable(const entity_state_t *state) {
  if (!state->model || !((state->stats >> 8) & 0xff) || (state->flags & 0x80)) return false;
  const char *name = CL_EntityName(state->name);
  return (name && name[0]) || (state->flags & (0x100 | 0x8000)) != 0;
}

static SDL_Cursor *cursors[3];  // arrow, crosshair, hand

static void show_context_cursor() {
  static const SDL_SystemCursor kinds[3] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_CROSSHAIR,
                                            SDL_SYSTEM_CURSOR_HAND};
  for (int i = 0; i < 3; i++) {
    if (cursors[i]) continue;
    cursors[i] = SDL_CreateSystemCursor(kinds[i]);
    if (!cursors[i]) {
      Com_Error(ERR_INTERNAL, "Input cursor creation failed: %s", SDL_GetError());
      return;
    }
  }
  int kind = 0;
  if (cl.hovered_entity) {
    const render_entity_t *entity = V_RenderEntityOf(cl.hovered_entity);
    kind = entity && (entity->flags & 0x2000) ? 1 : 2;
  }
  SDL_SetCursor(cursors[kind]);
}

void CL_UpdateHover(float x, float y) {
  if (!CL_GameplayInputReady()) {
    cl.hovered_entity = 0;
    return;
  }
  uint32_t picked = 0;
  // The HUD and the windows cover the world: nothing under them is hovered.
  if (!SCR_LayoutHitTest(x, y) && !CL_WindowMouseOver(x, y) && re.PickEntity) picked = re.PickEntity(x, y);
  if (picked && Cvar_Integer("cl_hover_health_only", 1)) {
    bool counts = picked >= 1 && picked <= 32767 && CL_EntityHoverable(&cl.entities[picked].current);
    if (!counts) picked = 0;
  }
  if (picked > 32767) picked = 0;
  cl.hovered_entity = picked;
  if (Cvar_Integer("cl_context_cursor", 0)) show_context_cursor();
}
