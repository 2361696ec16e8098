// Edit boxes of a window: the text typed into them kept on the client,
// the caret and the selection, the caret placed from a point, and the
// drawers' view of the edit box that holds the keyboard.
#include <cstdio>
#include <cstring>

#include "client/input/in_utf8.h"
#include "client/windows/cl_window.h"
#include "common/core/cvar.h"

bool CL_WindowIsEditBox(const ui_frame_t *frame) {
  uint32_t type = SCR_FrameType(frame);
  return (type == FT_EDITBOX || type == FT_GLUEEDITBOX || type == FT_SLASHCHATBOX) &&
         frame->payloadLength >= EDITBOX_PAYLOAD_MIN &&
         CL_WindowEditTextFrame(frame);
}

ui_frame_t *CL_WindowEditTextFrame(const ui_frame_t *edit) {
  for (uint32_t n = 1; n < num_frames; n++) {
    uint32_t type = SCR_FrameType(&frames[n]);
    if (n != edit->number && frames[n].parent == edit->number && (type == FT_TEXT || type == FT_STRING))
      return &frames[n];
  }
  return nullptr;
}

uint32_t CL_WindowEditMaxChars(const ui_frame_t *edit) {
  uint32_t max = SCR_PayloadU32(edit, offsetof(ui_editbox_payload_t, max_chars));
  return max == 0 || max > 255 ? 255 : max;
}

static uint32_t text_length(const cl_window_edit_t *state) { return static_cast<uint32_t>(strlen(state->text)); }

// The bytes of the longest start of text[0..length) that holds at most
// chars characters in at most room bytes. The maximum counts characters,
// and the caret, the keys and the cut never split one.
static size_t fit(const char *text, size_t length, size_t chars, size_t room) {
  size_t end = 0;
  for (size_t n = 0; n < chars && end < length; n++) {
    size_t next = IN_Utf8Forward(text, end, length);
    if (next > room) break;
    end = next;
  }
  return end;
}

void CL_WindowEditSetText(cl_window_edit_t *state, const char *text) {
  if (!text) text = "";
  size_t length = fit(text, strlen(text), state->max_chars, sizeof(state->text) - 1);
  memcpy(state->text, text, length);
  state->text[length] = 0;
  state->cursor = state->anchor = text_length(state);
}

cl_window_edit_t *CL_WindowEditValue(cl_window_t *window, uint32_t edit_frame, bool create) {
  for (uint32_t i = 0; i < window->num_edits; i++)
    if (window->edits[i].edit_frame == edit_frame) return &window->edits[i];
  if (!create || window->num_edits >= WINDOW_EDITS || edit_frame >= num_frames) return nullptr;
  const ui_frame_t *edit = &frames[edit_frame];
  if (!CL_WindowIsEditBox(edit)) return nullptr;
  const ui_frame_t *text = CL_WindowEditTextFrame(edit);
  cl_window_edit_t &state = window->edits[window->num_edits++];
  state = cl_window_edit_t{};
  state.edit_frame = edit_frame;
  state.text_frame = text->number;
  state.max_chars = CL_WindowEditMaxChars(edit);
  CL_WindowEditSetText(&state, text->text);
  return &state;
}

void CL_WindowGiveTextFocus(cl_window_t *window, uint32_t edit_frame) {
  if (!CL_WindowEditValue(window, edit_frame, false)) return;
  bool was = cl_windows.text.window != nullptr;
  cl_windows.text = cl_window_ref_t{window, edit_frame};
  if (!was) CL_SetTransientTextInput(true);
}

// The width of the first characters of a text as the edit box draws it.
static float prefix_width(const ui_frame_t *child, const ui_font_spec_t &spec, const char *text, uint32_t count) {
  char prefix[256];
  snprintf(prefix, sizeof(prefix), "%.*s", static_cast<int>(count), text);
  ui_text_t record;
  SCR_GetDrawText(&record, child, prefix, &spec, 0.0f);
  return SCR_MeasureText(&record, false).w;
}

uint32_t SCR_LayoutEditCaretAt(const ui_frame_t *edit, const char *text, float x) {
  uint32_t length = static_cast<uint32_t>(IN_Utf8Fit(text, strnlen(text, 256), 255));
  const ui_frame_t *child = CL_WindowEditTextFrame(edit);
  if (edit->payloadLength < EDITBOX_PAYLOAD_MIN || !child) return length;
  ui_font_spec_t spec{};
  SCR_FontSpecAt(child, 0, &spec);
  if (uint16_t font = SCR_PayloadU16(edit, offsetof(ui_editbox_payload_t, font))) spec.font = font;
  const ui_rect_t r = *SCR_LayoutRect(const_cast<ui_frame_t *>(edit));
  float border = SCR_PayloadFloat(edit, offsetof(ui_editbox_payload_t, border));
  float left = r.x + (border > 0.0f ? border : 0.0f);
  float d = x - left;
  if (!(d > 0.0f)) d = 0.0f;
  float previous = 0.0f;
  for (uint32_t at = 0; at < length;) {
    uint32_t next = static_cast<uint32_t>(IN_Utf8Forward(text, at, length));
    float width = prefix_width(child, spec, text, next);
    if (d < (previous + width) / 2.0f) return at;
    previous = width;
    at = next;
  }
  return length;
}

void CL_WindowEditPointer(cl_window_t *window, uint32_t edit_frame, bool extend, float x) {
  CL_WindowPrepare(window);
  cl_window_edit_t *state = CL_WindowEditValue(window, edit_frame, false);
  if (!state || edit_frame >= num_frames) return;
  state->cursor = SCR_LayoutEditCaretAt(&frames[edit_frame], state->text, x);
  if (!extend) state->anchor = state->cursor;
}

// The edit state of the window being drawn whose text frame this is.
static cl_window_edit_t *state_of_text(const ui_frame_t *text_frame, bool focused_only) {
  cl_window_t *window = CL_WindowPrepared();
  if (!window || !text_frame) return nullptr;
  for (uint32_t i = 0; i < window->num_edits; i++) {
    cl_window_edit_t &state = window->edits[i];
    if (state.text_frame != text_frame->number) continue;
    if (focused_only && (cl_windows.text.window != window || cl_windows.text.frame != state.edit_frame)) return nullptr;
    return &state;
  }
  return nullptr;
}

const char *CL_WindowEditTextValue(const ui_frame_t *text_frame) {
  cl_window_edit_t *state = state_of_text(text_frame, false);
  return state ? state->text : nullptr;
}

bool CL_WindowEditCursor(const ui_frame_t *text_frame, uint32_t *cursor) {
  cl_window_edit_t *state = state_of_text(text_frame, true);
  if (!state) return false;
  uint32_t length = text_length(state);
  *cursor = state->cursor < length ? state->cursor : length;
  return true;
}

bool CL_WindowEditSelection(const ui_frame_t *text_frame, uint32_t *start, uint32_t *end) {
  cl_window_edit_t *state = state_of_text(text_frame, true);
  if (!state) return false;
  uint32_t length = text_length(state);
  uint32_t c = state->cursor < length ? state->cursor : length, a = state->anchor < length ? state->anchor : length;
  *start = c < a ? c : a;
  *end = c < a ? a : c;
  return true;
}

static void delete_range(cl_window_edit_t *state, uint32_t from, uint32_t to) {
  uint32_t length = text_length(state);
  if (to > length) to = length;
  if (from >= to) return;
  memmove(state->text + from, state->text + to, length - to + 1);
  state->cursor = state->anchor = from;
}

static bool delete_selection(cl_window_edit_t *state) {
  uint32_t length = text_length(state);
  uint32_t c = state->cursor < length ? state->cursor : length, a = state->anchor < length ? state->anchor : length;
  if (c == a) return false;
  delete_range(state, c < a ? c : a, c < a ? a : c);
  return true;
}

// The editing keys of step one; false when the key is not one of them.
bool CL_WindowEditKey(cl_window_t *window, int key, int mods, bool *consumed) {
  cl_window_edit_t *state = CL_WindowEditValue(window, cl_windows.text.frame, false);
  if (!state) return false;
  bool shift = mods & 1, control = mods & 2;
  bool modal = window->flags & WINDOW_MODAL;
  uint32_t length = text_length(state);
  uint32_t c = state->cursor < length ? state->cursor : length;
  uint32_t a = state->anchor;
  uint32_t low = c < a ? c : a, high = c < a ? a : c;
  *consumed = true;
  switch (key) {
    case 142:  // left
    case 143:  // right
    case 146:  // home
    case 147:  // end
      if (!modal) {
        *consumed = false;
        return true;
      }
      if (key == 142 || key == 143) {
        uint32_t moved = static_cast<uint32_t>(key == 142 ? IN_Utf8Back(state->text, c)
                                                          : IN_Utf8Forward(state->text, c, length));
        state->cursor = moved;
        if (!shift) {
          if (c == a) state->anchor = moved;
          else state->cursor = state->anchor = key == 142 ? low : (high < length ? high : length);
        }
      } else if (key == 146) {
        state->cursor = 0;
        state->anchor = shift ? (a < length ? a : length) : 0;
      } else {
        state->cursor = length;
        state->anchor = shift && a < length ? a : length;
      }
      return true;
    case 8:
      if (!delete_selection(state) && c) delete_range(state, static_cast<uint32_t>(IN_Utf8Back(state->text, c)), c);
      return true;
    case 127:
      if (!delete_selection(state))
        delete_range(state, c, static_cast<uint32_t>(IN_Utf8Forward(state->text, c, length)));
      return true;
    case 9:
    case 13:
    case 165:  // keypad Enter
      CL_WindowDropTextFocus();
      return true;
    case 27:
      // Escape leaves the field and goes on to the window: one press
      // cancels it, as it does without a field in focus.
      CL_WindowDropTextFocus();
      return false;
    default: break;
  }
  if (control && (key == 'a' || key == 'A')) {
    state->cursor = length;
    state->anchor = 0;
    return true;
  }
  if (key >= 32 && key <= 126) return true;  // their characters arrive as text
  *consumed = false;
  return false;
}

void CL_WindowTextInput(const char *text) {
  cl_window_t *window = cl_windows.text.window;
  if (!window || !text) return;
  cl_window_edit_t *state = CL_WindowEditValue(window, cl_windows.text.frame, false);
  if (!state || CL_WindowBlackedOut(window)) return;
  char typed[256];
  uint32_t count = 0;
  const char *p = text;
  for (; *p && count < 255; p++)
    if (static_cast<unsigned char>(*p) >= 32) typed[count++] = *p;
  // A character cut at the 255th byte is left out whole.
  if (IN_Utf8Continuation(*p)) count = static_cast<uint32_t>(IN_Utf8Back(typed, count));
  typed[count] = 0;
  delete_selection(state);
  uint32_t length = text_length(state);
  uint32_t c = state->cursor < length ? state->cursor : length;
  size_t chars = IN_Utf8Count(state->text, length);
  size_t room = state->max_chars > chars ? state->max_chars - chars : 0;
  uint32_t take = static_cast<uint32_t>(fit(typed, count, room, sizeof(state->text) - 1 - length));
  memmove(state->text + c + take, state->text + c, length - c + 1);
  memcpy(state->text + c, typed, take);
  state->cursor = state->anchor = c + take;
  if (Cvar_Integer("ui_window_debug", 0) > 1)
    fprintf(stderr,
            "UI_WINDOW_DEBUG text-input window=%08x editFrame=%u input=\"%s\" value=\"%s\" cursor=%u maxChars=%u\n",
            window->id, state->edit_frame, typed, state->text, state->cursor, state->max_chars);
}
