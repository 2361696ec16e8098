// Entries of the client parts input reaches that other work fills in: the
// controls of the client windows. Each default here is weak, so the real
// entry replaces it once linked in; until then no window control takes the
// pointer or the keyboard.
#include "client/input/input.h"

__attribute__((weak)) bool CL_WindowMouseEventWithMods(int, int, int, int, int) { return false; }
__attribute__((weak)) bool CL_WindowKeyEvent(int, int) { return false; }
__attribute__((weak)) bool CL_WindowEditRepeat(int, int) { return false; }
__attribute__((weak)) void CL_WindowTextInput(const char *) {}
