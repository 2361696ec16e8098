// The gamepad focus cells that each drawn layout adds to: clickable frames,
// hero buttons, build-queue slots, selection cells and the command buttons
// of the radial menu with their sprites.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "client/ui/layout.h"

gamepad_nav_cell_t gamepad_nav[GAMEPAD_NAV_CELLS];
uint32_t gamepad_nav_count;
gamepad_hero_cell_t gamepad_hero_cells[GAMEPAD_HERO_CELLS];
uint32_t gamepad_hero_cell_count;
gamepad_queue_cell_t gamepad_queue_cells[GAMEPAD_QUEUE_CELLS];
uint32_t gamepad_queue_cell_count;
gamepad_status_cell_t gamepad_status_cells[GAMEPAD_STATUS_CELLS];
uint32_t gamepad_status_cell_count;
gamepad_radial_entry_t gamepad_radial[GAMEPAD_RADIAL_PAGES][GAMEPAD_RADIAL_SECTORS];
gamepad_radial_tooltip_t gamepad_radial_tooltip;

static float centre_x(const ui_rect_t &r) { return r.x + r.w / 2.0f; }
static float centre_y(const ui_rect_t &r) { return r.y + r.h / 2.0f; }
static bool sized(const ui_rect_t &r) { return r.w > 0.001f && r.h > 0.001f; }

static bool starts_with(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

bool SCR_LayoutRadialSlot(const ui_frame_t *frame, const ui_rect_t *rect, uint32_t *page, uint32_t *sector) {
  static const uint8_t inventory_sectors[6] = {8, 9, 1, 2, 7, 4};
  static const uint8_t grid_sectors[3][4] = {{8, 9, 1, 2}, {0, 5, 5, 0}, {7, 6, 4, 3}};
  static const uint8_t grid_pages[3][4] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}};
  const char *command = frame->onclick ? frame->onclick : "";
  if (starts_with(command, "inventory ")) {
    const char *digits = command + strlen("inventory ");
    char *end = nullptr;
    unsigned long n = strtoul(digits, &end, 10);
    if (end == digits || *end || n > 5 || *digits < '0' || *digits > '9') return false;
    *page = 1;
    *sector = inventory_sectors[n];
    return true;
  }
  if (!starts_with(command, "button ") && !starts_with(command, "research ") && !starts_with(command, "upgrade "))
    return false;
  double column = std::nearbyint((rect->x - 0.6175) / 0.0434), row = std::nearbyint((rect->y - 0.466) / 0.044);
  if (!(column >= 0 && column <= 3 && row >= 0 && row <= 2)) return false;
  uint32_t c = static_cast<uint32_t>(column), r = static_cast<uint32_t>(row);
  if (SCR_FrameHas(frame, FF_GRID_SECTORS)) {
    uint32_t index = c + 4 * r;
    *sector = index % 10;
    *page = index / 10;
  } else {
    *sector = grid_sectors[r][c];
    *page = grid_pages[r][c];
  }
  return true;
}

static float pixel_size(const ui_rect_t &rect) {
  const canvas_t *canvas = CL_Canvas();
  if (!(canvas->width > 0.0f) || !(canvas->height > 0.0f)) return 0.0f;
  float w = rect.w / canvas->width * static_cast<float>(canvas->pixel_width);
  float h = rect.h / canvas->height * static_cast<float>(canvas->pixel_height);
  return w < h ? w : h;
}

static void add_radial_entry(ui_frame_t *frame, const ui_rect_t &rect) {
  uint32_t page, sector;
  if (!SCR_LayoutRadialSlot(frame, &rect, &page, &sector) || page >= GAMEPAD_RADIAL_PAGES) return;
  gamepad_radial_entry_t &entry = gamepad_radial[page][sector];
  if (entry.filled) return;
  entry = gamepad_radial_entry_t{};
  entry.frame = *frame;
  entry.pixel_size = pixel_size(rect);
  entry.active = SCR_CommandButtonActive(frame) ? 1 : 0;
  strncpy(entry.command, frame->onclick, LAYOUT_COMMAND_SIZE - 1);
  // The entry outlives the layout it came from (until the next screen):
  // what it sends is its own.
  if (frame->text) strncpy(entry.text, frame->text, LAYOUT_COMMAND_SIZE - 1);
  if (SCR_FrameHas(frame, FF_COOLDOWN) && frame->payloadLength == 8) {
    memcpy(entry.cooldown, frame->payload, 8);
    entry.frame.payload = entry.cooldown;
  } else {
    entry.frame.payload = nullptr;
    entry.frame.payloadLength = 0;
  }
  entry.frame.onclick = entry.command;
  entry.frame.text = entry.text;
  entry.filled = 1;
}

static void add_status_cells(ui_frame_t *frame, const ui_rect_t &rect) {
  ui_multiselect_payload_t grid;
  if (!SCR_MultiselectHeader(frame, &grid) || !grid.columns) return;
  uint32_t columns = grid.columns;
  for (uint32_t i = 0; i < grid.count && gamepad_status_cell_count < GAMEPAD_STATUS_CELLS; i++) {
    ui_multiselect_cell_t grid_cell = SCR_MultiselectCell(frame, i);
    uint32_t entity = grid_cell.entity;
    if (!entity) continue;
    uint32_t column = i % columns, row = i / columns;
    gamepad_status_cell_t &cell = gamepad_status_cells[gamepad_status_cell_count++];
    cell.x = rect.x + static_cast<float>(column) * grid.step_x + rect.w / 2.0f;
    cell.y = rect.y + static_cast<float>(row) * grid.step_y + rect.h / 2.0f;
    cell.entity = entity;
    cell.row = row;
    cell.column = column;
    cell.columns = columns;
    cell.highlighted = grid_cell.flags & MULTISELECT_HIGHLIGHTED;
  }
}

static void attach_sprites() {
  for (uint32_t n = 1; n < num_frames; n++) {
    const ui_frame_t &sprite = frames[n];
    if (SCR_FrameType(&sprite) != FT_SPRITE || !SCR_FrameHas(&sprite, FF_SPRITE_ON_TOP)) continue;
    for (auto &page : gamepad_radial)
      for (gamepad_radial_entry_t &entry : page)
        if (entry.filled && entry.frame.number == sprite.parent) {
          entry.sprite = sprite;
          entry.sprite_layer = layout_current_layer;
          entry.sprite_present = 1;
        }
  }
}

void SCR_LayoutCollectGamepadCells() {
  bool window = layout_current_window != 0;
  bool main_hud = !window && layout_current_layer == LAYOUT_LAYER_MAIN_HUD;
  uint8_t modal = window || layout_current_layer == 8 || layout_current_layer == 9;
  for (uint32_t n = 1; n < num_frames; n++) {
    ui_frame_t *frame = &frames[n];
    uint32_t type = SCR_FrameType(frame);
    const ui_rect_t rect = *SCR_LayoutRect(frame);
    if (main_hud && type == FT_SIMPLEFRAME && SCR_FrameHas(frame, FF_QUEUE_SLOT) && sized(rect) &&
        gamepad_queue_cell_count < GAMEPAD_QUEUE_CELLS)
      gamepad_queue_cells[gamepad_queue_cell_count++] = {centre_x(rect), centre_y(rect)};
    if (type == FT_COMMANDBUTTON && SCR_FrameHas(frame, FF_HERO_BUTTON) && gamepad_hero_cell_count < GAMEPAD_HERO_CELLS)
      gamepad_hero_cells[gamepad_hero_cell_count++] = {centre_x(rect), centre_y(rect), n};
    if (main_hud && type == FT_MULTISELECT) add_status_cells(frame, rect);
    if (!window && layout_current_layer == 4 && type == FT_TOOLTIP && frame->payloadLength >= TOOLTIP_PAYLOAD_MIN) {
      gamepad_radial_tooltip.frame = *frame;
      memcpy(gamepad_radial_tooltip.payload, frame->payload, sizeof(gamepad_radial_tooltip.payload));
      gamepad_radial_tooltip.frame.payload = gamepad_radial_tooltip.payload;
      gamepad_radial_tooltip.frame.payloadLength = sizeof(gamepad_radial_tooltip.payload);
      gamepad_radial_tooltip.rect = rect;
      gamepad_radial_tooltip.valid = 1;
    }
    if (!SCR_LayoutFrameHasClickCommand(frame)) continue;
    if (sized(rect) && gamepad_nav_count < GAMEPAD_NAV_CELLS)
      gamepad_nav[gamepad_nav_count++] = {centre_x(rect), centre_y(rect), modal};
    if (type == FT_COMMANDBUTTON && SCR_ImageHandle(frame->tex.index[0])) add_radial_entry(frame, rect);
  }
  attach_sprites();
}
