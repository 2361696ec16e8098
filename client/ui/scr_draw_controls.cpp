// Control drawers: scroll bars and sliders, check boxes, simple buttons and
// the glue buttons whose texts their children draw.
#include <cmath>
#include <cstring>

#include "client/ui/layout.h"

static float clamp01(float value) { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; }

// A backdrop spec with an edge or a background image.
static bool names_image(const uint8_t *spec) {
  if (!spec) return false;
  ui_backdrop_spec_t art;
  memcpy(&art, spec, sizeof(art));
  return art.edge != 0 || art.background != 0;
}

static void draw_image_index(uint16_t index, const ui_rect_t &rect, const uint8_t coord[4]) {
  r_handle_t image = SCR_ImageHandle(index);
  if (image && re.DrawImage) re.DrawImage(image, rect, SCR_CoordUV(coord), 0xffffffff);
}

// The two payload forms of scroll bars and sliders.
struct bar_art_t {
  bool images;  // the 10-byte form: three images and one texture rectangle
  uint16_t image[3];
  uint8_t coord[4];
  const uint8_t *spec[4];  // track, bottom arrow, top arrow, thumb
};

static bool bar_art(const ui_frame_t *frame, bar_art_t *art) {
  *art = bar_art_t{};
  ui_scrollbar_images_t images;
  if (frame->payloadLength == sizeof(images)) {
    SCR_PayloadBytes(frame, 0, &images, sizeof(images));
    art->images = true;
    art->image[0] = images.bottom;
    art->image[1] = images.top;
    art->image[2] = images.thumb;
    memcpy(art->coord, images.coord, sizeof(art->coord));
    return true;
  }
  if (frame->payloadLength < sizeof(ui_scrollbar_payload_t)) return false;
  for (int i = 0; i < 4; i++) art->spec[i] = frame->payload + sizeof(ui_backdrop_spec_t) * i;
  return true;
}

static void draw_thumb(const ui_frame_t *frame, const bar_art_t &art, const ui_rect_t &thumb) {
  if (art.images)
    draw_image_index(art.image[2], thumb, art.coord);
  else
    SCR_LayoutDrawBackdrop2(frame, &thumb, art.spec[3]);
}

static void draw_slider(const ui_frame_t *frame, const ui_rect_t &rect, const bar_art_t &art) {
  float t = std::fmin(rect.w, std::fmax(0.01f, rect.h * 1.0000001f));
  ui_rect_t thumb{rect.x + (rect.w - t) * clamp01(frame->value), rect.y, t, rect.h};
  if (!art.images && names_image(art.spec[0])) SCR_LayoutDrawBackdrop2(frame, &rect, art.spec[0]);
  draw_thumb(frame, art, thumb);
}

void SCR_LayoutDrawScrollBar(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t type) {
  bar_art_t art;
  if (!bar_art(frame, &art)) return;
  if (type == FT_SLIDER) {
    draw_slider(frame, *rect, art);
    return;
  }
  float value = frame->value;
  if (frame->parent < num_frames && frame->parent != frame->number) {
    ui_frame_t *owner = &frames[frame->parent];
    uint32_t owner_type = SCR_FrameType(owner);
    if (owner_type == FT_TEXTAREA || owner_type == FT_LISTBOX) {
      bool scrolls =
          owner_type == FT_TEXTAREA ? SCR_LayoutTextAreaMaxScroll(owner) > 0.0f : SCR_LayoutListBoxMaxScroll(owner) > 0;
      if (!scrolls) return;
      value = owner->value;
    }
  }
  const ui_rect_t &r = *rect;
  float a = std::fmin(r.w * 1.0000001f, r.h / 2.0f);
  if (!art.images && names_image(art.spec[0])) SCR_LayoutDrawBackdrop2(frame, rect, art.spec[0]);
  float track = r.h - 2.0f * a;
  ui_rect_t bottom{r.x, r.y + r.h - a, r.w, a}, top{r.x, r.y, r.w, a};
  float thumb_h, thumb_w;
  if (art.images) {
    draw_image_index(art.image[0], bottom, art.coord);
    draw_image_index(art.image[1], top, art.coord);
    thumb_h = std::fmin(a, track);
    thumb_w = r.w;
  } else {
    if (names_image(art.spec[1]) && a > 0.0f && r.w > 0.0f) SCR_LayoutDrawBackdrop2(frame, &bottom, art.spec[1]);
    if (names_image(art.spec[2]) && a > 0.0f && r.w > 0.0f) SCR_LayoutDrawBackdrop2(frame, &top, art.spec[2]);
    thumb_h = a < 0.01f ? std::fmin(a, track) : std::fmin(0.01f, track);
    thumb_w = std::fmin(r.w, 0.01f);
  }
  if (!(track > 0.0f)) return;
  ui_rect_t thumb{r.x + (r.w - thumb_w) / 2.0f, r.y + a + (track - thumb_h) * clamp01(value), thumb_w, thumb_h};
  draw_thumb(frame, art, thumb);
}

static bool pressed(const ui_frame_t *frame) {
  return SCR_LayoutFrameHasClickCommand(frame) && SCR_LayoutFrameIsHovered(frame) && layout_left_down;
}

void SCR_LayoutCheckBox(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  bool ticked = frame->value >= 0.5f;
  auto spec = [&](uint32_t offset, uint32_t size) { return SCR_PayloadSpec(frame, offset, size); };
  if (SCR_LayoutFrameHasClickCommand(frame)) {
    uint32_t backdrop = pressed(frame) ? offsetof(ui_button_payload_t, pressed) : offsetof(ui_button_payload_t, normal);
    SCR_LayoutDrawBackdrop2(frame, rect, spec(backdrop, BACKDROP_SPEC_SIZE));
    if (ticked) SCR_LayoutDrawHighlightData(spec(offsetof(ui_button_payload_t, ticked), HIGHLIGHT_SPEC_SIZE), rect);
    if (SCR_LayoutFrameIsHovered(frame))
      SCR_LayoutDrawHighlightData(spec(offsetof(ui_button_payload_t, hover), HIGHLIGHT_SPEC_SIZE), rect);
  } else {
    SCR_LayoutDrawBackdrop2(frame, rect, spec(offsetof(ui_button_payload_t, disabled), BACKDROP_SPEC_SIZE));
    if (ticked)
      SCR_LayoutDrawHighlightData(spec(offsetof(ui_button_payload_t, disabled_ticked), HIGHLIGHT_SPEC_SIZE), rect);
  }
}

void SCR_LayoutGlueTextButton(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  uint32_t offset = pressed(frame)                          ? offsetof(ui_button_payload_t, pressed)
                    : SCR_LayoutFrameHasClickCommand(frame) ? offsetof(ui_button_payload_t, normal)
                                                            : offsetof(ui_button_payload_t, disabled);
  SCR_LayoutDrawBackdrop2(frame, rect, SCR_PayloadSpec(frame, offset, BACKDROP_SPEC_SIZE));
}

void SCR_LayoutSimpleButton(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  ui_simplebutton_state_t normal, state;
  SCR_PayloadBytes(frame, offsetof(ui_simplebutton_payload_t, normal), &normal, sizeof(normal));
  uint32_t offset = pressed(frame)                          ? offsetof(ui_simplebutton_payload_t, pressed)
                    : SCR_LayoutFrameHasClickCommand(frame) ? offsetof(ui_simplebutton_payload_t, normal)
                                                            : offsetof(ui_simplebutton_payload_t, disabled);
  SCR_PayloadBytes(frame, offset, &state, sizeof(state));
  const ui_simplebutton_state_t *art =
      SCR_ImageHandle(state.image) ? &state : SCR_ImageHandle(normal.image) ? &normal : nullptr;
  const ui_simplebutton_state_t &text_state = art ? state : normal;
  if (art && re.DrawImage) re.DrawImage(SCR_ImageHandle(art->image), *rect, SCR_CoordUV(art->coord), 0xffffffff);
  if (!frame->text || !frame->text[0] || !re.DrawText) return;
  ui_text_t record{};
  record.font = SCR_FontHandle(text_state.font);
  record.text = frame->text;
  record.rect = *rect;
  record.color = text_state.text_color;
  record.max_width = rect->w;
  record.max_height = 1.33f;
  record.align_h = UI_ALIGN_CENTER;
  record.align_v = UI_ALIGN_CENTER;
  record.images = cl.image_handles;
  re.DrawText(&record);
}
