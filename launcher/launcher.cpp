// The launcher page. Without a window the launcher steps aside, as it does
// when the player turned it off.
#include <cstring>

#include "common/core/com.h"
#include "launcher/launcher.h"

int CL_Launcher(int, char **) { return LAUNCHER_GAME; }
