// The LAN lobby: a map, a speed and up to 28 slots that players take before
// a match. This file keeps the records: starting a lobby, its settings and
// slots, who sits where, the setup every member is sent, and whether every
// player in a slot has the map.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/core/com.h"
#include "common/core/cvar.h"
#include "server/server.h"

namespace {
// One block per member; far more than 28 slots can ever need.
uint8_t setup_scratch[0x40000];

bool dedicated() { return Cvar_Integer("dedicated", 0) != 0; }

const char *default_name(uint32_t type) {
  switch (type) {
    case LOBBY_SLOT_PLAYER:
      return "Player";
    case LOBBY_SLOT_COMPUTER:
      return "Computer";
    case LOBBY_SLOT_CLOSED:
      return "Closed";
    default:
      return "Open";
  }
}

// The part of a path after its last separator.
const char *base_name(const char *path) {
  const char *base = path;
  for (const char *p = path; *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

client_t *existing_client(uint32_t index) {
  if (index >= svs.numclients || index >= MAX_SV_CLIENTS) return nullptr;
  client_t *client = &svs.clients[index];
  return SV_ClientInUse(client) ? client : nullptr;
}

void free_slot_holder(lobby_slot_t *slot) {
  if (client_t *holder = existing_client(slot->client)) {
    holder->player = LOBBY_NONE;
    holder->lobby_slot = LOBBY_NONE;
  }
  slot->occupied = 0;
  slot->client = LOBBY_NONE;
}

// A name between two records of svs (which may not overlap; the compiler
// cannot tell).
void copy_name(char (&to)[80], const char (&from)[80]) {
  size_t length = strnlen(from, sizeof(from) - 1);
  memmove(to, from, length);
  to[length] = 0;
}

uint8_t wire_index(const lobby_slot_t &slot, uint32_t value) {
  return !slot.visible || value > 27 ? 255 : static_cast<uint8_t>(value);
}
}  // namespace

// Also the name every peer goes by: what is kept is cleaned as all peer
// text is (DEL, C1 controls, bidirectional overrides), so it reaches no
// terminal or log as a control.
void SV_LobbySanitizeText(const char *text, char *out, size_t size) {
  if (!size) return;
  size_t n = 0;
  for (const char *p = text ? text : ""; *p && n + 1 < size; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\\' || c == '\n' || c == '\r' || c == '"')
      out[n++] = ' ';
    else if (c >= 32)
      out[n++] = static_cast<char>(c);
  }
  out[n] = 0;
  Com_CleanText(out);
}

void SV_LobbyInit(const char *map) {
  memset(&svs.lobby, 0, sizeof(svs.lobby));
  svs.lobby.active = 1;
  snprintf(svs.lobby.map, sizeof(svs.lobby.map), "%s", map ? map : "");
  snprintf(svs.lobby.map_name, sizeof(svs.lobby.map_name), "%s", base_name(svs.lobby.map));
  int32_t speed = Cvar_Integer("sv_game_speed", 2);
  svs.lobby.speed = speed < 0 ? 0 : static_cast<uint32_t>(speed);
  svs.lobby.max_slots = MAX_LOBBY_SLOTS;
  for (lobby_slot_t &slot : svs.lobby.slots) slot.client = LOBBY_NONE;
}

void SV_LobbyClientInit(client_t *client, const char *userinfo) {
  client->player = LOBBY_NONE;
  client->lobby_slot = LOBBY_NONE;
  snprintf(client->userinfo, sizeof(client->userinfo), "%s", userinfo ? userinfo : "");
  SV_UserinfoName(client->userinfo, client->name, sizeof(client->name));
}

bool SV_BeginLobby(const char *map, bool local) {
  Com_ServerWorkerJoin();
  if (!map || !*map) return false;
  if (local) {
    if (!SV_InitGame()) return false;
    for (uint32_t i = 0; i < svs.numclients; i++) {
      client_t *client = &svs.clients[i];
      if (SV_ClientInUse(client) && !SV_ClientIsLoopback(client)) SV_DropClient(client);
    }
    NET_ConfigSource(NET_SOURCE_SERVER, false);
    NET_ClearLoopPackets(NET_SOURCE_SERVER);
    NET_ClearLoopPackets(NET_SOURCE_CLIENT);
  } else {
    if (sv.state == SS_LOBBY && strcmp(sv.configstrings[CS_MAP], map) == 0) return true;
    if (!SV_EnsureServerPort()) return false;
    if (!SV_InitGame()) return false;
  }
  fprintf(stderr, "SV_StartLobby: preparing lobby for %s\n", map);
  SV_FreeLoadingLayout();
  SV_FreeBaselines();
  // Players of a game that ends here are told so, not left to time out.
  for (uint32_t i = 0; i < svs.numclients; i++) {
    client_t *client = &svs.clients[i];
    if (!SV_ClientInUse(client) || SV_ClientIsLoopback(client)) continue;
    if (client->state == SV_CLIENT_SPAWNED && client->edict && ge && ge->ClientDisconnect)
      ge->ClientDisconnect(client->edict);
    MSG_WriteByte(Netchan_Message(&client->netchan), svc_disconnect);
    SV_TransmitClient(client);
  }
  for (client_t &client : svs.clients) SV_ClearClient(&client);
  svs.numclients = 0;
  SV_RejoinReset(false);
  memset(&sv, 0, sizeof(sv));
  sv.state = SS_LOBBY;
  snprintf(sv.configstrings[CS_MAP], CONFIGSTRING_SIZE, "%s", map);
  SV_LobbyInit(map);
  SV_SetupWriteBuffer();
  // A dedicated server has no player of its own: a host record nobody
  // reads would take a slot and hold the match while it "loads".
  if (!dedicated()) SV_ClientConnect();
  fprintf(stderr, "Lobby initialized for %s\n", map);
  return true;
}

void SV_LobbySetConfig(uint32_t speed, uint32_t slots, const char *name) {
  if (!svs.lobby.active) return;
  svs.lobby.speed = speed;
  svs.lobby.slot_count = slots < MAX_LOBBY_SLOTS ? slots : MAX_LOBBY_SLOTS;
  SV_LobbySanitizeText(name, svs.lobby.map_name, sizeof(svs.lobby.map_name));
  if (!svs.lobby.map_name[0])
    SV_LobbySanitizeText(base_name(svs.lobby.map), svs.lobby.map_name, sizeof(svs.lobby.map_name));
  svs.lobby.revision++;
}

void SV_LobbySetSlot(uint32_t row, const lobby_slot_t *record) {
  if (!svs.lobby.active || row >= MAX_LOBBY_SLOTS || !record) return;
  if (record->handicap < 1 || record->handicap > 100 || record->difficulty > 255) {
    fprintf(stderr, "SV_LobbySetSlot: slot %u refused: handicap %u%% (1..100) or difficulty %u (0..255)\n", row,
            record->handicap, record->difficulty);
    return;
  }
  if (row >= svs.lobby.slot_count) svs.lobby.slot_count = row + 1;
  lobby_slot_t &slot = svs.lobby.slots[row];
  uint8_t occupied = slot.occupied;
  uint32_t holder = slot.client;
  slot = *record;
  slot.name[sizeof(slot.name) - 1] = 0;
  slot.occupied = occupied;
  slot.client = holder;
  if (slot.type != LOBBY_SLOT_PLAYER) {
    free_slot_holder(&slot);
  } else if (client_t *client = slot.occupied ? existing_client(slot.client) : nullptr) {
    client->player = slot.map_player;
    client->lobby_slot = row;
    if (client->name[0]) copy_name(slot.name, client->name);
  } else {
    slot.occupied = 0;
    slot.client = LOBBY_NONE;
    if (!slot.name[0]) snprintf(slot.name, sizeof(slot.name), "%s", default_name(slot.type));
    SV_LobbyAssignClient(0, true);
  }
  if (!slot.name[0]) snprintf(slot.name, sizeof(slot.name), "%s", default_name(slot.type));
  svs.lobby.revision++;
}

bool SV_LobbyAssignClientToSlot(uint32_t client, uint32_t slot) {
  if (client >= svs.numclients || slot >= MAX_LOBBY_SLOTS) return false;
  lobby_slot_t &row = svs.lobby.slots[slot];
  if (!row.visible || row.map_player > 27) return false;
  client_t *record = &svs.clients[client];
  row.client = client;
  row.occupied = 1;
  row.type = LOBBY_SLOT_PLAYER;
  if (record->name[0])
    copy_name(row.name, record->name);
  else
    snprintf(row.name, sizeof(row.name), "%s", "Player");
  record->player = row.map_player;
  record->lobby_slot = slot;
  svs.lobby.revision++;
  return true;
}

bool SV_LobbyAssignClient(uint32_t client, bool prefer_player) {
  if (!svs.lobby.active || client >= svs.numclients) return true;
  if (svs.lobby.slot_count == 0) return false;
  for (uint32_t i = 0; i < svs.lobby.slot_count; i++) {
    const lobby_slot_t &slot = svs.lobby.slots[i];
    if (slot.visible && slot.occupied && slot.client == client) return true;
  }
  int open = -1;
  for (uint32_t i = 0; i < svs.lobby.slot_count; i++) {
    const lobby_slot_t &slot = svs.lobby.slots[i];
    if (!slot.visible || slot.occupied) continue;
    if (prefer_player && slot.type == LOBBY_SLOT_PLAYER && SV_LobbyAssignClientToSlot(client, i)) return true;
    if (slot.type == LOBBY_SLOT_OPEN && open < 0 && slot.map_player <= 27) open = static_cast<int>(i);
  }
  return open >= 0 && SV_LobbyAssignClientToSlot(client, static_cast<uint32_t>(open));
}

void SV_LobbyRemoveClient(uint32_t client) {
  if (client < MAX_SV_CLIENTS) {
    svs.clients[client].player = LOBBY_NONE;
    svs.clients[client].lobby_slot = LOBBY_NONE;
  }
  if (!svs.lobby.active || svs.lobby.slot_count == 0) return;
  bool changed = false;
  for (lobby_slot_t &slot : svs.lobby.slots) {
    if (!slot.occupied || slot.client != client) continue;
    slot.occupied = 0;
    slot.client = LOBBY_NONE;
    if (slot.type == LOBBY_SLOT_PLAYER) {
      slot.type = LOBBY_SLOT_OPEN;
      snprintf(slot.name, sizeof(slot.name), "%s", "Open");
    }
    changed = true;
  }
  if (!changed) return;
  svs.lobby.revision++;
  SV_LobbyBroadcastSetup();
}

bool SV_LobbyHoldsSlot(const client_t *client) {
  uint32_t slot = client->lobby_slot;
  if (slot >= MAX_LOBBY_SLOTS) return false;
  const lobby_slot_t &row = svs.lobby.slots[slot];
  return row.occupied && row.client == SV_ClientIndex(client);
}

// A player the match waits for: a remote member in a slot whose map is not
// the lobby's. A peer without a slot never plays, so it never holds the
// start (the host can drop a player who holds one with lobby_drop), nor
// does one that has not asked for the lobby (it has said nothing yet, and
// gives its slot back if it stays silent) or one that has gone quiet.
static bool waits_for_map(const client_t *client) {
  return SV_ClientInUse(client) && !SV_ClientIsLoopback(client) && SV_LobbyHoldsSlot(client) &&
         client->signon_moved && svs.realtime - client->last_message_time <= SV_LOBBY_QUIET_MS &&
         strcasecmp(client->map, svs.lobby.map) != 0;
}

void SV_LobbyUpdateWaiting() {
  uint32_t count = 0;
  if (svs.lobby.active && sv.state == SS_LOBBY)
    for (uint32_t i = 0; i < svs.numclients; i++) count += waits_for_map(&svs.clients[i]);
  char text[16];
  snprintf(text, sizeof(text), "%u", count);
  Cvar_Set("sv_lobby_waiting", text);
}

bool SV_LobbyMapsReady() {
  if (sv.state != SS_LOBBY || !svs.lobby.active) return true;
  bool ready = true;
  for (uint32_t i = 0; i < svs.numclients; i++) {
    client_t *client = &svs.clients[i];
    if (!waits_for_map(client)) continue;
    SV_MapTransferAnnounce(client, "does not have the map yet; the game starts when everyone has it.");
    ready = false;
  }
  return ready;
}

void SV_LobbyWriteSetup(client_t *client) {
  sizebuf_t block;
  SZ_Init(&block, setup_scratch, sizeof(setup_scratch));
  const lobby_t &lobby = svs.lobby;
  MSG_WriteByte(&block, svc_lobby_setup);
  MSG_WriteString(&block, lobby.map);
  MSG_WriteString(&block, lobby.map_name);
  MSG_WriteByte(&block, static_cast<int>(lobby.speed & 0xff));
  MSG_WriteByte(&block, static_cast<int>(lobby.slot_count));
  MSG_WriteByte(&block, client->lobby_slot < MAX_LOBBY_SLOTS ? static_cast<int>(client->lobby_slot) : 255);
  MSG_WriteLong(&block, static_cast<int32_t>(lobby.revision));
  for (uint32_t i = 0; i < lobby.slot_count && i < MAX_LOBBY_SLOTS; i++) {
    const lobby_slot_t &slot = lobby.slots[i];
    MSG_WriteByte(&block, slot.visible ? 1 : 0);
    MSG_WriteByte(&block, slot.occupied ? 1 : 0);
    MSG_WriteByte(&block, wire_index(slot, slot.client));
    MSG_WriteByte(&block, wire_index(slot, slot.map_player));
    for (uint32_t value : {slot.type, slot.race, slot.team, slot.color, slot.difficulty, slot.handicap})
      MSG_WriteByte(&block, static_cast<int>(value & 0xff));
    MSG_WriteString(&block, slot.name);
  }
  MSG_Write(Netchan_Message(&client->netchan), block.data, block.cursize);
}

void SV_LobbyBroadcastSetup() {
  SV_LobbyUpdateWaiting();
  if (sv.state != SS_LOBBY || !svs.lobby.active) return;
  for (uint32_t i = 0; i < svs.numclients; i++) {
    client_t *client = &svs.clients[i];
    if (!SV_ClientInUse(client)) continue;
    SV_LobbyWriteSetup(client);
    SV_TransmitClient(client);
  }
}
