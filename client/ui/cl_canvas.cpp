// The UI canvas: the rectangle of canvas units (0.6 high) that the renderer
// maps onto the drawable, chosen by one of three policies, and the chrome
// value the game is told with "ui_canvas".
#include <cctype>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/ui/scr_screen.h"
#include "common/files/fs.h"

static canvas_t canvas;
static const char *const canvas_policy_names[] = {"stretch", "expand", "expand-center"};

const canvas_t *CL_Canvas() { return &canvas; }

// The canvas of a drawable of width x height pixels under canvas->policy:
// 0.6 units high; wider than 4:3 it grows (policy 1) or grows with the
// scene kept 0.8 wide in its middle (policy 2, chrome 1).
void CL_CanvasGeometry(canvas_t *c, uint32_t width, uint32_t height) {
  c->x = c->y = 0.0f;
  c->height = c->scene_height = 0.6f;
  c->scene_y = 0.0f;
  c->width = c->scene_width = 0.8f;
  c->scene_x = 0.0f;
  c->chrome = 0;
  if (width && height && c->policy != 0 && static_cast<float>(width) / static_cast<float>(height) > 1.3333334f) {
    c->width = 0.6f * static_cast<float>(width) / static_cast<float>(height);
    if (c->policy == 2) {
      c->scene_width = 0.8f;
      c->scene_x = (c->width - 0.8f) / 2.0f;
      c->chrome = 1;
    } else {
      c->scene_width = c->width;
    }
  }
  c->pixel_width = width;
  c->pixel_height = height;
}

static void compute_geometry(uint32_t width, uint32_t height) {
  CL_CanvasGeometry(&canvas, width, height);
  if (re.SetCanvas) re.SetCanvas(&canvas);
}

static void drawable_size(uint32_t *width, uint32_t *height) {
  uint64_t size = re.DrawableSize ? re.DrawableSize() : 0;
  *width = static_cast<uint32_t>(size);
  *height = static_cast<uint32_t>(size >> 32);
}

// Skips // and /* */ comments, then looks for File "ConsoleTexture05".
static bool mentions_center_texture(const char *text) {
  const char *p = text;
  while (*p) {
    if (p[0] == '/' && p[1] == '/') {
      while (*p && *p != '\n') p++;
      continue;
    }
    if (p[0] == '/' && p[1] == '*') {
      const char *end = strstr(p + 2, "*/");
      if (!end) return false;
      p = end + 2;
      continue;
    }
    bool word_start = p == text || !(isalnum(static_cast<unsigned char>(p[-1])) || p[-1] == '_');
    if (word_start && strncmp(p, "File", 4) == 0) {
      const char *q = p + 4;
      if (*q == ' ' || *q == '\t') {
        while (*q == ' ' || *q == '\t') q++;
        if (strncasecmp(q, "\"ConsoleTexture05\"", 18) == 0) return true;
      }
    }
    p++;
  }
  return false;
}

uint32_t CL_GameCanvasPolicy() {
  uint32_t length = 0;
  auto *text = static_cast<char *>(FS_ReadFile("UI\\FrameDef\\UI\\ConsoleUI.fdf", &length));
  if (!text) {
    fprintf(stderr, "WC3: ConsoleUI.fdf unavailable; keeping the classic stretched canvas\n");
    return 0;
  }
  uint32_t policy = mentions_center_texture(text) ? 2 : 0;
  FS_FreeFile(text);
  return policy;
}

void CL_CanvasInit() {
  canvas = canvas_t{};
  canvas.sent_chrome = 2;  // the first settled value is always sent
  canvas.policy = CL_GameCanvasPolicy();
  uint32_t width, height;
  drawable_size(&width, &height);
  compute_geometry(width, height);
  canvas.settled_chrome = canvas.chrome;
  fprintf(stderr, "UI canvas: %s policy\n", canvas_policy_names[canvas.policy]);
}

void CL_CanvasResolvePolicy() {
  uint32_t policy = CL_GameCanvasPolicy();
  if (policy != canvas.policy) fprintf(stderr, "UI canvas: %s policy\n", canvas_policy_names[policy]);
  canvas.policy = policy;
  compute_geometry(canvas.pixel_width, canvas.pixel_height);
}

void CL_CanvasWindowChanged() {
  uint32_t width, height;
  drawable_size(&width, &height);
  compute_geometry(width, height);
}

void CL_CanvasFrame(uint32_t now) {
  uint32_t width, height;
  drawable_size(&width, &height);
  compute_geometry(width, height);
  if (width != canvas.last_width || height != canvas.last_height) {
    canvas.last_width = width;
    canvas.last_height = height;
    canvas.settle_start = now;
  } else if (now - canvas.settle_start >= 250) {
    canvas.settled_chrome = canvas.chrome;
  }
  if (cls.state == CLS_ACTIVE && canvas.settled_chrome != canvas.sent_chrome) {
    canvas.sent_chrome = canvas.settled_chrome;
    char text[32];
    snprintf(text, sizeof(text), "ui_canvas %u", canvas.settled_chrome);
    Cmd_ForwardToServer(text);
  }
}

void CL_CanvasWriteChrome() {
  canvas.settled_chrome = canvas.sent_chrome = canvas.chrome;
  char text[32];
  snprintf(text, sizeof(text), "ui_canvas %u", canvas.chrome);
  CL_WriteUserCommand(text);
}
