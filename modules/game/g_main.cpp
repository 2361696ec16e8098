// The game module's entry: the table it gives the engine, its edicts, the
// map's spawning and the game frame.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "modules/game/g_local.h"

g_game_t game;

int G_CvarInt(const char *name, int fallback, int low, int high) {
  const char *text = game.gi.CvarString ? game.gi.CvarString(name, "") : "";
  if (!text || !*text) return fallback;
  char *end = nullptr;
  long value = strtol(text, &end, 10);
  if (*end || value < low || value > high) return fallback;
  return static_cast<int>(value);
}

namespace {
void Game_Init() {
  if (game.edicts) return;
  int count = G_CvarInt("game_max_edicts", G_DEFAULT_EDICTS, G_MAX_CLIENTS + 2, 32768);
  game.edicts = static_cast<g_edict_t *>(game.gi.MemAlloc(sizeof(g_edict_t) * static_cast<size_t>(count)));
  if (!game.edicts) return;
  game.max_edicts = count;
  for (int i = 0; i < G_MAX_CLIENTS; i++) {
    game.players[i].slot = i;
    game.clients[i] = {};
    game.clients[i].base.ps.number = i;
    g_edict_t &edict = game.edicts[i + 1];
    edict.kind = G_PLAYER;
    edict.e.client = &game.clients[i].base;
    edict.e.svflags = SVF_NOCLIENT;
  }
  game.edicts[0].e.svflags = SVF_NOCLIENT;  // the world
  game.handles.Reset();
  G_ClearEntities();
  game.random_state = 0x2545f491u;
  game.first_neutral = G_MAX_CLIENTS;
  game.api.edicts = game.edicts;
  game.api.max_edicts = count;
  game.api.max_clients = G_MAX_CLIENTS;
  game.api.edict_size = sizeof(g_edict_t);
}

// The map's players as the lobby left them. The stand-in reads no map's
// player list: every one of the 28 exists, a human player until the lobby
// says otherwise.
void free_player_info() {
  for (map_player_t &player : game.info.players)
    if (player.name) game.gi.MemFree(player.name);
  if (game.info.forces) game.gi.MemFree(game.info.forces);
  game.info = map_info_t{};
}

void apply_lobby() {
  free_player_info();
  for (map_player_t &player : game.info.players) {
    player.present = 1;
    player.type = 1;
  }
  if (game.gi.ApplyLobbySettings) game.gi.ApplyLobbySettings(&game.info);
}

void Game_Shutdown() {
  G_ScriptShutdown();
  free_player_info();
  for (g_client_t &client : game.clients) {
    if (client.base.ps.name) game.gi.MemFree(client.base.ps.name);
    client.base.ps.name = nullptr;
  }
  if (game.edicts) game.gi.MemFree(game.edicts);
  game.edicts = nullptr;
  game.max_edicts = 0;
  game.api.edicts = nullptr;
  game.api.num_edicts = game.api.max_edicts = game.api.max_clients = 0;
  game.spawned = false;
}

void Game_RunFrame() {
  if (!game.spawned) return;
  G_ScriptFrame();
  G_SaveFrame();
  G_MoveUnits();
  G_HudFrame();
}

// An outside controller only when asked for, so a dedicated server still
// needs a map by default.
bool Game_HasExternalControl() {
  const char *value = getenv("GVN_GAME_EXTERNAL_CONTROL");
  return value && *value && strcmp(value, "0") != 0;
}

// Called every server frame, paused or not: pauses run out here. The game
// itself never holds frames back.
bool Game_HoldFrames() {
  G_PauseFrame();
  return false;
}

const char *Game_ConfigstringText(const char *stored) { return stored; }

void Game_ClientRejoinEvent(uint32_t, int, int) {}

void Game_CustomizeEntityState(uint32_t, edict_t *, entity_state_t *) {}

bool Game_SpawnMap(const char *map, game_pump_t pump) {
  if (!game.edicts || !map) return false;
  game.spawned = false;
  game.first_neutral = G_MAX_CLIENTS;
  snprintf(game.map, sizeof(game.map), "%s", map);
  apply_lobby();
  G_ClearEntities();
  for (g_client_t &client : game.clients) client.begun = false;
  G_PauseReset();
  game.bounds = {{-4096, -4096}, {4096, 4096}};
  if (game.gi.ClearWorld) game.gi.ClearWorld();
  if (pump) pump();
  if (!G_ScriptLoad(map)) return false;
  if (game.gi.ClearWorld) game.gi.ClearWorld();  // the script may have set the bounds
  for (int32_t i = G_MAX_CLIENTS + 1; i < game.api.num_edicts; i++)
    if (game.edicts[i].kind == G_UNIT && game.gi.LinkEntity) game.gi.LinkEntity(&game.edicts[i].e);
  G_SpawnBenchUnits(G_CvarInt("game_bench_units", 0, 0, 32768));
  // Each player's camera starts over the units the script gave that player
  // (their base), else over the middle of the map.
  for (int32_t slot = 0; slot < G_MAX_CLIENTS; slot++) {
    float sum[2] = {0, 0};
    int count = 0;
    for (int32_t i = G_MAX_CLIENTS + 1; i < game.api.num_edicts; i++) {
      const g_edict_t &unit = game.edicts[i];
      if (unit.kind != G_UNIT || unit.e.s.player != slot) continue;
      sum[0] += unit.e.s.origin[0];
      sum[1] += unit.e.s.origin[1];
      count++;
    }
    player_state_t &ps = game.clients[slot].base.ps;
    ps.vieworigin[0] = count ? sum[0] / count : (game.bounds.mins[0] + game.bounds.maxs[0]) / 2;
    ps.vieworigin[1] = count ? sum[1] / count : (game.bounds.mins[1] + game.bounds.maxs[1]) / 2;
  }
  game.spawned = true;
  return true;
}

game_bounds_t Game_WorldBounds() { return game.bounds; }
}  // namespace

// The lobby's name for the player, else the one its client signed on with;
// "Player", the name of someone who chose none, tells less than the seat's
// number.
const char *G_PlayerName(int32_t slot) {
  if (slot < 0 || slot >= G_MAX_CLIENTS) return nullptr;
  const map_player_t &player = game.info.players[slot];
  if (player.lobby_applied && player.name && player.name[0]) return player.name;
  const char *signed_on = game.clients[slot].base.ps.name;
  return signed_on && signed_on[0] && strcmp(signed_on, "Player") != 0 ? signed_on : nullptr;
}

uint32_t G_Now() { return game.gi.GetTime ? game.gi.GetTime() : 0; }

float G_RandomUnit() {
  uint32_t x = game.random_state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  game.random_state = x;
  return static_cast<float>(x >> 8) / 16777216.0f;
}

extern "C" __attribute__((visibility("default"))) game_api_t *GetGameAPI(game_import_t *import) {
  if (import) game.gi = *import;  // the engine's table is a temporary
  game_api_t &api = game.api;
  api.Init = Game_Init;
  api.Shutdown = Game_Shutdown;
  api.RunFrame = Game_RunFrame;
  api.HasExternalControl = Game_HasExternalControl;
  api.HoldFrames = Game_HoldFrames;
  api.ConfigstringText = Game_ConfigstringText;
  api.EdictForPlayer = G_EdictForPlayer;
  api.ClientCommand = G_ClientCommand;
  api.ClientInput = G_ClientInput;
  api.LoadingPresentation = G_LoadingPresentation;
  api.ClientBegin = G_ClientBegin;
  api.ClientDisconnect = G_ClientDisconnect;
  api.ClientRejoinEvent = Game_ClientRejoinEvent;
  api.CustomizeEntityState = Game_CustomizeEntityState;
  api.WriteClientDatagram = G_WriteClientDatagram;
  api.SpawnMap = Game_SpawnMap;
  api.WriteGame = G_WriteGame;
  api.ReadGame = G_ReadGame;
  api.SaveMapIdentity = G_SaveMapIdentity;
  api.SaveEvent = G_SaveEvent;
  api.WorldBounds = Game_WorldBounds;
  return &api;
}
