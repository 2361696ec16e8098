// The core console commands: map, load, maps, path, dir and test.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "server/server.h"
#include "common/api/shared.h"

static bool dedicated() { return Cvar_Integer("dedicated", 0) != 0; }

namespace {
struct ambiguous_state {
  const char *name;
};
}  // namespace

static void print_ambiguous(const char *path, void *user) {
  if (FS_MapBaseEquals(path, static_cast<ambiguous_state *>(user)->name)) Cmd_Eprintf("  %s\n", path);
}

bool Com_ResolveMapArgument(const char *name, char *buffer, size_t size) {
  switch (FS_ResolveMapPath(name, buffer, size)) {
    case FS_MAP_FOUND:
      return true;
    case FS_MAP_AMBIGUOUS: {
      Cmd_Eprintf("Map name \"%s\" is ambiguous:\n", name);
      ambiguous_state state{name};
      FS_ListMaps(print_ambiguous, &state);
      return false;
    }
    default:
      Cmd_Eprintf("Can't find map %s\n", name);
      Cmd_Eprintf("Run \"maps\" to list available maps.\n");
      return false;
  }
}

static void Com_Map_f() {
  if (Cmd_Argc() < 2) {
    Cmd_Eprintf("Usage: map <map>\n");
    return;
  }
  char path[MAX_OSPATH];
  if (!Com_ResolveMapArgument(Cmd_ArgsFrom(1), path, sizeof(path))) return;
  if (!dedicated()) {
    CL_SetGameplayBindings();
    CL_BeginLoadingMap(path);
  }
  SV_Map(path);
}

static void Com_LoadGame_f() {
  if (Cmd_Argc() != 2) {
    Cmd_Eprintf("usage: load <name>\n");
    return;
  }
  char name[MAX_OSPATH], map[MAX_OSPATH];
  snprintf(name, sizeof(name), "%s", Cmd_Argv(1));
  if (!SV_GetSaveMap(name, map, sizeof(map))) return;
  if (!dedicated()) {
    CL_SetGameplayBindings();
    CL_BeginLoadingMap(map);
  }
  if (SV_LoadGame(name, map) && !dedicated()) CL_ControlGroupsLoad(name);
}

static void print_map(const char *path, void *) { Cmd_Eprintf("%s\n", path); }

static void Com_Maps_f() {
  uint32_t count = FS_ListMaps(print_map, nullptr);
  Cmd_Eprintf("%u maps\n", count);
}

static void Com_Path_f() {
  Cmd_Eprintf("Current search path:\n");
  char dirs[MAX_GAME_DIRECTORIES][256];
  int count = FS_GameDirectories(dirs, MAX_GAME_DIRECTORIES);
  for (int i = 0; i < count; i++) Cmd_Eprintf("%s\n", dirs[i]);
  for (int slot = 0; slot < MAX_ARCHIVES; slot++)
    if (const char *name = FS_ArchiveName(slot)) Cmd_Eprintf("%s\n", name);
}

static void Com_Dir_f() {
  char pattern[1024];
  const char *arg = Cmd_Argc() > 1 ? Cmd_Argv(1) : "*";
  if (strchr(arg, '*'))
    snprintf(pattern, sizeof(pattern), "%s", arg);
  else
    snprintf(pattern, sizeof(pattern), "%s\\*", arg);
  if (strlen(pattern) > 511) {
    Cmd_Eprintf("dir: path is too long\n");
    return;
  }
  const char *extension = Cmd_Argc() > 2 ? Cmd_Argv(2) : nullptr;
  char dotted[64] = "";
  bool dotted_fits = true;
  if (extension && extension[0] != '.')
    dotted_fits = snprintf(dotted, sizeof(dotted), ".%s", extension) < static_cast<int>(sizeof(dotted));
  unsigned count = 0;
  mpq_find_data_t data;
  if (fs_find_t *find = FS_FindFirstFile(pattern, &data)) {
    do {
      char name[256];
      FS_NormalizePath(data.file_name, name);
      if (extension) {
        if (extension[0] == '.') {
          if (!FS_PathHasExtension(name, extension)) continue;
        } else if (!dotted_fits || !FS_PathHasExtension(name, dotted)) {
          continue;
        }
      }
      Cmd_Eprintf("%s\n", name);
      count++;
    } while (FS_FindNextFile(find, &data));
    FS_FindClose(find);
  }
  Cmd_Eprintf("%u files\n", count);
}

static void Com_Test_f() {
  char pattern[1024];
  snprintf(pattern, sizeof(pattern), "%s", Cmd_Argc() > 1 ? Cmd_Argv(1) : "*");
  int result = Test_Run(pattern);
  fflush(stdout);
  fflush(stderr);
  exit(result == 0 ? 0 : 1);
}

void Com_RegisterSelfTests();

void Com_RegisterCoreCommands() {
  Cmd_AddCommand("map", Com_Map_f);
  Cmd_AddCommand("load", Com_LoadGame_f);
  Cmd_AddCommand("maps", Com_Maps_f);
  Cmd_AddCommand("path", Com_Path_f);
  Cmd_AddCommand("dir", Com_Dir_f);
  Cmd_AddCommand("test", Com_Test_f);
  Com_RegisterSelfTests();
}
