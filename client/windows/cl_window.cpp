// The open client windows: a list from back to front with one focused
// window, replaced by id or by class, each with a camera namespace of its
// own for portraits; the pause they ask for, their drawing with the
// blackout of a presentation, and the window-system events of the event
// pump.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "client/input/input.h"
#include "client/windows/cl_window.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"

cl_windows_t cl_windows;

static uint32_t (*window_clock)() = SDL_GetTicks;
uint32_t CL_WindowTicks() { return window_clock(); }
void CL_WindowSetClock(uint32_t (*clock)()) { window_clock = clock ? clock : SDL_GetTicks; }

static void unlink_window(cl_window_t *window) {
  if (window->prev)
    window->prev->next = window->next;
  else
    cl_windows.back = window->next;
  if (window->next)
    window->next->prev = window->prev;
  else
    cl_windows.front = window->prev;
  window->next = window->prev = nullptr;
}

static void link_front(cl_window_t *window) {
  window->prev = cl_windows.front;
  window->next = nullptr;
  if (cl_windows.front)
    cl_windows.front->next = window;
  else
    cl_windows.back = window;
  cl_windows.front = window;
}

uint32_t CL_WindowCount() {
  uint32_t count = 0;
  for (cl_window_t *w = cl_windows.back; w; w = w->next) count++;
  return count;
}

cl_window_t *CL_WindowFind(uint32_t id) {
  for (cl_window_t *w = cl_windows.back; w; w = w->next)
    if (w->id == id) return w;
  return nullptr;
}

static cl_window_t *find_class(uint32_t klass) {
  for (cl_window_t *w = cl_windows.back; w; w = w->next)
    if (w->klass == klass) return w;
  return nullptr;
}

void CL_WindowFocus(cl_window_t *window) {
  if (!window) return;
  unlink_window(window);
  link_front(window);
  cl_windows.focused = window;
}

void CL_WindowDropTextFocus() {
  if (!cl_windows.text.window) return;
  cl_windows.text = cl_window_ref_t{};
  CL_SetTransientTextInput(false);
}

// Every reference the controls and drags hold to a window goes with it.
static void drop_references(cl_window_t *window) {
  for (cl_window_ref_t *ref : {&cl_windows.pressed, &cl_windows.edit_drag, &cl_windows.slider, &cl_windows.scrollbar})
    if (ref->window == window) *ref = cl_window_ref_t{};
  if (cl_windows.text.window == window) CL_WindowDropTextFocus();
  if (cl_windows.drag.window == window) cl_windows.drag.window = nullptr;
  if (window->blob && layout_hovered == window->blob) SCR_LayoutSetPointer(nullptr, 0, false);
}

static uint64_t free_namespace() {
  for (uint64_t candidate = WINDOW_FIRST_NAMESPACE; candidate < (1ull << 53); candidate++) {
    bool used = false;
    for (cl_window_t *w = cl_windows.back; w && !used; w = w->next) used = w->camera_namespace == candidate;
    if (!used) return candidate;
  }
  fprintf(stderr, "Client: exhausted portrait camera namespaces for transient windows\n");
  return 0;
}

void CL_WindowOpen(const cl_window_header_t *header, uint8_t *blob) {
  cl_window_t *window = CL_WindowFind(header->id);
  if (!window && (header->flags & WINDOW_REPLACE_CLASS)) window = find_class(header->klass);
  if (window) {
    bool keep_blackout = window->blackout.active && window->id == header->id &&
                         (header->flags & (WINDOW_MODAL | WINDOW_PRESENTATION)) ==
                             (WINDOW_MODAL | WINDOW_PRESENTATION);
    if (!keep_blackout) memset(&window->blackout, 0, sizeof(window->blackout));
    SCR_ReleaseWindowCameraEvents(static_cast<uint32_t>(window->camera_namespace));
    drop_references(window);
    MemFree(window->blob);
    window->blob = nullptr;
    window->camera_namespace = 0;
    window->num_edits = window->num_lists = 0;
    window->open_popup = 0;
  } else {
    if (CL_WindowCount() >= MAX_CL_WINDOWS) {
      fprintf(stderr, "CL_WindowOpen: %u windows are open already; window %u refused\n", MAX_CL_WINDOWS, header->id);
      MemFree(blob);
      return;
    }
    window = static_cast<cl_window_t *>(MemAlloc(sizeof(cl_window_t)));
    if (!window) {
      MemFree(blob);
      return;
    }
    link_front(window);
  }
  window->camera_namespace = free_namespace();
  window->id = header->id;
  window->klass = header->klass;
  window->flags = header->flags;
  window->blob = blob;
  window->debug_logged = 0;
  CL_WindowFocus(window);
  if (Cvar_Integer("ui_window_debug", 0)) CL_WindowLogOpen(window);
  CL_WindowPrepare(window);
  // The first edit box takes the keyboard with its whole text selected.
  for (uint32_t n = 1; n < num_frames; n++) {
    uint32_t type = SCR_FrameType(&frames[n]);
    if (type != FT_EDITBOX && type != FT_GLUEEDITBOX && type != FT_SLASHCHATBOX) continue;
    if (cl_window_edit_t *state = CL_WindowEditValue(window, n, true)) {
      CL_WindowGiveTextFocus(window, n);
      state->anchor = 0;
    }
    break;
  }
  CL_WindowSyncPause();
}

static void free_window(cl_window_t *window) {
  drop_references(window);
  SCR_ReleaseWindowCameraEvents(static_cast<uint32_t>(window->camera_namespace));
  unlink_window(window);
  if (cl_windows.focused == window) cl_windows.focused = nullptr;
  MemFree(window->blob);
  MemFree(window);
}

void CL_WindowClose(uint32_t id) {
  cl_window_t *window = CL_WindowFind(id);
  if (!window) return;
  free_window(window);
  if (!cl_windows.focused) cl_windows.focused = cl_windows.front;
  CL_WindowSyncPause();
}

void CL_WindowClear() {
  while (cl_windows.back) free_window(cl_windows.back);
  CL_WindowCvarTransactionEnd(false);
  cl_windows = cl_windows_t{};
}

void CL_WindowSyncPause() {
  bool pause = false;
  for (cl_window_t *w = cl_windows.back; w; w = w->next)
    if ((w->flags & WINDOW_MODAL) && !(w->flags & WINDOW_NO_PAUSE)) pause = true;
  if (pause == (cl_windows.paused != 0)) return;
  // Only an active client reaches the server: until then the state stays
  // unsent, and becoming active sends it.
  if (cls.state != CLS_ACTIVE) return;
  cl_windows.paused = pause ? 1 : 0;
  char text[16];
  snprintf(text, sizeof(text), "pause %u", pause ? 1u : 0u);
  Cmd_ForwardToServer(text);
}

bool CL_WindowModalActive() { return CL_WindowFrontModal() != nullptr; }

cl_window_t *CL_WindowFrontModal() {
  for (cl_window_t *w = cl_windows.front; w; w = w->prev)
    if (w->flags & WINDOW_MODAL) return w;
  return nullptr;
}

bool CL_WindowPresentationActive() {
  for (cl_window_t *w = cl_windows.back; w; w = w->next)
    if (w->flags & WINDOW_PRESENTATION) return true;
  return false;
}

bool CL_WindowTextInputActive() { return cl_windows.text.window != nullptr; }

bool CL_WindowBlackedOut(const cl_window_t *window) { return window && window->blackout.active; }

void CL_WindowStartBlackout(cl_window_t *window, const char *command) {
  window->blackout.active = 1;
  window->blackout.start = CL_WindowTicks();
  window->blackout.sent = 0;
  snprintf(window->blackout.command, sizeof(window->blackout.command), "%s", command);
}

ui_rect_t CL_WindowRoot(const cl_window_t *window) {
  ui_rect_t root = SCR_LayoutSceneRect();
  root.x += window->offset[0];
  root.y += window->offset[1];
  return root;
}

static void draw_blackout(cl_window_t *window) {
  uint32_t elapsed = CL_WindowTicks() - window->blackout.start;
  uint64_t size = re.DrawableSize ? re.DrawableSize() : 0;
  ui_rect_t screen{0.0f, 0.0f, static_cast<float>(static_cast<uint32_t>(size)),
                   static_cast<float>(static_cast<uint32_t>(size >> 32))};
  uint32_t color = 0xff000000u;
  if (elapsed < 400) color = (elapsed * 255 / 400) << 24;
  if (re.FillRect) re.FillRect(screen, color);
  if (elapsed >= 400 && !window->blackout.sent) {
    window->blackout.sent = 1;
    Cmd_ForwardToServer(window->blackout.command);
  }
}

void CL_WindowDraw() {
  bool presentation = CL_WindowPresentationActive();
  int debug = Cvar_Integer("ui_window_debug", 0);
  for (cl_window_t *window = cl_windows.back; window;) {
    cl_window_t *next = window->next;
    if (presentation && !(window->flags & WINDOW_PRESENTATION)) {
      window = next;
      continue;
    }
    CL_WindowPrepare(window);
    if (debug && !window->debug_logged) {
      window->debug_logged = 1;
      const ui_rect_t root = CL_WindowRoot(window);
      fprintf(stderr, "UI_WINDOW_DEBUG draw window=%08x frames=%u root=(%.4f,%.4f %.4fx%.4f)\n", window->id,
              num_frames, static_cast<double>(root.x), static_cast<double>(root.y), static_cast<double>(root.w),
              static_cast<double>(root.h));
    }
    if (!(window->blackout.active && window->blackout.sent)) {
      SCR_LayoutUpdateTooltip(window->blob);
      SCR_LayoutDrawOverlay(window->blob);
    }
    if (window->open_popup && window->open_popup < num_frames)
      if (ui_frame_t *menu = CL_WindowPopupMenu(&frames[window->open_popup])) SCR_LayoutDrawFrame(menu);
    if (window->blackout.active) draw_blackout(window);
    window = next;
  }
}

bool CL_WindowContains(cl_window_t *window, ui_point_t point) {
  CL_WindowPrepare(window);
  if (num_frames < 2) return false;
  return Rect_contains(*SCR_LayoutRect(&frames[1]), point.x, point.y);
}

bool CL_WindowMouseOver(float x, float y) {
  if (CL_WindowFrontModal()) return true;
  ui_point_t point = SCR_ScreenToUI(x, y);
  for (cl_window_t *w = cl_windows.front; w; w = w->prev)
    if (CL_WindowContains(w, point)) return true;
  return false;
}

// The controller moves its focus over the clickable frames of the front
// modal window, decoded as the current layout.
bool CL_WindowGamepadNavigate(int direction, float out[2], const float point[2]) {
  cl_window_t *modal = CL_WindowFrontModal();
  if (!modal || !out || modal->blackout.active) return false;
  CL_WindowPrepare(modal);
  return SCR_GamepadNavigate(direction, out, point);
}

bool CL_WindowEvent(const SDL_Event *event) {
  const SDL_WindowEvent &window = event->window;
  switch (window.event) {
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      if (re.WindowEvent) re.WindowEvent(window.event, window.data1, window.data2);
      CL_CanvasWindowChanged();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: CL_InputFocusChanged(true, window.timestamp); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: CL_InputFocusChanged(false, window.timestamp); break;
    case SDL_WINDOWEVENT_CLOSE: Com_Quit(); break;
    default: break;
  }
  return false;
}
