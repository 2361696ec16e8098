// Loading a map on the client: the loading screen, reading the map, the
// renderer's world, registering the pools' media, progress reports to the
// server and, at the end, "begin".
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/sound/sound.h"
#include "client/world/cl_world.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "common/map/cm.h"

static uint8_t world_loaded;
static uint8_t begin_sent;
static uint32_t begin_sent_time;
static int last_progress_step = -1;
// The begin line names the player this client is: its lobby slot's, or,
// when no lobby said, the one the first player state brings (it then
// tells the state begin was sent in).
static bool begin_log_pending;

void CL_RestartRefresh() {
  // A "begin" not yet answered was for the map this load replaces.
  if (CL_SignonPending("begin")) CL_SignonClear();
  begin_log_pending = false;
  world_loaded = 0;
  begin_sent = 0;
  cl.prepared = 0;
  cl.loading_wait = 0;
  cl.loading_wait_start = 0;
}

void CL_BeginLoadingMap(const char *map) {
  if (cl_menu_life == MENU_LIFE_RUNNING) CL_MenuShutdown();
  CL_ResetInput();
  CL_ControlGroupsReset();
  char path[CONFIGSTRING_SIZE];
  snprintf(path, sizeof(path), "%s", map);  // map may be a config string this clears
  Cvar_Set("map", path);
  CL_RestartRefresh();
  cl.loading_progress = 0.0f;
  cl.precache = 0;
  cl.playerstate.client_ui_state = 1;
  cls.state = CLS_CONNECTED;
  CL_SetGameplayInput();
  SCR_BeginLoadingPlaque();
  CL_ResetFrameHistory();
}

void CL_PrepareSessionMap(const char *map) {
  CL_SetGameplayBindings();
  CL_BeginLoadingMap(map);
}

void CL_PrepLoading() {
  if (cl.prepared) return;
  if (!cl.layouts[LAYER_LOADING] || !cl.configstrings[CS_MAP][0]) {
    Com_Error(ERR_DATA, "Incomplete loading presentation");
    return;
  }
  if (cl.playerstate.client_ui_state != 1) CL_BeginLoadingMap(cl.configstrings[CS_MAP]);
  if (re.SetLoadingScreen) re.SetLoadingScreen(cl.configstrings[CS_LOADING_SCREEN]);
  for (int i = 1; i < MAX_MODELS; i++) CL_RegisterConfigString(CS_MODELS + i);
  for (int i = 1; i < MAX_IMAGES; i++) CL_RegisterConfigString(CS_IMAGES + i);
  for (int i = 1; i < MAX_FONTS; i++) CL_RegisterConfigString(CS_FONTS + i);
  SCR_UpdateLoadingPlaque();
}

void CL_SetLoadingProgress(float p) {
  if (!(p >= 0.0f)) p = 0.0f;
  float &progress = cl.loading_progress;
  if (p > 1.0f) {
    if (progress != 1.0f) {
      if (progress <= 0.0f) last_progress_step = -1;
      progress = 1.0f;
      SCR_UpdateLoadingPlaque();
    }
    return;
  }
  if (progress <= 0.0f) last_progress_step = -1;
  if (p <= progress) return;
  progress = p;
  int step = 10 * static_cast<int>(std::floor(p * 10.0f));
  if (step != last_progress_step && step < 99 && cls.state == CLS_CONNECTED) {
    char text[32];
    snprintf(text, sizeof(text), "loading %d", step);
    CL_WriteUserCommand(text);
    last_progress_step = step;
  }
  SCR_UpdateLoadingPlaque();
}

static void loading_progress(float p) {
  if (cl.playerstate.client_ui_state == 1) CL_SetLoadingProgress(p);
}

static int begin_state;

static void log_begin(uint32_t player) {
  unsigned team = 0, race = 0, color = 0;
  if (map_info_t *info = CM_GetMapInfo(); info && player < static_cast<uint32_t>(MAX_MAP_PLAYERS)) {
    race = static_cast<unsigned>(info->players[player].race);
    color = static_cast<unsigned>(info->players[player].color);
    for (uint32_t f = 0; f < info->force_count && f < 32; f++)
      if (info->forces && (info->forces[f].players >> (player & 31)) & 1) team = f;
  }
  fprintf(stderr, "CL_SendBegin: sending begin world=\"%s\" state=%d player=%u team=%u race=%u color=%u\n",
          cl.configstrings[CS_MAP], begin_state, player, team, race, color);
}

// What the game is told before "begin", each time it is said: a dropped
// packet took these with it.
static void begin_prelude() {
  CL_SendCameraPreference();
  CL_CanvasWriteChrome();
}

void CL_SendBegin() {
  uint32_t player = CL_LobbyLocalPlayer();
  begin_state = static_cast<int>(cls.state);
  begin_log_pending = player >= static_cast<uint32_t>(MAX_MAP_PLAYERS);
  if (!begin_log_pending) log_begin(player);
  CL_SignonSay("begin", begin_prelude);
}

void CL_BeginPlayerKnown() {
  if (!begin_log_pending) return;
  begin_log_pending = false;
  log_begin(static_cast<uint32_t>(cl.playerstate.number));
}

void CL_PrepRefresh() {
  if (!cl.precache || !cl.layouts[LAYER_LOADING]) return;
  char map[CONFIGSTRING_SIZE];
  snprintf(map, sizeof(map), "%s", cl.configstrings[CS_MAP]);
  if (!map[0]) {
    world_loaded = 0;
    begin_sent = 0;
    return;
  }
  loading_progress(0.1f);
  if (!world_loaded) {
    if (!CL_RejoinMapMatches(map)) return;
    if (!CM_IsMapLoaded(map)) CM_LoadMap(map, CL_LoadingFrame);
    // The pump above reads packets: the connection may have ended meanwhile.
    if (cls.state == CLS_DISCONNECTED || !cl.precache) return;
    if (!CM_IsMapLoaded(map)) {
      char reason[320];
      // A host sends its map only to the players of its lobby: one that
      // is already playing cannot, and the player should know why.
      if (!FS_FileExists(map))
        snprintf(reason, sizeof(reason), "The map %s is not here; a host sends its map only in its LAN lobby.", map);
      else
        snprintf(reason, sizeof(reason), "The map %s could not be loaded.", map);
      CL_Disconnect(reason, true);
      return;
    }
    if (re.LoadWorld) re.LoadWorld(map);
    world_loaded = 1;
    loading_progress(0.4f);
  }
  if (!cl.prepared) S_BeginRegistration();
  for (int i = 1; i < MAX_MODELS; i++) CL_RegisterConfigString(CS_MODELS + i);
  CL_RegisterConfigString(CS_ORDER_MARKER);
  loading_progress(0.6f);
  for (int i = 1; i < MAX_IMAGES; i++) CL_RegisterConfigString(CS_IMAGES + i);
  loading_progress(0.75f);
  if (!cl.prepared) {
    for (int i = 1; i < MAX_SOUNDS; i++)
      if (cl.configstrings[CS_SOUNDS + i][0]) CL_RegisterSoundPath(cl.configstrings[CS_SOUNDS + i]);
  }
  loading_progress(0.87f);
  for (int i = 1; i < MAX_FONTS; i++) CL_RegisterConfigString(CS_FONTS + i);
  loading_progress(0.94f);
  loading_progress(0.98f);
  if (!cl.prepared) {
    S_EndRegistration();
    cl.prepared = 1;
  }
  loading_progress(1.0f);
  if (begin_sent || cl.loading_wait) return;
  uint32_t now = SDL_GetTicks();
  if (Cvar_Integer("cl_loading_wait", 0) != 0 && cls.state == CLS_CONNECTED) {
    cl.loading_wait = 1;
    cl.loading_wait_start = now;
    // The server learns the map is loaded: a player who is away from the
    // screen a while is waited for, not taken for a stalled sign-on.
    CL_WriteUserCommand("loading 100");
    SCR_UpdateLoadingPlaque();
    fprintf(stderr, "Loading: ready, waiting for acknowledgement\n");
    return;
  }
  CL_SendBegin();
  begin_sent = 1;
  begin_sent_time = now;
}

bool CL_ContinueLoading(uint32_t now) {
  if (!cl.loading_wait || !cl.prepared || cls.state != CLS_CONNECTED || now < cl.loading_wait_start) return false;
  cl.loading_wait = 0;
  CL_SendBegin();
  begin_sent = 1;
  begin_sent_time = now;
  fprintf(stderr, "Loading: acknowledged, entering mission\n");
  return true;
}

void CL_ContinueLoading_f() {
  if (!CL_ContinueLoading(SDL_GetTicks())) Cmd_Eprintf("continue_loading: the loading screen is not waiting\n");
}

bool CL_LoadingShowsAlternateText(uint32_t now) {
  if (cl.loading_wait) return true;
  return begin_sent && now - begin_sent_time >= 500 && cls.state != CLS_ACTIVE;
}
