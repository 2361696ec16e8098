// The 2D slots of the stand-in renderer: rectangles, circles, radial
// sectors, images (decoded or as labelled boxes), backdrops, the minimap,
// sprites, the cursor and movie pictures. Rectangles are in canvas units,
// mapped onto the drawable by the canvas; circles are in pixels.
#include <cmath>
#include <cstring>

#include "modules/renderer/r_local.h"
#include "modules/renderer/r_record.h"

static const canvas_t &canvas() { return r.canvas; }

float R_CanvasX(float x) { return (x - canvas().x) / canvas().width * static_cast<float>(r.width); }
float R_CanvasY(float y) { return (y - canvas().y) / canvas().height * static_cast<float>(r.height); }
float R_CanvasScale() { return static_cast<float>(r.height) / canvas().height; }

SDL_FRect R_CanvasRect(const ui_rect_t &rect) {
  float x0 = R_CanvasX(rect.x), y0 = R_CanvasY(rect.y);
  return SDL_FRect{x0, y0, R_CanvasX(rect.x + rect.w) - x0, R_CanvasY(rect.y + rect.h) - y0};
}

void R_SetColor(uint32_t color) {
  if (r.renderer)
    SDL_SetRenderDrawColor(r.renderer, color & 0xff, (color >> 8) & 0xff, (color >> 16) & 0xff, color >> 24);
}

// An opaque colour blended over anything gives itself: such rectangles are
// filled without blending, which costs SDL a fraction of the blend.
void R_FillRects(const SDL_FRect *rects, int count, uint32_t color) {
  bool opaque = color >> 24 == 0xff;
  R_SetColor(color);
  if (opaque) SDL_SetRenderDrawBlendMode(r.renderer, SDL_BLENDMODE_NONE);
  SDL_RenderFillRectsF(r.renderer, rects, count);
  if (opaque) SDL_SetRenderDrawBlendMode(r.renderer, SDL_BLENDMODE_BLEND);
}

static void R_FillRect(ui_rect_t rect, uint32_t color) {
  R_Record(27, "FillRect", "%.4f %.4f %.4f %.4f 0x%08x", rect.x, rect.y, rect.w, rect.h, color);
  R_CountDraw();
  if (!r.renderer) return;
  SDL_FRect pixels = R_CanvasRect(rect);
  R_FillRects(&pixels, 1, color);
}

static void R_DrawRect(ui_rect_t rect, uint32_t color) {
  R_Record(28, "DrawRect", "%.4f %.4f %.4f %.4f 0x%08x", rect.x, rect.y, rect.w, rect.h, color);
  R_CountDraw();
  if (!r.renderer) return;
  SDL_FRect pixels = R_CanvasRect(rect);
  R_SetColor(color);
  SDL_RenderDrawRectF(r.renderer, &pixels);
}

static void fan(float x, float y, float radius, float from, float to, uint32_t color) {
  if (!r.renderer || !(radius > 0.0f)) return;
  constexpr int STEPS = 48;
  SDL_Color c{static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color >> 16),
              static_cast<uint8_t>(color >> 24)};
  std::vector<SDL_Vertex> vertices;
  for (int i = 0; i < STEPS; i++) {
    float a0 = from + (to - from) * i / STEPS, a1 = from + (to - from) * (i + 1) / STEPS;
    vertices.push_back({{x, y}, c, {0, 0}});
    vertices.push_back({{x + std::sin(a0) * radius, y - std::cos(a0) * radius}, c, {0, 0}});
    vertices.push_back({{x + std::sin(a1) * radius, y - std::cos(a1) * radius}, c, {0, 0}});
  }
  SDL_RenderGeometry(r.renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()), nullptr, 0);
}

static void outline(float x, float y, float radius, uint32_t color) {
  if (!r.renderer || !(radius > 0.0f)) return;
  SDL_FPoint points[49];
  for (int i = 0; i <= 48; i++) {
    float a = 6.2831853f * i / 48;
    points[i] = {x + std::sin(a) * radius, y - std::cos(a) * radius};
  }
  R_SetColor(color);
  SDL_RenderDrawLinesF(r.renderer, points, 49);
}

static void R_DrawCircle(uint32_t color, float x, float y, float radius) {
  R_Record(29, "DrawCircle", "0x%08x %.1f %.1f %.1f", color, x, y, radius);
  R_CountDraw();
  outline(x, y, radius, color);
}

static void R_FillCircle(uint32_t color, float x, float y, float radius) {
  R_Record(30, "FillCircle", "0x%08x %.1f %.1f %.1f", color, x, y, radius);
  R_CountDraw();
  fan(x, y, radius, 0.0f, 6.2831853f, color);
}

// Ten sectors, sector 0 centred on the top.
static void R_DrawRadialSector(int sector, uint32_t color, float x, float y, float radius) {
  R_Record(31, "DrawRadialSector", "%d 0x%08x %.1f %.1f %.1f", sector, color, x, y, radius);
  R_CountDraw();
  float step = 6.2831853f / 10.0f;
  fan(x, y, radius, (sector - 0.5f) * step, (sector + 0.5f) * step, color);
}

void R_DrawLabelledBox(const SDL_FRect &rect, const char *name, uint32_t color) {
  if (!r.renderer) return;
  R_SetColor((color & 0x00ffffff) | 0x50000000);
  SDL_RenderFillRectF(r.renderer, &rect);
  R_SetColor(color | 0xff000000);
  SDL_RenderDrawRectF(r.renderer, &rect);
  if (!name) return;
  const char *base = name;
  for (const char *p = name; *p; p++)
    if (*p == '\\' || *p == '/') base = p + 1;
  size_t length = strlen(base);
  float room = (rect.w - 4.0f) / R_GLYPH_ADVANCE;
  size_t fit = room >= 1.0f ? (room < static_cast<float>(length) ? static_cast<size_t>(room) : length) : 0;
  if (fit && rect.h >= R_GLYPH_HEIGHT + 2)
    R_DrawGlyphs(base, length < fit ? length : fit, rect.x + 2, rect.y + 2, 1.0f, 0xffffffff);
}

static void draw_image(r_handle_t handle, const SDL_FRect &destination, const ui_rect_t &uv, uint32_t color) {
  r_image_t *image = R_Image(handle);
  SDL_Texture *texture = R_ImageTexture(image);
  if (!texture) {
    R_DrawLabelledBox(destination, image ? image->name.c_str() : nullptr, color);
    return;
  }
  // The uv rectangle is the caller's: held to the image before it becomes
  // pixels.
  auto part = [](float value, uint32_t size) {
    float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return static_cast<int>(clamped * static_cast<float>(size));
  };
  SDL_Rect source{part(uv.x, image->width), part(uv.y, image->height), part(uv.w, image->width),
                  part(uv.h, image->height)};
  if (source.w <= 0 || source.h <= 0) return;
  SDL_SetTextureColorMod(texture, color & 0xff, (color >> 8) & 0xff, (color >> 16) & 0xff);
  SDL_SetTextureAlphaMod(texture, color >> 24);
  R_CopyScaled(texture, image->opaque && color >> 24 == 0xff, &source, &destination);
}

void R_CopyScaled(SDL_Texture *texture, bool opaque, const SDL_Rect *source, const SDL_FRect *destination) {
  SDL_SetTextureBlendMode(texture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_RenderCopyF(r.renderer, texture, source, destination);
}

static void R_DrawImage(r_handle_t image, ui_rect_t rect, ui_rect_t uv, uint32_t color) {
  R_Record(33, "DrawImage", "%llu %.4f %.4f %.4f %.4f uv=%.3f %.3f %.3f %.3f 0x%08x",
           static_cast<unsigned long long>(image), rect.x, rect.y, rect.w, rect.h, uv.x, uv.y, uv.w, uv.h, color);
  R_CountDraw();
  if (r.renderer) draw_image(image, R_CanvasRect(rect), uv, color);
}

static void R_DrawImageEx(const ui_image_t *image) {
  if (!image) return;
  R_Record(34, "DrawImageEx", "%llu kind=%u %.4f %.4f %.4f %.4f 0x%08x active=%.0f shade=%.2f",
           static_cast<unsigned long long>(image->image), image->kind, image->rect.x, image->rect.y, image->rect.w,
           image->rect.h, image->color, image->active, image->shade);
  R_CountDraw();
  if (!r.renderer) return;
  if (image->clip) {
    SDL_FRect clip = R_CanvasRect(image->clip_rect);
    SDL_Rect pixels{static_cast<int>(clip.x), static_cast<int>(clip.y), static_cast<int>(clip.w), static_cast<int>(clip.h)};
    SDL_RenderSetClipRect(r.renderer, &pixels);
  }
  SDL_FRect destination = R_CanvasRect(image->rect);
  draw_image(image->image, destination, image->uv, image->color);
  // A cooldown darkens the part of the button still to come, from the top.
  if (image->shade > 0.0f) {
    SDL_FRect part = destination;
    part.h *= image->shade < 1.0f ? image->shade : 1.0f;
    R_SetColor(0xb4000000);
    SDL_RenderFillRectF(r.renderer, &part);
  }
  if (image->active > 0.0f) {
    R_SetColor(0xff00ffff);
    SDL_RenderDrawRectF(r.renderer, &destination);
  }
  if (image->clip) SDL_RenderSetClipRect(r.renderer, nullptr);
}

static void R_DrawBackdrop(const ui_backdrop_t *backdrop) {
  if (!backdrop) return;
  R_Record(35, "DrawBackdrop", "%.4f %.4f %.4f %.4f bg=%llu edge=%llu 0x%08x", backdrop->rect.x, backdrop->rect.y,
           backdrop->rect.w, backdrop->rect.h, static_cast<unsigned long long>(backdrop->background),
           static_cast<unsigned long long>(backdrop->edge), backdrop->color);
  R_CountDraw();
  if (!r.renderer) return;
  SDL_FRect destination = R_CanvasRect(backdrop->rect);
  if (backdrop->background) {
    draw_image(backdrop->background, destination, ui_rect_t{0, 0, 1, 1}, backdrop->color);
  } else {
    R_SetColor((backdrop->color & 0x00ffffff) | 0xc0000000);
    SDL_RenderFillRectF(r.renderer, &destination);
  }
  if (backdrop->edge) {
    R_SetColor(backdrop->edge_color | 0xff000000);
    SDL_RenderDrawRectF(r.renderer, &destination);
  }
}

static void R_DrawMinimap(ui_rect_t rect, const char *text) {
  R_Record(36, "DrawMinimap", "%.4f %.4f %.4f %.4f %s", rect.x, rect.y, rect.w, rect.h, text ? text : "(none)");
  R_CountDraw();
  r.minimap_drawn = true;
  r.minimap = rect;
  if (!r.renderer) return;
  SDL_FRect area = R_CanvasRect(rect);
  if (text) {
    R_DrawLabelledBox(area, text, 0xff404040);
    return;
  }
  R_DrawWorldInto(area, true);
}

static void R_DrawSprite(const ui_sprite_t *sprite) {
  if (!sprite) return;
  R_Record(38, "DrawSprite", "%llu %s %.4f %.4f", static_cast<unsigned long long>(sprite->model),
           sprite->animation ? sprite->animation : "", sprite->x, sprite->y);
  R_CountDraw();
  r_model_t *model = R_Model(sprite->model);
  SDL_FRect box{R_CanvasX(sprite->x), R_CanvasY(sprite->y), 48.0f, 16.0f};
  R_DrawLabelledBox(box, model ? model->name.c_str() : "sprite", 0xffc0c040);
}

// An arrow at the pointer; the game's own cursor art is not drawn.
static bool R_DrawCursor(const ui_cursor_t *cursor) {
  if (!cursor) return false;
  R_Record(39, "DrawCursor", "%.4f %.4f hover=%u", cursor->x, cursor->y, cursor->hover);
  R_CountDraw();
  if (!r.renderer) return true;
  float x = R_CanvasX(cursor->x), y = R_CanvasY(cursor->y);
  uint32_t color = cursor->hover ? (cursor->hostile ? 0xff3030ff : 0xff30ff30) : 0xffffffff;
  SDL_Color c{static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color >> 16), 255};
  SDL_Vertex arrow[3] = {{{x, y}, c, {0, 0}}, {{x, y + 16}, c, {0, 0}}, {{x + 11, y + 11}, c, {0, 0}}};
  SDL_RenderGeometry(r.renderer, nullptr, arrow, 3, nullptr, 0);
  return true;
}

static void R_DrawRawFrame(const uint8_t *rgba, uint32_t width, uint32_t height, ui_rect_t rect) {
  R_Record(6, "DrawRawFrame", "%ux%u %.4f %.4f %.4f %.4f", rgba ? width : 0, rgba ? height : 0, rect.x, rect.y,
           rect.w, rect.h);
  if (!rgba || !width || !height) {
    if (r.raw_frame) SDL_DestroyTexture(r.raw_frame);
    r.raw_frame = nullptr;
    return;
  }
  R_CountDraw();
  if (!r.renderer) return;
  if (!r.raw_frame || r.raw_width != width || r.raw_height != height) {
    if (r.raw_frame) SDL_DestroyTexture(r.raw_frame);
    r.raw_frame = SDL_CreateTexture(r.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                    static_cast<int>(width), static_cast<int>(height));
    r.raw_width = width;
    r.raw_height = height;
  }
  if (!r.raw_frame) return;
  SDL_UpdateTexture(r.raw_frame, nullptr, rgba, static_cast<int>(width * 4));
  SDL_FRect destination = R_CanvasRect(rect);
  SDL_RenderCopyF(r.renderer, r.raw_frame, nullptr, &destination);
}

void R_FillSlots2D(renderer_api_t *api) {
  api->FillRect = R_FillRect;
  api->DrawRect = R_DrawRect;
  api->DrawCircle = R_DrawCircle;
  api->FillCircle = R_FillCircle;
  api->DrawRadialSector = R_DrawRadialSector;
  api->DrawImage = R_DrawImage;
  api->DrawImageEx = R_DrawImageEx;
  api->DrawBackdrop = R_DrawBackdrop;
  api->DrawMinimap = R_DrawMinimap;
  api->DrawSprite = R_DrawSprite;
  api->DrawCursor = R_DrawCursor;
  api->DrawRawFrame = R_DrawRawFrame;
}
