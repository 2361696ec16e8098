// The tables exchanged with the menu module through M_GetAPI: 51 engine
// entries in, 9 slots out, both by value; and the records that cross with
// them (the LAN list entry, the lobby setup).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "common/api/protocol.h"
#include "common/api/renderer_api.h"

extern "C" {

struct cvar_t;
struct mapsite_status_t;
struct mapsite_row_t;

// One server of the LAN list.
constexpr int MAX_LAN_SERVERS = 64;
struct lan_server_t {
  char address[64];
  char hostname[80];
  char mapname[80];
  uint32_t players;
  uint32_t max_players;
  uint32_t speed;
  uint32_t slots;
  char game[17];    // the game id; empty for a lobby
  uint8_t rejoin;   // a rejoin record exists for this game
};
static_assert(offsetof(lan_server_t, players) == 224);
static_assert(offsetof(lan_server_t, game) == 240);
static_assert(offsetof(lan_server_t, rejoin) == 257);
static_assert(sizeof(lan_server_t) == 260);

// The lobby as the server last described it to this client.
struct lobby_setup_t {
  uint8_t active;
  char map_path[256];
  char map_name[80];
  uint32_t speed;
  uint32_t slot_count;
  uint32_t revision;
  uint32_t local_slot;  // 28: none
  lobby_slot_t slots[MAX_LOBBY_SLOTS];
};
static_assert(offsetof(lobby_setup_t, map_path) == 1);
static_assert(offsetof(lobby_setup_t, map_name) == 257);
static_assert(offsetof(lobby_setup_t, speed) == 340);
static_assert(offsetof(lobby_setup_t, local_slot) == 352);
static_assert(offsetof(lobby_setup_t, slots) == 356);
static_assert(sizeof(lobby_setup_t) == 356 + 28 * 116);

// Pointer event kinds of MouseEvent.
enum : int { MENU_MOUSE_MOVE = 0, MENU_MOUSE_PRESS = 1, MENU_MOUSE_RELEASE = 2, MENU_MOUSE_WHEEL = 3 };

struct menu_api_t {
  void (*Init)(void);                                      // 0
  void (*Shutdown)(void);                                  // 1
  void (*Draw)(int time);                                  // 2 cl.time in ms
  void (*KeyEvent)(int key, int modifiers, int down, uint32_t time);  // 3 may be null
  void (*TextInput)(const char *text);                     // 4
  void (*MouseEvent)(int kind, int x, int y, int button, int modifiers);  // 5 may be null; pixels
  bool (*GamepadTarget)(int role, float x, float y, float *out_x, float *out_y);  // 6 may be null
  void (*LobbySetup)(const lobby_setup_t *setup);          // 7
  void (*LobbyChat)(const char *text, int from_you);       // 8 may be null
};
static_assert(sizeof(menu_api_t) == 9 * sizeof(void *));

typedef void (*menu_command_t)(void);

struct menu_import_t {
  int (*ReadFile)(const char *path, void **out);                       // 0
  void (*FreeFile)(void *buffer);                                      // 1
  bool (*IsArchiveMounted)(const char *name);                          // 2
  int (*GetFileList)(const char *directory, const char *extension, char *buffer, int size);  // 3
  void (*RegisterArchiveMapSource)(const char *archive, const char *catalog, const char *virtual_prefix,
                                   const char *member_prefix);         // 4
  int (*WriteFile)(const char *path, const void *data, int length);    // 5
  bool (*LooseFileTime)(const char *name, time_t *time);               // 6
  void (*UserPath)(const char *name, char *buffer, size_t size);       // 7
  uint32_t (*ListSaves)(char *buffer, size_t size);                    // 8
  bool (*GetSaveMap)(const char *name, char *out, size_t size);        // 9
  bool (*DeleteSave)(const char *name);                                // 10
  void (*LoadSavedGame)(const char *name);                             // 11
  void *(*MemAlloc)(size_t size);                                      // 12
  void (*MemFree)(void *pointer);                                      // 13
  int (*ImageIndex)(const char *name);                                 // 14
  int (*ModelIndex)(const char *name);                                 // 15
  int (*FontIndex)(const char *name, uint32_t size);                   // 16
  void (*AddMenuCommand)(const char *name, menu_command_t function);   // 17
  int (*Argc)(void);                                                   // 18
  const char *(*Argv)(int index);                                      // 19
  const char *(*ArgsFrom)(int start);                                  // 20
  bool (*AddText)(const char *text);                                   // 21
  void (*ServerCommand)(const char *text);                             // 22
  const char *(*CvarString)(const char *name, const char *default_value);  // 23
  cvar_t *(*CvarSet)(const char *name, const char *value);             // 24
  cvar_t *(*CvarRegister)(const char *name, const char *value, uint32_t flags);  // 25
  char *(*GetConfigString)(int index);                                 // 26
  void (*LANRefresh)(void);                                            // 27
  int (*LANCount)(void);                                               // 28
  bool (*LANServer)(int index, lan_server_t *out);                     // 29
  void (*LANConnect)(int index);                                       // 30
  int (*OnlineBegin)(void);                                            // 31
  const char *(*OnlineStatus)(void);                                   // 32
  int (*OnlineReady)(void);                                            // 33
  int (*OnlineHostReady)(void);                                        // 34
  void (*OnlineRefresh)(void);                                         // 35
  int (*OnlineNumGames)(void);                                         // 36
  int (*OnlineGame)(int index, void *out);                             // 37
  void (*OnlineJoin)(int index);                                       // 38
  void (*OnlineLeave)(void);                                           // 39
  renderer_api_t *(*Renderer)(void);                                   // 40
  void (*Printf)(const char *format, ...) __attribute__((format(printf, 1, 2)));  // 41
  const char *Version;                                                 // 42 the text "0.3.0"
  void (*PlaySound)(int kit);                                          // 43
  void (*PlaySoundByName)(const char *name);                           // 44
  void (*PlayMenuMusic)(const char *playlist);                         // 45
  void (*StopMenuMusic)(void);                                         // 46
  bool (*PlayMovie)(const char *name);                                 // 47
  void (*SavePath)(const char *name, char *buffer, size_t size);       // 48
  void (*MapSiteStatus)(mapsite_status_t *out);                        // 49
  bool (*MapSiteRow)(int index, mapsite_row_t *out);                   // 50
};
static_assert(sizeof(menu_import_t) == 51 * sizeof(void *));
static_assert(offsetof(menu_import_t, LANRefresh) == 27 * sizeof(void *));
static_assert(offsetof(menu_import_t, Renderer) == 40 * sizeof(void *));
static_assert(offsetof(menu_import_t, Version) == 42 * sizeof(void *));

menu_api_t M_GetAPI(menu_import_t import);

}  // extern "C"
