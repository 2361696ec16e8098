// The stand-in renderer: R_GetAPI, start-up and shutdown, the drawable and
// its window, frames, screenshots, the canvas and the window slots. It
// draws with SDL's software renderer into a surface of its own, shown in a
// window when SDL has a video driver (a real display, Xvfb, or the dummy
// driver) and kept off screen otherwise, so screenshots work everywhere.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "modules/renderer/r_local.h"
#include "modules/renderer/r_record.h"

r_state_t r;

void R_CountDraw() {
  r.draw_calls++;
  r.frame_draw_calls++;
  R_ClearIfPending();
}

// The frame's black is put in before the first thing drawn on it, so that
// a first draw that covers every pixel anyway (the terrain through the
// camera) can take its place.
void R_ClearIfPending() {
  if (!r.clear_pending) return;
  r.clear_pending = false;
  R_ClearFrame();
}

void R_ClearFrame() {
  if (!r.renderer) return;
  SDL_SetRenderDrawColor(r.renderer, 0, 0, 0, 255);
  SDL_RenderClear(r.renderer);
}

void R_CreateFrame(int width, int height) {
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  if (r.renderer) {
    R_DropTextures();
    SDL_DestroyRenderer(r.renderer);
  }
  if (r.frame) SDL_FreeSurface(r.frame);
  uint32_t format = SDL_PIXELFORMAT_ARGB8888;
  SDL_Surface *screen = r.window ? SDL_GetWindowSurface(r.window) : nullptr;
  if (screen && screen->format->format == SDL_PIXELFORMAT_RGB888) format = SDL_PIXELFORMAT_RGB888;
  r.frame = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, format);
  // The finished frame replaces the window's pixels: SDL would blend a
  // surface with alpha onto them, a per-pixel cost for the same picture.
  if (r.frame) SDL_SetSurfaceBlendMode(r.frame, SDL_BLENDMODE_NONE);
  r.renderer = r.frame ? SDL_CreateSoftwareRenderer(r.frame) : nullptr;
  if (r.renderer) SDL_SetRenderDrawBlendMode(r.renderer, SDL_BLENDMODE_BLEND);
  r.width = width;
  r.height = height;
}

// A window size no larger than the display's room for windows (less the
// window's borders, when the window manager says them): a larger one is
// scaled down, its shape kept, and a line says so. Off screen (no video, or
// SDL's drivers without a display) any size stands.
static void fit_to_display(int *width, int *height) {
  const char *driver = r.video ? SDL_GetCurrentVideoDriver() : nullptr;
  if (!driver || strcmp(driver, "dummy") == 0 || strcmp(driver, "offscreen") == 0) return;
  int display = r.window ? SDL_GetWindowDisplayIndex(r.window) : 0;
  SDL_Rect room;
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &room) != 0 || room.w <= 0 || room.h <= 0) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (r.window && SDL_GetWindowBordersSize(r.window, &top, &left, &bottom, &right) == 0) {
    room.w -= left + right;
    room.h -= top + bottom;
  }
  if (*width <= room.w && *height <= room.h) return;
  double scale = std::min(static_cast<double>(room.w) / *width, static_cast<double>(room.h) / *height);
  int fitted_w = std::max(1, static_cast<int>(*width * scale)), fitted_h = std::max(1, static_cast<int>(*height * scale));
  if (r.ri.Printf)
    r.ri.Printf("A window of %dx%d is larger than the display (%dx%d): it is %dx%d\n", *width, *height, room.w, room.h,
                fitted_w, fitted_h);
  *width = fitted_w;
  *height = fitted_h;
}

// A window on the display when there is one, else on SDL's dummy driver
// (which SDL would otherwise pass over for one that starts a GL stack).
static void open_window(int width, int height) {
  const char *wanted = r.ri.Cvar_String ? r.ri.Cvar_String("r_window", "1") : "1";
  if (strcmp(wanted, "0") == 0) return;
  auto set = [](const char *name) { const char *value = SDL_getenv(name); return value && *value; };
  if (!set("SDL_VIDEODRIVER") && !set("DISPLAY") && !set("WAYLAND_DISPLAY"))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (SDL_getenv("SDL_VIDEODRIVER")) return;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
  }
  r.video = true;
  fit_to_display(&width, &height);
  // The frame is copied into the window's own surface: SDL is not to put a
  // GL texture behind it, which on a software GL stack costs more than the
  // copy (a user's SDL_FRAMEBUFFER_ACCELERATION still decides).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  r.window = SDL_CreateWindow("Gorvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_RESIZABLE);
  if (!r.window && r.ri.Printf) r.ri.Printf("R_Init: no window (%s); drawing off screen\n", SDL_GetError());
}

static void R_Init(int width, int height) {
  R_Record(0, "Init", "%d %d", width, height);
  if (r.initialized) return;
  r.initialized = true;
  open_window(width, height);
  if (r.window) SDL_GetWindowSize(r.window, &width, &height);
  R_CreateFrame(width, height);
  r.canvas.width = 0.8f;
  r.canvas.height = 0.6f;
}

static void R_Shutdown() {
  R_Record(1, "Shutdown", "%s", "");
  R_RecordFlush();
  R_UnloadWorld();
  R_FreeMedia();
  R_DropTextures();
  if (r.renderer) SDL_DestroyRenderer(r.renderer);
  if (r.frame) SDL_FreeSurface(r.frame);
  if (r.window) SDL_DestroyWindow(r.window);
  if (r.video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  renderer_import_t imports = r.ri;
  r.~r_state_t();
  new (&r) r_state_t();
  r.ri = imports;
}

void R_Present() {
  if (!r.window || !r.frame) return;
  SDL_Surface *screen = SDL_GetWindowSurface(r.window);
  if (!screen) return;
  if (screen->w == r.frame->w && screen->h == r.frame->h)
    SDL_BlitSurface(r.frame, nullptr, screen, nullptr);
  else
    SDL_BlitScaled(r.frame, nullptr, screen, nullptr);
  SDL_UpdateWindowSurface(r.window);
}

static void R_BeginFrame() {
  R_Record(21, "BeginFrame", "%s", "");
  r.frame_draw_calls = 0;
  r.clear_pending = true;
}

static void R_EndFrame() {
  R_Record(22, "EndFrame", "draws=%u", r.frame_draw_calls);
  R_ClearIfPending();
  if (r.renderer) SDL_RenderFlush(r.renderer);
  R_Present();
  R_RecordEndFrame();
}

bool R_WriteScreenshot(const char *path) {
  if (!r.frame || !path || !*path) return false;
  R_ClearIfPending();
  if (r.renderer) SDL_RenderFlush(r.renderer);
  size_t length = strlen(path);
  if (length >= 4 && strcasecmp(path + length - 4, ".ppm") == 0) {
    FILE *file = fopen(path, "wb");
    if (!file) return false;
    fprintf(file, "P6\n%d %d\n255\n", r.frame->w, r.frame->h);
    SDL_LockSurface(r.frame);
    bool ok = true;
    for (int y = 0; y < r.frame->h && ok; y++) {
      const auto *row = reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(r.frame->pixels) +
                                                           static_cast<size_t>(y) * r.frame->pitch);
      for (int x = 0; x < r.frame->w && ok; x++) {
        uint8_t rgb[3] = {static_cast<uint8_t>(row[x] >> 16), static_cast<uint8_t>(row[x] >> 8),
                          static_cast<uint8_t>(row[x])};
        ok = fwrite(rgb, 1, 3, file) == 3;
      }
    }
    SDL_UnlockSurface(r.frame);
    return fclose(file) == 0 && ok;
  }
  return IMG_SavePNG(r.frame, path) == 0;
}

static bool R_Screenshot(const char *path) {
  R_Record(23, "Screenshot", "%s", path ? path : "(null)");
  return R_WriteScreenshot(path);
}

static uint64_t R_DrawableSize() {
  return static_cast<uint64_t>(static_cast<uint32_t>(r.width)) | static_cast<uint64_t>(static_cast<uint32_t>(r.height)) << 32;
}

static ui_rect_t R_ScreenRect() { return ui_rect_t{r.canvas.x, r.canvas.y, r.canvas.width, r.canvas.height}; }

static void R_SetCanvas(const canvas_t *canvas) {
  if (!canvas) return;
  R_Record(11, "SetCanvas", "%.5f %.5f %.5f %.5f scene=%.5f %.5f %.5f %.5f pixels=%ux%u", canvas->x, canvas->y,
           canvas->width, canvas->height, canvas->scene_x, canvas->scene_y, canvas->scene_width, canvas->scene_height,
           canvas->pixel_width, canvas->pixel_height);
  r.canvas = *canvas;
  if (!(r.canvas.width > 0.0f) || !(r.canvas.height > 0.0f)) {
    r.canvas.width = 0.8f;
    r.canvas.height = 0.6f;
  }
}

static uint32_t R_DrawCallCount() { return r.frame_draw_calls; }

static void R_SetVideoMode(int width, int height) {
  R_Record(13, "SetVideoMode", "%d %d", width, height);
  if (r.window) {
    if (!(SDL_GetWindowFlags(r.window) & SDL_WINDOW_FULLSCREEN)) fit_to_display(&width, &height);
    SDL_SetWindowSize(r.window, width, height);
    // A window made larger where it stood may reach past the screen's
    // edge, its title buttons out of reach: it is centred again.
    if (!(SDL_GetWindowFlags(r.window) & SDL_WINDOW_FULLSCREEN)) {
      int display = SDL_GetWindowDisplayIndex(r.window);
      if (display < 0) display = 0;
      SDL_SetWindowPosition(r.window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    }
    SDL_GetWindowSize(r.window, &width, &height);
  }
  R_CreateFrame(width, height);
}

static void R_SetWindowState(int state) {
  R_Record(14, "SetWindowState", "%d", state);
  r.window_state = state;
  if (!r.window) return;
  if (state == 1)
    SDL_MaximizeWindow(r.window);
  else if (state == 2)
    SDL_MinimizeWindow(r.window);
  else
    SDL_RestoreWindow(r.window);
}

static int R_WindowState() { return r.window_state; }

static void R_WindowEvent(int event, int data1, int data2) {
  R_Record(17, "WindowEvent", "%d %d %d", event, data1, data2);
  // The window manager may change the state on its own.
  if (event == SDL_WINDOWEVENT_MAXIMIZED) r.window_state = 1;
  if (event == SDL_WINDOWEVENT_MINIMIZED) r.window_state = 2;
  if (event == SDL_WINDOWEVENT_RESTORED) r.window_state = 0;
  if ((event == SDL_WINDOWEVENT_RESIZED || event == SDL_WINDOWEVENT_SIZE_CHANGED) && data1 > 0 && data2 > 0 &&
      (data1 != r.width || data2 != r.height))
    R_CreateFrame(data1, data2);
}

static void R_DrawPanel(const ui_panel_t *panel) {
  if (!panel) return;
  R_Record(16, "DrawPanel", "%.1f %.1f %.1f %.1f kind=%d radius=%.1f", panel->rect.x, panel->rect.y, panel->rect.w,
           panel->rect.h, panel->kind, panel->radius);
}

static void R_Reserved() {}

extern "C" renderer_api_t R_GetAPI(renderer_import_t import) {
  r.ri = import;
  renderer_api_t api{};
  api.Init = R_Init;
  api.Shutdown = R_Shutdown;
  api.DrawableSize = R_DrawableSize;
  api.ScreenRect = R_ScreenRect;
  api.SetCanvas = R_SetCanvas;
  api.DrawCallCount = R_DrawCallCount;
  api.SetVideoMode = R_SetVideoMode;
  api.SetWindowState = R_SetWindowState;
  api.WindowState = R_WindowState;
  api.DrawPanel = R_DrawPanel;
  api.WindowEvent = R_WindowEvent;
  api.BeginFrame = R_BeginFrame;
  api.EndFrame = R_EndFrame;
  api.Screenshot = R_Screenshot;
  api.Reserved24 = api.Reserved32 = api.Reserved37 = api.Reserved46 = api.Reserved48 = R_Reserved;
  api.Reserved61 = api.Reserved62 = api.Reserved63 = R_Reserved;
  R_FillSlots2D(&api);
  R_FillSlotsText(&api);
  R_FillSlotsMedia(&api);
  R_FillSlotsWorld(&api);
  return api;
}
