// The layout engine: the HUD layouts the game authors, one stored blob per
// layer, decoded on demand into one shared frame array; their geometry and
// texts, the input that reaches them, the drawers of every frame type and
// the tables of gamepad focus cells the drawers fill.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/client.h"
#include "common/api/ui_layout.h"

constexpr uint32_t MAX_UI_FRAMES = 1024;
constexpr uint32_t MAX_LAYOUT_LAYERS = LAYOUT_LAYERS;
constexpr uint32_t LAYOUT_SCRATCH_LAYER = 18;  // windows and scratch decodes
constexpr uint32_t LAYOUT_COMMAND_SIZE = 128;
constexpr uint32_t LAYOUT_RECORD_HEADER = 6;

inline uint32_t SCR_FrameType(const ui_frame_t *frame) { return frame->flagsvalue & FT_MASK; }
inline bool SCR_FrameHas(const ui_frame_t *frame, uint32_t flag) { return (frame->flagsvalue & flag) != 0; }
inline bool SCR_AnchorInUse(const ui_anchor_t &anchor) { return (anchor.point & ANCHOR_IN_USE) != 0; }

// The computed rectangle of one frame number for the current decode.
struct layout_runtime_t {
  ui_rect_t rect;
  uint8_t placed;
  // The rows list the frame lies in, found once a decode: 0 not yet
  // looked for, 1 none, 2 found (list and the row on the way to it).
  uint8_t rows_known;
  uint16_t rows_list, rows_row;
  // For a rows list: its rows counted (rows_counted), their number; for a
  // row: its index among them.
  uint8_t rows_counted;
  uint16_t row_total, row_index;
};

constexpr uint32_t FONT_SPEC_SIZE = sizeof(ui_font_spec_t);
constexpr uint32_t BACKDROP_SPEC_SIZE = sizeof(ui_backdrop_spec_t);
constexpr uint32_t HIGHLIGHT_SPEC_SIZE = sizeof(ui_highlight_spec_t);

// Layers and the frame store (scr_layout_store.cpp).
extern const uint8_t *layout_layers[MAX_LAYOUT_LAYERS];
extern ui_frame_t frames[MAX_UI_FRAMES];
extern uint32_t num_frames;
extern layout_runtime_t runtimes[MAX_UI_FRAMES];
extern uint8_t layout_fit_pending;
extern uint32_t layout_runtime_layer;
extern const uint8_t *layout_current;
extern uint8_t layout_current_window;
extern uint32_t layout_current_layer;
extern uint32_t layout_current_window_camera_namespace;

void SCR_SetLayoutLayer(uint32_t layer, const uint8_t *blob);
void SCR_ClearLayoutLayer(uint32_t layer);
// Frees the client's own blob of a layer and unpublishes it.
void CL_FreeLayoutLayer(uint32_t layer);
ui_frame_t *SCR_ClearLayer(const uint8_t *blob, uint32_t layer);
ui_frame_t *SCR_Clear(const uint8_t *blob);
uint32_t SCR_NumFrames();
ui_frame_t *SCR_Frame(uint32_t number);
void SCR_SetLayoutRoot(const ui_rect_t *rect);
ui_rect_t SCR_LayoutSceneRect();
void SCR_ReleaseLayoutCameraEvents(uint32_t layer);
void SCR_ReleaseWindowCameraEvents(uint32_t name_space);
bool SCR_LayoutModalActive();
bool SCR_LayoutLayerHidden(uint32_t layer);
// The bytes a record's masked fields take from `at`, or false when a
// field (a fixed-width value or a string's NUL) does not lie inside `size`.
bool SCR_LayoutRecordFields(const uint8_t *data, uint32_t size, uint32_t at, uint32_t mask, uint32_t *length);
// A camera-event identifier of a layer's or window's frame.
uint64_t SCR_LayoutCameraId(uint32_t name_space, uint32_t number);

// A layer decoded with every rectangle laid out, in the order the drawing
// pass asks for them; copied back from the last time when nothing a
// rectangle read has changed since (scr_layout_cache.cpp). Each text value
// read while it lays out is noted, to be read again the next time.
ui_frame_t *SCR_LayoutLayer(const uint8_t *blob, uint32_t layer);
void SCR_LayoutNoteTextValue(const ui_frame_t *frame, const char *value);

// Geometry (scr_layout_geometry.cpp).
const ui_rect_t *SCR_LayoutRect(ui_frame_t *frame);
const ui_rect_t *SCR_LayoutRectByNumber(const ui_frame_t *frame, uint32_t number);
float SCR_NormalizeAnchorOffset(const ui_anchor_t &anchor, bool is_x);
float SCR_GetAnchor(const ui_frame_t *frame, const ui_anchor_t &anchor, bool is_x);
void SCR_SolveAxisPosition(const ui_frame_t *frame, const ui_anchor_t anchors[3], bool is_x, bool has_size, float size,
                           float *position, float *extent);
void SCR_GetAxisBounds(const ui_rect_t &rect, bool is_x, float *low, float *high);
void SCR_InferContainerHeights();
bool SCR_FollowsTop(const ui_frame_t *frame, uint32_t target, uint32_t depth);
float scr_frame_abs_y(uint32_t number);
// Rows lists: whether a frame lies in one; the row frame, the list's first
// visible row and whether the frame is itself the row.
bool SCR_FrameRowsScroll(const ui_frame_t *frame, const ui_frame_t **row, uint32_t *first_row, bool *is_row);
bool SCR_LayoutFrameRowsVisible(const ui_frame_t *frame);
bool SCR_LayoutIsRowsList(const ui_frame_t *frame);
uint32_t SCR_LayoutListBoxVisibleRows(const ui_frame_t *list, const ui_rect_t *rect);
uint32_t SCR_LayoutListBoxMaxScroll(ui_frame_t *list);
// The rows of a list's text: its non-empty lines; one of them copied out.
uint32_t SCR_LayoutTextRows(const char *text);
bool SCR_LayoutTextRow(const char *text, uint32_t row, char *out, size_t size);
ui_rect_t SCR_LayoutTextAreaView(const ui_frame_t *frame, const ui_rect_t *rect);
float SCR_LayoutTextAreaMaxScroll(ui_frame_t *frame);
void SCR_LayoutPlaceFrame(const ui_frame_t *frame, const ui_rect_t *rect);
struct ui_point_t {
  float x, y;
};
ui_point_t SCR_ScreenToUI(float x, float y);
float SCR_UICanvasWidth();
bool Rect_contains(const ui_rect_t &rect, float x, float y);

// Payload reads, all length-checked: false (and zeros) when short.
bool SCR_PayloadBytes(const ui_frame_t *frame, uint32_t offset, void *out, uint32_t length);
uint16_t SCR_PayloadU16(const ui_frame_t *frame, uint32_t offset);
uint32_t SCR_PayloadU32(const ui_frame_t *frame, uint32_t offset);
float SCR_PayloadFloat(const ui_frame_t *frame, uint32_t offset);

// Texts and values (scr_layout_text.cpp).
bool SCR_FontSpecAt(const ui_frame_t *frame, uint32_t offset, ui_font_spec_t *spec);
void SCR_GetDrawText(ui_text_t *out, const ui_frame_t *frame, const char *text, const ui_font_spec_t *spec,
                     float wrap_width);
ui_size_t SCR_MeasureText(ui_text_t *text, bool wrap);
ui_size_t SCR_MeasureSizeToContent(const ui_frame_t *frame, float wrap_width);
void layout_text(const ui_frame_t *frame, const ui_rect_t *rect, const char *text);
const char *SCR_GetStringValue(const ui_frame_t *frame);
bool SCR_LayoutContextValue(uint8_t stat, float *out);
const char *SCR_GetTooltipText(const ui_frame_t *frame);
const cl_entity_t *SCR_LayoutContextEntity();
bool SCR_LayoutEntityContextActive();
void SCR_SetEntityOverlayContext(uint8_t per_entity_pass);
void SCR_SetLayoutContextNumber(uint32_t number);
bool SCR_LayoutContextFrameVisible(const ui_frame_t *frame);
r_handle_t SCR_FontHandle(uint32_t index);
r_handle_t SCR_ImageHandle(uint32_t index);  // 0 unless 1..2047 and registered
r_handle_t SCR_ModelHandle(uint32_t index);  // 0 unless below 512
int32_t SCR_PlayerStat(uint32_t index);
const char *SCR_EntityName(uint32_t name);  // names 1..448, else null

// Input (scr_layout_input.cpp). A pointer event of the event pump.
enum : int32_t {
  LAYOUT_POINTER_MOTION = 0,
  LAYOUT_POINTER_PRESS = 1,
  LAYOUT_POINTER_RELEASE = 2,
  LAYOUT_POINTER_WHEEL = 3
};
struct layout_pointer_event_t {
  int32_t kind;
  int32_t x, y;    // window pixels
  int32_t button;  // 1 left, 3 right; the wheel amount for kind 3
  uint8_t shift;
};
extern uint32_t layout_hovered_layer, layout_hovered_number;
extern const void *layout_hovered;
extern uint8_t layout_left_down;
extern char layout_held_command[LAYOUT_COMMAND_SIZE];

bool SCR_LayoutMouseEvent(const layout_pointer_event_t *event);
bool SCR_LayoutKeyEvent(int key, bool shift);
// The release of a key whose hotkey sent a "+" command sends its "-" form;
// true when it did.
bool SCR_LayoutKeyRelease(int key);
bool SCR_LayoutHitTest(float x, float y);
void SCR_LayoutClampSelectionRect(ui_rect_t *rect);
bool SCR_LayoutFrameIsHovered(const ui_frame_t *frame);
bool SCR_LayoutFrameHasClickCommand(const ui_frame_t *frame);
void SCR_LayoutFormatOnClickCommand(const char *onclick, char out[LAYOUT_COMMAND_SIZE]);
void SCR_LayoutSendFrameCommand(const ui_frame_t *frame);
void SCR_LayoutSetPointer(const void *window, uint32_t number, bool left_down);
void SCR_LayoutUpdateTooltip(const uint8_t *blob);
void SCR_LayoutUpdateFrame(ui_frame_t *frame);
const char *SCR_LayoutActiveTooltip();  // null when none
void SCR_LayoutClearTooltip();
// A held "+" command ends with its "-" form on every left release (the
// event pump calls this before offering the release to windows or
// layouts), and on focus loss.
void SCR_LayoutReleaseHeldCommand();
void SCR_LayoutFocusLost();
// Forgets the pointer and press state when the client state is cleared.
void SCR_LayoutResetInput();
bool SCR_LayoutLayerTakesInput(uint32_t layer);

// Drawers (scr_draw*.cpp).
struct frame_drawer_t;
typedef void (*frame_drawer_fn)(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *row, uint64_t type);
struct frame_drawer_t {
  uint64_t type;
  frame_drawer_fn drawer;
};
constexpr int LAYOUT_DRAWERS = 36;
extern const frame_drawer_t drawers[LAYOUT_DRAWERS];

void SCR_LayoutDrawOverlay(const uint8_t *blob);
void SCR_LayoutDrawFrame(ui_frame_t *frame);
void SCR_LayoutDrawBackdrop2(const ui_frame_t *frame, const ui_rect_t *rect, const uint8_t *spec);
void SCR_LayoutDrawHighlightData(const uint8_t *spec, const ui_rect_t *rect);
void SCR_DrawAuthoredTooltip(const ui_frame_t *frame, const ui_rect_t *rect, const char *text);
// A spec inside the payload, or null when the payload is too short for it.
const uint8_t *SCR_PayloadSpec(const ui_frame_t *frame, uint32_t offset, uint32_t size);
ui_rect_t SCR_CoordUV(const uint8_t coord[4]);
void SCR_ClearLayoutResources();
uint32_t SCR_LayoutCameraNamespace();  // of what is being drawn
uintptr_t SCR_LayoutSpriteScope();

// The drawers of each group, called only through the table.
void SCR_LayoutDrawTexture(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutDrawHighlight(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutDrawBackdrop(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutDrawString(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutDrawNameTag(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutDrawTextArea(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutDrawEditBox(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutDrawListBox(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutDrawScrollBar(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutDrawTooltip(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutDrawSprite(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutCheckBox(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutSimpleButton(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutGlueTextButton(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutDrawCommandButton(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutDrawPortrait(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutDrawMultiSelect(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutDrawBuildQueue(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutDrawMessageQueue(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutDrawStatusbar(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutDrawSegmentedStatusbar(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void SCR_LayoutDrawLoadingBar(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);
void CL_LayoutDrawMinimap(ui_frame_t *, const ui_rect_t *, const frame_drawer_t *, uint64_t);

// HUD elements (scr_hud*.cpp).
uint32_t SCR_CommandButtonColor(const ui_frame_t *frame);
float SCR_CommandButtonRadialShade(const ui_frame_t *frame);
bool SCR_CommandButtonActive(const ui_frame_t *frame);
uint32_t SCR_HealthFractionColor(float fraction);
const cl_entity_t *SCR_LayoutSelectedEntity();
void SCR_LayoutSelectedCacheEnter();
void SCR_LayoutSelectedCacheLeave();
uint32_t SCR_LayoutMultiselectEntityAt(ui_frame_t *frame, float x, float y);
// A selection grid's header, its count cut to the cells the payload holds
// (false when the payload is shorter than the header), and one of its cells.
bool SCR_MultiselectHeader(const ui_frame_t *frame, ui_multiselect_payload_t *grid);
ui_multiselect_cell_t SCR_MultiselectCell(const ui_frame_t *frame, uint32_t i);
void SCR_LayoutUpdateBuildQueue(ui_frame_t *frame, const ui_rect_t *rect);
bool SCR_ProjectWorldPoint(const float point[3], float out[2]);
bool SCR_LayoutWorldHoverRoot(ui_rect_t *out);
// Portraits: the scene of one frame (the matrices from a 68-byte camera).
bool SCR_LayoutPortraitScene(const ui_frame_t *frame, const ui_rect_t *rect, render_entity_t *entity, refdef_t *scene);

// Gamepad focus cells: filled while layouts are drawn, read by the
// controller's focus moves and radial menu.
constexpr int GAMEPAD_NAV_CELLS = 512;
constexpr int GAMEPAD_HERO_CELLS = 1024;
constexpr int GAMEPAD_QUEUE_CELLS = 16;
constexpr int GAMEPAD_STATUS_CELLS = 64;
constexpr int GAMEPAD_RADIAL_PAGES = 6;
constexpr int GAMEPAD_RADIAL_SECTORS = 10;

struct gamepad_nav_cell_t {
  float x, y;
  uint8_t modal;
};
struct gamepad_hero_cell_t {
  float x, y;
  uint32_t index;
};
struct gamepad_queue_cell_t {
  float x, y;
};
struct gamepad_status_cell_t {
  float x, y;
  uint32_t entity;
  uint32_t row, column, columns;
  uint8_t highlighted;
};
static_assert(sizeof(gamepad_status_cell_t) == 28);
struct gamepad_radial_entry_t {
  ui_frame_t frame;  // a copy of the command button
  float pixel_size;
  uint8_t active;
  char command[LAYOUT_COMMAND_SIZE];
  char text[LAYOUT_COMMAND_SIZE];  // what a secondary click sends
  uint8_t cooldown[8];
  uint8_t filled;
  ui_frame_t sprite;  // an attached sprite
  uint32_t sprite_layer;
  uint8_t sprite_present;
};
struct gamepad_radial_tooltip_t {
  ui_frame_t frame;
  uint8_t payload[TOOLTIP_PAYLOAD_MIN];
  ui_rect_t rect;
  uint8_t valid;
};

extern gamepad_nav_cell_t gamepad_nav[GAMEPAD_NAV_CELLS];
extern uint32_t gamepad_nav_count;
extern gamepad_hero_cell_t gamepad_hero_cells[GAMEPAD_HERO_CELLS];
extern uint32_t gamepad_hero_cell_count;
extern gamepad_queue_cell_t gamepad_queue_cells[GAMEPAD_QUEUE_CELLS];
extern uint32_t gamepad_queue_cell_count;
extern gamepad_status_cell_t gamepad_status_cells[GAMEPAD_STATUS_CELLS];
extern uint32_t gamepad_status_cell_count;
extern gamepad_radial_entry_t gamepad_radial[GAMEPAD_RADIAL_PAGES][GAMEPAD_RADIAL_SECTORS];
extern gamepad_radial_tooltip_t gamepad_radial_tooltip;

// The collection pass of one drawn layout (scr_draw_gamepad.cpp).
void SCR_LayoutCollectGamepadCells();
// The radial menu's sector and page of a command button, false when none.
bool SCR_LayoutRadialSlot(const ui_frame_t *frame, const ui_rect_t *rect, uint32_t *page, uint32_t *sector);

// What the layouts ask of other parts of the client. Each has a weak
// default (scr_layout_seams.cpp) until that part is linked in.
bool SCR_GamepadRadialActive();
bool CL_ChatActive();
const char *CL_ChatText();
const char *CL_WindowEditTextValue(const ui_frame_t *text_frame);
bool CL_WindowEditCursor(const ui_frame_t *text_frame, uint32_t *cursor);
bool CL_WindowEditSelection(const ui_frame_t *text_frame, uint32_t *start, uint32_t *end);
const refdef_t *V_CurrentRefdef();  // the last 3D view, null when none
float V_ViewBottomOffset();         // fraction of the screen below the 3D view
void SCR_GamepadBeginUIFrame();
void SCR_DrawLayout();
void SCR_DrawLoadingLayout();
