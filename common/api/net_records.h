// The records that cross between the game module, the server and the client
// (entity and player state, UI frames, controller input) and the field
// tables that delta-code them. Plain layouts with fixed offsets: the game
// module builds these records in its own memory, so this header needs
// nothing of the engine.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Wire types of a field.
enum : int32_t {
  NF_BYTE = 0,
  NF_SHORT = 1,
  NF_LONG = 2,
  NF_FLOAT = 3,
  NF_FLOAT_SHORT = 4,
  NF_FLOAT_X500 = 5,
  NF_VEC4_SNORM = 6,
  NF_VEC2 = 7,
  NF_VEC4 = 8,
  NF_VEC3_SHORT = 9,
  NF_VEC3 = 10,
  NF_ANGLE16 = 11,
  NF_STRING_REF = 12,  // a pointer into the message; in window frames a 32-bit string-table offset
  NF_STRING = 13,      // an owned copy (MemAlloc)
};

// One row of a field table; row i is bit i of the change mask. A row with a
// null name ends a table.
struct net_field_t {
  const char *name;
  uint64_t offset;
  int32_t type;
};
static_assert(offsetof(net_field_t, offset) == 8);
static_assert(offsetof(net_field_t, type) == 16);
static_assert(sizeof(net_field_t) == 24);

struct entity_state_t {
  int32_t number;
  int32_t class_id;
  float origin[3];
  float angle;
  float scale;
  float radius;
  float collision;
  float ground_offset;
  int32_t stats;
  uint8_t player;
  uint16_t model;
  uint16_t model2;
  uint16_t effect;
  uint16_t effect_flags;
  uint16_t image;
  uint16_t name;
  int32_t hover_value;
  uint16_t sound;
  int32_t frame;
  uint8_t event;
  int32_t flags;
  uint8_t renderfx;
  uint8_t ability;
  uint16_t pathing_width;
  uint16_t pathing_height;
  int32_t pathing_preview;
  int32_t splat;
  uint16_t shadow;
  int32_t shadow_rect;
};
static_assert(offsetof(entity_state_t, number) == 0);
static_assert(offsetof(entity_state_t, class_id) == 4);
static_assert(offsetof(entity_state_t, origin) == 8);
static_assert(offsetof(entity_state_t, angle) == 20);
static_assert(offsetof(entity_state_t, scale) == 24);
static_assert(offsetof(entity_state_t, radius) == 28);
static_assert(offsetof(entity_state_t, collision) == 32);
static_assert(offsetof(entity_state_t, ground_offset) == 36);
static_assert(offsetof(entity_state_t, stats) == 40);
static_assert(offsetof(entity_state_t, player) == 44);
static_assert(offsetof(entity_state_t, model) == 46);
static_assert(offsetof(entity_state_t, model2) == 48);
static_assert(offsetof(entity_state_t, effect) == 50);
static_assert(offsetof(entity_state_t, effect_flags) == 52);
static_assert(offsetof(entity_state_t, image) == 54);
static_assert(offsetof(entity_state_t, name) == 56);
static_assert(offsetof(entity_state_t, hover_value) == 60);
static_assert(offsetof(entity_state_t, sound) == 64);
static_assert(offsetof(entity_state_t, frame) == 68);
static_assert(offsetof(entity_state_t, event) == 72);
static_assert(offsetof(entity_state_t, flags) == 76);
static_assert(offsetof(entity_state_t, renderfx) == 80);
static_assert(offsetof(entity_state_t, ability) == 81);
static_assert(offsetof(entity_state_t, pathing_width) == 82);
static_assert(offsetof(entity_state_t, pathing_height) == 84);
static_assert(offsetof(entity_state_t, pathing_preview) == 88);
static_assert(offsetof(entity_state_t, splat) == 92);
static_assert(offsetof(entity_state_t, shadow) == 96);
static_assert(offsetof(entity_state_t, shadow_rect) == 100);
static_assert(sizeof(entity_state_t) == 104);

constexpr int PLAYER_STATS = 32;

struct player_state_t {
  int32_t number;
  float viewangles[3];
  float vieworigin[3];
  float distance[3];
  float fov;
  float viewoffset[3];
  float eyeoffset[3];
  int32_t rdflags;
  int32_t uiflags;
  int32_t client_ui_state;
  int32_t cinematic_portrait;
  char *name;  // owned
  int32_t start_location;
  int32_t cinefilter_image;
  int32_t cinefilter_color;
  int32_t cinefilter_blendmode;
  float cinefilter_uv[4];
  int32_t cinefilter_texmapflags;
  float cinefade;
  int32_t stats[PLAYER_STATS];
  char *texts[2];  // owned
};
static_assert(offsetof(player_state_t, number) == 0);
static_assert(offsetof(player_state_t, viewangles) == 4);
static_assert(offsetof(player_state_t, vieworigin) == 16);
static_assert(offsetof(player_state_t, distance) == 28);
static_assert(offsetof(player_state_t, fov) == 40);
static_assert(offsetof(player_state_t, viewoffset) == 44);
static_assert(offsetof(player_state_t, eyeoffset) == 56);
static_assert(offsetof(player_state_t, rdflags) == 68);
static_assert(offsetof(player_state_t, uiflags) == 72);
static_assert(offsetof(player_state_t, client_ui_state) == 76);
static_assert(offsetof(player_state_t, cinematic_portrait) == 80);
static_assert(offsetof(player_state_t, name) == 88);
static_assert(offsetof(player_state_t, start_location) == 96);
static_assert(offsetof(player_state_t, cinefilter_image) == 100);
static_assert(offsetof(player_state_t, cinefilter_color) == 104);
static_assert(offsetof(player_state_t, cinefilter_blendmode) == 108);
static_assert(offsetof(player_state_t, cinefilter_uv) == 112);
static_assert(offsetof(player_state_t, cinefilter_texmapflags) == 128);
static_assert(offsetof(player_state_t, cinefade) == 132);
static_assert(offsetof(player_state_t, stats) == 136);
static_assert(offsetof(player_state_t, texts) == 264);
static_assert(sizeof(player_state_t) == 280);

// Anchor points of a UI frame on each axis.
enum { FPP_MIN = 0, FPP_MID = 1, FPP_MAX = 2 };

// Byte 0: bit 7 set when in use, low bits the point of the relative frame;
// byte 1: the relative frame (255 = the parent); bytes 2..3: the offset.
struct ui_anchor_t {
  uint8_t point;
  uint8_t relative;
  int16_t offset;
};
static_assert(sizeof(ui_anchor_t) == 4);

struct ui_points_t {
  ui_anchor_t x[3];
  ui_anchor_t y[3];
};

struct ui_texture_t {
  uint16_t index[2];  // image, border image
  uint8_t coord[4];   // left, right, top, bottom in 1/255
};

struct ui_frame_t {
  uint32_t number;
  uint16_t parent;
  uint32_t color;
  ui_points_t points;
  float size[2];
  ui_texture_t tex;
  uint32_t flagsvalue;  // low byte: frame type
  const uint8_t *payload;  // never sent as a field
  uint32_t payloadLength;
  uint16_t textLength;
  uint8_t stat;
  // Decoded layouts point into the stored message; window frames carry
  // string-table offsets here as integers.
  const char *text;
  const char *tooltip;
  const char *onclick;
  float value;
  uint8_t hotkey;
};
static_assert(offsetof(ui_frame_t, number) == 0);
static_assert(offsetof(ui_frame_t, parent) == 4);
static_assert(offsetof(ui_frame_t, color) == 8);
static_assert(offsetof(ui_frame_t, points) == 12);
static_assert(offsetof(ui_frame_t, points.y) == 24);
static_assert(offsetof(ui_frame_t, size) == 36);
static_assert(offsetof(ui_frame_t, tex.index) == 44);
static_assert(offsetof(ui_frame_t, tex.coord) == 48);
static_assert(offsetof(ui_frame_t, flagsvalue) == 52);
static_assert(offsetof(ui_frame_t, payload) == 56);
static_assert(offsetof(ui_frame_t, payloadLength) == 64);
static_assert(offsetof(ui_frame_t, textLength) == 68);
static_assert(offsetof(ui_frame_t, stat) == 70);
static_assert(offsetof(ui_frame_t, text) == 72);
static_assert(offsetof(ui_frame_t, tooltip) == 80);
static_assert(offsetof(ui_frame_t, onclick) == 88);
static_assert(offsetof(ui_frame_t, value) == 96);
static_assert(offsetof(ui_frame_t, hotkey) == 100);
static_assert(sizeof(ui_frame_t) == 104);

// Controller input records of clc_input.
enum : uint32_t { INPUT_CAMERA_TARGET = 0, INPUT_VIEW = 1, INPUT_BUTTONS = 2, INPUT_CAMERA_PREFERENCE = 3 };
constexpr uint32_t INPUT_BUTTON_FLAGS_LIMIT = 16;  // flags must be below this
constexpr uint32_t INPUT_BUTTON_MSEC_MAX = 250;

struct input_event_t {
  uint32_t kind;
  union {
    struct {
      float x, y;
    } camera_target;
    struct {
      float values[4];
    } view;
    struct {
      uint32_t flags;
      uint32_t msec;  // since the previous buttons record
    } buttons;
    struct {
      float default_distance, maximum_distance;
    } camera_preference;
    uint8_t bytes[16];
  };
};
static_assert(offsetof(input_event_t, camera_target) == 4);
static_assert(sizeof(input_event_t) == 20);

constexpr int ENTITY_STATE_FIELDS = 28;
constexpr int PLAYER_STATE_FIELDS = 20;
constexpr int UI_FRAME_FIELDS = 19;

// Each table ends with a null row.
extern const net_field_t entityStateFields[ENTITY_STATE_FIELDS + 1];
extern const net_field_t playerStateFields[PLAYER_STATE_FIELDS + 1];
extern const net_field_t uiFrameFields[UI_FRAME_FIELDS + 1];

}  // extern "C"
