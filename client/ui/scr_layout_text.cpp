// Layout texts: the font specs inside payloads turned into the renderer's
// text records, the value sources through which a frame shows live game
// data (player stats and texts, loading progress, the overlaid entity),
// tooltips with their placeholders, and the entity context of the overlay
// layer.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/ui/layout.h"

static uint8_t entity_overlay_context;
static uint32_t context_number;

r_handle_t SCR_FontHandle(uint32_t index) { return index < MAX_FONTS ? cl.font_handles[index] : 0; }

r_handle_t SCR_ImageHandle(uint32_t index) {
  return index >= 1 && index < static_cast<uint32_t>(MAX_IMAGES) ? cl.image_handles[index] : 0;
}

r_handle_t SCR_ModelHandle(uint32_t index) {
  return index < static_cast<uint32_t>(MAX_MODELS) ? cl.model_handles[index] : 0;
}

int32_t SCR_PlayerStat(uint32_t index) { return index < PLAYER_STATS ? cl.playerstate.stats[index] : 0; }

const char *SCR_EntityName(uint32_t name) {
  if (name < 1 || name > 448) return nullptr;
  uint32_t n = name - 1;
  return cl.configstrings[CS_ENTITY_NAMES + n / ENTITY_NAMES_PER_SLOT] + (n % ENTITY_NAMES_PER_SLOT) * ENTITY_NAME_SIZE;
}

bool SCR_FontSpecAt(const ui_frame_t *frame, uint32_t offset, ui_font_spec_t *spec) {
  return SCR_PayloadBytes(frame, offset, spec, FONT_SPEC_SIZE);
}

static bool is_edit_box(uint32_t type) {
  return type == FT_EDITBOX || type == FT_GLUEEDITBOX || type == FT_SLASHCHATBOX;
}

void SCR_GetDrawText(ui_text_t *out, const ui_frame_t *frame, const char *text, const ui_font_spec_t *spec,
                     float wrap_width) {
  *out = ui_text_t{};
  uint32_t font = spec->font;
  uint32_t color = frame->color;
  if (frame->parent < num_frames && frame->parent != frame->number) {
    const ui_frame_t *parent = &frames[frame->parent];
    if (is_edit_box(SCR_FrameType(parent)) && parent->payloadLength >= EDITBOX_PAYLOAD_MIN) {
      uint16_t edit_font = SCR_PayloadU16(parent, offsetof(ui_editbox_payload_t, font));
      if (edit_font) font = edit_font;
      uint32_t edit_color = SCR_PayloadU32(parent, offsetof(ui_editbox_payload_t, text_color));
      if (edit_color >> 24) color = edit_color;
    }
  }
  out->font = SCR_FontHandle(font);
  out->text = text ? text : "";
  out->color = color;
  out->max_width = wrap_width;
  out->max_height = 1.33f;
  out->align_h = spec->align & 0x0f;
  out->align_v = spec->align >> 4;
  out->images = cl.image_handles;
  out->font_height = static_cast<float>(spec->height) / UI_UNITS;
  out->shadow_x = static_cast<float>(spec->shadow_x) / UI_UNITS;
  out->shadow_y = -static_cast<float>(spec->shadow_y) / UI_UNITS;
  out->shadow_color = spec->shadow_color;
}

ui_size_t SCR_MeasureText(ui_text_t *text, bool wrap) {
  if (!re.MeasureText) return ui_size_t{0, 0};
  if (wrap)
    text->flags |= UI_TEXT_WRAP;
  else
    text->flags &= ~UI_TEXT_WRAP;
  return re.MeasureText(text);
}

ui_size_t SCR_MeasureSizeToContent(const ui_frame_t *frame, float wrap_width) {
  ui_font_spec_t spec;
  SCR_FontSpecAt(frame, offsetof(ui_nametag_payload_t, font), &spec);
  ui_text_t record;
  SCR_GetDrawText(&record, frame, SCR_GetStringValue(frame), &spec, wrap_width);
  ui_size_t size = SCR_MeasureText(&record, true);
  float margin_x = SCR_PayloadFloat(frame, offsetof(ui_nametag_payload_t, margin_x));
  float margin_y = SCR_PayloadFloat(frame, offsetof(ui_nametag_payload_t, margin_y));
  float min_width = SCR_PayloadFloat(frame, offsetof(ui_nametag_payload_t, min_width));
  return ui_size_t{std::fmax(min_width, 2.0f * margin_x + size.w), 2.0f * margin_y + size.h};
}

void layout_text(const ui_frame_t *frame, const ui_rect_t *rect, const char *text) {
  if (!re.DrawText) return;
  ui_font_spec_t spec;
  SCR_FontSpecAt(frame, 0, &spec);
  ui_text_t record;
  SCR_GetDrawText(&record, frame, text, &spec, rect->w);
  record.rect = *rect;
  record.flags = UI_TEXT_WRAP;
  if (frame->parent < num_frames && SCR_FrameHas(&frames[frame->parent], FF_CLIP_CHILD_TEXT)) {
    record.flags |= UI_TEXT_CLIP;
    record.clip = *SCR_LayoutRect(&frames[frame->parent]);
  }
  re.DrawText(&record);
}

// Entity context of the overlay layer.

void SCR_SetEntityOverlayContext(uint8_t per_entity_pass) { entity_overlay_context = per_entity_pass; }
void SCR_SetLayoutContextNumber(uint32_t number) { context_number = number; }
bool SCR_LayoutEntityContextActive() { return layout_runtime_layer == LAYOUT_LAYER_ENTITY_OVERLAY; }

static uint32_t stats_byte(const entity_state_t &state, uint32_t index) {
  return (static_cast<uint32_t>(state.stats) >> (8 * index)) & 0xff;
}

static bool has_name(const entity_state_t &state) {
  const char *name = SCR_EntityName(state.name);
  return name && name[0];
}

const cl_entity_t *SCR_LayoutContextEntity() {
  if (context_number < 1 || context_number >= static_cast<uint32_t>(MAX_CL_ENTITIES)) return nullptr;
  const cl_entity_t &entity = cl.entities[context_number];
  const entity_state_t &s = entity.current;
  uint32_t flags = static_cast<uint32_t>(s.flags);
  if (!s.model || !stats_byte(s, 1) || (flags & 0x80)) return nullptr;
  if (!has_name(s) && !(flags & 0x100) && !(flags & 0x8000)) return nullptr;
  return &entity;
}

// Loading progress of one player from "player:percent" entries.
static float player_loading_progress(uint32_t player) {
  float progress = 0.0f;
  const char *p = cl.configstrings[CS_LOADING_PROGRESS];
  while (*p) {
    while (*p == ' ') p++;
    unsigned who, percent;
    int used = 0;
    if (sscanf(p, "%u:%u%n", &who, &percent, &used) == 2 && used > 0) {
      if (who == player) progress = percent > 99 ? 1.0f : static_cast<float>(percent) / 100.0f;
      p += used;
    }
    while (*p && *p != ' ') p++;
  }
  return progress;
}

bool SCR_LayoutContextValue(uint8_t stat, float *out) {
  if (stat == STAT_LOADING_PROGRESS) {
    *out = cl.loading_progress;
    return true;
  }
  if (stat >= STAT_LOADING_PLAYER_FIRST && stat <= STAT_LOADING_PLAYER_LAST) {
    *out = player_loading_progress(stat - STAT_LOADING_PLAYER_FIRST);
    return true;
  }
  if (stat == STAT_TIMED_STATUS) {
    *out = static_cast<float>(SCR_PlayerStat(22)) / 65535.0f;
    return true;
  }
  if ((stat == STAT_ENTITY_HEALTH || stat == STAT_ENTITY_MANA) && SCR_LayoutEntityContextActive()) {
    const cl_entity_t *entity = SCR_LayoutContextEntity();
    if (!entity) return false;
    uint32_t flags = static_cast<uint32_t>(entity->current.flags);
    if (stat == STAT_ENTITY_HEALTH) {
      if (!(flags & 0x100)) return false;
      *out = static_cast<float>(stats_byte(entity->current, 1)) / 255.0f;
      return true;
    }
    if (!(flags & (entity_overlay_context ? 0x4000000u : 0x8000u))) return false;
    *out = static_cast<float>(stats_byte(entity->current, 2)) / 255.0f;
    return true;
  }
  return false;
}

bool SCR_LayoutContextFrameVisible(const ui_frame_t *frame) {
  if (!SCR_LayoutEntityContextActive()) return true;
  uint32_t type = SCR_FrameType(frame);
  const cl_entity_t *entity = SCR_LayoutContextEntity();
  if (entity_overlay_context) {
    if (frame->stat == STAT_ENTITY_NAME || type == FT_SEGMENTEDSTATUSBAR) return false;
  } else {
    if (frame->stat == STAT_ENTITY_NAME) return entity && has_name(entity->current);
    if (type == FT_SEGMENTEDSTATUSBAR && frame->stat <= 3)
      return entity && stats_byte(entity->current, frame->stat) >= 16;
  }
  float value;
  if (frame->stat == STAT_ENTITY_HEALTH) return SCR_LayoutContextValue(STAT_ENTITY_HEALTH, &value) && value > 0.0f;
  if (frame->stat == STAT_ENTITY_MANA) return SCR_LayoutContextValue(STAT_ENTITY_MANA, &value);
  return true;
}

static char value_text[1024];

static const char *entity_name_text(const ui_frame_t *frame) {
  if (!SCR_LayoutEntityContextActive()) return "";
  const cl_entity_t *entity = SCR_LayoutContextEntity();
  if (!entity || !has_name(entity->current)) return "";
  const char *name = SCR_EntityName(entity->current.name);
  int32_t h = entity->current.hover_value;
  const char *label = h > 0 ? frame->text : h < 0 ? frame->tooltip : nullptr;
  if (!label || !label[0]) {
    snprintf(value_text, sizeof(value_text), "%.*s", static_cast<int>(ENTITY_NAME_SIZE), name);
  } else {
    uint32_t number = h > 0 ? static_cast<uint32_t>(h) - 1 : static_cast<uint32_t>(h) & 0x7fffffffu;
    snprintf(value_text, sizeof(value_text), "%.*s\n%s %u", 31, name, label, number);
  }
  return value_text;
}

static const char *string_value(const ui_frame_t *frame) {
  if (const char *live = CL_WindowEditTextValue(frame)) return live;
  const char *text = frame->text ? frame->text : "";
  switch (frame->stat) {
    case STAT_CHAT_LINE:
      snprintf(value_text, sizeof(value_text), "%s%s_", text, CL_ChatText());
      return value_text;
    case STAT_LOADING_PROMPT: {
      bool waiting = cl.loading_wait || CL_LoadingShowsAlternateText(SDL_GetTicks());
      return waiting && frame->tooltip && frame->tooltip[0] ? frame->tooltip : text;
    }
    case STAT_RESOURCES_A:
      snprintf(value_text, sizeof(value_text), "%u / %u", static_cast<uint32_t>(SCR_PlayerStat(18)),
               static_cast<uint32_t>(SCR_PlayerStat(19)));
      return value_text;
    case STAT_RESOURCES_B:
      if (!SCR_PlayerStat(21)) return "";
      snprintf(value_text, sizeof(value_text), "%u / %u", static_cast<uint32_t>(SCR_PlayerStat(20)),
               static_cast<uint32_t>(SCR_PlayerStat(21)));
      return value_text;
    case STAT_ENTITY_NAME:
      return entity_name_text(frame);
    case STAT_PLAYER_TEXT_0:
    case STAT_PLAYER_TEXT_1: {
      const char *player_text = cl.playerstate.texts[frame->stat - STAT_PLAYER_TEXT_0];
      snprintf(value_text, sizeof(value_text), "%s", player_text ? player_text : "");
      return value_text;
    }
    case STAT_FOOD: {
      int32_t used = SCR_PlayerStat(5), limit = SCR_PlayerStat(4), cap = SCR_PlayerStat(6);
      if (cap && cap < limit) limit = cap;
      if (limit)
        snprintf(value_text, sizeof(value_text), "%d/%d", used, limit);
      else
        snprintf(value_text, sizeof(value_text), "%d", used);
      return value_text;
    }
    case STAT_TEXT:
      return text;
    default:
      if (frame->stat < PLAYER_STATS) {
        snprintf(value_text, sizeof(value_text), "%u", static_cast<uint32_t>(SCR_PlayerStat(frame->stat)));
        return value_text;
      }
      return "";
  }
}

const char *SCR_GetStringValue(const ui_frame_t *frame) {
  const char *value = string_value(frame);
  SCR_LayoutNoteTextValue(frame, value);
  return value;
}

// The time of day of a day length in minutes, from player stat 16.
static void time_of_day(const ui_frame_t *frame, char *out, size_t size) {
  int64_t length = 1440;
  if (frame->value > 0.0f && std::isfinite(frame->value)) {
    double minutes = std::nearbyint(static_cast<double>(frame->value) * 60.0);
    if (minutes >= 1.0 && minutes < 1e9) length = static_cast<int64_t>(minutes);
  }
  int64_t t = (length * SCR_PlayerStat(16) + 32767) / 65535;
  t = ((t % length) + length) % length;
  snprintf(out, size, "%02u:%02u", static_cast<unsigned>(t / 60), static_cast<unsigned>(t % 60));
}

const char *SCR_GetTooltipText(const ui_frame_t *frame) {
  static char tooltip[2048];
  if (!frame->tooltip || !frame->tooltip[0]) return nullptr;
  const char *tip = frame->tooltip;
  const char *at = strstr(tip, "{time}");
  const char *placeholder = "{time}";
  char inserted[1024];
  if (at) {
    inserted[0] = 0;
    if (frame->stat == STAT_TIME_OF_DAY) time_of_day(frame, inserted, sizeof(inserted));
  } else if ((at = strstr(tip, "{value}"))) {
    placeholder = "{value}";
    snprintf(inserted, sizeof(inserted), "%s", SCR_GetStringValue(frame));
  } else {
    snprintf(tooltip, sizeof(tooltip), "%s", tip);
    return tooltip;
  }
  snprintf(tooltip, sizeof(tooltip), "%.*s%s%s", static_cast<int>(at - tip), tip, inserted, at + strlen(placeholder));
  return tooltip;
}
