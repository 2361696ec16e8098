// What is said and asked in the lobby: the host's console commands (which
// the menu module issues), the chat, and the lobby commands a player's
// client sends ("lobby_say", "mapready", "mapprogress"). Everything a peer
// sends is cleaned of control bytes before it is logged or shown.
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "server/server.h"

namespace {
bool dedicated() { return Cvar_Integer("dedicated", 0) != 0; }

// The record the host's own words come from: its player on a listen
// server; nobody's on a dedicated one, so no player reads them as its own.
uint32_t host_record() { return dedicated() ? LOBBY_NONE : 0; }

// A whole decimal number that fits 32 bits.
bool decimal(const char *text, uint32_t *value) {
  if (!text || *text < '0' || *text > '9') return false;
  errno = 0;
  char *end = nullptr;
  unsigned long long parsed = strtoull(text, &end, 10);
  if (errno || *end || parsed > 0xffffffffull) return false;
  *value = static_cast<uint32_t>(parsed);
  return true;
}

// Arguments from first on, joined by single spaces, at most size-1 bytes.
void join_arguments(int argc, const char *const *argv, int first, char *out, size_t size) {
  size_t n = 0;
  out[0] = 0;
  for (int i = first; i < argc && n + 1 < size; i++) {
    int wrote = snprintf(out + n, size - n, "%s%s", n ? " " : "", argv[i]);
    if (wrote < 0) break;
    n += static_cast<size_t>(wrote);
    if (n >= size) n = size - 1;
  }
  out[n] = 0;
}

}  // namespace

// The chat line to everyone in the lobby; players' own lines also go to
// the log (the host's announcements have their own).
static void broadcast_chat(uint32_t from, const char *name, const char *text, bool log) {
  if (sv.state != SS_LOBBY || !text || !*text) return;
  char clean_name[64], clean_text[256];
  SV_LobbySanitizeText(name && *name ? name : "Player", clean_name, sizeof(clean_name));
  SV_LobbySanitizeText(text, clean_text, sizeof(clean_text));
  if (!clean_text[0]) return;
  char line[384];
  snprintf(line, sizeof(line), "%s: %s", clean_name[0] ? clean_name : "Player", clean_text);
  if (log) fprintf(stderr, "lobby: %s\n", line);
  for (uint32_t i = 0; i < svs.numclients; i++) {
    client_t *client = &svs.clients[i];
    if (!SV_ClientInUse(client)) continue;
    sizebuf_t *message = Netchan_Message(&client->netchan);
    MSG_WriteByte(message, svc_lobby_chat);
    MSG_WriteByte(message, i == from ? 1 : 0);
    MSG_WriteString(message, line);
    SV_TransmitClient(client);
  }
}

void SV_LobbyBroadcastChatFrom(uint32_t from, const char *name, const char *text) {
  broadcast_chat(from, name, text, false);
}

void SV_MapTransferAnnounce(const client_t *client, const char *text) {
  char line[384];
  snprintf(line, sizeof(line), "%s %s", client && client->name[0] ? client->name : "A player", text);
  fprintf(stderr, "SV_MapTransfer: %s\n", line);
  SV_LobbyBroadcastChatFrom(host_record(), "Host", line);
}

// ---------------------------------------------------------------------------
// The host's console commands

void SV_StartLobby_f() {
  if (Cmd_Argc() < 2) {
    Cmd_Eprintf("usage: %s <map>\n", Cmd_Argv(0));
    return;
  }
  char map[256];
  snprintf(map, sizeof(map), "%s", Cmd_ArgsFrom(1));
  const char *command = Cmd_Argv(0);
  if (strcmp(command, "lobby_start_local") == 0) {
    CL_UseLoopback();
    SV_BeginLobby(map, true);
    return;
  }
  bool started = SV_BeginLobby(map, false);
  if (started && strcmp(command, "lobby_start") == 0 && Cmd_Exists("menu_host_lobby"))
    Cmd_ExecuteString("menu_host_lobby");
}

void SV_LobbyConfig_f() {
  uint32_t speed, slots;
  if (Cmd_Argc() < 4 || !decimal(Cmd_Argv(1), &speed) || !decimal(Cmd_Argv(2), &slots)) {
    Cmd_Eprintf("usage: lobby_config <speed> <slots> <map_name>\n");
    return;
  }
  SV_LobbySetConfig(speed, slots, Cmd_ArgsFrom(3));
  SV_LobbyBroadcastSetup();
}

void SV_LobbySlot_f() {
  uint32_t row = 0, visible = 0;
  lobby_slot_t record{};
  uint32_t *numbers[] = {&record.map_player, &record.type,       &record.race,    &record.team,
                         &record.color,      &record.difficulty, &record.handicap};
  bool ok = Cmd_Argc() > 10 && decimal(Cmd_Argv(1), &row) && decimal(Cmd_Argv(2), &visible);
  for (int i = 0; ok && i < 7; i++) ok = decimal(Cmd_Argv(3 + i), numbers[i]);
  if (!ok) {
    Cmd_Eprintf(
        "usage: lobby_slot <slot> <visible> <map_player> <type> <race> <team> <color> <difficulty> <handicap> "
        "<name>\n");
    return;
  }
  record.visible = visible != 0;
  record.client = LOBBY_NONE;
  SV_LobbySanitizeText(Cmd_ArgsFrom(10), record.name, sizeof(record.name));
  SV_LobbySetSlot(row, &record);
  SV_LobbyBroadcastSetup();
}

void SV_LobbySay_f() { broadcast_chat(host_record(), dedicated() ? "Host" : "Player", Cmd_ArgsFrom(1), true); }

// A player who holds a slot and will not get the map (or will not leave)
// would keep the match from starting: the host can drop them.
void SV_LobbyDrop_f() {
  uint32_t slot;
  if (Cmd_Argc() != 2 || !decimal(Cmd_Argv(1), &slot) || slot >= MAX_LOBBY_SLOTS) {
    Cmd_Eprintf("usage: lobby_drop <slot>\n");
    return;
  }
  const lobby_slot_t &row = svs.lobby.slots[slot];
  client_t *client = row.occupied && row.client < svs.numclients ? &svs.clients[row.client] : nullptr;
  if (!svs.lobby.active || sv.state != SS_LOBBY || !client || !SV_ClientInUse(client)) {
    Cmd_Eprintf("lobby_drop: no player in slot %u\n", slot);
    return;
  }
  if (SV_ClientIsLoopback(client)) {
    Cmd_Eprintf("lobby_drop: slot %u is the host's own\n", slot);
    return;
  }
  Cmd_Eprintf("lobby_drop: dropping %s from slot %u\n", client->name, slot);
  SV_DropClient(client);
}

// ---------------------------------------------------------------------------
// A client's lobby commands

void SV_LobbySayClient_f(client_t *client, int argc, const char *const *argv) {
  if (sv.state != SS_LOBBY || argc < 2 || !SV_MayTalk(client, TALK_CHAT)) return;
  char text[256];
  join_arguments(argc, argv, 1, text, sizeof(text));
  broadcast_chat(SV_ClientIndex(client), client->name, text, true);
}

void SV_MapReady_f(client_t *client, int argc, const char *const *argv) {
  if (argc < 3) return;
  char *end = nullptr;
  unsigned long crc = strtoul(argv[1], &end, 16);
  char name[256];
  join_arguments(argc, argv, 2, name, sizeof(name));
  const char *expected = svs.lobby.active ? svs.lobby.map : sv.configstrings[CS_MAP];
  if (strcasecmp(name, expected) != 0) {
    char shown[256];
    SV_LobbySanitizeText(name, shown, sizeof(shown));
    Com_PrintRefusal("SV_MapTransfer: a player has %s, not the lobby map %s\n", shown, expected);
    return;
  }
  if (!SV_MapTransferLoad()) return;
  if (*end == 0 && static_cast<uint32_t>(crc) == SV_MapTransferCrc() && crc <= 0xffffffffUL) {
    bool known = strcmp(client->map, name) == 0 && client->download_percent == 100;
    snprintf(client->map, sizeof(client->map), "%s", name);
    client->download_percent = 100;
    if (known) return;  // said again: nothing changed for anyone
    if (!SV_MayTalk(client, TALK_READY)) return;
    SV_MapTransferAnnounce(client, "has the map.");
    SV_LobbyBroadcastSetup();
  } else {
    client->map[0] = 0;
    if (SV_MayTalk(client, TALK_READY))
      SV_MapTransferAnnounce(client, "has a different version of this map and cannot join the game.");
  }
}

void SV_MapProgress_f(client_t *client, int argc, const char *const *argv) {
  if (argc < 2) return;
  long percent = strtol(argv[1], nullptr, 10);
  uint32_t value = percent < 0 ? 0 : percent > 100 ? 100 : static_cast<uint32_t>(percent);
  if (value / 25 == client->download_percent / 25 && client->download_percent != 0) return;
  client->download_percent = value;
  if (!SV_MayTalk(client, TALK_PROGRESS)) return;
  char text[64];
  snprintf(text, sizeof(text), "is downloading the map: %u%%", value);
  SV_MapTransferAnnounce(client, text);
}

