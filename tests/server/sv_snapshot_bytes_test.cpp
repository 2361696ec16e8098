// Snapshot bytes: for fixed scenes, every datagram each player is sent over
// many frames, digested. The digests were taken from the plain encoding of
// every frame for every player, so any sharing of work between players
// must give the very same bytes: moving, owned, owner-only, culled,
// appearing and vanishing entities, players acknowledging at different
// paces (one not at all for a while), and a crowd of more than 2048.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/core/com.h"
#include "common/core/cvar.h"
#include "server/sv_fixture.h"

namespace sv_test {
namespace {

struct listener_t {
  int socket = -1;
  netadr_t address{};
  uint64_t digest = 1469598103934665603ull;  // FNV-1a
  uint64_t bytes = 0;
};

void open_listener(listener_t *l) {
  l->socket = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(l->socket, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = 4 << 20;
  setsockopt(l->socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  ASSERT_EQ(bind(l->socket, reinterpret_cast<sockaddr *>(&local), sizeof(local)), 0);
  socklen_t length = sizeof(local);
  getsockname(l->socket, reinterpret_cast<sockaddr *>(&local), &length);
  l->address.type = ADDR_IP;
  memcpy(l->address.ip, &local.sin_addr, 4);
  l->address.port = local.sin_port;
}

// Reads what waits; counted into the digest when asked.
void drain(listener_t *l, bool count) {
  static uint8_t datagram[65536];
  for (;;) {
    ssize_t got = recv(l->socket, datagram, sizeof(datagram), MSG_DONTWAIT);
    if (got < 0) return;
    if (!count) continue;
    l->bytes += static_cast<uint64_t>(got);
    for (ssize_t i = 0; i < got; i++) l->digest = (l->digest ^ datagram[i]) * 1099511628211ull;
  }
}

struct scene_t {
  const char *name;
  int players;
  int entities;  // from edict 10 on
  float spread;  // entities lie within this of the origin
  uint64_t digests[5];
  uint64_t bytes[5];
};

class SnapshotBytes : public ServerTest, public ::testing::WithParamInterface<scene_t> {
 protected:
  // Entity n at frame f: a deterministic walk, changes of model, owners,
  // masks and comings and goings.
  void Stage(int entities, float spread, int f) {
    for (int n = 10; n < 10 + entities; n++) {
      edict_t *e = &game.Edict(n)->e;
      float phase = static_cast<float>(n) * 0.37f;
      e->inuse = (n + f / 4) % 29 != 0;
      e->svflags = n % 41 == 0 ? static_cast<uint32_t>(SVF_OWNER_ONLY) : 0u;
      e->s.player = static_cast<uint8_t>(n % 7);
      e->player_mask = n % 3 == 0 ? 1u << (n % 5) : 0;
      e->s.model = static_cast<uint16_t>(n % 13 == 0 ? 3 + (f / 3) % 2 : 3);
      bool moving = n % 4 != 0;
      float t = moving ? static_cast<float>(f) : 0.0f;
      e->s.origin[0] = spread * std::sin(phase) + 9.0f * t * std::cos(phase);
      e->s.origin[1] = spread * std::cos(phase * 1.7f) + 7.0f * t * std::sin(phase);
      e->s.angle = moving ? 0.01f * static_cast<float>(f + n) : 0.0f;
      e->s.frame = n % 6 == 0 ? f : 0;
    }
  }
};

TEST_P(SnapshotBytes, EveryPlayerIsSentTheSameBytesAsByThePlainEncoding) {
  const scene_t &scene = GetParam();
  game.max_edicts = 2600;
  game.max_clients = 6;
  game.num_edicts = 10 + scene.entities;
  OpenServerPort();
  Cvar_Set("dedicated", "1");
  game.on_spawn = [&](const char *) { Stage(scene.entities, scene.spread, 0); };
  for (int p = 0; p < 5; p++) {
    game.clients[p].ps.vieworigin[0] = 400.0f * static_cast<float>(p) - 800.0f;
    game.clients[p].ps.vieworigin[1] = 250.0f * static_cast<float>(p % 3);
  }
  StartMap();
  listener_t listeners[5];
  client_t *clients[5] = {};
  for (int p = 0; p < scene.players; p++) {
    open_listener(&listeners[p]);
    SV_DirectConnect(listeners[p].address, va("\\name\\P%d", p), 1);
    clients[p] = SV_FindClientByAddr(listeners[p].address);
    ASSERT_NE(clients[p], nullptr);
    clients[p]->signon = SIGNON_BASELINES;
    const char *begin[] = {"begin", nullptr};
    SV_Begin_f(clients[p], 1, begin);
    ASSERT_EQ(clients[p]->state, SV_CLIENT_SPAWNED);
  }
  uint32_t most = 0;  // entities in one frame, the most
  for (int f = 1; f <= 40; f++) {
    Stage(scene.entities, scene.spread, f);
    SV_Frame(100);
    for (int p = 0; p < scene.players; p++) {
      drain(&listeners[p], f > 2);
      most = std::max(most, clients[p]->frames[(clients[p]->frames_built - 1) & UPDATE_MASK].num_entities);
      // Paces: every frame; every other; none from 4 to 22; every third.
      bool answer = p == 0 || p == 4 || (p == 1 && f % 2 == 0) || (p == 2 && (f < 4 || f > 22)) ||
                    (p == 3 && f % 3 == 0);
      if (!answer) continue;
      client_t *client = clients[p];
      client->netchan.incoming_acknowledged = client->netchan.outgoing_sequence;
      client->netchan.incoming_reliable_acknowledged = client->netchan.reliable_sequence;
      client->netchan.reliable_length = 0;
      client->last_message_time = svs.realtime;
      SV_AcknowledgeFrames(client);
    }
  }
  EXPECT_EQ(most == SV_MAX_CANDIDATES, scene.entities > SV_MAX_CANDIDATES) << most;
  for (int p = 0; p < scene.players; p++) {
    close(listeners[p].socket);
    EXPECT_EQ(listeners[p].bytes, scene.bytes[p]) << scene.name << " player " << p;
    EXPECT_EQ(listeners[p].digest, scene.digests[p]) << scene.name << " player " << p << std::hex << " 0x"
                                                     << listeners[p].digest;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, SnapshotBytes,
                         ::testing::Values(scene_t{"wide", 5, 600, 2500,
                                                   {0xb929f52f54b2f5bull, 0x1fa48108c7365d91ull, 0xbf05e70f0f07f8dfull,
                                                    0xe5b31d1380eeb18aull, 0x623761a7081b87e0ull},
                                                   {111331, 106127, 107191, 110251, 112842}},
                                           scene_t{"crowd", 3, 2300, 900,
                                                   {0x35e06678c6737396ull, 0xb7a43f52d8355648ull, 0x1a838019fb8b121bull},
                                                   {1101096, 1290134, 1302882}}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sv_test
