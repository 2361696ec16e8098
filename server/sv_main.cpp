// Server lifecycle: start-up, starting a map in its fixed steps, stopping,
// the pause, and the requests the game module leaves for the main thread.
#include <cstdio>
#include <cstring>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "server/server.h"

server_static_t svs;
server_t sv;

char sv_external_map[256];
uint8_t sv_external_map_pending;
uint8_t sv_external_quit_pending;
uint8_t sv_deferred_pause_cvar;
uint8_t sv_deferred_pause_value;
thread_local uint8_t sv_frame_worker;

namespace {
uint8_t write_storage[SV_WRITE_BUFFER_SIZE];

bool dedicated() { return Cvar_Integer("dedicated", 0) != 0; }

// A client that goes on into the next map in the same record.
struct member_t {
  uint32_t index;
  netadr_t address;
  uint32_t player;
  uint32_t lobby_slot;
  uint32_t attempt;
  char userinfo[256];
  char name[80];
};

void clear_all_clients() {
  for (client_t &client : svs.clients) SV_ClearClient(&client);
  svs.numclients = 0;
}
}  // namespace

void SV_SetupWriteBuffer() {
  if (sv.write.data != write_storage) SZ_Init(&sv.write, write_storage, sizeof(write_storage));
}

void SV_Init() {
  Com_ServerWorkerJoin();
  clear_all_clients();
  memset(&svs, 0, sizeof(svs));
  memset(&sv, 0, sizeof(sv));
  SV_BudgetReset();
  SV_TalkReset();
  static bool registered;  // the command table outlives a second SV_Init
  if (registered) return;
  registered = true;
  Cmd_AddCommand("lobby_start", SV_StartLobby_f);
  Cmd_AddCommand("lobby_prepare", SV_StartLobby_f);
  Cmd_AddCommand("lobby_start_local", SV_StartLobby_f);
  Cmd_AddCommand("save", SV_SaveGame_f);
  Cmd_AddCommand("lobby_config", SV_LobbyConfig_f);
  Cmd_AddCommand("lobby_slot", SV_LobbySlot_f);
  Cmd_AddCommand("lobby_say", SV_LobbySay_f);
  Cmd_AddCommand("lobby_drop", SV_LobbyDrop_f);
}

bool SV_IsActive() { return svs.initialized && (sv.state == SS_LOBBY || sv.state == SS_GAME); }
bool SV_HasExternalControl() { return ge && ge->HasExternalControl && ge->HasExternalControl(); }
bool SV_NeedsFrame() { return SV_IsActive() || SV_HasExternalControl(); }

bool SV_LocalClientReadyForWorker() {
  if (sv.state != SS_GAME) return false;
  for (uint32_t i = 0; i < svs.numclients; i++)
    if (svs.clients[i].state == SV_CLIENT_SPAWNED && SV_ClientIsLoopback(&svs.clients[i])) return true;
  return false;
}

uint32_t SV_GetTime() { return sv.time; }
void SV_SetGameTime(uint32_t ms) { sv.time = ms; }

void SV_SetPaused(bool paused) {
  Com_ServerWorkerJoin();
  if (sv_frame_worker) {
    sv_deferred_pause_cvar = 1;
    sv_deferred_pause_value = paused ? 1 : 0;
  } else {
    Cvar_Set("paused", paused ? "1" : "0");
  }
  uint8_t value = paused ? 1 : 0;
  if (sv.paused == value) return;
  sv.paused = value;
  sv.hold_accumulator = 0;
  if (!paused) sv.next_frame_time = svs.realtime;
}

void SV_ApplyDeferredPauseCvar() {
  if (!sv_deferred_pause_cvar) return;
  sv_deferred_pause_cvar = 0;
  Cvar_Set("paused", sv_deferred_pause_value ? "1" : "0");
}

bool PF_RequestExternalTransition(int kind, const char *map) {
  if (kind == EXTERNAL_MAP) {
    char resolved[256];
    if (!map || !Com_ResolveMapArgument(map, resolved, sizeof(resolved))) return false;
    memcpy(sv_external_map, resolved, sizeof(sv_external_map));
    sv_external_map_pending = 1;
    return true;
  }
  if (kind == EXTERNAL_QUIT) {
    sv_external_quit_pending = 1;
    return true;
  }
  return false;
}

bool SV_ProcessPendingRequests() {
  if (sv_external_map_pending) {
    char map[256];
    memcpy(map, sv_external_map, sizeof(map));
    map[sizeof(map) - 1] = 0;
    sv_external_map_pending = 0;
    SV_Map(map);
    if (ge && ge->ExternalMapStarted) ge->ExternalMapStarted(map, sv.state == SS_GAME, sv.state);
    return true;
  }
  if (SV_ProcessDedicatedSession()) return true;
  if (sv_external_quit_pending) {
    sv_external_quit_pending = 0;
    Com_Quit();
  }
  return false;
}

// Who goes on into the next map: lobby members, and the players of a running
// game (whose old world ends with their ClientDisconnect). Anyone who has no
// record in the new map is told so instead of vanishing.
static uint32_t collect_members(member_t *members) {
  bool from_game = sv.state == SS_GAME;
  if (sv.state != SS_LOBBY && !from_game) return 0;
  uint32_t limit = SV_MaxClients();
  uint32_t count = 0;
  for (uint32_t i = 0; i < svs.numclients && i < MAX_SV_CLIENTS; i++) {
    client_t *client = &svs.clients[i];
    if (!SV_ClientInUse(client)) continue;
    if (from_game && client->state == SV_CLIENT_SPAWNED && client->edict && ge->ClientDisconnect)
      ge->ClientDisconnect(client->edict);
    if (i >= limit) {
      fprintf(stderr, "SV_Map: client %u (%s) has no place in the next map\n", i,
              NET_AdrToString(&client->netchan.remote));
      MSG_WriteByte(Netchan_Message(&client->netchan), svc_disconnect);
      SV_TransmitClient(client);
      continue;
    }
    member_t &m = members[count++];
    m.index = i;
    m.address = client->netchan.remote;
    m.player = client->player;
    m.lobby_slot = client->lobby_slot;
    m.attempt = client->connect_attempt;
    memcpy(m.userinfo, client->userinfo, sizeof(m.userinfo));
    memcpy(m.name, client->name, sizeof(m.name));
  }
  return count;
}

static void restore_member(const member_t &m) {
  client_t *client = &svs.clients[m.index];
  SV_ClearClient(client);
  client->state = SV_CLIENT_CONNECTED;
  client->lastframe = -1;
  client->player = m.player;
  client->lobby_slot = m.lobby_slot;
  client->connect_attempt = m.attempt;
  client->last_message_time = svs.realtime;
  SV_SignonReset(client);
  memcpy(client->userinfo, m.userinfo, sizeof(client->userinfo));
  memcpy(client->name, m.name, sizeof(client->name));
  Netchan_Setup(&client->netchan, m.address);
  Netchan_OutOfBandPrint(NET_SOURCE_SERVER, m.address, "client_connect %d", PROTOCOL_VERSION);
  if (m.index + 1 > svs.numclients) svs.numclients = m.index + 1;
}

// A lobby with slots has seated its members: a peer whose slot the host
// closed has no map player and leaves when the match starts, told why (the
// host's own record stays, showing no player). Anyone else without a player
// takes a free seat at its sign-on.
static void drop_unseated_members() {
  for (uint32_t i = 0; i < svs.numclients; i++) {
    client_t *client = &svs.clients[i];
    if (!SV_ClientInUse(client) || client->player < MAX_PLAYERS || SV_ClientIsLoopback(client)) continue;
    const char *reason = "The host closed your slot; the game started without you.";
    fprintf(stderr, "SV_Map: client %u (%s) has no player in the game; dropped: %s\n", i,
            NET_AdrToString(&client->netchan.remote), reason);
    sizebuf_t *message = Netchan_Message(&client->netchan);
    MSG_WriteByte(message, svc_console_print);
    MSG_WriteString(message, reason);
    SV_DropClient(client);
  }
}

// A peer that connected to the lobby but never asked for it held no start
// and has no lobby or map to go on with: it is told, not carried into the
// game.
static void drop_members_who_never_asked() {
  for (uint32_t i = 0; i < svs.numclients; i++) {
    client_t *client = &svs.clients[i];
    if (!SV_ClientInUse(client) || SV_ClientIsLoopback(client) || client->signon_moved) continue;
    fprintf(stderr, "SV_Map: client %u (%s) never asked for the lobby; dropped\n", i,
            NET_AdrToString(&client->netchan.remote));
    SV_DropClientWithReason(client, "The game started before your client asked to join the lobby.");
  }
}

static void fail_map() {
  SV_Shutdown();
  Com_PumpMapPresentation();
}

// The checksum of the map file this server started.
static void publish_map_checksum(const char *map) {
  uint32_t crc = 0;
  fs_stream_t stream{};
  bool ok = FS_OpenStream(map, &stream);
  if (ok) {
    ok = FS_CrcStream(&stream, &crc);
    FS_CloseStream(&stream);
  }
  if (!ok) {
    fprintf(stderr, "SV_Map: cannot read %s for its checksum\n", map);
    crc = 0;
  }
  char text[16];
  snprintf(text, sizeof(text), "%u", crc);
  PF_Configstring(CS_MAP_CHECKSUM, text);
}

bool SV_EnsureServerPort() {
  if (Cvar_Integer("online_mode", 0) != 0) return true;
  NET_ConfigSource(NET_SOURCE_SERVER, true);
  if (NET_IsConfigured(NET_SOURCE_SERVER)) return true;
  fprintf(stderr, "SV_EnsureServerPort: failed to bind UDP server port\n");
  return false;
}

void SV_Map(const char *map) {
  Com_ServerWorkerJoin();
  if (!map) map = "";
  if (!SV_LobbyMapsReady()) {
    fprintf(stderr, "SV_Map: waiting for players to get %s\n", map);
    return;
  }
  fprintf(stderr, "Server initialization (loopback/local map).\n");

  bool lobby_active = sv.state == SS_LOBBY && svs.lobby.active;
  bool lobby_slots = lobby_active && svs.lobby.slot_count > 0;
  static member_t members[MAX_SV_CLIENTS];
  if (lobby_active) drop_members_who_never_asked();
  uint32_t member_count = svs.initialized ? collect_members(members) : 0;

  clear_all_clients();
  if (!SV_InitGame()) {
    fprintf(stderr, "SV_Map: the game module could not be started for %s\n", map);
    fail_map();
    return;
  }
  // A dedicated server exists to be reached: its game port opens with the
  // map (a listen server's own player needs no socket).
  if (dedicated()) SV_EnsureServerPort();
  SV_RejoinReset(true);
  SV_FreeLoadingLayout();
  SV_FreeBaselines();
  memset(&sv, 0, sizeof(sv));
  sv.state = SS_LOADING;
  snprintf(sv.configstrings[CS_MAP], CONFIGSTRING_SIZE, "%s", map);
  sv.configstring_sent[CS_MAP] = 1;
  SV_SetupWriteBuffer();
  PF_Configstring(CS_MAX_CLIENTS, "");

  uint32_t limit = SV_MaxClients();
  bool restored = false;
  for (uint32_t i = 0; i < member_count; i++) {
    if (members[i].index >= limit) continue;
    restore_member(members[i]);
    restored = true;
  }
  // A dedicated server has no player of its own to connect.
  if (!restored && !dedicated()) SV_ClientConnect();

  if (!ge->LoadingPresentation || !ge->LoadingPresentation(map)) {
    fprintf(stderr, "SV_Map: loading presentation failed for %s\n", map);
    fail_map();
    return;
  }
  if (!SV_BuildLoadingScreen()) {
    fail_map();
    return;
  }
  for (uint32_t i = 0; i < svs.numclients; i++)
    if (SV_ClientInUse(&svs.clients[i])) SV_SendLoadingScreen(&svs.clients[i]);
  Com_PumpMapPresentation();

  if (!ge->SpawnMap || !ge->SpawnMap(map, Com_PumpMapPresentation)) {
    fprintf(stderr, "SV_Map: map load failed\n");
    fail_map();
    return;
  }
  if (lobby_slots) drop_unseated_members();
  char text[16];
  snprintf(text, sizeof(text), "%u", SV_MaxClients());
  PF_Configstring(CS_MAX_CLIENTS, text);
  publish_map_checksum(map);

  if (!lobby_active) memset(&svs.lobby, 0, sizeof(svs.lobby));
  SV_CreateBaseline();
  sv.state = SS_GAME;
  sv.next_frame_time = svs.realtime;
  if (!dedicated()) Cbuf_CopyToDefer();
  fprintf(stderr, "Server initialized.\n\n");
}

void SV_Shutdown() {
  Com_ServerWorkerJoin();
  SV_MapTransferReset();
  Cbuf_ClearDefer();
  if (svs.initialized) {
    for (uint32_t i = 0; i < svs.numclients; i++) {
      client_t *client = &svs.clients[i];
      if (!SV_ClientInUse(client)) continue;
      MSG_WriteByte(Netchan_Message(&client->netchan), svc_disconnect);
      SV_TransmitClient(client);
    }
    SV_FreeLoadingLayout();
    SV_FreeBaselines();
    sv.state = SS_DEAD;
    SV_FreeClientEntities();
    clear_all_clients();
    memset(&svs.lobby, 0, sizeof(svs.lobby));
    SV_RejoinReset(false);
    svs.initialized = 0;
    SV_GameShutdown();
  }
  SV_ClearSessionRequests();
}
