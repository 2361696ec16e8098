// What the controller asks of the client windows, built elsewhere. The
// default is weak, so the real entry replaces it once linked in; until
// then the focus moves over the layouts' cells as without a window.
#include "client/controllers/cl_gamepad.h"

__attribute__((weak)) bool CL_WindowGamepadNavigate(int direction, float out[2], const float point[2]) {
  return SCR_GamepadNavigate(direction, out, point);
}
