// Buttons in the kit's styles: primary, edition, flat and normal, each with
// enabled, hovered, selected and bright looks, and the focus frame.
#include "launcher/kit/kit.h"

static uint32_t raise(uint32_t color, uint32_t by) {
  uint32_t out = color & 0xff000000;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t channel = ((color >> shift) & 0xff) + by;
    out |= (channel > 255 ? 255 : channel) << shift;
  }
  return out;
}

// The font of a style's label: primary, edition, or the one of flat and
// normal buttons.
static int label_font(uint32_t flags) { return (flags & KIT_PRIMARY) ? 1 : (flags & KIT_EDITION) ? 3 : 2; }
constexpr float EDITION_MARGIN = 0.01333f;

float CL_SetupLabelWidth(const char *label, uint32_t flags) {
  float margin = (flags & KIT_EDITION) ? EDITION_MARGIN : 0;
  return CL_SetupWidth(look.fonts[label_font(flags)], label).w + margin;
}

float CL_SetupButton(ui_rect_t r, const char *label, uint32_t flags) {
  bool enabled = flags & KIT_ENABLED, hovered = flags & KIT_HOVERED, selected = flags & KIT_SELECTED;
  uint32_t fill = 0, text = KIT_GREY;
  int font = label_font(flags);
  bool filled = true;
  if (flags & KIT_PRIMARY) {
    if (enabled) {
      fill = raise(CL_SetupAccent(), hovered ? 18 : (flags & KIT_BRIGHT) ? 34 : 0);
      text = KIT_WHITE;
    } else {
      fill = 0xff342d2a;
    }
  } else if (flags & KIT_EDITION) {
    if (selected) {
      fill = 0xff403530;
      text = enabled ? KIT_WHITE : KIT_GREY;
    } else {
      fill = enabled && hovered ? 0xf02b2522 : 0xe6231e1c;
      text = hovered ? KIT_WHITE : enabled ? KIT_DIM : KIT_GREY;
    }
  } else if (flags & KIT_FLAT) {
    filled = enabled && hovered;
    fill = 0x14ffffff;
    text = hovered ? KIT_WHITE : enabled ? KIT_DIM : KIT_GREY;
  } else {
    fill = enabled && hovered ? 0xff433834 : 0xff342d2a;
    text = hovered ? KIT_WHITE : enabled ? 0xffdad4d0 : KIT_GREY;
  }
  if (filled) CL_SetupFill(fill, r.x, r.y, r.w, r.h);
  if ((flags & KIT_EDITION) && selected)
    CL_SetupFill(enabled ? CL_SetupAccent() : KIT_GREY, r.x, r.y, 0.0025f, r.h);

  float s = (flags & KIT_PRIMARY) ? 0.01667f : 0.01167f;
  float label_y = r.y + (r.h - s) / 2.0f - 0.00167f;
  // A label is drawn in its style's font at its measured height; one
  // wider than its button is cut where the button ends. The pages give
  // their buttons room for their labels.
  float height;
  if (flags & KIT_EDITION)
    height = CL_SetupDraw(font, label, r.x + EDITION_MARGIN, label_y, r.w - EDITION_MARGIN, text, KIT_ALIGN_LEFT,
                          false);
  else
    height = CL_SetupDraw(font, label, r.x, label_y, r.w, text, KIT_ALIGN_CENTRE, false);

  if (flags & KIT_FOCUSED) {
    constexpr float inset = 0.00167f;
    CL_SetupFrame(ui_rect_t{r.x + inset, r.y + inset, r.w - 2 * inset, r.h - 2 * inset}, 0xffffdcbf, 0.00167f);
  }
  return height;
}
