// What the game's layouts and windows share: payload bytes at fixed
// offsets, frames placed by their top-left corner on the root, and the
// demo's UI media.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/api/net_records.h"

// Payload bytes, written little-endian at fixed offsets.
struct payload_t {
  uint8_t bytes[255] = {};
  uint32_t length = 0;
  void put(uint32_t at, const void *value, uint32_t size) {
    memcpy(bytes + at, value, size);
    if (at + size > length) length = at + size;
  }
  void u8(uint32_t at, uint8_t v) { put(at, &v, 1); }
  void u16(uint32_t at, uint16_t v) { put(at, &v, 2); }
  void u32(uint32_t at, uint32_t v) { put(at, &v, 4); }
  void f32(uint32_t at, float v) { put(at, &v, 4); }
  void text(uint32_t at, const char *v) { put(at, v, static_cast<uint32_t>(strlen(v)) + 1); }
  void size(uint32_t n) { length = length < n ? n : length; }
  // A backdrop spec: edge and background images.
  void backdrop(uint32_t at, int edge, int background, float corner) {
    f32(at + 8, corner);
    u16(at + 28, static_cast<uint16_t>(edge));
    u16(at + 30, static_cast<uint16_t>(background));
    u8(at + 35, 0);
  }
  // A highlight spec: an image and its blend mode.
  void highlight(uint32_t at, int image, uint32_t blend) {
    u16(at, static_cast<uint16_t>(image));
    u32(at + 4, blend);
  }
  // A font spec: alignment (horizontal low, vertical high), font, height.
  void font(uint32_t at, uint8_t align, int font_index, float height) {
    u8(at, align);
    u16(at + 6, static_cast<uint16_t>(font_index));
    u16(at + 8, static_cast<uint16_t>(height * 32767.0f));
    // The offsets are signed fields: a negative one is stored as its
    // two's complement (converting the negative float to an unsigned type
    // straight away is undefined, and gcc makes it 0).
    u16(at + 12, static_cast<uint16_t>(static_cast<int16_t>(-0.0015f * 32767.0f)));
    u16(at + 10, static_cast<uint16_t>(static_cast<int16_t>(0.0015f * 32767.0f)));
    u32(at + 14, 0xc0000000u);
    length = length < at + 20 ? at + 20 : length;
  }
};

inline int16_t G_UiUnits(float value) { return static_cast<int16_t>(value * 32767.0f); }

// A frame placed by its top-left corner in the root.
inline ui_frame_t G_UiPlace(uint32_t number, uint32_t type, float x, float y, float w, float h) {
  ui_frame_t frame{};
  frame.number = number;
  frame.flagsvalue = type;
  frame.points.x[0] = {0x80 | 0, 0, G_UiUnits(x)};
  frame.points.y[0] = {0x80 | 0, 0, G_UiUnits(-y)};  // y offsets point up
  frame.size[0] = w;
  frame.size[1] = h;
  frame.color = 0xffffffffu;
  frame.tex.coord[1] = frame.tex.coord[3] = 255;
  return frame;
}

// g_hud.cpp: the demo's UI images (UI\Demo\<name>.tga) and font.
int G_UiImage(const char *name);
int G_UiFont();
