// Image drawers: textures (with the cache of images named at run time by
// the player's texts) and sprites.
#include <cstdio>
#include <cstring>

#include "client/ui/layout.h"

constexpr int LAYOUT_DYNAMIC_PICS = 32;
static r_handle_t layout_dynamic_pics[LAYOUT_DYNAMIC_PICS];
static char layout_dynamic_pic_names[LAYOUT_DYNAMIC_PICS][512];
static uint32_t layout_dynamic_pic_cursor;

void SCR_ClearLayoutResources() {
  for (int i = 0; i < LAYOUT_DYNAMIC_PICS; i++) {
    if (layout_dynamic_pics[i] && re.ReleaseImage) re.ReleaseImage(layout_dynamic_pics[i]);
    layout_dynamic_pics[i] = 0;
    layout_dynamic_pic_names[i][0] = 0;
  }
  layout_dynamic_pic_cursor = 0;
}

// An image named by a player text, registered once; a full cache gives up
// its slots in turn.
static r_handle_t dynamic_image(const char *name) {
  for (int i = 0; i < LAYOUT_DYNAMIC_PICS; i++)
    if (layout_dynamic_pics[i] && strncmp(layout_dynamic_pic_names[i], name, 511) == 0) return layout_dynamic_pics[i];
  int slot = -1;
  for (int i = 0; i < LAYOUT_DYNAMIC_PICS && slot < 0; i++)
    if (!layout_dynamic_pics[i]) slot = i;
  if (slot < 0) {
    slot = static_cast<int>(layout_dynamic_pic_cursor++ % LAYOUT_DYNAMIC_PICS);
    if (re.ReleaseImage) re.ReleaseImage(layout_dynamic_pics[slot]);
    layout_dynamic_pics[slot] = 0;
  }
  layout_dynamic_pics[slot] = re.RegisterImage ? re.RegisterImage(name) : 0;
  snprintf(layout_dynamic_pic_names[slot], sizeof(layout_dynamic_pic_names[slot]), "%s",
           layout_dynamic_pics[slot] ? name : "");
  return layout_dynamic_pics[slot];
}

void SCR_LayoutDrawTexture(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  float value;
  bool has_value = SCR_LayoutContextValue(frame->stat, &value);
  bool vital = frame->stat == STAT_ENTITY_HEALTH || frame->stat == STAT_ENTITY_MANA;
  if (SCR_LayoutEntityContextActive() && vital && !has_value) return;
  if (has_value && !(value > 0.0f) && frame->stat != STAT_ENTITY_MANA) return;
  if (!frame->tex.index[0]) return;
  r_handle_t image = SCR_ImageHandle(frame->tex.index[0]);
  if (frame->stat == STAT_PLAYER_TEXT_0 || frame->stat == STAT_PLAYER_TEXT_1) {
    const char *name = cl.playerstate.texts[frame->stat - STAT_PLAYER_TEXT_0];
    if (name && name[0] && strcmp(name, " ") != 0)
      if (r_handle_t named = dynamic_image(name)) image = named;
  }
  if (!image) return;
  ui_texture_payload_t own;
  if (SCR_PayloadBytes(frame, 0, &own, sizeof(own))) {
    if (!re.DrawImageEx) return;
    ui_image_t record{};
    record.image = image;
    record.kind = UI_IMAGE_PLAIN;
    record.blend = own.blend;
    record.rect = *rect;
    record.uv = ui_rect_t{own.left, own.top, own.right - own.left, own.bottom - own.top};
    record.color = own.color >> 24 ? own.color : frame->color;
    re.DrawImageEx(&record);
    return;
  }
  if (re.DrawImage) re.DrawImage(image, *rect, SCR_CoordUV(frame->tex.coord), frame->color);
}

static bool held_by_radial(const ui_frame_t *frame) {
  for (const auto &page : gamepad_radial)
    for (const gamepad_radial_entry_t &entry : page)
      if (entry.filled && entry.sprite_present && entry.sprite.number == frame->number &&
          entry.sprite_layer == layout_current_layer)
        return true;
  return false;
}

void SCR_LayoutDrawSprite(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  if (SCR_GamepadRadialActive() && held_by_radial(frame)) return;
  r_handle_t model = SCR_ModelHandle(frame->tex.index[0]);
  if (!model || !re.DrawSprite) return;
  char name[256];
  snprintf(name, sizeof(name), "%s", frame->text && frame->text[0] ? frame->text : "Stand");
  if (SCR_FrameHas(frame, FF_SPRITE_SEQUENCE_STAT) && frame->value > 0.0f && frame->value < 32.0f && name[0] == '#') {
    uint32_t stat = static_cast<uint32_t>(SCR_PlayerStat(static_cast<uint32_t>(frame->value)));
    char sequence[256];
    const char *at = strchr(name, '@');
    snprintf(sequence, sizeof(sequence), "#%u%s", stat, at ? at : "");
    memcpy(name, sequence, sizeof(name));
  }
  float value;
  bool has_value = SCR_LayoutContextValue(frame->stat, &value);
  if (has_value || (frame->stat >= 1 && frame->stat < PLAYER_STATS)) {
    if (!has_value) value = static_cast<float>(SCR_PlayerStat(frame->stat)) / 65535.0f;
    const char *at = strchr(name, '@');
    int before = static_cast<int>(at ? at - name : static_cast<long>(strlen(name)));
    char fraction[256];
    snprintf(fraction, sizeof(fraction), "%.*s@%.6f", before < 80 ? before : 80, name, static_cast<double>(value));
    memcpy(name, fraction, sizeof(name));
  }
  ui_sprite_t record{};
  record.model = model;
  record.animation = name;
  record.x = rect->x;
  record.y = rect->y;
  record.frame = frame;
  record.scope = SCR_LayoutSpriteScope();
  re.DrawSprite(&record);
}
