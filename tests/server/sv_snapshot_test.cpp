// Snapshots: which entities a frame keeps when there are too many, the
// delta base a link that stops acknowledging loses, the byte rate on the
// server's clock, and the entity log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "common/core/cvar.h"
#include "server/sv_fixture.h"

namespace sv_test {
namespace {

struct placed_t {
  int number;
  float x, y;
  bool important;
};

// The ranking a frame keeps, written plainly: tier, then importance, then
// closeness; the best 2048.
std::set<int> best(const std::vector<placed_t> &all) {
  struct ranked_t {
    int number, tier;
    bool important;
    float distance;
  };
  std::vector<ranked_t> ranked;
  for (const placed_t &p : all) {
    int tier = !p.important && std::fabs(p.x) <= 256 && std::fabs(p.y) <= 256 ? 3
               : std::fabs(p.x) <= 2048 && std::fabs(p.y) <= 1536           ? 2
                                                                          : 0;
    ranked.push_back({p.number, tier, p.important, p.x * p.x + p.y * p.y});
  }
  std::sort(ranked.begin(), ranked.end(), [](const ranked_t &a, const ranked_t &b) {
    if (a.tier != b.tier) return a.tier > b.tier;
    if (a.important != b.important) return a.important;
    return a.distance < b.distance;
  });
  std::set<int> kept;
  for (size_t i = 0; i < ranked.size() && i < 2048; i++) kept.insert(ranked[i].number);
  return kept;
}

class Snapshots : public ServerTest {
 protected:
  void Place(const std::vector<placed_t> &all) {
    important_.clear();
    for (const placed_t &p : all) {
      edict_t *e = &game.Edict(p.number)->e;
      e->inuse = 1;
      e->s.model = 3;
      e->s.player = 3;  // nobody's here
      e->s.origin[0] = p.x;
      e->s.origin[1] = p.y;
      if (p.important) important_.insert(p.number);
    }
  }
  // One player over loopback, one over UDP that acknowledges what it reads,
  // signed on, by their players.
  std::map<uint32_t, Peer *> SignOnTwo(Peer *first, Peer *second) {
    second->Connect(1, "\\name\\Second");
    Frames(1, 0, {second});
    SignOn(first);
    SignOn(second);
    std::map<uint32_t, Peer *> by_player;
    for (Peer *peer : {first, second}) by_player[SV_FindClientByAddr(peer->address())->player] = peer;
    return by_player;
  }
  std::set<int> important_;
};

std::set<int> numbers(const std::map<int32_t, entity_state_t> &entities) {
  std::set<int> out;
  for (const auto &[number, state] : entities) out.insert(number);
  return out;
}

TEST_F(Snapshots, OfThreeThousandEntitiesTheBest2048GoInNumberOrder) {
  game.max_edicts = 3100;
  game.num_edicts = 3040;
  game.important = [this](uint32_t, edict_t *, int number) { return important_.count(number) > 0; };
  // 1000 next to the viewer, a tenth of them important (which never puts
  // them in the nearest tier); 2000 farther off, every seventh important.
  std::vector<placed_t> all;
  for (int n = 30; n < 1030; n++) all.push_back({n, 0.2f * static_cast<float>(n - 30), 10, n % 10 == 0});
  for (int n = 1030; n < 3030; n++) all.push_back({n, 300 + 0.5f * static_cast<float>(n - 1030), -20, n % 7 == 0});
  game.on_spawn = [&](const char *) { Place(all); };
  StartMap();
  Peer local(false);
  SignOn(&local);
  Frames(1, 100, {&local});
  std::set<int> expected = best(all);
  EXPECT_EQ(expected.size(), 2048u);
  EXPECT_EQ(numbers(local.state().entities), expected);
  // The ring holds them in number order.
  const client_t *client = Record(0);
  const client_frame_t &frame = client->frames[(client->frames_built - 1) & UPDATE_MASK];
  ASSERT_EQ(frame.num_entities, 2048u);
  for (uint32_t i = 1; i < frame.num_entities; i++)
    ASSERT_LT(svs.client_entities[(frame.first_entity + i - 1) % svs.num_client_entities].number,
              svs.client_entities[(frame.first_entity + i) % svs.num_client_entities].number);
  // Those that fall out of the best are removed from the client's view by
  // the delta; those that come in are added.
  for (placed_t &p : all)
    if (p.number >= 2000) p.x = -p.x * 0.1f;
  Place(all);
  Frames(1, 100, {&local});
  EXPECT_NE(local.state().last_delta, -1);
  EXPECT_EQ(numbers(local.state().entities), best(all));
}

TEST_F(Snapshots, AnImportantEntityNextToTheViewerRanksBelowAnUnimportantOne) {
  game.max_edicts = 2200;
  game.num_edicts = 2100;
  game.important = [this](uint32_t, edict_t *, int number) { return important_.count(number) > 0; };
  std::vector<placed_t> all;
  for (int n = 10; n < 2060; n++) all.push_back({n, 2 + 0.1f * static_cast<float>(n), 0, false});  // 2050, tier 3
  all.push_back({2061, 1, 0, true});  // the closest of all
  game.on_spawn = [&](const char *) { Place(all); };
  StartMap();
  Peer local(false);
  SignOn(&local);
  Frames(1, 100, {&local});
  std::set<int> seen = numbers(local.state().entities);
  EXPECT_EQ(seen.size(), 2048u);
  EXPECT_EQ(seen.count(2061), 0u);
  EXPECT_EQ(seen, best(all));
}

TEST_F(Snapshots, WithoutTheGamesSayFarEntitiesAreCulledButOwnOnesStay) {
  game.num_edicts = 12;
  game.on_spawn = [this](const char *) {
    Place({{6, 1400, 0, false}, {7, 1600, 0, false}, {8, 0, -1501, false}});
    game.Edict(9)->e.inuse = 1;  // the viewer's own, far away
    game.Edict(9)->e.s.model = 1;
    game.Edict(9)->e.s.player = 0;
    game.Edict(9)->e.s.origin[0] = 9000;
    game.Edict(10)->e.inuse = 1;  // in use but nothing to show
    game.Edict(10)->e.s.player = 0;
  };
  StartMap();
  Peer local(false);
  SignOn(&local);
  Frames(1, 100, {&local});
  EXPECT_EQ(numbers(local.state().entities), (std::set<int>{6, 9}));
}

TEST_F(Snapshots, ALinkThatWithholdsAcknowledgementsGetsAFullFrameAfter14) {
  OpenServerPort();
  Cvar_Set("dedicated", "1");
  game.on_spawn = [this](const char *) { Place({{6, 10, 10, false}, {7, 20, 20, false}}); };
  StartMap();
  Peer remote(true);
  remote.Connect();
  Frames(1, 0, {&remote});
  SignOn(&remote);
  Frames(3, 100, {&remote});
  ASSERT_NE(remote.state().last_delta, -1) << "acknowledged frames are delta bases";
  // Frames keep coming, but the peer says nothing.
  size_t before = remote.state().deltas.size();
  int32_t base = remote.state().last_frame;
  for (int i = 0; i < 16; i++) {
    game.Edict(6)->e.s.origin[0] += 1;
    Frames(1, 100);
    remote.Receive(false);
  }
  remote.Receive(false);
  std::vector<int32_t> deltas(remote.state().deltas.begin() + static_cast<long>(before), remote.state().deltas.end());
  ASSERT_EQ(deltas.size(), 16u);
  for (int i = 0; i < 13; i++) EXPECT_EQ(deltas[i], base) << i;
  for (int i = 13; i < 16; i++) EXPECT_EQ(deltas[i], -1) << i;
  // A full frame still decodes to what the game holds.
  EXPECT_EQ(remote.state().entities.at(6).origin[0], game.Edict(6)->e.s.origin[0]);
  EXPECT_EQ(remote.state().bad_deltas, 0u);
  // Once it acknowledges again, deltas resume.
  remote.Transmit();
  Frames(2, 100, {&remote});
  EXPECT_NE(remote.state().last_delta, -1);
}

// Players share the states of a pass where the game leaves them alone; a
// state the game changes for one player is that player's own, and every
// player's deltas, frame after frame, still decode to what it was given.
TEST_F(Snapshots, AStateTheGameChangesForOnePlayerReachesOnlyThatPlayer) {
  OpenServerPort();
  for (int i = 0; i < 28; i++) game.clients[i].ps.number = i;
  game.customize = [](uint32_t player, edict_t *edict, entity_state_t *copy) {
    if (player == 1 && copy->number == 6) copy->frame = 100 + static_cast<int32_t>(edict->s.origin[0]);
  };
  game.on_spawn = [this](const char *) { Place({{6, 10, 10, false}, {7, 20, 20, false}}); };
  StartMap();
  Peer first(false), second(true);
  std::map<uint32_t, Peer *> by_player = SignOnTwo(&first, &second);
  ASSERT_EQ(by_player.size(), 2u);
  ASSERT_TRUE(by_player.count(0) && by_player.count(1));
  for (int i = 0; i < 20; i++) {
    game.Edict(6)->e.s.origin[0] += 1;
    game.Edict(7)->e.s.origin[1] += 2;
    Frames(1, 100, {&first, &second});
    for (auto &[player, peer] : by_player) {
      const lanpeer::peer_t &seen = peer->state();
      ASSERT_EQ(seen.bad_deltas, 0u) << "player " << player << " frame " << i;
      ASSERT_TRUE(seen.entities.count(6) && seen.entities.count(7)) << "player " << player << " frame " << i;
      const entity_state_t &six = seen.entities.at(6);
      EXPECT_EQ(six.origin[0], game.Edict(6)->e.s.origin[0]) << "player " << player << " frame " << i;
      EXPECT_EQ(six.frame, player == 1 ? 100 + static_cast<int32_t>(six.origin[0]) : 0)
          << "player " << player << " frame " << i;
      EXPECT_EQ(seen.entities.at(7).origin[1], game.Edict(7)->e.s.origin[1]) << "player " << player << " frame " << i;
      EXPECT_EQ(seen.entities.at(7).frame, 0) << "player " << player << " frame " << i;
    }
  }
  for (auto &[player, peer] : by_player) EXPECT_NE(peer->state().last_delta, -1) << "player " << player;
}

// The viewer's mark (bit 0 of renderfx, from the player mask) is in each
// player's copies whatever else changes: with renderfx changing under it,
// and with the mask coming and going, beside moving neighbours whose
// changes every player shares.
TEST_F(Snapshots, TheViewersMarkHoldsWhileRenderfxAndTheMaskChange) {
  OpenServerPort();
  for (int i = 0; i < 28; i++) game.clients[i].ps.number = i;
  std::vector<placed_t> all;
  for (int n = 6; n <= 14; n++) all.push_back({n, 10.0f * static_cast<float>(n), 5, false});
  game.on_spawn = [&](const char *) { Place(all); };
  StartMap();
  Peer first(false), second(true);
  std::map<uint32_t, Peer *> by_player = SignOnTwo(&first, &second);
  ASSERT_TRUE(by_player.count(0) && by_player.count(1));
  for (int f = 0; f < 16; f++) {
    for (int n = 6; n <= 14; n++) game.Edict(n)->e.s.origin[0] += 1;
    game.Edict(9)->e.player_mask = 1u << 1;  // player 1's, renderfx changing
    game.Edict(9)->e.s.renderfx = static_cast<uint8_t>(f % 3 * 2);
    game.Edict(11)->e.player_mask = f / 2 % 2 ? 1u << 1 : 0;  // now player 1's, now not
    game.Edict(12)->e.s.renderfx = static_cast<uint8_t>(f % 2 * 4);  // nobody's
    Frames(1, 100, {&first, &second});
    for (auto &[player, peer] : by_player) {
      const lanpeer::peer_t &seen = peer->state();
      ASSERT_EQ(seen.bad_deltas, 0u) << "player " << player << " frame " << f;
      for (int n = 6; n <= 14; n++) {
        ASSERT_TRUE(seen.entities.count(n)) << "player " << player << " frame " << f << " entity " << n;
        const edict_t &e = game.Edict(n)->e;
        bool marked = (e.player_mask >> player) & 1;
        EXPECT_EQ(seen.entities.at(n).renderfx, e.s.renderfx | (marked ? 1 : 0))
            << "player " << player << " frame " << f << " entity " << n;
        EXPECT_EQ(seen.entities.at(n).origin[0], e.s.origin[0])
            << "player " << player << " frame " << f << " entity " << n;
      }
    }
  }
  for (auto &[player, peer] : by_player) EXPECT_NE(peer->state().last_delta, -1) << "player " << player;
}

TEST_F(Snapshots, ARateOf10000AfterA1500ByteDatagramHoldsTheNextFor150ms) {
  OpenServerPort();
  Cvar_Set("dedicated", "1");
  StartMap();
  Peer remote(true);
  remote.Connect();
  Frames(1, 0, {&remote});
  SignOn(&remote);
  Frames(1, 100, {&remote});  // what the sign-on left queued goes first
  Cvar_Set("sv_rate", "10000");
  // About 1500 bytes go out with the next snapshot (two fragments).
  game.datagram_bytes = 1450;
  uint32_t frames = remote.state().frames;
  Frames(1, 100, {&remote});
  ASSERT_EQ(remote.state().frames, frames + 1);
  uint32_t sent_at = svs.realtime;
  uint32_t hold = Record(0)->next_send_time - sent_at;
  EXPECT_GE(hold, 145u);
  EXPECT_LE(hold, 155u);
  // 100 ms later the snapshot is skipped; 200 ms later one goes again.
  Frames(1, 100, {&remote});
  EXPECT_EQ(remote.state().frames, frames + 1);
  Frames(1, 100, {&remote});
  EXPECT_EQ(remote.state().frames, frames + 2);
  // Without a rate every game frame sends one.
  Cvar_Set("sv_rate", "0");
  Frames(3, 100, {&remote});
  EXPECT_EQ(remote.state().frames, frames + 5);
}

TEST_F(Snapshots, TheEntityLogNamesAdditionsChangesAndRemovals) {
  game.on_spawn = [this](const char *) { Place({{6, 10, 10, false}}); };
  StartMap();
  Peer local(false);
  SignOn(&local);
  Frames(1, 100, {&local});
  Cvar_Set("sv_debug_entities", "2");
  testing::internal::CaptureStderr();
  Place({{7, 30, 30, false}});
  game.Edict(6)->e.s.model = 4;
  Frames(1, 100, {&local});
  game.Edict(7)->e.inuse = 0;
  Frames(1, 100, {&local});
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("SV entity add frame=3 ent=7 model=3 class=0 origin=(30.0 30.0 0.0) radius=0.0\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("SV entity change frame=3 ent=6 model=3->4 class=0->0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("SV entity summary frame=3 add=1 remove=0 change=1 to=2 from=2\n"), std::string::npos) << log;
  EXPECT_NE(log.find("SV entity remove frame=4 ent=7 model=3 class=0 origin=(30.0 30.0 0.0)\n"), std::string::npos)
      << log;
}

// A game without EntityVisible and EntityImportant gets the scan that reads
// each edict once; one that answers "not important" to every edict gets the
// general scan. Both keep the same entities by the same rules.
class SnapshotScan : public Snapshots, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    Snapshots::SetUp();
    if (GetParam()) game.important = [](uint32_t, edict_t *, int) { return false; };
  }
  void Show(int number, float x, float y, uint8_t player = 3) {
    edict_t *e = &game.Edict(number)->e;
    e->inuse = 1;
    e->s.model = 3;
    e->s.player = player;
    e->s.origin[0] = x;
    e->s.origin[1] = y;
  }
};

TEST_P(SnapshotScan, KeepsWhatTheRulesKeep) {
  game.num_edicts = 16;
  game.on_spawn = [this](const char *) {
    Show(2, 9000, 0);  // far, but a player's number
    Show(5, 1500, -1500);
    Show(6, 1500.5f, 0);
    Show(7, 0, -1500.5f);
    Show(8, -9000, 9000, 0);  // far, the viewer's own
    Show(9, 10, 10);
    game.Edict(9)->e.svflags = SVF_NOCLIENT;
    Show(10, 10, 10);
    game.Edict(10)->e.svflags = SVF_OWNER_ONLY;
    Show(11, 10, 10, 0);
    game.Edict(11)->e.svflags = SVF_OWNER_ONLY;
    Show(12, 10, 10);
    game.Edict(12)->e.inuse = 0;
    for (int n : {13, 14, 15}) {
      Show(n, 10, 10);
      game.Edict(n)->e.s.model = 0;
    }
    game.Edict(13)->e.s.sound = 5;
    game.Edict(14)->e.s.event = 2;
  };
  StartMap();
  Peer local(false);
  SignOn(&local);
  Frames(1, 100, {&local});
  EXPECT_EQ(numbers(local.state().entities), (std::set<int>{2, 5, 8, 11, 13, 14}));
}

TEST_P(SnapshotScan, RanksWhenMoreThanAFrameHoldsPass) {
  game.max_edicts = 2500;
  game.num_edicts = 2400;
  std::vector<placed_t> all;
  // The farthest lie at both ends of the numbers, so the first 2048 by
  // number are not the best; every tenth lies beyond the cull.
  for (int n = 10; n < 2400; n++)
    all.push_back({n, n % 10 ? 0.6f * static_cast<float>(1200 - n) : 5000.0f, 0, false});
  game.on_spawn = [&](const char *) { Place(all); };
  std::vector<placed_t> within;
  for (const placed_t &p : all)
    if (p.x < 1500) within.push_back(p);
  ASSERT_GT(within.size(), 2048u);
  StartMap();
  Peer local(false);
  SignOn(&local);
  Frames(1, 100, {&local});
  EXPECT_EQ(numbers(local.state().entities), best(within));
}

INSTANTIATE_TEST_SUITE_P(GameSays, SnapshotScan, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Important" : "Nothing"; });

// A copy's tag says it is the state the pass first saw, or that state with
// the viewer's mark added; any other copy gets none.
TEST_F(Snapshots, ACopyIsTaggedOnlyAsThePassSawItOrWithTheMarkAdded) {
  StartMap();
  entity_state_t seen{};
  seen.model = 3;
  seen.origin[0] = 40;
  entity_state_t marked_seen = seen;
  marked_seen.renderfx = 1;
  struct case_t {
    const char *what;
    entity_state_t state;  // the edict's, as the pass first sees it
    uint8_t renderfx;      // the copy's, as the game left it
    int32_t frame;         // the copy's
    bool marked;           // the viewer's mark is to be added
    int tag;               // 0 none, 1 the pass's, 2 the pass's marked
  } cases[] = {
      {"as seen", seen, 0, 0, false, 1},
      {"marked", seen, 0, 0, true, 2},
      {"the game's own mark", marked_seen, 1, 0, true, 1},
      {"the game's own mark, not the viewer's", marked_seen, 1, 0, false, 1},
      {"marked by the game", seen, 1, 0, false, 0},
      {"another field", seen, 0, 5, false, 0},
      {"marked, another field", seen, 0, 5, true, 0},
      {"the game's mark taken off", marked_seen, 0, 0, true, 0},
  };
  for (const case_t &c : cases) {
    uint32_t pass = SV_BeginEntityPass();
    ASSERT_NE(pass, 0u) << c.what;
    const entity_state_t *state = SV_PassState(9, &c.state);
    ASSERT_NE(state, nullptr) << c.what;
    EXPECT_EQ(state->number, 9) << c.what;
    entity_state_t copy = *state;
    copy.renderfx = c.renderfx;
    copy.frame = c.frame;
    uint32_t tag = SV_TagCopy(pass, state, &copy, c.marked);
    EXPECT_EQ(tag, c.tag == 0 ? 0 : c.tag == 1 ? pass : pass | SV_TAG_MARKED) << c.what;
  }
}

// The copy is held against the pass's state as a whole: a change the game
// made to any one byte of it, the last ones too, makes it a state of its own.
TEST_F(Snapshots, ACopyChangedInAnyByteIsNotThePasssState) {
  StartMap();
  entity_state_t seen{};
  seen.model = 3;
  uint32_t pass = SV_BeginEntityPass();
  const entity_state_t *state = SV_PassState(9, &seen);
  ASSERT_NE(state, nullptr);
  for (size_t at = 0; at < sizeof(entity_state_t); at++) {
    entity_state_t copy = *state;
    reinterpret_cast<uint8_t *>(&copy)[at] ^= 0x40;
    EXPECT_EQ(SV_TagCopy(pass, state, &copy, false), 0u) << "byte " << at;
    EXPECT_EQ(SV_TagCopy(pass, state, &copy, true), 0u) << "byte " << at << ", marked";
  }
}

// A delta's bytes are shared only between players whose base and new state
// are the same: every other pair is encoded afresh.
TEST_F(Snapshots, SharedEntityDeltasAreTheBytesEachPairWouldGive) {
  StartMap();
  entity_state_t a{}, b{}, c{};
  a.number = b.number = c.number = 9;
  a.model = b.model = c.model = 3;
  b.origin[0] = 40;
  c.origin[0] = 40;
  c.frame = 7;
  entity_state_t other = b;
  other.number = 10;
  struct call_t {
    const entity_state_t *from, *to;
    bool always;
  } calls[] = {{&a, &b, false}, {&a, &b, false}, {&c, &b, false}, {&a, &b, false}, {&a, &b, true},
               {&b, &b, false}, {&b, &b, true},  {&a, &c, false}, {nullptr, &c, true}, {&a, &other, false},
               {&a, &b, false}};
  for (size_t i = 0; i < sizeof(calls) / sizeof(calls[0]); i++) {
    uint8_t shared_bytes[256], plain_bytes[256];
    sizebuf_t shared, plain;
    SZ_Init(&shared, shared_bytes, sizeof(shared_bytes));
    SZ_Init(&plain, plain_bytes, sizeof(plain_bytes));
    bool wrote = SV_WriteEntityDelta(&shared, calls[i].from, calls[i].to, calls[i].always);
    EXPECT_EQ(wrote, MSG_WriteDeltaEntity(&plain, calls[i].from, calls[i].to, calls[i].always)) << i;
    ASSERT_EQ(shared.cursize, plain.cursize) << i;
    EXPECT_EQ(memcmp(shared_bytes, plain_bytes, plain.cursize), 0) << i;
  }
}

}  // namespace
}  // namespace sv_test
