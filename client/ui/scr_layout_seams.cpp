// What the layouts ask of parts of the client built elsewhere: the
// gamepad's radial menu. Each default here is weak, so the real entry
// replaces it as soon as it is linked in; until then no radial menu is
// shown.
#include <cstring>

#include "client/ui/layout.h"

__attribute__((weak)) bool SCR_GamepadRadialActive() { return false; }

// The cell tables live for one drawn screen.
__attribute__((weak)) void SCR_GamepadBeginUIFrame() {
  gamepad_nav_count = gamepad_hero_cell_count = gamepad_queue_cell_count = gamepad_status_cell_count = 0;
  memset(gamepad_radial, 0, sizeof(gamepad_radial));
  memset(&gamepad_radial_tooltip, 0, sizeof(gamepad_radial_tooltip));
}
