// Applying a staged update at start-up. No updater is built yet, so nothing
// is ever staged and the process is never replaced.
#include "launcher/launcher.h"

void CL_UpdateStartup(char **) {}
void CL_UpdateRelaunchIfAsked() {}
