// Client records: clearing and finding them, sending what a record holds,
// and dropping a client (zombie for a while, so late packets of a departed
// peer are recognised and ignored).
#include <cstdio>
#include <cstring>

#include "common/core/com.h"
#include "server/server.h"

uint32_t SV_ClientIndex(const client_t *client) { return static_cast<uint32_t>(client - svs.clients); }

bool SV_ClientIsLoopback(const client_t *client) { return client->netchan.remote.type == ADDR_LOOPBACK; }

bool SV_ClientInUse(const client_t *client) {
  return client->state == SV_CLIENT_CONNECTED || client->state == SV_CLIENT_SPAWNED;
}

void SV_TransmitClient(client_t *client) { Netchan_Transmit(NET_SOURCE_SERVER, &client->netchan); }

void SV_ClearClient(client_t *client) {
  SV_FreeClientFrames(client);
  memset(client, 0, sizeof(*client));
  client->player = LOBBY_NONE;
  client->lobby_slot = LOBBY_NONE;
  client->lastframe = -1;
}

void SV_ShrinkNumClients() {
  while (svs.numclients > 0 && svs.clients[svs.numclients - 1].state == SV_CLIENT_FREE) svs.numclients--;
}

void SV_ReapZombieClients() {
  bool freed = false;
  for (uint32_t i = 0; i < svs.numclients; i++) {
    client_t *client = &svs.clients[i];
    if (client->state != SV_CLIENT_ZOMBIE || svs.realtime - client->zombie_time < SV_ZOMBIE_MS) continue;
    SV_ClearClient(client);
    freed = true;
  }
  if (freed) SV_ShrinkNumClients();
}

client_t *SV_FindClientByAddr(netadr_t address) {
  SV_ReapZombieClients();
  for (uint32_t i = 0; i < svs.numclients; i++) {
    client_t *client = &svs.clients[i];
    if (client->state != SV_CLIENT_FREE && NET_CompareAdr(&client->netchan.remote, &address)) return client;
  }
  return nullptr;
}

void SV_DropClientNotify(client_t *client, bool notify) {
  if (client < svs.clients || client >= svs.clients + MAX_SV_CLIENTS || !SV_ClientInUse(client)) return;
  uint32_t index = SV_ClientIndex(client);
  fprintf(stderr, "SV_DropClient: client %u (%s) dropped\n", index, NET_AdrToString(&client->netchan.remote));
  if (client->state == SV_CLIENT_SPAWNED && client->edict && ge && ge->ClientDisconnect)
    ge->ClientDisconnect(client->edict);
  SV_RejoinDrop(client);
  if (notify) {
    MSG_WriteByte(Netchan_Message(&client->netchan), svc_disconnect);
    SV_TransmitClient(client);
  }
  client->state = SV_CLIENT_ZOMBIE;
  client->edict = nullptr;
  client->zombie_time = svs.realtime;
  SV_LobbyRemoveClient(index);
  if (SV_ClientIsLoopback(client)) {
    SV_ClearClient(client);
    SV_ShrinkNumClients();
  }
}

void SV_DropClient(client_t *client) { SV_DropClientNotify(client, true); }

void SV_DropClientWithReason(client_t *client, const char *reason) {
  if (client < svs.clients || client >= svs.clients + MAX_SV_CLIENTS || !SV_ClientInUse(client)) return;
  sizebuf_t *message = Netchan_Message(&client->netchan);
  MSG_WriteByte(message, svc_disconnect);
  MSG_WriteString(message, reason ? reason : "");
  SV_TransmitClient(client);
  SV_DropClientNotify(client, false);
}
