// The kit's shapes: fills, frames, shades, panels, highlights, dialogs, the
// background with the theme's scene, and the rectangle hit test.
#include <cmath>

#include "client/client.h"
#include "launcher/kit/dk_local.h"
#include "launcher/kit/kit.h"

void CL_SetupFill(uint32_t color, float x, float y, float w, float h) {
  if (re.FillRect) re.FillRect(ui_rect_t{x, y, w, h}, color);
}

void CL_SetupFrame(ui_rect_t r, uint32_t color, float t) {
  CL_SetupFill(color, r.x, r.y, r.w, t);
  CL_SetupFill(color, r.x, r.y + r.h - t, r.w, t);
  CL_SetupFill(color, r.x, r.y, t, r.h);
  CL_SetupFill(color, r.x + r.w - t, r.y, t, r.h);
}

void CL_SetupShade(ui_rect_t r, uint32_t color, float alpha0, float alpha1) {
  constexpr int BANDS = 24;
  auto to_pixel = [](float y) { return look.unit > 0 ? std::round(y / look.unit) * look.unit : y; };
  for (int i = 0; i < BANDS; i++) {
    float top = to_pixel(r.y + static_cast<float>(i) * r.h / BANDS);
    float bottom = to_pixel(r.y + static_cast<float>(i + 1) * r.h / BANDS);
    if (!(bottom > top)) continue;
    float alpha = ((static_cast<float>(i) + 0.5f) / BANDS * (alpha1 - alpha0) + alpha0) * 255.0f;
    uint32_t a = alpha <= 0 ? 0 : alpha >= 255 ? 255 : static_cast<uint32_t>(alpha);
    CL_SetupFill((color & 0x00ffffff) | a << 24, r.x, top, r.w, bottom - top);
  }
}

void CL_SetupPanel(ui_rect_t r, int style) {
  CL_SetupFill(style == 1 ? 0xeb1b1614 : 0xfc26201e, r.x, r.y, r.w, r.h);
  if (style != 2) CL_SetupFrame(r, KIT_EDGE, look.unit);
}

void CL_SetupHighlight(ui_rect_t r, bool selected) {
  if (selected) {
    CL_SetupFill(0x28e8731a, r.x, r.y, r.w, r.h);
    CL_SetupFrame(r, 0xffffdcbf, look.unit);
  } else {
    CL_SetupFill(0x14ffffff, r.x, r.y, r.w, r.h);
  }
}

ui_rect_t CL_SetupDialog(const char *title, const char *text, uint32_t color, float *y) {
  ui_rect_t panel{look.column_left + 0.07f, 0.03f, 0.66f, 0.515f};
  CL_SetupPanel(panel, 0);
  float title_height = CL_SetupDraw(1, title, panel.x, 0.072f, panel.w, KIT_WHITE, KIT_ALIGN_CENTRE, false);
  float text_y = 0.072f + title_height + 0.008f;
  float text_height = CL_SetupDraw(4, text, panel.x + 0.04f, text_y, 0.58f, color, KIT_ALIGN_CENTRE, true);
  if (y) *y = text_y + text_height + 0.012f;
  return panel;
}

void CL_SetupBackground(float width, float height) {
  CL_SetupFill(KIT_DARK, 0, 0, width, height);
  dk_scene();
}

bool CL_SetupInside(ui_rect_t r, float x, float y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }
