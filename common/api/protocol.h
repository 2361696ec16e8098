// The wire vocabulary shared by the server, the client, the game module and
// the menu module: opcodes, config-string slots and pools, and the small
// records and constants that travel with them.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int PROTOCOL_VERSION = 35;
constexpr uint16_t PORT_SERVER = 27910;
constexpr int MAX_SV_CLIENTS = 28;
constexpr int MAX_PLAYERS = 28;
constexpr int UPDATE_BACKUP = 16;
constexpr int UPDATE_MASK = UPDATE_BACKUP - 1;

// Server-to-client opcodes.
enum : uint8_t {
  svc_end = 0,
  svc_temp_entity = 1,
  svc_layout = 2,
  svc_playerinfo = 3,
  svc_cursor = 4,
  svc_cursor_splat = 5,
  svc_sound = 6,
  svc_music = 7,
  svc_minimap_ping = 8,
  svc_configstring = 9,
  svc_baseline = 10,
  svc_packet_entities = 11,
  svc_frame = 12,
  svc_mirror = 13,
  svc_lobby_setup = 14,
  svc_fog_of_war = 15,
  svc_unit_ui = 16,
  svc_window = 17,
  svc_ui_window = 18,
  svc_disconnect = 19,
  svc_lobby_chat = 20,
  svc_selection = 21,
  svc_console_print = 22,
  svc_nop = 23,
  svc_loading_screen = 24,
  svc_ui_entity_stats = 25,
  svc_rejoin = 26,
  SVC_COUNT = 27,
};

// Client-to-server opcodes.
enum : uint8_t {
  clc_camera_position = 1,
  clc_user_command = 2,
  clc_unit_ui = 3,
  clc_input = 4,
};

// Config strings.
constexpr int MAX_CONFIGSTRINGS = 4212;
constexpr int CONFIGSTRING_SIZE = 256;
enum : int {
  CS_ENVIRONMENT_MODEL = 2,
  CS_BINARY = 5,
  CS_MAP = 7,
  CS_MINIMAP_MODEL = 8,
  CS_LIGHT_MODELS = 9,  // and 10
  CS_ORDER_MARKER = 11,
  CS_LOADING_SCREEN = 12,
  CS_SCENE_FOG = 13,
  CS_SCENE_COLOR = 14,
  CS_LOADING_PROGRESS = 15,
  CS_MAX_CLIENTS = 30,
  CS_MAP_CHECKSUM = 31,
  CS_MODELS = 32,
  CS_SOUNDS = 544,
  CS_IMAGES = 1568,
  CS_FONTS = 3616,
  CS_ENTITY_NAMES = 4156,
};
constexpr int MAX_MODELS = 512;
constexpr int MAX_SOUNDS = 1024;
constexpr int MAX_IMAGES = 2048;
constexpr int MAX_FONTS = 256;
constexpr int CS_LOADING_PROGRESS_MAX = 223;
// Entity names: eight 32-byte names per slot, separated by byte 31.
constexpr int ENTITY_NAME_SIZE = 32;
constexpr int ENTITY_NAMES_PER_SLOT = 8;
constexpr uint8_t ENTITY_NAME_SEPARATOR = 31;
// The names live in slots CS_ENTITY_NAMES .. CS_ENTITY_NAMES + 31; names
// are numbered from 1, so 1..256 is the whole range.
constexpr int ENTITY_NAME_SLOTS = 32;
constexpr int MAX_ENTITY_NAMES = ENTITY_NAME_SLOTS * ENTITY_NAMES_PER_SLOT;

// The largest loading-screen payload, compressed.
constexpr uint32_t MAX_LOADING_SCREEN = 0x40000;
// The server's write buffer and each client's channel message.
constexpr uint32_t SV_WRITE_BUFFER_SIZE = 0x40000;
// The game's per-client datagram that rides on svc_frame.
constexpr uint32_t MAX_CLIENT_DATAGRAM = 8192;

// Layout layers; the loading screen is authored in this one.
constexpr int LAYOUT_LAYERS = 18;
constexpr int LAYER_LOADING = 12;

// svc_sound flag byte.
enum : uint8_t {
  SND_VOLUME = 0x01,
  SND_ATTENUATION = 0x02,
  SND_POSITION = 0x04,
  SND_ENTITY = 0x08,
  SND_OFFSET = 0x10,
  SND_EXTRA = 0x20,
  SND_POLICY = 0x40,
};

// svc_music sub-commands.
enum : uint8_t {
  MUSIC_PLAYLIST = 1,
  MUSIC_CLEAR = 2,
  MUSIC_PLAY = 3,
  MUSIC_STOP = 4,
  MUSIC_RESUME = 5,
  MUSIC_THEMATIC = 6,
  MUSIC_END_THEMATIC = 7,
  MUSIC_VOLUME = 8,
  MUSIC_POSITION = 9,
  MUSIC_THEMATIC_VOLUME = 10,
  MUSIC_THEMATIC_POSITION = 11,
};

// StartSound flags: bits 0..2 the channel, bits 8..23 an extra value.
enum : uint32_t {
  SOUND_CHANNEL_MASK = 0x07,
  SOUND_TRANSMIT_NOW = 0x10,
  SOUND_OWNER_ONLY = 0x20,
};

extern "C" {

// The admission policy that may ride with a sound: written as three longs,
// two shorts and four bytes, in field order.
struct sound_policy_t {
  int32_t priority;       // compared as unsigned
  uint32_t id;            // the sound id of notifications, unique and cooldown rules
  uint32_t request;       // 0 = no notifications
  uint16_t flags;
  uint16_t cooldown;      // ms
  uint8_t group;
  uint8_t group_limit;
  uint8_t voice_limit;
  uint8_t instance_limit; // 0 = none
};
static_assert(sizeof(sound_policy_t) == 20);

// Media registration (game import RegisterMedia).
enum : uint32_t { MEDIA_MODEL = 0, MEDIA_IMAGE = 1, MEDIA_SOUND = 2, MEDIA_FONT = 3 };
struct media_request_t {
  uint32_t kind;
  const char *name;
  union {
    const char *alias;  // MEDIA_SOUND, may be null
    uint32_t font_size; // MEDIA_FONT
  };
};
static_assert(offsetof(media_request_t, name) == 8);
static_assert(offsetof(media_request_t, alias) == 16);
static_assert(sizeof(media_request_t) == 24);

// Session requests the game files with the server.
enum : uint32_t {
  SESSION_NONE = 0,
  SESSION_NEW_MAP = 1,
  SESSION_MAP = 2,
  SESSION_MENU = 3,
  SESSION_LOAD_GAME = 4,
  SESSION_LOAD_SCRIPT_GAME = 5,
  SESSION_MOVIE = 6,
  SESSION_MODEL_CINEMATIC = 7,
  SESSION_SAVE = 8,
};
struct session_request_t {
  uint32_t kind;
  char name[256];
};
static_assert(sizeof(session_request_t) == 260);

// Phases of the game's SaveEvent.
enum : int { SAVE_EVENT_BEFORE_SAVE = 0, SAVE_EVENT_SAVED = 1, SAVE_EVENT_LOADED = 2, SAVE_EVENT_SCRIPT_LOADED = 3 };
// Kinds of the game's ClientRejoinEvent.
enum : int { REJOIN_HELD = 0, REJOIN_RETURNED = 1, REJOIN_GIVEN_UP = 2 };
// The reasons a "client_reject" gives a rejoin. The first three say the
// credentials will never bring the player back; the last two may pass.
#define REJOIN_REASON_ENDED "This game has ended."
#define REJOIN_REASON_UNKNOWN "The host does not know this player in this game."
#define REJOIN_REASON_GIVEN_UP "The host gave up your slot; the game went on without you."
#define REJOIN_REASON_NO_RECORD "The game has no free connection."
#define REJOIN_REASON_IN_USE "Your seat is still played from another connection."
// Kinds of RequestExternalTransition.
enum : int { EXTERNAL_MAP = 0, EXTERNAL_QUIT = 1 };
// Kinds of the game's Write import.
enum : int {
  WRITE_BYTE = 0,
  WRITE_SHORT = 1,
  WRITE_LONG = 2,
  WRITE_FLOAT = 3,
  WRITE_STRING = 4,
  WRITE_POSITION = 5,
  WRITE_DIRECTION = 6,
  WRITE_ANGLE = 7,
  WRITE_ENTITY = 8,
  WRITE_UI_FRAME = 9,
  WRITE_UI_WINDOW_FRAME = 10,
  WRITE_RAW = 11,
};
// WRITE_RAW's value.
struct write_raw_t {
  const void *data;
  uint32_t length;
};

// Lobby slots.
enum : uint32_t { LOBBY_SLOT_OPEN = 0, LOBBY_SLOT_PLAYER = 1, LOBBY_SLOT_COMPUTER = 2, LOBBY_SLOT_CLOSED = 3 };
constexpr int MAX_LOBBY_SLOTS = 28;
constexpr uint32_t LOBBY_NONE = 28;  // no client, no slot, no player
struct lobby_slot_t {
  uint8_t visible;
  uint8_t occupied;
  uint32_t client;
  uint32_t map_player;
  uint32_t type;
  uint32_t race;
  uint32_t team;
  uint32_t color;
  uint32_t difficulty;
  uint32_t handicap;
  char name[80];
};
static_assert(offsetof(lobby_slot_t, client) == 4);
static_assert(offsetof(lobby_slot_t, name) == 36);
static_assert(sizeof(lobby_slot_t) == 116);

// Map transfer: "getmap" asks from an offset; each "mapdata" datagram after
// the out-of-band -1 holds the 22-byte header (the bytes "mapdata\n", file
// size, CRC-32 of the file, offset, piece length; little-endian) and at most
// 1200 bytes of the file. One request is answered with one burst.
constexpr uint32_t MAPDATA_HEADER = 22;
constexpr uint32_t MAPDATA_PIECE = 1200;
constexpr uint32_t MAPDATA_BURST = 38400;
constexpr uint32_t MAPDATA_SIZE_LIMIT = 2147483647u;  // larger maps are refused

}  // extern "C"
