// Rejoin credentials and the map download. The rejoin file and the
// download are not kept yet: no record is ever held, so a connection signs
// on at once and a lobby's map is taken as present.
#include <cstdio>
#include <cstring>

#include "client/client.h"

static rejoin_record_t cl_rejoin;

void CL_RejoinSelect(const rejoin_record_t *record) { cl_rejoin = record ? *record : rejoin_record_t{}; }
bool CL_RejoinSelected() { return cl_rejoin.game[0] != 0; }
bool CL_RejoinFind(const char *, rejoin_record_t *) { return false; }

void CL_RejoinUserinfo(const char *name, char *out, size_t size) {
  if (CL_RejoinSelected())
    snprintf(out, size, "\\name\\%s\\game\\%s\\rejoin\\%s", cl_rejoin.name, cl_rejoin.game, cl_rejoin.token);
  else
    snprintf(out, size, "\\name\\%s", name);
}

void CL_RejoinSignon() { CL_WriteUserCommand("new"); }

// The credentials are read whole so the message stays aligned.
void CL_ParseRejoin(sizebuf_t *message) {
  char game[17], token[17], name[80];
  MSG_ReadStringN(message, game, sizeof(game));
  MSG_ReadStringN(message, token, sizeof(token));
  MSG_ReadStringN(message, name, sizeof(name));
}

void CL_MapTransferFrame() {}
void CL_MapTransferReset() {}
void CL_MapTransferLobby(const char *) {}
bool CL_MapTransferPacket(netadr_t, sizebuf_t *message) {
  return message->cursize >= 26 && memcmp(message->data + 4, "mapdata\n", 8) == 0;
}
