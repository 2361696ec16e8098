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
#include "server/server.h"

namespace {

struct stub_edict_t {
  edict_t e;
  uint32_t game;
};
stub_edict_t edicts[48];
game_client_t clients[28];
game_import_t gi;
game_api_t api;

void Init() {
  api.edicts = edicts;
  api.max_edicts = 48;
  api.num_edicts = 40;
  api.max_clients = 4;
  api.edict_size = sizeof(stub_edict_t);
  for (int i = 1; i < 40; i += 3) {
    edicts[i].e.inuse = 1;
    edicts[i].e.s.model = static_cast<uint16_t>(i);
  }
}
const char *Text(const char *stored) { return stored; }
edict_t *ForPlayer(uint32_t player) {
  if (player >= 4) return nullptr;
  edicts[player + 1].e.client = &clients[player];
  return &edicts[player + 1].e;
}
void Command(edict_t *, int argc, const char *const *argv) {
  for (int i = 0; i < argc; i++)
    if (!argv[i]) __builtin_trap();
}
void Input(edict_t *, const input_event_t *) {}
bool Loading(const char *) {
  int byte = svc_layout;
  gi.Write(WRITE_BYTE, &byte);
  byte = LAYER_LOADING;
  gi.Write(WRITE_BYTE, &byte);
  ui_frame_t frame{};
  frame.number = 1;
  frame.text = "Loading";
  gi.Write(WRITE_UI_FRAME, &frame);
  int32_t end = 0;
  gi.Write(WRITE_LONG, &end);
  gi.Write(WRITE_SHORT, &end);
  return true;
}
void Client(edict_t *) {}
uint32_t Datagram(edict_t *, uint8_t *, uint32_t) { return 0; }
bool Spawn(const char *, game_pump_t) {
  for (int i = 0; i < 300; i++) gi.Configstring(1000 + i, "a config string of some length for the replies");
  return true;
}

game_api_t *Entry(game_import_t *import) {
  gi = *import;
  api.Init = Init;
  api.ConfigstringText = Text;
  api.EdictForPlayer = ForPlayer;
  api.ClientCommand = Command;
  api.ClientInput = Input;
  api.LoadingPresentation = Loading;
  api.ClientBegin = Client;
  api.ClientDisconnect = Client;
  api.WriteClientDatagram = Datagram;
  api.SpawnMap = Spawn;
  return &api;
}

void start() {
  static bool started = false;
  if (started) return;
  started = true;
  char program[] = "fuzz";
  char *argv[] = {program, nullptr};
  COM_InitArgv(1, argv);
  Cbuf_Init();
  Cvar_Init();
  NET_Init();
  SV_SetGameEntry(Entry);
  SV_Init();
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
