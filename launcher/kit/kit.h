// The drawing kit of the launcher and setup pages: page units (0.6 high),
// six fonts, fills, frames, shades, panels, dialogs, text through a canvas
// of its own, a middle-ellipsis fit, buttons and a rectangle hit test, all
// drawn through the renderer's table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/api/renderer_api.h"

constexpr int LOOK_FONTS = 6;
struct launcher_look_t {
  r_handle_t fonts[LOOK_FONTS];
  uint32_t height;       // window height in pixels the fonts were made for
  float unit;            // page units per pixel
  float text_scale;      // text canvas units per page unit
  float page_width;      // pw
  float column_left;     // left edge of the 0.8-wide content column
  uint8_t controller_present;
};
extern launcher_look_t look;

constexpr uint32_t KIT_ALIGN_CENTRE = 0, KIT_ALIGN_LEFT = 1, KIT_ALIGN_RIGHT = 2;
struct launcher_text_t {
  r_handle_t font;
  const char *text;
  float x, y, width;
  uint32_t color;
  uint32_t align;
  uint8_t wrap;
  float height;  // 0: no bound; wrapped text taller than this is cut after its last line that fits
};

// Button flags.
constexpr uint32_t KIT_ENABLED = 0x01;
constexpr uint32_t KIT_FOCUSED = 0x02;
constexpr uint32_t KIT_HOVERED = 0x04;
constexpr uint32_t KIT_SELECTED = 0x08;
constexpr uint32_t KIT_PRIMARY = 0x10;
constexpr uint32_t KIT_FLAT = 0x20;
constexpr uint32_t KIT_EDITION = 0x40;
constexpr uint32_t KIT_BRIGHT = 0x80;

// Colours (0xAABBGGRR) the pages share.
constexpr uint32_t KIT_WHITE = 0xfff7f4f2;
constexpr uint32_t KIT_DIM = 0xff99908b;
constexpr uint32_t KIT_GREY = 0xff685f5a;
constexpr uint32_t KIT_AMBER = 0xff40c6ff;
constexpr uint32_t KIT_RED = 0xff5666ff;
constexpr uint32_t KIT_DARK = 0xff120f0e;
constexpr uint32_t KIT_EDGE = 0xff443934;

// What the kit takes from the page's theme, handed in by the page (the kit
// knows nothing above it). Any of them may be null; without a theme the
// kit draws in its own look.
constexpr uint32_t KIT_ACCENT = 0xffd86616;  // the accent without a theme
struct kit_theme_t {
  uint32_t (*accent)();   // primary buttons, selected editions
  const char *(*font)();  // titles and buttons; null or "" for the kit's own bold font
  void (*scene)();        // draws the scene behind the page
};
// Hands the kit a theme (null: none); returns the one it had.
const kit_theme_t *CL_SetupTheme(const kit_theme_t *theme);
uint32_t CL_SetupAccent();

bool CL_SetupLayout(uint64_t size);
void CL_SceneFDF();
void CL_SetupFill(uint32_t color, float x, float y, float w, float h);
void CL_SetupFrame(ui_rect_t rect, uint32_t color, float t);
void CL_SetupShade(ui_rect_t rect, uint32_t color, float alpha0, float alpha1);
void CL_SetupPanel(ui_rect_t rect, int style);
void CL_SetupHighlight(ui_rect_t rect, bool selected);
ui_rect_t CL_SetupDialog(const char *title, const char *text, uint32_t color, float *y);
float CL_SetupText(const launcher_text_t *text);
float CL_SetupMeasure(r_handle_t font, const char *text, float width);
ui_size_t CL_SetupWidth(r_handle_t font, const char *text);
const char *CL_SetupFit(r_handle_t font, const char *text, char *buffer, size_t size, float width);
float CL_SetupButton(ui_rect_t rect, const char *label, uint32_t flags);
// The width a label takes on a button of these flags (its font, and the
// edition style's margin), for pages that size buttons by their labels.
float CL_SetupLabelWidth(const char *label, uint32_t flags);
void CL_SetupBackground(float width, float height);
bool CL_SetupInside(ui_rect_t rect, float x, float y);

// One text in a font by index, for the pages: drawn, its height returned.
float CL_SetupDraw(int font, const char *text, float x, float y, float width, uint32_t color, uint32_t align,
                   bool wrap);
// A wrapped text that must stay within a height (above the window's edge,
// above the buttons under it).
float CL_SetupDrawIn(int font, const char *text, float x, float y, float width, float height, uint32_t color);
