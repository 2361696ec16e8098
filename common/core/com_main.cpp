// Start-up and shutdown: the order in which the core comes up, the command
// line and configuration files are applied and the run mode is chosen.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "client/input/keys.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "common/net/net.h"
#include "launcher/launcher.h"
#include "server/server.h"
#include "common/api/sheet.h"

static const char *const usage_lines[] = {
    "Usage:",
    "  veldmark -data <folder> +map <map>       (listen server + local client)",
    "  veldmark -data <folder> +dedicated 1 +map <map>  (dedicated server, no client)",
    "  veldmark -data <folder>                 (client menu)",
    "  veldmark -data <folder> -connect <host>  (remote client, default port 27910)",
    "  veldmark -data <folder> -connect <host:port>",
    "  veldmark -data <folder> -tft             (select TFT / expose expansion MPQs)",
    "  veldmark -data <folder> +tft             (compatibility form; same startup selection)",
    "",
    "Examples:",
    "  veldmark -data /home/user/Warcraft3 +map Maps\\\\Campaign\\\\Human02.w3m",
    "  veldmark -data /home/user/Warcraft3 +dedicated 1 +map Maps\\\\Campaign\\\\Human02.w3m",
    "  veldmark -data /home/user/Warcraft3 -tft +menu_single_player_campaign",
    "  veldmark -data /home/user/Warcraft3 -connect 192.168.1.10",
    "",
    "Notes:",
    "  - The data folder should contain Warcraft III MPQs and optionally Maps/.",
    "  - Expansion MPQs stay hidden in RoC mode; use -tft, +tft, or +fs_expansion 1 to expose them.",
    "  - The data folder may also be saved as data in the generated per-build config.",
    "  - The map path uses the internal MPQ path format; use +map to launch one.",
    "  - Remote clients still need the game data for asset loading.",
    "  - Dedicated mode runs the server headless without renderer, sound, or UI.",
};

void Com_PrintUsage() {
  for (const char *line : usage_lines) printf("%s\n", line);
}

static void set_share_directory() {
  char *base = SDL_GetBasePath();
  if (base) {
    char path[MAX_OSPATH];
    snprintf(path, sizeof(path), "%sshare", base);
    FS_SetShareDirectory(path);
    snprintf(path, sizeof(path), "%s../share", base);
    FS_SetShareDirectory(path);
    SDL_free(base);
  }
  FS_SetShareDirectory("share");
}

static void set_home_directory() {
  char path[MAX_OSPATH];
  const char *xdg = getenv("XDG_DATA_HOME");
  const char *home = getenv("HOME");
  int length;
  if (xdg && xdg[0] == '/')
    length = snprintf(path, sizeof(path), "%s/%s", xdg, GVN_GAME_DIR);
  else if (home && *home)
    length = snprintf(path, sizeof(path), "%s/.local/share/%s", home, GVN_GAME_DIR);
  else
    return;
  if (length < static_cast<int>(sizeof(path))) FS_SetHomeDirectory(path);
}

void Com_Init(int argc, char **argv) {
  COM_InitArgv(argc, argv);
  Cbuf_Init();
  Cvar_Init();
  sheet_host_t host{FS_ReadFile, FS_FreeFile, MemAlloc, MemFree};
  FS_SetSheetHost(&host);
  // Lines that are no command and no variable go to the server.
  Cmd_SetForwarder(Cmd_ForwardToServer);
  Key_Init();
  Com_RegisterCoreCommands();
  Cvar_ApplyConfigCommandLine(argc, argv);
  Cbuf_AddEarlyCommands(false);
  Cbuf_Execute();
  FS_Init();
  char shipped[MAX_OSPATH];
  if (snprintf(shipped, sizeof(shipped), "%s/%s/config.cfg", FS_BasePath(), GVN_GAME_DIR) <
      static_cast<int>(sizeof(shipped))) {
    Cvar_LoadConfig(shipped);
    Cbuf_Execute();
  }
  Cvar_LoadConfig(Cvar_String("config", ""));
  Cbuf_Execute();
  char autoexec[MAX_OSPATH];
  FS_UserPath("autoexec.cfg", autoexec, sizeof(autoexec));
  Cvar_LoadConfig(autoexec);
  Cbuf_Execute();
  Cvar_Set("map", "");
  Cvar_Set("connect", "");
  Cvar_ApplyCommandLine(argc, argv);
  Cbuf_AddEarlyCommands(true);
  Cbuf_Execute();
  Cvar_EndConfig();
}

[[noreturn]] void Sys_Quit() {
  CL_UpdateRelaunchIfAsked();
  // SDL's own connections (the session bus of text input) close here.
  SDL_Quit();
  fflush(stdout);
  fflush(stderr);
  exit(0);
}

[[noreturn]] void Com_Quit() {
  Com_ServerWorkerShutdown();
  if (Cvar_Integer("dedicated", 0) == 0) {
    if (Cvar_Integer("com_frame_limit", 0) <= 0) Cvar_WriteConfig(Cvar_String("config", ""));
    CL_Shutdown();
  }
  SV_Shutdown();
  NET_Shutdown();
  FS_Shutdown();
  Sys_Quit();
}

void Sys_OpenURL(const char *url) {
  if (SDL_OpenURL(url) != 0) fprintf(stderr, "Sys_OpenURL: cannot open %s: %s\n", url, SDL_GetError());
}

void Com_PumpMapPresentation() {
  if (Cvar_Integer("dedicated", 0) == 0) CL_LoadingFrame();
}

// The dedicated console's way out, the same one the client's "quit" takes.
static void Com_Quit_f() { Com_Quit(); }

// Runs the map start of a listen server: the client shows the loading
// screen while the server spawns the map.
static void start_local_map(const char *path) {
  CL_BeginLoadingMap(path);
  SCR_UpdateScreen(0);
  SV_Map(path);
  if (SV_IsActive()) CL_SetLoadingProgress(0.05f);
}

int Com_Main(int argc, char **argv) {
  // Console output goes to standard output; written to a file or a pipe it
  // would sit in a block buffer, lost when the process is killed and out of
  // order with standard error. Whole lines go out as they are printed.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  Com_CleanOutputStreams();
  for (int i = 1; i < argc; i++) {
    if (argv[i] && strcmp(argv[i], "-version") == 0) {
      printf("%s\n", GVN_VERSION_TEXT);
      return 0;
    }
  }
  fprintf(stderr, "\nGorvane %s\nPlatform: %s\nArchitecture: %s\nByte ordering: %s\n\n", GVN_VERSION_TEXT, "Linux",
          "x86_64", "little endian");
  set_share_directory();
  set_home_directory();
  FS_ClearStaleUserMapParts();  // before anything downloads again
  FS_ClearStaleSaveTemporaries();
  CL_UpdateStartup(argv);
  Com_Init(argc, argv);

  int launcher = CL_Launcher(argc, argv);
  if (launcher == LAUNCHER_CLOSED) Sys_Quit();
  bool editor = launcher == LAUNCHER_EDITOR;

  const char *data = Cvar_String("data", "");
  const char *extra = Cvar_String("extra_data", "");
  if (!*data) {
    if (*extra) FS_AddDataDirectory(extra);
    FS_AddUserMapsDirectory();
    Com_PrintUsage();
    return 1;
  }
  if (!FS_AddDataDirectory(data)) {
    fprintf(stderr, "Failed to add data directory: %s\n", data);
    return 1;
  }
  if (*extra) FS_AddDataDirectory(extra);
  FS_AddUserMapsDirectory();

  if (editor) {
    char map[MAX_OSPATH];
    CL_EditorArgs(argc, argv, map, sizeof(map));
    return CL_Editor(map);
  }
  Game_StartupDiagnostics();

  char map_arg[MAX_OSPATH], connect[MAX_OSPATH];
  snprintf(map_arg, sizeof(map_arg), "%s", Cvar_String("map", ""));
  snprintf(connect, sizeof(connect), "%s", Cvar_String("connect", ""));
  int port = Cvar_Integer("game_port", 27910);
  if (port < 1 || port > 65535) {
    fprintf(stderr, "Invalid game_port %d, using default %u\n", port, 27910u);
    Cvar_Set("game_port", "27910");
    port = 27910;
  }
  bool dedicated = Cvar_Integer("dedicated", 0) != 0;

  char path[MAX_OSPATH] = "";
  bool have_map_arg = map_arg[0] != 0;
  bool start_map = false;    // a map (given or from a save) to start
  bool save_at_once = false; // a save's map loaded right after the client starts
  if (have_map_arg) {
    if (!Com_ResolveMapArgument(map_arg, path, sizeof(path))) return 1;
    start_map = true;
  } else {
    for (int i = 1; i + 1 < COM_Argc(); i++) {
      if (strcmp(COM_Argv(i), "+load") != 0) continue;
      if (SV_GetSaveMap(COM_Argv(i + 1), path, sizeof(path))) {
        start_map = true;
        save_at_once = !connect[0] && !dedicated;
      }
      break;
    }
  }

  cls.key_dest = (!have_map_arg && !connect[0] && !dedicated) ? key_menu : key_game;
  cls.state = CLS_DISCONNECTED;
  NET_Init();

  bool saw_test = false, saw_load = false;
  for (int i = 1; i < COM_Argc(); i++) {
    if (strcmp(COM_Argv(i), "+test") == 0) {
      saw_test = true;
      break;
    }
    if (strcmp(COM_Argv(i), "+load") == 0) saw_load = true;
  }

  if (!dedicated) {
    Com_InstallQuitSignals();
    SV_Init();
    // The client starts knowing that a save's map comes at once.
    if (save_at_once) Cvar_Set("map", path);
    CL_Init();
    if (save_at_once) {
      CL_BeginLoadingMap(path);
      SV_Map(path);
      if (SV_IsActive()) CL_SetLoadingProgress(0.05f);
    }
    Cbuf_AddLateCommands();
    if (connect[0])
      CL_Connect(connect, port);
    else if (have_map_arg && !SV_IsActive())
      start_local_map(path);
    Cbuf_Execute();
  } else {
    Cmd_AddCommand("quit", Com_Quit_f);
    Com_InstallQuitSignals();
    SV_Init();
    if (!start_map && !saw_test && !saw_load) {
      SV_InitGameProgs();
      if (!SV_HasExternalControl()) {
        fprintf(stderr, "Dedicated server requires +map <map> unless an external controller is active\n");
        return 1;
      }
    }
    // A dedicated server exists to be reached: one whose port is taken
    // would run on unreachable, so it ends here.
    if (!saw_test && !SV_EnsureServerPort()) return 1;
    if (start_map) {
      fprintf(stderr, "Dedicated server starting on map: %s\n", path);
      SV_Map(path);
    } else if (saw_test) {
      SV_InitGameProgs();
    }
    Cbuf_AddLateCommands();
    Cbuf_Execute();
  }
  fprintf(stderr, "Veldmark initialized.\n\n");
  Com_MainLoop();
}
