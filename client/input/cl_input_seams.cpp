// Entries of the client parts input reaches that other work fills in: the
// game controller. Each default here is weak, so the real entry replaces
// it once linked in; until then no controller is opened.
#include <SDL.h>

#include "client/input/input.h"

__attribute__((weak)) uint8_t gamepad_a_pointer_down, gamepad_a_release_pending, gamepad_a_cancel_release;

// Controller events are the controller's even without one: the pump drops
// them.
__attribute__((weak)) bool CL_GamepadEvent(const SDL_Event *event) {
  switch (event->type) {
    case SDL_JOYAXISMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMAPPED: return true;
    default: return false;
  }
}
__attribute__((weak)) void CL_GamepadOpen(int) {}
__attribute__((weak)) void CL_GamepadFrame(float) {}
__attribute__((weak)) bool CL_GamepadModal() { return false; }
__attribute__((weak)) bool CL_GamepadKeyCommand(int, bool) { return false; }
__attribute__((weak)) void CL_GamepadCommand_f() {}
__attribute__((weak)) void CL_JoyAdvancedUpdate_f() {}
__attribute__((weak)) void CL_GamepadResetInput(bool, uint32_t) {}
__attribute__((weak)) bool CL_GamepadHoldsPointer() { return false; }
__attribute__((weak)) bool CL_GamepadPanStick(float *, float *) { return false; }
