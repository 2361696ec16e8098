// The LAN lobby: a map, a speed and up to 28 slots that players take before
// a match. Only what the rest of the server needs outside a lobby is kept
// here yet: text cleaning, a client's name, and the answers a server with no
// running lobby gives (every map is ready, every client is placed). The
// lobby commands say that no lobby can be started.
#include <cstdio>
#include <cstring>

#include "common/core/cmd.h"
#include "server/server.h"

namespace {
void no_lobby_f() { fprintf(stderr, "%s: LAN lobbies are not available on this server\n", Cmd_Argv(0)); }
}  // namespace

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
}

void SV_LobbyInit(const char *map) {
  memset(&svs.lobby, 0, sizeof(svs.lobby));
  svs.lobby.active = 1;
  snprintf(svs.lobby.map, sizeof(svs.lobby.map), "%s", map ? map : "");
  const char *base = svs.lobby.map;
  for (const char *p = svs.lobby.map; *p; p++)
    if (*p == '/' || *p == '\\') base = p + 1;
  snprintf(svs.lobby.map_name, sizeof(svs.lobby.map_name), "%s", base);
  svs.lobby.speed = 2;
  svs.lobby.max_slots = MAX_LOBBY_SLOTS;
}

void SV_LobbyClientInit(client_t *client, const char *userinfo) {
  client->player = LOBBY_NONE;
  client->lobby_slot = LOBBY_NONE;
  snprintf(client->userinfo, sizeof(client->userinfo), "%s", userinfo ? userinfo : "");
  SV_UserinfoName(client->userinfo, client->name, sizeof(client->name));
}

bool SV_LobbyAssignClient(uint32_t client, bool) {
  if (!svs.lobby.active || client >= svs.numclients) return true;
  return false;
}

void SV_LobbyRemoveClient(uint32_t client) {
  if (client >= MAX_SV_CLIENTS) return;
  svs.clients[client].player = LOBBY_NONE;
  svs.clients[client].lobby_slot = LOBBY_NONE;
}

void SV_LobbyWriteSetup(client_t *) {}
void SV_LobbyBroadcastSetup() {}
bool SV_LobbyMapsReady() { return sv.state != SS_LOBBY || !svs.lobby.active; }

void PF_ApplyLobbySettings(map_info_t *info) {
  if (!info) return;
  for (int i = 0; i < MAX_MAP_PLAYERS; i++) {
    info->players[i].color = i;
    info->players[i].lobby_applied = 0;
    info->players[i].handicap = 0;
    info->players[i].difficulty = 0;
  }
}

void SV_LobbySayClient_f(client_t *, int, const char *const *) {}
void SV_MapReady_f(client_t *, int, const char *const *) {}
void SV_MapProgress_f(client_t *, int, const char *const *) {}

void SV_StartLobby_f() { no_lobby_f(); }
void SV_LobbyConfig_f() { no_lobby_f(); }
void SV_LobbySlot_f() { no_lobby_f(); }
void SV_LobbySay_f() { no_lobby_f(); }
