#include "server/sv_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "support/core_init.h"
#include "support/test_support.h"

namespace sv_test {

Sentinel *sentinel;

namespace {
game_api_t api;

void record(const char *slot) { sentinel->calls.push_back(slot); }

void Init() {
  record("Init");
  Sentinel &g = *sentinel;
  if (!g.edicts && g.max_edicts > 0) g.edicts = new test_edict_t[g.max_edicts]();
  api.edicts = g.no_edicts ? nullptr : g.edicts;
  api.max_edicts = g.max_edicts;
  api.max_clients = g.max_clients;
  api.num_edicts = g.num_edicts;
  api.edict_size = g.edict_size;
  for (int i = 0; i < 28; i++) g.clients[i].ps.number = i;
}
void Shutdown() { record("Shutdown"); }
void RunFrame() {
  record("RunFrame");
  sentinel->run_frames++;
}
bool HasExternalControl() { return false; }
bool HoldFrames() { return sentinel->hold; }
uint32_t FramesToStep() { return sentinel->frames_to_step; }
const char *ConfigstringText(const char *stored) {
  return sentinel->configstring_text ? sentinel->configstring_text(stored) : stored;
}
edict_t *EdictForPlayer(uint32_t player) {
  record("EdictForPlayer");
  Sentinel &g = *sentinel;
  if (!g.edicts || player >= 28 || static_cast<int32_t>(player) + 1 >= g.max_edicts) return nullptr;
  edict_t *e = &g.Edict(static_cast<int>(player) + 1)->e;
  e->client = g.null_game_clients ? nullptr : &g.clients[player];
  return e;
}
void ClientCommand(edict_t *, int argc, const char *const *argv) {
  record("ClientCommand");
  sentinel->commands.emplace_back(argv, argv + argc);
}
void ClientInput(edict_t *, const input_event_t *input) {
  record("ClientInput");
  sentinel->inputs.push_back(*input);
}
bool LoadingPresentation(const char *map) {
  record("LoadingPresentation");
  if (sentinel->loading) return sentinel->loading(map);
  WriteLoadingLayout(sentinel->gi);
  return true;
}
void ClientBegin(edict_t *) {
  record("ClientBegin");
  sentinel->begins++;
}
void ClientDisconnect(edict_t *) {
  record("ClientDisconnect");
  sentinel->disconnects++;
}
void ClientRejoinEvent(uint32_t, int kind, int minutes) {
  record("ClientRejoinEvent");
  sentinel->rejoin_events.emplace_back(kind, minutes);
}
bool EntityImportant(uint32_t player, edict_t *edict, int number) {
  return sentinel->important && sentinel->important(player, edict, number);
}
void CustomizeEntityState(uint32_t player, edict_t *edict, entity_state_t *copy) {
  if (sentinel->customize) sentinel->customize(player, edict, copy);
}
uint32_t WriteClientDatagram(edict_t *, uint8_t *buffer, uint32_t size) {
  sentinel->datagrams++;
  // A flags word of no extras, then bytes no reader looks at.
  uint32_t length = sentinel->datagram_bytes < 2 ? 2 : sentinel->datagram_bytes;
  if (length > size) return length;
  memset(buffer, 0, length);
  return length;
}
bool SpawnMap(const char *map, game_pump_t pump) {
  record("SpawnMap");
  if (pump) pump();
  if (sentinel->on_spawn) sentinel->on_spawn(map);
  return sentinel->spawn_ok;
}
bool WriteGame(const char *path) {
  record("WriteGame");
  return sentinel->write_game(path);
}
bool ReadGame(const char *path) {
  record("ReadGame");
  return sentinel->read_game(path);
}
bool SaveMapIdentity(const char *path, char *out, size_t size) {
  record("SaveMapIdentity");
  return sentinel->save_identity(path, out, size);
}
bool SaveEvent(int phase, const char *name) {
  sentinel->calls.push_back("SaveEvent" + std::to_string(phase));
  return sentinel->save_event(phase, name);
}
game_bounds_t WorldBounds() { return sentinel->bounds; }
}  // namespace

size_t Sentinel::Count(const std::string &slot) const {
  size_t n = 0;
  for (const auto &c : calls) n += c == slot;
  return n;
}

std::string Sentinel::Sequence() const {
  std::string text;
  for (const auto &c : calls) text += (text.empty() ? "" : " ") + c;
  return text;
}

game_api_t *SentinelGetGameAPI(game_import_t *import) {
  sentinel->gi = *import;
  api = {};
  api.Init = Init;
  api.Shutdown = Shutdown;
  api.RunFrame = RunFrame;
  api.HasExternalControl = HasExternalControl;
  api.HoldFrames = HoldFrames;
  api.FramesToStep = FramesToStep;
  api.ConfigstringText = ConfigstringText;
  api.EdictForPlayer = EdictForPlayer;
  api.ClientCommand = ClientCommand;
  api.ClientInput = ClientInput;
  api.LoadingPresentation = LoadingPresentation;
  api.ClientBegin = ClientBegin;
  api.ClientDisconnect = ClientDisconnect;
  api.ClientRejoinEvent = ClientRejoinEvent;
  api.CustomizeEntityState = CustomizeEntityState;
  api.EntityImportant = sentinel->important ? EntityImportant : nullptr;
  api.WriteClientDatagram = WriteClientDatagram;
  api.SpawnMap = SpawnMap;
  api.WorldBounds = WorldBounds;
  api.WriteGame = sentinel->write_game ? WriteGame : nullptr;
  api.ReadGame = sentinel->read_game ? ReadGame : nullptr;
  api.SaveMapIdentity = sentinel->save_identity ? SaveMapIdentity : nullptr;
  api.SaveEvent = sentinel->save_event ? SaveEvent : nullptr;
  return &api;
}

void WriteLoadingLayout(const game_import_t &gi) {
  int byte = svc_layout;
  gi.Write(WRITE_BYTE, &byte);
  byte = LAYER_LOADING;
  gi.Write(WRITE_BYTE, &byte);
  ui_frame_t frame{};
  frame.number = 1;
  frame.flagsvalue = 32;
  frame.text = "Loading";
  frame.tex.coord[1] = frame.tex.coord[3] = 255;
  gi.Write(WRITE_UI_FRAME, &frame);
  int32_t zero = 0;
  gi.Write(WRITE_LONG, &zero);
  int short_zero = 0;
  gi.Write(WRITE_SHORT, &short_zero);
}

// ---------------------------------------------------------------------------
// Peers

namespace {
std::vector<Peer *> peers;
uint8_t storage[MAX_MSGLEN];
}  // namespace

Peer::Peer(bool udp) : udp_(udp), channel_(std::make_unique<netchan_t>()) {
  state_.quiet = true;
  state_.channel = channel_.get();
  if (udp) {
    NET_ConfigSource(NET_SOURCE_CLIENT, true);
    NET_StringToAdr(va("127.0.0.1:%u", NET_SocketPort(NET_SOURCE_SERVER)), PORT_SERVER, &state_.server);
  } else {
    state_.server = NET_LoopbackAdr();
  }
  Netchan_Setup(channel_.get(), state_.server);
  peers.push_back(this);
}

Peer::~Peer() { std::erase(peers, this); }

netadr_t Peer::address() const {
  netadr_t a{};
  if (!udp_) return NET_LoopbackAdr();
  NET_StringToAdr(va("127.0.0.1:%u", NET_SocketPort(NET_SOURCE_CLIENT)), PORT_SERVER, &a);
  return a;
}

void Peer::Connect(uint32_t attempt, const std::string &userinfo) {
  state_.attempt = attempt;
  state_.connected = false;
  Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, state_.server, "connect %d %u\n%s", PROTOCOL_VERSION, attempt,
                         userinfo.c_str());
}

void Peer::Transmit() {
  Netchan_PadAcknowledgement(channel_.get());
  Netchan_Transmit(NET_SOURCE_CLIENT, channel_.get());
}

void Peer::Command(const std::string &text) {
  MSG_WriteByte(Netchan_Message(channel_.get()), clc_user_command);
  MSG_WriteString(Netchan_Message(channel_.get()), text.c_str());
  Netchan_Transmit(NET_SOURCE_CLIENT, channel_.get());
}

void Peer::Raw(const std::string &bytes) {
  MSG_Write(Netchan_Message(channel_.get()), bytes.data(), static_cast<uint32_t>(bytes.size()));
  Netchan_Transmit(NET_SOURCE_CLIENT, channel_.get());
}

// Every waiting packet goes to the peer it came for.
void Peer::Receive(bool answer) {
  if (udp_) usleep(2000);  // let the datagrams arrive
  sizebuf_t message;
  SZ_Init(&message, storage, sizeof(storage));
  netadr_t from{};
  for (;;) {
    SZ_Clear(&message);
    message.readcount = 0;
    if (!NET_GetPacket(NET_SOURCE_CLIENT, &from, &message)) break;
    for (Peer *peer : peers) {
      if (!NET_CompareAdr(&from, &peer->state_.server)) continue;
      lanpeer::peer_t &s = peer->state_;
      if (Netchan_IsOutOfBand(&message)) {
        lanpeer::HandleOutOfBand(&s, &message);
        break;
      }
      if (peer->udp_ && !Netchan_Process(peer->channel_.get(), &message)) break;
      lanpeer::ParseServerMessage(&s, &message);
      break;
    }
  }
  if (!answer) return;
  for (Peer *peer : peers)
    if (peer->state_.connected) peer->Transmit();
}

// ---------------------------------------------------------------------------
// The fixture

double RefusalEachOwnSecond() {
  static double now = 0;
  return now += 2000;
}

void ServerTest::SetUp() {
  gvn_test::InitCore();
  sentinel = &game;
  Cvar_Set("dedicated", "0");
  Cvar_Set("sv_load_wait_ms", "300000");
  Cvar_Set("sv_wait_for_begin", "0");
  Cvar_Set("paused", "0");
  Cvar_Set("sv_rate", "0");
  Cvar_Set("sv_rejoin_minutes", "10");
  Cvar_Set("sv_debug_entities", "0");
  Cvar_Set("sv_debug_layout", "0");
  NET_Init();
  SV_SetGameEntry(SentinelGetGameAPI);
  SV_Init();
  SV_ResetConnectRates();
}

void ServerTest::TearDown() {
  SV_Shutdown();
  for (game_client_t &client : game.clients) MemFree(client.ps.name);  // the names the server gave
  SV_SetGameEntry(nullptr);
  NET_Shutdown();
  delete[] game.edicts;
  game.edicts = nullptr;
  sentinel = nullptr;
}

void ServerTest::StartMap(const char *map) {
  SV_Map(map);
  ASSERT_EQ(sv.state, SS_GAME) << game.Sequence();
}

void ServerTest::Frames(int count, int msec, std::initializer_list<Peer *> list) {
  for (int i = 0; i < count; i++) {
    SV_Frame(msec);
    for (Peer *peer : list) peer->Receive();
  }
}

void ServerTest::SignOn(Peer *peer) {
  peer->Receive();
  ASSERT_TRUE(peer->state().connected);
  peer->state().precache = false;
  peer->Command("new");
  for (int i = 0; i < 200 && !peer->state().precache; i++) Frames(1, 0, {peer});
  ASSERT_TRUE(peer->state().precache);
  peer->Command("begin");
  Frames(1, 0, {peer});
  ASSERT_EQ(svs.clients[SV_ClientIndex(SV_FindClientByAddr(peer->address()))].state, SV_CLIENT_SPAWNED);
}

void ServerTest::OpenServerPort() {
  Cvar_Set("game_port", va("%u", gvn_test::FreeUdpPort()));
  NET_ConfigSource(NET_SOURCE_SERVER, true);
  ASSERT_TRUE(NET_IsConfigured(NET_SOURCE_SERVER));
}

}  // namespace sv_test
