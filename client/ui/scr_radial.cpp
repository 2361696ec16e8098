// The gamepad's radial menu in the bottom-right corner: ten sectors round
// a ring, the page's command buttons on it, the page digit in the middle
// and the highlighted button's tooltip beside it. The gamepad code keeps
// the menu's state; this draws it.
#include <cmath>
#include <cstdio>

#include "client/ui/scr_screen.h"
#include "common/core/cvar.h"

// Player colours, 0xAABBGGRR without alpha.
static const uint32_t player_colors[24] = {
    0x0303ff, 0xff4200, 0xb9e61c, 0x81005e, 0x00fcff, 0x0e8afe, 0x00c020, 0xb05be5, 0x979695, 0xf1bf7e, 0x46620a, 0x04294a,
    0x00009c, 0x730000, 0xffea3e, 0x5a00be, 0x8accc1, 0x83a5e5, 0xc5ffb6, 0xf5c3d1, 0x282828, 0xdddddd, 0x59e400, 0x0879b4,
};

bool SCR_RadialGeometry(float w, float h, float largest_authored, scr_radial_geometry_t *g) {
  if (!(w > 0.0f) || !(h > 0.0f)) return false;
  float m = std::fmin(w / 1280.0f, h / 800.0f);
  float o = std::fmax(56.0f * m, largest_authored);
  float r = std::fmax(22.0f, std::fmin(std::fmin(0.11f * w, 0.13f * h), o));
  float t = 8.0f * m < 4.0f ? 2.4f : 0.6f * 8.0f * m;
  float ring = std::fmin(2.76f * r, std::fmin(w / 2.0f - 2.0f * t, h / 2.0f - 2.0f * t));
  if (!(ring > 0.0f)) return false;
  *g = scr_radial_geometry_t{m, r, t, ring, {w - ring - t, h - ring - t}};
  return true;
}

void SCR_RadialButtonCorner(const scr_radial_geometry_t &g, int k, float out[2]) {
  float angle = static_cast<float>(k) * 6.2831853f / 10.0f;
  float reach = g.ring - g.button / 2.0f;
  out[0] = g.centre[0] + std::sin(angle) * reach - g.button / 2.0f;
  out[1] = g.centre[1] - std::cos(angle) * reach - g.button / 2.0f;
}

void SCR_DrawRadialMenu() {
  static scr_radial_view_t view;
  view = scr_radial_view_t{};
  if (!SCR_GamepadRadialView(&view) || !re.DrawImageEx || view.page < 0 || view.page > 5) return;
  const canvas_t *canvas = CL_Canvas();
  float w = static_cast<float>(canvas->pixel_width), h = static_cast<float>(canvas->pixel_height);
  float largest = 0;
  for (const scr_radial_button_t &b : view.buttons)
    if (b.filled) largest = std::fmax(largest, b.authored);
  scr_radial_geometry_t g;
  if (!SCR_RadialGeometry(w, h, largest, &g)) return;
  if (re.DrawRadialSector) {
    for (int k = 0; k < 10; k++) re.DrawRadialSector(k, 0x87000000, g.centre[0], g.centre[1], g.ring);
    if (view.sector >= 0 && view.sector <= 9) {
      uint32_t player = static_cast<uint32_t>(cl.playerstate.number) % 24;
      re.DrawRadialSector(view.sector, 0x91000000u | player_colors[player], g.centre[0], g.centre[1], g.ring);
    }
  }
  if (re.DrawCircle) re.DrawCircle(0xd29bebff, g.centre[0], g.centre[1], g.ring);
  if (re.FillCircle) re.FillCircle(0x7d9bebff, g.centre[0], g.centre[1], g.ring);

  static uint32_t last_log;
  bool log = CL_RealTime() - last_log >= 1000 || !last_log;
  uint32_t buttons = 0, drawn = 0, missing_art = 0, missing_texture = 0;
  float sx = canvas->width / w, sy = canvas->height / h;
  for (int k = 0; k < 10; k++) {
    const scr_radial_button_t &b = view.buttons[k];
    if (!b.filled) continue;
    buttons++;
    if (!b.image || b.image >= MAX_IMAGES) {
      missing_art++;
      continue;
    }
    r_handle_t texture = cl.image_handles[b.image];
    if (!texture) {
      missing_texture++;
      continue;
    }
    float corner[2];
    SCR_RadialButtonCorner(g, k, corner);
    ui_image_t image{};
    image.image = texture;
    image.kind = UI_IMAGE_COMMAND_BUTTON;
    image.rect = ui_rect_t{canvas->x + corner[0] * sx, canvas->y + corner[1] * sy, g.button * sx, g.button * sy};
    image.uv = ui_rect_t{b.uv[0] / 255.0f, b.uv[2] / 255.0f, (b.uv[1] - b.uv[0]) / 255.0f, (b.uv[3] - b.uv[2]) / 255.0f};
    image.color = b.color;
    image.active = b.active ? 1.0f : 0.0f;
    image.shade = b.shade;
    re.DrawImageEx(&image);
    if (b.sprite && re.DrawSprite) {
      ui_sprite_t sprite{};
      sprite.x = image.rect.x + image.rect.w / 2;
      sprite.y = image.rect.y + image.rect.h / 2;
      sprite.frame = b.sprite;
      re.DrawSprite(&sprite);
    }
    drawn++;
    if (log)
      fprintf(stderr,
              "[GAMEPAD_RADIAL] draw page=%u sector=%u frame=%u image=%u texture=%llu px=(%.1f %.1f %.1f) "
              "canvas=(%.4f %.4f %.4f %.4f) uv=(%.3f %.3f %.3f %.3f) glow=%.2f command=%s\n",
              view.page, k, b.frame ? b.frame->number : 0u, b.image, static_cast<unsigned long long>(texture),
              corner[0], corner[1], g.button, image.rect.x, image.rect.y, image.rect.w, image.rect.h, image.uv.x,
              image.uv.y, image.uv.w, image.uv.h, b.shade, b.command ? b.command : "");
  }
  if (re.DrawChar) re.DrawChar('1' + view.page, g.centre[0] - 8 * g.scale, g.centre[1] - 8 * g.scale, 2 * g.scale);
  if (view.tooltip && view.tooltip[0] && view.tooltip_frame) {
    // Left of the ring, kept inside the canvas.
    float width = 0.25f, height = 0.1f;
    float x = canvas->x + (g.centre[0] - g.ring - g.line) * sx - width;
    float y = canvas->y + (g.centre[1] - g.ring) * sy;
    if (x < canvas->x) x = canvas->x;
    if (y + height > canvas->y + canvas->height) y = canvas->y + canvas->height - height;
    if (y < canvas->y) y = canvas->y;
    ui_rect_t rect{x, y, width, height};
    SCR_DrawAuthoredTooltip(view.tooltip_frame, &rect, view.tooltip);
  }
  if (log) {
    last_log = CL_RealTime() ? CL_RealTime() : 1;
    fprintf(stderr,
            "[GAMEPAD_RADIAL] page=%d sector=%d clickable=%u buttons=%u captured=%u drawn=%u missing_art=%u "
            "missing_texture=%u unsupported=%u invalid_position=%u duplicate=%u\n",
            view.page, view.sector, view.clickable, buttons, view.captured, drawn, missing_art, missing_texture,
            view.unsupported, view.invalid_position, view.duplicate);
  }
}
