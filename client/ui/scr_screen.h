// The screen update as the rest of the client calls it, and the entries of
// the layouts, windows, console, input and gamepad it draws through.
#pragma once

#include <cstdint>

#include "client/client.h"
#include "client/ui/layout.h"

void SCR_DrawScreenField(int msec);
// Whether this frame is to be drawn: always, but while the start menu owns
// the screen only when something may have changed on it or a few times a
// second. SCR_ForceFrame makes the next frame due.
bool SCR_FrameDue(uint32_t now);
void SCR_ForceFrame();
void SCR_DrawLayout();
void SCR_DrawLoadingLayout();
void SCR_ShowLocalNotification(const char *text);
const char *SCR_LocalNotification();
void SCR_UpdateSystemCursor(bool game_cursor_drawn);
uint32_t CL_EntityOverlayMask();
bool CL_EntityOverlayAllHeld();

// The FPS counter: msec of each drawn frame in, the figure shown out (0 =
// none yet).
struct scr_fps_counter_t {
  uint32_t elapsed, frames, fps;
};
uint32_t SCR_FpsStep(scr_fps_counter_t *counter, int msec);

// Canvas geometry for a drawable under a policy.
void CL_CanvasGeometry(canvas_t *canvas, uint32_t width, uint32_t height);
uint32_t CL_GameCanvasPolicy();

// One drawn button of the gamepad's radial menu, as the gamepad keeps it.
struct scr_radial_button_t {
  uint8_t filled;
  uint16_t image;     // image index, 0..2047
  uint8_t uv[4];      // left, right, top, bottom in 1/255
  uint32_t color;     // the command button's colour
  float shade;        // its radial shade, 0..1
  float authored;     // the authored size in pixels
  uint8_t active;
  const ui_frame_t *frame;
  const ui_frame_t *sprite;  // an attached sprite, or null
  const char *command;
};
struct scr_radial_view_t {
  int page, sector;  // sector -1: none highlighted
  scr_radial_button_t buttons[10];
  const ui_frame_t *tooltip_frame;
  const char *tooltip;
  // What the collection pass counted: clickable frames, captured buttons,
  // unsupported commands, invalid positions, duplicate sectors.
  uint32_t clickable, captured, unsupported, invalid_position, duplicate;
};

// The radial menu's place on a drawable of w x h pixels.
struct scr_radial_geometry_t {
  float scale, button, line, ring;  // m, r, t, R
  float centre[2];
};
bool SCR_RadialGeometry(float w, float h, float largest_authored, scr_radial_geometry_t *out);
// The top-left corner of button k (0 at the top, clockwise), in pixels.
void SCR_RadialButtonCorner(const scr_radial_geometry_t &g, int k, float out[2]);

// Entries of other parts (weak defaults in scr_seams.cpp); the layouts'
// entries are declared in layout.h.
bool CL_WindowPresentationActive();
void CL_WindowDraw();
bool CL_PointerPosition(float out[2]);
bool CL_MouseCaptured();
void CL_MouseScroll(float out[2]);
bool IN_OverlayAHeld();
bool IN_OverlayBHeld();
uint32_t IN_OverlayAllKeys();
void CON_DrawConsole();
bool CL_ChatActive();
const char *CL_ChatText();
bool SCR_GamepadRadialView(scr_radial_view_t *out);
bool SCR_GamepadSelectionCircleShown(float centre[2], float *radius);
void SCR_DrawRadialMenu();
void SCR_DrawGameCursor();
