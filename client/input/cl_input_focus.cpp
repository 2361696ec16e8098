// What a change of the window's focus does to input: a lost focus lets go
// of every held key and touch.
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
