// The game controller: the one device that is open, its keys, sticks and
// bindings, the roles its bound commands play, and the HUD focus, cursors
// and radial menu it moves over the layouts.
#pragma once

#include <cstdint>

#include "client/ui/layout.h"

union SDL_Event;
struct _SDL_GameController;
struct _SDL_Joystick;

constexpr int GAMEPAD_RAW_AXES = 6;
constexpr int GAMEPAD_STICK_AXES = 4;  // left x, left y, right x, right y
constexpr int GAMEPAD_PAINT_MAX = 63;
constexpr int GAMEPAD_BIND_SIZE = 256;

// Roles (the commands' numbers; select and smart are +select and +smart).
enum : int {
  ROLE_SELECT = 0,
  ROLE_CANCEL = 1,
  ROLE_SMART = 2,
  ROLE_RADIAL = 3,
  ROLE_ESCAPE = 4,
  ROLE_SYSTEM = 6,
  ROLE_STATUS_PANEL = 9,
  ROLE_SELECT_VISIBLE = 10,
  ROLE_DPAD_UP = 11,
  ROLE_DPAD_DOWN = 12,
  ROLE_DPAD_LEFT = 13,
  ROLE_DPAD_RIGHT = 14,
  ROLE_LT = 21,
  ROLE_RT = 22,
};

struct gamepad_state_t {
  // The device.
  _SDL_GameController *controller;
  _SDL_Joystick *joystick;  // a raw joystick, when no controller is open
  uint8_t hat;
  int32_t axis_previous[GAMEPAD_RAW_AXES];
  uint8_t relative_frames[GAMEPAD_STICK_AXES];
  uint8_t relative_flags[GAMEPAD_STICK_AXES];
  // The roles.
  uint8_t select_held, cancel_held, smart_held, smart_secondary_pending;
  uint8_t radial_held, radial_acted, radial_shown_at_press, radial_consumed;
  uint8_t rt_held, rt_used, lt_held, lt_used;
  uint8_t status_held, status_consumed, visible_held, visible_consumed;
  uint8_t system_held, system_used, escape_held;
  uint8_t painted, paint_adds, paint_removes;
  uint8_t status_cursor, queue_cursor;
  uint8_t stick_latch;
  uint8_t dpad_held[4], dpad_lt_chord[4], dpad_hold_done[4];  // up, right, down, left
  uint32_t dpad_press[4];
  uint32_t select_press, radial_press, last_select_release, last_cancel_release, last_visible_release, status_press;
  uint32_t repeat_next;
  int32_t repeat_direction;  // -1: none
  float stick[GAMEPAD_STICK_AXES];
  float zoom_accumulator;
  uint32_t paint[GAMEPAD_PAINT_MAX];
  uint32_t paint_count;
};
extern gamepad_state_t gamepad;
extern char gamepad_bind_held[256][GAMEPAD_BIND_SIZE];
extern uint8_t gamepad_axis_prethresholded;

struct gamepad_button_name_t {
  const char *name;
  int button;  // an SDL controller button, or 21 and 22 for the triggers
};
constexpr int GAMEPAD_BUTTON_ROWS = 16;
constexpr int GAMEPAD_TRIGGER_LEFT = 21, GAMEPAD_TRIGGER_RIGHT = 22;
extern const gamepad_button_name_t gamepad_button_names[GAMEPAD_BUTTON_ROWS];

// The raw joystick's axes: a control each, and a threshold and
// sensitivity for each control.
enum : int { JOY_NONE = 0, JOY_FORWARD = 1, JOY_PITCH = 2, JOY_SIDE = 3, JOY_YAW = 4, JOY_UP = 5 };
struct joy_map_t {
  uint8_t control[GAMEPAD_RAW_AXES];
  uint8_t relative[GAMEPAD_RAW_AXES];
  float threshold[6], sensitivity[6];  // by control, 1..5
};
extern joy_map_t joy_map;
extern const char *const joy_control_names[6];

// The clock of the controller's frame steps; tests set their own.
extern uint32_t (*gamepad_clock)();

// The device (cl_gamepad_device.cpp).
bool CL_GamepadEvent(const SDL_Event *event);
void CL_GamepadOpen(int index);
void CL_GamepadDetach();
bool CL_GamepadAttached();
void CL_GamepadKey(int key, bool down, uint32_t time);
void CL_GamepadPress(int button, bool down, uint32_t time);
void CL_GamepadRunBound(int key, bool down, uint32_t time);
void CL_GamepadReleaseBindings(uint32_t time);
void CL_JoyAdvancedUpdate_f();

// The roles (cl_gamepad_roles.cpp).
void CL_GamepadCommand_f();
bool CL_GamepadKeyCommand(int role, bool down);
void CL_GamepadRole(int role, bool down, uint32_t time);
bool CL_GamepadModal();
bool CL_GamepadMenuInput();

// The frame, the pointer and the selection (cl_gamepad_frame.cpp,
// cl_gamepad_pointer.cpp, cl_gamepad_select.cpp).
void CL_GamepadFrame(float dt);
void CL_GamepadPaintFrame();
void CL_GamepadResetInput(bool keep_sticks, uint32_t time);
void CL_GamepadResetRoles(bool keep_sticks);
bool CL_GamepadHoldsPointer();
bool CL_GamepadPanStick(float *x, float *y);
void CL_GamepadCenterCursor();
void CL_GamepadClick();
void CL_GamepadPushMotion();
void CL_GamepadPushButton(int button, bool down, float x, float y);
void CL_GamepadExecuteAction(const char *cvar, bool with_point);
void CL_GamepadKeyTap(int key, uint32_t time);
bool CL_GamepadWorldView(float out[4]);  // x, y, width, height in pixels
void CL_GamepadSelectChange(const uint32_t *list, uint32_t count, int mode);
void CL_GamepadSameType(int mode);
void CL_GamepadSelectVisible(bool all);
void CL_GamepadSelectFocusedSubgroup();
void CL_GamepadRemoveFromSelection(uint32_t entity);
bool CL_GamepadStickAtRest();

// HUD focus and cursors (scr_gamepad_focus.cpp).
extern uint32_t gamepad_status_entity;
extern uint8_t gamepad_panel_cursor_hero;
extern uint32_t gamepad_hero_index, gamepad_queue_index;
bool SCR_GamepadStatusCellScreenPosition(uint32_t index, float out[2]);
bool SCR_GamepadHeroCellScreenPosition(uint32_t index, float out[2]);
bool SCR_GamepadStatusPanelCursor(float out[2]);
bool SCR_GamepadStatusPanelMove(int direction, float out[2]);
bool SCR_GamepadBuildQueueCursor(float out[2]);
bool SCR_GamepadBuildQueueMove(int direction, float out[2]);
bool SCR_GamepadNavigate(int direction, float out[2], const float point[2]);
uint32_t SCR_GamepadFocusedSubgroup(uint32_t *list, uint32_t capacity);
bool CL_WindowGamepadNavigate(int direction, float out[2], const float point[2]);
bool CL_WindowModalActive();

// The radial menu and the selection circle (scr_gamepad_radial.cpp).
extern uint8_t gamepad_radial_open;
extern int32_t gamepad_radial_page, gamepad_radial_sector;
extern uint8_t gamepad_selection_visible;
extern float gamepad_selection_center[2], gamepad_selection_radius;
void SCR_GamepadBeginUIFrame();
void SCR_GamepadRadialOpen();
void SCR_GamepadRadialCancel();
bool SCR_GamepadRadialActive();
void SCR_GamepadRadialNextPage();
void SCR_GamepadRadialSetAxis(float x, float y);
void SCR_GamepadRadialRelease();
bool SCR_GamepadRadialSecondaryClick();
void SCR_GamepadSelectionCircle(bool visible, const float centre[2], float radius);

// A virtual controller for the program's own end-to-end tests
// (cl_gamepad_virtual.cpp): attached at input set-up only when the
// environment variable GVN_TEST_VIRTUAL_PAD is set.
void CL_GamepadVirtualInit();
// Attaches and opens one of SDL's virtual devices shaped as the tests'
// controller (or raw joystick), triggers at rest; its device index goes to
// *device. NULL when SDL refuses.
_SDL_Joystick *CL_GamepadAttachVirtual(bool controller, uint16_t vendor, uint16_t product, const char *name,
                                       int *device);
