// The launcher page. Without a window the launcher steps aside, as it does
// when the player turned it off; "-editor" with the editor module present
// runs the editor in this process.
#include <cstring>

#include "common/core/com.h"
#include "common/core/cvar.h"
#include "launcher/editor/editor.h"
#include "launcher/launcher.h"

int CL_Launcher(int argc, char **argv) {
  char map[MAX_OSPATH];
  if (Cvar_Integer("dedicated", 0) == 0 && CL_EditorArgs(argc, argv, map, sizeof(map)) && CL_EditorPresent())
    return LAUNCHER_EDITOR;
  return LAUNCHER_GAME;
}
