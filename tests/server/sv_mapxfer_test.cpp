// Map transfer: bursts of "mapdata" pieces read back byte for byte, who is
// served and how often, maps that cannot be served, "mapready", and whole
// downloads by lanpeer's client rules through links that lose a piece or
// change a byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>

#include "server/sv_lobby_fixture.h"

namespace sv_test {
namespace {

struct piece_t {
  uint32_t size, crc, offset, length;
  std::string data;
};

uint32_t u32_at(const std::string &bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return v;
}

std::vector<piece_t> Pieces(const std::vector<std::string> &datagrams) {
  std::vector<piece_t> pieces;
  for (const std::string &d : datagrams) {
    EXPECT_GE(d.size(), MAPDATA_HEADER);
    EXPECT_EQ(d.compare(0, 8, "mapdata\n"), 0);
    uint32_t length = static_cast<uint8_t>(d[20]) | static_cast<uint32_t>(static_cast<uint8_t>(d[21])) << 8;
    EXPECT_EQ(d.size(), MAPDATA_HEADER + length);
    pieces.push_back({u32_at(d, 8), u32_at(d, 12), u32_at(d, 16), length, d.substr(MAPDATA_HEADER)});
  }
  return pieces;
}

uint32_t Crc(const std::string &bytes) {
  return static_cast<uint32_t>(
      crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
}

double test_clock;
double TestClock() { return test_clock; }

class MapTransfer : public LobbyTest {
 protected:
  void SetUp() override {
    LobbyTest::SetUp();
    SV_MapTransferForgetBudgets();
  }
  void TearDown() override {
    Cvar_Set("sv_mapxfer_client_rate", "");
    Cvar_Set("sv_mapxfer_total_rate", "");
    LobbyTest::TearDown();
  }
  // A UDP player in the lobby, with the host's setup read.
  void JoinPeer(Peer *peer, uint32_t attempt = 1) {
    peer->Connect(attempt);
    Frames(1, 0, {peer});
    ASSERT_TRUE(peer->state().connected);
    peer->Command("new");
    Frames(1, 0, {peer});
    ASSERT_GE(peer->state().lobby.setups, 1u);
  }
  void GetMap(Peer *peer, uint32_t offset) {
    Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, peer->state().server, "getmap %d %u", PROTOCOL_VERSION, offset);
  }
};

TEST_F(MapTransfer, ABurstIsPiecesOfAt1200BytesInOrder) {
  Begin();
  Peer peer(true);
  JoinPeer(&peer);
  uint32_t size = static_cast<uint32_t>(map_bytes_.size());
  struct case_t {
    uint32_t offset, pieces, last;
  } cases[] = {{0, 32, 1200}, {size - (19 * 1200 + 400), 20, 400}, {size - 1, 1, 1}, {size, 0, 0}, {size + 9, 0, 0}};
  for (const case_t &c : cases) {
    SCOPED_TRACE(c.offset);
    peer.state().mapdata.clear();
    GetMap(&peer, c.offset);
    Frames(1, 300, {&peer});
    std::vector<piece_t> pieces = Pieces(peer.state().mapdata);
    ASSERT_EQ(pieces.size(), c.pieces);
    uint32_t at = c.offset;
    for (size_t i = 0; i < pieces.size(); i++) {
      EXPECT_EQ(pieces[i].size, size);
      EXPECT_EQ(pieces[i].crc, Crc(map_bytes_));
      EXPECT_EQ(pieces[i].offset, at);
      EXPECT_EQ(pieces[i].length, i + 1 == pieces.size() ? c.last : 1200u);
      EXPECT_EQ(pieces[i].data, map_bytes_.substr(at, pieces[i].length));
      at += pieces[i].length;
    }
  }
}

// What is sent is paced by bytes: each player's budget, and the server's
// for everyone. A request the budgets cannot pay for waits for a later
// frame; only members are served.
TEST_F(MapTransfer, OnlyMembersAreServedAndBurstsWaitForTheirBudget) {
  Cvar_Set("sv_mapxfer_client_rate", "384000");  // ten bursts a second
  Cvar_Set("sv_mapxfer_total_rate", "100000000");
  Begin();
  Peer peer(true);
  GetMap(&peer, 0);  // not a member yet
  Frames(1, 300, {&peer});
  EXPECT_TRUE(peer.state().mapdata.empty());
  JoinPeer(&peer);
  auto bursts = [&] {
    size_t pieces = peer.state().mapdata.size();
    peer.state().mapdata.clear();
    return pieces / 32;
  };
  // A full budget holds two bursts; the third request waits 100 ms.
  for (uint32_t offset : {0u, 38400u}) {
    GetMap(&peer, offset);
    Frames(1, 0, {&peer});
  }
  EXPECT_EQ(bursts(), 2u);
  GetMap(&peer, 0);
  Frames(1, 0, {&peer});
  EXPECT_EQ(bursts(), 0u);
  EXPECT_EQ(SV_MapTransferDue(), 100u);
  Frames(1, 99, {&peer});
  EXPECT_EQ(bursts(), 0u);
  Frames(1, 1, {&peer});
  ASSERT_EQ(peer.state().mapdata.size(), 32u);
  EXPECT_EQ(Pieces(peer.state().mapdata)[0].offset, 0u);
  bursts();
  EXPECT_EQ(SV_MapTransferDue(), UINT32_MAX);
  // Only the latest of the requests that wait is served.
  GetMap(&peer, 0);
  GetMap(&peer, 38400);
  Frames(1, 0, {&peer});
  EXPECT_EQ(bursts(), 0u);
  Frames(1, 100, {&peer});
  ASSERT_EQ(peer.state().mapdata.size(), 32u);
  EXPECT_EQ(Pieces(peer.state().mapdata)[0].offset, 38400u);
  bursts();

  // The server's budget is shared: another player's download leaves this
  // one waiting though its own budget is full.
  Cvar_Set("sv_mapxfer_client_rate", "100000000");
  Cvar_Set("sv_mapxfer_total_rate", "384000");
  SV_MapTransferForgetBudgets();
  for (uint16_t port : {40002, 40003}) {
    ASSERT_NE(Join(port, "Other"), nullptr);
    for (uint32_t offset : {0u, 38400u}) SV_MapTransferRequest(Address(port), offset);
  }
  GetMap(&peer, 0);
  Frames(1, 0, {&peer});
  EXPECT_EQ(bursts(), 0u);
  Frames(1, 99, {&peer});
  EXPECT_EQ(bursts(), 0u);
  Frames(1, 1, {&peer});
  EXPECT_EQ(bursts(), 1u);
}

// A rate set blank, to 0 or to no number paces at the default rate (a
// burst waits 13 ms), not at one byte a second.
TEST_F(MapTransfer, ARateThatIsNoPositiveNumberIsTheDefault) {
  Begin();
  Peer peer(true);
  JoinPeer(&peer);
  for (const char *rate : {"", "0", "-5", "fast"}) {
    SCOPED_TRACE(rate);
    Cvar_Set("sv_mapxfer_client_rate", rate);
    Cvar_Set("sv_mapxfer_total_rate", rate);
    SV_MapTransferForgetBudgets();
    for (uint32_t offset : {0u, 38400u, 0u}) GetMap(&peer, offset);
    Frames(1, 0, {&peer});
    EXPECT_EQ(SV_MapTransferDue(), 13u);
    Frames(1, 13, {&peer});
    EXPECT_EQ(peer.state().mapdata.size(), 3u * 32u);
    peer.state().mapdata.clear();
  }
}

TEST_F(MapTransfer, ADownloadThroughAFaultyLinkArrivesWholeAndTheHostKnows) {
  Begin();
  Peer peer(true);
  JoinPeer(&peer);
  client_t *record = SV_FindClientByAddr(peer.address());
  ASSERT_NE(record, nullptr);
  struct case_t {
    const char *name;
    uint32_t drop, flip, restarts;
  } cases[] = {{"a clean link", 0, 0, 0}, {"a lost piece", 5, 0, 0}, {"a changed byte", 0, 7, 1}};
  for (const case_t &c : cases) {
    SCOPED_TRACE(c.name);
    Frames(30, 100, {&peer});  // downloads by people are seconds apart: the host's reports of each are all heard
    record->map[0] = 0;
    record->download_percent = 0;
    lanpeer::peer_t &state = peer.state();
    state.clock = TestClock;
    state.download.drop_piece = c.drop;
    state.download.flip_piece = c.flip;
    std::string out = data_ / "downloaded.w3x";
    testing::internal::CaptureStderr();
    lanpeer::MapXferStart(&state, state.lobby.map, out);
    for (int i = 0; i < 400 && state.download.active; i++) {
      test_clock += 50;
      Frames(1, 50, {&peer});
      lanpeer::MapXferFrame(&state);
    }
    Frames(1, 0, {&peer});  // "mapready" reaches the host
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(state.download.complete) << log;
    std::string got;
    ASSERT_TRUE(gvn_test::ReadFile(out, &got));
    EXPECT_TRUE(got == map_bytes_);
    EXPECT_EQ(state.download.restarts, c.restarts);
    // Three bursts, each asked for once more after the host's 250 ms, and
    // the lost piece's burst asked for again from where it broke off.
    EXPECT_GE(state.download.requests, 3u + (c.drop ? 1u : 0u) + c.restarts * 3u);
    EXPECT_EQ(std::string(record->map), kMap);
    EXPECT_EQ(record->download_percent, 100u);
    EXPECT_NE(log.find("SV_MapTransfer: Tester is downloading the map: 30%"), std::string::npos) << log;
    EXPECT_NE(log.find("SV_MapTransfer: Tester has the map."), std::string::npos) << log;
  }
  // With the map the player no longer holds the start.
  EXPECT_TRUE(SV_LobbyMapsReady());
}

TEST_F(MapTransfer, AMapThatCannotBeServedIsRefusedWithTheEmptyHeader) {
  gvn_test::WriteFile(data_ / "Maps/Empty.w3x", "");
  int fd = open((data_ / "Maps/Huge.w3x").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 2147483648LL), 0);  // sparse: no disk is used
  close(fd);
  struct case_t {
    const char *map, *line;
  } cases[] = {{"Maps\\Missing.w3x", "cannot serve Maps\\Missing.w3x (0 bytes, at most 2147483647)"},
               {"Maps\\Empty.w3x", "cannot serve Maps\\Empty.w3x (0 bytes, at most 2147483647)"},
               {"Maps\\Huge.w3x", "cannot serve Maps\\Huge.w3x (2147483648 bytes, at most 2147483647)"}};
  Begin(cases[0].map);
  Peer peer(true);
  uint32_t attempt = 1;
  for (const case_t &c : cases) {
    SCOPED_TRACE(c.map);
    Begin(c.map);
    JoinPeer(&peer, attempt++);
    lanpeer::peer_t &state = peer.state();
    state.clock = nullptr;
    state.mapdata.clear();
    testing::internal::CaptureStderr();
    lanpeer::MapXferStart(&state, state.lobby.map, data_ / "never.w3x");
    Frames(1, 300, {&peer});
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(state.mapdata.size(), 1u);
    EXPECT_EQ(state.mapdata[0], std::string("mapdata\n") + std::string(14, '\0'));
    EXPECT_TRUE(state.download.refused);
    EXPECT_FALSE(state.download.active);
    EXPECT_NE(log.find("SV_MapTransfer: " + std::string(c.line)), std::string::npos) << log;
  }
}

TEST_F(MapTransfer, MapReadyChecksTheNameAndTheChecksum) {
  gvn_test::WriteFile(data_ / "Maps/My Lobby.w3x", map_bytes_);
  Begin("Maps\\My Lobby.w3x");
  client_t *alice = Join(40001, "Alice");
  ASSERT_NE(alice, nullptr);
  char crc[16], wrong[16];
  snprintf(crc, sizeof(crc), "%08x", Crc(map_bytes_));
  snprintf(wrong, sizeof(wrong), "%08x", Crc(map_bytes_) ^ 1);
  struct case_t {
    std::vector<const char *> argv;
    const char *line;
    bool has_map;
  } cases[] = {
      {{"mapready", wrong, "Maps\\My", "Lobby.w3x"}, "Alice has a different version of this map and cannot join", false},
      {{"mapready", crc, "Maps\\Other\x01.w3x"}, "a player has Maps Other.w3x, not the lobby map Maps\\My Lobby.w3x",
       false},
      {{"mapready", "zz", "maps\\my lobby.W3X"}, "Alice has a different version", false},
      {{"mapready", crc}, nullptr, false},
      {{"mapready", crc, "maps\\MY", "lobby.w3x"}, "Alice has the map.", true},  // names match without case
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(c.argv.size() > 2 ? c.argv[2] : "(none)");
    alice->map[0] = 0;
    testing::internal::CaptureStderr();
    SV_MapReady_f(alice, static_cast<int>(c.argv.size()), c.argv.data());
    std::string log = testing::internal::GetCapturedStderr();
    if (c.line) {
      EXPECT_NE(log.find(c.line), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("SV_MapTransfer: a"), std::string::npos) << log;
    }
    EXPECT_EQ(alice->map[0] != 0, c.has_map);
  }
}

}  // namespace
}  // namespace sv_test
