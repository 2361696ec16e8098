// Client messages as the server reads them, over arbitrary bytes: opcodes,
// payloads, command texts and the sign-on, for a client at any stage of its
// sign-on. A small stub game module stands behind the server.
//
// Input: byte 0 picks the client's stage (bits 0-1: sign-on step, bit 2:
// in the game), the rest is one client message. The message sits in a heap
// buffer of exactly its size, so any read past its end is caught.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  start();
  if (size < 1) return 0;
  client_t *client = &svs.clients[0];
  if (!SV_ClientInUse(client)) SV_ClientConnect();
  client->state = (data[0] & 4) ? SV_CLIENT_SPAWNED : SV_CLIENT_CONNECTED;
  client->signon = data[0] & 3;
  std::vector<uint8_t> bytes(data + 1, data + size);
  sizebuf_t message;
  SZ_Init(&message, bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()));
  message.cursize = message.maxsize;
  SV_ParseClientMessage(&message, client);
  if (message.readcount > message.cursize) __builtin_trap();
  // What the server sent is not read; the rings start empty each time.
  NET_ClearLoopPackets(NET_SOURCE_CLIENT);
  NET_ClearLoopPackets(NET_SOURCE_SERVER);
  return 0;
}
