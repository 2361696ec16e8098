// Client windows: the dialogs, option pages and presentations the game opens
// with svc_window, their store (order, focus, camera namespaces, pause,
// blackout) and the state their controls keep on the client.
#pragma once

#include <cstdint>

#include "client/ui/layout.h"

union SDL_Event;

// The window flags and message kinds are in common/api/ui_layout.h.

// A server opens windows one message at a time; more than this at once is
// refused, so a hostile server cannot make the client allocate without end.
constexpr uint32_t MAX_CL_WINDOWS = 32;
constexpr uint32_t WINDOW_VALUES = 32;
constexpr uint32_t WINDOW_EDITS = 8;
constexpr uint32_t WINDOW_LISTS = 16;
constexpr uint32_t WINDOW_POPUPS = 16;
constexpr uint32_t WINDOW_POPUP_TITLE = 80;
constexpr uint32_t WINDOW_COMMAND_SIZE = 256;
constexpr uint64_t WINDOW_FIRST_NAMESPACE = 18;
constexpr uint16_t WINDOW_NO_ROW = 0xffff;

struct cl_window_value_t {
  uint32_t frame;
  float value;
};

struct cl_window_edit_t {
  uint32_t edit_frame, text_frame;
  uint32_t max_chars;  // 1..255
  uint32_t cursor, anchor;
  char text[256];
};

struct cl_window_list_t {
  uint32_t list_frame;
  uint16_t selected;  // WINDOW_NO_ROW: none
};

struct cl_window_header_t {
  uint32_t id, klass, flags;
};

struct cl_window_t {
  uint32_t id, klass, flags;
  uint64_t camera_namespace;  // 18 or more; 0 while none
  uint8_t *blob;              // layout_blob_t: u32 length, records, string table
  float offset[2];            // canvas units, added to the scene rectangle
  uint8_t debug_logged;
  struct {
    uint8_t active;
    uint32_t start;  // system ticks
    uint8_t sent;
    char command[WINDOW_COMMAND_SIZE];
  } blackout;
  cl_window_value_t values[WINDOW_VALUES];
  uint32_t num_values;
  cl_window_edit_t edits[WINDOW_EDITS];
  uint32_t num_edits;
  cl_window_list_t lists[WINDOW_LISTS];
  uint32_t num_lists;
  uint32_t open_popup;  // frame number, 0 = none
  // The titles the popups show, pointed at by their title frames.
  char popup_titles[WINDOW_POPUPS][WINDOW_POPUP_TITLE];
  cl_window_t *next, *prev;
};

struct cl_window_ref_t {
  cl_window_t *window;
  uint32_t frame;
};

struct cl_windows_t {
  cl_window_t *back, *front;  // drawn from back to front, tested front first
  cl_window_t *focused;
  struct {
    cl_window_t *window;
    float start[2];   // pointer, canvas units
    float offset[2];  // the window's offset at the press
  } drag;
  cl_window_ref_t scrollbar, slider, text, pressed, edit_drag;
  uint8_t paused;
};
extern cl_windows_t cl_windows;

// The window store (cl_window.cpp).
void CL_WindowOpen(const cl_window_header_t *header, uint8_t *blob);
void CL_WindowClose(uint32_t id);
void CL_WindowClear();
void CL_WindowFocus(cl_window_t *window);
void CL_WindowSyncPause();
void CL_WindowDraw();
uint32_t CL_WindowCount();
cl_window_t *CL_WindowFind(uint32_t id);
bool CL_WindowModalActive();
bool CL_WindowPresentationActive();
bool CL_WindowTextInputActive();
cl_window_t *CL_WindowFrontModal();
bool CL_WindowBlackedOut(const cl_window_t *window);
void CL_WindowStartBlackout(cl_window_t *window, const char *command);
ui_rect_t CL_WindowRoot(const cl_window_t *window);
bool CL_WindowContains(cl_window_t *window, ui_point_t point);
bool CL_WindowMouseOver(float x, float y);
bool CL_WindowGamepadNavigate(int direction, float out[2], const float point[2]);
// The controller's focus moves over the current layout's frames
// (cl_window_seams.cpp has a weak default until the controller is linked).
bool SCR_GamepadNavigate(int direction, float out[2], const float point[2]);
void CL_WindowDropTextFocus();
bool CL_WindowEvent(const SDL_Event *event);

// Decoding a stored window into the frame store (cl_window_decode.cpp).
void SCR_ClearWindow(const uint8_t *blob);
void SCR_WindowPrepare(const uint8_t *blob, const ui_rect_t *root);
void SCR_WindowSetCameraNamespace(uint64_t name_space);
bool SCR_WindowLayoutIsCurrent(const uint8_t *blob);
// The blob's string table, false when the blob is inconsistent.
bool SCR_WindowStringTable(const uint8_t *blob, const char **table, uint32_t *length);
void CL_WindowPrepareState(cl_window_t *window, const ui_rect_t *root);
void CL_WindowPrepare(cl_window_t *window);  // with its own root
cl_window_t *CL_WindowPrepared();  // the window the frame store holds
void CL_WindowLogOpen(cl_window_t *window);

// Controls (cl_window_controls.cpp).
enum : uint32_t { WINDOW_BIND_CHECKBOX = 0, WINDOW_BIND_SLIDER = 1, WINDOW_BIND_POPUP = 2 };
struct cl_window_binding_t {
  uint32_t kind;
  char name[64];
};
bool CL_WindowCvarBinding(const ui_frame_t *frame, cl_window_binding_t *out);
bool CL_WindowHasCvarPrefix(const char *onclick);
void CL_WindowSetCvar(const cl_window_binding_t *binding, float v);
void CL_WindowCvarTransactionBegin();
void CL_WindowCvarTransactionEnd(bool restore);
bool CL_WindowCvarTransactionActive();
bool CL_WindowFormatCommand(cl_window_t *window, const char *text, char out[WINDOW_COMMAND_SIZE]);
void CL_WindowActivateFrame(cl_window_t *window, uint32_t frame);
ui_frame_t *CL_WindowPopupMenu(const ui_frame_t *frame);
ui_frame_t *CL_WindowFrameAtType(ui_point_t point, uint32_t type);
ui_frame_t *CL_WindowClickFrameAt(ui_point_t point);
bool CL_WindowHasBoundControl(const cl_window_t *window);
// A NUL-terminated text inside a frame's payload, bounded by its length;
// "" when it does not end there.
const char *CL_WindowPayloadText(const ui_frame_t *frame, uint32_t offset, char *out, uint32_t size);

// Lists and scrolling (cl_window_lists.cpp).
bool CL_WindowIsListBox(const ui_frame_t *frame);
cl_window_list_t *CL_WindowListValue(cl_window_t *window, const ui_frame_t *list, bool create);
// The rows a list shows: the non-empty lines of its text.
uint32_t CL_WindowListRows(const ui_frame_t *list);
void CL_WindowListSelectedText(const ui_frame_t *list, int row, char *out, uint32_t size);
uint32_t CL_WindowListMaxScroll(ui_frame_t *list);
bool CL_WindowListPress(cl_window_t *window, ui_frame_t *list, ui_point_t point);
ui_frame_t *CL_WindowScrollOwner(ui_frame_t *bar);
void CL_WindowSetScroll(cl_window_t *window, ui_frame_t *owner, float v);
void CL_WindowScrollBarSetFromPoint(cl_window_t *window, ui_frame_t *bar, ui_point_t point, bool drag);
bool CL_WindowScrollBarInTrack(ui_frame_t *bar, ui_point_t point);
void CL_WindowSliderSetFromPoint(cl_window_t *window, ui_frame_t *slider, ui_point_t point);
bool CL_WindowWheel(cl_window_t *window, ui_point_t point, int amount);

// Edit boxes (cl_window_edit.cpp).
bool CL_WindowIsEditBox(const ui_frame_t *frame);
ui_frame_t *CL_WindowEditTextFrame(const ui_frame_t *edit);
uint32_t CL_WindowEditMaxChars(const ui_frame_t *edit);
cl_window_edit_t *CL_WindowEditValue(cl_window_t *window, uint32_t edit_frame, bool create);
void CL_WindowEditSetText(cl_window_edit_t *state, const char *text);
uint32_t SCR_LayoutEditCaretAt(const ui_frame_t *edit, const char *text, float x);
void CL_WindowEditPointer(cl_window_t *window, uint32_t edit_frame, bool extend, float x);
void CL_WindowGiveTextFocus(cl_window_t *window, uint32_t edit_frame);
bool CL_WindowEditKey(cl_window_t *window, int key, int mods, bool *consumed);

// Input entries the event pump and the key bindings call.
bool CL_WindowMouseEventWithMods(int kind, int x, int y, int button, int mods);
bool CL_WindowKeyEvent(int key, int mods);
bool CL_WindowEditRepeat(int key, int mods);
void CL_WindowTextInput(const char *text);

// The system tick counter the blackout reads; tests set their own clock.
uint32_t CL_WindowTicks();
void CL_WindowSetClock(uint32_t (*clock)());
