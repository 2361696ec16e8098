// The stored layouts: one raw blob per layer as svc_layout brought it,
// decoded only when drawn. A malformed layout leaves its layer empty.
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "common/core/com.h"
#include "common/core/cvar.h"

constexpr uint32_t LAYOUT_RECORD_HEADER = 6;

static void release_layer_camera_events(uint32_t layer) {
  if (!re.ReleaseCameraEvents) return;
  for (uint64_t frame = 0; frame < 1024; frame++) re.ReleaseCameraEvents((1ull << 63) | (uint64_t{layer} << 10) | frame);
}

void CL_ClearLayouts() {
  for (uint8_t *&blob : cl.layouts) {
    MemFree(blob);
    blob = nullptr;
  }
}

bool SCR_LayoutModalActive() {
  uint32_t hidden = static_cast<uint32_t>(cl.playerstate.uiflags);
  if (cl.layouts[9] && !(hidden & (1u << 9))) return true;
  return cl.layouts[8] && !(hidden & (1u << 8));
}

void CL_ParseLayout(sizebuf_t *message) {
  uint32_t layer = static_cast<uint32_t>(MSG_ReadByte(message));
  if (layer >= LAYOUT_LAYERS) {
    fprintf(stderr, "CL_ParseLayout: bad layer %u\n", layer);
    CL_Abandon(message);
    return;
  }
  int debug = Cvar_Integer("ui_layout_debug", 0);
  uint32_t uiflags = static_cast<uint32_t>(cl.playerstate.uiflags);
  if (debug)
    fprintf(stderr, "UI_LAYOUT_DEBUG begin layer=%u packet_read=%u packet_size=%u uiflags=0x%08x hidden=%u\n", layer,
            message->readcount, message->cursize, uiflags, (uiflags >> layer) & 1);
  MemFree(cl.layouts[layer]);
  cl.layouts[layer] = nullptr;

  uint32_t start = message->readcount;
  bool malformed = MSG_Remaining(message) < LAYOUT_RECORD_HEADER;
  bool any = false;
  while (!malformed) {
    uint32_t mask = static_cast<uint32_t>(MSG_ReadLong(message));
    int number = static_cast<uint16_t>(MSG_ReadShort(message));
    if (mask == 0 && number == 0) break;
    any = true;
    ui_frame_t scratch{};
    scratch.tex.coord[1] = scratch.tex.coord[3] = 255;
    malformed = !MSG_ReadDeltaUIFrame(message, &scratch, number, mask) || MSG_Remaining(message) < 1;
    if (malformed) break;
    uint32_t payload = static_cast<uint32_t>(MSG_ReadByte(message));
    malformed = MSG_Remaining(message) < payload;
    if (malformed) break;
    message->readcount += payload;
    malformed = MSG_Remaining(message) < LAYOUT_RECORD_HEADER;
  }
  if (malformed) {
    fprintf(stderr, "CL_ParseLayout: malformed layer %u\n", layer);
    CL_Abandon(message);
    return;
  }
  if (!any) {
    release_layer_camera_events(layer);
    if (debug) fprintf(stderr, "UI_LAYOUT_DEBUG clear layer=%u\n", layer);
    return;
  }
  uint32_t length = message->readcount - start;
  auto *blob = static_cast<uint8_t *>(MemAlloc(4 + length));
  if (!blob) return;
  memcpy(blob, &length, 4);
  memcpy(blob + 4, message->data + start, length);
  cl.layouts[layer] = blob;
  if (debug)
    fprintf(stderr, "UI_LAYOUT_DEBUG stored layer=%u payload=%u uiflags=0x%08x hidden=%u\n", layer, length, uiflags,
            (uiflags >> layer) & 1);
}
