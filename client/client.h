// The client: `cls`, the state that outlives connections, and `cl`, the
// state of the current connection and world; the entries the rest of the
// engine and the client's own parts call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/api/menu_api.h"
#include "common/api/net_records.h"
#include "common/api/protocol.h"
#include "common/api/renderer_api.h"
#include "common/core/com.h"
#include "common/net/net.h"

enum keydest_t : uint32_t { key_game = 0, key_console = 1, key_message = 2, key_menu = 3 };
enum connstate_t : uint32_t { CLS_DISCONNECTED = 0, CLS_CONNECTING = 1, CLS_CONNECTED = 2, CLS_ACTIVE = 3 };

constexpr uint32_t CL_MESSAGE_SIZE = 0x40000;
constexpr int MAX_CL_ENTITIES = 32768;
constexpr int MAX_CL_WEATHER = 256;
constexpr int MAX_CL_EFFECTS = 128;
constexpr int MAX_SELECTION = 64;
constexpr int MAX_MINIMAP_PINGS = 16;
constexpr int MINIMAP_RECENT = 8;
constexpr int AUX_IMAGES = 32;
constexpr uint32_t CL_CONNECT_RESEND_MS = 1000;
constexpr uint32_t CL_TIMEOUT_MS = 10000;

// The credentials a host gave this player for a running LAN game.
struct rejoin_record_t {
  char game[17];
  char token[17];
  char host[64];
  char name[80];
  char map[256];
};
static_assert(sizeof(rejoin_record_t) == 434);

struct client_static_t {
  netchan_t netchan;  // the remote address's type tells the kind of connection
  keydest_t key_dest;
  connstate_t state;
  uint32_t plaque_time;  // ms the loading plaque went up; 0 = none
};
extern client_static_t cls;

struct cl_entity_t {
  entity_state_t baseline;
  entity_state_t current;
  entity_state_t previous;  // what the view interpolates from
  int32_t last_frame;
  int32_t generation;  // raised whenever the number is reused or cleared
  uint32_t tint;
  uint8_t tint_set;
};

struct hud_vital_t {
  uint16_t value;
  uint8_t state;
  uint8_t present;
};
static_assert(sizeof(hud_vital_t) == 4);

struct minimap_ping_t {
  uint32_t active;
  float x, y;
  uint32_t color;
  uint32_t start, end;  // ms of cl.time
  uint32_t flags;
};
static_assert(sizeof(minimap_ping_t) == 28);

// One interpolated camera record, as the player state gives it.
struct cl_view_t {
  float origin[3];
  float angles[3];
  float offset[3];
  float eye_offset[3];
  float distance, znear, zfar;
  float fov;
};

struct cl_camera_prediction_t {
  uint8_t position_pending;
  uint8_t pan_held;  // the keyboard or edge scroll keeps moving the camera
  float position[2];
  int32_t position_time;  // cl.time
  uint8_t view_pending;
  float view_angles[3];
  float view_distance;
  int32_t view_time;
};

constexpr int CONTROL_GROUPS = 10;

struct client_state_t {
  uint8_t prepared;  // world and media are ready
  uint8_t precache;  // the server's "precache" mirror has arrived
  uint8_t loading_alt_text;
  sizebuf_t loading_payload;  // svc_loading_screen chunks, in a heap block

  r_handle_t model_handles[MAX_MODELS];
  r_handle_t portrait_handles[MAX_MODELS];
  r_handle_t minimap_model;
  r_handle_t image_handles[MAX_IMAGES];
  r_handle_t aux_image_handles[AUX_IMAGES];
  r_handle_t font_handles[MAX_FONTS];

  char configstrings[MAX_CONFIGSTRINGS][CONFIGSTRING_SIZE];
  cl_entity_t entities[MAX_CL_ENTITIES];

  r_weather_t weather[MAX_CL_WEATHER];
  uint32_t num_weather;
  r_effect_t effects[MAX_CL_EFFECTS];
  uint32_t num_effects;

  uint8_t frame_valid;
  int32_t serverframe;
  int32_t servertime;
  int32_t deltaframe;
  player_state_t playerstate;  // owns its strings

  cl_view_t previous_view, current_view;
  uint32_t hovered_entity;

  uint8_t *fog[3];  // visible, explored, combined
  uint32_t fog_width, fog_height, fog_revision;

  uint8_t *terrain_mask;
  uint32_t mask_width, mask_height;
  float mask_origin[2];
  float mask_cell;
  uint32_t mask_revision;

  r_handle_t order_marker_model;

  uint32_t active_entities[MAX_CL_ENTITIES];
  uint32_t num_active;
  uint32_t modelless_entities[MAX_CL_ENTITIES];
  uint32_t num_modelless;
  // Position + 1 of each number in the two lists (0: not listed).
  uint32_t active_slot[MAX_CL_ENTITIES];
  uint32_t modelless_slot[MAX_CL_ENTITIES];

  int32_t time;  // game ms

  uint8_t dragging;
  ui_rect_t drag_rect;
  uint32_t selection[MAX_SELECTION];
  uint32_t selection_count;

  // Loading: the wait for the player and the progress shown.
  uint8_t loading_wait;
  uint32_t loading_wait_start;
  float loading_progress;

  // Parser state that belongs to this connection.
  hud_vital_t hud_vitals[MAX_CL_ENTITIES];
  minimap_ping_t minimap_pings[MAX_MINIMAP_PINGS];
  float minimap_recent[MINIMAP_RECENT][2];
  uint32_t minimap_recent_count, minimap_recent_cursor;
  entity_state_t *cursor_entity;  // heap, or none
  int32_t cursor_splat_image;
  float cursor_splat_size;

  // The stored layout of each layer (layout_blob_t: u32 length, then bytes).
  uint8_t *layouts[LAYOUT_LAYERS];

  // The local camera changes that hold until the server agrees or 250 ms
  // pass.
  cl_camera_prediction_t camera_prediction;
  // The ten control groups and the last recall.
  uint32_t groups[CONTROL_GROUPS][MAX_SELECTION];
  uint32_t group_counts[CONTROL_GROUPS];
  uint32_t last_group;  // CONTROL_GROUPS: none
  int32_t last_group_time;
  uint8_t minimap_drag_active;
};
extern client_state_t cl;

// Client globals outside the records.
extern uint32_t cl_realtime;
extern uint32_t cl_connect_started, cl_connect_retry, cl_last_packet_time;
extern uint32_t cl_connect_attempt;
extern session_request_t cl_pending_session;
extern uint8_t cl_renderer_ready;
extern uint8_t cl_screenshot_pending;
extern uint32_t cl_screenshot_delay;
extern uint8_t cl_frame_discard;
extern uint8_t cl_nodelta_requested;
extern int cl_menu_life;
enum { MENU_LIFE_NONE = 0, MENU_LIFE_RUNNING = 1, MENU_LIFE_STOPPED = 2 };

extern renderer_api_t re;
extern menu_api_t menu;

struct video_mode_t {
  int width, height;
};
constexpr int VIDEO_MODES = 14;
extern const video_mode_t video_modes[VIDEO_MODES];
video_mode_t CL_VideoMode(int index);

// Core and frame.
void CL_Init();
void CL_Shutdown();
void CL_Frame(int msec);
void CL_FramePrepare(int msec);
void CL_FrameRender(int msec);
void CL_InitRenderer();
uint32_t CL_RealTime();
bool CL_LocalServerWorkerReady();
void CL_ClearState();
void CL_Disconnect(const char *reason, bool disconnected_menu);
void CL_DisconnectWith(const char *reason, bool disconnected_menu, bool menu_return);
void CL_UseLoopback();
void CL_RequestMenuReturn();
// The player leaves the connection on purpose (disconnect, quit, the menu).
void CL_LeaveSeat();
void CL_TakeServerSessionRequests();
void CL_ProcessSessionRequest();
void CL_CancelCinematicSession();
extern uint8_t cl_cinematic_paused;

// Keyboard destination.
void CL_SetGameplayInput();
void CL_SetGameplayBindings();
void CL_SetMenuBindings();
void CL_SetTransientTextInput(bool on);
bool CL_GameplayInputReady();

// Screenshots.
bool CL_ScreenshotReady();
void CL_ScreenshotPath(char *buffer, size_t size);
void CL_ScreenshotTake();

// Connection.
bool CL_Connect(const char *address, int port);
bool CL_ConnectRejoin(const char *address, int port, const rejoin_record_t *rejoin);
void CL_SendConnectRequest(netadr_t address);
void CL_ReadPackets();
void CL_ReadPacketMessage(netadr_t sender, sizebuf_t *message);
void CL_ConnectionlessPacket(netadr_t sender, sizebuf_t *message);
void CL_SendCmd();
void CL_SendCommand();
void CL_SendDisconnect();
void CL_LoadingFrame();
void CL_ConnectFrame();
// Keeps the cvars the menus show of the connection up to date: "cl_status"
// ("Connecting to ...", "Connected to ...", or "" without one) and
// "cl_status_step" (what a cancel would end). "cl_download_error" holds why
// the lobby's map download gave up and what the player can do.
void CL_UpdateStatus();
sizebuf_t *CL_Message();
void CL_WriteUserCommand(const char *text);

// Sign-on steps ("new", the mirrored continuations, "begin"): each is said
// again about once a second until the server's answer to it comes.
enum signon_answer_t {
  SIGNON_ANSWER_MIRROR,  // a mirrored next step: answers "new" in a game and each continuation
  SIGNON_ANSWER_LOBBY,   // a lobby setup: answers "new" in a lobby
  SIGNON_ANSWER_FRAME,   // a snapshot: answers "begin"
};
// Writes the step (after what prelude writes, also each time it is said
// again) and waits for its answer.
void CL_SignonSay(const char *text, void (*prelude)() = nullptr);
void CL_SignonAnswered(signon_answer_t answer);
bool CL_SignonPending(const char *text);
void CL_SignonTransmitted();  // after each transmit of the channel
void CL_SignonFrame();        // says the step again when its time has come
void CL_SignonClear();
void Cmd_ForwardToServer(const char *line);

// LAN list.
void CL_LANRefreshServers();
int CL_LANNumServers();
bool CL_LANServer(int index, lan_server_t *out);
void CL_LANConnectServer(int index);
void CL_LANClear();
// An answer from this program's own server (a host hears its own lobby).
bool CL_LANIsOwnServer(netadr_t sender);
bool CL_AddLANServer(const char *address, const char *body, bool rejoin);
void CL_RemoveLANServer(const char *address);
void CL_InfoValue(const char *info, const char *key, char *out, size_t size);

// Server messages.
void CL_ParseServerMessage(sizebuf_t *message);
void CL_Abandon(sizebuf_t *message);

// Snapshots and entities.
void CL_ParseFrame(sizebuf_t *message);
void CL_ParseBaseline(sizebuf_t *message);
void CL_ParsePacketEntities(sizebuf_t *message);
void CL_ParseFogOfWar(sizebuf_t *message);
void CL_ClearEntity(int number);
void CL_AddActiveEntity(int number);
void CL_RemoveActiveEntity(int number);
void CL_ListModelless(int number);
void CL_ResetFrameHistory();
void CL_EntityEvent(const entity_state_t *state);
bool CL_EntityEmpty(const entity_state_t *state);
// Cell runs shared by the terrain mask and the fog: checks a payload whole
// before anything is written.
bool CL_RunsValid(const uint8_t *payload, uint32_t length, uint64_t cells);
typedef void (*cl_run_writer_t)(uint64_t start, uint8_t value, uint64_t count, void *context);
void CL_UnpackRuns(const uint8_t *payload, uint32_t length, uint64_t cells, cl_run_writer_t writer, void *context);
bool CL_ParseTerrainMaskChunk(sizebuf_t *message);
void CL_ClearFogRows(int plane, uint32_t first_row, uint32_t rows);

// Config strings, lobby, map loading and media (the world's parts).
void CL_ParseConfigString(sizebuf_t *message);
char *CL_GetConfigString(int index);
// The 32-byte name of entity name n (1..256), or null outside that range.
const char *CL_EntityName(uint32_t name);
void CL_ParseLobbySetup(sizebuf_t *message);
void CL_ParseLobbyChat(sizebuf_t *message);
void CL_BeginLoadingMap(const char *map);
void CL_PrepareSessionMap(const char *map);
void CL_RestartRefresh();
void CL_PrepLoading();
void CL_PrepRefresh();
void CL_SetLoadingProgress(float progress);
void CL_SendBegin();
// The first player state: a begin line that waited for the player is
// logged now.
void CL_BeginPlayerKnown();
// The map player of this client's lobby slot on this connection
// (LOBBY_NONE before a setup said), whether a lobby's setup came on it, and
// forgetting both.
uint32_t CL_LobbyLocalPlayer();
bool CL_LobbyShown();
void CL_LobbyForget();
bool CL_ContinueLoading(uint32_t now);
bool CL_LoadingShowsAlternateText(uint32_t now);
void CL_UpdateConfigString(int index, const char *old_value);
void CL_RegisterConfigString(int index);
void CL_RegisterSoundPath(const char *path);
// False (with a log line naming who asked) for a path that would leave the
// game folders: absolute, "..", empty components.
bool CL_MediaPathSafe(const char *path, const char *who);
int CL_ModelIndex(const char *name);
int CL_ImageIndex(const char *name);
int CL_FontIndex(const char *name, uint32_t size);
void CL_ParsePlayerInfo(sizebuf_t *message);
void CL_ParseTEnt(sizebuf_t *message);
void CL_ClearTEnts();
void CL_ParseLayout(sizebuf_t *message);
void CL_ClearLayouts();
void CL_FreeLayoutLayer(uint32_t layer);
void CL_ParseWindow(sizebuf_t *message);
void CL_WindowClear();
// Sends the pause state the open windows ask for, once the client is active.
void CL_WindowSyncPause();
void CL_ParseRejoin(sizebuf_t *message);
constexpr int MAX_REJOIN_RECORDS = 8;
int CL_RejoinLoad(rejoin_record_t records[MAX_REJOIN_RECORDS]);
void CL_RejoinStore(const rejoin_record_t *record);
bool CL_RejoinLineValid(const char *line, rejoin_record_t *out);
// Selects the record a connection rejoins with (null: none); a record
// another running client plays is not selected.
void CL_RejoinSelect(const rejoin_record_t *record);
// Drops a record from the file.
void CL_RejoinForget(const rejoin_record_t *record);
// The player leaves the seat it plays on purpose (the host gives it up at
// the goodbye): its record goes.
void CL_RejoinLeave();
// A refusal of a rejoin that says the credentials will never bring the
// player back, and what follows it: the selected record goes.
bool CL_RejoinSeatGone(const char *reason);
void CL_RejoinRefused(const char *reason);
bool CL_RejoinFind(const char *game, rejoin_record_t *out);
// The record of that game whose stored host is this address.
bool CL_RejoinFindAt(const char *game, netadr_t host, rejoin_record_t *out);
// True when a stored record names this host.
bool CL_RejoinHeldAt(netadr_t host);
// A game answered from an address its record does not name: asks the
// record's own address, whose answer then lists the game there.
void CL_RejoinAskRecordHost(const char *game, netadr_t sender);
bool CL_RejoinSelected();
bool CL_RejoinWaiting();
void CL_RejoinUserinfo(const char *name, char *out, size_t size);
void CL_RejoinSignon();
void CL_RejoinMapReady(uint32_t crc);
// False (and the connection ended) when the map a rejoin downloaded is not
// the one the game's checksum names.
bool CL_RejoinMapMatches(const char *map);
// The host's "info" while a rejoin asks which map it plays, and the frame's
// resend of that question.
void CL_RejoinInfo(netadr_t sender, const char *body);
void CL_RejoinFrame();
// The download the sign-on waits for gave up: the connection ends with why.
void CL_RejoinMapFailed(const char *reason);
void CL_MapTransferFrame();
void CL_MapTransferReset();
void CL_MapTransferLobby(const char *map);
void CL_MapTransferStart(const char *map);
bool CL_MapTransferActive();
// A lobby's setup named its map on this connection.
bool CL_MapTransferInLobby();
// The download's progress in percent; -1 without one.
int CL_MapTransferPercent();
bool CL_MapTransferPacket(netadr_t sender, sizebuf_t *message);
// Files the client keeps for the player: replaced whole through an
// exclusive temporary file (path + suffix), and read back with a limit.
bool CL_ReplaceFile(const char *path, const char *temp_suffix, const void *data, size_t size);
uint8_t *CL_ReadSmallFile(const char *path, size_t limit, size_t *size);
void CL_ClearMinimap();
void CL_ControlGroupsReset();
bool CL_ControlGroupsSave(const char *name);
bool CL_ControlGroupsLoad(const char *name);

// Screen, canvas and view.
void SCR_UpdateScreen(int msec);
void SCR_BeginLoadingPlaque();
void SCR_EndLoadingPlaque();
void SCR_UpdateLoadingPlaque();
void CL_CanvasInit();
void CL_CanvasFrame(uint32_t now);
void CL_CanvasWindowChanged();
void CL_CanvasResolvePolicy();
void CL_CanvasWriteChrome();
const canvas_t *CL_Canvas();
extern int scr_initialized;
void V_RenderView();
void V_Shutdown();

// Input.
void CL_InitInput();
void CL_Input();
void CL_ResetInput();
void CON_Init();

// The menu module.
void CL_InitMenu();
void CL_MenuShutdown();
void CL_MenuInit();
void CL_RebuildMenu(const char *command);
renderer_api_t *CL_UIGetRenderer();
// The services handed to the menu module.
const menu_import_t *CL_MenuImports();

// The renderer's import of a sound at a point.
void CL_RendererPlaySoundAt(const char *name, const float *origin);

// Console output.
void CON_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void CON_Print(const char *text);
// The lines of a text into the console only (the caller told the terminal).
void CON_AddLines(const char *text);
