// The small game module the server's fuzz targets bind: edicts of its own,
// a few in use with models, a loading layout and a few hundred config
// strings; it checks every argument list a client command hands it.
#pragma once

#include <cstdint>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "server/server.h"
#include "support/core_init.h"

// Each fuzz target is one file: the header is included once.
namespace sv_fuzz {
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

// The engine's core as the server needs it, and the server bound to this
// module.
void StartServer() {
  gvn_test::InitCore();
  NET_Init();
  SV_SetGameEntry(Entry);
  SV_Init();
}

}  // namespace
}  // namespace sv_fuzz
