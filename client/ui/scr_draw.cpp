// Drawing one decoded layout: the table of drawers by frame type, the
// passes that give the frames their order on screen, and the records the
// drawers share (backdrops, highlights, texture rectangles).
#include <cstring>

#include "client/ui/layout.h"

const frame_drawer_t drawers[LAYOUT_DRAWERS] = {
    {FT_TEXTURE, SCR_LayoutDrawTexture},
    {FT_HIGHLIGHT, SCR_LayoutDrawHighlight},
    {FT_BACKDROP, SCR_LayoutDrawBackdrop},
    {FT_SIMPLESTATUSBAR, SCR_LayoutDrawStatusbar},
    {FT_SEGMENTEDSTATUSBAR, SCR_LayoutDrawSegmentedStatusbar},
    {FT_LOADINGBAR, SCR_LayoutDrawLoadingBar},
    {FT_COMMANDBUTTON, SCR_LayoutDrawCommandButton},
    {FT_STRING, SCR_LayoutDrawString},
    {FT_NAMETAG, SCR_LayoutDrawNameTag},
    {FT_TEXT, SCR_LayoutDrawString},
    {FT_TEXTAREA, SCR_LayoutDrawTextArea},
    {FT_EDITBOX, SCR_LayoutDrawEditBox},
    {FT_GLUEEDITBOX, SCR_LayoutDrawEditBox},
    {FT_SLASHCHATBOX, SCR_LayoutDrawEditBox},
    {FT_LISTBOX, SCR_LayoutDrawListBox},
    {FT_MENU, SCR_LayoutDrawListBox},
    {FT_SCROLLBAR, SCR_LayoutDrawScrollBar},
    {FT_SLIDER, SCR_LayoutDrawScrollBar},
    {FT_TOOLTIP, SCR_LayoutDrawTooltip},
    {FT_MODEL, SCR_LayoutDrawPortrait},
    {FT_SPRITE, SCR_LayoutDrawSprite},
    {FT_PORTRAIT, SCR_LayoutDrawPortrait},
    {FT_MINIMAP, CL_LayoutDrawMinimap},
    {FT_BUILDQUEUE, SCR_LayoutDrawBuildQueue},
    {FT_MESSAGEQUEUE, SCR_LayoutDrawMessageQueue},
    {FT_MULTISELECT, SCR_LayoutDrawMultiSelect},
    {FT_CHECKBOX, SCR_LayoutCheckBox},
    {FT_GLUECHECKBOX, SCR_LayoutCheckBox},
    {FT_SIMPLECHECKBOX, SCR_LayoutCheckBox},
    {FT_SIMPLEBUTTON, SCR_LayoutSimpleButton},
    {FT_BUTTON, SCR_LayoutGlueTextButton},
    {FT_TEXTBUTTON, SCR_LayoutGlueTextButton},
    {FT_POPUPMENU, SCR_LayoutGlueTextButton},
    {FT_GLUEPOPUPMENU, SCR_LayoutGlueTextButton},
    {FT_GLUETEXTBUTTON, SCR_LayoutGlueTextButton},
    {FT_GLUEBUTTON, SCR_LayoutGlueTextButton},
};

const uint8_t *SCR_PayloadSpec(const ui_frame_t *frame, uint32_t offset, uint32_t size) {
  if (!frame->payload || offset > frame->payloadLength || frame->payloadLength - offset < size) return nullptr;
  return frame->payload + offset;
}

ui_rect_t SCR_CoordUV(const uint8_t coord[4]) {
  float left = coord[0], right = coord[1], top = coord[2], bottom = coord[3];
  return ui_rect_t{left / 255.0f, top / 255.0f, (right - left) / 255.0f, (bottom - top) / 255.0f};
}

void SCR_LayoutDrawBackdrop2(const ui_frame_t *frame, const ui_rect_t *rect, const uint8_t *spec) {
  if (!spec || !rect || !(rect->w > 0.0f) || !(rect->h > 0.0f) || !re.DrawBackdrop) return;
  ui_backdrop_spec_t art;  // the callers took BACKDROP_SPEC_SIZE bytes
  memcpy(&art, spec, sizeof(art));
  r_handle_t edge = SCR_ImageHandle(art.edge);
  r_handle_t background = SCR_ImageHandle(art.background);
  if (!edge && !background) return;
  ui_backdrop_t record{};
  record.rect = *rect;
  record.background = background;
  record.color = frame->color;
  record.edge = edge;
  record.edge_color = frame->color;
  record.corner = art.values[1];
  record.mask = art.mask;
  record.inset[0] = art.values[0];
  record.inset[1] = art.values[2];
  record.inset[2] = art.values[3];
  record.inset[3] = art.values[4];
  record.background_size = art.values[5];
  record.flags = static_cast<uint8_t>(((art.flags & 1) ? 0x04 : 0) | ((art.flags & 4) ? 0x08 : 0) |
                                      ((art.flags & 2) ? 0x20 : 0));
  re.DrawBackdrop(&record);
}

void SCR_LayoutDrawHighlightData(const uint8_t *spec, const ui_rect_t *rect) {
  if (!spec || !rect || !re.DrawImageEx) return;
  ui_highlight_spec_t art;  // the callers took HIGHLIGHT_SPEC_SIZE bytes
  memcpy(&art, spec, sizeof(art));
  r_handle_t image = SCR_ImageHandle(art.image);
  if (!image) return;
  ui_image_t record{};
  record.image = image;
  record.kind = UI_IMAGE_PLAIN;
  record.blend = art.blend;
  record.rect = *rect;
  record.uv = ui_rect_t{0, 0, 1, 1};
  record.color = 0xffffffff;
  re.DrawImageEx(&record);
}

void SCR_LayoutDrawBackdrop(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  SCR_LayoutDrawBackdrop2(frame, rect, SCR_PayloadSpec(frame, 0, BACKDROP_SPEC_SIZE));
}

void SCR_LayoutDrawHighlight(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  SCR_LayoutDrawHighlightData(SCR_PayloadSpec(frame, 0, HIGHLIGHT_SPEC_SIZE), rect);
}

uint32_t SCR_LayoutCameraNamespace() {
  return layout_current_window ? layout_current_window_camera_namespace : layout_current_layer;
}

uintptr_t SCR_LayoutSpriteScope() {
  return layout_current_window ? reinterpret_cast<uintptr_t>(layout_current) : layout_current_layer + 1;
}

static bool drawable(ui_frame_t *frame) {
  SCR_LayoutRect(frame);
  return SCR_LayoutContextFrameVisible(frame) && SCR_LayoutFrameRowsVisible(frame);
}

void SCR_LayoutDrawFrame(ui_frame_t *frame) {
  if (!frame) return;
  const ui_rect_t *rect = SCR_LayoutRect(frame);
  if (!drawable(frame)) return;
  uint32_t type = SCR_FrameType(frame);
  for (const frame_drawer_t &row : drawers)
    if (row.type == type) {
      ui_rect_t copy = *rect;
      row.drawer(frame, &copy, &row, row.type);
      return;
    }
}

// Which frames each pass draws.
enum draw_pass_t { PASS_SPRITES, PASS_TEXTURES, PASS_BARS, PASS_FRAMES, PASS_TEXTURES_ON_TOP, PASS_SPRITES_ON_TOP };

static bool in_pass(const ui_frame_t *frame, draw_pass_t pass) {
  uint32_t type = SCR_FrameType(frame);
  switch (pass) {
    case PASS_SPRITES:
      return type == FT_SPRITE && !SCR_FrameHas(frame, FF_SPRITE_ON_TOP);
    case PASS_TEXTURES:
      return type == FT_TEXTURE && !SCR_FrameHas(frame, FF_TEXTURE_ON_TOP);
    case PASS_BARS:
      return type == FT_SIMPLESTATUSBAR;
    case PASS_FRAMES:
      return type != FT_SIMPLESTATUSBAR && type != FT_SPRITE && type != FT_TEXTURE &&
             !(type == FT_TEXT && SCR_FrameHas(frame, FF_TEXT_ON_TOP));
    case PASS_TEXTURES_ON_TOP:
      return type == FT_TEXTURE && SCR_FrameHas(frame, FF_TEXTURE_ON_TOP);
    case PASS_SPRITES_ON_TOP:
      return type == FT_SPRITE && SCR_FrameHas(frame, FF_SPRITE_ON_TOP);
  }
  return false;
}

static void draw_pass(draw_pass_t pass) {
  for (uint32_t n = 0; n < num_frames; n++)
    if (in_pass(&frames[n], pass)) SCR_LayoutDrawFrame(&frames[n]);
}

static void draw_glue_hover() {
  for (uint32_t n = 1; n < num_frames; n++) {
    ui_frame_t *frame = &frames[n];
    uint32_t type = SCR_FrameType(frame);
    if ((type != FT_GLUEBUTTON && type != FT_GLUETEXTBUTTON) || !SCR_LayoutFrameHasClickCommand(frame) ||
        !SCR_LayoutFrameIsHovered(frame) || !drawable(frame))
      continue;
    SCR_LayoutDrawHighlightData(SCR_PayloadSpec(frame, offsetof(ui_button_payload_t, hover), HIGHLIGHT_SPEC_SIZE),
                                SCR_LayoutRect(frame));
  }
}

static void draw_texts_on_top() {
  for (uint32_t level = 4; level-- > 0;)
    for (uint32_t n = 0; n < num_frames; n++) {
      ui_frame_t *frame = &frames[n];
      if (SCR_FrameType(frame) == FT_TEXT && SCR_FrameHas(frame, FF_TEXT_ON_TOP) &&
          ((frame->flagsvalue & FF_TEXT_LEVEL) >> FF_TEXT_LEVEL_SHIFT) == level)
        SCR_LayoutDrawFrame(frame);
    }
}

void SCR_LayoutDrawOverlay(const uint8_t *blob) {
  SCR_LayoutSelectedCacheEnter();
  layout_current = blob;
  if (layout_current_window)
    gamepad_nav_count = 0;
  else if (layout_current_layer == LAYOUT_LAYER_LOADING)
    layout_current_layer = LAYOUT_LAYER_MAIN_HUD;
  SCR_LayoutCollectGamepadCells();
  draw_pass(PASS_SPRITES);
  draw_pass(PASS_TEXTURES);
  draw_pass(PASS_BARS);
  draw_pass(PASS_FRAMES);
  draw_glue_hover();
  draw_pass(PASS_TEXTURES_ON_TOP);
  draw_pass(PASS_SPRITES_ON_TOP);
  draw_texts_on_top();
  SCR_LayoutSelectedCacheLeave();
}
