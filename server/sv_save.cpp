// Sessions and saves. Saves need the match server; until it exists no save
// has a map.
#include <cstdio>

#include "server/server.h"

bool SV_GetSaveMap(const char *name, char *, size_t) {
  fprintf(stderr, "load: save %s has no readable map identity\n", name);
  return false;
}

bool SV_LoadGame(const char *, const char *) { return false; }
