// Finding the editor module beside the program (then in ../lib/), and the
// entries main and the launcher call: "-editor" on the command line, the
// editor run in this process, and whether the module is there at all.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "common/core/com.h"
#include "launcher/editor/editor.h"
#include "launcher/launcher.h"

static const char *const editor_dirs[] = {"", "../lib/"};

bool CL_EditorArgs(int argc, char **argv, char *map, unsigned size) {
  if (size) map[0] = 0;
  for (int i = 1; i < argc; i++) {
    if (!argv[i] || strcmp(argv[i], "-editor") != 0) continue;
    if (i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '+' && argv[i + 1][0] != '-')
      snprintf(map, size, "%s", argv[i + 1]);
    return true;
  }
  return false;
}

// found: a module file was there, whether or not it could be used.
static GetEditorAPI_t load_from(const char *base, void **handle, bool *found) {
  *handle = nullptr;
  *found = false;
  if (!base) return nullptr;
  for (const char *dir : editor_dirs) {
    char path[MAX_OSPATH];
    int length = snprintf(path, sizeof(path), "%s%s%s", base, dir, EDITOR_MODULE_NAME);
    if (length < 0 || length > 255) continue;
    void *object = SDL_LoadObject(path);
    if (!object) {
      if (access(path, R_OK) == 0) {
        *found = true;
        fprintf(stderr, "editor: %s does not load: %s\n", path, SDL_GetError());
      }
      continue;
    }
    *found = true;
    auto entry = reinterpret_cast<GetEditorAPI_t>(SDL_LoadFunction(object, "GetEditorAPI"));
    if (!entry) {
      fprintf(stderr, "editor: %s has no GetEditorAPI\n", EDITOR_MODULE_NAME);
      SDL_UnloadObject(object);
      return nullptr;
    }
    *handle = object;
    return entry;
  }
  return nullptr;
}

GetEditorAPI_t CL_EditorLoadFrom(const char *base, void **handle) {
  bool found;
  return load_from(base, handle, &found);
}

GetEditorAPI_t CL_EditorLoad(void **handle) {
  char *base = SDL_GetBasePath();
  GetEditorAPI_t entry = CL_EditorLoadFrom(base, handle);
  SDL_free(base);
  return entry;
}

bool CL_EditorPresent() {
  void *handle;
  if (!CL_EditorLoad(&handle)) return false;
  SDL_UnloadObject(handle);
  return true;
}

int CL_EditorFrom(const char *base, const char *map) {
  void *handle;
  bool found;
  GetEditorAPI_t entry = load_from(base, &handle, &found);
  if (!entry) {
    // A module that is there but cannot be used has said why already.
    if (!found) fprintf(stderr, "editor: %s is not part of this copy (docs/editor.md)\n", EDITOR_MODULE_NAME);
    return 1;
  }
  if (map && !*map) map = nullptr;
  fprintf(stderr, "editor: %s\n", map ? map : "no map");
  int status = CL_EditorRun(entry, map);
  CL_EditorDropCommands();
  SDL_UnloadObject(handle);
  return status;
}

int CL_Editor(const char *map) {
  char *base = SDL_GetBasePath();
  int status = CL_EditorFrom(base, map);
  SDL_free(base);
  // The process ends here: the window closes, and SDL's connections with it.
  if (cl_renderer_ready && re.Shutdown) re.Shutdown();
  cl_renderer_ready = 0;
  SDL_Quit();
  return status;
}
