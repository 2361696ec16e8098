// Renderer slots for the client's fuzz targets that only read what they
// are handed: fast, and every pointer the layouts and windows pass over is
// followed, so one that strays shows under the sanitizers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "client/client.h"
#include "client/ui/layout.h"
#include "fuzz/fuzz_client.h"

namespace fuzz_reading {

inline volatile size_t sink;
inline void add(size_t n) { sink = sink + n; }

inline void read_text(const char *text) {
  if (text) add(strlen(text));
}
inline void read_rect(const ui_rect_t &r) { add(static_cast<size_t>(r.x == r.x) + static_cast<size_t>(r.h == r.h)); }

inline void draw_image(r_handle_t, ui_rect_t rect, ui_rect_t uv, uint32_t) {
  read_rect(rect);
  read_rect(uv);
}
inline void draw_image_ex(const ui_image_t *image) { read_rect(image->rect); }
inline void draw_backdrop(const ui_backdrop_t *backdrop) { read_rect(backdrop->rect); }
inline void draw_text(const ui_text_t *text) {
  read_text(text->text);
  read_rect(text->rect);
}
inline ui_size_t measure_text(const ui_text_t *text) {
  size_t length = text->text ? strlen(text->text) : 0;
  float height = text->font_height > 0.0f ? text->font_height : 0.016f;
  float width = static_cast<float>(length) * height * 0.75f;
  float lines = 1.0f;
  if ((text->flags & UI_TEXT_WRAP) && text->max_width > 0.0f && width > text->max_width)
    lines = std::min(1000.0f, width / text->max_width + 1.0f);
  return ui_size_t{std::min(width, text->max_width > 0.0f ? text->max_width : width), lines * height};
}
inline void fill_rect(ui_rect_t rect, uint32_t) { read_rect(rect); }
inline void draw_sprite(const ui_sprite_t *sprite) { read_text(sprite->animation); }
inline void draw_minimap(ui_rect_t rect, const char *text) {
  read_rect(rect);
  read_text(text);
}
inline void render_frame(const refdef_t *refdef) { add(refdef->num_entities); }
inline bool setup_model(render_entity_t *entity, r_handle_t model, const char *animation) {
  read_text(animation);
  entity->model = model;
  return true;
}
inline bool world_to_minimap(float x, float y, float point[2]) {
  point[0] = x * 0.0001f;
  point[1] = y * 0.0001f;
  return true;
}
inline r_handle_t register_image(const char *name) { return name && *name ? 7 : 0; }
inline void release_image(r_handle_t) {}
inline void release_camera(uint64_t) {}
inline uint64_t drawable_size() { return 640ull | (480ull << 32); }

}  // namespace fuzz_reading

// Puts the reading slots in place of the renderer's drawing ones.
inline void fuzz_reading_renderer() {
  using namespace fuzz_reading;
  renderer_api_t stubs = re;
  stubs.DrawImage = draw_image;
  stubs.DrawImageEx = draw_image_ex;
  stubs.DrawBackdrop = draw_backdrop;
  stubs.DrawText = draw_text;
  stubs.MeasureText = measure_text;
  stubs.FillRect = fill_rect;
  stubs.DrawSprite = draw_sprite;
  stubs.DrawMinimap = draw_minimap;
  stubs.RenderFrame = render_frame;
  stubs.SetupModelEntity = setup_model;
  stubs.WorldToMinimap = world_to_minimap;
  stubs.RegisterImage = register_image;
  stubs.ReleaseImage = release_image;
  stubs.ReleaseCameraEvents = release_camera;
  stubs.DrawableSize = drawable_size;
  re = stubs;
  CL_CanvasWindowChanged();
}

// Every decoded frame's texts and payload lie, end included, in memory
// `owned` says the decoder was handed.
template <typename Owned>
inline void fuzz_check_decoded_frames(Owned owned) {
  fuzz_check(num_frames <= MAX_UI_FRAMES);
  for (uint32_t n = 0; n < num_frames; n++) {
    const ui_frame_t &f = frames[n];
    for (const char *text : {f.text, f.tooltip, f.onclick})
      if (text) fuzz_check(owned(text) && owned(text + strlen(text)));
    if (f.payload) fuzz_check(owned(f.payload) && owned(f.payload + f.payloadLength));
  }
}
