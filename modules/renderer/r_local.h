// The stand-in renderer's own state: the drawable (an SDL surface drawn by
// SDL's software renderer, shown in a window when there is one), the
// registered media, the loaded world's heights and the last frame's marks.
#pragma once

#include <SDL.h>

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "common/api/renderer_api.h"

struct r_image_t {
  std::string name;
  SDL_Surface *surface = nullptr;  // the decoded image; null: drawn as a labelled box
  SDL_Texture *texture = nullptr;  // made from the surface for the current drawable
  uint32_t width = 0, height = 0;
  bool opaque = false;  // every pixel's alpha is 255
  bool used = false;
};

struct r_model_t {
  std::string name;
  bool used = false;
};

struct r_font_t {
  std::string name;
  uint32_t size = 0;
};

// One entity mark of the last RenderFrame, in pixels, for picking.
struct r_mark_t {
  uint32_t number;
  float x, y, radius;
  uint32_t player;
  float world_x, world_y;
};

// One entity of the last RenderFrame as the minimap shows it: every one the
// frame had, wherever the camera looks.
struct r_dot_t {
  uint32_t number;
  float world_x, world_y, radius;
  uint32_t color;  // 0xAABBGGRR
  bool selected;
};

struct r_state_t {
  renderer_import_t ri{};
  bool initialized = false;
  bool video = false;  // this renderer started SDL's video
  SDL_Window *window = nullptr;
  SDL_Surface *frame = nullptr;  // what every slot draws into
  SDL_Renderer *renderer = nullptr;
  int width = 0, height = 0;
  int window_state = 0;
  canvas_t canvas{};
  uint32_t draw_calls = 0, frame_draw_calls = 0;
  bool clear_pending = false;  // BeginFrame's black is still to be put in

  std::vector<r_image_t> images;
  std::vector<r_model_t> models;
  std::vector<r_font_t> fonts;

  // The loaded world: vertex heights (world units) and water, 128 apart.
  std::string map;
  uint32_t terrain_width = 0, terrain_height = 0;
  float terrain_x = 0, terrain_y = 0;
  std::vector<float> heights;
  std::vector<uint8_t> water;
  SDL_Texture *terrain_texture = nullptr;
  // The terrain as the camera last saw it, over the cleared frame, drawn
  // again only when the camera, the drawable or the terrain changes.
  SDL_Texture *terrain_view = nullptr;
  float terrain_view_camera[16] = {};
  int terrain_view_width = 0, terrain_view_height = 0;
  std::string loading_screen;

  std::vector<r_mark_t> marks;
  std::vector<r_dot_t> dots;
  // The last frame's camera: with one, the world is drawn through it;
  // without (a zero or identity matrix), fitted from straight above.
  bool camera = false;
  float view_projection[16] = {};
  float inverse[16] = {};
  bool minimap_drawn = false;
  ui_rect_t minimap{};
  SDL_Texture *raw_frame = nullptr;
  uint32_t raw_width = 0, raw_height = 0;
};
extern r_state_t r;

// Frame and drawable.
void R_CreateFrame(int width, int height);
void R_Present();
bool R_WriteScreenshot(const char *path);

// Canvas units to pixels.
float R_CanvasX(float x);
float R_CanvasY(float y);
float R_CanvasScale();
SDL_FRect R_CanvasRect(const ui_rect_t &rect);
void R_SetColor(uint32_t color);
void R_FillRects(const SDL_FRect *rects, int count, uint32_t color);
void R_CountDraw();
void R_ClearIfPending();
void R_ClearFrame();

// The built-in bitmap font: 5 x 7 glyphs in 6 x 8 cells.
constexpr int R_GLYPH_ADVANCE = 6;
constexpr int R_GLYPH_HEIGHT = 8;
void R_DrawGlyphs(const char *text, size_t length, float x, float y, float scale, uint32_t color);
// The bytes of the character at text[i] (a UTF-8 sequence, or one byte),
// and the characters of a text, as the glyphs draw them.
size_t R_CharBytes(const char *text, size_t length, size_t i);
size_t R_CharCount(const char *text, size_t length);
void R_DrawTextPixels(const char *text, float x, float y, float scale, uint32_t color);
float R_TextHeight(const ui_text_t *text);
// Lines of a text as the wrap rule breaks them: (start, length) pairs.
std::vector<std::pair<size_t, size_t>> R_TextLines(const ui_text_t *text, float unit);

// Media.
r_image_t *R_Image(r_handle_t handle);
r_model_t *R_Model(r_handle_t handle);
void R_FreeMedia();
// Textures belong to the drawable's renderer; a new drawable makes them anew.
void R_DropTextures();
SDL_Texture *R_ImageTexture(r_image_t *image);
// Whether every pixel of an ARGB8888 surface is opaque: copied with an
// opaque colour, such a picture covers what is under it whether blended or
// not, and unblended it costs SDL a tenth.
bool R_SurfaceOpaque(SDL_Surface *surface);
void R_CopyScaled(SDL_Texture *texture, bool opaque, const SDL_Rect *source, const SDL_FRect *destination);
void R_DrawLabelledBox(const SDL_FRect &rect, const char *name, uint32_t color);

// The world: a fixed top-down mapping of the world's bounds onto the
// drawable, the same for drawing, picking and the ground queries.
struct r_bounds_t {
  float min_x, min_y, max_x, max_y;
};
r_bounds_t R_WorldBounds();
void R_WorldToPixel(float x, float y, float *px, float *py);
void R_PixelToWorld(float px, float py, float *x, float *y);
float R_WorldScale();
void R_DrawWorldInto(const SDL_FRect &area, bool marks);
// A render entity's colour (its colour index in the player colours) and
// whether its player has it selected (render flag bit 0).
uint32_t R_EntityColor(const render_entity_t &entity);
constexpr uint32_t R_FLAG_SELECTED = 0x1;
void R_UnloadWorld();
void R_DropTerrainView();

// Slot entries defined across the files.
void R_FillSlots2D(renderer_api_t *api);
void R_FillSlotsWorld(renderer_api_t *api);
void R_FillSlotsMedia(renderer_api_t *api);
void R_FillSlotsText(renderer_api_t *api);
