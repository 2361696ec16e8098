// The server driven in process: a sentinel game module that records which
// of its slots the server calls, in order, and a test peer over loopback or
// UDP that reads what the server sends with lanpeer's reader.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/server.h"
#include "tools/lanpeer/lanpeer.h"

namespace sv_test {

struct test_edict_t {
  edict_t e;
  uint8_t game_part[40];  // what a game keeps beyond the engine's part
};

// A game module whose every slot is a recording and a hook.
struct Sentinel {
  std::vector<std::string> calls;
  // The numbers the module reports (applied on Init).
  int32_t max_edicts = 64;
  int32_t max_clients = 4;
  int32_t num_edicts = 16;
  int32_t edict_size = sizeof(test_edict_t);
  bool no_edicts = false;
  bool null_game_clients = false;  // EdictForPlayer gives edicts with no game client
  test_edict_t *edicts = nullptr;
  game_client_t clients[28] = {};
  uint32_t run_frames = 0;
  uint32_t datagrams = 0;
  bool spawn_ok = true;
  bool hold = false;
  uint32_t frames_to_step = 0;
  std::function<bool(const char *map)> loading;  // default: a small valid layout
  std::function<const char *(const char *stored)> configstring_text;
  std::function<void(const char *map)> on_spawn;
  // The save slots, present only when set before the module is bound.
  std::function<bool(const char *path)> write_game, read_game;
  std::function<bool(const char *path, char *out, size_t size)> save_identity;
  std::function<bool(int phase, const char *name)> save_event;
  std::vector<std::vector<std::string>> commands;  // ClientCommand arguments
  std::vector<input_event_t> inputs;
  uint32_t begins = 0, disconnects = 0;
  game_import_t gi{};
  // Snapshots and rejoins.
  uint32_t datagram_bytes = 2;  // what WriteClientDatagram gives
  // The game's EntityImportant, present only when set before the module is bound.
  std::function<bool(uint32_t player, edict_t *edict, int number)> important;
  // What the game's CustomizeEntityState does to a player's copy (nothing when unset).
  std::function<void(uint32_t player, edict_t *edict, entity_state_t *copy)> customize;
  std::vector<std::pair<int, int>> rejoin_events;  // kind, minutes
  game_bounds_t bounds = {{-1024, -1024}, {1024, 1024}};

  test_edict_t *Edict(int number) { return &edicts[number]; }
  size_t Count(const std::string &slot) const;
  std::string Sequence() const;  // the calls joined by spaces
};

extern Sentinel *sentinel;
// A UDP port no one uses at the moment, as the system picks one.
game_api_t *SentinelGetGameAPI(game_import_t *import);
void WriteLoadingLayout(const game_import_t &gi);

// One peer of the server: loopback or UDP, its channel and what it read.
class Peer {
 public:
  explicit Peer(bool udp);
  ~Peer();
  bool udp() const { return udp_; }
  lanpeer::peer_t &state() { return state_; }
  void Connect(uint32_t attempt = 1, const std::string &userinfo = "\\name\\Tester");  // "connect" out of band
  // Sends what the channel holds (acknowledgements), as Receive does.
  void Transmit();
  void Command(const std::string &text);
  void Raw(const std::string &bytes);
  // Reads everything the server sent so far; answer false keeps the
  // acknowledgements back.
  void Receive(bool answer = true);
  netadr_t address() const;

 private:
  bool udp_;
  std::unique_ptr<netchan_t> channel_;
  lanpeer::peer_t state_;
};

// A clock for the refusal lines under which each line is its own second:
// none is held back as part of a flood (Com_SetRefusalClock).
double RefusalEachOwnSecond();

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void StartMap(const char *map = "Maps\\Test.w3x");
  // Runs server frames of msec each; the peers read after each.
  void Frames(int count, int msec, std::initializer_list<Peer *> peers = {});
  void OpenServerPort();
  // A connected peer through the sign-on (answering every mirror) and
  // "begin"; frames of 0 ms, so no game time passes.
  void SignOn(Peer *peer);
  client_t *Record(int index) { return &svs.clients[index]; }

  Sentinel game;
};

}  // namespace sv_test
