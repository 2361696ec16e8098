// The menu module: binding it through M_GetAPI, its life across map loads,
// and the services of its import table (files, saves, media, commands,
// cvars, config strings, the LAN list, the renderer).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/sound/sound.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "common/files/fs_regular.h"
#include "launcher/mapsite/mapsite.h"
#include "server/server.h"

menu_api_t menu;
int cl_menu_life;

renderer_api_t *CL_UIGetRenderer() { return &re; }

static int CL_UI_ReadFile(const char *path, void **out) {
  int length = FS_ReadFileQ3(path, out);
  if (length > 0 || !out) return length;
  std::string bytes;
  if (!FS_ReadRegular(path, 0x7fffffff, &bytes, nullptr) || bytes.empty()) return -1;
  auto *block = static_cast<char *>(MemAlloc(bytes.size() + 1));
  if (!block) return -1;
  memcpy(block, bytes.data(), bytes.size());
  *out = block;
  return static_cast<int>(bytes.size());
}

// 0 when the file holds the bytes, as a clean close reports it; a failure
// (no path, a file that cannot be made, a short write) is -1, never the
// 0 of success. The old file is replaced whole or left as it was.
static int CL_UI_WriteFile(const char *path, const void *data, int length) {
  if (!data || length <= 0) return 1;
  if (!path || !*path || !CL_ReplaceFile(path, ".gvn-tmp", data, static_cast<size_t>(length))) {
    fprintf(stderr, "CL_UI_WriteFile: cannot write %s\n", path ? path : "(null)");
    return -1;
  }
  return 0;
}

static bool extension_passes(const char *name, const char *extension) {
  if (!extension || !*extension) return true;
  const char *dot = strrchr(name, '.');
  if (!dot) return false;
  const char *wanted = extension[0] == '.' ? extension + 1 : extension;
  return strcasecmp(dot + 1, wanted) == 0;
}

struct file_list_t {
  const char *extension;
  char *buffer;
  int size;
  int used;
  int count;
};

static void CL_UI_AddMapFile(const char *name, void *user) {
  auto *list = static_cast<file_list_t *>(user);
  if (!extension_passes(name, list->extension)) return;
  list->count++;
  int length = static_cast<int>(strlen(name));
  if (length + 1 + list->used < list->size) {
    memcpy(list->buffer + list->used, name, static_cast<size_t>(length) + 1);
    list->used += length + 1;
  }
}

static int CL_UI_GetFileList(const char *directory, const char *extension, char *buffer, int size) {
  if (!directory || !*directory || !buffer || size <= 0) return 0;
  file_list_t list{extension, buffer, size, 0, 0};
  if (strcasecmp(directory, "Maps") == 0) {
    FS_ListMaps(CL_UI_AddMapFile, &list);
    if (list.used < size) buffer[list.used] = 0;
    return list.count;
  }
  std::vector<std::string> names;
  char pattern[MAX_OSPATH];
  snprintf(pattern, sizeof(pattern), "%s\\*", directory);
  mpq_find_data_t found;
  if (fs_find_t *search = FS_FindFirstFile(pattern, &found)) {
    do {
      char name[256];
      snprintf(name, sizeof(name), "%.255s", found.file_name);
      for (char *p = name; *p; p++)
        if (*p == '/') *p = '\\';
      if (!extension_passes(name, extension)) continue;
      bool duplicate = std::any_of(names.begin(), names.end(),
                                   [&](const std::string &other) { return strcasecmp(other.c_str(), name) == 0; });
      if (!duplicate) names.emplace_back(name);
    } while (names.size() < 1024 && FS_FindNextFile(search, &found));
    FS_FindClose(search);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  for (const std::string &name : names) {
    int length = static_cast<int>(name.size());
    if (list.used + length + 1 >= size) break;
    memcpy(buffer + list.used, name.c_str(), static_cast<size_t>(length) + 1);
    list.used += length + 1;
  }
  if (list.used < size) buffer[list.used] = 0;
  return static_cast<int>(names.size());
}

static void CL_UI_LoadSavedGame(const char *name) {
  if (!name || !*name || strlen(name) >= sizeof(cl_pending_session.name)) return;
  cl_pending_session.kind = SESSION_LOAD_GAME;
  snprintf(cl_pending_session.name, sizeof(cl_pending_session.name), "%s", name);
}

static cvar_t *CL_UICvarRegister(const char *name, const char *value, uint32_t flags) {
  return Cvar_Get(name, value, flags);
}
static cvar_t *CL_UICvarSet(const char *name, const char *value) { return Cvar_Set(name, value); }

static void CL_UIServerCommand(const char *text) {
  if (!text || !*text || text[0] == '+' || text[0] == '-') return;
  CL_WriteUserCommand(text);
}

static int CL_OnlineGame(int, void *) { return 0; }

static void CL_OnlineLeave() {
  if (cls.netchan.remote.type != ADDR_ONLINE || cls.state == CLS_DISCONNECTED) return;
  CL_DisconnectWith("Left Internet room.", false, false);
}

// Menu commands: the module's names, kept by pointer.
static constexpr int MAX_MENU_COMMANDS = 128;
static struct {
  const char *name;
  menu_command_t function;
} cl_menu_commands[MAX_MENU_COMMANDS];

static void CL_RunMenuCommand() {
  const char *name = Cmd_Argv(0);
  if (cls.state == CLS_ACTIVE || cl.playerstate.client_ui_state == 1) {
    fprintf(stderr, "Menu command %s rejected while a world owns presentation\n", name);
    return;
  }
  for (auto &row : cl_menu_commands)
    if (row.name && strcmp(row.name, name) == 0) {
      if (row.function) row.function();
      return;
    }
}

static void CL_AddMenuCommand(const char *name, menu_command_t function) {
  if (!name || !*name) return;
  for (auto &row : cl_menu_commands)
    if (row.name && strcmp(row.name, name) == 0) {
      row.function = function;
      return;
    }
  for (auto &row : cl_menu_commands)
    if (!row.name) {
      row.name = name;
      row.function = function;
      Cmd_AddCommand(name, CL_RunMenuCommand);
      return;
    }
  Com_Error(ERR_INTERNAL, "Too many main-menu commands");
}

static void CL_PlaySound(int kit) { S_PlaySound(kit); }
static void CL_PlaySoundByName(const char *name) { S_PlaySoundByName(name); }
static void CL_PlayMenuMusic(const char *playlist) { CL_MusicPlayMenu(playlist); }
static bool CL_PlayMovieImport(const char *name) { return CL_PlayMovie(name); }
static bool CL_AddText(const char *text) { return Cbuf_AddText(text); }

static const menu_import_t menu_import_template = {
    CL_UI_ReadFile,
    FS_FreeFile,
    FS_IsArchiveMounted,
    CL_UI_GetFileList,
    FS_RegisterArchiveMapSource,
    CL_UI_WriteFile,
    FS_LooseFileTime,
    FS_UserPath,
    FS_ListSaves,
    SV_GetSaveMap,
    FS_DeleteSave,
    CL_UI_LoadSavedGame,
    MemAlloc,
    MemFree,
    CL_ImageIndex,
    CL_ModelIndex,
    CL_FontIndex,
    CL_AddMenuCommand,
    Cmd_Argc,
    Cmd_Argv,
    Cmd_ArgsFrom,
    CL_AddText,
    CL_UIServerCommand,
    Cvar_String,
    CL_UICvarSet,
    CL_UICvarRegister,
    CL_GetConfigString,
    CL_LANRefreshServers,
    CL_LANNumServers,
    CL_LANServer,
    CL_LANConnectServer,
    Online_Begin,
    Online_Status,
    Online_Ready,
    Online_HostReady,
    Online_Refresh,
    Online_NumGames,
    CL_OnlineGame,
    Online_Join,
    CL_OnlineLeave,
    CL_UIGetRenderer,
    CON_printf,
    GVN_VERSION_TEXT,
    CL_PlaySound,
    CL_PlaySoundByName,
    CL_PlayMenuMusic,
    CL_MusicStopMenu,
    CL_PlayMovieImport,
    FS_SavePath,
    CL_MapSiteStatus,
    CL_MapSiteRow,
};

const menu_import_t *CL_MenuImports() { return &menu_import_template; }

void CL_InitMenu() {
  menu = M_GetAPI(menu_import_template);
  cl_menu_life = MENU_LIFE_STOPPED;
  menu.Init();
  cl_menu_life = MENU_LIFE_RUNNING;
}

void CL_MenuShutdown() {
  if (cl_menu_life != MENU_LIFE_RUNNING) return;
  menu.Shutdown();
  cl_menu_life = MENU_LIFE_STOPPED;
}

void CL_MenuInit() {
  if (cl_menu_life != MENU_LIFE_STOPPED) return;
  menu.Init();
  cl_menu_life = MENU_LIFE_RUNNING;
}

void CL_RebuildMenu(const char *command) {
  Cvar_Set("map", "");
  CL_MenuShutdown();
  if (re.LoadWorld) re.LoadWorld(nullptr);
  CL_CanvasResolvePolicy();
  CL_MenuInit();
  Cbuf_AddText(command && *command ? command : "menu_main");
  Cbuf_AddText("\n");
}

void CL_MenuRestart_f() {
  if (cls.state == CLS_DISCONNECTED) CL_RebuildMenu("menu_main");
}
