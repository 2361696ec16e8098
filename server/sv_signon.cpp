// The sign-on: "new", "configstrings", "baselines" and "begin", by which a
// connected client gets a map's config strings and baselines before it
// enters the game, and the other string commands of a client. Each step is
// taken only in the state and order the sequence implies, so a peer cannot
// make the game begin a player twice, in the lobby or before the map exists.
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// A sign-on step is refused with one line naming why.
bool signon_allowed(client_t *client, const char *command, uint32_t needed) {
  const char *why = nullptr;
  if (client->state != SV_CLIENT_CONNECTED)
    why = state_name(client);
  else if (sv.state != SS_GAME)
    why = "waiting for the map";
  else if (client->signon < needed)
    why = "early in its sign-on";
  if (!why) return true;
  fprintf(stderr, "SV_Signon: \"%s\" from client %u ignored: %s\n", command, SV_ClientIndex(client), why);
  return false;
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
  } else {
    mirror(message, next);
    if (client->signon < reached) client->signon = reached;
  }
  SV_TransmitClient(client);
}

edict_t *edict_for_player(uint32_t player) {
  if (!ge || !ge->EdictForPlayer) return nullptr;
  edict_t *edict = ge->EdictForPlayer(player > 27 ? 0 : player);
  // Only an edict of the game's own array is taken.
  return SV_NumForEdict(edict) >= 0 ? edict : nullptr;
}
}  // namespace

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
  fprintf(stderr, "SV_SignonStart: invalid %s continuation\n", command);
  return false;
}

void SV_New_f(client_t *client, int, const char *const *) {
  if (sv.state == SS_LOBBY && client->state == SV_CLIENT_CONNECTED) {
    SV_LobbyWriteSetup(client);
    SV_TransmitClient(client);
    return;
  }
  if (!signon_allowed(client, "new", SIGNON_NONE)) return;
  SV_SendLoadingScreen(client);
  mirror(Netchan_Message(&client->netchan), "configstrings");
  SV_TransmitClient(client);
  if (client->signon < SIGNON_NEW) client->signon = SIGNON_NEW;
}

void SV_Configstrings_f(client_t *client, int argc, const char *const *argv) {
  uint32_t start;
  if (!SV_SignonStart("configstrings", argc, argv, MAX_CONFIGSTRINGS, &start)) return;
  if (!signon_allowed(client, "configstrings", SIGNON_NEW)) return;
  if (!client->edict) client->edict = edict_for_player(client->player);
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
  if (!signon_allowed(client, "baselines", SIGNON_CONFIGSTRINGS)) return;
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
  client->edict = edict_for_player(client->player);
}

void SV_Begin_f(client_t *client, int, const char *const *) {
  if (!signon_allowed(client, "begin", SIGNON_BASELINES)) return;
  if (!client->edict) {
    client->edict = edict_for_player(client->player);
    fprintf(stderr, "SV_Begin_f: assigned missing edict for client=%ld player=%u\n",
            static_cast<long>(SV_ClientIndex(client)), client->player);
  }
  client->state = SV_CLIENT_SPAWNED;
  client->lastframe = -1;
  client->loading_percent = 100;
  if (client->edict && ge && ge->ClientBegin)
    ge->ClientBegin(client->edict);
  else if (!client->edict)
    fprintf(stderr, "SV_Begin_f: client %u has no edict; the game is not told\n", SV_ClientIndex(client));
  SV_RejoinBegin(client);
  SV_PublishLoadingProgress();
}

void SV_NoDelta_f(client_t *client, int, const char *const *) { SV_ResetDeltaBase(client); }

void SV_Disconnect_f(client_t *client, int, const char *const *) { SV_DropClient(client); }

void SV_Loading_f(client_t *client, int argc, const char *const *argv) {
  if (client->state != SV_CLIENT_CONNECTED) return;
  uint32_t percent = 0;
  if (argc >= 2 && !parse_decimal(argv[1], 100, &percent)) return;
  if (percent == client->loading_percent) return;
  client->loading_percent = percent;
  SV_PublishLoadingProgress();
}
