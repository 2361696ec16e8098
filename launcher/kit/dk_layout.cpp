// Page geometry and the kit's six fonts.
#include <cmath>

#include "client/client.h"
#include "launcher/kit/dk_local.h"
#include "launcher/kit/kit.h"

launcher_look_t look;

static const kit_theme_t *kit_theme;

const kit_theme_t *CL_SetupTheme(const kit_theme_t *theme) {
  const kit_theme_t *before = kit_theme;
  kit_theme = theme;
  return before;
}

uint32_t CL_SetupAccent() { return kit_theme && kit_theme->accent ? kit_theme->accent() : KIT_ACCENT; }

void dk_scene() {
  if (kit_theme && kit_theme->scene) kit_theme->scene();
}

static const float font_factors[LOOK_FONTS] = {0.0555556f, 0.0277778f, 0.0208333f, 0.0194444f, 0.0180556f, 0.0166667f};
static const char *const bold_font = "fonts/NotoSans-Bold.ttf";
static const char *const regular_font = "fonts/NotoSans-Regular.ttf";

static void register_fonts() {
  if (!re.RegisterFont) return;
  const char *themed = kit_theme && kit_theme->font ? kit_theme->font() : nullptr;
  for (int i = 0; i < LOOK_FONTS; i++) {
    const char *file = i == 3 || i == 4 ? regular_font : themed && *themed ? themed : bold_font;
    uint32_t size = static_cast<uint32_t>(font_factors[i] * static_cast<float>(look.height) / 2.0f);
    // The renderer draws a font of size s 2 s pixels high: a floor of 4
    // keeps the smallest text at 8 pixels, the least that still reads,
    // without making it larger than the page has room for (a floor of 8
    // would draw 16-pixel letters, and on the window of a small desktop the
    // edition buttons, the update button and the status would be cut).
    look.fonts[i] = re.RegisterFont(file, size < 4 ? 4 : size);
  }
}

bool CL_SetupLayout(uint64_t size) {
  uint32_t width = static_cast<uint32_t>(size), height = static_cast<uint32_t>(size >> 32);
  if (!width || !height) return false;
  look.unit = 0.6f / static_cast<float>(height);
  look.text_scale = static_cast<float>(height) / 2000.0f / 0.6f;
  look.page_width = 0.6f * static_cast<float>(width) / static_cast<float>(height);
  look.column_left = (look.page_width - 0.8f) / 2.0f;
  if (height != look.height || !look.fonts[3]) {
    look.height = height;
    register_fonts();
  }
  CL_SceneFDF();
  return true;
}

// The canvas of the page, or of text (the page scaled by k).
static void set_canvas(float scale) {
  if (!re.SetCanvas) return;
  canvas_t canvas{};
  canvas.width = canvas.scene_width = look.page_width * scale;
  canvas.height = canvas.scene_height = 0.6f * scale;
  uint64_t size = re.DrawableSize ? re.DrawableSize() : 0;
  canvas.pixel_width = static_cast<uint32_t>(size);
  canvas.pixel_height = static_cast<uint32_t>(size >> 32);
  re.SetCanvas(&canvas);
}

void CL_SceneFDF() { set_canvas(1.0f); }

void dk_text_canvas() { set_canvas(look.text_scale); }
