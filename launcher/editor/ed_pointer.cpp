// The pointer commands of the editor's scripted input: moves, presses and
// releases, clicks and double clicks, and wheel notches, in window pixels.
#include <SDL.h>
#include <strings.h>

#include <cstdio>

#include "client/client.h"
#include "common/core/cmd.h"
#include "launcher/editor/editor.h"

static const struct {
  const char *name;
  uint8_t button;  // SDL's number
} cl_edin_buttons[] = {{"left", SDL_BUTTON_LEFT}, {"middle", SDL_BUTTON_MIDDLE}, {"right", SDL_BUTTON_RIGHT}};

static const char *const button_usage = "editor: error: usage: %s [left|middle|right] [clicks]\n";

static int button_index(const char *name) {
  for (int i = 0; i < 3; i++)
    if (strcasecmp(name, cl_edin_buttons[i].name) == 0) return i;
  return -1;
}

struct point_t {
  int32_t x, y;
};

// Two integers inside the drawable.
static bool parse_point(const char *command, const char *x_text, const char *y_text, point_t *out) {
  if (!CL_EditorParseInt(x_text, &out->x) || !CL_EditorParseInt(y_text, &out->y)) {
    fprintf(stderr, "editor: error: %s: %s %s is no pixel\n", command, x_text, y_text);
    return false;
  }
  uint64_t size = re.DrawableSize ? re.DrawableSize() : 0;
  uint32_t width = static_cast<uint32_t>(size), height = static_cast<uint32_t>(size >> 32);
  if (out->x < 0 || out->y < 0 || static_cast<uint32_t>(out->x) >= width ||
      static_cast<uint32_t>(out->y) >= height) {
    fprintf(stderr, "editor: error: %s: pixel %d %d is off the window, %ux%u\n", command, out->x, out->y, width,
            height);
    return false;
  }
  return true;
}

struct buttons_t {
  int index = 0;       // left
  int32_t clicks = 1;
};

// The arguments from first on: [left|middle|right] and, when allowed,
// [clicks]. Prints usage (a format taking the command) when they are not.
static bool parse_buttons(int first, bool clicks_allowed, const char *usage, buttons_t *out) {
  int argc = Cmd_Argc();
  bool ok = argc - first <= (clicks_allowed ? 2 : 1);
  if (ok && argc > first) {
    out->index = button_index(Cmd_Argv(first));
    ok = out->index >= 0;
  }
  if (ok && argc > first + 1) ok = CL_EditorParseInt(Cmd_Argv(first + 1), &out->clicks) && out->clicks > 0;
  if (!ok) fprintf(stderr, usage, Cmd_Argv(0));
  return ok;
}

// Leading coordinates, when the first argument is no button name; *first
// becomes the argument after them.
static bool parse_leading_point(point_t *point, bool *given, int *first) {
  *given = Cmd_Argc() > 1 && button_index(Cmd_Argv(1)) < 0;
  *first = *given ? 3 : 1;
  *point = point_t{cl_edin.x, cl_edin.y};
  return !*given || parse_point(Cmd_Argv(0), Cmd_Argv(1), Cmd_Argv(2), point);
}

static void queue_motion(point_t to) {
  SDL_Event *event = CL_EditorInputPush(SDL_MOUSEMOTION);
  event->motion.state = cl_edin.buttons;
  event->motion.x = to.x;
  event->motion.y = to.y;
  event->motion.xrel = to.x - cl_edin.x;
  event->motion.yrel = to.y - cl_edin.y;
  cl_edin.x = to.x;
  cl_edin.y = to.y;
}

static void queue_button(const buttons_t &buttons, bool down) {
  uint8_t button = cl_edin_buttons[buttons.index].button;
  if (down)
    cl_edin.buttons |= SDL_BUTTON(button);
  else
    cl_edin.buttons &= ~SDL_BUTTON(button);
  SDL_Event *event = CL_EditorInputPush(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
  event->button.button = button;
  event->button.state = down ? SDL_PRESSED : SDL_RELEASED;
  event->button.clicks = static_cast<uint8_t>(buttons.clicks > 255 ? 255 : buttons.clicks);
  event->button.x = cl_edin.x;
  event->button.y = cl_edin.y;
}

void CL_EdMove_f() {
  if (Cmd_Argc() != 3) {
    Cmd_Eprintf("editor: error: usage: ed_move x y (window pixels)\n");
    return;
  }
  point_t to;
  if (!parse_point("ed_move", Cmd_Argv(1), Cmd_Argv(2), &to) || !CL_EditorInputRoom("ed_move", 1)) return;
  queue_motion(to);
  Cmd_Eprintf("editor: ed_move %d %d%s\n", to.x, to.y, cl_edin.buttons ? " (dragging)" : "");
  CL_EditorInputWait(nullptr);
}

static void press_or_release(bool down) {
  buttons_t buttons;
  if (!parse_buttons(1, true, button_usage, &buttons) || !CL_EditorInputRoom(Cmd_Argv(0), 1)) return;
  queue_button(buttons, down);
  fprintf(stderr, "editor: %s %s %d at %d %d\n", Cmd_Argv(0), cl_edin_buttons[buttons.index].name, buttons.clicks,
          cl_edin.x, cl_edin.y);
  CL_EditorInputWait(nullptr);
}

void CL_EdPress_f() { press_or_release(true); }
void CL_EdRelease_f() { press_or_release(false); }

void CL_EdClick_f() {
  point_t to;
  bool moved;
  int first;
  buttons_t buttons;
  if (!parse_leading_point(&to, &moved, &first) || !parse_buttons(first, true, button_usage, &buttons) ||
      !CL_EditorInputRoom("ed_click", moved ? 2 : 1))
    return;
  if (moved) queue_motion(to);
  queue_button(buttons, true);
  const char *name = cl_edin_buttons[buttons.index].name;
  Cmd_Eprintf("editor: ed_click %s %d at %d %d\n", name, buttons.clicks, cl_edin.x, cl_edin.y);
  char release[64];
  snprintf(release, sizeof(release), "ed_release %s %d", name, buttons.clicks);
  CL_EditorInputWait(release);
}

// Two clicks, the second counting 2; each click's release lets a frame pass.
void CL_EdDoubleClick_f() {
  point_t at;
  bool given;
  int first;
  buttons_t buttons;
  if (!parse_leading_point(&at, &given, &first) ||
      !parse_buttons(first, false, "editor: error: usage: %s [x y] [left|middle|right]\n", &buttons))
    return;
  const char *name = cl_edin_buttons[buttons.index].name;
  Cmd_Eprintf("editor: ed_dblclick %s at %d %d\n", name, at.x, at.y);
  char clicks[128];
  if (given)
    snprintf(clicks, sizeof(clicks), "ed_click %d %d %s 1\ned_click %d %d %s 2", at.x, at.y, name, at.x, at.y, name);
  else
    snprintf(clicks, sizeof(clicks), "ed_click %s 1\ned_click %s 2", name, name);
  Cbuf_InsertText(clicks);
}

void CL_EdWheel_f() {
  int32_t notches = 0;
  if (Cmd_Argc() != 2 || !CL_EditorParseInt(Cmd_Argv(1), &notches) || notches == 0) {
    Cmd_Eprintf("editor: error: usage: ed_wheel notches (not 0; positive away from the user)\n");
    return;
  }
  if (!CL_EditorInputRoom("ed_wheel", 1)) return;
  SDL_Event *event = CL_EditorInputPush(SDL_MOUSEWHEEL);
  event->wheel.y = notches;
  event->wheel.preciseY = static_cast<float>(notches);
  event->wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  event->wheel.mouseX = cl_edin.x;
  event->wheel.mouseY = cl_edin.y;
  Cmd_Eprintf("editor: ed_wheel %d at %d %d\n", notches, cl_edin.x, cl_edin.y);
  CL_EditorInputWait(nullptr);
}
