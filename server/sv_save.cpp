// Saves: the game module writes and reads them; the server picks the path
// and brackets a save with the module's notifications. Loading a save is
// not carried out yet, so no save has a map to start.
#include <cstdio>
#include <cstring>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/files/fs.h"
#include "server/server.h"

static bool save_path(const char *name, char *path, size_t size) {
  path[0] = 0;
  if (!name[0] || strchr(name, '/') || strchr(name, '\\')) {
    fprintf(stderr, "save: invalid save name\n");
    return false;
  }
  FS_SavePath(name, path, size);
  return path[0] != 0;
}

static bool save_named(const char *name) {
  char path[256];
  if (sv.state != SS_GAME || strlen(name) >= 256 || !save_path(name, path, sizeof(path))) return false;
  bool saved = ge && ge->WriteGame && (!ge->SaveEvent || ge->SaveEvent(SAVE_EVENT_BEFORE_SAVE, name)) &&
               ge->WriteGame(path);
  if (!saved) {
    fprintf(stderr, "save: failed to write %s\n", path);
    return false;
  }
  Com_CommitLocalCheckpoint(name);
  if (!FS_BindScriptSaveScope(name)) fprintf(stderr, "save: saved game but could not bind campaign zone storage\n");
  if (ge->SaveEvent) ge->SaveEvent(SAVE_EVENT_SAVED, name);
  return true;
}

void SV_SaveGame_f() {
  if (Cmd_Argc() != 2) {
    fprintf(stderr, "usage: save <name>\n");
    return;
  }
  save_named(Cmd_Argv(1));
}

bool SV_GetSaveMap(const char *name, char *, size_t) {
  fprintf(stderr, "load: save %s has no readable map identity\n", name);
  return false;
}

bool SV_LoadGame(const char *, const char *) { return false; }
