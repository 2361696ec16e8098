// What the layouts ask of parts of the client built elsewhere: the chat
// line, client windows, the 3D view, the gamepad's radial menu and the
// screen update's drawing of the layers. Each default here is weak, so the
// real entry replaces it as soon as it is linked in; until then the chat
// line is up exactly while the keyboard is given to it, no window edits a
// text, no view projects points, and the layers are drawn in their order.
#include <cstring>

#include "client/ui/layout.h"

__attribute__((weak)) bool SCR_GamepadRadialActive() { return false; }
__attribute__((weak)) bool CL_ChatActive() { return cls.key_dest == key_message; }
__attribute__((weak)) const char *CL_ChatText() { return ""; }
__attribute__((weak)) const char *CL_WindowEditTextValue(const ui_frame_t *) { return nullptr; }
__attribute__((weak)) bool CL_WindowEditCursor(const ui_frame_t *, uint32_t *) { return false; }
__attribute__((weak)) bool CL_WindowEditSelection(const ui_frame_t *, uint32_t *, uint32_t *) { return false; }
__attribute__((weak)) const refdef_t *V_CurrentRefdef() { return nullptr; }
__attribute__((weak)) float V_ViewBottomOffset() { return 0.0f; }

// The cell tables live for one drawn screen.
__attribute__((weak)) void SCR_GamepadBeginUIFrame() {
  gamepad_nav_count = gamepad_hero_cell_count = gamepad_queue_cell_count = gamepad_status_cell_count = 0;
  memset(gamepad_radial, 0, sizeof(gamepad_radial));
  memset(&gamepad_radial_tooltip, 0, sizeof(gamepad_radial_tooltip));
}

static void draw_layer(uint32_t layer) {
  const uint8_t *blob = layout_layers[layer];
  layout_current_layer = layer;
  layout_current_window = 0;
  SCR_ClearLayer(blob, layer);
  SCR_LayoutUpdateTooltip(blob);
  SCR_LayoutDrawOverlay(blob);
}

__attribute__((weak)) void SCR_DrawLayout() {
  SCR_LayoutSelectedCacheEnter();
  SCR_LayoutClearTooltip();
  uint32_t uiflags = static_cast<uint32_t>(cl.playerstate.uiflags);
  for (uint32_t layer = 0; layer < MAX_LAYOUT_LAYERS; layer++) {
    if (!layout_layers[layer] || layer == LAYOUT_LAYER_LOADING) continue;
    if (layer == LAYOUT_LAYER_ENTITY_OVERLAY) {
      // Over the hovered entity only.
      if (uiflags & 0x400 || !cl.hovered_entity) continue;
      SCR_SetEntityOverlayContext(0);
      SCR_SetLayoutContextNumber(cl.hovered_entity);
      ui_rect_t root;
      if (!SCR_LayoutWorldHoverRoot(&root)) continue;
      layout_current_layer = layer;
      layout_current_window = 0;
      SCR_ClearLayer(layout_layers[layer], layer);
      SCR_SetLayoutRoot(&root);
      SCR_LayoutUpdateTooltip(layout_layers[layer]);
      SCR_LayoutDrawOverlay(layout_layers[layer]);
      continue;
    }
    if (layer == LAYOUT_LAYER_CHAT ? !CL_ChatActive() || (uiflags & 0x20000) : SCR_LayoutLayerHidden(layer)) continue;
    draw_layer(layer);
  }
  SCR_LayoutSelectedCacheLeave();
}

__attribute__((weak)) void SCR_DrawLoadingLayout() {
  const uint8_t *blob = layout_layers[LAYOUT_LAYER_LOADING];
  if (!blob) return;
  layout_current_layer = LAYOUT_LAYER_LOADING;
  layout_current_window = 0;
  SCR_ClearLayer(blob, LAYOUT_LAYER_LOADING);
  SCR_LayoutDrawOverlay(blob);
}
