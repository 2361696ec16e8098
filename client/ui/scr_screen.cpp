// The screen update: whether to draw at all, then one frame composed in a
// fixed order (the world or the menus or the loading screen, then the
// counters), then the screenshot and the end of the frame. The layouts,
// console, cursor and gamepad parts join as they are built; until the
// layout engine draws the game's loading layout, a plain loading screen
// stands in for it.
#include <SDL.h>

#include <cstdio>

#include "client/client.h"
#include "client/sound/snd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"

int scr_initialized;
static int scr_depth;
static uint32_t last_plaque_repaint;

static uint32_t drawable_height() { return re.DrawableSize ? static_cast<uint32_t>(re.DrawableSize() >> 32) : 0; }

static void draw_loading() {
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

static void draw_fps(int msec) {
  static uint32_t elapsed, frames, fps;
  if (!Cvar_Integer("scr_showfps", 1) || !re.DrawDebugString) return;
  elapsed += static_cast<uint32_t>(msec > 0 ? msec : 0);
  frames++;
  if (elapsed >= 500) {
    fps = (frames * 1000 + 1000) / elapsed;
    elapsed = frames = 0;
  } else if (!fps && msec > 0) {
    fps = 1000 / static_cast<uint32_t>(msec);
  }
  char text[64];
  uint32_t draws = re.DrawCallCount ? re.DrawCallCount() : 0;
  if (fps)
    snprintf(text, sizeof(text), "FPS %u  Drawcalls %u", fps, draws);
  else
    snprintf(text, sizeof(text), "FPS --  Drawcalls %u", draws);
  uint32_t height = drawable_height();
  re.DrawDebugString(10.0f, height < 12 ? 0.0f : static_cast<float>(height - 12), text);
}

static void SCR_DrawScreenField(int msec) {
  if (re.BeginFrame) re.BeginFrame();
  if (CL_MovieActive()) {
    CL_MovieDraw();
  } else {
    switch (cls.state) {
      case CLS_ACTIVE: V_RenderView(); break;
      case CLS_CONNECTING:
      case CLS_CONNECTED:
        if (cl.playerstate.client_ui_state == 1)
          draw_loading();
        else
          menu.Draw(cl.time);
        break;
      case CLS_DISCONNECTED:
        if (cl.playerstate.client_ui_state != 1) menu.Draw(cl.time);
        break;
      default: Com_Error(ERR_INTERNAL, "SCR_DrawScreenField: bad cls.state"); break;
    }
    draw_fps(msec);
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

void SCR_UpdateScreen(int msec) {
  if (!scr_initialized) return;
  if (Cvar_Integer("r_norefresh", 0)) return;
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
  draw_frame(msec);
}

void SCR_BeginLoadingPlaque() {
  if (cls.plaque_time || cls.state == CLS_DISCONNECTED || cls.key_dest == key_console) return;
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
