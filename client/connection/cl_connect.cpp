// Reaching a server: connecting to an address, answering the server's
// out-of-band replies, reading every incoming packet, sending the client's
// channel messages and forwarding unknown commands to the server.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "server/server.h"

uint32_t cl_connect_attempt = 1;
// A plain connect to a host this player holds credentials of asks it first
// which game it plays; the request waits (at most this long) for the answer.
static uint8_t cl_connect_probe;
constexpr uint32_t CONNECT_PROBE_MS = 2000;
// The rejoin was this client's own choice, not the player's: a refusal that
// says the seat is gone leads on to joining as a new player.
static uint8_t cl_connect_chose_rejoin;
// A refusal that may pass (the seat's old connection still answers): the
// request goes on being sent, and the time-out ends it with this reason.
static char cl_connect_refused[256];

sizebuf_t *CL_Message() { return Netchan_Message(&cls.netchan); }

void CL_WriteUserCommand(const char *text) {
  sizebuf_t *message = CL_Message();
  MSG_WriteByte(message, clc_user_command);
  MSG_WriteString(message, text);
}

// 0 means no packet yet, so a packet in the very first millisecond counts
// as 1.
static void note_packet() { cl_last_packet_time = cl_realtime ? cl_realtime : 1; }

static bool udp_address(const netadr_t &address) { return address.type == ADDR_IP || address.type == ADDR_BROADCAST; }

void CL_SendConnectRequest(netadr_t address) {
  char name[80];
  size_t kept = 0;
  for (const char *p = Cvar_String("name", "Player"); *p && kept < sizeof(name) - 1; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\\' || c == '\r' || c == '\n')
      name[kept++] = ' ';
    else if (c >= 32)
      name[kept++] = static_cast<char>(c);
  }
  name[kept] = 0;
  if (!kept) snprintf(name, sizeof(name), "Player");
  char userinfo[512];
  CL_RejoinUserinfo(name, userinfo, sizeof(userinfo));
  if (udp_address(address))
    Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, address, "connect %d %u\n%s", PROTOCOL_VERSION, cl_connect_attempt,
                           userinfo);
  else
    Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, address, "connect %d\n%s", PROTOCOL_VERSION, userinfo);
}

bool CL_ConnectRejoin(const char *address, int port, const rejoin_record_t *rejoin) {
  CL_RejoinSelect(rejoin);
  netadr_t remote;
  if (!NET_StringToAdr(address, port, &remote)) {
    fprintf(stderr, "CL_Connect: bad server address \"%s\"\n", address);
    return false;
  }
  if (remote.type == ADDR_ONLINE) {
    fprintf(stderr, "CL_Connect: join an Internet room before connecting to its host\n");
    return false;
  }
  if (udp_address(remote)) {
    NET_ConfigSource(NET_SOURCE_CLIENT, true);
    if (!NET_IsConfigured(NET_SOURCE_CLIENT)) {
      fprintf(stderr, "CL_Connect: client UDP socket is closed, cannot connect\n");
      return false;
    }
  }
  // Nothing of the last host's lobby carries over.
  CL_MapTransferReset();
  CL_LobbyForget();
  Netchan_Setup(&cls.netchan, remote);
  CL_ResetFrameHistory();
  Cbuf_CopyToDefer();
  cls.state = CLS_CONNECTING;
  cl_connect_started = cl_connect_retry = cl_realtime;
  cl_connect_attempt = static_cast<uint32_t>(SDL_GetPerformanceCounter());
  if (!cl_connect_attempt) cl_connect_attempt = 1;
  cl_connect_chose_rejoin = 0;
  cl_connect_refused[0] = 0;
  cl_connect_probe = !rejoin && remote.type == ADDR_IP && CL_RejoinHeldAt(remote);
  if (cl_connect_probe)
    Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, remote, "info");
  else
    CL_SendConnectRequest(remote);
  if (remote.type == ADDR_LOOPBACK)
    fprintf(stderr, "CL_Connect: connecting to local server via loopback\n");
  else
    fprintf(stderr, "CL_Connect: %s %s\n", CL_RejoinSelected() ? "rejoining the game at" : "connecting to",
            NET_AdrToString(&remote));
  return true;
}

bool CL_Connect(const char *address, int port) { return CL_ConnectRejoin(address, port, nullptr); }

// "connect ADDRESS[:PORT]" typed at the console: the connection the player
// has is left first.
void CL_Connect_f() {
  if (Cmd_Argc() != 2) {
    CON_printf("usage: connect <host>[:<port>] (port %d unless given)\n", Cvar_Integer("game_port", PORT_SERVER));
    return;
  }
  char address[256];
  snprintf(address, sizeof(address), "%s", Cmd_Argv(1));
  if (cls.netchan.remote.type == ADDR_LOOPBACK && SV_IsActive()) {
    // The local game ends through its own session request, on a later frame.
    CON_printf("connect: this program hosts a game; leave it first (disconnect)\n");
    return;
  }
  if (cls.state != CLS_DISCONNECTED) {
    CL_LeaveSeat();
    CL_CancelCinematicSession();
    Cbuf_ClearDefer();
    CL_DisconnectWith("Connecting elsewhere.", false, true);
  }
  Cvar_Set("connect", address);
  if (!CL_Connect(address, Cvar_Integer("game_port", PORT_SERVER)))
    CON_printf("connect: %s is no address to connect to\n", address);
}

// The resend of the connect request and its time-out, only toward a
// network host: the local server answers at once. A sign-on step is said
// again toward any server: a busy one may drop it unread.
void CL_ConnectFrame() {
  CL_SignonFrame();
  if (cls.state != CLS_CONNECTING || cls.netchan.remote.type == ADDR_LOOPBACK) return;
  if (cl_realtime - cl_connect_started > CL_TIMEOUT_MS) {
    CL_Disconnect(cl_connect_refused[0]                        ? cl_connect_refused
                  : cls.netchan.remote.type == ADDR_ONLINE ? "Internet host connection timed out."
                                                           : "Connection to host timed out.",
                  true);
    return;
  }
  if (cl_connect_probe && cl_realtime - cl_connect_started >= CONNECT_PROBE_MS) {
    cl_connect_probe = 0;
    fprintf(stderr, "CL_Connect: %s does not say which game it plays; joining as a new player\n",
            NET_AdrToString(&cls.netchan.remote));
    cl_connect_retry = cl_realtime;
    CL_SendConnectRequest(cls.netchan.remote);
    return;
  }
  if (cl_realtime - cl_connect_retry >= CL_CONNECT_RESEND_MS) {
    cl_connect_retry = cl_realtime;
    if (cl_connect_probe)
      Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, cls.netchan.remote, "info");
    else
      CL_SendConnectRequest(cls.netchan.remote);
  }
}

void CL_UpdateStatus() {
  char status[320] = "";
  // What the menus may offer to cancel: "connecting", "downloading" (a
  // lobby's map), "lobby", "hosting" (this program's own lobby),
  // "connected" (a sign-on, a rejoin's download), or nothing.
  const char *step = "";
  if (cls.netchan.remote.type == ADDR_LOOPBACK) {
    // The local game has no connection to speak of; a lobby it hosts is
    // shown as its members see theirs, so the host can close it.
    if (cls.state == CLS_CONNECTED && CL_LobbyShown() && !cl.configstrings[CS_MAP][0] &&
        cl.playerstate.client_ui_state != 1) {
      uint16_t port = NET_SocketPort(NET_SOURCE_SERVER);
      if (port)
        snprintf(status, sizeof(status), "Hosting a LAN lobby on port %u.", port);
      else
        snprintf(status, sizeof(status), "Hosting a lobby on this computer.");
      step = "hosting";
    }
  } else {
    const char *host = NET_AdrToString(&cls.netchan.remote);
    int percent = CL_MapTransferPercent();
    if (cls.state == CLS_CONNECTING) {
      snprintf(status, sizeof(status), "Connecting to %s...", host);
      step = "connecting";
    } else if (cls.state == CLS_CONNECTED && percent >= 0) {
      snprintf(status, sizeof(status), "Connected to %s; downloading the map (%d%%)...", host, percent);
      step = CL_MapTransferInLobby() ? "downloading" : "connected";
    } else if (cls.state == CLS_CONNECTED && cl.playerstate.client_ui_state != 1) {
      snprintf(status, sizeof(status), "Connected to %s.", host);
      step = CL_MapTransferInLobby() ? "lobby" : "connected";
    }
  }
  static char shown[320];
  static const char *shown_step = "";
  if (strcmp(status, shown) == 0 && step == shown_step) return;
  snprintf(shown, sizeof(shown), "%s", status);
  shown_step = step;
  Cvar_Set("cl_status_step", step);
  Cvar_Set("cl_status", status);
}

// The host's answer to a connect's question: its game's record, when this
// player holds one for that host, goes with the request.
static void probe_answered(netadr_t sender, const char *game) {
  cl_connect_probe = 0;
  rejoin_record_t record;
  if (game[0] && CL_RejoinFindAt(game, sender, &record)) {
    CL_RejoinSelect(&record);
    cl_connect_chose_rejoin = CL_RejoinSelected();
    if (cl_connect_chose_rejoin) fprintf(stderr, "CL_Connect: rejoining the game at %s\n", NET_AdrToString(&sender));
  }
  cl_connect_retry = cl_realtime;
  CL_SendConnectRequest(sender);
}

void CL_ConnectionlessPacket(netadr_t sender, sizebuf_t *message) {
  if (message->cursize <= 4) return;
  if (CL_MapTransferPacket(sender, message)) return;
  char text[1024];
  uint32_t length = message->cursize - 4 < sizeof(text) - 1 ? message->cursize - 4 : sizeof(text) - 1;
  memcpy(text, message->data + 4, length);
  text[length] = 0;
  const char *body = strchr(text, '\n');
  body = body ? body + 1 : "";
  // The command line is the first line only, so a reply body never reads
  // as its numbers.
  char line[1024];
  snprintf(line, sizeof(line), "%.*s", static_cast<int>(strcspn(text, "\n")), text);
  char command[256] = "";
  int protocol = 0;
  unsigned value = 0;
  int fields = sscanf(line, "%255s %d %u", command, &protocol, &value);
  if (fields < 1) return;
  bool from_remote = NET_CompareAdr(&sender, &cls.netchan.remote);

  if (strcmp(command, "info") == 0) {
    if (sender.type != ADDR_IP) return;
    CL_RejoinInfo(sender, body);
    char game[17];
    CL_InfoValue(body, "game", game, sizeof(game));
    if (cl_connect_probe && cls.state == CLS_CONNECTING && from_remote) probe_answered(sender, game);
    // A host is not offered its own game to join.
    if (CL_LANIsOwnServer(sender)) return;
    const char *address = NET_AdrToString(&sender);
    char join[4];
    CL_InfoValue(body, "join", join, sizeof(join));
    if (!game[0]) {
      CL_AddLANServer(address, body, false);
    } else if (CL_RejoinFindAt(game, sender, nullptr)) {
      CL_AddLANServer(address, body, true);
    } else {
      // A game in progress that takes newcomers is offered to anyone; to a
      // player who may rejoin it, only under the address its record names.
      if (strcmp(join, "1") == 0 && !CL_RejoinFind(game, nullptr))
        CL_AddLANServer(address, body, false);
      else
        CL_RemoveLANServer(address);
      CL_RejoinAskRecordHost(game, sender);
    }
    return;
  }
  if (strcmp(command, "client_reject") == 0) {
    if (fields < 3 || protocol != PROTOCOL_VERSION || cls.state != CLS_CONNECTING || value != cl_connect_attempt ||
        !from_remote)
      return;
    char reason[1024];
    snprintf(reason, sizeof(reason), "%s", *body ? body : "The host refused the connection.");
    Com_CleanText(reason);
    Cvar_Set("cl_reject_reason", reason);
    if (CL_RejoinSelected() && strcmp(reason, REJOIN_REASON_IN_USE) == 0) {
      // A player whose program died and started again is back before the
      // host heard the last of the old one: it soon does.
      if (!cl_connect_refused[0]) fprintf(stderr, "CL_Connect: %s; asking again\n", reason);
      snprintf(cl_connect_refused, sizeof(cl_connect_refused), "%s", reason);
      return;
    }
    bool gone = CL_RejoinSelected() && CL_RejoinSeatGone(reason);
    CL_RejoinRefused(reason);
    if (gone && cl_connect_chose_rejoin) {
      // The player asked to connect, not to rejoin: the host takes it in
      // as a new player.
      char address[64];
      snprintf(address, sizeof(address), "%s", NET_AdrToString(&cls.netchan.remote));
      fprintf(stderr, "CL_Connect: %s: %s Joining as a new player.\n", address, reason);
      CON_printf("%s Joining as a new player.\n", reason);
      CL_Connect(address, Cvar_Integer("game_port", PORT_SERVER));
      return;
    }
    CL_Disconnect(reason, true);
    return;
  }
  if (strcmp(command, "client_connect") == 0) {
    if (!from_remote) return;
    if (protocol != PROTOCOL_VERSION) {
      fprintf(stderr, "CL_ConnectionlessPacket: server protocol %d does not match %d\n", protocol, PROTOCOL_VERSION);
      return;
    }
    if (fields >= 3 && (cls.state != CLS_CONNECTING || value != cl_connect_attempt)) return;
    // Without an attempt it is the local server's form, or a network
    // host's carrying a live connection over to its next map: never a way
    // back into a connection this client left.
    if (fields < 3 && cls.netchan.remote.type != ADDR_LOOPBACK && cls.state == CLS_DISCONNECTED) return;
    CL_ClearState();
    CL_RestartRefresh();
    if (cls.state < CLS_CONNECTED) cls.state = CLS_CONNECTED;
    note_packet();
    CL_RejoinSignon();
  }
}

void CL_ReadPacketMessage(netadr_t sender, sizebuf_t *message) {
  const netadr_t &remote = cls.netchan.remote;
  bool from_remote = NET_CompareAdr(&sender, &remote);
  if ((sender.type == ADDR_ONLINE || remote.type == ADDR_ONLINE) && !from_remote) {
    fprintf(stderr, "CL_ReadPackets: rejected packet outside the connected Internet host\n");
    return;
  }
  if (Netchan_IsOutOfBand(message)) {
    // Only the server's own packets keep the connection alive; a stray
    // datagram must not hold a dead host open.
    if (from_remote && cls.state != CLS_DISCONNECTED) note_packet();
    CL_ConnectionlessPacket(sender, message);
    return;
  }
  if (!from_remote || cls.state == CLS_DISCONNECTED) return;
  if (Netchan_IsSequenced(&cls.netchan)) {
    if (!Netchan_Process(&cls.netchan, message)) return;
  } else {
    message->readcount = 0;
  }
  note_packet();
  CL_ParseServerMessage(message);
}

void CL_ReadPackets() {
  static uint8_t storage[MAX_MSGLEN];
  sizebuf_t message;
  SZ_Init(&message, storage, sizeof(storage));
  netadr_t sender;
  while (NET_GetPacket(NET_SOURCE_CLIENT, &sender, &message)) {
    CL_ReadPacketMessage(sender, &message);
    SZ_Init(&message, storage, sizeof(storage));
  }
}

void CL_LoadingFrame() {
  if (Cvar_Integer("dedicated", 0) != 0 || !scr_initialized) return;
  static bool pumped;
  static uint32_t last_pump;
  uint32_t now = SDL_GetTicks();
  if (!pumped || now - last_pump >= 16) {
    SDL_PumpEvents();
    pumped = true;
    last_pump = now;
  }
  CL_ReadPackets();
}

void CL_SendCmd() {
  if (cls.state != CLS_CONNECTED && cls.state != CLS_ACTIVE) return;
  Netchan_PadAcknowledgement(&cls.netchan);
  Netchan_Transmit(NET_SOURCE_CLIENT, &cls.netchan);
  CL_SignonTransmitted();
}

void CL_SendCommand() {
  CL_SendCmd();
  Cbuf_Execute();
}

void CL_SendDisconnect() {
  int times = Netchan_IsSequenced(&cls.netchan) ? 3 : 1;
  for (int i = 0; i < times; i++) {
    SZ_Clear(CL_Message());
    CL_WriteUserCommand("disconnect");
    Netchan_Transmit(NET_SOURCE_CLIENT, &cls.netchan);
  }
}

void Cmd_ForwardToServer(const char *line) {
  if (cls.state == CLS_ACTIVE && line[0] != '+' && line[0] != '-') {
    CL_WriteUserCommand(line);
    return;
  }
  // Once on the terminal (standard error) and once in the console: CON_printf
  // would write it to the terminal a second time.
  char text[MAX_CMD_LINE + 32];
  snprintf(text, sizeof(text), "Unknown command \"%s\"", line);
  fprintf(stderr, "%s\n", text);
  CON_AddLines(text);
}
