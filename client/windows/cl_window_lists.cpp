// List boxes, scroll bars and sliders of a window. A list's rows are the
// non-empty lines of its text: the drawer, the hit test and the item text
// all count them the same way, so a click selects the row it lands on.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/windows/cl_window.h"

static float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

bool CL_WindowIsListBox(const ui_frame_t *frame) {
  return SCR_FrameType(frame) == FT_LISTBOX && frame->payloadLength >= LISTBOX_PAYLOAD_MIN && !SCR_LayoutIsRowsList(frame);
}

cl_window_list_t *CL_WindowListValue(cl_window_t *window, const ui_frame_t *list, bool create) {
  for (uint32_t i = 0; i < window->num_lists; i++)
    if (window->lists[i].list_frame == list->number) return &window->lists[i];
  if (!create || window->num_lists >= WINDOW_LISTS) return nullptr;
  cl_window_list_t &made = window->lists[window->num_lists++];
  made.list_frame = list->number;
  made.selected = list->payloadLength >= offsetof(ui_listbox_payload_t, selected) + sizeof(uint16_t) ? SCR_PayloadU16(list, offsetof(ui_listbox_payload_t, selected))
                                                                                   : WINDOW_NO_ROW;
  return &made;
}

uint32_t CL_WindowListRows(const ui_frame_t *list) { return SCR_LayoutTextRows(list->text); }

void CL_WindowListSelectedText(const ui_frame_t *list, int row, char *out, uint32_t size) {
  if (!size) return;
  out[0] = 0;
  char line[2048];
  if (row < 0 || !SCR_LayoutTextRow(list->text, static_cast<uint32_t>(row), line, sizeof(line))) return;
  const char *tab = strchr(line, '\t');
  snprintf(out, size, "%s", tab && tab[1] ? tab + 1 : line);
}

uint32_t CL_WindowListMaxScroll(ui_frame_t *list) { return SCR_LayoutListBoxMaxScroll(list); }

static ui_rect_t list_inner(ui_frame_t *list) {
  const ui_rect_t r = *SCR_LayoutRect(list);
  float border = SCR_PayloadFloat(list, offsetof(ui_listbox_payload_t, inset));
  if (!std::isfinite(border)) border = 0.0f;
  return ui_rect_t{r.x + border, r.y + border, r.w - 2 * border, r.h - 2 * border};
}

static float row_height(const ui_frame_t *list) {
  float h = SCR_PayloadFloat(list, offsetof(ui_listbox_payload_t, row_height));
  return h > 0.0f && std::isfinite(h) ? h : 0.018f;
}

// The first row the drawer shows.
static uint32_t first_row(ui_frame_t *list) {
  uint32_t max_scroll = CL_WindowListMaxScroll(list);
  return list->value <= 0.0f ? 0 : static_cast<uint32_t>(std::lround(max_scroll * clamp01(list->value)));
}

static void apply_edit(cl_window_t *window, ui_frame_t *list, uint32_t row) {
  uint32_t edit_frame = SCR_PayloadU32(list, offsetof(ui_listbox_payload_t, edit_frame));
  if (!edit_frame) return;
  cl_window_edit_t *state =
      edit_frame < num_frames && CL_WindowIsEditBox(&frames[edit_frame]) ? CL_WindowEditValue(window, edit_frame, true)
                                                                         : nullptr;
  if (!state) {
    fprintf(stderr, "CL_WindowListApplyEdit: unresolved edit frame %u\n", edit_frame);
    return;
  }
  char item[64];
  CL_WindowListSelectedText(list, static_cast<int>(row), item, sizeof(item));
  CL_WindowEditSetText(state, item);
}

bool CL_WindowListPress(cl_window_t *window, ui_frame_t *list, ui_point_t point) {
  ui_rect_t inner = list_inner(list);
  if (!Rect_contains(inner, point.x, point.y)) return true;
  float h = row_height(list);
  float shown = std::floor((point.y - inner.y) / h);
  if (!(shown >= 0.0f) || shown >= static_cast<float>(SCR_LayoutListBoxVisibleRows(list, &inner))) return true;
  uint32_t row = static_cast<uint32_t>(shown) + first_row(list);
  if (row >= CL_WindowListRows(list)) return true;
  cl_window_list_t *selection = CL_WindowListValue(window, list, true);
  if (!selection) return true;
  selection->selected = static_cast<uint16_t>(row < WINDOW_NO_ROW ? row : WINDOW_NO_ROW - 1);
  apply_edit(window, list, row);
  return true;
}

ui_frame_t *CL_WindowScrollOwner(ui_frame_t *bar) {
  if (bar->parent < num_frames && bar->parent != bar->number) {
    ui_frame_t *parent = &frames[bar->parent];
    uint32_t type = SCR_FrameType(parent);
    if (type == FT_TEXTAREA || type == FT_LISTBOX) return parent;
  }
  return bar;
}

static bool can_scroll(ui_frame_t *owner) {
  uint32_t type = SCR_FrameType(owner);
  if (type == FT_TEXTAREA) return SCR_LayoutTextAreaMaxScroll(owner) > 0.0f;
  if (type == FT_LISTBOX) return CL_WindowListMaxScroll(owner) > 0;
  return true;
}

static float scroll_step(ui_frame_t *owner) {
  if (SCR_FrameType(owner) != FT_LISTBOX) return 0.1f;
  uint32_t max_scroll = CL_WindowListMaxScroll(owner);
  return max_scroll ? 1.0f / static_cast<float>(max_scroll) : 0.0f;
}

static void store_value(cl_window_t *window, uint32_t frame, float value) {
  for (uint32_t i = 0; i < window->num_values; i++)
    if (window->values[i].frame == frame) {
      window->values[i].value = value;
      return;
    }
  if (window->num_values < WINDOW_VALUES) window->values[window->num_values++] = cl_window_value_t{frame, value};
}

void CL_WindowSetScroll(cl_window_t *window, ui_frame_t *owner, float v) {
  uint32_t type = SCR_FrameType(owner);
  if (!std::isfinite(v)) v = 0.0f;
  if (type == FT_TEXTAREA && !can_scroll(owner))
    v = 0.0f;
  else if (type == FT_LISTBOX)
    v = !can_scroll(owner) || v < 0.0f ? 0.0f : std::fmin(v, 1.0f);
  else
    v = clamp01(v);
  if (SCR_LayoutIsRowsList(owner)) {
    uint32_t max_scroll = CL_WindowListMaxScroll(owner);
    v = max_scroll ? std::round(v * static_cast<float>(max_scroll)) / static_cast<float>(max_scroll) : 0.0f;
  }
  if (std::fabs(v - owner->value) < 0.00001f) return;
  owner->value = v;
  store_value(window, owner->number, v);
  if (type == FT_SCROLLBAR && owner->onclick && owner->onclick[0]) {
    char command[WINDOW_COMMAND_SIZE];
    if (CL_WindowFormatCommand(window, owner->onclick, command)) {
      char text[WINDOW_COMMAND_SIZE + 32];
      snprintf(text, sizeof(text), "%s %.6f", command, static_cast<double>(v));
      Cmd_ForwardToServer(text);
    }
  }
  for (uint32_t n = 1; n < num_frames; n++)
    if (frames[n].parent == owner->number && n != owner->number && SCR_FrameType(&frames[n]) == FT_SCROLLBAR)
      frames[n].value = v;
}

static float arrow_side(const ui_rect_t &r) { return std::fmin(r.w * 1.0000001f, r.h / 2.0f); }

bool CL_WindowScrollBarInTrack(ui_frame_t *bar, ui_point_t point) {
  const ui_rect_t r = *SCR_LayoutRect(bar);
  float a = arrow_side(r);
  return point.y >= r.y + a && point.y <= r.y + r.h - a;
}

void CL_WindowScrollBarSetFromPoint(cl_window_t *window, ui_frame_t *bar, ui_point_t point, bool drag) {
  ui_frame_t *owner = CL_WindowScrollOwner(bar);
  const ui_rect_t r = *SCR_LayoutRect(bar);
  if (!can_scroll(owner) || !(r.w > 0.0f) || !(r.h > 0.0f)) return;
  float a = arrow_side(r);
  float top = r.y + a, track = r.h - 2 * a;
  if (!drag && point.y < top) {
    CL_WindowSetScroll(window, owner, owner->value - scroll_step(owner));
    return;
  }
  if (!drag && point.y > top + track) {
    CL_WindowSetScroll(window, owner, owner->value + scroll_step(owner));
    return;
  }
  float thumb = bar->payloadLength == 10 || a < 0.01f ? a : 0.01f;
  float v = track > thumb ? (point.y - top - thumb / 2) / (track - thumb) : 0.0f;
  CL_WindowSetScroll(window, owner, v);
}

void CL_WindowSliderSetFromPoint(cl_window_t *, ui_frame_t *slider, ui_point_t point) {
  cl_window_binding_t binding;
  if (!CL_WindowCvarBinding(slider, &binding) || binding.kind != WINDOW_BIND_SLIDER) return;
  const ui_rect_t r = *SCR_LayoutRect(slider);
  if (!(r.w > 0.0f) || !(r.h > 0.0f)) return;
  float v = clamp01((point.x - r.x) / r.w);
  slider->value = v;
  CL_WindowSetCvar(&binding, v);
}

bool CL_WindowWheel(cl_window_t *window, ui_point_t point, int amount) {
  ui_frame_t *owner = nullptr;
  if (ui_frame_t *bar = CL_WindowFrameAtType(point, FT_SCROLLBAR))
    owner = CL_WindowScrollOwner(bar);
  else if (ui_frame_t *area = CL_WindowFrameAtType(point, FT_TEXTAREA))
    owner = area;
  else
    owner = CL_WindowFrameAtType(point, FT_LISTBOX);
  if (!owner) return false;
  if (!can_scroll(owner)) return true;
  CL_WindowSetScroll(window, owner, owner->value - static_cast<float>(amount) * scroll_step(owner));
  return true;
}
