// Map transfer to LAN players who lack the lobby's map. No map is served
// yet: a request is answered with the header that says the host cannot send
// the map, so the asking client stops waiting at once.
#include <cstring>

#include "server/server.h"

void SV_MapTransferReset() {}

void SV_MapTransferRequest(netadr_t from, uint32_t) {
  for (uint32_t i = 0; i < svs.numclients; i++) {
    const client_t *client = &svs.clients[i];
    if (!SV_ClientInUse(client) || !NET_CompareAdr(&client->netchan.remote, &from)) continue;
    uint8_t header[22] = {'m', 'a', 'p', 'd', 'a', 't', 'a', '\n'};
    Netchan_OutOfBand(NET_SOURCE_SERVER, sizeof(header), header, from);
    return;
  }
}
