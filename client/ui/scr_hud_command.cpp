// Command buttons: the selected entity whose ability marks a button active,
// the pulse of a blinking button and the shade of one cooling down.
#include <cmath>

#include "client/ui/layout.h"

struct selected_cache_t {
  uint32_t nesting;
  uint8_t valid;
  const cl_entity_t *entity;
};
static selected_cache_t layout_selected_cache;

static const cl_entity_t *find_selected() {
  // Entities are numbered below the table's size once a snapshot came.
  if (!cl.frame_valid) return nullptr;
  const cl_entity_t *best = nullptr;
  uint32_t best_number = MAX_CL_ENTITIES;
  for (uint32_t i = 0; i < cl.num_active && i < static_cast<uint32_t>(MAX_CL_ENTITIES); i++) {
    uint32_t number = cl.active_entities[i];
    if (number < best_number && (cl.entities[number].current.renderfx & 1)) {
      best_number = number;
      best = &cl.entities[number];
    }
  }
  return best;
}

const cl_entity_t *SCR_LayoutSelectedEntity() {
  if (!layout_selected_cache.nesting) return find_selected();
  if (!layout_selected_cache.valid) {
    layout_selected_cache.entity = find_selected();
    layout_selected_cache.valid = 1;
  }
  return layout_selected_cache.entity;
}

void SCR_LayoutSelectedCacheEnter() { layout_selected_cache.nesting++; }

void SCR_LayoutSelectedCacheLeave() {
  if (layout_selected_cache.nesting && --layout_selected_cache.nesting == 0) layout_selected_cache.valid = 0;
}

bool SCR_CommandButtonActive(const ui_frame_t *frame) {
  if (SCR_FrameHas(frame, FF_ACTIVE) || SCR_FrameHas(frame, FF_ACTIVE2)) return true;
  const cl_entity_t *selected = SCR_LayoutSelectedEntity();
  return selected && frame->stat != STAT_NO_ABILITY && frame->stat == selected->current.ability;
}

uint32_t SCR_CommandButtonColor(const ui_frame_t *frame) {
  uint32_t color = frame->color;
  if (!SCR_FrameHas(frame, FF_BLINK) || !(static_cast<float>(cl.time) < frame->value)) return color;
  uint32_t time = static_cast<uint32_t>(cl.time);
  double wave = 1.0 - std::fabs(static_cast<double>(time % 500) / 250.0 - 1.0);
  uint32_t c = static_cast<uint32_t>(255.0 - wave * 175.0);
  return (color & 0xff0000ffu) | (c << 8) | (c << 16);
}

float SCR_CommandButtonRadialShade(const ui_frame_t *frame) {
  ui_cooldown_payload_t cooldown;
  if (!SCR_FrameHas(frame, FF_COOLDOWN) || frame->payloadLength != sizeof(cooldown) ||
      !SCR_PayloadBytes(frame, 0, &cooldown, sizeof(cooldown)))
    return 0.0f;
  uint32_t start = cooldown.start_ms, end = cooldown.end_ms;
  uint32_t time = static_cast<uint32_t>(cl.time);
  if (start == end || time >= end) return 0.0f;
  if (time <= start) return 1.0f;
  double shade = static_cast<double>(end - time) / static_cast<double>(end - start);
  return static_cast<float>(shade < 1.0 ? shade : 1.0);
}

void SCR_LayoutDrawCommandButton(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  if (SCR_GamepadRadialActive() && !SCR_FrameHas(frame, FF_SHOW_WITH_RADIAL)) return;
  if (!re.DrawImageEx) return;
  float shrink = SCR_LayoutFrameIsHovered(frame) && layout_left_down ? 0.125f : 0.075f;
  ui_image_t record{};
  record.image = SCR_ImageHandle(frame->tex.index[0]);
  record.kind = UI_IMAGE_COMMAND_BUTTON;
  record.rect = ui_rect_t{rect->x + rect->w * shrink / 2.0f, rect->y + rect->h * shrink / 2.0f,
                          rect->w * (1.0f - shrink), rect->h * (1.0f - shrink)};
  record.uv = SCR_CoordUV(frame->tex.coord);
  record.color = SCR_CommandButtonColor(frame);
  record.active = SCR_CommandButtonActive(frame) ? 1.0f : 0.0f;
  record.shade = SCR_CommandButtonRadialShade(frame);
  re.DrawImageEx(&record);
}
