// The tables exchanged with the renderer module through R_GetAPI (11 engine
// functions in, 64 slots out, both by value) and the records that cross with
// them. Rectangles are {x, y, w, h} in canvas units unless a slot says
// pixels; colours are 0xAABBGGRR; handles are 64-bit, 0 = none.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef uint64_t r_handle_t;

struct ui_rect_t {
  float x, y, w, h;
};
static_assert(sizeof(ui_rect_t) == 16);

struct ui_size_t {
  float w, h;
};

// The UI canvas: the rectangle of canvas units the renderer maps onto the
// drawable, the part the game's layouts fill, and the pixel size.
struct canvas_t {
  float x, y, width, height;
  float scene_x, scene_y, scene_width, scene_height;
  uint32_t pixel_width, pixel_height;
  uint32_t policy;  // 0 stretch, 1 expand, 2 expand-center
  uint32_t chrome;  // 1: the scene is centred with side margins
  uint32_t last_width, last_height;
  uint32_t settled_chrome, sent_chrome;
  uint32_t settle_start;  // ms
};
static_assert(offsetof(canvas_t, pixel_width) == 32);
static_assert(offsetof(canvas_t, settle_start) == 64);
static_assert(sizeof(canvas_t) == 68);

// ui_text_t flags.
enum : uint32_t { UI_TEXT_CLIP = 0x1, UI_TEXT_WRAP = 0x2 };

// The text record of DrawText and MeasureText.
struct ui_text_t {
  r_handle_t font;
  const char *text;
  ui_rect_t rect;
  uint32_t color;
  float max_width;
  float max_height;
  uint32_t flags;
  uint32_t align_h;
  uint32_t align_v;
  const r_handle_t *images;  // the client's 2048 image handles, for images inside text
  ui_rect_t clip;
  float font_height;
  float shadow_x, shadow_y;
  uint32_t shadow_color;
};
static_assert(offsetof(ui_text_t, text) == 8);
static_assert(offsetof(ui_text_t, rect) == 16);
static_assert(offsetof(ui_text_t, color) == 32);
static_assert(offsetof(ui_text_t, flags) == 44);
static_assert(offsetof(ui_text_t, images) == 56);
static_assert(offsetof(ui_text_t, clip) == 64);
static_assert(offsetof(ui_text_t, font_height) == 80);
static_assert(offsetof(ui_text_t, shadow_color) == 92);
static_assert(sizeof(ui_text_t) == 96);

// The record of DrawImageEx.
enum : uint32_t { UI_IMAGE_PLAIN = 1, UI_IMAGE_COMMAND_BUTTON = 4 };
struct ui_image_t {
  r_handle_t image;
  uint32_t kind;
  uint32_t blend;
  ui_rect_t rect;
  ui_rect_t uv;
  uint32_t color;
  uint32_t reserved;
  float active;  // 0 or 1
  float shade;   // 0..1
  uint8_t clip;  // 1: clip to clip_rect
  ui_rect_t clip_rect;
  uint8_t zero[4];
};
static_assert(offsetof(ui_image_t, kind) == 8);
static_assert(offsetof(ui_image_t, rect) == 16);
static_assert(offsetof(ui_image_t, uv) == 32);
static_assert(offsetof(ui_image_t, color) == 48);
static_assert(offsetof(ui_image_t, active) == 56);
static_assert(offsetof(ui_image_t, clip) == 64);
static_assert(offsetof(ui_image_t, clip_rect) == 68);
static_assert(sizeof(ui_image_t) == 88);

// The record of DrawBackdrop.
struct ui_backdrop_t {
  ui_rect_t rect;
  r_handle_t background;
  uint32_t color;
  r_handle_t edge;
  uint32_t edge_color;
  float corner;
  uint16_t mask;
  float inset[4];
  float background_size;
  uint8_t flags;
};
static_assert(offsetof(ui_backdrop_t, background) == 16);
static_assert(offsetof(ui_backdrop_t, edge) == 32);
static_assert(offsetof(ui_backdrop_t, corner) == 44);
static_assert(offsetof(ui_backdrop_t, mask) == 48);
static_assert(offsetof(ui_backdrop_t, inset) == 52);
static_assert(offsetof(ui_backdrop_t, flags) == 72);
static_assert(sizeof(ui_backdrop_t) == 80);

// The record of DrawSprite.
struct ui_sprite_t {
  r_handle_t model;
  const char *animation;
  float x, y;
  uint8_t zero[16];
  const void *frame;
  uintptr_t scope;  // a window's stored layout, or the layer number + 1
};
static_assert(offsetof(ui_sprite_t, x) == 16);
static_assert(offsetof(ui_sprite_t, frame) == 40);
static_assert(sizeof(ui_sprite_t) == 56);

// The record of DrawCursor.
struct ui_cursor_t {
  float x, y;  // canvas units
  float scroll_x, scroll_y;
  uint8_t no_target, hostile, neutral, opaque;
  uint32_t realtime;
  uint8_t hover;      // the hovered entity counts
  uint8_t hover_0x40; // its flag 0x40
  uint8_t hover_own;  // it belongs to the local player
  uint8_t active;     // the client is in a game
  r_handle_t model;   // player stat 25
  r_handle_t image;   // player stat 27
  int32_t value;      // player stat 26
};
static_assert(offsetof(ui_cursor_t, no_target) == 16);
static_assert(offsetof(ui_cursor_t, realtime) == 20);
static_assert(offsetof(ui_cursor_t, hover) == 24);
static_assert(offsetof(ui_cursor_t, model) == 32);
static_assert(offsetof(ui_cursor_t, value) == 48);
static_assert(sizeof(ui_cursor_t) == 56);

// The record of DrawPanel (the launcher's window caption).
struct ui_panel_t {
  ui_rect_t rect;  // pixels
  uint8_t zero[48];
  int32_t kind;
  float radius;
};
static_assert(offsetof(ui_panel_t, kind) == 64);
static_assert(sizeof(ui_panel_t) == 72);

// The record of AddTerrainDeformation.
struct r_deformation_t {
  uint32_t id;
  uint32_t kind;
  float values[8];
  uint32_t times[3];
  uint32_t flags;
};
static_assert(sizeof(r_deformation_t) == 56);

// What ModelCinematicInfo reports of a model.
struct r_cinematic_info_t {
  uint32_t sequences;
  uint32_t cameras;
};

// One drawn model; at most MAX_RENDER_ENTITIES a frame. Bytes the client
// does not fill stay zero.
constexpr uint32_t MAX_RENDER_ENTITIES = 32768;
struct render_entity_t {
  float origin[3];
  r_handle_t model;
  r_handle_t image;
  r_handle_t splat_image;
  const char *name;  // the entity's 32-byte name, or null
  uint32_t number;
  uint32_t label_index;
  const char *label;
  uint32_t generation;
  uint32_t player;
  uint32_t color_index;
  uint32_t frame;  // animation times
  uint32_t oldframe;
  uint32_t flags;  // render flags
  uint8_t stats;
  uint16_t effect_flags;
  r_handle_t effect_model;
  float angle;
  uint32_t hover_value;
  float scale;
  float radius;
  float splat_size;
  float ground_offset;
  float current_z;
  uint8_t visible;  // set to 1 for every entity the client adds
  r_handle_t shadow_image;
  float shadow_rect[4];
  uint32_t tint;
  uint8_t tint_sent;
  uint8_t indicator[4];
  uint64_t camera_id;        // portraits and sprites: their camera-event identifier; model cinematics: the camera index
  const char *animation;     // SetupModelEntity's animation name
  const void *camera_record; // model cinematics: the cinematic's record
  uint8_t reserved[24];
};
static_assert(offsetof(render_entity_t, model) == 16);
static_assert(offsetof(render_entity_t, splat_image) == 32);
static_assert(offsetof(render_entity_t, name) == 40);
static_assert(offsetof(render_entity_t, number) == 48);
static_assert(offsetof(render_entity_t, label) == 56);
static_assert(offsetof(render_entity_t, generation) == 64);
static_assert(offsetof(render_entity_t, flags) == 84);
static_assert(offsetof(render_entity_t, stats) == 88);
static_assert(offsetof(render_entity_t, effect_flags) == 90);
static_assert(offsetof(render_entity_t, effect_model) == 96);
static_assert(offsetof(render_entity_t, angle) == 104);
static_assert(offsetof(render_entity_t, current_z) == 128);
static_assert(offsetof(render_entity_t, visible) == 132);
static_assert(offsetof(render_entity_t, shadow_image) == 136);
static_assert(offsetof(render_entity_t, shadow_rect) == 144);
static_assert(offsetof(render_entity_t, tint) == 160);
static_assert(offsetof(render_entity_t, tint_sent) == 164);
static_assert(offsetof(render_entity_t, indicator) == 165);
static_assert(offsetof(render_entity_t, camera_id) == 176);
static_assert(sizeof(render_entity_t) == 224);

struct r_decal_t {
  float x, y;
  r_handle_t image;
  uint32_t color;
  float size;
};
static_assert(sizeof(r_decal_t) == 24);

struct r_build_cell_t {
  float x0, y0, x1, y1;
  uint32_t color;
};
static_assert(sizeof(r_build_cell_t) == 20);

// Snapshot extras the renderer reads as they arrived.
struct r_weather_t {
  uint8_t bytes[28];
};
struct r_effect_t {
  uint8_t bytes[44];
};

// One interpolated camera record.
struct r_view_t {
  float origin[3];
  float angles[3];  // degrees
  float offset[3];
  float eye_offset[3];
  float distance, znear, zfar;
  float fov;
  float aspect;  // 0: the drawable's
};
static_assert(sizeof(r_view_t) == 68);

struct r_scene_fog_t {
  uint8_t enabled;
  float values[4];
  float density;
};

// The view definition the client fills each frame for RenderFrame.
struct refdef_t {
  uint32_t time;       // view time, ms
  uint32_t frametime;  // elapsed ms of this frame
  float lerp;          // interpolation fraction
  r_view_t previous_view, current_view;
  float target[3];
  float view_projection[16];
  float light_matrix[16];
  uint16_t stat24;
  render_entity_t *entities;
  uint32_t num_entities;
  r_decal_t *decals;
  uint32_t num_decals;
  r_build_cell_t *cells;
  uint32_t num_cells;
  const r_weather_t *weather;
  uint32_t num_weather;
  const r_effect_t *effects;
  uint32_t num_effects;
  const uint8_t *fog;  // combined plane: 255 visible, 128 explored, 0 unseen
  uint32_t fog_width, fog_height, fog_revision;
  const uint8_t *terrain_mask;
  uint32_t mask_width, mask_height;
  float mask_origin[2];
  float mask_cell;
  uint32_t mask_revision;
  r_handle_t light_models[2];
  r_handle_t environment_model;
  r_scene_fog_t scene_fog;
  float scene_color[4];
  float daytime;  // player stat 16 / 65535
  r_handle_t filter_image;
  uint32_t filter_color;
  uint32_t filter_blend;
  ui_rect_t filter_uv;
  uint32_t filter_wrap;
  float splat_position[2];
  float splat_size;
  uint8_t world;  // 0: the menus' scene from a fixed camera
  uint32_t render_flags;  // what kind of scene (a model cinematic's is 109)
  // A portrait scene (one model drawn into a rectangle of the screen, its
  // render flags 0x6d or 0x1d): its viewport in screen fractions from the
  // bottom left, written twice, and the matrix after the light matrix. Other
  // scenes leave them zero.
  ui_rect_t viewport[2];
  float extra_matrix[16];
};

// Engine functions handed to the renderer.
struct renderer_import_t {
  int (*FS_ReadFileQ3)(const char *name, void **buffer);
  void (*FS_FreeFile)(void *buffer);
  void *(*FS_MmapFile)(const char *name, uint32_t *length);
  void (*FS_MunmapFile)(void *data);
  bool (*FS_ExtractFile)(const char *name, const char *disk_path);
  void *(*MemAlloc)(size_t size);
  void (*MemFree)(void *pointer);
  int (*Stb_SlkLoad)(const char *path, const void *schema, uint32_t columns, uint32_t row_size, void **rows);
  const char *(*Cvar_String)(const char *name, const char *default_value);
  void (*PlaySoundAt)(const char *name, const float *origin);
  void (*Printf)(const char *format, ...) __attribute__((format(printf, 1, 2)));
};
static_assert(sizeof(renderer_import_t) == 11 * sizeof(void *));

typedef void (*renderer_reserved_t)(void);  // never called

// The renderer's 64 slots, in table order.
struct renderer_api_t {
  void (*Init)(int width, int height);                                    // 0
  void (*Shutdown)(void);                                                 // 1
  void (*LoadWorld)(const char *map);                                     // 2 null unloads
  void (*SetLoadingScreen)(const char *text);                             // 3
  void (*RenderFrame)(const refdef_t *refdef);                            // 4
  r_handle_t (*RegisterImage)(const char *name);                          // 5
  void (*DrawRawFrame)(const uint8_t *rgba, uint32_t width, uint32_t height, ui_rect_t rect);  // 6 null frees
  r_handle_t (*RegisterModel)(const char *name);                          // 7
  r_handle_t (*RegisterFont)(const char *name, uint32_t size);            // 8
  uint64_t (*DrawableSize)(void);                                         // 9 width low, height high
  ui_rect_t (*ScreenRect)(void);                                          // 10 the whole drawable in canvas units
  void (*SetCanvas)(const canvas_t *canvas);                              // 11
  uint32_t (*DrawCallCount)(void);                                        // 12
  void (*SetVideoMode)(int width, int height);                            // 13
  void (*SetWindowState)(int state);                                      // 14 0 normal, 1 maximized, 2 minimized
  int (*WindowState)(void);                                               // 15
  void (*DrawPanel)(const ui_panel_t *panel);                             // 16
  void (*WindowEvent)(int event, int data1, int data2);                   // 17 SDL window event ids
  bool (*ImageSize)(r_handle_t image, uint32_t *width, uint32_t *height); // 18
  void (*ReleaseImage)(r_handle_t image);                                 // 19
  void (*ReleaseModel)(r_handle_t model);                                 // 20
  void (*BeginFrame)(void);                                               // 21
  void (*EndFrame)(void);                                                 // 22
  bool (*Screenshot)(const char *path);                                   // 23 .ppm: PPM, else PNG
  renderer_reserved_t Reserved24;                                         // 24
  void (*DrawDebugString)(float x, float y, const char *text);            // 25 pixels
  void (*DrawChar)(int character, float x, float y, float scale);         // 26 pixels, 8 x scale square
  void (*FillRect)(ui_rect_t rect, uint32_t color);                       // 27
  void (*DrawRect)(ui_rect_t rect, uint32_t color);                       // 28
  void (*DrawCircle)(uint32_t color, float x, float y, float radius);     // 29 pixels
  void (*FillCircle)(uint32_t color, float x, float y, float radius);     // 30 pixels
  void (*DrawRadialSector)(int sector, uint32_t color, float x, float y, float radius);  // 31 pixels, 10 sectors
  renderer_reserved_t Reserved32;                                         // 32
  void (*DrawImage)(r_handle_t image, ui_rect_t rect, ui_rect_t uv, uint32_t color);  // 33
  void (*DrawImageEx)(const ui_image_t *image);                           // 34
  void (*DrawBackdrop)(const ui_backdrop_t *backdrop);                    // 35
  void (*DrawMinimap)(ui_rect_t rect, const char *text);                  // 36
  renderer_reserved_t Reserved37;                                         // 37
  void (*DrawSprite)(const ui_sprite_t *sprite);                          // 38
  bool (*DrawCursor)(const ui_cursor_t *cursor);                          // 39
  bool (*SetupModelEntity)(render_entity_t *entity, r_handle_t model, const char *animation);  // 40
  uint32_t (*ModelSequenceDuration)(r_handle_t model, const char *animation);  // 41 ms
  void (*DrawText)(const ui_text_t *text);                                // 42
  ui_size_t (*MeasureText)(const ui_text_t *text);                        // 43
  bool (*ModelCinematicInfo)(r_handle_t model, r_cinematic_info_t *info); // 44
  bool (*EntityOverlayPoint)(const render_entity_t *entity, float point[3]);  // 45
  renderer_reserved_t Reserved46;                                         // 46
  void (*ReleaseCameraEvents)(uint64_t id);                               // 47
  renderer_reserved_t Reserved48;                                         // 48
  float (*GroundHeightAt)(float x, float y);                              // 49
  void (*AddTerrainDeformation)(const r_deformation_t *deformation);      // 50
  void (*StopTerrainDeformation)(uint32_t id, uint32_t time);             // 51
  void (*ClearTerrainDeformations)(void);                                 // 52
  float (*CameraHeightAt)(float x, float y);                              // 53
  bool (*PointOnTerrain)(float x, float y);                               // 54
  uint32_t (*PickEntity)(float x, float y);                               // 55 pixels; entity number, 0 none
  bool (*ScreenToGround)(float x, float y, float point[3]);               // 56 pixels
  bool (*ScreenToPanPlane)(float x, float y, float point[3]);             // 57 pixels
  bool (*MinimapToWorld)(float x, float y, float point[2]);               // 58 pixels
  bool (*WorldToMinimap)(float x, float y, float point[2]);               // 59 canvas units
  uint32_t (*EntitiesInRect)(ui_rect_t pixels, uint32_t *numbers, uint32_t max);  // 60
  renderer_reserved_t Reserved61;                                         // 61
  renderer_reserved_t Reserved62;                                         // 62
  renderer_reserved_t Reserved63;                                         // 63
};
static_assert(sizeof(renderer_api_t) == 64 * sizeof(void *));
static_assert(offsetof(renderer_api_t, RenderFrame) == 4 * sizeof(void *));
static_assert(offsetof(renderer_api_t, Screenshot) == 23 * sizeof(void *));
static_assert(offsetof(renderer_api_t, FillRect) == 27 * sizeof(void *));
static_assert(offsetof(renderer_api_t, DrawImage) == 33 * sizeof(void *));
static_assert(offsetof(renderer_api_t, DrawCursor) == 39 * sizeof(void *));
static_assert(offsetof(renderer_api_t, DrawText) == 42 * sizeof(void *));
static_assert(offsetof(renderer_api_t, GroundHeightAt) == 49 * sizeof(void *));
static_assert(offsetof(renderer_api_t, PickEntity) == 55 * sizeof(void *));
static_assert(offsetof(renderer_api_t, EntitiesInRect) == 60 * sizeof(void *));

renderer_api_t R_GetAPI(renderer_import_t import);

}  // extern "C"
