// The stored layouts: one raw blob per layer as svc_layout brought it,
// decoded only when drawn or hit-tested into the one frame array that every
// layer and window shares. A malformed layout leaves its layer empty.
#include <cstdio>
#include <cstring>

#include "client/ui/layout.h"
#include "common/core/com.h"
#include "common/core/cvar.h"

const uint8_t *layout_layers[MAX_LAYOUT_LAYERS];
ui_frame_t frames[MAX_UI_FRAMES];
uint32_t num_frames;
layout_runtime_t runtimes[MAX_UI_FRAMES];
uint8_t layout_fit_pending;
uint32_t layout_runtime_layer = LAYOUT_SCRATCH_LAYER;
const uint8_t *layout_current;
uint8_t layout_current_window;
uint32_t layout_current_layer;
uint32_t layout_current_window_camera_namespace;

static uint32_t hidden_flags() { return static_cast<uint32_t>(cl.playerstate.uiflags); }

bool SCR_LayoutLayerHidden(uint32_t layer) { return layer < 32 && ((hidden_flags() >> layer) & 1); }

uint64_t SCR_LayoutCameraId(uint32_t name_space, uint32_t number) {
  return (1ull << 63) | (uint64_t{name_space} << 10) | (number & (MAX_UI_FRAMES - 1));
}

static void release_camera_events(uint32_t name_space) {
  if (!re.ReleaseCameraEvents) return;
  for (uint32_t frame = 0; frame < MAX_UI_FRAMES; frame++)
    re.ReleaseCameraEvents(SCR_LayoutCameraId(name_space, frame));
}

void SCR_ReleaseLayoutCameraEvents(uint32_t layer) {
  if (layer < MAX_LAYOUT_LAYERS) release_camera_events(layer);
}

void SCR_ReleaseWindowCameraEvents(uint32_t name_space) {
  if (name_space) release_camera_events(name_space);
}

void SCR_SetLayoutLayer(uint32_t layer, const uint8_t *blob) {
  if (layer < MAX_LAYOUT_LAYERS) layout_layers[layer] = blob;
}

void SCR_ClearLayoutLayer(uint32_t layer) { SCR_SetLayoutLayer(layer, nullptr); }

void CL_FreeLayoutLayer(uint32_t layer) {
  if (layer >= MAX_LAYOUT_LAYERS) return;
  SCR_ClearLayoutLayer(layer);
  MemFree(cl.layouts[layer]);
  cl.layouts[layer] = nullptr;
}

void CL_ClearLayouts() {
  for (uint32_t layer = 0; layer < MAX_LAYOUT_LAYERS; layer++) CL_FreeLayoutLayer(layer);
  SCR_LayoutResetInput();
  SCR_ClearLayoutResources();
  SCR_ClearLayer(nullptr, LAYOUT_SCRATCH_LAYER);
}

bool SCR_LayoutModalActive() {
  if (layout_layers[9] && !SCR_LayoutLayerHidden(9)) return true;
  return layout_layers[8] && !SCR_LayoutLayerHidden(8);
}

// Wire bytes of a fixed-width field type; 0 for strings.
static uint32_t wire_size(int32_t type) {
  switch (type) {
    case NF_BYTE:
      return 1;
    case NF_SHORT:
    case NF_FLOAT_SHORT:
    case NF_FLOAT_X500:
    case NF_ANGLE16:
      return 2;
    case NF_LONG:
    case NF_FLOAT:
      return 4;
    case NF_VEC3_SHORT:
      return 6;
    case NF_VEC4_SNORM:
    case NF_VEC2:
      return 8;
    case NF_VEC3:
      return 12;
    case NF_VEC4:
      return 16;
    default:
      return 0;
  }
}

// The delta reader reads a value cut by the end of the message as zeros
// and goes on misaligned; a layout record is checked whole first instead.
bool SCR_LayoutRecordFields(const uint8_t *data, uint32_t size, uint32_t at, uint32_t mask, uint32_t *length) {
  uint32_t end = at;
  for (int i = 0; i < UI_FRAME_FIELDS; i++) {
    if (!(mask & (1u << i))) continue;
    int32_t type = uiFrameFields[i].type;
    if (type == NF_STRING_REF || type == NF_STRING) {
      if (end >= size) return false;
      const void *nul = memchr(data + end, 0, size - end);
      if (!nul) return false;
      end = static_cast<uint32_t>(static_cast<const uint8_t *>(nul) - data) + 1;
    } else {
      uint32_t bytes = wire_size(type);
      if (end > size || size - end < bytes) return false;
      end += bytes;
    }
  }
  *length = end - at;
  return true;
}

// Walks the records from the read position to the end marker; false at the
// first that does not fit. `any` tells whether a record came first.
static bool walk_records(sizebuf_t *message, bool *any) {
  *any = false;
  for (;;) {
    if (MSG_Remaining(message) < LAYOUT_RECORD_HEADER) return false;
    uint32_t mask = static_cast<uint32_t>(MSG_ReadLong(message));
    int number = static_cast<uint16_t>(MSG_ReadShort(message));
    if (mask == 0 && number == 0) return true;
    *any = true;
    uint32_t fields;
    if (!SCR_LayoutRecordFields(message->data, message->cursize, message->readcount, mask, &fields)) return false;
    message->readcount += fields;
    if (MSG_Remaining(message) < 1) return false;
    uint32_t payload = static_cast<uint32_t>(MSG_ReadByte(message));
    if (MSG_Remaining(message) < payload) return false;
    message->readcount += payload;
  }
}

static void trace_timed_status(uint32_t layer) {
  uint32_t hidden = (hidden_flags() >> 5) & 1;
  SCR_ClearLayer(layout_layers[layer], layer);
  bool found = false;
  for (uint32_t i = 0; i < num_frames; i++) {
    const ui_frame_t &f = frames[i];
    if (f.stat != STAT_TIMED_STATUS) continue;
    found = true;
    fprintf(stderr,
            "UI_TIMED_STATUS layout frame=%u parent=%u type=%u stat=%u value=%.4f size=(%.4f,%.4f) tex=%u border=%u "
            "layer_hidden=%u\n",
            f.number, f.parent, SCR_FrameType(&f), f.stat, static_cast<double>(f.value), static_cast<double>(f.size[0]),
            static_cast<double>(f.size[1]), f.tex.index[0], f.tex.index[1], hidden);
  }
  if (!found)
    fprintf(stderr, "UI_TIMED_STATUS layout missing stat=%u frames=%u layer_hidden=%u raw=%u\n", 250u, num_frames,
            hidden, static_cast<uint32_t>(SCR_PlayerStat(22)));
}

void CL_ParseLayout(sizebuf_t *message) {
  uint32_t layer = static_cast<uint32_t>(MSG_ReadByte(message));
  if (layer >= MAX_LAYOUT_LAYERS) {
    fprintf(stderr, "CL_ParseLayout: bad layer %u\n", layer);
    CL_Abandon(message);
    return;
  }
  int debug = Cvar_Integer("ui_layout_debug", 0);
  uint32_t uiflags = hidden_flags();
  if (debug)
    fprintf(stderr, "UI_LAYOUT_DEBUG begin layer=%u packet_read=%u packet_size=%u uiflags=0x%08x hidden=%u\n", layer,
            message->readcount, message->cursize, uiflags, (uiflags >> layer) & 1);
  CL_FreeLayoutLayer(layer);

  uint32_t start = message->readcount;
  bool any = false;
  if (!walk_records(message, &any)) {
    fprintf(stderr, "CL_ParseLayout: malformed layer %u\n", layer);
    CL_Abandon(message);
    return;
  }
  if (!any) {
    SCR_ReleaseLayoutCameraEvents(layer);
    if (debug) fprintf(stderr, "UI_LAYOUT_DEBUG clear layer=%u\n", layer);
    return;
  }
  uint32_t length = message->readcount - start;
  auto *blob = static_cast<uint8_t *>(MemAlloc(4 + length));
  if (!blob) return;
  memcpy(blob, &length, 4);
  memcpy(blob + 4, message->data + start, length);
  cl.layouts[layer] = blob;
  SCR_SetLayoutLayer(layer, blob);
  if (layer == LAYOUT_LAYER_MAIN_HUD && debug > 1) trace_timed_status(layer);
  if (debug)
    fprintf(stderr, "UI_LAYOUT_DEBUG stored layer=%u payload=%u uiflags=0x%08x hidden=%u\n", layer, length, uiflags,
            (uiflags >> layer) & 1);
}

ui_rect_t SCR_LayoutSceneRect() {
  const canvas_t *canvas = CL_Canvas();
  return ui_rect_t{canvas->scene_x, canvas->scene_y, canvas->scene_width, canvas->scene_height};
}

static void set_root(const ui_rect_t &rect) {
  frames[0].size[0] = rect.w;
  frames[0].size[1] = rect.h;
  runtimes[0].rect = rect;
  runtimes[0].placed = 1;
  layout_fit_pending = 1;
}

void SCR_SetLayoutRoot(const ui_rect_t *rect) {
  if (rect) set_root(*rect);
}

// Decoding trusts nothing either: a blob set by other code than the parser
// stops quietly at its first inconsistency, keeping the frames before it.
static void decode(const uint8_t *blob) {
  uint32_t length;
  memcpy(&length, blob, 4);
  sizebuf_t in{};
  in.data = const_cast<uint8_t *>(blob + 4);
  in.maxsize = in.cursize = length;
  while (MSG_Remaining(&in) >= LAYOUT_RECORD_HEADER) {
    uint32_t mask = static_cast<uint32_t>(MSG_ReadLong(&in));
    int number = static_cast<int16_t>(MSG_ReadShort(&in));
    if ((number == 0 && mask == 0) || number < 0 || number >= static_cast<int>(MAX_UI_FRAMES)) return;
    uint32_t fields;
    if (!SCR_LayoutRecordFields(in.data, in.cursize, in.readcount, mask, &fields)) return;
    ui_frame_t &frame = frames[number];
    frame.tex.coord[1] = frame.tex.coord[3] = 255;
    MSG_ReadDeltaUIFrame(&in, &frame, number, mask);
    if (MSG_Remaining(&in) < 1) return;
    uint32_t payload = static_cast<uint32_t>(MSG_ReadByte(&in));
    if (MSG_Remaining(&in) < payload) return;
    frame.payload = payload ? in.data + in.readcount : nullptr;
    frame.payloadLength = payload;
    in.readcount += payload;
    if (static_cast<uint32_t>(number) + 1 > num_frames) num_frames = static_cast<uint32_t>(number) + 1;
  }
}

ui_frame_t *SCR_ClearLayer(const uint8_t *blob, uint32_t layer) {
  layout_runtime_layer = layer > LAYOUT_SCRATCH_LAYER ? LAYOUT_SCRATCH_LAYER : layer;
  memset(frames, 0, sizeof(frames));
  memset(runtimes, 0, sizeof(runtimes));
  num_frames = 0;
  frames[0].flagsvalue = FT_ROOT;
  set_root(SCR_LayoutSceneRect());
  if (!blob) return frames;
  decode(blob);
  SCR_InferContainerHeights();
  return frames;
}

ui_frame_t *SCR_Clear(const uint8_t *blob) { return SCR_ClearLayer(blob, LAYOUT_SCRATCH_LAYER); }

uint32_t SCR_NumFrames() { return num_frames; }

ui_frame_t *SCR_Frame(uint32_t number) { return number < MAX_UI_FRAMES ? &frames[number] : nullptr; }
