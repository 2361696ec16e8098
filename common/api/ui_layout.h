// The UI records the game module authors and the client draws: the frame
// kinds and flags of a ui_frame_t, the layers they are sent in, the window
// flags of svc_window, text alignment, and the payload of every frame kind
// that has one, as plain structs at fixed byte positions. The game writes a
// payload by filling one of these records; the client's drawers read its
// fields by the same names (offsetof), each read checked against the length
// that came.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/api/protocol.h"

// Frame kinds: the low byte of flagsvalue.
enum : uint32_t {
  FT_BACKDROP = 1,
  FT_BUTTON = 2,
  FT_CHATDISPLAY = 3,
  FT_CHECKBOX = 4,
  FT_CONTROL = 5,
  FT_DIALOG = 6,
  FT_EDITBOX = 7,
  FT_FRAME = 8,
  FT_GLUEBUTTON = 9,
  FT_GLUECHECKBOX = 10,
  FT_GLUEEDITBOX = 11,
  FT_GLUEPOPUPMENU = 12,
  FT_GLUETEXTBUTTON = 13,
  FT_HIGHLIGHT = 14,
  FT_LISTBOX = 15,
  FT_MENU = 16,
  FT_MODEL = 17,
  FT_POPUPMENU = 18,
  FT_SCROLLBAR = 19,
  FT_SIMPLEBUTTON = 20,
  FT_SIMPLECHECKBOX = 21,
  FT_SIMPLEFRAME = 22,
  FT_SIMPLESTATUSBAR = 23,
  FT_SLASHCHATBOX = 24,
  FT_SLIDER = 25,
  FT_SPRITE = 26,
  FT_TEXT = 27,
  FT_TEXTAREA = 28,
  FT_TEXTBUTTON = 29,
  FT_TIMERTEXT = 30,
  FT_TEXTURE = 31,
  FT_STRING = 32,
  FT_ROOT = 34,
  FT_COMMANDBUTTON = 35,
  FT_PORTRAIT = 36,
  FT_BUILDQUEUE = 38,
  FT_MESSAGEQUEUE = 39,
  FT_MULTISELECT = 40,
  FT_TOOLTIP = 41,
  FT_MINIMAP = 42,
  FT_NAMETAG = 43,
  FT_LOADINGBAR = 44,
  FT_SEGMENTEDSTATUSBAR = 45,
};
constexpr uint32_t FT_MASK = 0xff;

// Frame flags: the bits of flagsvalue above the kind byte.
constexpr uint32_t FF_COOLDOWN = 0x200;
constexpr uint32_t FF_FIT_CONTENT = 0x400;
constexpr uint32_t FF_ACTIVE = 0x800;
constexpr uint32_t FF_SPRITE_SEQUENCE_STAT = 0x1000;
constexpr uint32_t FF_FULL_WIDTH = 0x2000;
constexpr uint32_t FF_BLINK = 0x4000;
constexpr uint32_t FF_MINIMAP_TEXT = 0x8000;
constexpr uint32_t FF_SPRITE_ON_TOP = 0x10000;
constexpr uint32_t FF_ACTIVE2 = 0x20000;
constexpr uint32_t FF_QUEUEABLE = 0x40000;
constexpr uint32_t FF_TEXTURE_ON_TOP = 0x80000;
constexpr uint32_t FF_NO_CLICK = 0x100000;
constexpr uint32_t FF_TEXT_ON_TOP = 0x200000;
constexpr uint32_t FF_TEXT_LEVEL = 0xc00000;  // bits 22..23
constexpr uint32_t FF_TEXT_LEVEL_SHIFT = 22;
constexpr uint32_t FF_ENTITY_VITALS = 0x1000000;
constexpr uint32_t FF_HEALTH_COLOR = 0x2000000;
constexpr uint32_t FF_GRID_SECTORS = 0x4000000;
constexpr uint32_t FF_HERO_BUTTON = 0x8000000;
constexpr uint32_t FF_QUEUE_SLOT = 0x10000000;
constexpr uint32_t FF_SHOW_WITH_RADIAL = 0x20000000;
constexpr uint32_t FF_CLIP_CHILD_TEXT = 0x40000000;

// Anchors: byte 0 of a ui_anchor_t has this bit when the anchor is in use;
// a relative frame of 255 is the frame's parent. Offsets are in 1/32767
// canvas unit.
constexpr uint8_t ANCHOR_IN_USE = 0x80;
constexpr uint8_t ANCHOR_PARENT = 255;
constexpr float UI_UNITS = 32767.0f;

// The layers the client gives a role (the others are plain layers).
constexpr uint32_t LAYOUT_LAYER_MAIN_HUD = 5;
constexpr uint32_t LAYOUT_LAYER_MODAL = 8;
constexpr uint32_t LAYOUT_LAYER_MODAL_TOP = 9;
constexpr uint32_t LAYOUT_LAYER_ENTITY_OVERLAY = 10;
constexpr uint32_t LAYOUT_LAYER_LOADING = LAYER_LOADING;
constexpr uint32_t LAYOUT_LAYER_CHAT = 17;

// Value sources of a frame (its stat): 1..31 are player stat numbers, the
// others are these.
constexpr uint8_t STAT_TEXT = 0;                    // the frame's own text
constexpr uint8_t STAT_FOOD = 5;                    // "%d/%d" of stats 5 and the cap
constexpr uint8_t STAT_TIME_OF_DAY = 16;            // "{time}" in a tooltip
constexpr uint8_t STAT_PLAYER_TEXT_0 = 32;          // the player state's two texts
constexpr uint8_t STAT_PLAYER_TEXT_1 = 33;
constexpr uint8_t STAT_LOADING_PLAYER_FIRST = 223;  // a player's loading progress, to 246
constexpr uint8_t STAT_LOADING_PLAYER_LAST = 246;
constexpr uint8_t STAT_CHAT_LINE = 247;
constexpr uint8_t STAT_LOADING_PROMPT = 248;  // the tooltip while the loading screen waits
constexpr uint8_t STAT_LOADING_PROGRESS = 249;
constexpr uint8_t STAT_TIMED_STATUS = 250;  // player stat 22 / 65535
constexpr uint8_t STAT_RESOURCES_A = 251;   // "%u / %u" of stats 18 and 19
constexpr uint8_t STAT_RESOURCES_B = 252;   // of stats 20 and 21
constexpr uint8_t STAT_ENTITY_NAME = 253;   // the overlay's entity
constexpr uint8_t STAT_ENTITY_HEALTH = 254;
constexpr uint8_t STAT_ENTITY_MANA = 255;
constexpr uint8_t STAT_NO_ABILITY = 255;  // a command button that is never active
constexpr uint8_t STAT_VITALS_HEALTH = 1;  // a status bar with FF_ENTITY_VITALS
constexpr uint8_t STAT_VITALS_MANA = 2;

// Alignment of a text, on each axis; a font spec packs the horizontal one
// in the low and the vertical one in the high four bits.
enum : uint8_t { UI_ALIGN_START = 0, UI_ALIGN_CENTER = 1, UI_ALIGN_END = 2 };
constexpr uint8_t UI_FontAlign(uint8_t horizontal, uint8_t vertical) {
  return static_cast<uint8_t>(horizontal | vertical << 4);
}

// svc_window: what a message does and the flags of an opened window.
enum : uint32_t { WINDOW_OPEN = 0, WINDOW_CLOSE = 1 };
constexpr uint32_t WINDOW_DRAGGABLE = 0x01;
constexpr uint32_t WINDOW_MODAL = 0x02;
constexpr uint32_t WINDOW_REPLACE_CLASS = 0x04;
constexpr uint32_t WINDOW_NO_PAUSE = 0x08;
constexpr uint32_t WINDOW_KEEP_ON_ESCAPE = 0x10;
constexpr uint32_t WINDOW_PRESENTATION = 0x20;

// The parts that payloads share.

// A font: which, how high, its shadow and where a string drawer puts it.
struct ui_font_spec_t {
  uint8_t align;  // UI_FontAlign
  uint8_t unused;
  int16_t offset_x, offset_y;  // 1/32767 canvas unit; the string drawer's
  uint16_t font;               // index into the 256 font handles
  uint16_t height;             // 1/32767 canvas unit
  int16_t shadow_x, shadow_y;  // 1/32767 canvas unit, y negated
  uint32_t shadow_color;
  uint8_t unused2[2];
} __attribute__((packed));
static_assert(sizeof(ui_font_spec_t) == 20);
static_assert(offsetof(ui_font_spec_t, font) == 6);
static_assert(offsetof(ui_font_spec_t, shadow_color) == 14);

// A backdrop: an edge and a background image and how they are laid.
struct ui_backdrop_spec_t {
  uint16_t mask;
  uint16_t unused;
  float values[6];  // at 4, 8 (the corner size), 12, 16, 20, 24
  uint16_t edge, background;  // image indexes; both 0: no image
  uint8_t flags;              // bits 0..2
  uint8_t unused2[3];
};
static_assert(sizeof(ui_backdrop_spec_t) == 36);
static_assert(offsetof(ui_backdrop_spec_t, values) == 4);
static_assert(offsetof(ui_backdrop_spec_t, edge) == 28);
static_assert(offsetof(ui_backdrop_spec_t, background) == 30);
static_assert(offsetof(ui_backdrop_spec_t, flags) == 32);
constexpr uint32_t BACKDROP_CORNER = 1;  // values[1], the float at 8

// A highlight: one image and its blend.
struct ui_highlight_spec_t {
  uint16_t image;
  uint16_t unused;
  uint32_t blend;
};
static_assert(sizeof(ui_highlight_spec_t) == 8);

// The payloads of the frame kinds, one record each.

// FT_TEXTURE with more than 23 bytes: its own uv, colour and blend.
struct ui_texture_payload_t {
  float left, right, top, bottom;
  uint32_t color;  // used when its top byte is not zero
  uint32_t blend;
};
static_assert(sizeof(ui_texture_payload_t) == 24);

// FT_NAMETAG, FT_TOOLTIP and containers sized to their content.
struct ui_nametag_payload_t {
  ui_backdrop_spec_t backdrop;
  ui_font_spec_t font;
  float margin_x, margin_y, min_width;
};
static_assert(offsetof(ui_nametag_payload_t, font) == 36);
static_assert(offsetof(ui_nametag_payload_t, margin_x) == 56);
static_assert(offsetof(ui_nametag_payload_t, min_width) == 64);
constexpr uint32_t TOOLTIP_PAYLOAD_MIN = 56;  // a tooltip needs more than 55 bytes

// FT_TEXTAREA.
struct ui_textarea_payload_t {
  uint16_t font;
  uint16_t unused;
  float inset;
};
static_assert(sizeof(ui_textarea_payload_t) == 8);

// FT_EDITBOX, FT_GLUEEDITBOX, FT_SLASHCHATBOX: used with more than 135 bytes.
struct ui_editbox_payload_t {
  ui_backdrop_spec_t backdrop;
  uint16_t font;  // 0: the text frame's own
  uint16_t unused;
  float border;
  uint32_t text_color;  // used when its top byte is not zero
  uint8_t unused2[4];
  uint32_t max_chars;  // 0: 255
  char id[80];         // NUL-terminated
};
static_assert(offsetof(ui_editbox_payload_t, font) == 36);
static_assert(offsetof(ui_editbox_payload_t, border) == 40);
static_assert(offsetof(ui_editbox_payload_t, text_color) == 44);
static_assert(offsetof(ui_editbox_payload_t, max_chars) == 52);
static_assert(offsetof(ui_editbox_payload_t, id) == 56);
constexpr uint32_t EDITBOX_PAYLOAD_MIN = 136;

// FT_LISTBOX and FT_MENU; with more than 231 bytes, and "FRAME_ROWS" as
// its rows tag, a list box shows its child frames as rows.
struct ui_listbox_payload_t {
  ui_backdrop_spec_t backdrop;
  uint8_t unused[6];
  uint16_t font;
  uint8_t unused2[12];
  float inset;
  float row_height;  // 0.018 when not positive
  uint16_t selected;
  char id[80];        // a window's list, NUL-terminated
  char rows_tag[82];  // "FRAME_ROWS"
  uint32_t edit_frame;  // a window's list fills this edit box; 0 none
};
static_assert(offsetof(ui_listbox_payload_t, font) == 42);
static_assert(offsetof(ui_listbox_payload_t, inset) == 56);
static_assert(offsetof(ui_listbox_payload_t, row_height) == 60);
static_assert(offsetof(ui_listbox_payload_t, selected) == 64);
static_assert(offsetof(ui_listbox_payload_t, id) == 66);
static_assert(offsetof(ui_listbox_payload_t, rows_tag) == 146);
static_assert(offsetof(ui_listbox_payload_t, edit_frame) == 228);
constexpr uint32_t LISTBOX_PAYLOAD_MIN = 232;

// FT_SCROLLBAR and FT_SLIDER: exactly 10 bytes of images, or the 144-byte
// form of backdrops.
struct ui_scrollbar_images_t {
  uint16_t bottom, top, thumb;
  uint8_t coord[4];
} __attribute__((packed));
static_assert(sizeof(ui_scrollbar_images_t) == 10);
struct ui_scrollbar_payload_t {
  ui_backdrop_spec_t track, bottom, top, thumb;
};
static_assert(offsetof(ui_scrollbar_payload_t, thumb) == 108);
static_assert(sizeof(ui_scrollbar_payload_t) == 144);

// The glue buttons and check boxes: three backdrops and a slot not read,
// then highlights.
struct ui_button_payload_t {
  ui_backdrop_spec_t normal, pressed, disabled;
  ui_backdrop_spec_t unused;
  ui_highlight_spec_t hover;
  ui_highlight_spec_t ticked;           // check boxes
  ui_highlight_spec_t disabled_ticked;  // check boxes
};
static_assert(offsetof(ui_button_payload_t, hover) == 144);
static_assert(offsetof(ui_button_payload_t, ticked) == 152);
static_assert(offsetof(ui_button_payload_t, disabled_ticked) == 160);
// A pressed FT_GLUEBUTTON or FT_GLUETEXTBUTTON moves its text by these
// (x right, y up), in place of the check boxes' ticked highlight.
struct ui_glue_press_offset_t {
  float x, y;
};
constexpr uint32_t GLUE_PRESS_OFFSET = offsetof(ui_button_payload_t, ticked);

// FT_SIMPLEBUTTON: normal, pressed and disabled.
struct ui_simplebutton_state_t {
  uint16_t image;
  uint16_t font;
  uint8_t coord[4];
  uint32_t text_color;
};
static_assert(sizeof(ui_simplebutton_state_t) == 12);
struct ui_simplebutton_payload_t {
  ui_simplebutton_state_t normal, pressed, disabled;
};
static_assert(sizeof(ui_simplebutton_payload_t) == 36);

// FT_COMMANDBUTTON with FF_COOLDOWN: exactly these 8 bytes.
struct ui_cooldown_payload_t {
  uint32_t start_ms, end_ms;
};
static_assert(sizeof(ui_cooldown_payload_t) == 8);

// FT_MODEL and FT_PORTRAIT: none, or exactly this camera.
struct ui_portrait_camera_t {
  float eye[3];
  float target[3];
  float offset_x, offset_z;
  float offset_y;
  float scale[3];
  float fov;  // degrees
  float near_plane, far_plane;
  float zoom;           // 1 when not positive
  uint32_t projection;  // 1 orthographic, else perspective
};
static_assert(sizeof(ui_portrait_camera_t) == 68);
static_assert(offsetof(ui_portrait_camera_t, scale) == 36);
static_assert(offsetof(ui_portrait_camera_t, projection) == 64);
constexpr uint32_t PORTRAIT_ORTHOGRAPHIC = 1;

// FT_MULTISELECT: a header, then one cell per unit.
struct ui_multiselect_payload_t {
  uint16_t health_image, mana_image, highlight_image;
  uint16_t unused;
  float step_x, step_y;
  uint16_t columns;
  uint16_t count;
};
static_assert(sizeof(ui_multiselect_payload_t) == 20);
struct ui_multiselect_cell_t {
  uint16_t portrait;
  uint16_t entity;
  uint8_t flags;  // MULTISELECT_HIGHLIGHTED
  uint8_t unused;
};
static_assert(sizeof(ui_multiselect_cell_t) == 6);
constexpr uint8_t MULTISELECT_HIGHLIGHTED = 0x01;

// FT_BUILDQUEUE: a header, then one item per entry.
struct ui_buildqueue_payload_t {
  uint16_t icon_frame, bar_frame;  // frame numbers
  float step_x;
  uint16_t count;
  uint16_t unused;
};
static_assert(sizeof(ui_buildqueue_payload_t) == 12);
struct ui_buildqueue_item_t {
  uint16_t image;
  uint8_t flags;  // BUILDQUEUE_FIXED_PROGRESS
  uint8_t unused;
  uint32_t start_ms, end_ms;
  float progress;
};
static_assert(sizeof(ui_buildqueue_item_t) == 16);
constexpr uint8_t BUILDQUEUE_FIXED_PROGRESS = 0x01;

// FT_MESSAGEQUEUE: at least these 12 bytes.
struct ui_messagequeue_payload_t {
  uint32_t unused;
  uint16_t background;  // image
  uint16_t title_font, body_font;
  uint8_t flags;  // MESSAGEQUEUE_BACKGROUND, MESSAGEQUEUE_PANEL
  uint8_t unused2;
};
static_assert(sizeof(ui_messagequeue_payload_t) == 12);
static_assert(offsetof(ui_messagequeue_payload_t, title_font) == 6);
static_assert(offsetof(ui_messagequeue_payload_t, flags) == 10);
constexpr uint8_t MESSAGEQUEUE_BACKGROUND = 0x01;
constexpr uint8_t MESSAGEQUEUE_PANEL = 0x02;
