// The map download against a host of our own on 127.0.0.1: bursts of
// "mapdata" pieces through a link that loses or damages some, the CRC
// check, the progress reports and "mapready", the host's claims the client
// refuses (sizes, paths, strangers, endless stalls and damage, trickles),
// and what the player is told when it gives up.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "support/test_support.h"
#include "tests/client/cl_test_client.h"
#include "tests/common/net/net_test_socket.h"

namespace {

using gvn_test::Message;

// The host side of the transfer: answers each "getmap" with one burst of
// pieces, each of which the link may drop or change.
class MapHost {
 public:
  MapHost(gvn_test::FakeServer &server, std::string bytes) : server_(server), bytes_(std::move(bytes)) {
    crc_ = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(bytes_.data()), bytes_.size()));
  }
  // Return false to drop a piece; the piece may be changed in place.
  std::function<bool(uint32_t offset, std::string &piece)> link = [](uint32_t, std::string &) { return true; };
  uint32_t stated_size = 0;  // 0: the real size
  bool refuse = false;       // answer with the all-zero header
  std::string info;          // the body it answers "info" with; empty: none
  int requests = 0;

  void Pump() {
    server_.Pump();
    const auto &texts = server_.out_of_band();
    for (; seen_ < texts.size(); seen_++) {
      if (texts[seen_] == "info" && !info.empty()) {
        std::string reply = "info\n" + info;
        Netchan_OutOfBand(NET_SOURCE_SERVER, static_cast<uint32_t>(reply.size()), reply.data(),
                          server_.channel().remote);
      }
      int protocol;
      unsigned offset;
      if (sscanf(texts[seen_].c_str(), "getmap %d %u", &protocol, &offset) != 2 || protocol != PROTOCOL_VERSION)
        continue;
      requests++;
      Burst(offset);
    }
  }
  void Send(uint32_t size, uint32_t crc, uint32_t offset, const std::string &piece, const netadr_t *to = nullptr) {
    std::string datagram = "mapdata\n";
    auto u32 = [&](uint32_t v) { datagram.append(reinterpret_cast<const char *>(&v), 4); };
    u32(size);
    u32(crc);
    u32(offset);
    uint16_t length = static_cast<uint16_t>(piece.size());
    datagram.append(reinterpret_cast<const char *>(&length), 2);
    datagram += piece;
    Netchan_OutOfBand(NET_SOURCE_SERVER, static_cast<uint32_t>(datagram.size()), datagram.data(),
                      to ? *to : server_.channel().remote);
  }
  uint32_t crc() const { return crc_; }
  const std::string &bytes() const { return bytes_; }

 private:
  void Burst(uint32_t offset) {
    if (refuse) return Send(0, 0, 0, "");
    uint32_t size = static_cast<uint32_t>(bytes_.size());
    uint32_t end = std::min<uint32_t>(size, offset + 38400);
    for (uint32_t at = offset; at < end; at += 1200) {
      std::string piece = bytes_.substr(at, std::min<uint32_t>(1200, end - at));
      if (link(at, piece)) Send(stated_size ? stated_size : size, crc_, at, piece);
    }
  }
  gvn_test::FakeServer &server_;
  std::string bytes_;
  uint32_t crc_;
  size_t seen_ = 0;
};

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    gvn_test::StartClient();
    ASSERT_TRUE(FS_SetHomeDirectory(home_.path().c_str()));
    FS_AddUserMapsDirectory();
    server_ = std::make_unique<gvn_test::FakeServer>();
    CL_Connect(server_->address().c_str(), server_->port());
    ASSERT_TRUE(server_->AcceptConnect());
    ASSERT_TRUE(gvn_test::RunFrames(200, 1, [] { return cls.state == CLS_CONNECTED; }));
  }
  void TearDown() override {
    CL_Disconnect("test over", false);
    Cvar_Set("cl_download_max_mb", "128");
  }
  void Lobby(const char *map) {
    Message m;
    m.Byte(svc_lobby_setup).String(map).String("Lossy").Byte(2).Byte(0).Byte(255).Long(1);
    server_->Send(m);
  }
  // Client frames of 16 ms until done, the host answering, the channel kept
  // alive.
  bool Run(MapHost &host, const std::function<bool()> &done, int frames = 3000) {
    for (int i = 0; i < frames; i++) {
      host.Pump();
      if (done()) return true;
      CL_FramePrepare(16);
      if (i % 10 == 0) {
        Message nop;
        nop.Byte(svc_nop);
        server_->Send(nop);
      }
    }
    return done();
  }
  // Runs until a download started and then ended.
  bool RunUntilGivenUp(MapHost &host, int frames) {
    bool started = false;
    return Run(
        host,
        [&] {
          started = started || CL_MapTransferActive();
          return started && !CL_MapTransferActive();
        },
        frames);
  }
  bool HasCommand(const std::string &prefix) {
    for (const std::string &c : server_->commands())
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::string MapOnDisk(const char *name) {
    std::string bytes;
    gvn_test::ReadFile(home_ / (std::string("Maps/Download/") + name), &bytes);
    return bytes;
  }
  gvn_test::TempDir home_;
  std::unique_ptr<gvn_test::FakeServer> server_;
};

TEST_F(Download, ThroughALossyLinkTheMapArrivesWhole) {
  MapHost host(*server_, gvn_test::RandomBytes(100000, 7));
  // The link loses piece 5 of the first burst once, and cuts one burst
  // short at its end.
  int lost = 0;
  host.link = [&](uint32_t offset, std::string &) {
    if (offset == 5 * 1200 && lost == 0) return lost++, false;
    if (offset == 70800 && lost == 1) return lost++, false;
    return true;
  };
  testing::internal::CaptureStderr();
  Lobby("Maps\\Download\\Lossy.w3x");
  char ready[128];
  snprintf(ready, sizeof(ready), "mapready %08x \"Maps\\Download\\Lossy.w3x\"", host.crc());
  bool done = Run(host, [&] { return HasCommand(ready); });
  std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(done) << log;
  EXPECT_EQ(lost, 2);
  EXPECT_EQ(MapOnDisk("Lossy.w3x"), host.bytes());
  EXPECT_NE(log.find("CL_MapTransfer: downloading Maps\\Download\\Lossy.w3x from the host\n"), std::string::npos);
  EXPECT_NE(log.find("CL_MapTransfer: received Maps\\Download\\Lossy.w3x (100000 bytes"), std::string::npos);
  EXPECT_TRUE(HasCommand("mapprogress 10"));
  EXPECT_TRUE(HasCommand("mapprogress 100"));
  EXPECT_GE(host.requests, 4) << "the bursts, and a request again after each loss";
  EXPECT_FALSE(gvn_test::Exists(home_ / "Maps/Download/Lossy.w3x.part"));
  EXPECT_FALSE(CL_MapTransferActive());
  // The map is now there: the next lobby message confirms it at once.
  int requests = host.requests;
  CL_MapTransferReset();
  Lobby("Maps\\Download\\Lossy.w3x");
  Run(host, [] { return false; }, 20);
  EXPECT_EQ(host.requests, requests);
}

TEST_F(Download, ADamagedTransferStartsAgainFromTheStart) {
  MapHost host(*server_, gvn_test::RandomBytes(5000, 3));
  int flipped = 0;
  host.link = [&](uint32_t offset, std::string &piece) {
    if (offset == 2400 && flipped++ == 0) piece[7] ^= 0x40;
    return true;
  };
  testing::internal::CaptureStderr();
  Lobby("Maps\\Download\\Flip.w3x");
  bool done = Run(host, [&] { return HasCommand("mapready"); });
  std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(done) << log;
  EXPECT_NE(log.find("arrived damaged"), std::string::npos);
  EXPECT_EQ(MapOnDisk("Flip.w3x"), host.bytes());
}

TEST_F(Download, AHostThatAlwaysDamagesItIsGivenUp) {
  MapHost host(*server_, gvn_test::RandomBytes(3000, 4));
  host.link = [](uint32_t offset, std::string &piece) {
    if (offset == 0) piece[0] ^= 1;
    return true;
  };
  testing::internal::CaptureStderr();
  Lobby("Maps\\Download\\Bad.w3x");
  RunUntilGivenUp(host, 400);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("arrived damaged 3 times; giving up"), std::string::npos) << log;
  EXPECT_EQ(host.requests, 3);
  EXPECT_FALSE(gvn_test::Exists(home_ / "Maps/Download/Bad.w3x"));
  EXPECT_FALSE(gvn_test::Exists(home_ / "Maps/Download/Bad.w3x.part"));
}

TEST_F(Download, AHostThatStopsSendingIsGivenUp) {
  MapHost host(*server_, gvn_test::RandomBytes(3000, 5));
  host.link = [](uint32_t, std::string &) { return false; };
  testing::internal::CaptureStderr();
  Lobby("Maps\\Download\\Silent.w3x");
  Run(host, [] { return false; }, 800);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("CL_MapTransfer: the host stopped sending Maps\\Download\\Silent.w3x; giving up\n"),
            std::string::npos);
  EXPECT_EQ(host.requests, 40);
  EXPECT_FALSE(CL_MapTransferActive());
}

TEST_F(Download, SizesBeyondTheCapAndZeroAreRefused) {
  Cvar_Set("cl_download_max_mb", "1");
  MapHost host(*server_, gvn_test::RandomBytes(2000, 6));
  host.stated_size = 2 * 1024 * 1024;
  testing::internal::CaptureStderr();
  Lobby("Maps\\Download\\Huge.w3x");
  RunUntilGivenUp(host, 200);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("CL_MapTransfer: the host states 2097152 bytes for Maps\\Download\\Huge.w3x, more than any map "
                     "(1048576); refused\n"),
            std::string::npos)
      << log;
  EXPECT_FALSE(gvn_test::Exists(home_ / "Maps/Download/Huge.w3x.part"));

  // The refusal header: every field 0.
  CL_MapTransferStart("Maps\\Download\\Zero.w3x");
  testing::internal::CaptureStderr();
  host.Send(0, 0, 0, "");
  for (int i = 0; i < 20 && CL_MapTransferActive(); i++) CL_FramePrepare(1);
  log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("CL_MapTransfer: the host cannot send Maps\\Download\\Zero.w3x\n"), std::string::npos);
  EXPECT_FALSE(CL_MapTransferActive());
}

TEST_F(Download, UnsafePathsAreRefusedBeforeAnythingIsOpened) {
  MapHost host(*server_, "x");
  for (const char *map : {"Maps\\..\\..\\evil.w3x", "/etc/evil.w3x", "Maps\\Download\\\\x.w3x", "Maps\\notes.txt",
                          "Scripts\\Other.w3x"}) {
    testing::internal::CaptureStderr();
    CL_MapTransferReset();
    Lobby(map);
    Run(host, [] { return false; }, 5);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("CL_MapTransfer: refusing to download a map with an unsafe path"), std::string::npos)
        << map << "\n"
        << log;
    EXPECT_FALSE(CL_MapTransferActive()) << map;
  }
  EXPECT_EQ(host.requests, 0);
}

TEST_F(Download, PiecesFromAStrangerOrOutOfPlaceAreDropped) {
  MapHost host(*server_, gvn_test::RandomBytes(2400, 8));
  host.link = [](uint32_t, std::string &) { return false; };  // the host itself is silent
  Lobby("Maps\\Download\\Stranger.w3x");
  Run(host, [&] { return host.requests >= 1; });
  // A stranger's socket sends the right bytes: they are not taken.
  gvn_test::TestSocket stranger;
  std::string datagram = std::string("\xff\xff\xff\xff", 4) + "mapdata\n";
  uint32_t fields[3] = {2400, host.crc(), 0};
  datagram.append(reinterpret_cast<const char *>(fields), 12);
  uint16_t length = 1200;
  datagram.append(reinterpret_cast<const char *>(&length), 2);
  datagram += host.bytes().substr(0, 1200);
  stranger.SendTo(NET_SocketPort(NET_SOURCE_CLIENT), std::vector<uint8_t>(datagram.begin(), datagram.end()));
  // Out-of-place pieces from the host: past the end, a wrong offset, a
  // length over 1200.
  host.Send(2400, host.crc(), 1200, host.bytes().substr(1200, 1200));
  host.Send(2400, host.crc(), 2000, host.bytes().substr(0, 1200));
  host.Send(2400, host.crc(), 0, std::string(1300, 'x'));
  for (int i = 0; i < 5; i++) CL_FramePrepare(1);
  EXPECT_FALSE(gvn_test::Exists(home_ / "Maps/Download/Stranger.w3x.part"));
  EXPECT_TRUE(CL_MapTransferActive());
}

// A hostile host's lobby setups: outside a lobby they fetch nothing, a lobby
// fetches only its own map, one at a time, and all downloads together stay
// within the folder's bound.
TEST_F(Download, LobbySetupsFetchOnlyTheLobbysMapInALobby) {
  MapHost host(*server_, gvn_test::RandomBytes(2000, 12));
  host.link = [](uint32_t, std::string &) { return false; };  // it never ends
  struct Case {
    const char *name;
    std::function<void()> state;
  } outside[] = {
      {"signed on to a game", [] { snprintf(cl.configstrings[CS_MAP], CONFIGSTRING_SIZE, "Maps\\Game.w3x"); }},
      {"loading", [] { cl.playerstate.client_ui_state = 1; }},
      {"in the game", [] { cls.state = CLS_ACTIVE; }},
  };
  for (const Case &c : outside) {
    SCOPED_TRACE(c.name);
    c.state();
    testing::internal::CaptureStderr();
    Lobby("Maps\\Download\\Outside.w3x");
    Run(host, [] { return false; }, 5);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("CL_MapTransfer: not in a lobby; not fetching Maps\\Download\\Outside.w3x\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(CL_MapTransferActive());
    cl.configstrings[CS_MAP][0] = 0;
    cl.playerstate.client_ui_state = 0;
    cls.state = CLS_CONNECTED;
  }
  EXPECT_EQ(host.requests, 0);

  // In the lobby: the first map only, however many others are named.
  testing::internal::CaptureStderr();
  for (int i = 0; i < 60; i++) Lobby(("Maps\\Download\\Other" + std::to_string(i) + ".w3x").c_str());
  Run(host, [] { return false; }, 20);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("CL_MapTransfer: this lobby's map is Maps\\Download\\Other0.w3x; not fetching "
                     "Maps\\Download\\Other1.w3x\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("downloading Maps\\Download\\Other1.w3x"), std::string::npos);
  EXPECT_TRUE(CL_MapTransferActive());
}

TEST_F(Download, DownloadsStayWithinTheFoldersBound) {
  Cvar_Set("cl_download_folder_mb", "1");
  ASSERT_TRUE(gvn_test::WriteFile(home_ / "Maps/Download/Held.w3x", std::string(700000, 'x')));
  MapHost host(*server_, gvn_test::RandomBytes(400000, 13));
  testing::internal::CaptureStderr();
  Lobby("Maps\\Download\\Big.w3x");
  RunUntilGivenUp(host, 200);
  std::string log = testing::internal::GetCapturedStderr();
  Cvar_Set("cl_download_folder_mb", "1024");
  EXPECT_NE(log.find("CL_MapTransfer: the download folder holds 700000 bytes; Maps\\Download\\Big.w3x (400000 "
                     "bytes) would pass its bound of 1 MB (cl_download_folder_mb)\n"),
            std::string::npos)
      << log;
  EXPECT_FALSE(gvn_test::Exists(home_ / "Maps/Download/Big.w3x"));
  EXPECT_FALSE(gvn_test::Exists(home_ / "Maps/Download/Big.w3x.part"));
}

// A host that sends, but only a trickle, is given up by the least rate (16
// KB a second over each 10 s) instead of holding the download for ever;
// one that keeps above it is not.
TEST_F(Download, AHostThatTricklesIsGivenUpByTheLeastRate) {
  struct Case {
    const char *name;
    uint32_t size, piece, every_ms;  // the host sends a piece of this many bytes at most this often
    bool given_up;
  } cases[] = {
      {"one byte every 5 s", 200000, 1, 5000, true},
      {"1200 bytes a second", 200000, 1200, 1000, true},
      {"24 KB a second", 300000, 1200, 50, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CL_MapTransferReset();
    MapHost host(*server_, gvn_test::RandomBytes(c.size, 14));
    std::string map = std::string("Maps\\Download\\Trickle") + std::to_string(c.piece) + ".w3x";
    uint32_t next_piece_at = 0, sent = 0;
    host.link = [](uint32_t, std::string &) { return false; };  // the host's bursts are its own, below
    host.Pump();  // the requests of the cases before
    int requests_before = host.requests;
    testing::internal::CaptureStderr();
    Lobby(map.c_str());
    bool started = false;
    uint32_t requests_at_end = 0;
    Run(host, [&] {
      started = started || CL_MapTransferActive();
      if (started && CL_MapTransferActive() && CL_RealTime() >= next_piece_at && sent < c.size) {
        uint32_t length = std::min(c.piece, c.size - sent);
        host.Send(c.size, host.crc(), sent, host.bytes().substr(sent, length));
        sent += length;
        next_piece_at = CL_RealTime() + c.every_ms;
      }
      requests_at_end = static_cast<uint32_t>(host.requests - requests_before);
      return started && !CL_MapTransferActive();
    }, 4000);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(CL_MapTransferActive()) << log;
    if (c.given_up) {
      EXPECT_NE(log.find("less than 16384 a second; giving up"), std::string::npos) << log;
      EXPECT_STREQ(Cvar_String("cl_download_error", ""),
                   "The map download was too slow. The host sent less than 16 KB a second. Leave the lobby and join "
                   "it again to try once more.");
      EXPECT_LT(requests_at_end, 50u) << "given up within its first ten seconds";
    } else {
      EXPECT_NE(log.find("CL_MapTransfer: received " + map), std::string::npos) << log;
      EXPECT_STREQ(Cvar_String("cl_download_error", "x"), "");
    }
  }
}

// Every way a lobby download gives up leaves, for the player's screen, why
// and what to do next; it stays there (later setups of the lobby do not
// start the download again behind it) until the player leaves the lobby.
TEST_F(Download, AFailedLobbyDownloadSaysWhyAndWhatToDoUntilThePlayerLeaves) {
  struct Case {
    const char *name;
    std::function<void(MapHost &)> host;
    const char *error;  // the start of cl_download_error
    const char *next;   // a part of it
  } cases[] = {
      {"the host cannot send it", [](MapHost &h) { h.refuse = true; }, "The host cannot send this map. ",
       "then join again"},
      {"larger than the cap", [](MapHost &h) { h.stated_size = 2 * 1024 * 1024; }, "The host cannot send this map. ",
       "It is 2 MB, more than cl_download_max_mb (1) allows: raise it, then join again."},
      {"the host stops sending", [](MapHost &h) { h.link = [](uint32_t, std::string &) { return false; }; },
       "The map download stalled. ", "The host stopped sending it. Leave the lobby and join it again"},
      {"always damaged",
       [](MapHost &h) {
         h.link = [](uint32_t offset, std::string &piece) {
           if (offset == 0) piece[0] ^= 1;
           return true;
         };
       },
       "The map could not be downloaded intact. ", "It arrived damaged three times."},
      {"the folder is full", [](MapHost &) { Cvar_Set("cl_download_folder_mb", "0"); },
       "The download folder is full (cl_download_folder_mb). ", "raise cl_download_folder_mb, then join again."},
      {"the map cannot be written",
       [&](MapHost &) { ASSERT_TRUE(gvn_test::WriteFile(home_ / "Maps/Download", "a file, not a folder")); },
       "The downloaded map could not be saved. ", "Check that the Maps folder of your user folder can be written"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CL_MapTransferReset();
    Cvar_Set("cl_download_max_mb", "1");
    MapHost host(*server_, gvn_test::RandomBytes(3000, 15));
    c.host(host);
    testing::internal::CaptureStderr();
    Lobby("Maps\\Download\\Failing.w3x");
    RunUntilGivenUp(host, 1000);
    std::string log = testing::internal::GetCapturedStderr();
    Cvar_Set("cl_download_folder_mb", "1024");
    remove((home_ / "Maps/Download").c_str());
    std::string error = Cvar_String("cl_download_error", "");
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error << "\n" << log;
    EXPECT_NE(error.find(c.next), std::string::npos) << error;
    EXPECT_EQ(cls.state, CLS_CONNECTED) << "still in the lobby";
    int requests = host.requests;
    Lobby("Maps\\Download\\Failing.w3x");
    Run(host, [] { return false; }, 30);
    EXPECT_EQ(host.requests, requests) << "not started again behind the player's back";
    EXPECT_EQ(std::string(Cvar_String("cl_download_error", "")), error);
  }
  CL_Disconnect("the player left", false);
  EXPECT_STREQ(Cvar_String("cl_download_error", "x"), "");
}

// A rejoin into a game whose map this player lacks: the sign-on waits for
// the download.
class RejoinDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    gvn_test::StartClient();
    ASSERT_TRUE(FS_SetHomeDirectory(home_.path().c_str()));
    FS_AddUserMapsDirectory();
  }
  void TearDown() override {
    CL_Disconnect("test over", false);
    CL_RejoinSelect(nullptr);
    Cvar_Set("cl_download_max_mb", "128");
  }
  // Connects with a record for the map and runs until the connection is
  // accepted.
  void Rejoin(gvn_test::FakeServer &server, const char *map) {
    rejoin_record_t record{};
    snprintf(record.game, sizeof(record.game), "00000000000000aa");
    snprintf(record.token, sizeof(record.token), "00000000000000bb");
    snprintf(record.host, sizeof(record.host), "%s", server.address().c_str());
    snprintf(record.name, sizeof(record.name), "Back");
    snprintf(record.map, sizeof(record.map), "%s", map);
    ASSERT_TRUE(CL_ConnectRejoin(server.address().c_str(), server.port(), &record));
    ASSERT_TRUE(server.AcceptConnect());
    EXPECT_NE(server.out_of_band().back().find("\\rejoin\\00000000000000bb"), std::string::npos);
  }
  // The host's "info" body for a game on a map; the record's game by default.
  static std::string GameInfo(const char *map, const char *game = "00000000000000aa") {
    std::string value = map;  // as the host writes it: '/' for '\\'
    for (char &c : value)
      if (c == '\\') c = '/';
    return "\\hostname\\Host\\mapname\\" + value + "\\players\\1\\game\\" + game;
  }
  // Client frames of 16 ms, the host answering and keeping the channel
  // alive, until the connection ends; `each` runs before every frame.
  static void RunUntilDisconnected(gvn_test::FakeServer &server, MapHost &host,
                                   const std::function<void()> &each = nullptr) {
    for (int i = 0; i < 1000 && cls.state != CLS_DISCONNECTED; i++) {
      host.Pump();
      if (each) each();
      CL_FramePrepare(16);
      if (i % 10 == 0) {
        Message nop;
        nop.Byte(svc_nop);
        server.Send(nop);
      }
    }
  }
  static bool Sent(gvn_test::FakeServer &server, const char *command) {
    for (const std::string &c : server.commands())
      if (c.rfind(command, 0) == 0) return true;
    return false;
  }
  gvn_test::TempDir home_;
};

TEST_F(RejoinDownload, ARejoinOnAMissingMapDownloadsItBeforeSigningOn) {
  gvn_test::FakeServer server;
  testing::internal::CaptureStderr();
  Rejoin(server, "Maps\\Download\\Gone.w3x");
  MapHost host(server, gvn_test::RandomBytes(4000, 9));
  host.info = GameInfo("Maps\\Download\\Gone.w3x");
  for (int i = 0; i < 500 && !Sent(server, "new"); i++) {
    host.Pump();
    CL_FramePrepare(16);
    EXPECT_FALSE(Sent(server, "new") && !Sent(server, "mapready")) << "the sign-on waits for the map";
  }
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("CL_Rejoin: Maps\\Download\\Gone.w3x is not here; downloading it from the host first\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(Sent(server, "mapready"));
  EXPECT_TRUE(Sent(server, "new"));
  std::string bytes;
  EXPECT_TRUE(gvn_test::ReadFile(home_ / "Maps/Download/Gone.w3x", &bytes));
  EXPECT_TRUE(bytes == host.bytes());
}

// Every way the download gives up ends the connection with a reason the
// menu shows, instead of a sign-on that waits for ever.
TEST_F(RejoinDownload, EveryDownloadThatGivesUpEndsTheConnectionWithAReason) {
  struct Case {
    const char *name;
    std::function<void(MapHost &)> host;
    const char *reason;
  } cases[] = {
      {"the map cannot be written",
       [&](MapHost &) { ASSERT_TRUE(gvn_test::WriteFile(home_ / "Maps/Download", "a file, not a folder")); },
       "The downloaded map could not be saved."},
      {"the host cannot send it", [](MapHost &h) { h.refuse = true; }, "The host cannot send this map."},
      {"larger than the cap", [](MapHost &h) { h.stated_size = 2 * 1024 * 1024; }, "The host cannot send this map."},
      {"the host stops sending", [](MapHost &h) { h.link = [](uint32_t, std::string &) { return false; }; },
       "The map download stalled."},
      {"always damaged",
       [](MapHost &h) {
         h.link = [](uint32_t offset, std::string &piece) {
           if (offset == 0) piece[0] ^= 1;
           return true;
         };
       },
       "The map could not be downloaded intact."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    remove((home_ / "Maps/Download").c_str());
    Cvar_Set("cl_download_max_mb", "1");
    gvn_test::FakeServer server;
    testing::internal::CaptureStderr();
    Rejoin(server, "Maps\\Download\\Lost.w3x");
    MapHost host(server, gvn_test::RandomBytes(3000, 10));
    host.info = GameInfo("Maps\\Download\\Lost.w3x");
    c.host(host);
    RunUntilDisconnected(server, host);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cls.state, CLS_DISCONNECTED) << log;
    EXPECT_STREQ(Cvar_String("cl_disconnect_reason", ""), c.reason) << log;
    server.Pump();
    EXPECT_FALSE(Sent(server, "new"));
    EXPECT_TRUE(Sent(server, "disconnect")) << "the host learns the seat is free again";
    EXPECT_FALSE(gvn_test::Exists(home_ / "Maps/Download/Lost.w3x"));
    EXPECT_FALSE(gvn_test::Exists(home_ / "Maps/Download/Lost.w3x.part"));
  }
}

// "getmap" names no map: only the record's game on the record's map is
// downloaded, and bytes the game's checksum does not name are not kept.
TEST_F(RejoinDownload, OnlyTheGamesOwnMapIsKeptUnderTheRecordsName) {
  struct Case {
    const char *name;
    std::string info;        // the host's answer to "info"; empty: silent
    const char *checksum;    // CS_MAP_CHECKSUM after the sign-on; null: the map's own
    const char *reason;
    bool kept;  // the download stays among the user's maps
  } cases[] = {
      {"the host plays another map", GameInfo("Maps\\Other.w3x"), nullptr,
       "The host no longer plays the game you left.", false},
      {"the host plays another game", GameInfo("Maps\\Download\\Kept.w3x", "00000000000000cc"), nullptr,
       "The host no longer plays the game you left.", false},
      {"the host does not answer", "", nullptr, "The host does not say which map it plays.", false},
      {"the bytes are another map's", GameInfo("Maps\\Download\\Kept.w3x"), "12345",
       "The host sent another map than its game's.", false},
      // Random bytes are no map: the rejoin gets as far as reading it.
      {"the game's own map", GameInfo("maps\\download\\KEPT.w3x"), nullptr,
       "The map Maps\\Download\\Kept.w3x could not be loaded.", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gvn_test::FakeServer server;
    testing::internal::CaptureStderr();
    Rejoin(server, "Maps\\Download\\Kept.w3x");
    MapHost host(server, gvn_test::RandomBytes(3000, 11));
    host.info = c.info;
    bool signed_on = false;
    RunUntilDisconnected(server, host, [&] {
      if (signed_on || !Sent(server, "new")) return;
      signed_on = true;
      Message m;
      char crc[16];
      snprintf(crc, sizeof(crc), "%u", host.crc());
      m.Byte(svc_configstring).Short(CS_MAP_CHECKSUM).String(c.checksum ? c.checksum : crc);
      gvn_test::WriteSignOn(m, "Maps\\Download\\Kept.w3x");
      server.Send(m);
    });
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cls.state, CLS_DISCONNECTED) << log;
    EXPECT_STREQ(Cvar_String("cl_disconnect_reason", ""), c.reason) << log;
    EXPECT_EQ(gvn_test::Exists(home_ / "Maps/Download/Kept.w3x"), c.kept);
    if (c.info.find("Other") != std::string::npos) {
      EXPECT_EQ(host.requests, 0) << "nothing was asked for";
    }
    remove((home_ / "Maps/Download/Kept.w3x").c_str());
  }
}

}  // namespace
