// The controller's radial menu (six pages of ten sectors over the command
// buttons the drawers collected) and the selection circle of paint
// selection: their state, what a release or a secondary click sends, and
// the view the screen update draws from.
#include <cmath>
#include <cstring>

#include "client/client.h"
#include "client/controllers/cl_gamepad.h"
#include "client/ui/layout.h"
#include "client/ui/scr_screen.h"

uint8_t gamepad_radial_open;
int32_t gamepad_radial_page;
int32_t gamepad_radial_sector = -1;
uint8_t gamepad_selection_visible;
float gamepad_selection_center[2], gamepad_selection_radius;

void SCR_GamepadBeginUIFrame() {
  gamepad_nav_count = gamepad_hero_cell_count = gamepad_queue_cell_count = gamepad_status_cell_count = 0;
  memset(gamepad_radial, 0, sizeof(gamepad_radial));
  memset(&gamepad_radial_tooltip, 0, sizeof(gamepad_radial_tooltip));
}

void SCR_GamepadRadialOpen() {
  gamepad_radial_open = 1;
  gamepad_radial_page = 0;
  gamepad_radial_sector = -1;
}

void SCR_GamepadRadialCancel() {
  gamepad_radial_open = 0;
  gamepad_radial_sector = -1;
}

bool SCR_GamepadRadialActive() { return gamepad_radial_open != 0; }

void SCR_GamepadRadialNextPage() {
  if (!gamepad_radial_open) return;
  int pages = 1;
  for (int page = 0; page < GAMEPAD_RADIAL_PAGES; page++)
    for (const gamepad_radial_entry_t &entry : gamepad_radial[page])
      if (entry.filled) pages = page + 1;
  gamepad_radial_page = (gamepad_radial_page + 1) % pages;
}

void SCR_GamepadRadialSetAxis(float x, float y) {
  if (!gamepad_radial_open) return;
  if (!(x * x + y * y >= 0.09f)) {
    gamepad_radial_sector = -1;
    return;
  }
  // Sector 0 points up and the sectors run clockwise; y points down.
  const double two_pi = 6.283185307179586;
  double a = std::atan2(static_cast<double>(x), static_cast<double>(-y));
  if (a < 0.0) a += two_pi;
  gamepad_radial_sector = static_cast<int32_t>(std::floor(a * 10.0 / two_pi + 0.5)) % 10;
}

// The entry under the highlighted sector of the shown page, or null.
static gamepad_radial_entry_t *highlighted_entry() {
  if (gamepad_radial_sector < 0 || gamepad_radial_sector > 9 || gamepad_radial_page < 0 || gamepad_radial_page > 5)
    return nullptr;
  gamepad_radial_entry_t *entry = &gamepad_radial[gamepad_radial_page][gamepad_radial_sector];
  return entry->filled ? entry : nullptr;
}

void SCR_GamepadRadialRelease() {
  if (!gamepad_radial_open) return;
  if (gamepad_radial_entry_t *entry = highlighted_entry()) {
    // The entry's own copies: the layout it came from may be gone by now.
    ui_frame_t frame = entry->frame;
    frame.onclick = entry->command;
    frame.text = entry->text;
    frame.tooltip = nullptr;
    SCR_LayoutSendFrameCommand(&frame);
  }
  SCR_GamepadRadialCancel();
}

bool SCR_GamepadRadialSecondaryClick() {
  if (!gamepad_radial_open) return false;
  const gamepad_radial_entry_t *entry = highlighted_entry();
  if (entry && SCR_FrameType(&entry->frame) == FT_COMMANDBUTTON && entry->text[0]) CL_WriteUserCommand(entry->text);
  return true;
}

void SCR_GamepadSelectionCircle(bool visible, const float centre[2], float radius) {
  gamepad_selection_visible = visible ? 1 : 0;
  if (centre) {
    gamepad_selection_center[0] = centre[0];
    gamepad_selection_center[1] = centre[1];
  }
  gamepad_selection_radius = radius;
}

bool SCR_GamepadSelectionCircleShown(float centre[2], float *radius) {
  if (!gamepad_selection_visible) return false;
  centre[0] = gamepad_selection_center[0];
  centre[1] = gamepad_selection_center[1];
  *radius = gamepad_selection_radius;
  return true;
}

bool SCR_GamepadRadialView(scr_radial_view_t *out) {
  if (!gamepad_radial_open || gamepad_radial_page < 0 || gamepad_radial_page >= GAMEPAD_RADIAL_PAGES) return false;
  *out = scr_radial_view_t{};
  out->page = gamepad_radial_page;
  out->sector = gamepad_radial_sector;
  out->clickable = gamepad_nav_count;
  for (const auto &page : gamepad_radial)
    for (const gamepad_radial_entry_t &entry : page) out->captured += entry.filled;
  for (int k = 0; k < GAMEPAD_RADIAL_SECTORS; k++) {
    const gamepad_radial_entry_t &entry = gamepad_radial[gamepad_radial_page][k];
    if (!entry.filled) continue;
    scr_radial_button_t &button = out->buttons[k];
    button.filled = 1;
    button.image = entry.frame.tex.index[0];
    memcpy(button.uv, entry.frame.tex.coord, sizeof(button.uv));
    button.color = SCR_CommandButtonColor(&entry.frame);
    button.shade = SCR_CommandButtonRadialShade(&entry.frame);
    button.authored = entry.pixel_size;
    button.active = entry.active;
    button.frame = &entry.frame;
    button.sprite = entry.sprite_present ? &entry.sprite : nullptr;
    button.command = entry.command;
  }
  if (const gamepad_radial_entry_t *entry = highlighted_entry()) {
    if (gamepad_radial_tooltip.valid) out->tooltip_frame = &gamepad_radial_tooltip.frame;
    out->tooltip = SCR_GetTooltipText(&entry->frame);
  }
  return true;
}
