// Rejoin credentials and "rejoin.txt": what is kept (eight games, the
// newest first), what a line must look like to be read back, what from the
// host is cleaned, that the credentials only ever go to the host that gave
// them, that a record whose seat is gone is dropped, and that a record
// another running client plays is left to it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "support/test_support.h"
#include "tests/client/cl_test_client.h"
#include "tests/common/net/net_test_socket.h"

namespace {

using gvn_test::Message;

std::string Id(int n) {
  char text[17];
  snprintf(text, sizeof(text), "%016x", n);
  return text;
}

rejoin_record_t Record(int n, const char *host = "127.0.0.1:27910") {
  rejoin_record_t r{};
  snprintf(r.game, sizeof(r.game), "%s", Id(n).c_str());
  snprintf(r.token, sizeof(r.token), "%s", Id(1000 + n).c_str());
  snprintf(r.host, sizeof(r.host), "%s", host);
  snprintf(r.name, sizeof(r.name), "Player %d", n);
  snprintf(r.map, sizeof(r.map), "Maps\\Download\\M%d.w3x", n);
  return r;
}

class Rejoin : public ::testing::Test {
 protected:
  void SetUp() override {
    gvn_test::StartClient();
    ASSERT_TRUE(FS_SetHomeDirectory(home_.path().c_str()));
  }
  void TearDown() override { CL_RejoinSelect(nullptr); }
  std::string File() {
    std::string text;
    gvn_test::ReadFile(home_ / "rejoin.txt", &text);
    return text;
  }
  gvn_test::TempDir home_;
};

TEST_F(Rejoin, EightGamesAreKeptNewestFirst) {
  for (int i = 1; i <= 9; i++) {
    rejoin_record_t r = Record(i);
    CL_RejoinStore(&r);
  }
  rejoin_record_t records[MAX_REJOIN_RECORDS];
  ASSERT_EQ(CL_RejoinLoad(records), 8);
  EXPECT_EQ(records[0].game, Id(9));
  EXPECT_EQ(records[7].game, Id(2));
  EXPECT_FALSE(CL_RejoinFind(Id(1).c_str(), nullptr));
  // A game already kept is replaced, not added.
  rejoin_record_t again = Record(5);
  snprintf(again.token, sizeof(again.token), "%s", Id(77).c_str());
  CL_RejoinStore(&again);
  ASSERT_EQ(CL_RejoinLoad(records), 8);
  EXPECT_EQ(records[0].game, Id(5));
  EXPECT_EQ(records[0].token, Id(77));
  int fives = 0;
  for (const rejoin_record_t &r : records) fives += r.game == Id(5);
  EXPECT_EQ(fives, 1);
  EXPECT_EQ(File().substr(0, 34), Id(5) + "\t" + Id(77) + "\t");
}

TEST_F(Rejoin, OnlyWellFormedLinesAreRead) {
  std::string good = Id(1) + "\t" + Id(2) + "\t127.0.0.1:27910\tPlayer\tMaps\\A.w3x";
  struct Row {
    std::string line;
    bool valid;
  } rows[] = {
      {good, true},
      {good + "\r", true},
      {Id(1) + "\t" + Id(2) + "\th\tn\t", false},                      // no map
      {"000000000000000A\t" + Id(2) + "\th\tn\tm", false},             // upper case
      {"00000000000000a\t" + Id(2) + "\th\tn\tm", false},              // 15 digits
      {Id(1) + "\t" + Id(2) + "0\th\tn\tm", false},                    // 17 digits
      {Id(1) + " " + Id(2) + "\th\tn\tm", false},                      // a blank for a tab
      {good + "\textra", false},                                       // a sixth field
      {Id(1) + "\t" + Id(2) + "\t\tn\tm", false},                      // no host
  };
  for (const Row &r : rows) EXPECT_EQ(CL_RejoinLineValid(r.line.c_str(), nullptr), r.valid) << r.line;
  ASSERT_TRUE(gvn_test::WriteFile(home_ / "rejoin.txt", rows[2].line + "\n" + good + "\n" + rows[3].line + "\n"));
  rejoin_record_t records[MAX_REJOIN_RECORDS];
  ASSERT_EQ(CL_RejoinLoad(records), 1);
  EXPECT_STREQ(records[0].map, "Maps\\A.w3x");
}

TEST_F(Rejoin, FieldsFromTheHostAreCleaned) {
  rejoin_record_t r = Record(3);
  snprintf(r.name, sizeof(r.name), "Evil\tname\r\n\\rejoin\\x");
  snprintf(r.map, sizeof(r.map), "Maps\\A\tB.w3x");
  CL_RejoinStore(&r);
  rejoin_record_t back;
  ASSERT_TRUE(CL_RejoinFind(Id(3).c_str(), &back));
  EXPECT_STREQ(back.name, "Evil name   rejoin x");
  EXPECT_STREQ(back.map, "Maps\\A B.w3x") << "the map keeps its folder separators";
  // A game on a map path that leaves the game folders is not kept.
  rejoin_record_t away = Record(5);
  snprintf(away.map, sizeof(away.map), "..\\..\\x.w3x");
  CL_RejoinStore(&away);
  EXPECT_FALSE(CL_RejoinFind(Id(5).c_str(), nullptr));
  // Ids that are not 16 lower-case hex digits write nothing.
  rejoin_record_t bad = Record(4);
  snprintf(bad.token, sizeof(bad.token), "ABCDEF0123456789");
  CL_RejoinStore(&bad);
  EXPECT_FALSE(CL_RejoinFind(Id(4).c_str(), nullptr));
}

TEST_F(Rejoin, AFailedWriteKeepsTheOldFile) {
  rejoin_record_t r = Record(1);
  CL_RejoinStore(&r);
  std::string before = File();
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit small = old_limit;
  small.rlim_cur = 120;  // the two lines do not fit; the log line (captured to a file) does
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  rejoin_record_t next = Record(2);
  testing::internal::CaptureStderr();
  CL_RejoinStore(&next);
  std::string log = testing::internal::GetCapturedStderr();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_NE(log.find("CL_Rejoin: cannot write " + home_.path() + "/rejoin.txt.part\n"), std::string::npos) << "[" << log << "]";
  EXPECT_EQ(File(), before);
  EXPECT_FALSE(gvn_test::Exists(home_ / "rejoin.txt.part"));
}

// A per-user folder that cannot be written keeps the credentials it holds
// readable; new ones are refused with a console line, and nothing is
// written anywhere else.
TEST_F(Rejoin, AReadOnlyFolderKeepsItsFileAndSaysWhenItCannotWrite) {
  rejoin_record_t r = Record(1);
  CL_RejoinStore(&r);
  std::string before = File();
  std::string report = gvn_test::InReadOnlyFolder(home_.path(), [&]() -> std::string {
    std::string out;
    if (!FS_SetHomeDirectory(home_.path().c_str())) return "the read-only folder is refused";
    if (!CL_RejoinFind(Id(1).c_str(), nullptr)) out += "the kept game is not found\n";
    rejoin_record_t next = Record(2);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CL_RejoinStore(&next);
    std::string printed = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    if (printed.find("This game cannot be rejoined after a restart: " + home_.path() + "/rejoin.txt cannot be written") ==
        std::string::npos)
      out += "no console line: " + printed + "\n";
    if (gvn_test::Exists(std::string(FS_BasePath()) + "/vidavazo-3/rejoin.txt")) out += "written elsewhere\n";
    return out.empty() ? "ok" : out;
  });
  if (report == "skip") GTEST_SKIP() << "no read-only folder can be made here";
  EXPECT_EQ(report, "ok");
  EXPECT_EQ(File(), before);
}

TEST_F(Rejoin, CredentialsGoOnlyToTheStoredHost) {
  rejoin_record_t r = Record(6, "127.0.0.1:27910");
  CL_RejoinSelect(&r);
  char userinfo[512];
  NET_StringToAdr("127.0.0.1:27910", PORT_SERVER, &cls.netchan.remote);
  CL_RejoinUserinfo("Me", userinfo, sizeof(userinfo));
  EXPECT_EQ(std::string(userinfo), "\\name\\Player 6\\game\\" + Id(6) + "\\rejoin\\" + Id(1006));
  // Another address that claims the same public game id gets no token.
  NET_StringToAdr("127.0.0.2:27910", PORT_SERVER, &cls.netchan.remote);
  testing::internal::CaptureStderr();
  CL_RejoinUserinfo("Me", userinfo, sizeof(userinfo));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(userinfo, "\\name\\Me");
  EXPECT_NE(log.find("is not the host of game"), std::string::npos);
  NET_StringToAdr("127.0.0.1:27911", PORT_SERVER, &cls.netchan.remote);
  CL_RejoinUserinfo("Me", userinfo, sizeof(userinfo));
  EXPECT_STREQ(userinfo, "\\name\\Me") << "another port is another host";
  cls.netchan.remote = NET_LoopbackAdr();
}

TEST_F(Rejoin, TheLanListMarksOnlyTheStoredHostsGame) {
  rejoin_record_t r = Record(8, "127.0.0.1:27910");
  CL_RejoinStore(&r);
  std::string body = "\\hostname\\Game\\mapname\\Maps\\X.w3x\\players\\1\\maxplayers\\2\\speed\\2\\slots\\2\\game\\" + Id(8) + "\\away\\1";
  auto answer = [&](const char *from) {
    netadr_t sender;
    NET_StringToAdr(from, PORT_SERVER, &sender);
    std::string packet = std::string("\xff\xff\xff\xffinfo\n", 9) + body;
    sizebuf_t message;
    SZ_Init(&message, reinterpret_cast<uint8_t *>(packet.data()), static_cast<uint32_t>(packet.size()));
    message.cursize = static_cast<uint32_t>(packet.size());
    CL_ConnectionlessPacket(sender, &message);
  };
  answer("127.0.0.2:27910");
  EXPECT_EQ(CL_LANNumServers(), 0) << "an impostor of a game in progress is not listed";
  answer("127.0.0.1:27910");
  ASSERT_EQ(CL_LANNumServers(), 1);
  lan_server_t server;
  ASSERT_TRUE(CL_LANServer(0, &server));
  EXPECT_EQ(server.rejoin, 1);
}

// The out-of-band texts a socket holds, waiting a little for the first.
std::vector<std::string> Texts(const gvn_test::TestSocket &socket, int wait_ms = 200) {
  std::vector<std::string> texts;
  std::vector<uint8_t> bytes;
  while (socket.Receive(&bytes, nullptr, wait_ms)) {
    if (bytes.size() >= 4) texts.emplace_back(bytes.begin() + 4, bytes.end());
    wait_ms = 0;
  }
  return texts;
}

// Runs client frames until the client sends a connect request; its text.
std::string NextRequest(const gvn_test::TestSocket &host) {
  for (int i = 0; i < 300; i++) {
    CL_FramePrepare(10);
    for (const std::string &text : Texts(host, 1))
      if (text.rfind("connect 35 ", 0) == 0) return text;
  }
  return "";
}

void Answer(const gvn_test::TestSocket &from, const std::string &game) {
  std::string text = "\xff\xff\xff\xffinfo\n\\hostname\\Game\\mapname\\Maps/X.w3x\\players\\1";
  if (!game.empty()) text += "\\game\\" + game + "\\away\\1";
  from.SendTo(NET_SocketPort(NET_SOURCE_CLIENT), std::vector<uint8_t>(text.begin(), text.end()));
}

// Connects to the host holding the credentials of game 9 for its address,
// with standard error captured from before the connect; the address.
std::string ConnectHoldingRecord(const gvn_test::TestSocket &host) {
  std::string address = "127.0.0.1:" + std::to_string(host.port());
  rejoin_record_t r = Record(9, address.c_str());
  CL_RejoinStore(&r);
  testing::internal::CaptureStderr();
  CL_Connect(address.c_str(), PORT_SERVER);
  return address;
}

// A plain connect to a host this player holds credentials of asks it which
// game it plays, and rejoins that game's seat when the record is for it.
TEST_F(Rejoin, AConnectToTheSameHostUsesTheRecordOfItsGame) {
  struct Case {
    const char *name;
    const char *game;  // the host's answer; null: silent
    bool rejoins;
  } cases[] = {
      {"the game of the record", "0000000000000009", true},
      {"another game", "00000000000000ff", false},
      {"a lobby", "", false},
      {"silent", nullptr, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gvn_test::TestSocket host;
    std::string address = ConnectHoldingRecord(host);
    EXPECT_EQ(Texts(host), std::vector<std::string>{"info"}) << "the question comes before any request";
    if (c.game) Answer(host, c.game);
    std::string request = NextRequest(host);
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(request.empty()) << log;
    EXPECT_EQ(request.find("\\rejoin\\" + Id(1009)) != std::string::npos, c.rejoins) << request;
    EXPECT_EQ(log.find("CL_Connect: rejoining the game at " + address + "\n") != std::string::npos, c.rejoins)
        << log;
    if (!c.game) {
      EXPECT_NE(log.find("does not say which game it plays; joining as a new player"), std::string::npos);
    }
    CL_Disconnect("test over", false);
    CL_RejoinSelect(nullptr);
  }
}

// The host's broadcast answer comes from its LAN address, the record names
// another: the game is listed once the record's address answers for it.
TEST_F(Rejoin, TheListOffersAGameWhoseRecordedAddressAnswersForIt) {
  gvn_test::TestSocket recorded, lan;
  std::string address = "127.0.0.1:" + std::to_string(recorded.port());
  rejoin_record_t r = Record(10, address.c_str());
  CL_RejoinStore(&r);
  CL_LANClear();
  NET_ConfigSource(NET_SOURCE_CLIENT, true);
  Answer(lan, Id(10));
  auto read = [] {
    for (int i = 0; i < 50; i++) {
      CL_ReadPackets();
      usleep(2000);
    }
  };
  read();
  EXPECT_EQ(CL_LANNumServers(), 0) << "not under the address the record does not name";
  EXPECT_EQ(Texts(recorded), std::vector<std::string>{"info"});
  Answer(recorded, Id(11));
  read();
  EXPECT_EQ(CL_LANNumServers(), 0) << "the recorded address plays another game now";
  Answer(lan, Id(10));
  read();
  Texts(recorded);
  Answer(recorded, Id(10));
  read();
  ASSERT_EQ(CL_LANNumServers(), 1);
  lan_server_t server;
  ASSERT_TRUE(CL_LANServer(0, &server));
  EXPECT_STREQ(server.address, address.c_str());
  EXPECT_EQ(server.rejoin, 1);
  CL_LANClear();
}

TEST_F(Rejoin, TheHostsCredentialsAreStoredFromSvcRejoin) {
  NET_StringToAdr("127.0.0.1:27999", PORT_SERVER, &cls.netchan.remote);
  snprintf(cl.configstrings[CS_MAP], CONFIGSTRING_SIZE, "Maps\\Download\\Here.w3x");
  Message m;
  m.Byte(svc_rejoin).String(Id(42).c_str()).String(Id(43).c_str()).String("Hero");
  m.Parse();
  rejoin_record_t back;
  ASSERT_TRUE(CL_RejoinFind(Id(42).c_str(), &back));
  EXPECT_STREQ(back.host, "127.0.0.1:27999");
  EXPECT_STREQ(back.name, "Hero");
  EXPECT_STREQ(back.map, "Maps\\Download\\Here.w3x");
  cls.netchan.remote = NET_LoopbackAdr();
}

// A connect that the record turned into a rejoin, answered by the host
// with a refusal: what becomes of the record and of the connection.
class RejoinRefused : public Rejoin {
 protected:
  void Refuse(const gvn_test::TestSocket &host, const std::string &request, const char *reason) {
    unsigned attempt = 0;
    sscanf(request.c_str(), "connect 35 %u", &attempt);
    std::string text = "\xff\xff\xff\xff" "client_reject 35 " + std::to_string(attempt) + "\n" + reason;
    host.SendTo(NET_SocketPort(NET_SOURCE_CLIENT), std::vector<uint8_t>(text.begin(), text.end()));
    for (int i = 0; i < 20; i++) {
      CL_ReadPackets();
      usleep(1000);
    }
  }
};

TEST_F(RejoinRefused, ASeatThatIsGoneTakesItsRecordAndTheConnectJoinsAfresh) {
  struct Case {
    const char *reason;
    bool kept;     // the record stays in the file
    bool goes_on;  // the connection goes on: afresh, or asking again
    bool rejoins;  // ... with the credentials
  } cases[] = {
      {REJOIN_REASON_GIVEN_UP, false, true, false},
      {REJOIN_REASON_UNKNOWN, false, true, false},
      {REJOIN_REASON_ENDED, false, true, false},
      {REJOIN_REASON_IN_USE, true, true, true},  // the seat's old connection may still be heard from
      {REJOIN_REASON_NO_RECORD, true, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reason);
    gvn_test::TestSocket host;
    ConnectHoldingRecord(host);
    Texts(host);
    Answer(host, Id(9));
    std::string request = NextRequest(host);
    ASSERT_NE(request.find("\\rejoin\\" + Id(1009)), std::string::npos) << request;
    Refuse(host, request, c.reason);
    std::string next = c.goes_on ? NextRequest(host) : "";
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CL_RejoinFind(Id(9).c_str(), nullptr), c.kept) << log;
    EXPECT_EQ(File().find(Id(1009)) != std::string::npos, c.kept) << File();
    if (c.goes_on) {
      EXPECT_EQ(cls.state, CLS_CONNECTING) << log;
      ASSERT_FALSE(next.empty()) << log;
      EXPECT_EQ(next.find("\\rejoin\\") != std::string::npos, c.rejoins) << next;
    } else {
      EXPECT_EQ(cls.state, CLS_DISCONNECTED);
      EXPECT_STREQ(Cvar_String("cl_disconnect_reason", ""), c.reason);
    }
    CL_Disconnect("test over", false);
    remove((home_ / "rejoin.txt").c_str());
  }
}

// A rejoin the player chose in the LAN list is not turned into a join:
// the player hears why, and the record is gone.
TEST_F(RejoinRefused, ARejoinThePlayerChoseEndsWithTheReason) {
  gvn_test::TestSocket host;
  std::string address = "127.0.0.1:" + std::to_string(host.port());
  rejoin_record_t r = Record(9, address.c_str());
  CL_RejoinStore(&r);
  ASSERT_TRUE(CL_ConnectRejoin(address.c_str(), PORT_SERVER, &r));
  std::vector<std::string> sent = Texts(host);
  ASSERT_EQ(sent.size(), 1u);
  Refuse(host, sent[0], REJOIN_REASON_GIVEN_UP);
  EXPECT_EQ(cls.state, CLS_DISCONNECTED);
  EXPECT_STREQ(Cvar_String("cl_disconnect_reason", ""), REJOIN_REASON_GIVEN_UP);
  EXPECT_FALSE(CL_RejoinFind(Id(9).c_str(), nullptr));
}

// The player's own goodbye gives the seat up at the host: the record of
// that seat goes, and so the next connect joins as a new player.
TEST_F(Rejoin, ThePlayersOwnDisconnectDropsTheSeatsRecord) {
  rejoin_record_t other = Record(3);
  CL_RejoinStore(&other);
  {
    gvn_test::FakeServer host;
    ASSERT_TRUE(CL_Connect(host.address().c_str(), host.port()));
    ASSERT_TRUE(host.AcceptConnect());
    ASSERT_TRUE(gvn_test::RunFrames(200, 1, [] { return cls.state == CLS_CONNECTED; }));
    snprintf(cl.configstrings[CS_MAP], CONFIGSTRING_SIZE, "Maps\\Download\\Here.w3x");
    Message m;
    m.Byte(svc_rejoin).String(Id(42).c_str()).String(Id(43).c_str()).String("Leaver");
    host.Send(m);
    ASSERT_TRUE(gvn_test::RunFrames(200, 1, [] { return CL_RejoinFind(Id(42).c_str(), nullptr); }));
    testing::internal::CaptureStderr();
    Cmd_ExecuteString("disconnect");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cls.state, CLS_DISCONNECTED);
    EXPECT_FALSE(CL_RejoinFind(Id(42).c_str(), nullptr)) << log;
    EXPECT_NE(log.find("CL_Rejoin: dropping the credentials of game " + Id(42) + " at " + host.address() + "\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(CL_RejoinFind(Id(3).c_str(), nullptr)) << "another game's record stays";
  }
  // A connection that ends without the player's word keeps it.
  gvn_test::FakeServer again;
  ASSERT_TRUE(CL_Connect(again.address().c_str(), again.port()));
  ASSERT_TRUE(again.AcceptConnect());
  ASSERT_TRUE(gvn_test::RunFrames(200, 1, [] { return cls.state == CLS_CONNECTED; }));
  snprintf(cl.configstrings[CS_MAP], CONFIGSTRING_SIZE, "Maps\\Download\\Here.w3x");
  Message kept;
  kept.Byte(svc_rejoin).String(Id(44).c_str()).String(Id(45).c_str()).String("Lost");
  kept.Byte(svc_disconnect);
  again.Send(kept);
  ASSERT_TRUE(gvn_test::RunFrames(200, 1, [] { return cls.state == CLS_DISCONNECTED; }));
  EXPECT_TRUE(CL_RejoinFind(Id(44).c_str(), nullptr));
}

// Another running client of the same user (here a child process) plays a
// record's seat: this one neither rejoins with it nor offers it to rejoin,
// and keeps it in the file; once that client is gone, it is this one's.
TEST_F(Rejoin, ARecordAnotherRunningClientPlaysIsLeftToIt) {
  rejoin_record_t r = Record(12, "127.0.0.1:27910");
  std::string line = std::string(r.game) + "\t" + r.token + "\t" + r.host + "\t" + r.name + "\t" + r.map + "\n";
  ASSERT_TRUE(gvn_test::WriteFile(home_ / "rejoin.txt", line));
  int to_child[2], from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(to_child[1]);
    close(from_child[0]);
    CL_RejoinSelect(&r);
    char ok = CL_RejoinSelected() ? 'y' : 'n';
    if (write(from_child[1], &ok, 1) != 1) _exit(2);
    char wait;
    while (read(to_child[0], &wait, 1) > 0) {
    }
    _exit(0);
  }
  close(to_child[0]);
  close(from_child[1]);
  char ok = 0;
  ASSERT_EQ(read(from_child[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  testing::internal::CaptureStderr();
  EXPECT_FALSE(CL_RejoinFind(r.game, nullptr));
  CL_RejoinSelect(&r);
  EXPECT_FALSE(CL_RejoinSelected()) << "its seat is another client's";
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("CL_Rejoin: another running client plays the seat of game " + Id(12)), std::string::npos) << log;
  // This client gets a seat of its own in the same game: both are kept.
  rejoin_record_t mine = Record(12, "127.0.0.1:27910");
  snprintf(mine.token, sizeof(mine.token), "%s", Id(99).c_str());
  CL_RejoinStore(&mine);
  EXPECT_NE(File().find(r.token), std::string::npos) << File();
  EXPECT_NE(File().find(mine.token), std::string::npos) << File();
  close(to_child[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  rejoin_record_t found;
  ASSERT_TRUE(CL_RejoinFind(r.game, &found));
  CL_RejoinSelect(&found);
  EXPECT_TRUE(CL_RejoinSelected()) << "its client has gone";
}

}  // namespace
