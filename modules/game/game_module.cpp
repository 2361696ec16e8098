// Stand-in for the game-logic module: it binds and keeps the engine's import
// table, and has no game rules at all.
#include "common/api/game_api.h"

// The states the game builds in its edicts for the engine to send.
#include "common/api/net_records.h"

static game_import_t gi;
static game_api_t api;

static void Game_Init() {}

extern "C" game_api_t *GetGameAPI(game_import_t *import) {
  if (import) gi = *import;  // the engine's table is a temporary
  api.Init = Game_Init;
  return &api;
}
