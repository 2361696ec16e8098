// Rejoin holds of LAN games: a game id and, per map player, a token handed
// out after "begin", so a player who lost the connection can come back into
// the same seat for a while. Ids and tokens come from the operating system's
// random source: they are the only thing that tells a returning player from
// anyone else on the LAN.
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/core/com.h"
#include "common/core/cvar.h"
#include "server/server.h"

namespace {
const char *const REASON_ENDED = REJOIN_REASON_ENDED;
// Every wrong token or name gets this one text, so replies tell nothing
// about which part was wrong.
const char *const REASON_UNKNOWN = REJOIN_REASON_UNKNOWN;
const char *const REASON_GIVEN_UP = REJOIN_REASON_GIVEN_UP;
const char *const REASON_NO_RECORD = REJOIN_REASON_NO_RECORD;
const char *const REASON_IN_USE = REJOIN_REASON_IN_USE;

// A seat's connection heard from within this long still plays it: a rejoin
// with its credentials from elsewhere is another program holding a copy of
// them, not the player coming back. A player whose program died is heard
// from no more, and its new program's connect (sent again every second)
// takes the seat once this has passed.
constexpr uint32_t SEAT_ANSWERING_MS = 3000;

// The player whose own new connection is replacing its old one: that old
// connection's loss is no loss, so its slot is neither held nor given up.
uint32_t replacing = LOBBY_NONE;
// The player whose connection ends because it said "disconnect": it has
// left, so its seat is given up at once instead of held.
uint32_t leaving = LOBBY_NONE;

// The credentials of the last players given up, kept after someone new
// takes their seats, so each still hears why.
struct gone_t {
  uint64_t token;
  char name[80];
};
constexpr uint32_t GONE_KEPT = 64;
gone_t gone[GONE_KEPT];
uint32_t gone_next;

int32_t rejoin_minutes() { return Cvar_Integer("sv_rejoin_minutes", 10); }

bool lan_game() { return sv.state == SS_GAME && svs.rejoin.game_id != 0; }

// Exactly 1 to 16 hexadecimal digits; anything else is no id at all.
uint64_t parse_hex64(const char *text) {
  size_t length = strlen(text);
  if (length == 0 || length > 16) return 0;
  uint64_t value = 0;
  for (const char *p = text; *p; p++) {
    int digit;
    if (*p >= '0' && *p <= '9')
      digit = *p - '0';
    else if (*p >= 'a' && *p <= 'f')
      digit = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F')
      digit = *p - 'A' + 10;
    else
      return 0;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return value;
}

void refuse(netadr_t to, uint32_t attempt, const char *reason) {
  Com_PrintRefusal("SV_Rejoin: refused %s: %s\n", NET_AdrToString(&to), reason);
  SV_RejectConnect(to, attempt, reason);
}

// The map player a rejoin asks for, or LOBBY_NONE with the reason.
uint32_t rejoin_find(const char *userinfo, const char **reason) {
  char game[24], token_text[24], name[80];
  SV_UserinfoValue(userinfo, "game", game, sizeof(game));
  SV_UserinfoValue(userinfo, "rejoin", token_text, sizeof(token_text));
  SV_UserinfoName(userinfo, name, sizeof(name));
  *reason = REASON_ENDED;
  if (!lan_game() || parse_hex64(game) != svs.rejoin.game_id) return LOBBY_NONE;
  *reason = REASON_UNKNOWN;
  uint64_t token = parse_hex64(token_text);
  if (!token) return LOBBY_NONE;
  for (uint32_t player = 0; player < MAX_PLAYERS; player++) {
    const rejoin_slot_t &slot = svs.rejoin.slots[player];
    if (slot.token != token || strcmp(slot.name, name) != 0) continue;
    if (!slot.given_up) return player;
    *reason = REASON_GIVEN_UP;
  }
  for (const gone_t &left : gone)
    if (left.token == token && strcmp(left.name, name) == 0) *reason = REASON_GIVEN_UP;
  return LOBBY_NONE;
}

void give_up(uint32_t player, const char *why) {
  rejoin_slot_t &slot = svs.rejoin.slots[player];
  uint32_t named = slot.client;
  slot.client = LOBBY_NONE;
  slot.held = 0;
  slot.given_up = 1;
  if (named < MAX_SV_CLIENTS) SV_DropClient(&svs.clients[named]);
  fprintf(stderr, "SV_Rejoin: player %u (%s) %s; the slot is given up\n", player, slot.name, why);
  if (ge && ge->ClientRejoinEvent) ge->ClientRejoinEvent(player, REJOIN_GIVEN_UP, 0);
}
}  // namespace

// 0 when the system cannot give a random number: then no game id or token
// is handed out at all, and the game simply has no rejoin.
uint64_t SV_RejoinRandom() {
  uint64_t value = 0;
  for (int tries = 0; tries < 16;) {
    ssize_t got = getrandom(&value, sizeof(value), 0);
    if (got < 0 && errno == EINTR) continue;
    tries++;
    if (got == static_cast<ssize_t>(sizeof(value)) && value) return value;
    if (got < 0) break;
  }
  fprintf(stderr, "SV_RejoinRandom: the system's random source failed (%d); rejoining is off\n", errno);
  return 0;
}

void SV_RejoinReset(bool draw_game_id) {
  memset(&svs.rejoin, 0, sizeof(svs.rejoin));
  memset(gone, 0, sizeof(gone));
  gone_next = 0;
  for (rejoin_slot_t &slot : svs.rejoin.slots) slot.client = LOBBY_NONE;
  if (draw_game_id) svs.rejoin.game_id = SV_RejoinRandom();
}

uint32_t SV_RejoinHeldCount() {
  uint32_t count = 0;
  for (const rejoin_slot_t &slot : svs.rejoin.slots)
    if (slot.held && !slot.given_up) count++;
  return count;
}

bool SV_RejoinSeatReserved(uint32_t player) {
  if (player >= MAX_PLAYERS || !lan_game()) return false;
  const rejoin_slot_t &slot = svs.rejoin.slots[player];
  if (slot.given_up) return false;
  return slot.held || slot.client != LOBBY_NONE;
}

void SV_RejoinReleaseSeat(uint32_t player) {
  if (player >= MAX_PLAYERS || !svs.rejoin.slots[player].given_up) return;
  rejoin_slot_t &slot = svs.rejoin.slots[player];
  if (slot.token) {
    gone_t &left = gone[gone_next++ % GONE_KEPT];
    left.token = slot.token;
    memcpy(left.name, slot.name, sizeof(left.name));
  }
  memset(&slot, 0, sizeof(slot));
  slot.client = LOBBY_NONE;
}

bool SV_RejoinConnect(netadr_t from, const char *userinfo, uint32_t attempt) {
  char token_text[24];
  SV_UserinfoValue(userinfo, "rejoin", token_text, sizeof(token_text));
  if (!token_text[0]) return false;
  const char *reason = nullptr;
  uint32_t player = rejoin_find(userinfo, &reason);
  if (player == LOBBY_NONE) {
    refuse(from, attempt, reason);
    return true;
  }
  rejoin_slot_t &slot = svs.rejoin.slots[player];
  // The same attempt again: only its answer may have been lost.
  for (uint32_t i = 0; i < svs.numclients; i++) {
    client_t *client = &svs.clients[i];
    if (!SV_ClientInUse(client) || !NET_CompareAdr(&client->netchan.remote, &from)) continue;
    if (client->player != player || attempt == 0 || client->connect_attempt != attempt) continue;
    if (client->netchan.incoming_sequence == 0) SV_ReplyConnect(client);
    return true;
  }
  if (slot.client < MAX_SV_CLIENTS) {
    const client_t *holder = &svs.clients[slot.client];
    if (SV_ClientInUse(holder) && !NET_CompareAdr(&holder->netchan.remote, &from) &&
        svs.realtime - holder->last_message_time < SEAT_ANSWERING_MS) {
      refuse(from, attempt, REASON_IN_USE);
      return true;
    }
  }
  // The player's old connection ends; nothing else may keep this address.
  replacing = player;
  if (slot.client < MAX_SV_CLIENTS) {
    client_t *old = &svs.clients[slot.client];
    bool same = NET_CompareAdr(&old->netchan.remote, &from);
    SV_DropClientNotify(old, !same);
    if (same) SV_ClearClient(old);
  }
  for (uint32_t i = 0; i < svs.numclients; i++) {
    client_t *client = &svs.clients[i];
    if (client->state == SV_CLIENT_FREE || !NET_CompareAdr(&client->netchan.remote, &from)) continue;
    SV_DropClientNotify(client, false);
    SV_ClearClient(client);
  }
  replacing = LOBBY_NONE;
  SV_ShrinkNumClients();

  client_t *client = SV_OpenClientRecord(from, userinfo, attempt);
  if (!client) {
    refuse(from, attempt, REASON_NO_RECORD);
    return true;
  }
  client->player = player;
  client->lobby_slot = slot.lobby_slot;
  SV_SetupWriteBuffer();
  slot.client = SV_ClientIndex(client);
  slot.drop_time = svs.realtime;
  fprintf(stderr, "SV_DirectConnect: %s rejoins as player %u from %s\n", client->name, player, NET_AdrToString(&from));
  SV_ReplyConnect(client);
  return true;
}

void SV_RejoinBegin(client_t *client) {
  if (!lan_game() || client->netchan.remote.type != ADDR_IP || client->player >= MAX_PLAYERS) return;
  rejoin_slot_t &slot = svs.rejoin.slots[client->player];
  if (slot.given_up) return;
  if (!slot.token) {
    slot.token = SV_RejoinRandom();
    if (!slot.token) return;
    slot.lobby_slot = client->lobby_slot;
    snprintf(slot.name, sizeof(slot.name), "%s", client->name);
  }
  bool was_held = slot.held;
  slot.held = 0;
  slot.client = SV_ClientIndex(client);
  sizebuf_t *reliable = Netchan_Reliable(&client->netchan);
  char text[20];
  MSG_WriteByte(reliable, svc_rejoin);
  snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(svs.rejoin.game_id));
  MSG_WriteString(reliable, text);
  snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(slot.token));
  MSG_WriteString(reliable, text);
  MSG_WriteString(reliable, slot.name);
  if (was_held) {
    fprintf(stderr, "SV_Rejoin: player %u (%s) rejoined\n", client->player, slot.name);
    if (ge && ge->ClientRejoinEvent) ge->ClientRejoinEvent(client->player, REJOIN_RETURNED, 0);
  }
}

void SV_RejoinDrop(client_t *client) {
  if (!lan_game() || client->netchan.remote.type != ADDR_IP || client->player >= MAX_PLAYERS) return;
  uint32_t player = client->player;
  rejoin_slot_t &slot = svs.rejoin.slots[player];
  if (slot.given_up || player == replacing) return;
  uint32_t index = SV_ClientIndex(client);
  if (slot.token && slot.client != LOBBY_NONE && slot.client != index) return;
  slot.client = LOBBY_NONE;
  slot.drop_time = svs.realtime;
  if (player == leaving) {
    give_up(player, "left the game");
    return;
  }
  int32_t minutes = rejoin_minutes();
  if (minutes <= 0 || !slot.token) {
    give_up(player, "did not come back");
    return;
  }
  if (slot.held) return;
  slot.held = 1;
  fprintf(stderr, "SV_Rejoin: player %u (%s) lost connection; the slot is held for %u minutes\n", player, slot.name,
          static_cast<uint32_t>(minutes));
  if (ge && ge->ClientRejoinEvent) ge->ClientRejoinEvent(player, REJOIN_HELD, minutes);
}

void SV_RejoinFrame() {
  if (!lan_game()) return;
  int32_t minutes = rejoin_minutes();
  uint64_t limit = static_cast<uint64_t>(minutes > 0 ? minutes : 0) * 60000;
  for (uint32_t player = 0; player < MAX_PLAYERS; player++) {
    const rejoin_slot_t &slot = svs.rejoin.slots[player];
    if (slot.held && !slot.given_up && svs.realtime - slot.drop_time > limit) give_up(player, "did not come back");
  }
}

void SV_RejoinLeave(client_t *client) {
  leaving = client->player;
  SV_DropClient(client);
  leaving = LOBBY_NONE;
}
