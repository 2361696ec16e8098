// The tables exchanged with the game-logic module through GetGameAPI. The
// slot order is fixed; slots whose calls the engine does not make yet carry
// a generic pointer type until their callers exist.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef void (*game_slot_t)(void);

struct game_import_t {
  void *(*MemAlloc)(size_t size);
  void (*MemFree)(void *pointer);
  game_slot_t RegisterMedia, StartSound, MinimapPing, LinkEntity, UnlinkEntity, AreaEdicts, RequestSession,
      ResolveMapArgument, ClearWorld, AccessAsset, SetPriorityArchive, GetTime, Milliseconds, SetGameTime,
      SetPaused, RequestExternalTransition, Multicast, Unicast, Write, Configstring, GetConfigstring, Error,
      ApplyLobbySettings, CvarString, StoragePath, EditStorage, VisitCatalog, ScriptScopeIdentity;
};
static_assert(sizeof(game_import_t) == 30 * sizeof(void *));

struct game_api_t {
  void (*Init)(void);
  void (*Shutdown)(void);
  void (*RunFrame)(void);
  bool (*HasExternalControl)(void);
  bool (*HoldFrames)(void);
  game_slot_t FramesToStep, KeepStepping, FramesStepped, ExternalMapStarted, ConfigstringText, EdictForPlayer,
      ClientCommand, ClientInput, LoadingPresentation, ClientBegin, ClientDisconnect, ClientRejoinEvent,
      EntityVisible, EntityImportant, CustomizeEntityState, WriteClientDatagram, Reserved1, SpawnMap, WriteGame,
      ReadGame, SaveMapIdentity, SaveEvent, WorldBounds, Reserved2;
  void *edicts;
  int32_t num_edicts;
  int32_t max_edicts;
  int32_t max_clients;
  int32_t edict_size;
};
static_assert(offsetof(game_api_t, edicts) == 29 * sizeof(void *));

game_api_t *GetGameAPI(game_import_t *import);

}  // extern "C"
