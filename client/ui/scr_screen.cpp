// The screen update: whether to draw at all (refresh off, loading plaque
// up), then one frame composed in a fixed order: the movie, or the world
// with its layouts, or a client window, or the menus, or the loading
// layout; then the console, the counters, the gamepad's radial menu, a
// local notification, the selection circle and the game cursor; then the
// screenshot and the end of the frame.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "client/sound/sound.h"
#include "client/ui/layout.h"
#include "client/ui/scr_screen.h"
#include "client/world/cl_world.h"
#include "common/core/com.h"
#include "common/core/cvar.h"

int scr_initialized;
static int scr_depth;
static uint32_t last_plaque_repaint;
static char local_notification[128];
static uint32_t local_notification_end_ms;

static uint32_t drawable_height() { return re.DrawableSize ? static_cast<uint32_t>(re.DrawableSize() >> 32) : 0; }

void SCR_ShowLocalNotification(const char *text) {
  if (!text || !*text) {
    local_notification[0] = 0;
    local_notification_end_ms = 0;
    return;
  }
  snprintf(local_notification, sizeof(local_notification), "%s", text);
  local_notification_end_ms = CL_RealTime() + 2000;
}

const char *SCR_LocalNotification() { return local_notification; }

uint32_t CL_EntityOverlayMask() {
  if (IN_OverlayAllKeys()) return 0x3800000;
  uint32_t mask = 0;
  if (IN_OverlayAHeld() || Cvar_Integer("cl_entity_overlay_default", 0)) mask = 0x800000;
  if (IN_OverlayBHeld()) mask |= 0x1000000;
  return mask;
}

bool CL_EntityOverlayAllHeld() { return IN_OverlayAllKeys() != 0; }

// The plain loading screen, for a loading layout the layout engine cannot
// draw: the map's name and the progress bar over black.
static void draw_plain_loading() {
  const canvas_t *canvas = CL_Canvas();
  if (re.FillRect) re.FillRect(ui_rect_t{canvas->x, canvas->y, canvas->width, canvas->height}, 0xff000000);
  float x = canvas->scene_x + 0.1f, width = canvas->scene_width - 0.2f;
  if (re.FillRect) {
    re.FillRect(ui_rect_t{x, 0.5f, width, 0.012f}, 0xff3c322e);
    re.FillRect(ui_rect_t{x, 0.5f, width * cl.loading_progress, 0.012f}, 0xff14a0f5);
  }
  if (re.DrawText) {
    char text[320];
    snprintf(text, sizeof(text), "%s %s", cl.loading_alt_text ? "Entering" : "Loading", cl.configstrings[CS_MAP]);
    Com_CleanText(text);
    ui_text_t record{};
    record.text = text;
    record.rect = ui_rect_t{x, 0.46f, width, 0.03f};
    record.color = 0xffffffff;
    record.max_width = width;
    record.max_height = 1.33f;
    record.font_height = 0.02f;
    re.DrawText(&record);
  }
}

void SCR_DrawLoadingLayout() {
  const uint8_t *blob = cl.layouts[LAYER_LOADING];
  if (!blob) return;
  layout_current_layer = LAYER_LOADING;
  layout_current_window = 0;
  if (!SCR_ClearLayer(blob, LAYER_LOADING)) {
    draw_plain_loading();
    return;
  }
  SCR_LayoutDrawOverlay(blob);
}

// Layer 10 once for each entity whose flags the held overlay keys name,
// rooted at the entity's overlay point.
static void draw_entity_overlays() {
  uint32_t mask = CL_EntityOverlayMask();
  const uint8_t *blob = cl.layouts[10];
  if (!mask || !blob || (cl.playerstate.uiflags & 0x400) || !re.EntityOverlayPoint) return;
  uint32_t hovered = cl.hovered_entity;
  bool all = CL_EntityOverlayAllHeld();
  uint32_t count;
  const render_entity_t *entities = V_RenderEntities(&count);
  for (uint32_t i = 0; i < count; i++) {
    const render_entity_t &entity = entities[i];
    if (entity.number < 1 || entity.number > 32767) continue;
    if (!(static_cast<uint32_t>(cl.entities[entity.number].current.flags) & mask)) continue;
    if (entity.number == hovered && !all) continue;
    float point[3], at[2];
    if (!re.EntityOverlayPoint(&entity, point) || !SCR_ProjectWorldPoint(point, at)) continue;
    cl.hovered_entity = entity.number;
    SCR_SetEntityOverlayContext(true);
    layout_current_layer = 10;
    layout_current_window = 0;
    SCR_ClearLayer(blob, 10);
    ui_rect_t root{at[0], at[1], 0, 0};
    SCR_SetLayoutRoot(&root);
    SCR_LayoutDrawOverlay(blob);
  }
  cl.hovered_entity = hovered;
  SCR_SetEntityOverlayContext(false);
}

void SCR_DrawLayout() {
  SCR_LayoutSelectedCacheEnter();
  SCR_LayoutClearTooltip();
  draw_entity_overlays();
  uint32_t hidden = static_cast<uint32_t>(cl.playerstate.uiflags);
  for (int layer = 0; layer < LAYOUT_LAYERS; layer++) {
    const uint8_t *blob = cl.layouts[layer];
    if (!blob || layer == LAYER_LOADING) continue;
    ui_rect_t root;
    bool hover_root = false;
    if (layer == 10) {
      if (CL_EntityOverlayAllHeld() || (hidden & 0x400)) continue;
      SCR_ClearLayer(blob, layer);
      if (!SCR_LayoutWorldHoverRoot(&root)) continue;
      hover_root = true;
    } else if (layer == 17) {
      if (!CL_ChatActive() || (hidden & 0x20000)) continue;
    } else if (hidden & (1u << layer)) {
      continue;
    }
    layout_current_layer = static_cast<uint32_t>(layer);
    layout_current_window = 0;
    if (!hover_root) SCR_LayoutLayer(blob, layer);
    if (hover_root) SCR_SetLayoutRoot(&root);
    SCR_LayoutUpdateTooltip(blob);
    SCR_LayoutDrawOverlay(blob);
  }
  CL_WindowDraw();
  SCR_LayoutSelectedCacheLeave();
}

uint32_t SCR_FpsStep(scr_fps_counter_t *c, int msec) {
  c->elapsed += static_cast<uint32_t>(msec > 0 ? msec : 0);
  c->frames++;
  if (c->elapsed >= 500) {
    c->fps = (c->frames * 1000 + 1000) / c->elapsed;
    c->elapsed = c->frames = 0;
  } else if (!c->fps && msec > 0) {
    // Before the first half second the frame's own rate stands; a frame of
    // 0 ms has none.
    c->fps = 1000 / static_cast<uint32_t>(msec);
  }
  return c->fps;
}

static void draw_fps(int msec) {
  static scr_fps_counter_t counter;
  if (!Cvar_Integer("scr_showfps", 1) || !re.DrawDebugString) return;
  uint32_t fps = SCR_FpsStep(&counter, msec);
  char text[64];
  uint32_t draws = re.DrawCallCount ? re.DrawCallCount() : 0;
  if (fps)
    snprintf(text, sizeof(text), "FPS %u  Drawcalls %u", fps, draws);
  else
    snprintf(text, sizeof(text), "FPS --  Drawcalls %u", draws);
  uint32_t height = drawable_height();
  re.DrawDebugString(10.0f, height < 12 ? 0.0f : static_cast<float>(height - 12), text);
}

static void profile_frame() {
  static uint32_t frames;
  static uint64_t draws, started;
  if (!Cvar_Integer("com_profile", 0) || cls.state != CLS_ACTIVE || cl.playerstate.client_ui_state != 0) {
    frames = 0;
    draws = 0;
    started = 0;
    return;
  }
  uint64_t now = SDL_GetPerformanceCounter(), frequency = SDL_GetPerformanceFrequency();
  if (!started) started = now;
  frames++;
  draws += re.DrawCallCount ? re.DrawCallCount() : 0;
  double elapsed_ms = frequency ? static_cast<double>(now - started) * 1000.0 / static_cast<double>(frequency) : 0;
  if (elapsed_ms < 1000.0) return;
  fprintf(stderr, "[SCR_FPS] frames=%u elapsed_ms=%.3f fps=%.2f avg_drawcalls=%.1f\n", frames, elapsed_ms,
          frames * 1000.0 / elapsed_ms, static_cast<double>(draws) / frames);
  frames = 0;
  draws = 0;
  started = now;
}

static r_handle_t notification_font() {
  r_handle_t first = 0;
  for (int i = 1; i < MAX_FONTS; i++) {
    if (!cl.font_handles[i]) continue;
    if (!first) first = cl.font_handles[i];
    const char *comma = strchr(cl.configstrings[CS_FONTS + i], ',');
    if (comma && strcmp(comma + 1, "10") == 0) return cl.font_handles[i];
  }
  return first;
}

static void draw_local_notification() {
  if (!local_notification[0]) return;
  if (static_cast<int32_t>(CL_RealTime() - local_notification_end_ms) >= 0) {
    local_notification[0] = 0;
    return;
  }
  const canvas_t *canvas = CL_Canvas();
  float w = canvas->width, h = canvas->height;
  if (!re.DrawText || !(w > 0.0f) || !(h > 0.0f)) return;
  ui_text_t text{};
  text.font = notification_font();
  text.text = local_notification;
  text.rect = ui_rect_t{canvas->x + 0.26375f * w + 0.001f, canvas->y + 0.69083333f * h + 0.001f, 0.775f * w,
                        0.05833333f * h};
  text.max_width = text.rect.w;
  text.max_height = text.rect.h;
  text.color = 0xff000000;
  re.DrawText(&text);
  text.rect.x -= 0.001f;
  text.rect.y -= 0.001f;
  text.color = 0xff00ccff;
  re.DrawText(&text);
}

static int saved_cursor_visibility = -2;  // -2: not saved

void SCR_UpdateSystemCursor(bool game_cursor_drawn) {
  if (game_cursor_drawn) {
    if (saved_cursor_visibility == -2) saved_cursor_visibility = SDL_ShowCursor(SDL_QUERY);
    SDL_ShowCursor(SDL_DISABLE);
  } else if (saved_cursor_visibility != -2) {
    SDL_ShowCursor(saved_cursor_visibility);
    saved_cursor_visibility = -2;
  }
}

static void draw_world_or_window() {
  if (CL_WindowPresentationActive()) {
    if (re.FillRect) {
      // The canvas may not cover the drawable: fill all of it.
      ui_rect_t all = re.ScreenRect ? re.ScreenRect() : ui_rect_t{0, 0, CL_Canvas()->width, CL_Canvas()->height};
      re.FillRect(all, 0xff000000);
    }
    CL_WindowDraw();
    return;
  }
  V_RenderView();
  if (Cvar_Integer("r_hud", 1)) SCR_DrawLayout();
  if (CL_ChatActive() && re.DrawDebugString) {
    char line[256];
    snprintf(line, sizeof(line), "> %s_", CL_ChatText());
    re.DrawDebugString(10.0f, 0.68f * static_cast<float>(drawable_height()), line);
  }
}

void SCR_DrawScreenField(int msec) {
  SCR_GamepadBeginUIFrame();
  if (re.BeginFrame) re.BeginFrame();
  if (CL_MovieActive()) {
    SCR_UpdateSystemCursor(true);
    CL_MovieDraw();
  } else {
    switch (cls.state) {
      case CLS_ACTIVE: draw_world_or_window(); break;
      case CLS_CONNECTING:
      case CLS_CONNECTED:
        if (cl.playerstate.client_ui_state == 1)
          SCR_DrawLoadingLayout();
        else if (menu.Draw)
          menu.Draw(cl.time);
        break;
      case CLS_DISCONNECTED:
        if (cl.playerstate.client_ui_state != 1 && menu.Draw) menu.Draw(cl.time);
        break;
      default: Com_Error(ERR_INTERNAL, "SCR_DrawScreenField: bad cls.state"); break;
    }
    CON_DrawConsole();
    profile_frame();
    draw_fps(msec);
    SCR_DrawRadialMenu();
    draw_local_notification();
    float centre[2], radius;
    if (SCR_GamepadSelectionCircleShown(centre, &radius) && re.DrawCircle)
      re.DrawCircle(0xf5ffffff, centre[0], centre[1], radius);
    SCR_DrawGameCursor();
  }
  CL_ScreenshotTake();
  if (re.EndFrame) re.EndFrame();
}

static void draw_frame(int msec) {
  if (++scr_depth > 2) Com_Error(ERR_INTERNAL, "SCR_UpdateScreen: recursively called");
  scr_depth = 1;
  SCR_DrawScreenField(msec);
  scr_depth = 0;
}

static void count_norefresh(int msec) {
  static uint32_t loops, elapsed;
  if (!Cvar_Integer("r_stats", 0)) {
    loops = elapsed = 0;
    return;
  }
  loops++;
  elapsed += static_cast<uint32_t>(msec > 0 ? msec : 0);
  if (elapsed < 1000) return;
  fprintf(stderr, "[R_NOREFRESH] loops=%u\n", static_cast<unsigned>(static_cast<uint64_t>(loops) * 1000 / elapsed));
  loops = elapsed = 0;
}

void SCR_UpdateScreen(int msec) {
  if (!scr_initialized) return;
  if (Cvar_Integer("r_norefresh", 0)) {
    count_norefresh(msec);
    return;
  }
  if (cls.plaque_time) {
    uint32_t now = SDL_GetTicks();
    cl.loading_alt_text = CL_LoadingShowsAlternateText(now) ? 1 : 0;
    if (cl.loading_alt_text) {
      if (now - last_plaque_repaint >= 500) SCR_UpdateLoadingPlaque();
    } else if (now - cls.plaque_time > 120000) {
      fprintf(stderr, "Loading plaque timed out.\n");
      cls.plaque_time = 0;
    }
    return;
  }
  if (!SCR_FrameDue(SDL_GetTicks())) return;
  draw_frame(msec);
}

void SCR_BeginLoadingPlaque() {
  if (cls.plaque_time || cls.state == CLS_DISCONNECTED || cls.key_dest == key_console) return;
  SCR_ForceFrame();
  SCR_UpdateScreen(0);
  uint32_t now = SDL_GetTicks();
  cls.plaque_time = now ? now : 1;
}

void SCR_EndLoadingPlaque() { cls.plaque_time = 0; }

void SCR_UpdateLoadingPlaque() {
  if (!cls.plaque_time || Cvar_Integer("r_norefresh", 0) || cl.playerstate.client_ui_state != 1) return;
  last_plaque_repaint = SDL_GetTicks();
  draw_frame(0);
}
