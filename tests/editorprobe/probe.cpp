// Test modules of the editor interface, one source built several ways:
// PROBE_VERSION is the version it speaks, PROBE_NO_ENTRY leaves the entry
// out, PROBE_INIT_FAILS refuses to start, PROBE_NO_FRAME gives a table
// without its Frame entry. The plain one registers its
// command from a buffer it then overwrites, and a name the host owns.
#include <cstdio>
#include <cstring>

#include "common/api/editor_api.h"

#ifdef PROBE_NO_ENTRY
// Some other entry, but not the one the host asks for.
extern "C" __attribute__((visibility("default"))) int GetEditorTable(void) { return 5; }
#else

#ifndef PROBE_VERSION
#define PROBE_VERSION EDITOR_API_VERSION
#endif

namespace {

const editor_import_t *imports;
bool ran;

void Probe_f() {
  fprintf(stderr, "probe: ran with %d arguments\n", imports->Argc() - 1);
  ran = true;
}

void Probe_Screenshot_f() { fprintf(stderr, "probe: took the screenshot command\n"); }

bool Probe_Init(const char *map) {
  fprintf(stderr, "probe: init %s\n", map ? map : "no map");
#ifdef PROBE_INIT_FAILS
  return false;
#else
  imports->InsertText("probe_ran 1 2");
  return true;
#endif
}

void Probe_Shutdown() { fprintf(stderr, "probe: shutdown\n"); }
void Probe_Event(SDL_Event *) {}
#ifdef PROBE_NO_FRAME
constexpr bool (*Probe_Frame)(uint32_t) = nullptr;
#else
bool Probe_Frame(uint32_t) { return !ran; }
#endif

}  // namespace

extern "C" __attribute__((visibility("default"))) int GetEditorAPI(editor_api_t *api, const editor_import_t *import) {
  imports = import;
  static char name[32];
  snprintf(name, sizeof(name), "probe_ran");
  import->AddCommand(name, Probe_f);
  snprintf(name, sizeof(name), "probe_gone");
  import->AddCommand("screenshot", Probe_Screenshot_f);
  *api = editor_api_t{PROBE_VERSION, Probe_Init, Probe_Shutdown, Probe_Event, Probe_Frame};
  return 1;
}
#endif
