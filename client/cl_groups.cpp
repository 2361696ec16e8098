// Control groups of the local player.
#include "client/client.h"

bool CL_ControlGroupsSave(const char *) { return true; }
bool CL_ControlGroupsLoad(const char *) { return true; }
