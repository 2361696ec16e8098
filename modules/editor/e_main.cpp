// The stand-in editor's table and life: version 5, its two console
// commands, and the map list and file search asked once at start.
#include <cstdio>
#include <cstring>

#include "modules/editor/e_local.h"

e_state_t e;

// "editor_note text...": a mark in the log, for scripts to find their place.
static void E_Note_f() {
  char text[512] = "";
  size_t used = 0;
  for (int i = 1; i < e.import->Argc() && used < sizeof(text) - 1; i++)
    used += static_cast<size_t>(
        snprintf(text + used, sizeof(text) - used, "%s%s", i > 1 ? " " : "", e.import->Argv(i)));
  E_Log("note %s", text);
}

static void E_Quit_f() {
  E_Log("command editor_quit");
  e.quit = true;
}

static void count_map(const char *name, void *) { E_Log("map %s", name); }

static void count_file(const char *name, void *) { E_Log("file %s", name); }

static bool E_Init(const char *map) {
  E_LogOpen();
  snprintf(e.map, sizeof(e.map), "%s", map ? map : "");
  E_Log("init %s", map ? map : "no map");
  e.import->AddCommand("editor_note", E_Note_f);
  e.import->AddCommand("editor_quit", E_Quit_f);
  e.maps = e.import->ListMaps(count_map, nullptr);
  E_Log("maps %u", e.maps);
  e.files = e.import->FindFiles("*.mdx", count_file, nullptr);
  E_Log("files %u", e.files);
  return true;
}

static void E_Shutdown() {
  E_Log("shutdown after %u frames", e.frames);
  E_LogClose();
}

// Ctrl+V takes the clipboard's text, as an editor's text field would.
static void paste() {
  char *text = SDL_GetClipboardText();
  size_t length = text ? strlen(text) : 0;
  size_t line = text ? strcspn(text, "\r\n") : 0;
  E_Log("paste %zu bytes: %.*s", length, static_cast<int>(line < 60 ? line : 60), text ? text : "");
  SDL_free(text);
}

static void E_Event(SDL_Event *event) {
  E_LogEvent(event);
  switch (event->type) {
    case SDL_QUIT: e.quit = true; break;
    case SDL_MOUSEMOTION:
      e.x = event->motion.x;
      e.y = event->motion.y;
      e.buttons = event->motion.state;
      break;
    case SDL_MOUSEBUTTONDOWN: e.buttons |= SDL_BUTTON(event->button.button); break;
    case SDL_MOUSEBUTTONUP: e.buttons &= ~SDL_BUTTON(event->button.button); break;
    case SDL_KEYDOWN:
      e.mods = event->key.keysym.mod;
      if (event->key.keysym.sym == SDLK_v && (SDL_GetModState() & KMOD_CTRL)) paste();
      break;
    case SDL_KEYUP: e.mods = event->key.keysym.mod; break;
    default: break;
  }
}

static bool E_Frame(uint32_t) {
  E_Log("frame %u", ++e.frames);
  E_Draw();
  return !e.quit;
}

extern "C" __attribute__((visibility("default"))) int GetEditorAPI(editor_api_t *api, const editor_import_t *import) {
  memset(&e, 0, sizeof(e));
  e.import = import;
  api->Version = EDITOR_API_VERSION;
  api->Init = E_Init;
  api->Shutdown = E_Shutdown;
  api->Event = E_Event;
  api->Frame = E_Frame;
  return 1;
}
