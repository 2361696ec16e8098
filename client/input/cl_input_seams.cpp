// Entries of the client parts input reaches that other work fills in: the
// client windows, the layouts, the camera, minimap and selection, movies
// and the game controller. Each default here is weak, so the real entry
// replaces it once linked in; until then windows and layouts take no
// input, no controller is opened, and the selection and camera requests
// go to the server as they are.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "client/client.h"
#include "client/input/input.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"

__attribute__((weak)) camera_drag_t camera_drag;
__attribute__((weak)) uint8_t gamepad_a_pointer_down, gamepad_a_release_pending, gamepad_a_cancel_release;

__attribute__((weak)) bool CL_WindowMouseEventWithMods(int, int, int, int, int) { return false; }
__attribute__((weak)) bool CL_WindowMouseOver(float, float) { return false; }
__attribute__((weak)) bool CL_WindowKeyEvent(int, int) { return false; }
__attribute__((weak)) bool CL_WindowEditRepeat(int, int) { return false; }
__attribute__((weak)) void CL_WindowTextInput(const char *) {}
__attribute__((weak)) bool CL_WindowPresentationActive() { return false; }

__attribute__((weak)) bool SCR_LayoutMouseEvent(const layout_mouse_event_t *) { return false; }
__attribute__((weak)) bool SCR_LayoutKeyEvent(int, bool) { return false; }
__attribute__((weak)) bool SCR_LayoutHitTest(float, float) { return false; }
__attribute__((weak)) void SCR_LayoutClampSelectionRect(ui_rect_t *) {}

__attribute__((weak)) void CL_UpdateHover(float x, float y) {
  cl.hovered_entity = CL_GameplayInputReady() && re.PickEntity ? re.PickEntity(x, y) : 0;
}
__attribute__((weak)) void CL_UpdateMinimapDrag(float, float) {}
__attribute__((weak)) bool CL_TryMinimapClick(float, float) { return false; }
__attribute__((weak)) bool CL_MinimapKeyEvent(int, bool) { return false; }
__attribute__((weak)) void CL_EndMinimapDrag() {}

__attribute__((weak)) int CL_SelectionLimit() {
  int limit = Cvar_Integer("cl_selection_limit", MAX_SELECTION);
  return limit < 1 ? 1 : limit > MAX_SELECTION ? MAX_SELECTION : limit;
}

// The selection goes to the game as one "select" order of at most 63
// units; the client keeps as many as its limit allows.
__attribute__((weak)) void CL_ApplySelectionCandidates(const uint32_t *numbers, uint32_t count) {
  uint32_t kept = count < MAX_SELECTION - 1 ? count : MAX_SELECTION - 1;
  char text[MAX_CMD_LINE + 1] = "select";
  size_t length = strlen(text);
  if (!count) snprintf(text + length, sizeof(text) - length, " 0");
  for (uint32_t i = 0; i < kept && length < sizeof(text); i++)
    length += snprintf(text + length, sizeof(text) - length, " %d", static_cast<int>(numbers[i]));
  CL_WriteUserCommand(text);
  uint32_t limit = static_cast<uint32_t>(CL_SelectionLimit());
  cl.selection_count = kept < limit ? kept : limit;
  for (uint32_t i = 0; i < cl.selection_count; i++) cl.selection[i] = numbers[i];
}

__attribute__((weak)) void CL_ApplySelection(const uint32_t *numbers, uint32_t count) {
  uint32_t limit = static_cast<uint32_t>(CL_SelectionLimit());
  CL_ApplySelectionCandidates(numbers, count < limit ? count : limit);
}

__attribute__((weak)) bool CL_GameBuildSameTypeSelection(same_type_request_t *request) {
  if (!Cvar_Integer("cl_same_type_select", 0) || !request->text || request->size <= 1) return false;
  size_t length = static_cast<size_t>(snprintf(request->text, request->size, "select %u sametype", request->clicked));
  if (length >= request->size) return true;
  int32_t type = request->clicked < MAX_CL_ENTITIES ? cl.entities[request->clicked].current.class_id : 0;
  uint32_t most = request->limit < 61 ? request->limit : 61, added = 0;
  for (uint32_t i = 0; i < request->count && added < most; i++) {
    uint32_t number = request->candidates[i];
    if (!number || number == request->clicked || number > 32767 || cl.entities[number].current.class_id != type)
      continue;
    if (length + 12 >= request->size) break;
    length += static_cast<size_t>(snprintf(request->text + length, request->size - length, " %u", number));
    added++;
  }
  return true;
}

__attribute__((weak)) const char *CL_GameOrderQueueReleaseCommand() { return "orderqueuerelease"; }

__attribute__((weak)) bool CL_TracePan(float anchor[3], float x, float y) {
  if (Cvar_Integer("cl_camera_pan_plane", 0)) return re.ScreenToPanPlane && re.ScreenToPanPlane(x, y, anchor);
  return re.ScreenToGround && re.ScreenToGround(x, y, anchor);
}
__attribute__((weak)) void CL_FlushPan() { pan_motion.pending = 0; }
__attribute__((weak)) void CL_FlushPinch() { pinch_motion = pinch_motion_t{}; }

static void send_input(const input_event_t &event) {
  sizebuf_t *message = CL_Message();
  MSG_WriteByte(message, clc_input);
  MSG_WriteInput(message, &event);
}

__attribute__((weak)) void CL_SendView(const float angles[3], float distance) {
  for (cl_view_t *view : {&cl.previous_view, &cl.current_view}) {
    memcpy(view->angles, angles, sizeof(view->angles));
    view->distance = distance;
  }
  input_event_t event{};
  event.kind = INPUT_VIEW;
  event.view.values[0] = angles[0];
  event.view.values[1] = angles[1];
  event.view.values[2] = angles[2];
  event.view.values[3] = distance;
  send_input(event);
}

__attribute__((weak)) void CL_SetCameraPosition(float x, float y) {
  for (cl_view_t *view : {&cl.previous_view, &cl.current_view}) {
    view->origin[0] = x;
    view->origin[1] = y;
  }
  input_event_t event{};
  event.kind = INPUT_CAMERA_TARGET;
  event.camera_target.x = x;
  event.camera_target.y = y;
  send_input(event);
}

__attribute__((weak)) void CL_DropCameraRequests() {}
__attribute__((weak)) void CL_ControlGroupsInit() {}

// "cmd <text>": the text after the command's own name goes to the server.
__attribute__((weak)) void CL_ForwardToServer_f() {
  const char *line = Cmd_CurrentCommand();
  if (strlen(line) <= 4 || cls.state < CLS_CONNECTED) return;
  CL_WriteUserCommand(line + 4);
}
__attribute__((weak)) void CL_Zoom_f() {}
__attribute__((weak)) void CL_ZoomKey_f() {}
__attribute__((weak)) void CL_ZoomDefault_f() {}
__attribute__((weak)) void CL_Camera_f() {}

__attribute__((weak)) bool CL_MovieKeyEvent(int, bool) { return false; }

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
