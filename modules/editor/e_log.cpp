// The stand-in editor's event log: every event it is handed, as one line,
// in the order it came, with a line for each frame between them.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "modules/editor/e_local.h"

static FILE *log_file;

void E_LogOpen() {
  const char *path = getenv("GVN_EDITOR_LOG");
  if (path && *path && !log_file) log_file = fopen(path, "w");
}

void E_LogClose() {
  if (log_file) fclose(log_file);
  log_file = nullptr;
}

void E_Log(const char *format, ...) {
  if (!log_file) return;
  va_list args;
  va_start(args, format);
  vfprintf(log_file, format, args);
  va_end(args);
  fputc('\n', log_file);
  fflush(log_file);
}

static const char *button_name(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return "left";
    case SDL_BUTTON_MIDDLE: return "middle";
    case SDL_BUTTON_RIGHT: return "right";
    default: return "other";
  }
}

static void describe(const SDL_Event *event, char *line, size_t size) {
  switch (event->type) {
    case SDL_MOUSEMOTION:
      snprintf(line, size, "motion %d %d rel %d %d buttons 0x%x", event->motion.x, event->motion.y,
               event->motion.xrel, event->motion.yrel, event->motion.state);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      snprintf(line, size, "%s %s clicks %u at %d %d", event->type == SDL_MOUSEBUTTONDOWN ? "press" : "release",
               button_name(event->button.button), event->button.clicks, event->button.x, event->button.y);
      break;
    case SDL_MOUSEWHEEL:
      snprintf(line, size, "wheel %d %d at %d %d", event->wheel.x, event->wheel.y, event->wheel.mouseX,
               event->wheel.mouseY);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      snprintf(line, size, "%s \"%s\" scancode %d mods 0x%04x", event->type == SDL_KEYDOWN ? "keydown" : "keyup",
               SDL_GetKeyName(event->key.keysym.sym), event->key.keysym.scancode, event->key.keysym.mod);
      break;
    case SDL_TEXTINPUT: snprintf(line, size, "text \"%s\"", event->text.text); break;
    case SDL_WINDOWEVENT:
      snprintf(line, size, "window %u %d %d", event->window.event, event->window.data1, event->window.data2);
      break;
    case SDL_QUIT: snprintf(line, size, "quit"); break;
    default: snprintf(line, size, "event 0x%x", event->type); break;
  }
}

void E_LogEvent(const SDL_Event *event) {
  char line[160];
  describe(event, line, sizeof(line));
  E_Log("%s", line);
  // Window and other housekeeping events would crowd out the input.
  if (event->type == SDL_WINDOWEVENT || strncmp(line, "event ", 6) == 0) return;
  if (e.recent_count == E_RECENT) {
    memmove(e.recent[0], e.recent[1], sizeof(e.recent[0]) * (E_RECENT - 1));
    e.recent_count--;
  }
  snprintf(e.recent[e.recent_count++], sizeof(e.recent[0]), "%s", line);
}
