// What the layouts ask of parts of the client built elsewhere: client
// windows. Each default here is weak, so the real entry replaces it as soon
// as it is linked in; until then no window edits a text.
#include "client/ui/layout.h"

__attribute__((weak)) const char *CL_WindowEditTextValue(const ui_frame_t *) { return nullptr; }
__attribute__((weak)) bool CL_WindowEditCursor(const ui_frame_t *, uint32_t *) { return false; }
__attribute__((weak)) bool CL_WindowEditSelection(const ui_frame_t *, uint32_t *, uint32_t *) { return false; }

