// Control groups of the local player and the minimap's client state. The
// groups are not kept yet: nothing is saved or restored with a game.
#include "client/client.h"

bool CL_ControlGroupsSave(const char *) { return true; }
bool CL_ControlGroupsLoad(const char *) { return true; }
void CL_ControlGroupsReset() {}
void CL_ClearMinimap() {}
