// The LAN list for the menus: servers that answer a broadcast "info"
// query, 64 at most.
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "common/core/cvar.h"

static lan_server_t cl_lan_servers[MAX_LAN_SERVERS];
static int cl_num_lan_servers;
// A refresh keeps the list and drops only hosts that stopped answering:
// whether each answered since the last query, and the queries it missed.
static bool cl_lan_answered[MAX_LAN_SERVERS];
static uint8_t cl_lan_missed[MAX_LAN_SERVERS];
constexpr uint8_t LAN_MISSED_QUERIES = 2;

void CL_LANClear() { cl_num_lan_servers = 0; }

// The sender is this program's own server: its port, at one of this
// machine's addresses (no other program can hold that port here).
bool CL_LANIsOwnServer(netadr_t sender) {
  uint16_t port = NET_SocketPort(NET_SOURCE_SERVER);
  if (!port || sender.type != ADDR_IP || ntohs(sender.port) != port) return false;
  if (sender.ip[0] == 127) return true;
  netadr_t addresses[64];
  int count = NET_LocalAddresses(addresses, 64);
  for (int i = 0; i < count; i++)
    if (memcmp(addresses[i].ip, sender.ip, 4) == 0) return true;
  return false;
}

void CL_InfoValue(const char *info, const char *key, char *out, size_t size) {
  if (!size) return;
  out[0] = 0;
  char pattern[256];
  snprintf(pattern, sizeof(pattern), "\\%s\\", key);
  const char *found = strstr(info, pattern);
  if (!found) return;
  const char *value = found + strlen(pattern);
  size_t length = strcspn(value, "\\");
  if (length > size - 1) length = size - 1;
  memcpy(out, value, length);
  out[length] = 0;
}

static uint32_t info_number(const char *info, const char *key) {
  char text[32];
  CL_InfoValue(info, key, text, sizeof(text));
  return static_cast<uint32_t>(strtoul(text, nullptr, 10));
}

static int find_server(const char *address) {
  for (int i = 0; i < cl_num_lan_servers; i++)
    if (strcmp(cl_lan_servers[i].address, address) == 0) return i;
  return -1;
}

bool CL_AddLANServer(const char *address, const char *body, bool rejoin) {
  int index = find_server(address);
  if (index < 0) {
    if (cl_num_lan_servers == MAX_LAN_SERVERS) {
      fprintf(stderr, "CL_AddLANServer: ignoring %s, LAN server list is full\n", address);
      return false;
    }
    index = cl_num_lan_servers++;
  }
  cl_lan_answered[index] = true;
  cl_lan_missed[index] = 0;
  lan_server_t &server = cl_lan_servers[index];
  server = lan_server_t{};
  snprintf(server.address, sizeof(server.address), "%s", address);
  CL_InfoValue(body, "hostname", server.hostname, sizeof(server.hostname));
  if (!server.hostname[0]) snprintf(server.hostname, sizeof(server.hostname), "Veldmark");
  CL_InfoValue(body, "mapname", server.mapname, sizeof(server.mapname));
  // The menus show these texts and the log may print them.
  Com_CleanText(server.hostname);
  Com_CleanText(server.mapname);
  server.players = info_number(body, "players");
  server.max_players = info_number(body, "maxplayers");
  server.speed = info_number(body, "speed");
  server.slots = info_number(body, "slots");
  CL_InfoValue(body, "game", server.game, sizeof(server.game));
  server.rejoin = rejoin ? 1 : 0;
  return true;
}

static void remove_at(int index) {
  size_t after = static_cast<size_t>(cl_num_lan_servers - index - 1);
  memmove(&cl_lan_servers[index], &cl_lan_servers[index + 1], sizeof(lan_server_t) * after);
  memmove(&cl_lan_answered[index], &cl_lan_answered[index + 1], sizeof(bool) * after);
  memmove(&cl_lan_missed[index], &cl_lan_missed[index + 1], after);
  cl_num_lan_servers--;
}

void CL_RemoveLANServer(const char *address) {
  int index = find_server(address);
  if (index >= 0) remove_at(index);
}

void CL_LANRefreshServers() {
  // Emptying the list at each query made its rows blink and the menu's
  // selection jump; a host goes once it missed two queries in a row.
  for (int i = cl_num_lan_servers - 1; i >= 0; i--) {
    if (!cl_lan_answered[i] && ++cl_lan_missed[i] >= LAN_MISSED_QUERIES)
      remove_at(i);
    else
      cl_lan_answered[i] = false;
  }
  if (!NET_IsConfigured(NET_SOURCE_CLIENT)) {
    fprintf(stderr, "CL_LANRefreshServers: opening client UDP socket for LAN queries\n");
    NET_ConfigSource(NET_SOURCE_CLIENT, true);
  }
  if (!NET_IsConfigured(NET_SOURCE_CLIENT)) {
    fprintf(stderr, "CL_LANRefreshServers: client UDP socket is closed, cannot query LAN servers\n");
    return;
  }
  netadr_t broadcast{};
  broadcast.type = ADDR_BROADCAST;
  broadcast.port = htons(static_cast<uint16_t>(Cvar_Integer("game_port", PORT_SERVER)));
  Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, broadcast, "info");
}

int CL_LANNumServers() { return cl_num_lan_servers; }

bool CL_LANServer(int index, lan_server_t *out) {
  if (!out || index < 0 || index >= cl_num_lan_servers) return false;
  *out = cl_lan_servers[index];
  return true;
}

void CL_LANConnectServer(int index) {
  if (index < 0 || index >= cl_num_lan_servers) return;
  const lan_server_t &server = cl_lan_servers[index];
  Cvar_Set("connect", server.address);
  int port = Cvar_Integer("game_port", PORT_SERVER);
  rejoin_record_t record;
  if (server.rejoin && CL_RejoinFind(server.game, &record))
    CL_ConnectRejoin(server.address, port, &record);
  else
    CL_Connect(server.address, port);
}
