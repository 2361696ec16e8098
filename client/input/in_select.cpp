// "+select" and "-select": a click selects the unit under the pointer (or
// gives a point order while the game asks for a target), a drag selects
// the units in its box, and Shift adds to the selection.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "client/client.h"
#include "client/input/in_local.h"
#include "client/input/input.h"
#include "common/core/cvar.h"

// A box smaller than this (width plus height, in pixels) is a click.
constexpr float IN_CLICK_BOX = 10.0f;
// The game asks for a point on the ground: bit value 2 of stat 28.
constexpr int TARGETING_WORLD_POINT = 2;

void IN_SelectDown() {
  if (CL_GamepadKeyCommand(0, true)) return;
  input.world_press = 0;
  input.press_position[0] = mouse.x;
  input.press_position[1] = mouse.y;
  if (!CL_GameplayInputReady() || CL_TryMinimapClick(mouse.x, mouse.y)) {
    input.last_selection = 0;
    CL_CancelBoxSelection();
    return;
  }
  if (CL_MouseOverGameplayUI()) {
    input.last_selection = 0;
    return;
  }
  input.world_press = 1;
  if (CL_SelectionLimit() == 1) return;
  cl.dragging = 1;
  cl.drag_rect = ui_rect_t{mouse.x, mouse.y, 0.0f, 0.0f};
}

static void point_order(float x, float y, bool shift) {
  float point[3];
  if (IN_GroundPoint(x, y, point))
    IN_SendOrder("point %d %d%s", IN_OrderCoordinate(point[0]), IN_OrderCoordinate(point[1]), shift ? " queue" : "");
  input.last_selection = 0;
}

static void select_one(uint32_t entity, bool shift) {
  IN_SendOrder("select %d%s", static_cast<int>(entity), shift ? " queue" : "");
  if (shift) {
    CL_QueueSelection(entity);
  } else {
    cl.selection[0] = entity;
    cl.selection_count = 1;
  }
  input.last_selection = shift ? 0 : entity;
  input.last_selection_time = static_cast<uint32_t>(cl.time);
}

// The world view on screen in pixels, y from the top.
static ui_rect_t world_view_pixels() {
  uint64_t size = re.DrawableSize ? re.DrawableSize() : 0;
  return ui_rect_t{0.0f, 0.0f, static_cast<float>(size & 0xffffffffu), static_cast<float>(size >> 32)};
}

// A double click, or a Ctrl click, selects the visible units of the
// clicked unit's type.
static void select_same_type(uint32_t entity) {
  std::vector<uint32_t> visible(MAX_RENDER_ENTITIES);
  uint32_t count = re.EntitiesInRect ? re.EntitiesInRect(world_view_pixels(), visible.data(), MAX_RENDER_ENTITIES) : 0;
  if (count > MAX_RENDER_ENTITIES) count = MAX_RENDER_ENTITIES;
  char text[1024];
  cl_same_type_request_t request{entity, visible.data(), count, static_cast<uint32_t>(CL_SelectionLimit()), text,
                                 sizeof(text)};
  if (CL_GameBuildSameTypeSelection(&request)) {
    CL_WriteUserCommand(text);
    cl.selection[0] = entity;
    cl.selection_count = 1;
  }
  input.last_selection = entity;
  input.last_selection_time = static_cast<uint32_t>(cl.time);
}

static void click(float x, float y) {
  bool shift = IN_ShiftHeld();
  if ((cl.playerstate.stats[28] & 0xff) & TARGETING_WORLD_POINT) {
    point_order(x, y, shift);
    return;
  }
  uint32_t entity = IN_PickEntity(x, y);
  if (!entity) {
    point_order(x, y, shift);
    return;
  }
  if (shift || !Cvar_Integer("cl_same_type_select", 0)) {
    select_one(entity, shift);
    return;
  }
  bool ctrl = (SDL_GetModState() & KMOD_CTRL) != 0;
  bool again = entity == input.last_selection && static_cast<uint32_t>(cl.time) - input.last_selection_time <= 499;
  if (ctrl || again)
    select_same_type(entity);
  else
    select_one(entity, false);
}

// The units in the box; with Shift they join the current selection.
static void select_box(const ui_rect_t &box) {
  input.last_selection = 0;
  constexpr uint32_t most = MAX_SELECTION - 1;
  uint32_t found[most];
  uint32_t count = re.EntitiesInRect ? re.EntitiesInRect(box, found, most) : 0;
  if (count > most) count = most;
  if (!count) return;
  uint32_t list[most];
  uint32_t total = 0;
  if (IN_ShiftHeld())
    for (uint32_t i = 0; i < cl.selection_count && i < most; i++) list[total++] = cl.selection[i];
  for (uint32_t i = 0; i < count && total < most; i++)
    if (std::find(list, list + total, found[i]) == list + total) list[total++] = found[i];
  CL_ApplySelectionCandidates(list, total);
}

void IN_SelectUp() {
  if (CL_GamepadKeyCommand(0, false)) return;
  bool pressed = input.world_press;
  input.world_press = 0;
  CL_EndMinimapDrag();
  bool ready = CL_GameplayInputReady();
  if (CL_SelectionLimit() == 1) {
    if (!pressed || !ready || CL_MouseOverGameplayUI()) return;
    if (!IN_WithinClick(mouse.x - input.press_position[0], mouse.y - input.press_position[1])) return;
    if (input.looking && !IN_WithinClick(input.look_motion[0], input.look_motion[1])) return;
    uint32_t entity = IN_PickEntity(mouse.x, mouse.y);
    CL_ApplySelection(&entity, entity ? 1 : 0);
    return;
  }
  if (!ready) {
    CL_CancelBoxSelection();
    return;
  }
  if (!cl.dragging) return;
  CL_CancelBoxSelection();
  ui_rect_t box = cl.drag_rect;
  if (std::fabs(box.w) + std::fabs(box.h) < IN_CLICK_BOX)
    click(box.x, box.y);
  else
    select_box(box);
}
