// The stand-in editor's frame: a title bar, a gridded work area with the
// pointer's cross, a side panel of the last events and a status line,
// drawn through the renderer table it was handed.
#include <cstdio>
#include <cstring>

#include "modules/editor/e_local.h"

namespace {

constexpr float BAR = 22.0f;
constexpr float GLYPH = 6.0f;  // the renderer's debug text advance
constexpr uint32_t BACKGROUND = 0xff2a2018, BARS = 0xff6a4c30, PANEL = 0xff3a2e22, GRID = 0xff43362a,
                   CROSS = 0xff40c8ff;

struct pixels_t {
  renderer_api_t *re;
  float width, height;
  ui_rect_t screen;
  // A rectangle in pixels, as the renderer's canvas units.
  void Fill(float x, float y, float w, float h, uint32_t color) const {
    re->FillRect(ui_rect_t{screen.x + x / width * screen.w, screen.y + y / height * screen.h, w / width * screen.w,
                           h / height * screen.h},
                 color);
  }
  void Text(float x, float y, const char *text, float room) const {
    char cut[160];
    size_t fit = room > GLYPH ? static_cast<size_t>(room / GLYPH) : 0;
    if (fit >= sizeof(cut)) fit = sizeof(cut) - 1;
    snprintf(cut, fit + 1, "%s", text);
    re->DrawDebugString(x, y, cut);
  }
};

}  // namespace

void E_Draw() {
  renderer_api_t *re = e.import->Renderer;
  if (!re || !re->DrawableSize || !re->FillRect || !re->DrawDebugString || !re->ScreenRect) return;
  uint64_t size = re->DrawableSize();
  pixels_t px{re, static_cast<float>(static_cast<uint32_t>(size)), static_cast<float>(static_cast<uint32_t>(size >> 32)),
              re->ScreenRect()};
  if (px.width < 1 || px.height < 1) return;
  float w = px.width, h = px.height;
  float panel = w >= 640 ? 260 : w / 3;
  float area = w - panel;

  px.Fill(0, 0, w, h, BACKGROUND);
  for (float x = 32; x < area; x += 32) px.Fill(x, BAR, 1, h - 2 * BAR, GRID);
  for (float y = BAR + 32; y < h - BAR; y += 32) px.Fill(0, y, area, 1, GRID);

  px.Fill(0, 0, w, BAR, BARS);
  px.Text(8, 7, "Gorvane map editor (stand-in)", w / 2);
  char line[160];
  snprintf(line, sizeof(line), "map: %s", e.map[0] ? e.map : "none");
  px.Text(w / 2, 7, line, w / 2 - 8);

  px.Fill(area, BAR, panel, h - 2 * BAR, PANEL);
  px.Text(area + 8, BAR + 8, "Events", panel - 16);
  for (uint32_t i = 0; i < e.recent_count; i++) {
    float y = BAR + 24 + 12.0f * static_cast<float>(i);
    if (y + 8 > h - BAR) break;
    px.Text(area + 8, y, e.recent[i], panel - 16);
  }

  if (e.x >= 0 && e.x < area && e.y >= BAR && e.y < h - BAR) {
    px.Fill(static_cast<float>(e.x) - 8, static_cast<float>(e.y), 17, 1, CROSS);
    px.Fill(static_cast<float>(e.x), static_cast<float>(e.y) - 8, 1, 17, CROSS);
  }

  px.Fill(0, h - BAR, w, BAR, BARS);
  snprintf(line, sizeof(line), "frame %u   pointer %d %d   buttons 0x%x   mods 0x%04x   %u maps   %u models",
           e.frames, e.x, e.y, e.buttons, e.mods, e.maps, e.files);
  px.Text(8, h - BAR + 7, line, w - 16);
}
