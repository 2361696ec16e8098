// The pointer and the keyboard over client windows: drags of sliders,
// scroll bars, texts and whole windows, presses on controls, the wheel,
// popups, hotkeys and Escape.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "client/windows/cl_window.h"

enum { MOUSE_MOTION = 0, MOUSE_PRESS = 1, MOUSE_RELEASE = 2, MOUSE_WHEEL = 3 };

static bool valid(cl_window_t *window) {
  for (cl_window_t *w = cl_windows.back; w; w = w->next)
    if (w == window) return true;
  return false;
}

// Drags in progress take every event until the left button comes up.
static bool continue_drags(int kind, bool left, ui_point_t point, bool shift) {
  bool release = kind == MOUSE_RELEASE && left;
  if (cl_windows.edit_drag.window) {
    if (kind == MOUSE_MOTION || release) {
      CL_WindowEditPointer(cl_windows.edit_drag.window, cl_windows.edit_drag.frame, true, point.x);
      if (release) cl_windows.edit_drag = cl_window_ref_t{};
      return true;
    }
  }
  (void)shift;
  if (cl_window_t *window = cl_windows.slider.window) {
    if (kind == MOUSE_MOTION || release) {
      CL_WindowPrepare(window);
      if (cl_windows.slider.frame < num_frames)
        CL_WindowSliderSetFromPoint(window, &frames[cl_windows.slider.frame], point);
      if (release) {
        if (layout_hovered == window->blob) SCR_LayoutSetPointer(nullptr, 0, false);
        cl_windows.slider = cl_window_ref_t{};
      }
    }
    return true;
  }
  if (cl_window_t *window = cl_windows.scrollbar.window) {
    if (kind == MOUSE_MOTION) {
      CL_WindowPrepare(window);
      if (cl_windows.scrollbar.frame < num_frames)
        CL_WindowScrollBarSetFromPoint(window, &frames[cl_windows.scrollbar.frame], point, true);
    }
    if (release) cl_windows.scrollbar = cl_window_ref_t{};
    return true;
  }
  if (cl_window_t *window = cl_windows.drag.window) {
    if (kind == MOUSE_MOTION) {
      window->offset[0] = cl_windows.drag.offset[0] + point.x - cl_windows.drag.start[0];
      window->offset[1] = cl_windows.drag.offset[1] + point.y - cl_windows.drag.start[1];
    }
    if (release) cl_windows.drag.window = nullptr;
    return true;
  }
  return false;
}

// A left press while a popup of this window is open: a row of its menu
// sets the bound variable; the popup closes either way.
static void popup_press(cl_window_t *window, ui_point_t point) {
  CL_WindowPrepare(window);  // with the popup's menu laid out, as it is shown
  uint32_t popup = window->open_popup;
  window->open_popup = 0;
  if (popup >= num_frames) return;
  cl_window_binding_t binding;
  ui_frame_t *menu = CL_WindowPopupMenu(&frames[popup]);
  if (!menu || !CL_WindowCvarBinding(&frames[popup], &binding) || binding.kind != WINDOW_BIND_POPUP) return;
  const ui_rect_t r = *SCR_LayoutRect(menu);
  float border = SCR_PayloadFloat(menu, offsetof(ui_listbox_payload_t, inset));
  if (!std::isfinite(border)) border = 0.0f;
  ui_rect_t inner{r.x + border, r.y + border, r.w - 2 * border, r.h - 2 * border};
  float h = SCR_PayloadFloat(menu, offsetof(ui_listbox_payload_t, row_height));
  if (!(h > 0.0f) || !std::isfinite(h)) h = 0.018f;
  if (!Rect_contains(inner, point.x, point.y)) return;
  float row = std::floor((point.y - inner.y) / h);
  if (row >= 0.0f && row < static_cast<float>(CL_WindowListRows(menu))) CL_WindowSetCvar(&binding, row);
}

static bool left_press(cl_window_t *window, ui_point_t point, bool shift) {
  CL_WindowFocus(window);
  CL_WindowPrepare(window);
  if (ui_frame_t *slider = CL_WindowFrameAtType(point, FT_SLIDER)) {
    cl_window_binding_t binding;
    if (CL_WindowCvarBinding(slider, &binding) && binding.kind == WINDOW_BIND_SLIDER) {
      CL_WindowSliderSetFromPoint(window, slider, point);
      cl_windows.slider = cl_window_ref_t{window, slider->number};
      SCR_LayoutSetPointer(window->blob, slider->number, true);
      return true;
    }
  }
  for (uint32_t type : {FT_EDITBOX, FT_GLUEEDITBOX, FT_SLASHCHATBOX}) {
    ui_frame_t *edit = CL_WindowFrameAtType(point, type);
    if (!edit) continue;
    uint32_t number = edit->number;
    if (CL_WindowEditValue(window, number, true)) CL_WindowGiveTextFocus(window, number);
    CL_WindowEditPointer(window, number, shift, point.x);
    cl_windows.edit_drag = cl_window_ref_t{window, number};
    return true;
  }
  ui_frame_t *bar = CL_WindowFrameAtType(point, FT_SCROLLBAR);
  ui_frame_t *list = CL_WindowFrameAtType(point, FT_LISTBOX);
  if (list && !bar && CL_WindowIsListBox(list)) return CL_WindowListPress(window, list, point);
  if (cl_windows.text.window == window) CL_WindowDropTextFocus();
  if (bar) {
    bool in_track = CL_WindowScrollBarInTrack(bar, point);
    CL_WindowScrollBarSetFromPoint(window, bar, point, false);
    if (in_track) cl_windows.scrollbar = cl_window_ref_t{window, bar->number};
    return true;
  }
  return false;
}

// Step 7: the control under the pointer, pressed and released.
static void click_controls(cl_window_t *window, int kind, bool left, ui_point_t point) {
  CL_WindowPrepare(window);
  ui_frame_t *frame = CL_WindowClickFrameAt(point);
  if (frame) {
    uint32_t number = frame->number;
    if (kind == MOUSE_PRESS && left) {
      cl_windows.pressed = cl_window_ref_t{window, number};
      SCR_LayoutSetPointer(window->blob, number, true);
    } else {
      SCR_LayoutSetPointer(window->blob, number, false);
      bool on_pressed = kind == MOUSE_RELEASE && left && cl_windows.pressed.window == window &&
                        cl_windows.pressed.frame == number;
      if (kind == MOUSE_RELEASE && left) cl_windows.pressed = cl_window_ref_t{};
      if (on_pressed) CL_WindowActivateFrame(window, number);
    }
    return;
  }
  if (kind == MOUSE_RELEASE && left) cl_windows.pressed = cl_window_ref_t{};
  if (kind == MOUSE_PRESS && left) {
    SCR_LayoutSetPointer(window->blob, 0, true);
    if (window->flags & WINDOW_DRAGGABLE) {
      cl_windows.drag.window = window;
      cl_windows.drag.start[0] = point.x;
      cl_windows.drag.start[1] = point.y;
      cl_windows.drag.offset[0] = window->offset[0];
      cl_windows.drag.offset[1] = window->offset[1];
    }
  } else {
    SCR_LayoutSetPointer(window->blob, 0, false);
  }
}

bool CL_WindowMouseEventWithMods(int kind, int x, int y, int button, int mods) {
  if (!cl_windows.back) return false;
  ui_point_t point = SCR_ScreenToUI(static_cast<float>(x), static_cast<float>(y));
  bool left = button == 1;
  bool shift = mods & 1;
  cl_window_t *modal = CL_WindowFrontModal();
  if (modal && CL_WindowBlackedOut(modal)) return true;
  if (kind == MOUSE_PRESS && left) {
    cl_windows.pressed = cl_window_ref_t{};
    cl_windows.edit_drag = cl_window_ref_t{};
  }
  if (continue_drags(kind, left, point, shift)) return true;
  for (cl_window_t *window = modal ? modal : cl_windows.front; window; window = modal ? nullptr : window->prev) {
    if (window->open_popup && kind == MOUSE_PRESS && left) {
      popup_press(window, point);
      return true;
    }
    if (!CL_WindowContains(window, point)) continue;
    if (CL_WindowBlackedOut(window)) return true;
    if (kind == MOUSE_PRESS && left && left_press(window, point, shift)) return true;
    if (!valid(window)) return true;
    if (kind == MOUSE_WHEEL) {
      int amount = static_cast<int16_t>(static_cast<uint32_t>(button) >> 16);
      CL_WindowPrepare(window);
      if (amount && CL_WindowWheel(window, point, amount)) return true;
    }
    click_controls(window, kind, left, point);
    return true;
  }
  if (kind == MOUSE_RELEASE && left && cl_windows.pressed.window) {
    cl_windows.pressed = cl_window_ref_t{};
    return true;
  }
  if (kind == MOUSE_PRESS && left && !modal) {
    cl_windows.focused = nullptr;
    return false;
  }
  return modal != nullptr;
}

static int upper(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

bool CL_WindowKeyEvent(int key, int mods) {
  cl_window_t *target = CL_WindowFrontModal();
  if (!target) target = cl_windows.focused;
  if (!target) return false;
  if (CL_WindowBlackedOut(target)) return true;
  bool modal = target->flags & WINDOW_MODAL;
  if (cl_windows.text.window == target) {
    bool consumed = false;
    if (CL_WindowEditKey(target, key, mods, &consumed)) return consumed;
  }
  if (key == 27) {
    if (target->flags & WINDOW_KEEP_ON_ESCAPE) return modal;
    CL_WindowPrepare(target);
    if (CL_WindowCvarTransactionActive() && CL_WindowHasBoundControl(target)) CL_WindowCvarTransactionEnd(true);
    CL_WindowClose(target->id);
    return true;
  }
  if ((key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z')) {
    CL_WindowPrepare(target);
    for (uint32_t n = num_frames; n-- > 1;) {
      const ui_frame_t *frame = &frames[n];
      if (!SCR_LayoutFrameHasClickCommand(frame) || upper(frame->hotkey) != upper(key)) continue;
      CL_WindowActivateFrame(target, n);
      return true;
    }
  }
  return modal;
}

bool CL_WindowEditRepeat(int key, int mods) {
  if (!cl_windows.text.window) return false;
  switch (key) {
    case 8:
    case 127:
    case 142:
    case 143:
    case 146:
    case 147: return CL_WindowKeyEvent(key, mods);
    default: return false;
  }
}
