// Where the controller's focus goes over the HUD: the status-panel cursor
// over the selection cells and the hero buttons, the build-queue cursor,
// the focus moves between clickable frames, and the focused subgroup of
// the selection panel. The cell tables are the drawers'; positions come
// back in drawable pixels, focus moves in canvas units.
#include <cstring>

#include "client/client.h"
#include "client/controllers/cl_gamepad.h"
#include "client/ui/layout.h"

uint32_t gamepad_status_entity;
uint8_t gamepad_panel_cursor_hero;
uint32_t gamepad_hero_index, gamepad_queue_index;

static bool to_screen(float x, float y, float out[2]) {
  const canvas_t *canvas = CL_Canvas();
  if (!(canvas->width > 0.0f) || !(canvas->height > 0.0f) || !canvas->pixel_width || !canvas->pixel_height)
    return false;
  out[0] = static_cast<float>(canvas->pixel_width) * x / canvas->width;
  out[1] = static_cast<float>(canvas->pixel_height) * y / canvas->height;
  return true;
}

bool SCR_GamepadStatusCellScreenPosition(uint32_t index, float out[2]) {
  if (index >= gamepad_status_cell_count) return false;
  return to_screen(gamepad_status_cells[index].x, gamepad_status_cells[index].y, out);
}

bool SCR_GamepadHeroCellScreenPosition(uint32_t index, float out[2]) {
  if (index >= gamepad_hero_cell_count) return false;
  return to_screen(gamepad_hero_cells[index].x, gamepad_hero_cells[index].y, out);
}

static uint32_t first_highlighted() {
  for (uint32_t i = 0; i < gamepad_status_cell_count; i++)
    if (gamepad_status_cells[i].highlighted) return i;
  return 0;
}

bool SCR_GamepadStatusPanelCursor(float out[2]) {
  if (!gamepad_status_cell_count) return false;
  uint32_t index = first_highlighted();
  gamepad_panel_cursor_hero = 0;
  gamepad_status_entity = gamepad_status_cells[index].entity;
  return SCR_GamepadStatusCellScreenPosition(index, out);
}

// From the hero column into a row of status cells: the cell nearest the
// hero in x.
static bool enter_row(bool last_row) {
  uint32_t count = gamepad_status_cell_count;
  if (!count) return false;
  uint32_t columns = gamepad_status_cells[0].columns ? gamepad_status_cells[0].columns : 1;
  uint32_t start = last_row ? (count - 1) / columns * columns : 0;
  uint32_t end = start + columns < count ? start + columns : count;
  float hero_x = gamepad_hero_cells[gamepad_hero_index].x;
  uint32_t best = start;
  float best_distance = 0.0f;
  for (uint32_t i = start; i < end; i++) {
    float dx = gamepad_status_cells[i].x - hero_x, distance = dx * dx;
    if (i == start || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  gamepad_panel_cursor_hero = 0;
  gamepad_status_entity = gamepad_status_cells[best].entity;
  return true;
}

static uint32_t current_status_cell() {
  for (uint32_t i = 0; i < gamepad_status_cell_count; i++)
    if (gamepad_status_cells[i].entity == gamepad_status_entity) return i;
  return first_highlighted();
}

static bool cursor_position(float out[2]) {
  if (gamepad_panel_cursor_hero) return SCR_GamepadHeroCellScreenPosition(gamepad_hero_index, out);
  return SCR_GamepadStatusCellScreenPosition(current_status_cell(), out);
}

bool SCR_GamepadStatusPanelMove(int direction, float out[2]) {
  if (direction < 0 || direction > 3) return false;
  if (gamepad_panel_cursor_hero && !gamepad_hero_cell_count) gamepad_panel_cursor_hero = 0;
  if (gamepad_panel_cursor_hero) {
    uint32_t heroes = gamepad_hero_cell_count;
    if (gamepad_hero_index > heroes - 1) gamepad_hero_index = heroes - 1;
    if (direction == 0) {
      if (gamepad_hero_index > 0)
        gamepad_hero_index--;
      else
        enter_row(true);
    } else if (direction == 2) {
      if (gamepad_hero_index + 1 < heroes)
        gamepad_hero_index++;
      else
        enter_row(false);
    }
    return cursor_position(out);
  }
  uint32_t count = gamepad_status_cell_count;
  if (!count) return false;
  uint32_t index = current_status_cell();
  const gamepad_status_cell_t &cell = gamepad_status_cells[index];
  uint32_t r = cell.row, c = cell.column, n = cell.columns ? cell.columns : 1;
  uint32_t last_row = (count - 1) / n;
  switch (direction) {
    case 1: {
      uint32_t row_end = (r + 1) * n < count ? (r + 1) * n : count;
      if (index + 1 < row_end) index++;
      break;
    }
    case 3:
      if (index > r * n) index--;
      break;
    case 0:
      if (r == 0) {
        if (gamepad_hero_cell_count) {
          gamepad_panel_cursor_hero = 1;
          gamepad_hero_index = gamepad_hero_cell_count - 1;
          return cursor_position(out);
        }
        if (c < count) index = c;
      } else if (c + (r - 1) * n < count) {
        index = c + (r - 1) * n;
      }
      break;
    case 2:
      if (r == last_row) {
        if (gamepad_hero_cell_count) {
          gamepad_panel_cursor_hero = 1;
          gamepad_hero_index = 0;
          return cursor_position(out);
        }
      } else if (c + (r + 1) * n < count) {
        index = c + (r + 1) * n;
      } else if ((r + 1) * n < count) {
        index = count - 1;
      }
      break;
  }
  gamepad_status_entity = gamepad_status_cells[index].entity;
  return SCR_GamepadStatusCellScreenPosition(index, out);
}

bool SCR_GamepadBuildQueueCursor(float out[2]) {
  if (!gamepad_queue_cell_count) return false;
  gamepad_queue_index = 0;
  return to_screen(gamepad_queue_cells[0].x, gamepad_queue_cells[0].y, out);
}

// How far a cell lies in a direction (primary) and across it (side).
static void offsets(int direction, float dx, float dy, float *primary, float *side) {
  switch (direction) {
    case 0: *primary = -dy, *side = dx; break;
    case 1: *primary = dx, *side = dy; break;
    case 2: *primary = dy, *side = dx; break;
    default: *primary = -dx, *side = dy; break;
  }
}

static float fabs_of(float v) { return v < 0.0f ? -v : v; }

bool SCR_GamepadBuildQueueMove(int direction, float out[2]) {
  if (!gamepad_queue_cell_count || direction < 0 || direction > 3) return false;
  if (gamepad_queue_index >= gamepad_queue_cell_count) gamepad_queue_index = 0;
  const gamepad_queue_cell_t &from = gamepad_queue_cells[gamepad_queue_index];
  uint32_t best = gamepad_queue_index;
  float best_score = 0.0f;
  bool found = false;
  for (uint32_t i = 0; i < gamepad_queue_cell_count; i++) {
    if (i == gamepad_queue_index) continue;
    float primary, side;
    offsets(direction, gamepad_queue_cells[i].x - from.x, gamepad_queue_cells[i].y - from.y, &primary, &side);
    if (!(primary > 0.001f)) continue;
    float score = 2.5f * fabs_of(side) + primary;
    if (!found || score < best_score) {
      best = i;
      best_score = score;
      found = true;
    }
  }
  gamepad_queue_index = best;
  return to_screen(gamepad_queue_cells[best].x, gamepad_queue_cells[best].y, out);
}

bool SCR_GamepadNavigate(int direction, float out[2], const float point[2]) {
  if (direction < 0 || direction > 3) return false;
  bool modal = CL_WindowModalActive() || SCR_LayoutModalActive();
  if (layout_current_window) {
    gamepad_nav_count = 0;
    for (uint32_t n = 1; n < num_frames && gamepad_nav_count < GAMEPAD_NAV_CELLS; n++) {
      ui_frame_t *frame = &frames[n];
      if (!SCR_LayoutFrameHasClickCommand(frame)) continue;
      const ui_rect_t *rect = SCR_LayoutRect(frame);
      if (!rect || !(rect->w > 0.0f) || !(rect->h > 0.0f)) continue;
      gamepad_nav[gamepad_nav_count++] = {rect->x + rect->w / 2.0f, rect->y + rect->h / 2.0f, 1};
    }
  }
  if (!gamepad_nav_count) return false;
  int ahead = -1, behind = -1;
  float ahead_score = 0.0f, behind_score = 0.0f;
  for (uint32_t i = 0; i < gamepad_nav_count; i++) {
    const gamepad_nav_cell_t &cell = gamepad_nav[i];
    if (modal && !cell.modal) continue;
    float primary, side;
    offsets(direction, cell.x - point[0], cell.y - point[1], &primary, &side);
    if (primary > 0.005f) {
      float score = 2.5f * fabs_of(side) + primary;
      if (ahead < 0 || score < ahead_score) ahead = static_cast<int>(i), ahead_score = score;
    } else if (primary < -0.005f) {
      // Behind the point: the focus wraps to the far side.
      float score = 2.5f * fabs_of(side) - primary;
      if (behind < 0 || score < behind_score) behind = static_cast<int>(i), behind_score = score;
    }
  }
  int winner = ahead >= 0 ? ahead : behind;
  if (winner < 0) return false;
  out[0] = gamepad_nav[winner].x;
  out[1] = gamepad_nav[winner].y;
  return true;
}

uint32_t SCR_GamepadFocusedSubgroup(uint32_t *list, uint32_t capacity) {
  if (!list || !capacity) return 0;
  uint32_t length = 0;
  for (uint32_t layer = 0; layer < MAX_LAYOUT_LAYERS && length < capacity; layer++) {
    const uint8_t *blob = layout_layers[layer];
    if (!blob || layer == LAYOUT_LAYER_ENTITY_OVERLAY || SCR_LayoutLayerHidden(layer)) continue;
    if (!SCR_Clear(blob)) continue;
    for (uint32_t n = 1; n < num_frames && length < capacity; n++) {
      const ui_frame_t *frame = &frames[n];
      ui_multiselect_payload_t grid;
      if (SCR_FrameType(frame) != FT_MULTISELECT || !SCR_MultiselectHeader(frame, &grid)) continue;
      for (uint32_t i = 0; i < grid.count && length < capacity; i++) {
        ui_multiselect_cell_t cell = SCR_MultiselectCell(frame, i);
        if (!(cell.flags & MULTISELECT_HIGHLIGHTED)) continue;
        uint32_t entity = cell.entity;
        bool present = false;
        for (uint32_t k = 0; k < length && !present; k++) present = list[k] == entity;
        if (entity && !present) list[length++] = entity;
      }
    }
  }
  return length;
}
