// Text drawers: strings and texts, name tags, text areas, edit boxes with
// their caret and selection, list boxes and menus, and tooltips.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/ui/layout.h"
#include "common/core/cvar.h"

static bool is_edit_box(uint32_t type) {
  return type == FT_EDITBOX || type == FT_GLUEEDITBOX || type == FT_SLASHCHATBOX;
}

static ui_frame_t *parent_of(const ui_frame_t *frame) {
  return frame->parent < num_frames && frame->parent != frame->number ? &frames[frame->parent] : nullptr;
}

static float clamp01(float value) { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; }

// The width of the first characters of a text, unwrapped.
static float prefix_width(ui_text_t record, const char *text, uint32_t count) {
  char prefix[1024];
  snprintf(prefix, sizeof(prefix), "%.*s", static_cast<int>(count), text);
  record.text = prefix;
  return SCR_MeasureText(&record, false).w;
}

static void draw_caret(const ui_text_t &base, const char *text, const ui_rect_t &rect, uint32_t cursor) {
  if (!re.MeasureText || !re.DrawText) return;
  uint32_t length = static_cast<uint32_t>(strlen(text));
  uint32_t n = cursor < length ? cursor : length;
  if (n > 1023) n = 1023;
  float width = prefix_width(base, text, n);
  ui_text_t caret = base;
  caret.text = "|";
  caret.rect = ui_rect_t{rect.x + width, rect.y, rect.w, rect.h};
  caret.max_width = std::fmax(0.0f, rect.w - width);
  caret.color = 0xffffffff;
  // Text, caret and selection all run from the left edge, where their
  // widths are measured.
  caret.align_h = 0;
  caret.flags = 0;
  re.DrawText(&caret);
}

void SCR_LayoutDrawString(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  ui_frame_t *parent = parent_of(frame);
  if (parent && is_edit_box(SCR_FrameType(parent))) return;
  ui_font_spec_t spec;
  SCR_FontSpecAt(frame, 0, &spec);
  ui_rect_t at = *rect;
  at.x += static_cast<float>(spec.offset_x) / UI_UNITS;
  at.y += static_cast<float>(spec.offset_y) / UI_UNITS;
  if (parent && (SCR_FrameType(parent) == FT_GLUEBUTTON || SCR_FrameType(parent) == FT_GLUETEXTBUTTON) &&
      SCR_LayoutFrameHasClickCommand(parent) && SCR_LayoutFrameIsHovered(parent) && layout_left_down) {
    at.x += SCR_PayloadFloat(parent, GLUE_PRESS_OFFSET + offsetof(ui_glue_press_offset_t, x));
    at.y -= SCR_PayloadFloat(parent, GLUE_PRESS_OFFSET + offsetof(ui_glue_press_offset_t, y));
  }
  const char *text = SCR_GetStringValue(frame);
  layout_text(frame, &at, text);
  uint32_t cursor;
  if (CL_WindowEditCursor(frame, &cursor)) {
    ui_text_t base;
    SCR_GetDrawText(&base, frame, text, &spec, at.w);
    draw_caret(base, text, at, cursor);
  }
}

void SCR_LayoutDrawNameTag(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  SCR_LayoutDrawBackdrop2(frame, rect, SCR_PayloadSpec(frame, offsetof(ui_nametag_payload_t, backdrop), BACKDROP_SPEC_SIZE));
  if (!re.DrawText) return;
  float mx = SCR_PayloadFloat(frame, offsetof(ui_nametag_payload_t, margin_x));
  float my = SCR_PayloadFloat(frame, offsetof(ui_nametag_payload_t, margin_y));
  ui_rect_t inner{rect->x + mx, rect->y + my, rect->w - 2 * mx, rect->h - 2 * my};
  ui_font_spec_t spec;
  SCR_FontSpecAt(frame, offsetof(ui_nametag_payload_t, font), &spec);
  ui_text_t record;
  SCR_GetDrawText(&record, frame, SCR_GetStringValue(frame), &spec, inner.w);
  record.rect = inner;
  record.flags = UI_TEXT_WRAP;
  re.DrawText(&record);
}

void SCR_LayoutDrawTextArea(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  if (!re.DrawText) return;
  ui_rect_t view = SCR_LayoutTextAreaView(frame, rect);
  float max_scroll = SCR_LayoutTextAreaMaxScroll(frame);
  float offset = frame->value <= 0.0f ? 0.0f : frame->value >= 1.0f ? max_scroll : max_scroll * frame->value;
  if (!std::isfinite(offset)) offset = 0.0f;
  ui_font_spec_t spec{};
  spec.align = UI_FontAlign(UI_ALIGN_CENTER, UI_ALIGN_CENTER);
  spec.font = SCR_PayloadU16(frame, offsetof(ui_textarea_payload_t, font));
  ui_text_t record;
  SCR_GetDrawText(&record, frame, SCR_GetStringValue(frame), &spec, view.w);
  float height = SCR_MeasureText(&record, true).h;
  record.rect = ui_rect_t{view.x, view.y - offset, view.w, std::fmax(view.h, height)};
  record.flags = UI_TEXT_WRAP | UI_TEXT_CLIP;
  record.clip = view;
  re.DrawText(&record);
}

static ui_frame_t *first_text_child(const ui_frame_t *frame) {
  for (uint32_t j = 1; j < num_frames; j++) {
    uint32_t type = SCR_FrameType(&frames[j]);
    if (frames[j].parent == frame->number && j != frame->number && (type == FT_STRING || type == FT_TEXT))
      return &frames[j];
  }
  return nullptr;
}

static void fill_selection(const ui_frame_t *frame, const ui_text_t &base, const char *text, const ui_rect_t &rect,
                           uint32_t start, uint32_t end) {
  if (!re.DrawImageEx || !re.MeasureText) return;
  float p = prefix_width(base, text, start);
  char selected[256];
  snprintf(selected, sizeof(selected), "%.*s", static_cast<int>(end - start), text + start);
  float q = prefix_width(base, selected, end - start);
  if (p > rect.w) return;
  float width = std::fmin(q, rect.w - p);
  if (!(width > 0.0f)) return;
  ui_image_t record{};
  record.kind = UI_IMAGE_PLAIN;
  record.blend = 2;
  record.rect = ui_rect_t{rect.x + p, rect.y, width, rect.h};
  record.uv = ui_rect_t{0, 0, 1, 1};
  record.color = (frame->color >> 24) ? frame->color : 0xff787878;
  record.clip = 1;
  record.clip_rect = rect;
  re.DrawImageEx(&record);
}

void SCR_LayoutDrawEditBox(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  if (frame->payloadLength < EDITBOX_PAYLOAD_MIN) return;
  SCR_LayoutDrawBackdrop2(frame, rect, SCR_PayloadSpec(frame, offsetof(ui_editbox_payload_t, backdrop), BACKDROP_SPEC_SIZE));
  ui_frame_t *child = first_text_child(frame);
  if (!child) return;
  const char *live = CL_WindowEditTextValue(child);
  const char *text = live ? live : SCR_GetStringValue(child);
  ui_font_spec_t spec{};
  SCR_FontSpecAt(child, 0, &spec);
  uint16_t font = SCR_PayloadU16(frame, offsetof(ui_editbox_payload_t, font));
  if (font) spec.font = font;
  float border = SCR_PayloadFloat(frame, offsetof(ui_editbox_payload_t, border));
  ui_rect_t inset = *rect;
  if (border > 0.0f) inset = ui_rect_t{rect->x + border, rect->y + border, rect->w - 2 * border, rect->h - 2 * border};
  const ui_rect_t *child_rect = SCR_LayoutRect(child);
  ui_rect_t text_rect{inset.x, child_rect->y, inset.w, child_rect->h > 0.0f ? child_rect->h : inset.h};
  uint32_t text_color = SCR_PayloadU32(frame, offsetof(ui_editbox_payload_t, text_color));
  uint32_t color = text_color >> 24 ? text_color : 0xffffffff;
  ui_text_t record;
  SCR_GetDrawText(&record, child, text, &spec, text_rect.w);
  record.color = color;
  record.rect = text_rect;
  record.flags = UI_TEXT_CLIP;
  record.clip = text_rect;
  record.align_h = 0;
  if (Cvar_Integer("ui_window_debug", 0) > 1)
    fprintf(stderr,
            "UI_WINDOW_DEBUG edit-draw frame=%u textFrame=%u rect=(%.4f,%.4f %.4fx%.4f) editRect=(%.4f,%.4f %.4fx%.4f) "
            "border=%.4f font=%u color=(%u,%u,%u,%u) text=\"%s\"\n",
            frame->number, child->number, static_cast<double>(rect->x), static_cast<double>(rect->y),
            static_cast<double>(rect->w), static_cast<double>(rect->h), static_cast<double>(text_rect.x),
            static_cast<double>(text_rect.y), static_cast<double>(text_rect.w), static_cast<double>(text_rect.h),
            static_cast<double>(border), spec.font, color & 0xff, (color >> 8) & 0xff, (color >> 16) & 0xff,
            color >> 24, text);
  uint32_t start, end;
  if (CL_WindowEditSelection(child, &start, &end) && start < end && end <= strlen(text) && end <= 255)
    fill_selection(frame, record, text, text_rect, start, end);
  if (re.DrawText) re.DrawText(&record);
  uint32_t cursor;
  if (CL_WindowEditCursor(child, &cursor)) draw_caret(record, text, text_rect, cursor);
}

static ui_frame_t *first_scroll_bar(const ui_frame_t *frame) {
  for (uint32_t j = 1; j < num_frames; j++)
    if (frames[j].parent == frame->number && j != frame->number && SCR_FrameType(&frames[j]) == FT_SCROLLBAR)
      return &frames[j];
  return nullptr;
}

void SCR_LayoutDrawListBox(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  float inset = SCR_PayloadFloat(frame, offsetof(ui_listbox_payload_t, inset));
  if (!std::isfinite(inset)) inset = 0.0f;
  ui_rect_t inner{rect->x + inset, rect->y + inset, rect->w - 2 * inset, rect->h - 2 * inset};
  SCR_LayoutDrawBackdrop2(frame, rect, SCR_PayloadSpec(frame, offsetof(ui_listbox_payload_t, backdrop), BACKDROP_SPEC_SIZE));
  uint32_t max_scroll = SCR_LayoutListBoxMaxScroll(frame);
  uint32_t first = frame->value <= 0.0f ? 0 : static_cast<uint32_t>(std::lround(max_scroll * clamp01(frame->value)));
  if (ui_frame_t *bar = first_scroll_bar(frame)) {
    float width = SCR_LayoutRect(bar)->w;
    if (width > 0.0f && width < inner.w) inner.w -= width;
    bar->value = max_scroll ? static_cast<float>(first) / static_cast<float>(max_scroll) : 0.0f;
  }
  if (!re.DrawText || !frame->text) return;
  float row_height = SCR_PayloadFloat(frame, offsetof(ui_listbox_payload_t, row_height));
  if (!(row_height > 0.0f)) row_height = 0.018f;
  uint32_t visible = SCR_LayoutListBoxVisibleRows(frame, &inner);
  uint32_t selected = SCR_PayloadU16(frame, offsetof(ui_listbox_payload_t, selected));
  char text[2048];
  snprintf(text, sizeof(text), "%s", frame->text);
  uint32_t row = 0, drawn = 0;
  for (char *line = text; *line && drawn < visible;) {
    char *end = strchr(line, '\n');
    if (end) *end = 0;
    if (*line) {
      if (row >= first) {
        if (char *tab = strchr(line, '\t')) *tab = 0;
        ui_rect_t at{inner.x, inner.y + static_cast<float>(drawn) * row_height, inner.w, row_height};
        if (row == selected && re.DrawImage)
          re.DrawImage(
              cl.image_handles[0],
              ui_rect_t{at.x + 0.0025f, at.y + 0.002f, std::fmax(0.0f, at.w - 0.005f), std::fmax(0.0f, at.h - 0.004f)},
              ui_rect_t{0, 0, 1, 1}, 0x80b44020);
        ui_text_t record{};
        record.font = SCR_FontHandle(SCR_PayloadU16(frame, offsetof(ui_listbox_payload_t, font)));
        record.text = line;
        record.rect = at;
        record.color = (frame->color >> 24) ? frame->color : 0xffffffff;
        record.max_width = at.w;
        record.max_height = 1.33f;
        record.flags = UI_TEXT_CLIP;
        record.clip = at;
        record.align_h = UI_ALIGN_CENTER;
        record.images = cl.image_handles;
        re.DrawText(&record);
        drawn++;
      }
      row++;
    }
    if (!end) break;
    line = end + 1;
  }
}

void SCR_DrawAuthoredTooltip(const ui_frame_t *frame, const ui_rect_t *rect, const char *text) {
  if (!frame || !rect || !text || frame->payloadLength < TOOLTIP_PAYLOAD_MIN) return;
  ui_font_spec_t spec;
  SCR_FontSpecAt(frame, offsetof(ui_nametag_payload_t, font), &spec);
  ui_text_t record;
  SCR_GetDrawText(&record, frame, text, &spec, rect->w - 0.01f);
  float height = SCR_MeasureText(&record, true).h + 0.01f;
  ui_rect_t box{rect->x, rect->y + rect->h - height, rect->w, height};
  SCR_LayoutDrawBackdrop2(frame, &box, SCR_PayloadSpec(frame, offsetof(ui_nametag_payload_t, backdrop), BACKDROP_SPEC_SIZE));
  if (!re.DrawText) return;
  record.rect = ui_rect_t{box.x + 0.005f, box.y + 0.005f, box.w - 0.01f, box.h - 0.01f};
  record.flags = UI_TEXT_WRAP;
  re.DrawText(&record);
}

void SCR_LayoutDrawTooltip(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  const char *text = SCR_LayoutActiveTooltip();
  if (!text || SCR_GamepadRadialActive()) return;
  bool ours = layout_current_window ? layout_hovered && layout_hovered == layout_current
                                    : !layout_hovered && layout_hovered_layer == layout_current_layer;
  if (ours) SCR_DrawAuthoredTooltip(frame, rect, text);
}
