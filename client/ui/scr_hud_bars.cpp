// Bars and the message box: status bars bound to a value, a player stat or
// an entity's vitals, segmented bars over units, the loading bar, and the
// box that shows the game's messages.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/ui/layout.h"
#include "common/core/cvar.h"

uint32_t SCR_HealthFractionColor(float f) {
  if (f > 1.0f) return 0xff00ff00;
  if (f < 0.0f) return 0xff0000ff;
  if (!(f == f)) f = 0.0f;
  double down = (1.0 - f) * 2.0, up = static_cast<double>(f) * 2.0;
  uint32_t red = down > 1.0 ? 255 : static_cast<uint32_t>(down * 255.0 + 0.5);
  uint32_t green = up > 1.0 ? 255 : static_cast<uint32_t>(up * 255.0 + 0.5);
  return 0xff000000u | (green << 8) | red;
}

// A bar's fraction: a non-finite value reads as empty, the rest is clamped.
static float bar_fraction(float f) {
  if (!std::isfinite(f)) return 0.0f;
  return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

static bool vitals_fraction(const ui_frame_t *frame, float *out) {
  if (frame->stat != STAT_VITALS_HEALTH && frame->stat != STAT_VITALS_MANA) return false;
  float value = frame->value;
  if (!(value >= 1.0f && value <= 32767.0f) || std::floor(value) != value) return false;
  uint8_t vitals[4];
  memcpy(vitals, &cl.hud_vitals[static_cast<uint32_t>(value)], 4);
  if (!vitals[3]) return false;
  if (frame->stat == STAT_VITALS_MANA && !vitals[2]) return false;
  *out = static_cast<float>(vitals[frame->stat - 1]) / 255.0f;
  return true;
}

static void trace_timed_status(const ui_frame_t *frame, const ui_rect_t *rect, float f) {
  static int last_step = -1;
  int level = Cvar_Integer("ui_layout_debug", 0);
  if (level <= 2 || frame->stat != STAT_TIMED_STATUS) return;
  int step = static_cast<int>(f * 20.0f);
  if (step == last_step && level < 4) return;
  last_step = step;
  fprintf(stderr,
          "UI_TIMED_STATUS draw frame=%u layer=%u value=%.4f raw=%u rect=(%.4f,%.4f %.4fx%.4f) tex=%u border=%u\n",
          frame->number, layout_current_layer, static_cast<double>(f), static_cast<uint32_t>(SCR_PlayerStat(22)),
          static_cast<double>(rect->x), static_cast<double>(rect->y), static_cast<double>(rect->w),
          static_cast<double>(rect->h), frame->tex.index[0], frame->tex.index[1]);
}

void SCR_LayoutDrawStatusbar(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  float f = frame->value;
  if (SCR_FrameHas(frame, FF_ENTITY_VITALS)) {
    if (!vitals_fraction(frame, &f)) return;
  } else {
    float value;
    if (SCR_LayoutContextValue(frame->stat, &value)) f = value;
  }
  f = bar_fraction(f);
  uint32_t color = SCR_FrameHas(frame, FF_HEALTH_COLOR) ? SCR_HealthFractionColor(f) : frame->color;
  if (!re.DrawImage) return;
  if (r_handle_t image = SCR_ImageHandle(frame->tex.index[0]))
    re.DrawImage(image, ui_rect_t{rect->x, rect->y, rect->w * f, rect->h}, ui_rect_t{0, 0, f, 1}, color);
  if (frame->tex.index[1])
    if (r_handle_t border = SCR_ImageHandle(frame->tex.index[1]))
      re.DrawImage(border, *rect, ui_rect_t{0, 0, 1, 1}, 0xffffffff);
  trace_timed_status(frame, rect, f);
}

void SCR_LayoutDrawSegmentedStatusbar(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  if (!SCR_LayoutEntityContextActive() || frame->stat > 3 || !re.DrawImage) return;
  const cl_entity_t *entity = SCR_LayoutContextEntity();
  r_handle_t image = SCR_ImageHandle(frame->tex.index[0]);
  if (!entity || !image) return;
  uint32_t b = (static_cast<uint32_t>(entity->current.stats) >> (8 * frame->stat)) & 0xff;
  if (b < 16) return;
  uint32_t segments = b / 16, filled = b % 16 < segments ? b % 16 : segments;
  float gap = frame->value > 0.0f && std::isfinite(frame->value) ? frame->value : 0.0f;
  float width = (rect->w - static_cast<float>(segments - 1) * gap) / static_cast<float>(segments);
  if (!(width > 0.0f)) return;
  r_handle_t border = SCR_ImageHandle(frame->tex.index[1]);
  for (uint32_t i = 0; i < segments; i++) {
    ui_rect_t at{rect->x + static_cast<float>(i) * (width + gap), rect->y, width, rect->h};
    if (i < filled)
      re.DrawImage(image, at, ui_rect_t{0, 0, 1, 1}, frame->color);
    else if (border)
      re.DrawImage(border, at, ui_rect_t{0, 0, 1, 1}, 0xffffffff);
  }
}

void SCR_LayoutDrawLoadingBar(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  if (!re.DrawImage) return;
  float f = bar_fraction(cl.loading_progress);
  r_handle_t image = SCR_ImageHandle(frame->tex.index[0]);
  re.DrawImage(image, ui_rect_t{rect->x, rect->y, rect->w * f, rect->h}, ui_rect_t{0, 0, f, 1}, frame->color);
}

void SCR_LayoutDrawMessageQueue(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  ui_messagequeue_payload_t box;
  if (!SCR_PayloadBytes(frame, 0, &box, sizeof(box))) {
    fprintf(stderr, "SCR_LayoutDrawMessageQueue: invalid payload size %u\n", frame->payloadLength);
    return;
  }
  if ((box.flags & MESSAGEQUEUE_BACKGROUND) && re.DrawImage)
    if (r_handle_t background = SCR_ImageHandle(box.background))
      re.DrawImage(background, *rect, ui_rect_t{0, 0, 0.53125f, 0.6875f}, 0xffffffff);
  if (!(box.flags & MESSAGEQUEUE_PANEL)) return;
  if (re.FillRect) re.FillRect(*rect, 0xf505080a);
  if (!re.DrawText) return;
  ui_text_t title{};
  title.font = SCR_FontHandle(box.title_font);
  title.text = frame->text ? frame->text : "";
  title.rect = ui_rect_t{rect->x + 0.04f, rect->y + 0.02f, rect->w - 0.08f, 0.04f};
  title.color = 0xff78d7ff;
  title.max_width = rect->w - 0.08f;
  title.max_height = 1.33f;
  title.images = cl.image_handles;
  re.DrawText(&title);
  ui_text_t body{};
  body.font = SCR_FontHandle(box.body_font);
  body.text = frame->tooltip ? frame->tooltip : "";
  body.rect = ui_rect_t{rect->x + 0.06f, rect->y + 0.07f, rect->w - 0.12f, rect->h - 0.09f};
  body.color = 0xffcde6f0;
  body.max_width = rect->w - 0.12f;
  body.max_height = rect->h - 0.09f;
  body.flags = UI_TEXT_WRAP;
  body.align_h = 1;
  body.align_v = 1;
  body.images = cl.image_handles;
  re.DrawText(&body);
}
