// The tables exchanged with the game-logic module through GetGameAPI, and
// the engine's part of the records the module owns (edicts and game
// clients). Slot order and layouts are fixed: a module built elsewhere
// binds against exactly this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/api/asset_api.h"
#include "common/api/map_info.h"
#include "common/api/net_records.h"
#include "common/api/protocol.h"

extern "C" {

// Edict flags the server reads.
enum : uint32_t {
  SVF_NOCLIENT = 0x1,    // never sent to clients
  SVF_OWNER_ONLY = 0x2,  // sent only to the player who owns it
};

struct edict_t;
struct mpq_archive_t;

// A node of the area grid's circular lists; it lives in the edict.
struct area_link_t {
  area_link_t *prev;
  area_link_t *next;
};

// The first member of the game's per-player record.
struct game_client_t {
  // The server takes the player from ps.number and the viewer from
  // ps.vieworigin; before ClientBegin it sets ps.name to the player's name
  // (from MemAlloc, the old one freed with MemFree).
  player_state_t ps;
};

// The engine's part of an edict. The game's own record starts with this and
// goes on with fields of its own; edicts are edict_size bytes apart.
struct edict_t {
  entity_state_t s;
  game_client_t *client;
  float radius;
  float absmin[2];
  float absmax[2];
  uint32_t svflags;
  uint32_t player_mask;  // bit p: player p has it selected (renderfx bit 0 in p's snapshots)
  int32_t area_cell;     // -1: the big-entity list
  area_link_t area;
  uint8_t inuse;
  float cell_bounds[4];  // mins x, y, maxs x, y of the cell (or the world)
};
static_assert(offsetof(edict_t, s) == 0);
static_assert(offsetof(edict_t, client) == 104);
static_assert(offsetof(edict_t, radius) == 112);
static_assert(offsetof(edict_t, absmin) == 116);
static_assert(offsetof(edict_t, absmax) == 124);
static_assert(offsetof(edict_t, svflags) == 132);
static_assert(offsetof(edict_t, player_mask) == 136);
static_assert(offsetof(edict_t, area_cell) == 140);
static_assert(offsetof(edict_t, area) == 144);
static_assert(offsetof(edict_t, inuse) == 160);
static_assert(offsetof(edict_t, cell_bounds) == 164);
static_assert(sizeof(edict_t) == 184);

struct game_bounds_t {
  float mins[2];
  float maxs[2];
};

typedef bool (*area_filter_t)(edict_t *edict);
typedef void (*game_pump_t)(void);

struct game_import_t {
  void *(*MemAlloc)(size_t size);
  void (*MemFree)(void *pointer);
  int (*RegisterMedia)(const media_request_t *request);
  void (*StartSound)(const float *origin, edict_t *entity, uint32_t flags, int sound, const sound_policy_t *policy,
                     float volume, float attenuation, float offset);
  void (*MinimapPing)(edict_t *entity, const float *position, uint32_t colour, uint32_t flags, float duration);
  void (*LinkEntity)(edict_t *edict);
  void (*UnlinkEntity)(edict_t *edict);
  int (*AreaEdicts)(const float *rect, edict_t **list, int max, area_filter_t filter);
  void (*RequestSession)(uint32_t kind, const char *name);
  bool (*ResolveMapArgument)(const char *name, char *buffer, size_t size);
  void (*ClearWorld)(void);
  bool (*AccessAsset)(const char *name, int kind, fs_asset_request_t *request);
  void (*SetPriorityArchive)(mpq_archive_t *archive);
  uint32_t (*GetTime)(void);
  double (*Milliseconds)(void);
  void (*SetGameTime)(uint32_t ms);
  void (*SetPaused)(bool paused);
  bool (*RequestExternalTransition)(int kind, const char *map);
  void (*Multicast)(void);
  void (*Unicast)(edict_t *edict);
  void (*Write)(int kind, const void *value);
  void (*Configstring)(int index, const char *text);
  const char *(*GetConfigstring)(int index);
  void (*Error)(const char *format, ...) __attribute__((format(printf, 1, 2)));
  void (*ApplyLobbySettings)(map_info_t *info);
  const char *(*CvarString)(const char *name, const char *default_value);
  bool (*StoragePath)(int area, int access, const char *name, char *buffer, size_t size);
  bool (*EditStorage)(int area, int operation, const char *name, const char *second);
  int (*VisitCatalog)(int kind, fs_name_callback_t callback, void *user);
  const char *(*ScriptScopeIdentity)(void);
};
static_assert(sizeof(game_import_t) == 30 * sizeof(void *));
static_assert(offsetof(game_import_t, StartSound) == 3 * sizeof(void *));
static_assert(offsetof(game_import_t, AccessAsset) == 11 * sizeof(void *));
static_assert(offsetof(game_import_t, Write) == 20 * sizeof(void *));
static_assert(offsetof(game_import_t, Error) == 23 * sizeof(void *));
static_assert(offsetof(game_import_t, ScriptScopeIdentity) == 29 * sizeof(void *));

struct game_api_t {
  void (*Init)(void);
  void (*Shutdown)(void);                // may be null
  void (*RunFrame)(void);                // one 100 ms frame
  bool (*HasExternalControl)(void);      // may be null
  bool (*HoldFrames)(void);              // may be null; true runs no game frame
  uint32_t (*FramesToStep)(void);        // may be null; 0 = normal timing
  bool (*KeepStepping)(void);            // may be null
  void (*FramesStepped)(uint32_t count); // may be null
  void (*ExternalMapStarted)(const char *map, bool in_game, uint32_t state);  // may be null
  const char *(*ConfigstringText)(const char *stored);
  edict_t *(*EdictForPlayer)(uint32_t player);
  void (*ClientCommand)(edict_t *edict, int argc, const char *const *argv);
  void (*ClientInput)(edict_t *edict, const input_event_t *input);
  bool (*LoadingPresentation)(const char *map);
  void (*ClientBegin)(edict_t *edict);
  void (*ClientDisconnect)(edict_t *edict);
  void (*ClientRejoinEvent)(uint32_t player, int kind, int minutes);
  bool (*EntityVisible)(uint32_t player, edict_t *edict, int number, game_client_t *viewer,
                        uint32_t frame_slot);                          // may be null
  bool (*EntityImportant)(uint32_t player, edict_t *edict, int number); // may be null
  void (*CustomizeEntityState)(uint32_t player, edict_t *edict, entity_state_t *copy);
  uint32_t (*WriteClientDatagram)(edict_t *edict, uint8_t *buffer, uint32_t size);
  void (*Reserved1)(void);  // never called
  bool (*SpawnMap)(const char *map, game_pump_t pump);
  bool (*WriteGame)(const char *path);                                 // may be null
  bool (*ReadGame)(const char *path);                                  // may be null
  bool (*SaveMapIdentity)(const char *path, char *out, size_t size);   // may be null
  bool (*SaveEvent)(int phase, const char *name);                      // may be null
  game_bounds_t (*WorldBounds)(void);
  void (*Reserved2)(void);  // never called
  void *edicts;
  int32_t num_edicts;
  int32_t max_edicts;
  int32_t max_clients;
  int32_t edict_size;
};
static_assert(offsetof(game_api_t, ConfigstringText) == 9 * sizeof(void *));
static_assert(offsetof(game_api_t, SpawnMap) == 22 * sizeof(void *));
static_assert(offsetof(game_api_t, edicts) == 29 * sizeof(void *));
static_assert(offsetof(game_api_t, num_edicts) == 30 * sizeof(void *));
static_assert(offsetof(game_api_t, edict_size) == 30 * sizeof(void *) + 12);

game_api_t *GetGameAPI(game_import_t *import);

}  // extern "C"
