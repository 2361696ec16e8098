// Layout input: the frame under the pointer, the commands that clicks and
// hotkeys send to the game, held "+" commands, the hover state the drawers
// and tooltips read, and the hit test that tells the rest of the client the
// pointer is over the interface.
#include <cstdio>
#include <cstring>

#include "client/ui/layout.h"

uint32_t layout_hovered_layer, layout_hovered_number;
const void *layout_hovered;
uint8_t layout_left_down;
char layout_held_command[LAYOUT_COMMAND_SIZE];
static uint32_t layout_press_layer, layout_press_frame;
static uint32_t layout_right_press_layer, layout_right_press_frame;
// The "+" command each key's hotkey sent, for the "-" form its release
// sends ("" when the key holds none).
static char layout_key_held[256][LAYOUT_COMMAND_SIZE];
static char active_tooltip[2048];
static bool tooltip_set;

bool SCR_LayoutFrameHasClickCommand(const ui_frame_t *frame) {
  return frame->onclick && frame->onclick[0] && !SCR_FrameHas(frame, FF_NO_CLICK);
}

void SCR_LayoutFormatOnClickCommand(const char *onclick, char out[LAYOUT_COMMAND_SIZE]) {
  uint32_t length = 0;
  const char *p = onclick ? onclick : "";
  while (*p && length < LAYOUT_COMMAND_SIZE - 1) {
    if (*p == '{') {
      // A placeholder closes within the next 80 characters.
      const char *close = nullptr;
      for (int i = 1; i <= 80 && p[i]; i++)
        if (p[i] == '}') {
          close = p + i;
          break;
        }
      if (close) {
        out[length++] = '0';
        p = close + 1;
        continue;
      }
    }
    out[length++] = *p++;
  }
  out[length] = 0;
}

static void append_queue(const ui_frame_t *frame, bool shift, char command[LAYOUT_COMMAND_SIZE]) {
  if (!shift || !SCR_FrameHas(frame, FF_QUEUEABLE)) return;
  size_t length = strlen(command);
  snprintf(command + length, LAYOUT_COMMAND_SIZE - length, "%s", " queue");
}

static void send(const char *command) {
  if (command[0]) CL_WriteUserCommand(command);
}

void SCR_LayoutSendFrameCommand(const ui_frame_t *frame) {
  if (!frame || !SCR_LayoutFrameHasClickCommand(frame)) return;
  char command[LAYOUT_COMMAND_SIZE];
  SCR_LayoutFormatOnClickCommand(frame->onclick, command);
  send(command);
}

// The release that ends a held command never clicks: whoever sees it
// first (the event pump for a release a window takes, or the layout) ends
// the press with it.
void SCR_LayoutReleaseHeldCommand() {
  if (!layout_held_command[0]) return;
  layout_press_frame = 0;
  layout_held_command[0] = '-';
  send(layout_held_command);
  layout_held_command[0] = 0;
}

bool SCR_LayoutKeyRelease(int key) {
  if (key < 0 || key > 255 || !layout_key_held[key][0]) return false;
  layout_key_held[key][0] = '-';
  send(layout_key_held[key]);
  layout_key_held[key][0] = 0;
  return true;
}

void SCR_LayoutFocusLost() {
  layout_left_down = 0;
  layout_press_frame = layout_right_press_frame = 0;
  SCR_LayoutReleaseHeldCommand();
  for (int key = 0; key < 256; key++) SCR_LayoutKeyRelease(key);
}

void SCR_LayoutResetInput() {
  layout_hovered = nullptr;
  layout_hovered_layer = layout_hovered_number = 0;
  layout_left_down = 0;
  layout_press_layer = layout_press_frame = 0;
  layout_right_press_layer = layout_right_press_frame = 0;
  // The connection that held them is gone with the state.
  layout_held_command[0] = 0;
  for (auto &held : layout_key_held) held[0] = 0;
  SCR_LayoutClearTooltip();
}

void SCR_LayoutSetPointer(const void *window, uint32_t number, bool left_down) {
  layout_hovered = window;
  layout_hovered_number = number;
  layout_left_down = left_down ? 1 : 0;
}

bool SCR_LayoutLayerTakesInput(uint32_t layer) {
  if (layer >= MAX_LAYOUT_LAYERS || !layout_layers[layer] || layer == LAYOUT_LAYER_ENTITY_OVERLAY) return false;
  if (SCR_LayoutLayerHidden(layer)) return false;
  // The chat layer is there only while the chat line is.
  return layer != LAYOUT_LAYER_CHAT || CL_ChatActive();
}

// The layers that input considers, in order: the modal layer alone while
// one is up.
static uint32_t considered_layers(uint32_t out[MAX_LAYOUT_LAYERS]) {
  if (SCR_LayoutModalActive()) {
    out[0] = layout_layers[9] && !SCR_LayoutLayerHidden(9) ? 9 : 8;
    return 1;
  }
  uint32_t count = 0;
  for (uint32_t layer = 0; layer < MAX_LAYOUT_LAYERS; layer++)
    if (SCR_LayoutLayerTakesInput(layer)) out[count++] = layer;
  return count;
}

// Input finds the rectangles the screen drew: the layer as it lays it out
// (and keeps from frame to frame, so a pointer that moves every frame
// costs no layout).
static void decode_layer(uint32_t layer) {
  layout_current_window = 0;
  SCR_LayoutLayer(layout_layers[layer], layer);
}

static bool frame_hit(ui_frame_t *frame, ui_point_t p) {
  if (SCR_FrameType(frame) == FT_MULTISELECT) return SCR_LayoutMultiselectEntityAt(frame, p.x, p.y) != 0;
  if (!SCR_LayoutFrameHasClickCommand(frame) && !(frame->tooltip && frame->tooltip[0])) return false;
  return Rect_contains(*SCR_LayoutRect(frame), p.x, p.y);
}

static void find_hovered(ui_point_t p) {
  uint32_t layers[MAX_LAYOUT_LAYERS];
  uint32_t count = considered_layers(layers);
  for (uint32_t k = 0; k < count; k++) {
    decode_layer(layers[k]);
    for (uint32_t n = num_frames; n-- > 1;) {
      ui_frame_t *frame = &frames[n];
      if (!SCR_LayoutFrameRowsVisible(frame) || !frame_hit(frame, p)) continue;
      layout_hovered_layer = layers[k];
      layout_hovered_number = n;
      return;
    }
  }
}

// The hovered frame decoded again, or null when it is gone.
static ui_frame_t *hovered_frame() {
  if (!layout_hovered_number || layout_hovered_layer >= MAX_LAYOUT_LAYERS || !layout_layers[layout_hovered_layer])
    return nullptr;
  decode_layer(layout_hovered_layer);
  return layout_hovered_number < num_frames ? &frames[layout_hovered_number] : nullptr;
}

static bool right_button(const layout_pointer_event_t *event) {
  ui_frame_t *frame = hovered_frame();
  bool command_button = frame && SCR_FrameType(frame) == FT_COMMANDBUTTON && frame->text && frame->text[0];
  if (event->kind == LAYOUT_POINTER_PRESS) {
    if (command_button) {
      layout_right_press_layer = layout_hovered_layer;
      layout_right_press_frame = layout_hovered_number;
      return true;
    }
    layout_right_press_layer = layout_right_press_frame = 0;
    return false;
  }
  bool same = command_button && layout_right_press_frame == layout_hovered_number &&
              layout_right_press_layer == layout_hovered_layer;
  layout_right_press_frame = 0;
  if (!same) return false;
  char command[LAYOUT_COMMAND_SIZE];
  snprintf(command, sizeof(command), "%s", frame->text);
  send(command);
  return true;
}

static bool left_press() {
  layout_left_down = 1;
  ui_frame_t *frame = hovered_frame();
  if (!frame) {
    layout_press_frame = layout_press_layer = 0;
    return false;
  }
  layout_press_frame = layout_hovered_number;
  layout_press_layer = layout_hovered_layer;
  if (SCR_FrameType(frame) == FT_MULTISELECT) return true;
  if (layout_held_command[0] || !SCR_LayoutFrameHasClickCommand(frame)) return false;
  char command[LAYOUT_COMMAND_SIZE];
  SCR_LayoutFormatOnClickCommand(frame->onclick, command);
  if (command[0] == '+') {
    memcpy(layout_held_command, command, sizeof(command));
    send(command);
  }
  return false;
}

static bool left_release(const layout_pointer_event_t *event, ui_point_t p) {
  layout_left_down = 0;
  bool on_press = layout_hovered_number && layout_press_frame == layout_hovered_number &&
                  layout_press_layer == layout_hovered_layer;
  layout_press_frame = 0;
  if (!on_press || layout_held_command[0]) {
    SCR_LayoutReleaseHeldCommand();
    return false;
  }
  ui_frame_t *frame = hovered_frame();
  if (!frame) return false;
  if (SCR_FrameType(frame) == FT_MULTISELECT) {
    uint32_t entity = SCR_LayoutMultiselectEntityAt(frame, p.x, p.y);
    if (!entity) return false;
    char command[32];
    snprintf(command, sizeof(command), "focus %u", entity);
    send(command);
    return true;
  }
  if (!SCR_LayoutFrameHasClickCommand(frame) || !Rect_contains(*SCR_LayoutRect(frame), p.x, p.y)) return false;
  char command[LAYOUT_COMMAND_SIZE];
  SCR_LayoutFormatOnClickCommand(frame->onclick, command);
  append_queue(frame, event->shift != 0, command);
  send(command);
  return false;
}

bool SCR_LayoutMouseEvent(const layout_pointer_event_t *event) {
  if (!event) return false;
  ui_point_t p = SCR_ScreenToUI(static_cast<float>(event->x), static_cast<float>(event->y));
  layout_current_window = 0;
  layout_hovered = nullptr;
  layout_hovered_number = 0;
  find_hovered(p);
  bool press = event->kind == LAYOUT_POINTER_PRESS, release = event->kind == LAYOUT_POINTER_RELEASE;
  if ((press || release) && event->button == 3) return right_button(event);
  if (press && event->button == 1) return left_press();
  if (release && event->button == 1) return left_release(event, p);
  return false;
}

static int upper(int key) {
  if (key < -128 || key > 255) return key;
  return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

bool SCR_LayoutKeyEvent(int pressed, bool shift) {
  int key = upper(pressed);
  uint32_t layers[MAX_LAYOUT_LAYERS];
  uint32_t count = considered_layers(layers);
  for (uint32_t k = 0; k < count; k++) {
    decode_layer(layers[k]);
    for (uint32_t n = num_frames; n-- > 1;) {
      const ui_frame_t *frame = &frames[n];
      if (!SCR_LayoutFrameHasClickCommand(frame)) continue;
      bool fires = (key == 27 && strcmp(frame->onclick, "button CmdCancel") == 0) ||
                   (frame->hotkey && upper(frame->hotkey) == key);
      if (!fires) continue;
      char command[LAYOUT_COMMAND_SIZE];
      SCR_LayoutFormatOnClickCommand(frame->onclick, command);
      append_queue(frame, shift, command);
      // A held command lasts while its key does, as it does while its
      // button is held; a second press of a held key sends nothing new.
      if (command[0] == '+' && pressed >= 0 && pressed <= 255) {
        if (layout_key_held[pressed][0]) return true;
        memcpy(layout_key_held[pressed], command, sizeof(command));
      }
      send(command);
      return true;
    }
  }
  return false;
}

bool SCR_LayoutHitTest(float x, float y) {
  if (SCR_LayoutModalActive()) return true;
  ui_point_t p = SCR_ScreenToUI(x, y);
  for (uint32_t layer = 0; layer < MAX_LAYOUT_LAYERS; layer++) {
    if (!SCR_LayoutLayerTakesInput(layer)) continue;
    decode_layer(layer);
    for (uint32_t n = 1; n < num_frames; n++) {
      ui_frame_t *frame = &frames[n];
      uint32_t type = SCR_FrameType(frame);
      if (type == FT_MULTISELECT) {
        if (SCR_LayoutMultiselectEntityAt(frame, p.x, p.y)) return true;
        continue;
      }
      if (type != FT_TEXTURE && !SCR_LayoutFrameHasClickCommand(frame) && !(frame->tooltip && frame->tooltip[0]))
        continue;
      if (Rect_contains(*SCR_LayoutRect(frame), p.x, p.y)) return true;
    }
  }
  return false;
}

static bool limits_selection(uint32_t type) {
  static const uint8_t types[] = {1, 2, 4, 9, 10, 13, 17, 20, 21, 23, 29, 31, 35, 36, 38, 39, 40, 42, 45};
  for (uint8_t t : types)
    if (t == type) return true;
  return false;
}

void SCR_LayoutClampSelectionRect(ui_rect_t *rect) {
  if (!rect) return;
  uint64_t size = re.DrawableSize ? re.DrawableSize() : 0;
  float pw = static_cast<float>(static_cast<uint32_t>(size)),
        ph = static_cast<float>(static_cast<uint32_t>(size >> 32));
  if (!pw || !ph) return;
  ui_point_t start = SCR_ScreenToUI(rect->x, rect->y);
  ui_point_t end = SCR_ScreenToUI(rect->x + rect->w, rect->y + rect->h);
  // The band below the world view holds the HUD. A view that fills the
  // screen has none: then the HUD is what reaches down to the screen's
  // bottom edge.
  float bottom_offset = V_ViewBottomOffset();
  float band = bottom_offset > 0.0f ? (1.0f - bottom_offset) * 0.6f : 0.6f * 0.99f;
  for (uint32_t layer = 0; layer < MAX_LAYOUT_LAYERS; layer++) {
    if (!layout_layers[layer] || layer == LAYOUT_LAYER_ENTITY_OVERLAY || SCR_LayoutLayerHidden(layer)) continue;
    decode_layer(layer);
    for (uint32_t n = 1; n < num_frames; n++) {
      ui_frame_t *frame = &frames[n];
      if (!limits_selection(SCR_FrameType(frame))) continue;
      const ui_rect_t r = *SCR_LayoutRect(frame);
      if (!(r.w > 0.0f) || !(r.h > 0.0f) || r.y + r.h < band) continue;
      float left = start.x < end.x ? start.x : end.x, right = start.x < end.x ? end.x : start.x;
      if (r.x > right || r.x + r.w < left) continue;
      if (start.y < end.y) {
        if (r.y >= start.y && r.y <= end.y) end.y = r.y;
      } else if (r.y + r.h <= start.y && r.y + r.h >= end.y) {
        end.y = r.y + r.h;
      }
    }
  }
  const canvas_t *canvas = CL_Canvas();
  float end_x = canvas->width > 0.0f ? end.x / canvas->width * pw : rect->x + rect->w;
  float end_y = canvas->height > 0.0f ? end.y / canvas->height * ph : rect->y + rect->h;
  rect->w = end_x - rect->x;
  rect->h = end_y - rect->y;
}

bool SCR_LayoutFrameIsHovered(const ui_frame_t *frame) {
  if (!frame || frame->number != layout_hovered_number || !layout_hovered_number) return false;
  if (layout_hovered || layout_current_window)
    return layout_hovered && layout_current_window && layout_hovered == layout_current;
  return layout_hovered_layer == layout_current_layer;
}

void SCR_LayoutClearTooltip() {
  tooltip_set = false;
  active_tooltip[0] = 0;
}

const char *SCR_LayoutActiveTooltip() { return tooltip_set ? active_tooltip : nullptr; }

void SCR_LayoutUpdateFrame(ui_frame_t *frame) {
  const ui_rect_t *rect = SCR_LayoutRect(frame);
  if (!SCR_LayoutFrameRowsVisible(frame)) return;
  if (SCR_LayoutFrameIsHovered(frame) && frame->tooltip && frame->tooltip[0]) {
    if (const char *text = SCR_GetTooltipText(frame)) {
      snprintf(active_tooltip, sizeof(active_tooltip), "%s", text);
      tooltip_set = true;
    }
  }
  if (SCR_FrameType(frame) == FT_BUILDQUEUE) SCR_LayoutUpdateBuildQueue(frame, rect);
}

void SCR_LayoutUpdateTooltip(const uint8_t *blob) {
  layout_current = blob;
  for (uint32_t n = 0; n < num_frames; n++) SCR_LayoutUpdateFrame(&frames[n]);
}
