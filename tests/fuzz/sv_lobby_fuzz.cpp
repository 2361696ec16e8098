// What a peer sends a lobby, over arbitrary bytes: client messages (chat,
// "mapready", "mapprogress", "new", any other command) from a member in a
// slot, and out-of-band packets ("connect", "info", "getmap") from a peer
// with or without a record. The lobby serves a small map from a folder of
// its own; the fuzz targets' stub game module stands behind the server.
//
// Input: byte 0 picks the kind (bit 0: out of band, bit 1: a peer without
// a record), the rest is the message, in a heap buffer of exactly its size.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "fuzz/sv_stub_game.h"
#include "server/server.h"

namespace {

netadr_t member, stranger;

netadr_t address(const char *text) {
  netadr_t a{};
  NET_StringToAdr(text, PORT_SERVER, &a);
  return a;
}

// A lobby for a map of a few bursts, its slots Open, one member joined.
void start() {
  static bool started = false;
  if (started) return;
  started = true;
  sv_fuzz::StartServer();
  static char folder[] = "/tmp/gvn-lobby-fuzz-XXXXXX";
  if (!mkdtemp(folder)) __builtin_trap();
  atexit([] { std::filesystem::remove_all(folder); });
  std::string maps = std::string(folder) + "/Maps";
  mkdir(maps.c_str(), 0700);
  FILE *file = fopen((maps + "/Fuzz.w3x").c_str(), "wb");
  if (!file) __builtin_trap();
  for (int i = 0; i < 90000; i++) fputc((i * 131) & 0xff, file);
  fclose(file);
  FS_AddGameDirectory(folder);
  Cvar_Set("dedicated", "1");
  // A local lobby opens no UDP port: replies to the members go nowhere.
  if (!SV_BeginLobby("Maps\\Fuzz.w3x", true)) __builtin_trap();
  Cmd_ExecuteString("lobby_config 2 4 Fuzz");
  for (int row = 0; row < 4; row++) Cmd_ExecuteString(va("lobby_slot %d 1 %d 0 0 %d %d 0 100 Open", row, row, row, row));
  member = address("127.0.0.1:41001");
  stranger = address("127.0.0.1:41002");
}

void join_member() {
  client_t *client = SV_FindClientByAddr(member);
  if (client && SV_ClientInUse(client)) return;
  SV_DirectConnect(member, "\\name\\Fuzzer", 1);
  client = SV_FindClientByAddr(member);
  if (!client) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  start();
  if (size < 1) return 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  sizebuf_t message;
  SZ_Init(&message, bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()));
  message.cursize = message.maxsize;
  svs.realtime += 300;  // every request may be given a burst
  netadr_t from = (data[0] & 2) ? stranger : member;
  if (sv.state != SS_LOBBY) __builtin_trap();
  join_member();
  if (data[0] & 1) {
    // An out-of-band datagram starts with four bytes of -1.
    std::vector<uint8_t> packet = {0xff, 0xff, 0xff, 0xff};
    packet.insert(packet.end(), bytes.begin(), bytes.end());
    sizebuf_t oob;
    SZ_Init(&oob, packet.data(), static_cast<uint32_t>(packet.size()));
    oob.cursize = oob.maxsize;
    SV_ConnectionlessPacket(from, &oob);
  } else if (client_t *client = SV_FindClientByAddr(from); client && SV_ClientInUse(client)) {
    SV_ParseClientMessage(&message, client);
    if (message.readcount > message.cursize) __builtin_trap();
  }
  // The lobby's records hold together whatever was sent.
  for (uint32_t i = 0; i < svs.lobby.slot_count; i++) {
    const lobby_slot_t &slot = svs.lobby.slots[i];
    if (slot.occupied && slot.client >= MAX_SV_CLIENTS) __builtin_trap();
    if (memchr(slot.name, 0, sizeof(slot.name)) == nullptr) __builtin_trap();
  }
  for (uint32_t i = 0; i < svs.numclients; i++) {
    const client_t &client = svs.clients[i];
    for (const char *p = client.name; *p; p++)
      if (static_cast<unsigned char>(*p) < 32) __builtin_trap();
  }
  NET_ClearLoopPackets(NET_SOURCE_CLIENT);
  NET_ClearLoopPackets(NET_SOURCE_SERVER);
  return 0;
}
