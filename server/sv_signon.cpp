// The sign-on: "new", "configstrings", "baselines" and "begin", by which a
// connected client gets a map's config strings and baselines before it
// enters the game, and the other string commands of a client. Each step is
// taken only in the state and order the sequence implies, so a peer cannot
// make the game begin a player twice, in the lobby or before the map exists.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/core/cvar.h"
#include "common/core/com.h"
#include "server/server.h"

namespace {
const char *state_name(const client_t *client) {
  switch (client->state) {
    case SV_CLIENT_CONNECTED:
      return "connected";
    case SV_CLIENT_SPAWNED:
      return "in the game";
    default:
      return "not connected";
  }
}

// The edict of the client's map player. A record without one takes a free
// seat first, unless a lobby with slots seated the game (then it has none).
edict_t *player_edict(client_t *client) {
  bool lobby_seated = svs.lobby.active && svs.lobby.slot_count > 0;
  if (client->player >= MAX_PLAYERS && (lobby_seated || !SV_SeatClient(client))) return nullptr;
  return SV_EdictForPlayer(client->player);
}

bool repeated(client_t *client, const char *command) {
  if (!client->signon_repeat_told)
    fprintf(stderr, "SV_Signon: \"%s\" from client %u ignored: answered already (and any repeat after it)\n",
            command, SV_ClientIndex(client));
  client->signon_repeat_told = 1;
  return false;
}

// A sign-on step is refused with one line naming why. Each step is answered
// once: a peer that asks again (a datagram of "new" after "new") gets
// nothing, and is told of in the log once per connection. So is each
// step refused for each reason: a peer repeating a step out of order would
// otherwise write a line for every command its budget lets through.
bool signon_allowed(client_t *client, const char *command, uint32_t needed) {
  const char *why = nullptr;
  unsigned reason = 0;
  if (client->state != SV_CLIENT_CONNECTED)
    why = state_name(client), reason = client->state == SV_CLIENT_SPAWNED ? 1 : 2;
  else if (sv.state != SS_GAME)
    why = "waiting for the map", reason = 3;
  else if (client->signon < needed)
    why = "early in its sign-on", reason = 4;
  else if (client->signon > needed)
    return repeated(client, command);
  if (!why) return true;
  // Each step needs the one before it, so `needed` tells the steps apart.
  unsigned bit = 1u << ((reason - 1) * 4 + (needed & 3));
  if (!(client->signon_refusals_told & bit))
    fprintf(stderr, "SV_Signon: \"%s\" from client %u ignored: %s (told once a connection)\n", command,
            SV_ClientIndex(client), why);
  client->signon_refusals_told = static_cast<uint16_t>(client->signon_refusals_told | bit);
  return false;
}

// A step answered: the client has moved on.
void progressed(client_t *client) {
  client->signon_progress = svs.realtime;
  client->signon_moved = 1;
}

void mirror(sizebuf_t *message, const char *text) {
  MSG_WriteByte(message, svc_mirror);
  MSG_WriteString(message, text);
}

// A reply cut at `at` names where the next one resumes; a whole one names
// the next step, and the client has come that far.
void end_reply(client_t *client, const char *command, uint32_t at, uint32_t end, const char *next, uint32_t reached) {
  sizebuf_t *message = Netchan_Message(&client->netchan);
  if (at < end) {
    char text[48];
    snprintf(text, sizeof(text), "%s %u", command, at);
    mirror(message, text);
    client->signon_next = at;
  } else {
    mirror(message, next);
    if (client->signon < reached) client->signon = reached;
    client->signon_next = 0;
  }
  progressed(client);
  SV_TransmitClient(client);
}

// A continuation before the one the last reply named was answered already.
bool resumes(client_t *client, const char *command, uint32_t start) {
  return start >= client->signon_next || repeated(client, command);
}
}  // namespace

void SV_SignonRestart(client_t *client) {
  client->signon = SIGNON_NONE;
  client->signon_next = 0;
  client->signon_ready = 0;
  client->signon_repeat_told = 0;
  client->signon_refusals_told = 0;
  client->loading_sent = LOADING_NOT_SENT;
  client->loading_at = 0;
}

void SV_SignonReset(client_t *client) {
  SV_SignonRestart(client);
  client->signon_started = client->signon_progress = svs.realtime;
  client->signon_moved = 0;
}

bool SV_SignonLoading(const client_t *client) {
  if (client->state != SV_CLIENT_CONNECTED) return false;
  if (!Netchan_IsSequenced(&client->netchan)) return true;
  return client->signon_moved && !SV_SignonStalled(client);
}

static bool over(uint32_t since, const char *cvar, uint32_t fallback) {
  int32_t limit = Cvar_Integer(cvar, static_cast<int32_t>(fallback));
  return limit > 0 && svs.realtime - since > static_cast<uint32_t>(limit);
}

const sv_stall_t *SV_SignonStalled(const client_t *client) {
  static const sv_stall_t no_step = {"made no progress in its sign-on",
                                     "Your connection made no progress in its sign-on; the host dropped it.", true};
  static const sv_stall_t too_long = {"did not finish its sign-on in time",
                                      "Your connection did not finish its sign-on in time; the host dropped it.", true};
  static const sv_stall_t left_waiting = {
      "waited at its loading screen longer than the host waits",
      "You waited at the loading screen longer than the host waits; it dropped you.", false};
  if (client->state != SV_CLIENT_CONNECTED || !Netchan_IsSequenced(&client->netchan)) return nullptr;
  // A lobby member's one step is "new"; once it has taken it, it waits for
  // the match as long as the host does.
  if (sv.state == SS_LOBBY)
    return !client->signon_moved && over(client->signon_progress, "sv_signon_step_ms", SV_SIGNON_STEP_MS) ? &no_step
                                                                                                        : nullptr;
  if (sv.state != SS_GAME) return nullptr;
  // Loaded, and its player not at the screen yet: that is no stall.
  if (client->signon_ready)
    return over(client->signon_ready_since, "sv_ready_wait_ms", SV_READY_WAIT_MS) ? &left_waiting : nullptr;
  if (over(client->signon_started, "sv_signon_total_ms", SV_SIGNON_TOTAL_MS)) return &too_long;
  if (over(client->signon_progress, "sv_signon_step_ms", SV_SIGNON_STEP_MS)) return &no_step;
  return nullptr;
}

uint32_t SV_ReplyBudget(client_t *client, uint32_t largest) {
  sizebuf_t *message = Netchan_Message(&client->netchan);
  uint32_t budget;
  if (SV_ClientIsLoopback(client)) {
    budget = message->maxsize;
  } else {
    budget = Netchan_IsSequenced(&client->netchan) ? SV_UDP_PAYLOAD_SEQUENCED : SV_UDP_PAYLOAD;
    if (budget > message->maxsize) budget = message->maxsize;
    uint32_t waiting = client->netchan.reliable_length ? client->netchan.reliable_length
                                                       : Netchan_Reliable(&client->netchan)->cursize;
    budget = waiting < budget ? budget - waiting : 0;
  }
  return budget < largest ? budget : largest;
}

// A decimal number of digits only, at most limit.
static bool parse_decimal(const char *text, uint32_t limit, uint32_t *out) {
  uint64_t value = 0;
  bool digits = *text != 0;
  for (const char *p = text; *p && digits; p++) {
    digits = *p >= '0' && *p <= '9';
    if (digits && value <= limit) value = value * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (!digits || value > limit) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

bool SV_SignonStart(const char *command, int argc, const char *const *argv, uint32_t limit, uint32_t *start) {
  *start = 0;
  if (argc < 2) return true;
  if (parse_decimal(argv[1], limit, start)) return true;
  Com_PrintRefusal("SV_SignonStart: invalid %s continuation\n", command);
  return false;
}

void SV_New_f(client_t *client, int, const char *const *) {
  if (sv.state == SS_LOBBY && client->state == SV_CLIENT_CONNECTED) {
    // The setup goes to every member again whenever it changes.
    if (client->signon != SIGNON_NONE) {
      repeated(client, "new");
      return;
    }
    client->signon = SIGNON_NEW;
    progressed(client);
    SV_LobbyUpdateWaiting();  // from now on the start waits for its map
    SV_LobbyWriteSetup(client);
    SV_TransmitClient(client);
    return;
  }
  if (!signon_allowed(client, "new", SIGNON_NONE)) return;
  // A lobby member was sent the loading screen as the match began.
  if (client->loading_sent == LOADING_NOT_SENT) SV_SendLoadingScreen(client);
  mirror(Netchan_Message(&client->netchan), "configstrings");
  SV_TransmitClient(client);
  client->signon = SIGNON_NEW;
  client->signon_next = 0;
  progressed(client);
}

void SV_Configstrings_f(client_t *client, int argc, const char *const *argv) {
  uint32_t start;
  if (!SV_SignonStart("configstrings", argc, argv, MAX_CONFIGSTRINGS, &start)) return;
  if (!signon_allowed(client, "configstrings", SIGNON_NEW) || !resumes(client, "configstrings", start)) return;
  if (!client->edict) client->edict = player_edict(client);
  if (client->player >= MAX_PLAYERS && !SV_ClientIsLoopback(client)) {
    // Nothing for it to play: every seat was taken while it loaded.
    fprintf(stderr, "SV_Signon: client %u has no player in the game; dropped\n", SV_ClientIndex(client));
    sizebuf_t *message = Netchan_Message(&client->netchan);
    MSG_WriteByte(message, svc_console_print);
    MSG_WriteString(message, "Every seat in this game is taken.");
    SV_DropClient(client);
    return;
  }
  sizebuf_t *message = Netchan_Message(&client->netchan);
  uint32_t budget = SV_ReplyBudget(client, message->maxsize);
  uint32_t index = start;
  for (; index < MAX_CONFIGSTRINGS; index++) {
    if (SV_ConfigStringEmpty(static_cast<int>(index))) continue;
    uint32_t size = SV_ConfigStringWireSize(static_cast<int>(index));
    if (budget < size + message->cursize + 32) break;
    SV_WriteConfigString(client, message, static_cast<int>(index));
  }
  end_reply(client, "configstrings", index, MAX_CONFIGSTRINGS, "baselines", SIGNON_CONFIGSTRINGS);
}

void SV_Baselines_f(client_t *client, int argc, const char *const *argv) {
  uint32_t start;
  int32_t count = SV_NumEdicts();
  if (!SV_SignonStart("baselines", argc, argv, static_cast<uint32_t>(count), &start)) return;
  if (!signon_allowed(client, "baselines", SIGNON_CONFIGSTRINGS) || !resumes(client, "baselines", start)) return;
  if (!sv.baselines) {
    fprintf(stderr, "SV_Baselines_f: missing map baselines\n");
    SV_DropClient(client);
    return;
  }
  sizebuf_t *message = Netchan_Message(&client->netchan);
  uint32_t budget = SV_ReplyBudget(client, message->maxsize);
  int32_t number = static_cast<int32_t>(start);
  for (; number < count; number++) {
    edict_t *edict = SV_EdictNum(number);
    if (!edict || (edict->svflags & SVF_NOCLIENT)) continue;
    if (budget < message->cursize + 544) break;
    entity_state_t state = sv.baselines[number];
    state.number = number;
    MSG_WriteByte(message, svc_baseline);
    MSG_WriteDeltaEntity(message, nullptr, &state, true);
  }
  end_reply(client, "baselines", static_cast<uint32_t>(number), static_cast<uint32_t>(count), "precache",
            SIGNON_BASELINES);
}

void SV_PlayerInfo_f(client_t *client, int, const char *const *) {
  if (sv.state != SS_GAME || !SV_ClientInUse(client)) return;
  client->edict = player_edict(client);
}

// The player's name in its player state, for the game to greet it by: a
// game no lobby seated has no other way to know it. The copy is the
// record's, from MemAlloc, as the lobby's names are in the map's players.
static void name_player(const client_t *client) {
  game_client_t *viewer = SV_GameClient(client->edict);
  if (!viewer) return;
  size_t length = strlen(client->name) + 1;
  auto *copy = static_cast<char *>(MemAlloc(length));
  if (!copy) return;
  memcpy(copy, client->name, length);
  MemFree(viewer->ps.name);
  viewer->ps.name = copy;
}

void SV_Begin_f(client_t *client, int, const char *const *) {
  if (!signon_allowed(client, "begin", SIGNON_BASELINES)) return;
  if (!client->edict) {
    client->edict = player_edict(client);
    fprintf(stderr, "SV_Begin_f: assigned missing edict for client=%ld player=%u\n",
            static_cast<long>(SV_ClientIndex(client)), client->player);
  }
  client->state = SV_CLIENT_SPAWNED;
  client->lastframe = -1;
  client->loading_percent = 100;
  name_player(client);
  if (client->edict && ge && ge->ClientBegin)
    ge->ClientBegin(client->edict);
  else if (!client->edict)
    fprintf(stderr, "SV_Begin_f: client %u has no edict; the game is not told\n", SV_ClientIndex(client));
  SV_RejoinBegin(client);
  SV_PublishLoadingProgress();
}

void SV_NoDelta_f(client_t *client, int, const char *const *) { SV_ResetDeltaBase(client); }

void SV_Disconnect_f(client_t *client, int, const char *const *) { SV_RejoinLeave(client); }

void SV_Loading_f(client_t *client, int argc, const char *const *argv) {
  if (client->state != SV_CLIENT_CONNECTED) return;
  uint32_t percent = 0;
  if (argc >= 2 && !parse_decimal(argv[1], 100, &percent)) return;
  if (percent == client->loading_percent) return;
  if (percent > client->loading_percent) progressed(client);  // loading the map moves on
  client->loading_percent = percent;
  // Loaded, after every baseline: it waits for its player to go on.
  if (percent == 100 && client->signon >= SIGNON_BASELINES && !client->signon_ready) {
    client->signon_ready = 1;
    client->signon_ready_since = svs.realtime;
  }
  SV_PublishLoadingProgress();
}
