// Window controls bound to console variables, the transaction that lets a
// settings page be cancelled, the placeholders a window command takes from
// its controls, and the commands a click or a hotkey runs.
#include <cstdio>
#include <cstring>
#include <string>

#include "client/windows/cl_window.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"

static const char *const window_cvar_prefixes[6] = {
    "local_cvar_checkbox ",      "local_cvar_slider ",        "local_cvar_popup ",
    "local_cvar_begin_command ", "local_cvar_accept_command ", "local_cvar_cancel_command ",
};

static bool starts_with(const char *text, const char *prefix) {
  return text && strncmp(text, prefix, strlen(prefix)) == 0;
}

const char *CL_WindowPayloadText(const ui_frame_t *frame, uint32_t offset, char *out, uint32_t size) {
  out[0] = 0;
  if (!frame->payload || offset >= frame->payloadLength || !size) return out;
  const auto *at = frame->payload + offset;
  const void *nul = memchr(at, 0, frame->payloadLength - offset);
  if (!nul) return out;
  size_t length = static_cast<size_t>(static_cast<const uint8_t *>(nul) - at);
  if (length >= size) length = size - 1;
  memcpy(out, at, length);
  out[length] = 0;
  return out;
}

bool CL_WindowHasCvarPrefix(const char *onclick) {
  for (const char *prefix : window_cvar_prefixes)
    if (starts_with(onclick, prefix)) return true;
  return false;
}

ui_frame_t *CL_WindowPopupMenu(const ui_frame_t *frame) {
  for (uint32_t n = 1; n < num_frames; n++) {
    ui_frame_t *child = &frames[n];
    if (n == frame->number || child->parent != frame->number || SCR_FrameType(child) != FT_MENU) continue;
    return child->payloadLength >= LISTBOX_PAYLOAD_MIN && child->text && child->text[0] ? child : nullptr;
  }
  return nullptr;
}

bool CL_WindowCvarBinding(const ui_frame_t *frame, cl_window_binding_t *out) {
  const char *onclick = frame->onclick;
  for (uint32_t kind = 0; kind < 3; kind++) {
    if (!starts_with(onclick, window_cvar_prefixes[kind])) continue;
    const char *name = onclick + strlen(window_cvar_prefixes[kind]);
    size_t length = strlen(name);
    if (!length || length >= sizeof(out->name)) return false;
    if (kind == WINDOW_BIND_SLIDER && SCR_FrameType(frame) != FT_SLIDER) return false;
    if (kind == WINDOW_BIND_POPUP && !CL_WindowPopupMenu(frame)) return false;
    cvar_t *var = Cvar_Find(name);
    if (!var || !(var->flags & CVAR_UI)) return false;
    out->kind = kind;
    memcpy(out->name, name, length + 1);
    return true;
  }
  return false;
}

bool CL_WindowHasBoundControl(const cl_window_t *) {
  for (uint32_t n = 1; n < num_frames; n++)
    if (CL_WindowHasCvarPrefix(frames[n].onclick)) return true;
  return false;
}

// The transaction keeps each variable's whole value as it was before the
// first change; past its limit a change is refused rather than made
// without a way back.
constexpr uint32_t WINDOW_TRANSACTION_VARS = 32;
static struct {
  bool active;
  uint32_t count;
  std::string names[WINDOW_TRANSACTION_VARS];
  std::string values[WINDOW_TRANSACTION_VARS];
} cl_cvar_transaction;

bool CL_WindowCvarTransactionActive() { return cl_cvar_transaction.active; }

void CL_WindowCvarTransactionBegin() {
  if (cl_cvar_transaction.active) return;
  cl_cvar_transaction.active = true;
  cl_cvar_transaction.count = 0;
}

void CL_WindowCvarTransactionEnd(bool restore) {
  if (!cl_cvar_transaction.active) return;
  cl_cvar_transaction.active = false;
  for (uint32_t i = 0; i < cl_cvar_transaction.count; i++) {
    if (restore) Cvar_Set(cl_cvar_transaction.names[i].c_str(), cl_cvar_transaction.values[i].c_str());
    cl_cvar_transaction.names[i].clear();
    cl_cvar_transaction.values[i].clear();
  }
  cl_cvar_transaction.count = 0;
}

static bool save_for_transaction(const char *name) {
  if (!cl_cvar_transaction.active) return true;
  for (uint32_t i = 0; i < cl_cvar_transaction.count; i++)
    if (cl_cvar_transaction.names[i] == name) return true;
  if (cl_cvar_transaction.count >= WINDOW_TRANSACTION_VARS) {
    fprintf(stderr, "CL_WindowSetCvar: %u settings changed already; %s is left as it is\n", WINDOW_TRANSACTION_VARS,
            name);
    return false;
  }
  uint32_t i = cl_cvar_transaction.count++;
  cl_cvar_transaction.names[i] = name;
  cl_cvar_transaction.values[i] = Cvar_String(name, "");
  return true;
}

void CL_WindowSetCvar(const cl_window_binding_t *binding, float v) {
  if (!save_for_transaction(binding->name)) return;
  char text[32];
  if (binding->kind == WINDOW_BIND_CHECKBOX)
    snprintf(text, sizeof(text), "%u", v >= 0.5f ? 1u : 0u);
  else if (binding->kind == WINDOW_BIND_POPUP)
    snprintf(text, sizeof(text), "%d", static_cast<int>(v));
  else
    snprintf(text, sizeof(text), "%.3f", static_cast<double>(v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f));
  Cvar_Set(binding->name, text);
}

// The contents of the control with that id: an edit box's text or a list
// box's selected item. False when no control has it or the list has no
// selected item.
static bool control_text(cl_window_t *window, const char *name, char *out, uint32_t size) {
  char id[256];
  for (uint32_t n = 1; n < num_frames; n++) {
    ui_frame_t *frame = &frames[n];
    if (CL_WindowIsEditBox(frame) &&
        strcmp(CL_WindowPayloadText(frame, offsetof(ui_editbox_payload_t, id), id, sizeof(id)), name) == 0) {
      cl_window_edit_t *state = CL_WindowEditValue(window, n, false);
      const ui_frame_t *text = CL_WindowEditTextFrame(frame);
      snprintf(out, size, "%s", state ? state->text : text && text->text ? text->text : "");
      return true;
    }
    if (CL_WindowIsListBox(frame) &&
        strcmp(CL_WindowPayloadText(frame, offsetof(ui_listbox_payload_t, id), id, sizeof(id)), name) == 0) {
      cl_window_list_t *list = CL_WindowListValue(window, frame, false);
      int row = list ? (list->selected == WINDOW_NO_ROW ? -1 : list->selected)
                     : (frame->payloadLength >= offsetof(ui_listbox_payload_t, selected) + sizeof(uint16_t) &&
                                SCR_PayloadU16(frame, offsetof(ui_listbox_payload_t, selected)) != WINDOW_NO_ROW
                            ? SCR_PayloadU16(frame, offsetof(ui_listbox_payload_t, selected))
                            : -1);
      CL_WindowListSelectedText(frame, row, out, size);
      return out[0] != 0;
    }
  }
  return false;
}

bool CL_WindowFormatCommand(cl_window_t *window, const char *text, char out[WINDOW_COMMAND_SIZE]) {
  uint32_t length = 0;
  const uint32_t room = WINDOW_COMMAND_SIZE - 1;
  const char *p = text ? text : "";
  while (*p && length < room) {
    const char *close = nullptr;
    if (*p == '{')
      for (int i = 1; i <= 80 && p[i]; i++)
        if (p[i] == '}') {
          close = p + i;
          break;
        }
    if (!close) {
      out[length++] = *p++;
      continue;
    }
    char name[80];
    size_t name_length = static_cast<size_t>(close - p - 1);
    memcpy(name, p + 1, name_length);
    name[name_length] = 0;
    char value[WINDOW_COMMAND_SIZE];
    if (!name_length || !control_text(window, name, value, sizeof(value))) {
      fprintf(stderr, "CL_WindowFormatCommand: unresolved control {%s}\n", name);
      out[0] = 0;
      return false;
    }
    // A quote or backslash goes in only with the backslash before it: a
    // typed quote never ends the command's quoted text.
    for (const char *v = value; *v && length < room; v++) {
      bool escape = *v == '"' || *v == '\\';
      if (escape && length + 2 > room) break;
      if (escape) out[length++] = '\\';
      out[length++] = *v;
    }
    p = close + 1;
  }
  out[length] = 0;
  return true;
}

static void send(const char *command) {
  if (command[0]) Cmd_ForwardToServer(command);
}

// A window command: format it and send it when that succeeds.
static bool format_and_send(cl_window_t *window, const char *text) {
  char command[WINDOW_COMMAND_SIZE];
  if (!CL_WindowFormatCommand(window, text, command)) return false;
  send(command);
  return true;
}

void CL_WindowActivateFrame(cl_window_t *window, uint32_t number) {
  if (!window || CL_WindowBlackedOut(window) || number >= num_frames) return;
  ui_frame_t *frame = &frames[number];
  const char *onclick = frame->onclick ? frame->onclick : "";
  char command[WINDOW_COMMAND_SIZE];
  cl_window_binding_t binding;
  if (starts_with(onclick, window_cvar_prefixes[3])) {
    if (!CL_WindowFormatCommand(window, onclick + strlen(window_cvar_prefixes[3]), command)) return;
    CL_WindowCvarTransactionBegin();
    send(command);
  } else if (starts_with(onclick, window_cvar_prefixes[4])) {
    if (!CL_WindowFormatCommand(window, onclick + strlen(window_cvar_prefixes[4]), command)) return;
    CL_WindowCvarTransactionEnd(false);
    send(command);
  } else if (starts_with(onclick, window_cvar_prefixes[5])) {
    if (!CL_WindowFormatCommand(window, onclick + strlen(window_cvar_prefixes[5]), command)) return;
    CL_WindowCvarTransactionEnd(true);
    send(command);
  } else if (CL_WindowCvarBinding(frame, &binding)) {
    if (binding.kind == WINDOW_BIND_POPUP)
      window->open_popup = window->open_popup == number ? 0 : number;
    else if (binding.kind == WINDOW_BIND_SLIDER)
      CL_WindowSetCvar(&binding, frame->value);
    else
      CL_WindowSetCvar(&binding, frame->value < 0.5f ? 1.0f : 0.0f);
  } else if (CL_WindowHasCvarPrefix(onclick)) {
    fprintf(stderr, "CL_WindowActivateFrame: \"%s\" names a cvar without CVAR_UI\n", onclick);
  } else if (strcmp(onclick, "close_window") == 0 || strcmp(onclick, "close_window_notify") == 0) {
    CL_WindowClose(window->id);
  } else if (starts_with(onclick, "close_window_command ")) {
    format_and_send(window, onclick + strlen("close_window_command "));
    CL_WindowClose(window->id);
  } else if (starts_with(onclick, "blackout_window_command ")) {
    const char *text = onclick + strlen("blackout_window_command ");
    bool presentation = (window->flags & (WINDOW_MODAL | WINDOW_PRESENTATION)) == (WINDOW_MODAL | WINDOW_PRESENTATION);
    if (presentation && *text && CL_WindowFormatCommand(window, text, command))
      CL_WindowStartBlackout(window, command);
  } else if (strcmp(onclick, "disconnect_game") == 0) {
    CL_RequestMenuReturn();
  } else if (strcmp(onclick, "quit_application") == 0) {
    Cbuf_AddText("quit\n");
  } else {
    format_and_send(window, onclick);
  }
}

ui_frame_t *CL_WindowFrameAtType(ui_point_t point, uint32_t type) {
  for (uint32_t n = num_frames; n-- > 1;) {
    ui_frame_t *frame = &frames[n];
    if (SCR_FrameType(frame) != type || !SCR_LayoutFrameRowsVisible(frame)) continue;
    if (Rect_contains(*SCR_LayoutRect(frame), point.x, point.y)) return frame;
  }
  return nullptr;
}

ui_frame_t *CL_WindowClickFrameAt(ui_point_t point) {
  for (uint32_t n = num_frames; n-- > 1;) {
    ui_frame_t *frame = &frames[n];
    if (!SCR_LayoutFrameHasClickCommand(frame) || !SCR_LayoutFrameRowsVisible(frame)) continue;
    if (Rect_contains(*SCR_LayoutRect(frame), point.x, point.y)) return frame;
  }
  return nullptr;
}
