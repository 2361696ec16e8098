// Admission: the out-of-band packets a peer sends before it has a channel
// ("connect", "info", "getmap"), the replies, and taking a peer into a
// client record (over UDP, or the listen server's own player on loopback).
#include <cstdio>
#include <cstring>

#include "common/core/com.h"
#include "common/core/cvar.h"
#include "server/server.h"

namespace {
bool online_mode() { return Cvar_Integer("online_mode", 0) != 0; }

// Outside a lobby nobody hands out seats, so a joining peer takes the first
// map player the game lets a person play that no one else in the game
// holds; two peers never share one player, and a seat held for a player who
// may rejoin is not given away.
bool seat_player(client_t *joining) {
  uint32_t limit = SV_MaxClients();
  uint32_t taken = 0;
  for (uint32_t i = 0; i < svs.numclients; i++) {
    const client_t *other = &svs.clients[i];
    if (other == joining || !SV_ClientInUse(other) || other->player >= MAX_PLAYERS) continue;
    taken |= 1u << other->player;
  }
  for (uint32_t p = 0; p < limit; p++) {
    if ((taken & (1u << p)) || !SV_PlayerSeat(p) || SV_RejoinSeatReserved(p)) continue;
    SV_RejoinReleaseSeat(p);  // a seat whose player was given up starts afresh
    joining->player = p;
    return true;
  }
  return false;
}

const char *const REASON_FULL = "The server is full.";
const char *const REASON_NO_SEAT = "Every seat in this game is taken or held for a player who may come back.";
const char *const REASON_NO_SLOT = "The lobby has no open slot.";
const char *const REASON_BEGUN = "The game has begun; only its players may rejoin.";
const char *const REASON_STALLED =
    "Your last connection made no progress in its sign-on; connect again in a minute.";

// A newcomer turned away is told why; the record it may have had is freed.
void turn_away(netadr_t from, uint32_t attempt, client_t *client, const char *reason) {
  if (client) {
    SV_ClearClient(client);
    SV_ShrinkNumClients();
  }
  SV_RejectConnect(from, attempt, reason);
}

// A game that began from a lobby has its players: from then on only they
// come in, by rejoining. A game started without one (a dedicated server on
// a map) takes whoever joins into a free seat.
bool game_from_lobby() { return (sv.state == SS_GAME || sv.state == SS_LOADING) && svs.lobby.active; }

// How often one address may ask to connect: a few at once, then one a
// second. Rejoin tokens cannot be tried at speed, nor the log flooded.
constexpr uint32_t CONNECT_BURST = 4;
constexpr uint32_t CONNECT_WINDOW_MS = 1000;
constexpr int CONNECT_TRACKED = 64;

struct connect_rate_t {
  netadr_t address;
  uint32_t window_start;
  uint32_t count;
  bool used;
  bool reported;
  uint32_t stalled_at;  // its last connection was dropped for a stalled sign-on then (0: not)
};
connect_rate_t connect_rates[CONNECT_TRACKED];

// What the server keeps of an address: found, else the entry used longest
// ago given to it.
connect_rate_t *rate_of(const netadr_t &from) {
  connect_rate_t *oldest = &connect_rates[0];
  for (connect_rate_t &rate : connect_rates) {
    if (rate.used && NET_CompareAdr(&rate.address, &from)) return &rate;
    if (!rate.used || (oldest->used && static_cast<int32_t>(rate.window_start - oldest->window_start) < 0))
      oldest = &rate;
  }
  *oldest = {from, svs.realtime, 0, true, false, 0};
  return oldest;
}

// A connection's sign-on allowance runs from its first connect: an address
// whose connection used it up without moving on has none left for a new
// one until a whole allowance has passed.
bool stalled_recently(const netadr_t &from) {
  if (from.type != ADDR_IP) return false;
  for (const connect_rate_t &rate : connect_rates) {
    if (!rate.used || !rate.stalled_at || !NET_CompareAdr(&rate.address, &from)) continue;
    int32_t total = Cvar_Integer("sv_signon_total_ms", static_cast<int32_t>(SV_SIGNON_TOTAL_MS));
    return total > 0 && svs.realtime - rate.stalled_at < static_cast<uint32_t>(total);
  }
  return false;
}

bool connect_allowed(const netadr_t &from) {
  if (from.type != ADDR_IP) return true;
  connect_rate_t *entry = rate_of(from);
  if (svs.realtime - entry->window_start >= CONNECT_WINDOW_MS) {
    entry->window_start = svs.realtime;
    entry->count = 0;
    entry->reported = false;
  }
  if (++entry->count <= CONNECT_BURST) return true;
  if (!entry->reported)
    Com_PrintRefusal("SV_ConnectionlessPacket: too many connects from %s; ignored for a while\n",
            NET_AdrToString(&from));
  entry->reported = true;
  return false;
}

// Text for the "info" reply: cut to 79 characters, no backslashes or line
// breaks that would break the key/value form.
void info_text(const char *text, char *out) {
  size_t n = 0;
  for (; text && text[n] && n < 79; n++) {
    char c = text[n];
    out[n] = c == '\\' ? '/' : (c == '\r' || c == '\n') ? ' ' : c;
  }
  out[n] = 0;
}
}  // namespace

client_t *SV_OpenClientRecord(netadr_t from, const char *userinfo, uint32_t attempt) {
  client_t *client = nullptr;
  for (uint32_t i = 0; i < svs.numclients && !client; i++)
    if (svs.clients[i].state == SV_CLIENT_FREE) client = &svs.clients[i];
  if (!client && svs.numclients < SV_MaxClients()) client = &svs.clients[svs.numclients];
  if (!client) return nullptr;
  SV_ClearClient(client);
  client->state = SV_CLIENT_CONNECTED;
  client->last_message_time = svs.realtime;
  client->connect_attempt = attempt;
  SV_SignonReset(client);
  SV_LobbyClientInit(client, userinfo);
  Netchan_Setup(&client->netchan, from);
  uint32_t index = SV_ClientIndex(client);
  if (index + 1 > svs.numclients) svs.numclients = index + 1;
  return client;
}

void SV_UserinfoValue(const char *userinfo, const char *key, char *out, size_t size) {
  if (size == 0) return;
  out[0] = 0;
  if (!userinfo || !key) return;
  const char *p = userinfo;
  size_t key_length = strlen(key);
  while (*p == '\\') {
    const char *k = p + 1;
    const char *k_end = strchr(k, '\\');
    if (!k_end) return;
    const char *v = k_end + 1;
    const char *v_end = strchr(v, '\\');
    size_t v_length = v_end ? static_cast<size_t>(v_end - v) : strlen(v);
    if (static_cast<size_t>(k_end - k) == key_length && strncmp(k, key, key_length) == 0) {
      size_t n = v_length < size - 1 ? v_length : size - 1;
      memcpy(out, v, n);
      out[n] = 0;
      return;
    }
    if (!v_end) return;
    p = v_end;
  }
}

void SV_UserinfoName(const char *userinfo, char *out, size_t size) {
  char raw[80];
  SV_UserinfoValue(userinfo, "name", raw, sizeof(raw));
  if (!raw[0]) snprintf(raw, sizeof(raw), "%s", Cvar_String("name", "Player"));
  SV_LobbySanitizeText(raw, out, size);
  if (!out[0]) snprintf(out, size, "%s", "Player");
}

void SV_ReplyConnect(client_t *client) {
  if (client->connect_attempt)
    Netchan_OutOfBandPrint(NET_SOURCE_SERVER, client->netchan.remote, "client_connect %d %u", PROTOCOL_VERSION,
                           client->connect_attempt);
  else
    Netchan_OutOfBandPrint(NET_SOURCE_SERVER, client->netchan.remote, "client_connect %d", PROTOCOL_VERSION);
}

void SV_RejectConnect(netadr_t to, uint32_t attempt, const char *reason) {
  Netchan_OutOfBandPrint(NET_SOURCE_SERVER, to, "client_reject %d %u\n%s", PROTOCOL_VERSION, attempt, reason);
}

bool SV_SeatClient(client_t *client) { return seat_player(client); }

void SV_ReplyInfo(netadr_t to) {
  char hostname[80], mapname[80], speed[16], slots[16];
  // In a game, the seats a person may take; a lobby has its own slots.
  uint32_t maxplayers = !ge ? MAX_SV_CLIENTS : sv.state == SS_GAME && !svs.lobby.active ? SV_SeatCount()
                                                                                      : SV_MaxClients();
  if (svs.lobby.active) {
    info_text(svs.lobby.map_name, hostname);
    info_text(svs.lobby.map, mapname);
    snprintf(speed, sizeof(speed), "%u", svs.lobby.speed);
    snprintf(slots, sizeof(slots), "%u", svs.lobby.slot_count);
  } else {
    const char *host = Cvar_String("sv_hostname", "");
    info_text(*host ? host : "Veldmark", hostname);
    info_text(sv.configstrings[CS_MAP], mapname);
    snprintf(speed, sizeof(speed), "%s", Cvar_String("sv_game_speed", "2"));
    snprintf(slots, sizeof(slots), "%u", maxplayers);
  }
  uint32_t players = 0;
  for (uint32_t i = 0; i < svs.numclients; i++)
    if (SV_ClientInUse(&svs.clients[i])) players++;
  char tail[80] = "";
  // A game in progress tells the LAN list whether it takes a newcomer, so a
  // player without credentials for it is offered it too.
  if (sv.state == SS_GAME && svs.rejoin.game_id)
    snprintf(tail, sizeof(tail), "\\game\\%016llx\\away\\%u\\join\\%u",
             static_cast<unsigned long long>(svs.rejoin.game_id), SV_RejoinHeldCount(), game_from_lobby() ? 0u : 1u);
  Netchan_OutOfBandPrint(NET_SOURCE_SERVER, to,
                         "info\n\\hostname\\%s\\mapname\\%s\\players\\%u\\maxplayers\\%u\\speed\\%s\\slots\\%s%s",
                         hostname, mapname, players, maxplayers, speed, slots, tail);
}

void SV_ConnectionlessPacket(netadr_t from, sizebuf_t *message) {
  char text[256];
  uint32_t length = message->cursize > 4 ? message->cursize - 4 : 0;
  if (length > sizeof(text) - 1) length = sizeof(text) - 1;
  memcpy(text, message->data + 4, length);
  text[length] = 0;
  char *newline = strchr(text, '\n');
  const char *userinfo = "";
  if (newline) {
    *newline = 0;
    userinfo = newline + 1;
  }
  char command[32] = "";
  int protocol = 0;
  unsigned value = 0;
  if (sscanf(text, "%31s %d %u", command, &protocol, &value) < 1) return;

  if (strcmp(command, "connect") == 0) {
    if (protocol != PROTOCOL_VERSION) {
      Com_PrintRefusal("SV_ConnectionlessPacket: client protocol %d does not match %d\n", protocol, PROTOCOL_VERSION);
      return;
    }
    if (!connect_allowed(from)) return;
    // Peers from many ports each pass the check per address: the line, too,
    // is a few a second.
    Com_PrintRefusal("SV_ConnectionlessPacket: connect from %s\n", NET_AdrToString(&from));
    SV_DirectConnect(from, userinfo, from.type == ADDR_IP ? value : 0);
  } else if (strcmp(command, "info") == 0) {
    if (sv.state == SS_LOBBY || sv.state == SS_GAME)
      SV_ReplyInfo(from);
    else
      Com_PrintRefusal("SV_LanInfo: ignoring info query from %s while server state=%d\n", NET_AdrToString(&from),
              static_cast<int>(sv.state));
  } else if (strcmp(command, "getmap") == 0) {
    if (protocol == PROTOCOL_VERSION) SV_MapTransferRequest(from, value);
  }
}

void SV_DirectConnect(netadr_t from, const char *userinfo, uint32_t attempt) {
  SV_ReapZombieClients();
  if (!userinfo) userinfo = "";
  if (from.type == ADDR_IP && SV_RejoinConnect(from, userinfo, attempt)) return;

  client_t *existing = SV_FindClientByAddr(from);
  if (existing) {
    if (existing->state == SV_CLIENT_ZOMBIE) return;
    if (attempt == 0 || attempt != existing->connect_attempt) {
      // A new connection from a known peer starts its sign-on again; a
      // player in the game leaves it first, so "begin" comes only once per
      // connection. One still signing on goes on with the allowance it
      // has left: reconnecting keeps no seat for longer.
      if (existing->state == SV_CLIENT_SPAWNED) {
        if (existing->edict && ge && ge->ClientDisconnect) ge->ClientDisconnect(existing->edict);
        existing->state = SV_CLIENT_CONNECTED;
        SV_SignonReset(existing);
      } else {
        SV_SignonRestart(existing);
      }
      Netchan_Reset(&existing->netchan);
      SV_ResetDeltaBase(existing);
      existing->last_message_time = svs.realtime;
      existing->connect_attempt = attempt;
      SV_ReplyConnect(existing);
    } else if (existing->netchan.incoming_sequence == 0) {
      SV_ReplyConnect(existing);
    }
    return;
  }

  if (game_from_lobby() && from.type != ADDR_LOOPBACK) {
    Com_PrintRefusal("SV_DirectConnect: %s refused: the game has begun; only its players may rejoin\n",
            NET_AdrToString(&from));
    turn_away(from, attempt, nullptr, REASON_BEGUN);
    return;
  }
  if (online_mode() && from.type != ADDR_LOOPBACK && (from.type != ADDR_ONLINE || sv.state != SS_LOBBY)) {
    Com_PrintRefusal("SV_DirectConnect: Internet games admit lobby members before match start\n");
    return;
  }
  if (stalled_recently(from)) {
    Com_PrintRefusal("SV_DirectConnect: %s refused: its last connection made no progress in its sign-on\n",
                     NET_AdrToString(&from));
    turn_away(from, attempt, nullptr, REASON_STALLED);
    return;
  }
  client_t *client = SV_OpenClientRecord(from, userinfo, attempt);
  if (!client) {
    Com_PrintRefusal("SV_DirectConnect: server full\n");
    turn_away(from, attempt, nullptr, REASON_FULL);
    return;
  }
  SV_SetupWriteBuffer();
  uint32_t index = SV_ClientIndex(client);
  if (sv.state == SS_LOBBY) {
    if (!SV_LobbyAssignClient(index, false)) {
      Com_PrintRefusal("SV_DirectConnect: no open lobby slot for %s\n", NET_AdrToString(&from));
      turn_away(from, attempt, client, REASON_NO_SLOT);
      return;
    }
  } else if (!seat_player(client)) {
    Com_PrintRefusal("SV_DirectConnect: server full: every seat is taken or held\n");
    turn_away(from, attempt, client, REASON_NO_SEAT);
    return;
  }
  fprintf(stderr, "SV_DirectConnect: client %u (%s) connected from %s as player %u\n", index, client->name,
          NET_AdrToString(&from), client->player);
  SV_ReplyConnect(client);
  SV_LobbyBroadcastSetup();
}

void SV_ClientConnect() {
  SV_ReapZombieClients();
  client_t *client = &svs.clients[0];
  if (SV_ClientInUse(client) && SV_ClientIsLoopback(client)) {
    client->lastframe = -1;
  } else {
    client = SV_OpenClientRecord(NET_LoopbackAdr(), nullptr, 0);
    if (!client) {
      fprintf(stderr, "SV_ClientConnect: server full\n");
      return;
    }
    fprintf(stderr, "SV_ClientConnect: connected local client over loopback\n");
  }
  SV_SetupWriteBuffer();
  SV_LobbyAssignClient(SV_ClientIndex(client), true);
  Netchan_OutOfBandPrint(NET_SOURCE_SERVER, NET_LoopbackAdr(), "client_connect %d", PROTOCOL_VERSION);
  SV_LobbyBroadcastSetup();
}

void SV_ResetConnectRates() { memset(connect_rates, 0, sizeof(connect_rates)); }

void SV_RememberStalledSignon(netadr_t from) {
  if (from.type == ADDR_IP) rate_of(from)->stalled_at = svs.realtime ? svs.realtime : 1;
}
