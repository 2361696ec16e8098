// The minimap frame with its pings, and the projection of world points into
// the canvas that places the overlay of the hovered entity.
#include <cmath>

#include "client/ui/layout.h"
#include "common/api/shared.h"

// One pixel of the drawable in canvas units: the ping marks of the fallback
// are sized in pixels, and the minimap's points are canvas units.
static float pixel_unit() {
  const canvas_t *canvas = CL_Canvas();
  return canvas->pixel_height ? canvas->height / static_cast<float>(canvas->pixel_height) : 0.001f;
}

static void draw_pings() {
  uint32_t time = static_cast<uint32_t>(cl.time);
  float k = pixel_unit();
  for (minimap_ping_t &ping : cl.minimap_pings) {
    if (!ping.active) continue;
    if (static_cast<int32_t>(time - ping.end) >= 0) {
      ping.active = 0;
      continue;
    }
    float point[2];
    if (!re.WorldToMinimap || !re.WorldToMinimap(ping.x, ping.y, point)) continue;
    if (cl.minimap_model && re.DrawSprite) {
      ui_sprite_t sprite{};
      sprite.model = cl.minimap_model;
      sprite.animation = "Stand";
      sprite.x = point[0];
      sprite.y = point[1];
      re.DrawSprite(&sprite);
      continue;
    }
    if (!re.FillRect) continue;
    float u = static_cast<float>((time - ping.start) % 500) / 250.0f + 3.0f;
    float px = point[0], py = point[1];
    re.FillRect(ui_rect_t{px - u * k, py - k, 2 * u * k, 2 * k}, ping.color);
    re.FillRect(ui_rect_t{px - k, py - u * k, 2 * k, 2 * u * k}, ping.color);
    if (ping.flags & 2) re.FillRect(ui_rect_t{px - (u + 2) * k, py - (u + 2) * k, (2 * u + 4) * k, k}, ping.color);
  }
}

void CL_LayoutDrawMinimap(ui_frame_t *frame, const ui_rect_t *rect, const frame_drawer_t *, uint64_t) {
  if (!re.DrawMinimap) return;
  if (SCR_FrameHas(frame, FF_MINIMAP_TEXT)) {
    re.DrawMinimap(*rect, frame->text ? frame->text : "");
    return;
  }
  re.DrawMinimap(*rect, nullptr);
  draw_pings();
}

bool SCR_ProjectWorldPoint(const float point[3], float out[2]) {
  const refdef_t *view = V_CurrentRefdef();
  if (!view) return false;
  float in[4] = {point[0], point[1], point[2], 1.0f}, clip[4];
  Matrix4_transform(view->view_projection, in, clip);
  if (!(clip[3] > 0.0001f)) return false;
  ui_rect_t viewport = view->viewport[0];
  if (!(viewport.w > 0.0f) || !(viewport.h > 0.0f)) viewport = ui_rect_t{0, 0, 1, 1};
  float fx = (clip[0] / clip[3] * 0.5f + 0.5f) * viewport.w + viewport.x;
  float fy = (clip[1] / clip[3] * 0.5f + 0.5f) * viewport.h + viewport.y;
  if (!(fx >= viewport.x && fx <= viewport.x + viewport.w && fy >= viewport.y && fy <= viewport.y + viewport.h))
    return false;
  out[0] = fx * SCR_UICanvasWidth();
  out[1] = (1.0f - fy) * 0.6f;
  return true;
}

bool SCR_LayoutWorldHoverRoot(ui_rect_t *out) {
  const cl_entity_t *entity = SCR_LayoutContextEntity();
  const refdef_t *view = V_CurrentRefdef();
  if (!entity || !view || !view->entities || !re.EntityOverlayPoint) return false;
  uint32_t number = static_cast<uint32_t>(entity - cl.entities);
  for (uint32_t i = 0; i < view->num_entities && i < MAX_RENDER_ENTITIES; i++) {
    if (view->entities[i].number != number) continue;
    float world[3], at[2];
    if (!re.EntityOverlayPoint(&view->entities[i], world) || !SCR_ProjectWorldPoint(world, at)) return false;
    *out = ui_rect_t{at[0], at[1], 0, 0};
    return true;
  }
  return false;
}
