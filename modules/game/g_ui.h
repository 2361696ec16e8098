// What the game's layouts and windows share: a frame's payload built from
// the shared payload records, frames placed by their top-left corner on the
// root, and the demo's UI media.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/api/net_records.h"
#include "common/api/ui_layout.h"

// A frame's payload: records of common/api/ui_layout.h put at their places.
struct payload_t {
  uint8_t bytes[255] = {};
  uint32_t length = 0;
  void put_bytes(uint32_t at, const void *value, uint32_t size) {
    if (at > sizeof(bytes) || size > sizeof(bytes) - at) return;
    memcpy(bytes + at, value, size);
    if (at + size > length) length = at + size;
  }
  template <typename Record>
  void put(uint32_t at, const Record &record) {
    put_bytes(at, &record, sizeof(record));
  }
  template <typename Record>
  explicit payload_t(const Record &record) {
    put(0, record);
  }
  payload_t() = default;
};

inline int16_t G_UiUnits(float value) { return static_cast<int16_t>(value * UI_UNITS); }

// A backdrop of an edge and a background image with its corner size.
inline ui_backdrop_spec_t G_UiBackdrop(int edge, int background, float corner) {
  ui_backdrop_spec_t spec{};
  spec.values[BACKDROP_CORNER] = corner;
  spec.edge = static_cast<uint16_t>(edge);
  spec.background = static_cast<uint16_t>(background);
  return spec;
}

inline ui_highlight_spec_t G_UiHighlight(int image, uint32_t blend) {
  ui_highlight_spec_t spec{};
  spec.image = static_cast<uint16_t>(image);
  spec.blend = blend;
  return spec;
}

// A font of the given height, with the demo's soft shadow down and right.
inline ui_font_spec_t G_UiFontSpec(uint8_t align, int font, float height) {
  ui_font_spec_t spec{};
  spec.align = align;
  spec.font = static_cast<uint16_t>(font);
  spec.height = static_cast<uint16_t>(height * UI_UNITS);
  spec.shadow_x = G_UiUnits(0.0015f);
  spec.shadow_y = G_UiUnits(-0.0015f);
  spec.shadow_color = 0xc0000000u;
  return spec;
}

// Alignments of the demo's labels, vertically centred.
constexpr uint8_t G_ALIGN_LEFT = UI_FontAlign(UI_ALIGN_START, UI_ALIGN_CENTER);
constexpr uint8_t G_ALIGN_CENTER = UI_FontAlign(UI_ALIGN_CENTER, UI_ALIGN_CENTER);
constexpr uint8_t G_ALIGN_RIGHT = UI_FontAlign(UI_ALIGN_END, UI_ALIGN_CENTER);

// A frame placed by its top-left corner in the root.
inline ui_frame_t G_UiPlace(uint32_t number, uint32_t type, float x, float y, float w, float h) {
  ui_frame_t frame{};
  frame.number = number;
  frame.flagsvalue = type;
  frame.points.x[FPP_MIN] = {ANCHOR_IN_USE | FPP_MIN, 0, G_UiUnits(x)};
  frame.points.y[FPP_MIN] = {ANCHOR_IN_USE | FPP_MIN, 0, G_UiUnits(-y)};  // y offsets point up
  frame.size[0] = w;
  frame.size[1] = h;
  frame.color = 0xffffffffu;
  frame.tex.coord[1] = frame.tex.coord[3] = 255;
  return frame;
}

// g_hud.cpp: the demo's UI images (UI\Demo\<name>.tga) and font.
int G_UiImage(const char *name);
int G_UiFont();
