// Session requests of the game module: moving on to another map, the menus,
// a saved game or a presentation. They are not carried out yet: each one is
// reported and dropped, and a dedicated server has none to run.
#include <cstdio>

#include "server/server.h"

void PF_RequestSession(uint32_t kind, const char *name) {
  fprintf(stderr, "SV_RequestSession: session request %u (%s) is not carried out by this server\n", kind,
          name ? name : "");
}

bool SV_ProcessDedicatedSession() { return false; }
void SV_ClearSessionRequests() {}
