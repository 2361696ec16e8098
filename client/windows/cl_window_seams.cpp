// What the client windows ask of the game controller, built elsewhere. The
// default is weak, so the real entry replaces it once linked in; until
// then the controller's focus finds nothing to move to.
#include "client/windows/cl_window.h"

__attribute__((weak)) bool SCR_GamepadNavigate(int, float *, const float *) { return false; }
