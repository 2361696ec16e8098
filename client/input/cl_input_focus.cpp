// Window-system events as input sees them: a lost focus lets go of every
// held key and touch, a closed window quits, a resize reaches the
// renderer and the canvas.
#include <SDL.h>

#include "client/client.h"
#include "client/input/input.h"
#include "client/input/keys.h"
#include "common/core/cmd.h"
#include "common/core/com.h"

void CL_InputFocusChanged(bool gained, uint32_t time) {
  if (gained) {
    input.focused = 1;
    return;
  }
  if (cls.state == CLS_ACTIVE) {
    const char *release = CL_GameOrderQueueReleaseCommand();
    if (release && *release) CL_WriteUserCommand(release);
  }
  input.focused = 0;
  SCR_LayoutFocusLost();
  CL_ResetInput();
  for (uint8_t &key : mouse_button_keys) {
    if (!key) continue;
    int held = key;
    key = 0;
    Key_Event(held, 0, false, time);
    Cbuf_Execute();
  }
  CL_TouchReset();
  pan_motion = cl_pan_motion_t{};
  pinch_motion = cl_pinch_motion_t{};
}

// The client windows own this entry once they handle window events
// themselves; until then these are the window-system steps.
__attribute__((weak)) bool CL_WindowEvent(const SDL_Event *event) {
  const SDL_WindowEvent &window = event->window;
  switch (window.event) {
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      if (re.WindowEvent) re.WindowEvent(window.event, window.data1, window.data2);
      CL_CanvasWindowChanged();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: CL_InputFocusChanged(true, window.timestamp); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: CL_InputFocusChanged(false, window.timestamp); break;
    case SDL_WINDOWEVENT_CLOSE: Com_Quit();
    default: break;
  }
  return false;
}
