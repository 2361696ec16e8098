// Entries of other parts of the client that the screen update, the view,
// the camera and the hover call: the layout engine, the input pump, the
// console and chat line and the gamepad's radial menu. Each default here
// is weak, so the real entry replaces it once that part is linked in;
// until then the
// layouts draw nothing (the loading screen falls back to a plain one), no
// console is shown, and the pointer is read from SDL.
#include <SDL.h>

#include "client/ui/scr_screen.h"
#include "client/world/cl_world.h"
#include "common/api/shared.h"

// The layout engine.
__attribute__((weak)) void SCR_SetLayoutRoot(const ui_rect_t *) {}
__attribute__((weak)) void SCR_LayoutDrawOverlay(const uint8_t *) {}
__attribute__((weak)) void SCR_LayoutUpdateTooltip(const uint8_t *) {}
__attribute__((weak)) void SCR_LayoutClearTooltip() {}
__attribute__((weak)) bool SCR_LayoutWorldHoverRoot(ui_rect_t *) { return false; }
__attribute__((weak)) bool SCR_LayoutHitTest(float, float) { return false; }

// Window pixels to canvas units.

// A world point through the 3D view's matrix to canvas units.
__attribute__((weak)) bool SCR_ProjectWorldPoint(const float point[3], float out[2]) {
  float matrix[16];
  Matrix4_getCameraMatrix(matrix);
  float in[4] = {point[0], point[1], point[2], 1.0f}, clip[4];
  Matrix4_transform(matrix, in, clip);
  if (!(clip[3] > 0.0001f)) return false;
  float fx = clip[0] / clip[3] * 0.5f + 0.5f, fy = clip[1] / clip[3] * 0.5f + 0.5f;
  if (!(fx >= 0.0f && fx <= 1.0f && fy >= 0.0f && fy <= 1.0f)) return false;
  out[0] = fx * CL_Canvas()->width;
  out[1] = (1.0f - fy) * 0.6f;
  return true;
}

// The input pump.
__attribute__((weak)) bool CL_PointerPosition(float out[2]) {
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  out[0] = static_cast<float>(x);
  out[1] = static_cast<float>(y);
  return true;
}
__attribute__((weak)) bool CL_MouseOverGameplayUI() {
  float pointer[2];
  return CL_PointerPosition(pointer) && (SCR_LayoutHitTest(pointer[0], pointer[1]) ||
                                         CL_WindowMouseOver(pointer[0], pointer[1]));
}
__attribute__((weak)) bool CL_MouseCaptured() { return camera_drag.active != 0; }
__attribute__((weak)) void CL_MouseScroll(float out[2]) { out[0] = out[1] = 0.0f; }
__attribute__((weak)) bool IN_OverlayAHeld() { return false; }
__attribute__((weak)) bool IN_OverlayBHeld() { return false; }
__attribute__((weak)) uint32_t IN_OverlayAllKeys() { return 0; }

// The console and the chat line.
__attribute__((weak)) void CON_DrawConsole() {}
__attribute__((weak)) bool CL_ChatActive() { return cls.key_dest == key_message; }
__attribute__((weak)) const char *CL_ChatText() { return ""; }

// The gamepad.
__attribute__((weak)) bool SCR_GamepadRadialView(scr_radial_view_t *) { return false; }
__attribute__((weak)) bool SCR_GamepadSelectionCircleShown(float[2], float *) { return false; }
