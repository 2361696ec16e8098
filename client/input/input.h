// The player's input: the state the event pump and the button commands
// keep, the pump's entries, the console and the chat line, and the entries
// of the other client parts that input reaches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/client.h"
#include "client/sound/sound.h"
#include "client/ui/layout.h"
#include "client/world/cl_world.h"

union SDL_Event;

// The pointer in window pixels.
struct mouse_state_t {
  float x, y;
};
extern mouse_state_t mouse;

// Movement bits of INPUT_BUTTONS.
enum : uint32_t { BUTTON_FORWARD = 1, BUTTON_BACK = 2, BUTTON_MOVELEFT = 4, BUTTON_MOVERIGHT = 8 };

// The pending hover update: the pump marks it at each motion and runs it
// once when the queue is empty.
struct input_hover_t {
  uint8_t pending;
  float x, y;
  uint8_t reserved[12];
};
static_assert(sizeof(input_hover_t) == 24);

struct input_state_t {
  uint32_t buttons;       // movement bits held
  uint32_t sent_buttons;  // the value last sent
  uint32_t last_tick;     // ms of the previous pump
  uint8_t world_press;    // a select or attack press began over the world
  uint8_t looking;        // +look is held
  uint8_t focused;        // the window has the keyboard focus
  float press_position[2];
  float look_motion[2];  // relative motion summed while looking
  uint32_t last_selection;
  uint32_t last_selection_time;  // client ms
  input_hover_t hover;
};
extern input_state_t input;

// The direct-touch state: idle, one finger (an emulated left button), two
// fingers (pan, pinch or tap).
struct touch_point_t {
  float x, y;
};
struct touch_state_t {
  uint64_t device;
  int64_t finger[2];
  touch_point_t position[2];
  touch_point_t start[2];
  touch_point_t anchor[2];
  touch_point_t midpoint;
  touch_point_t tap_midpoint;
  float start_distance, reference_distance;
  uint32_t count;
  uint32_t down_time;
  uint8_t gesture, panning, pinching, tap, moved, pressed, over_ui;
  uint32_t mouse_buttons;  // real mouse buttons held, bit = SDL button
};
extern touch_state_t touch_pan;

// Held by the keyboard camera-scroll commands.
extern uint8_t cam_west, cam_east, cam_north, cam_south;
// Entity overlays: held keys, and the overlay-all keys as a mask (1 left
// Alt, 2 right Alt, 4 any other key).
extern uint8_t overlay_a, overlay_b;
extern uint32_t overlay_all_keys;
extern uint8_t smart_click_active;
bool IN_OverlayAHeld();
bool IN_OverlayBHeld();
uint32_t IN_OverlayAllKeys();
// The key each SDL mouse button pressed, so the release reaches it.
extern uint8_t mouse_button_keys[8];
extern uint8_t gamepad_unready_reset;

// The pump: CL_Input polls SDL and hands each event to CL_InputEvent, then
// runs CL_InputFrame; tests call the two with events and times of their own.
void CL_InputEvent(SDL_Event *event);
void CL_InputFrame(uint32_t now);
// One event past the controller, loading and movie filters; touch hands
// its synthesized pointer events here, which skip the real-mouse checks.
void CL_InputDispatch(SDL_Event *event, bool synthesized);
// Pitch limits of older configurations (wrapped, above 180) as signed
// degrees; run by CL_InitInput.
void CL_ConvertLegacyPitchLimits();
// CL_ResetInput, with the controller's stick values kept on request.
void CL_ResetInputKeeping(bool keep_sticks);
bool CL_InputInitialized();
bool CL_MouseCaptured();
bool CL_MouseOverGameplayUI();
bool CL_PointerPosition(float out[2]);
void CL_MouseScroll(float out[2]);
bool CL_TouchIsDirect(uint64_t device);
// The menu module has the keyboard and the pointer: no active connection,
// no map loading and key_dest key_menu.
bool CL_MenuHasInput();
// The modifier set held now (1 Shift, 2 Ctrl, 4 Alt).
int CL_ModifierSet();
// Window focus: losing it releases every held mouse-button key and drops
// held input and touches.
void CL_InputFocusChanged(bool gained, uint32_t time);
void CL_TouchEvent(const SDL_Event *event);
void CL_TouchReset();
// The box selection of the client.
void CL_CancelBoxSelection();
// Writes clc_input INPUT_BUTTONS.
void CL_SendButtons(uint32_t buttons, uint32_t msec);

// Console.
void CON_ToggleConsole();
void CON_KeyEvent(int key, bool down);
void CON_TextInput(const char *text);
void CON_DrawConsole();
bool CON_SetReturnKeyDest(keydest_t destination);
void CON_Clear();
// The rows of the ring, for drawing and tests: the line count ever written
// and row n (oldest kept first).
uint32_t CON_LineCount();
const char *CON_Line(uint32_t n);
const char *CON_InputLine();
uint32_t CON_Cursor();

// Chat line.
void CL_ChatOpen_f();
void CL_ChatClose(bool send);
bool CL_ChatActive();
const char *CL_ChatText();
void CL_ChatAppend(const char *text);
void CL_ChatBackspace();

// Entries of the client parts input reaches that are not built yet: the
// client windows' controls and the game controller. Each has a weak
// default in cl_input_seams.cpp, so input works before those parts exist.
bool CL_WindowEvent(const SDL_Event *event);
bool CL_WindowMouseEventWithMods(int kind, int x, int y, int button, int mods);
bool CL_WindowMouseOver(float x, float y);
bool CL_WindowKeyEvent(int key, int mods);
bool CL_WindowEditRepeat(int key, int mods);
void CL_WindowTextInput(const char *text);
bool CL_WindowPresentationActive();
bool CL_WindowTextInputActive();
bool CL_GamepadEvent(const SDL_Event *event);
void CL_GamepadOpen(int index);
void CL_GamepadFrame(float dt);
bool CL_GamepadModal();
bool CL_GamepadKeyCommand(int role, bool down);
void CL_GamepadCommand_f();
void CL_JoyAdvancedUpdate_f();
// The controller's part of the input reset: held bindings released, its
// pointer presses let go, its roles cleared; the stick values survive when
// keep_sticks is set.
void CL_GamepadResetInput(bool keep_sticks, uint32_t time);
// The controller keeps the pointer still (radial role held or radial menu
// shown).
bool CL_GamepadHoldsPointer();
// The left stick's share of the camera scroll, when it pans.
bool CL_GamepadPanStick(float *x, float *y);
// The controller's synthesized left press follows these through the pump.
extern uint8_t gamepad_a_pointer_down, gamepad_a_release_pending, gamepad_a_cancel_release;
