// Client messages as the server reads them, over arbitrary bytes: opcodes,
// payloads, command texts and the sign-on, for a client at any stage of its
// sign-on; whole datagrams on a LAN client's channel (headers, fragments,
// acknowledgements); and the out-of-band packets anyone may send ("connect"
// with its userinfo and rejoin keys, "info", "getmap"). A small stub game
// module stands behind the server.
//
// Input: byte 0 picks the client's stage (bits 0-1: sign-on step, bit 2:
// in the game) and the path (bits 3-4): 0 one client message as it stands,
// 1 a datagram from the LAN client, 2 an out-of-band text from a LAN
// address (the -1 is put in front), 3 a datagram from that address as it
// stands. The rest is the message. It sits in a heap buffer of exactly its
// size (a datagram on a channel: of a whole packet's size, since fragments
// are put together in it), so any read past its end is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "fuzz/sv_stub_game.h"
#include "server/server.h"

namespace {

void start() {
  static bool started = false;
  if (started) return;
  started = true;
  sv_fuzz::StartServer();
  SV_Map("Maps\\Fuzz.w3x");
  if (sv.state != SS_GAME) __builtin_trap();
}


netadr_t lan_address(uint16_t port) {
  netadr_t address{};
  NET_StringToAdr("127.0.0.1", port, &address);
  return address;
}

// The LAN client the channel datagrams come from, admitted afresh whenever
// an input before dropped it.
client_t *lan_client() {
  netadr_t address = lan_address(40000);
  client_t *client = SV_FindClientByAddr(address);
  if (client && SV_ClientInUse(client)) return client;
  if (client) SV_ClearClient(client);
  SV_ResetConnectRates();
  SV_DirectConnect(address, "\\name\\lan", 1);
  return SV_FindClientByAddr(address);
}

// Records made by the inputs' own "connect"s go, so every input meets the
// same server.
void forget_strangers() {
  netadr_t lan = lan_address(40000);
  for (uint32_t i = 1; i < svs.numclients; i++) {
    client_t *client = &svs.clients[i];
    if (client->state != SV_CLIENT_FREE && !NET_CompareAdr(&client->netchan.remote, &lan)) SV_ClearClient(client);
  }
  SV_ShrinkNumClients();
  SV_ResetConnectRates();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  start();
  if (size < 1) return 0;
  int path = (data[0] >> 3) & 3;
  client_t *client = &svs.clients[0];
  if (!SV_ClientInUse(client)) SV_ClientConnect();
  if (path == 1) client = lan_client();
  if (!client) __builtin_trap();
  client->state = (data[0] & 4) ? SV_CLIENT_SPAWNED : SV_CLIENT_CONNECTED;
  client->signon = data[0] & 3;

  std::vector<uint8_t> bytes;
  if (path == 2) bytes.assign(4, 0xff);
  bytes.insert(bytes.end(), data + 1, data + size);
  uint32_t length = static_cast<uint32_t>(bytes.size());
  if (path == 1) bytes.resize(MAX_MSGLEN);
  sizebuf_t message;
  SZ_Init(&message, bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()));
  message.cursize = length;
  if (path == 0)
    SV_ParseClientMessage(&message, client);
  else
    SV_ReadPacket(path == 1 ? client->netchan.remote : lan_address(40001), &message);
  if (message.readcount > message.cursize || message.cursize > message.maxsize) __builtin_trap();
  forget_strangers();
  // What the server sent is not read; the rings start empty each time.
  NET_ClearLoopPackets(NET_SOURCE_CLIENT);
  NET_ClearLoopPackets(NET_SOURCE_SERVER);
  return 0;
}
