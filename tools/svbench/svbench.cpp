// svbench: the cost of one server frame of a full LAN game. The real
// server and the stand-in game run in this process with 2048 units that
// wander about; 28 players are admitted over UDP on 127.0.0.1 and signed
// in, each a socket of its own that takes what the server sends. Every
// player acknowledges every snapshot (the best link there is), so each
// frame is a delta against the one before. A frame is the game frame,
// building and writing 28 snapshots and sending them; reading the sockets
// and the acknowledgements are not timed.
//
// Two worlds: the stand-in game's usual 8192-unit square, where each player
// sees the units near its view, and a 2000-unit square, where every player
// sees all of them. Each is run over a grid of players (1, 7, 14, 28) by
// units (512, 2048, 8192); the arguments of a row are players/units.
// Counters: bytes a player is sent a frame (datagrams as they go on the
// wire, with their headers), the entities in its snapshot. "svbench
// --wire-digest" prints a digest of every byte sent instead.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "common/mpq/mpq.h"
#include "server/server.h"

namespace {

constexpr int MAX_PLAYERS = 28;

struct player_t {
  int socket = -1;
  netadr_t address{};
};

std::string data_dir;  // the two maps
player_t players[MAX_PLAYERS];
int game_players, game_units;  // of the game running now
uint8_t datagram[65536];

void die(const char *what) {
  fprintf(stderr, "svbench: %s\n", what);
  exit(1);
}

int open_socket(netadr_t *address) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = 4 << 20;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  if (s < 0 || bind(s, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0) die("cannot open a player socket");
  socklen_t length = sizeof(local);
  getsockname(s, reinterpret_cast<sockaddr *>(&local), &length);
  address->type = ADDR_IP;
  memcpy(address->ip, &local.sin_addr, 4);
  address->port = local.sin_port;
  return s;
}

// Bytes waiting on a player's socket, read and counted, and folded into
// the digest when one is given (FNV-1a).
uint64_t drain(int s, uint64_t *digest = nullptr) {
  uint64_t bytes = 0;
  for (;;) {
    ssize_t got = recv(s, datagram, sizeof(datagram), MSG_DONTWAIT);
    if (got < 0) return bytes;
    bytes += static_cast<uint64_t>(got);
    for (ssize_t i = 0; digest && i < got; i++) *digest = (*digest ^ datagram[i]) * 1099511628211ull;
  }
}

const char *const wide_script = "function main takes nothing returns nothing\nendfunction\n";
const char *const near_script =
    "function main takes nothing returns nothing\n"
    "    call SetCameraBounds(-1000.0, -1000.0, 1000.0, 1000.0, -1000.0, 1000.0, 1000.0, -1000.0)\n"
    "endfunction\n";

void remove_data() {
  if (data_dir.empty()) return;
  unlink((data_dir + "/Maps/Wide.w3x").c_str());
  unlink((data_dir + "/Maps/Near.w3x").c_str());
  rmdir((data_dir + "/Maps").c_str());
  rmdir(data_dir.c_str());
}

void write_map(const std::string &path, const char *script) {
  mpq_archive_t *archive = nullptr;
  if (!SFileCreateArchive(path.c_str(), 0, 8, &archive) ||
      !SFileAddFileFromBuffer(archive, "war3map.j", script, static_cast<uint32_t>(strlen(script))))
    die("cannot write a map");
  SFileCloseArchive(archive);
}

void start_core() {
  static bool started = false;
  if (started) return;
  started = true;
  char program[] = "svbench";
  char *argv[] = {program, nullptr};
  COM_InitArgv(1, argv);
  Cbuf_Init();
  Cvar_Init();
  FS_Init();
  NET_Init();
  SV_Init();
  // Room for the largest grid row's units beside the players.
  Cvar_Set("game_max_edicts", "8448");
  char pattern[] = "/tmp/svbench.XXXXXX";
  if (!mkdtemp(pattern)) die("cannot make a data folder");
  data_dir = pattern;
  atexit(remove_data);
  mkdir((data_dir + "/Maps").c_str(), 0700);
  write_map(data_dir + "/Maps/Wide.w3x", wide_script);
  write_map(data_dir + "/Maps/Near.w3x", near_script);
  if (!FS_AddDataDirectory(data_dir.c_str())) die("cannot add the data folder");
}

// A map, its units, and its players in the game.
void start_game(const char *map, int player_count, int units) {
  start_core();
  if (sv.state == SS_GAME && strcmp(sv.configstrings[CS_MAP], map) == 0 && player_count == game_players &&
      units == game_units)
    return;
  SV_Shutdown();
  game_players = player_count;
  game_units = units;
  Cvar_Set("dedicated", "1");
  Cvar_Set("game_bench_units", std::to_string(units).c_str());
  Cvar_Set("sv_rate", "0");
  // The server's port: one the system has free now.
  netadr_t probe{};
  int s = open_socket(&probe);
  close(s);
  Cvar_Set("game_port", std::to_string(ntohs(probe.port)).c_str());
  NET_ConfigSource(NET_SOURCE_SERVER, false);
  SV_Map(map);
  if (sv.state != SS_GAME) die("the map did not start");
  for (int i = 0; i < player_count; i++) {
    player_t &p = players[i];
    if (p.socket < 0) p.socket = open_socket(&p.address);
    drain(p.socket);
    SV_DirectConnect(p.address, va("\\name\\P%d", i), 1);
    client_t *client = SV_FindClientByAddr(p.address);
    if (!client) die("a player was not admitted");
    // Straight to "begin": the sign-on is not what is measured.
    client->signon = SIGNON_BASELINES;
    const char *begin[] = {"begin", nullptr};
    SV_Begin_f(client, 1, begin);
    if (client->state != SV_CLIENT_SPAWNED) die("a player did not enter the game");
  }
}

// Every player acknowledges everything it was sent.
void acknowledge_all() {
  for (uint32_t i = 0; i < svs.numclients; i++) {
    client_t *client = &svs.clients[i];
    client->netchan.incoming_acknowledged = client->netchan.outgoing_sequence;
    client->netchan.incoming_reliable_acknowledged = client->netchan.reliable_sequence;
    client->netchan.reliable_length = 0;
    client->last_message_time = svs.realtime;
    SV_AcknowledgeFrames(client);
  }
}

void run_frames(benchmark::State &state, const char *map) {
  int player_count = static_cast<int>(state.range(0));
  start_game(map, player_count, static_cast<int>(state.range(1)));
  // Settle: the first frames carry the units' whole states.
  for (int i = 0; i < 20; i++) {
    SV_Frame(100);
    for (player_t &p : players) drain(p.socket);
    acknowledge_all();
  }
  uint64_t bytes = 0, entities = 0, frames = 0;
  for (auto _ : state) {
    SV_Frame(100);
    state.PauseTiming();
    for (player_t &p : players) bytes += drain(p.socket);
    for (uint32_t i = 0; i < svs.numclients; i++) {
      const client_t *client = &svs.clients[i];
      entities += client->frames[(client->frames_built - 1) & UPDATE_MASK].num_entities;
    }
    acknowledge_all();
    frames++;
    state.ResumeTiming();
  }
  double sent = static_cast<double>(frames) * player_count;
  state.counters["bytes_per_player"] = static_cast<double>(bytes) / sent;
  state.counters["entities_per_player"] = static_cast<double>(entities) / sent;
}

void BM_FrameWideWorld(benchmark::State &state) { run_frames(state, "Maps\\Wide.w3x"); }
void BM_FrameAllInView(benchmark::State &state) { run_frames(state, "Maps\\Near.w3x"); }

// "svbench --wire-digest": for each world at 28 players by 2048 units, a
// game started anew and 60 frames, every byte each player is sent after
// the first 20 digested (the sign-on before carries the rejoin tokens, which
// are random), so that two builds can be seen to send the same bytes.
int wire_digest() {
  for (const char *map : {"Maps\\Wide.w3x", "Maps\\Near.w3x"}) {
    game_players = 0;
    start_game(map, MAX_PLAYERS, 2048);
    uint64_t digest = 1469598103934665603ull, bytes = 0;  // FNV-1a
    for (int frame = 0; frame < 60; frame++) {
      SV_Frame(100);
      for (player_t &p : players) {
        uint64_t got = drain(p.socket, frame < 20 ? nullptr : &digest);
        if (frame >= 20) bytes += got;
      }
      acknowledge_all();
    }
    printf("%s 28 players 2048 units: %llu bytes, digest %016llx\n", map, static_cast<unsigned long long>(bytes),
           static_cast<unsigned long long>(digest));
  }
  return 0;
}

}  // namespace

static void grid(benchmark::internal::Benchmark *bench) {
  bench->ArgNames({"players", "units"})
      ->ArgsProduct({{1, 7, 14, 28}, {512, 2048, 8192}})
      ->Unit(benchmark::kMicrosecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
}
BENCHMARK(BM_FrameWideWorld)->Apply(grid);
BENCHMARK(BM_FrameAllInView)->Apply(grid);

int main(int argc, char **argv) {
  if (argc == 2 && strcmp(argv[1], "--wire-digest") == 0) return wire_digest();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
