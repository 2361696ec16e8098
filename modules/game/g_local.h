// The stand-in game module: just enough game to drive the engine end to
// end. It keeps players and units in its edicts, runs the map's script in
// the script runtime (which it loads itself), moves units toward their
// orders and tells players what the script says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/api/game_api.h"
#include "common/api/map_info.h"
#include "jass.h"
#include "jh_clock.h"
#include "jh_natives.h"

constexpr int G_MAX_CLIENTS = 28;
constexpr int G_DEFAULT_EDICTS = 4096;
constexpr float G_UNIT_SPEED = 270.0f;  // map units a second
constexpr uint32_t G_FRAME_MS = 100;
constexpr uint32_t G_SCATTER_COOLDOWN_MS = 5000;
constexpr uint32_t G_SELECTION = 64;  // as many as a client's "select" names
// The HUD's message box: its lines and how long each stays.
constexpr uint32_t G_MESSAGES = 5;
constexpr uint32_t G_MESSAGE_CHARS = 127;
constexpr uint32_t G_MESSAGE_MS = 6000;  // chat and texts without a time of their own
constexpr uint32_t G_MESSAGE_MIN_MS = 2000, G_MESSAGE_MAX_MS = 10000;
constexpr uint32_t G_NOTE_MS = 4000;  // the outcome of an order
// The colour index (stats bits 3..7, less one) of neutral units: a pale
// gold no player of a two-player map has.
constexpr uint32_t G_NEUTRAL_COLOR = 16;

enum g_kind_t : uint32_t { G_FREE = 0, G_PLAYER = 1, G_UNIT = 2 };

// What a note tells of: a note on a subject gives way to the next one on
// it, and goes once what it told is no longer so (a new selection, a closed
// window), so the box never contradicts the screen.
enum g_subject_t : uint32_t { G_SUBJECT_NONE = 0, G_SUBJECT_SELECTION = 1, G_SUBJECT_SETTINGS = 2 };

struct g_message_t {
  char text[G_MESSAGE_CHARS + 1];
  uint32_t until;    // game time
  uint32_t subject;  // g_subject_t
};

struct g_client_t {
  game_client_t base;  // first: the engine reads it
  bool begun;          // a client of this player has entered the game
  uint32_t selection[G_SELECTION];  // the player's own units chosen with "select"
  uint32_t selected;
  uint32_t inspected;  // another player's unit chosen alone, shown but not ordered; 0 none
  // The orders of the HUD: units held by "+halt", when stop and scatter
  // were last given.
  bool halted;
  uint32_t stop_time, scatter_time;
  g_message_t messages[G_MESSAGES];  // oldest first
  uint32_t message_count;
};

// An edict: the engine's part first. A unit's edict is also its script
// handle: the runtime reads the owner's slot at the offset of s.player and
// the owner pointer at the offset of client.
struct g_edict_t {
  edict_t e;
  uint32_t kind;  // g_kind_t
  int32_t type_id;
  bool moving;
  bool wander;  // given a new goal whenever it arrives
  float target[2];
  float speed;
};

struct g_player_t {
  int32_t slot;
};

// The ids of the game's objects, as scripts see them (GetHandleId, the
// return bug) and saves name them: from 0x100000 up, the 28 players first,
// the lowest free id to each new object and back to the free ones when it
// goes, so arrays a script indexes by GetHandleId(h) - 0x100000 hold them.
constexpr int32_t G_HANDLE_BASE = 0x100000;
constexpr int32_t G_HANDLE_SPAN = 0x1000000;  // ids a save may name
enum g_handle_kind_t : uint8_t { GH_NONE, GH_PLAYER, GH_UNIT, GH_TIMER, GH_TRIGGER, GH_MARKER, GH_FUNCTION };

class g_handle_table_t {
 public:
  g_handle_table_t();
  int32_t Add(void *object, uint8_t kind);  // the lowest free id
  // The id a save gave it; false when that id or the object has one.
  bool AddAt(void *object, uint8_t kind, int32_t id);
  void Remove(const void *object);  // its id free again
  int32_t IdOf(const void *object) const;  // 0 for none
  uint8_t KindOf(const void *object) const;
  void *Object(int32_t id, uint8_t kind) const;  // kind GH_NONE: any kind
  void Reset();  // the players alone
  template <typename F>
  void ForEach(uint8_t kind, F visit) const {  // in id order
    for (const auto &[id, e] : entries_)
      if (e.kind == kind) visit(e.object, id);
  }

 private:
  struct entry_t {
    void *object = nullptr;
    uint8_t kind = GH_NONE;
  };
  void Take(int32_t id);
  bool IsFree(int32_t id) const;
  std::map<int32_t, entry_t> entries_;  // by id
  std::unordered_map<const void *, int32_t> ids_;
  std::map<int32_t, int32_t> free_;  // ranges of free ids: first to (not including) second
};

// The live timers, triggers and event markers the script made, and the
// script functions it took handles of (Condition, Filter), each with its
// id in a handle table. A destroyed one leaves at once (to the clock's
// graveyard): a frame scans only what lives.
struct g_clock_records_t {
  std::unordered_map<const void *, std::unique_ptr<jh_timer_t>> timers;
  std::unordered_map<const void *, std::unique_ptr<jh_trigger_t>> triggers;
  std::unordered_map<const void *, std::unique_ptr<uint32_t>> markers;
  g_handle_table_t *handles = nullptr;  // where their ids are kept

  g_clock_records_t() = default;
  g_clock_records_t(const g_clock_records_t &) = delete;
  g_clock_records_t &operator=(const g_clock_records_t &) = delete;
  ~g_clock_records_t() { Clear(); }
  void Clear();  // their ids go too
  jh_timer_t *NewTimer();
  jh_trigger_t *NewTrigger();
  uint32_t *NewMarker(uint32_t kind);
  // A record a save names, under the id it had; NULL when the id is taken.
  jh_timer_t *RestoreTimer(int32_t id);
  jh_trigger_t *RestoreTrigger(int32_t id);
  uint32_t *RestoreMarker(int32_t id, uint32_t kind);
  void Forget(void *record);  // hands it to the clock's graveyard
  jh_timer_t *Timer(const void *handle) const;
  jh_trigger_t *Trigger(const void *handle) const;
  // The live timers in the order they were made.
  std::vector<jh_timer_t *> TimersInOrder() const;
};

struct g_game_t {
  game_import_t gi;
  game_api_t api;
  g_handle_table_t handles;
  g_edict_t *edicts;
  int32_t max_edicts;
  g_client_t clients[G_MAX_CLIENTS];
  g_player_t players[G_MAX_CLIENTS];
  game_bounds_t bounds;
  char map[256];
  bool spawned;
  uint32_t random_state;
  map_info_t info;  // players only, as the lobby set them (names and forces from MemAlloc)
  // The map's neutral players (owners of mines and creeps) run from here to
  // the last one; nobody plays them. G_MAX_CLIENTS: the map has none.
  int32_t first_neutral;
  uint32_t sound_requests, music_requests;  // the last request numbers given out
  uint32_t sound_notices, music_notices;    // reports the clients sent back
};

extern g_game_t game;

// g_main.cpp
uint32_t G_Now();
// A whole-number cvar within low..high; fallback when unset or outside.
int G_CvarInt(const char *name, int fallback, int low, int high);
float G_RandomUnit();  // 0 <= value < 1

// g_entities.cpp
g_edict_t *G_EdictNum(int32_t number);
int32_t G_EdictIndex(const g_edict_t *edict);
g_edict_t *G_UnitFromHandle(void *handle);  // null unless a live unit edict
g_edict_t *G_SpawnUnit(int32_t owner, int32_t type_id, float x, float y, float facing_degrees);
// A unit of a save back in the edict it had; the edict must be free.
g_edict_t *G_RestoreUnit(int32_t number, int32_t owner, int32_t type_id, float x, float y);
void G_RemoveUnit(g_edict_t *unit);
void G_OrderMove(g_edict_t *unit, float x, float y);
// Units sent to one point each get a place of their own around it; the
// buildings among them stay. Returns how many walk.
uint32_t G_OrderGroupMove(g_edict_t *const *units, uint32_t count, float x, float y);
bool G_UnitMoves(const g_edict_t *unit);  // false for a building
// Whose selection holds which units: the edicts' player masks, from which
// the server marks each player's selected units (renderfx bit 0).
void G_SelectionChanged(int32_t slot);
void G_SetUnitPosition(g_edict_t *unit, float x, float y);
void G_MoveUnits();
void G_ClearEntities();
void G_SpawnBenchUnits(int count);
// What the game knows of a unit type: its model, the ground it stands on,
// whether it is a building, and its name and icon (UI\Demo\<icon>.tga) in
// the HUD; a type it does not know gets a stand-in of each.
struct g_unit_type_t {
  char type[5];  // the rawcode
  const char *model;
  float radius;   // map units
  bool building;  // stands where it was put
  const char *name, *icon;
};
const g_unit_type_t *G_UnitType(int32_t type_id);
const char *G_PlayerName(int32_t slot);  // the lobby's name, else the signed-on one, or NULL

// g_sound.cpp: sounds and music for every player, and the notices the
// clients send back about them.
extern const jh_native_t g_sound_natives[];
bool G_SoundNotice(int32_t slot, int argc, const char *const *argv);
void G_WriteByte(int value);

// g_clients.cpp
g_player_t *G_PlayerFromHandle(void *handle);  // null unless one of the 28 players
// Texts for players: their console, the server's log and the HUD's
// message box (for seconds, as G_HudMessage).
void G_PrintToPlayer(int32_t slot, const char *text, float seconds = -1.0f);
void G_PrintToAll(const char *text);
// "<the player's name> <what>" to everyone ("Player <n>" for a player with
// no name).
void G_PrintAboutPlayer(int32_t slot, const char *what);
// A text on one player's console alone (not the host's log).
void G_TellPlayer(int32_t slot, const char *text);
void G_ClientBegin(edict_t *edict);
void G_ClientDisconnect(edict_t *edict);
void G_ClientCommand(edict_t *edict, int argc, const char *const *argv);
void G_ClientInput(edict_t *edict, const input_event_t *input);
edict_t *G_EdictForPlayer(uint32_t player);
bool G_LoadingPresentation(const char *map);
uint32_t G_WriteClientDatagram(edict_t *edict, uint8_t *buffer, uint32_t size);

// g_hud.cpp: the player's heads-up display (layer 5), sent again when it
// changes. Its message box shows texts for a few seconds each: a script's
// for its time (below 0: the usual time), a note (an order's outcome) for
// less.
void G_HudShow(int32_t slot);
void G_HudMessage(int32_t slot, const char *text, float seconds);
void G_HudNote(int32_t slot, const char *text, uint32_t subject = G_SUBJECT_NONE);
void G_HudForget(int32_t slot, uint32_t subject);  // the notes on a subject go
void G_HudFrame();  // drops the messages that ran out
// The player's selected units still standing, in selection order.
uint32_t G_SelectedUnits(int32_t slot, g_edict_t **out, uint32_t max);

// g_windows.cpp: the demo's client windows (a menu strip and the settings
// page it opens) and the commands they send.
void G_WindowsShow(int32_t slot);
bool G_WindowCommand(int32_t slot, int argc, const char *const *argv);

// g_pause.cpp: players' pauses, each bounded and ended when its player
// leaves.
void G_PauseCommand(int32_t slot, bool on);
void G_PauseLeave(int32_t slot);
void G_PauseFrame();  // every server frame, paused or not
void G_PauseReset();  // a new map

// g_script.cpp: the map's script in the runtime.
bool G_ScriptLoad(const char *map);
// The first neutral player the script's constants name, else G_MAX_CLIENTS.
int32_t G_ScriptFirstNeutral(const char *text, size_t size);
void G_ScriptFrame();
void G_ScriptShutdown();
jass_state_t *G_ScriptState();  // NULL while no script runs

// g_save.cpp: saved games (the game's own state beside the runtime's
// snapshot of the script state, in one checked file).
bool G_WriteGame(const char *path);
bool G_ReadGame(const char *path);
bool G_SaveMapIdentity(const char *path, char *out, size_t size);
bool G_SaveEvent(int phase, const char *name);
int G_EncodeHandle(const char *type, void *object, uint32_t *id);
void *G_DecodeHandle(const char *type, uint32_t id);
void G_SaveFrame();  // files a save the script asked for during the frame
extern const jh_native_t g_save_natives[];

// g_natives.cpp
extern const jh_native_t g_unit_natives[];
void G_ShowText(jass_state_t *state, const jh_text_t *message);
extern const char *const g_builtin_types;     // what the game's declarations take and give
extern const char *const g_builtin_blizzard;  // when the data folder has no Blizzard.j

// g_timers.cpp: the records of the shared timer and trigger natives.
g_clock_records_t &G_ClockRecords();
// Takes a loaded save's records; records then holds the old ones.
void G_ClockRecordsReplace(g_clock_records_t &records);
void G_TimersInstall();
void G_TimersFire(jass_state_t *state, uint32_t now);
void G_TimersFree();
int G_TimerValid(void *timer, uint32_t serial);

// g_jass_bind.cpp: the runtime loaded by name.
bool G_JassOpen();
