// The editor's run: the tables exchanged, then a frame loop of about 16 ms
// that hands the module SDL's events and the scripted ones, runs the
// console (and the command file), and draws the module's frame.
#include <SDL.h>

#include <cstdio>

#include "client/client.h"
#include "client/sound/sound.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "launcher/editor/editor.h"

void CL_Screenshot_f();

static editor_api_t editor;

static void deliver(SDL_Event *event) { editor.Event(event); }

// A table of the right version may still lack an entry; calling it would
// crash the host.
static const char *missing_entry(const editor_api_t &api) {
  if (!api.Init) return "Init";
  if (!api.Shutdown) return "Shutdown";
  if (!api.Event) return "Event";
  if (!api.Frame) return "Frame";
  return nullptr;
}

static void pump_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_WINDOWEVENT && event.window.event >= SDL_WINDOWEVENT_MOVED &&
        event.window.event <= SDL_WINDOWEVENT_SIZE_CHANGED && re.WindowEvent)
      re.WindowEvent(event.window.event, event.window.data1, event.window.data2);
    editor.Event(&event);
  }
}

static void draw_frame(uint32_t msec, bool *keep) {
  if (re.BeginFrame) re.BeginFrame();
  *keep = editor.Frame(msec);
  CL_ScreenshotTake();
  if (re.EndFrame) re.EndFrame();
}

int CL_EditorRun(GetEditorAPI_t entry, const char *map) {
  const editor_import_t *import = CL_EditorImports();
  if (!Cmd_Exists("screenshot")) Cmd_AddCommand("screenshot", CL_Screenshot_f);
  CL_EditorInputInit();
  CL_InitRendererWindowed();
  if (re.SetWindowState) re.SetWindowState(1);
  SDL_StartTextInput();

  editor = editor_api_t{};
  entry(&editor, import);
  if (editor.Version != EDITOR_API_VERSION) {
    fprintf(stderr, "editor: the module speaks version %u, this program %u\n", editor.Version, EDITOR_API_VERSION);
    return 1;
  }
  if (const char *missing = missing_entry(editor)) {
    fprintf(stderr, "editor: the module's table has no %s\n", missing);
    return 1;
  }
  if (!editor.Init(map)) {
    fprintf(stderr, "editor: the module did not start\n");
    return 1;
  }

  if (!S_Init()) fprintf(stderr, "editor: no sound device; sounds will not play\n");
  Cbuf_AddLateCommands();
  Cbuf_Execute();
  // What the "+" commands queued is the first frame's input; the commands
  // after them wait a frame, as they would after any other.
  bool startup_input = cl_edin.count > 0;

  uint32_t last = SDL_GetTicks();
  for (uint32_t frames = 0;;) {
    pump_events();
    if (startup_input)
      startup_input = false;
    else if (!Com_RunCommandFile())
      Cbuf_Execute();
    CL_EditorInputFrame(deliver);

    uint32_t now = SDL_GetTicks();
    bool keep;
    draw_frame(now - last, &keep);
    frames++;
    int limit = Cvar_Integer("com_frame_limit", 0);
    if (limit > 0 && frames >= static_cast<uint32_t>(limit)) break;
    CL_ReapProcesses();
    uint32_t ticks = SDL_GetTicks();
    if (!keep) break;
    if (ticks - now <= 15) SDL_Delay(now + 16 - ticks);
    last = now;
  }
  Cbuf_Execute();
  editor.Shutdown();
  S_Shutdown();
  return 0;
}
