// Reaching a server: the connect request and its resends and time-out on
// the frame clock, refusals, replies that do not belong to this attempt,
// stray datagrams, the LAN list (without this program's own server), what
// the menus show of a connection and of a lobby this program hosts, the
// console's "connect" and the forwarding of unknown commands.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "client/input/input.h"
#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "support/test_support.h"
#include "tests/client/cl_test_client.h"
#include "tests/common/net/net_test_socket.h"

namespace {

using gvn_test::TestSocket;

class Connection : public ::testing::Test {
 protected:
  void SetUp() override { gvn_test::StartClient(); }
  void TearDown() override {
    if (cls.state != CLS_DISCONNECTED) CL_Disconnect("test over", false);
  }
};

// Datagrams the socket holds now (the client sent them before this).
int Drain(const TestSocket &socket, std::vector<std::string> *texts = nullptr, int wait_ms = 20) {
  int count = 0;
  std::vector<uint8_t> bytes;
  while (socket.Receive(&bytes, nullptr, wait_ms)) {
    count++;
    if (texts) texts->emplace_back(bytes.begin() + 4, bytes.end());
    wait_ms = 0;
  }
  return count;
}

TEST_F(Connection, ASilentHostIsAskedEverySecondThenTimesOut) {
  TestSocket silent;
  CL_Connect(("127.0.0.1:" + std::to_string(silent.port())).c_str(), 27910);
  ASSERT_EQ(cls.state, CLS_CONNECTING);
  std::vector<std::string> requests;
  EXPECT_EQ(Drain(silent, &requests), 1);
  EXPECT_EQ(requests[0].rfind("connect 35 ", 0), 0u) << requests[0];
  EXPECT_NE(requests[0].find("\n\\name\\Player"), std::string::npos);

  testing::internal::CaptureStderr();
  uint32_t start = cl_realtime;
  std::vector<uint32_t> sent_at;
  for (int frame = 1; frame <= 105 && cls.state == CLS_CONNECTING; frame++) {
    CL_FramePrepare(100);
    if (Drain(silent, nullptr, 0)) sent_at.push_back(cl_realtime - start);
  }
  std::string log = testing::internal::GetCapturedStderr();
  Drain(silent);
  EXPECT_EQ(sent_at, (std::vector<uint32_t>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000}));
  EXPECT_EQ(cls.state, CLS_DISCONNECTED);
  EXPECT_EQ(cl_realtime - start, 10100u) << "more than 10 s after the start";
  EXPECT_NE(log.find("CL_Disconnect: Connection to host timed out.\n"), std::string::npos) << log;
  EXPECT_STREQ(Cvar_String("cl_disconnect_reason", ""), "Connection to host timed out.");
}

void Reply(const TestSocket &from, const std::string &text) {
  std::vector<uint8_t> bytes = {0xff, 0xff, 0xff, 0xff};
  bytes.insert(bytes.end(), text.begin(), text.end());
  from.SendTo(NET_SocketPort(NET_SOURCE_CLIENT), bytes);
}

// Reads what the client receives until the condition holds.
template <typename Done>
bool Read(Done done) {
  for (int i = 0; i < 200; i++) {
    CL_ReadPackets();
    if (done()) return true;
    usleep(1000);
  }
  return done();
}

TEST_F(Connection, OnlyTheCurrentAttemptIsRefused) {
  TestSocket host;
  CL_Connect(("127.0.0.1:" + std::to_string(host.port())).c_str(), 27910);
  Drain(host);
  Reply(host, "client_reject 35 " + std::to_string(cl_connect_attempt + 1) + "\nOld attempt.");
  Read([] { return false; });
  EXPECT_EQ(cls.state, CLS_CONNECTING) << "another attempt's refusal is ignored";

  TestSocket stranger;
  Reply(stranger, "client_reject 35 " + std::to_string(cl_connect_attempt) + "\nNot the host.");
  Read([] { return false; });
  EXPECT_EQ(cls.state, CLS_CONNECTING) << "a refusal from another address is ignored";

  testing::internal::CaptureStderr();
  Reply(host, "client_reject 35 " + std::to_string(cl_connect_attempt) + "\nYour slot is \x1b[31mgone.");
  EXPECT_TRUE(Read([] { return cls.state == CLS_DISCONNECTED; }));
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(Cvar_String("cl_reject_reason", ""), "Your slot is  [31mgone.");
}

TEST_F(Connection, AnEmptyRefusalGetsTheDefaultText) {
  TestSocket host;
  CL_Connect(("127.0.0.1:" + std::to_string(host.port())).c_str(), 27910);
  Drain(host);
  testing::internal::CaptureStderr();
  Reply(host, "client_reject 35 " + std::to_string(cl_connect_attempt));
  EXPECT_TRUE(Read([] { return cls.state == CLS_DISCONNECTED; }));
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(Cvar_String("cl_reject_reason", ""), "The host refused the connection.");
}

TEST_F(Connection, AnotherProtocolIsNotAccepted) {
  TestSocket host;
  CL_Connect(("127.0.0.1:" + std::to_string(host.port())).c_str(), 27910);
  Drain(host);
  testing::internal::CaptureStderr();
  Reply(host, "client_connect 34 " + std::to_string(cl_connect_attempt));
  Read([] { return false; });
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(cls.state, CLS_CONNECTING);
  EXPECT_NE(log.find("CL_ConnectionlessPacket: server protocol 34 does not match 35\n"), std::string::npos) << log;
}

// "client_connect" answers a connect: a host this client left, or one it
// is not connecting to, cannot pull it into a connection.
TEST_F(Connection, AnUnaskedClientConnectIsIgnored) {
  TestSocket host, stranger;
  std::string address = "127.0.0.1:" + std::to_string(host.port());
  CL_Connect(address.c_str(), 27910);
  Drain(host);
  Reply(stranger, "client_connect 35 " + std::to_string(cl_connect_attempt));
  Reply(stranger, "client_connect 35");
  Read([] { return false; });
  EXPECT_EQ(cls.state, CLS_CONNECTING) << "only the host being connected to";
  Reply(host, "client_connect 35 " + std::to_string(cl_connect_attempt));
  ASSERT_TRUE(Read([] { return cls.state == CLS_CONNECTED; }));
  testing::internal::CaptureStderr();
  CL_Disconnect("left", false);
  testing::internal::GetCapturedStderr();
  Drain(host);
  const char *late[] = {"client_connect 35", "client_connect 35 1"};
  for (const char *text : late) {
    SCOPED_TRACE(text);
    Reply(host, text);
    Read([] { return false; });
    for (int i = 0; i < 3; i++) CL_FramePrepare(16);
    EXPECT_EQ(cls.state, CLS_DISCONNECTED);
    std::vector<std::string> sent;
    Drain(host, &sent);
    EXPECT_TRUE(sent.empty()) << sent[0];
  }
}

TEST_F(Connection, StrayDatagramsDoNotKeepADeadHostAlive) {
  gvn_test::FakeServer server;
  CL_Connect(server.address().c_str(), server.port());
  ASSERT_TRUE(server.AcceptConnect());
  ASSERT_TRUE(Read([] { return cls.state == CLS_CONNECTED; }));
  // The host goes silent; someone else keeps sending, out of band and not.
  TestSocket stranger;
  testing::internal::CaptureStderr();
  for (int frame = 0; frame < 120 && cls.state != CLS_DISCONNECTED; frame++) {
    Reply(stranger, "info\n\\hostname\\noise");
    stranger.SendTo(NET_SocketPort(NET_SOURCE_CLIENT), {1, 0, 0, 0, 0, 0, 0, 0, 23});
    usleep(200);
    CL_FramePrepare(100);
  }
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(cls.state, CLS_DISCONNECTED);
  EXPECT_NE(log.find("CL_Disconnect: Connection to host timed out.\n"), std::string::npos) << log;
}

// Random and cut messages from the host itself, on its channel and as bare
// datagrams: the client reads them all and goes on (ASan watches).
TEST_F(Connection, AHostileHostCannotStopTheClient) {
  gvn_test::FakeServer server;
  CL_Connect(server.address().c_str(), server.port());
  ASSERT_TRUE(server.AcceptConnect());
  ASSERT_TRUE(Read([] { return cls.state == CLS_CONNECTED; }));
  std::string bytes = gvn_test::RandomBytes(1 << 20, 77);
  // No svc_disconnect, so the whole stream is read on one connection.
  for (char &c : bytes)
    if (c == svc_disconnect) c = svc_nop;
  size_t at = 0;
  int sent = 0;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  for (int i = 0; i < 200 && cls.state != CLS_DISCONNECTED; i++) {
    size_t length = 1 + (static_cast<uint8_t>(bytes[at]) * 37 + i * 101) % (i % 10 == 0 ? 6000 : 300);
    gvn_test::Message m;
    m.Bytes(bytes.data() + at, static_cast<uint32_t>(length));
    at = (at + length) % (bytes.size() - 7000);
    server.Send(m);
    sent++;
    // A bare datagram from the host's own socket: a cut header.
    Netchan_OutOfBand(NET_SOURCE_SERVER, 0, nullptr, server.channel().remote);
    NET_SendPacket(NET_SOURCE_SERVER, static_cast<uint32_t>(1 + i % 7), bytes.data() + i, server.channel().remote);
    usleep(200);
    CL_FramePrepare(1);
    server.Pump();
  }
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(sent, 200);
  EXPECT_NE(cls.state, CLS_DISCONNECTED);
}

TEST_F(Connection, UnparsableAddressesAreRefused) {
  testing::internal::CaptureStderr();
  CL_Connect("300.1.2.3:x", 27910);
  CL_Connect("eos:0123456789abcdef0123456789abcdef", 27910);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(cls.state, CLS_DISCONNECTED);
  EXPECT_NE(log.find("CL_Connect: bad server address \"300.1.2.3:x\"\n"), std::string::npos) << log;
  EXPECT_NE(log.find("CL_Connect: join an Internet room before connecting to its host\n"), std::string::npos) << log;
}

TEST_F(Connection, ThePlayerNameIsCleanedForTheRequest) {
  TestSocket host;
  Cvar_Set("name", "Ann\\x\rY\x01Z");
  CL_Connect(("127.0.0.1:" + std::to_string(host.port())).c_str(), 27910);
  std::vector<std::string> requests;
  Drain(host, &requests);
  Cvar_Set("name", "Player");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("\n\\name\\Ann x YZ"), std::string::npos) << requests[0];
}

netadr_t Sender(uint16_t port) { return TestSocket::Local(port); }

void InfoFrom(netadr_t sender, const std::string &body) {
  std::string text = "\xff\xff\xff\xffinfo\n" + body;
  sizebuf_t message;
  SZ_Init(&message, reinterpret_cast<uint8_t *>(text.data()), static_cast<uint32_t>(text.size()));
  message.cursize = static_cast<uint32_t>(text.size());
  CL_ConnectionlessPacket(sender, &message);
}

void Info(uint16_t port, const std::string &body) { InfoFrom(Sender(port), body); }

// An address of this machine other than 127.0.0.1, when it has one.
void MachineAddress(netadr_t *out) {
  netadr_t addresses[64];
  int count = NET_LocalAddresses(addresses, 64);
  for (int i = 0; i < count; i++)
    if (addresses[i].ip[0] != 127) *out = addresses[i];
}

// A host hears its own server answer its LAN query: that game is not
// offered to it to join. Another program's, on this machine or another,
// is, and so is any game once this program serves none.
TEST_F(Connection, AHostIsNotOfferedItsOwnGame) {
  auto from = [](netadr_t address, uint16_t port) {
    address.port = htons(port);
    return address;
  };
  netadr_t here = Sender(0), machine{}, elsewhere = Sender(0);
  elsewhere.ip[0] = 198, elsewhere.ip[1] = 51, elsewhere.ip[2] = 100, elsewhere.ip[3] = 7;
  MachineAddress(&machine);
  uint16_t own;
  {
    gvn_test::FakeServer server;  // this program's server socket
    own = server.port();
    struct Case {
      const char *what;
      netadr_t sender;
      bool listed;
    } cases[] = {
        {"its own server at 127.0.0.1", from(here, own), false},
        {"its own server at the machine's address", from(machine, own), false},
        {"another program here", from(here, static_cast<uint16_t>(own + 1)), true},
        {"a host elsewhere on the same port", from(elsewhere, own), true},
    };
    for (const Case &c : cases) {
      if (c.sender.type != ADDR_IP) continue;  // the machine has no address but 127.0.0.1
      SCOPED_TRACE(c.what);
      CL_LANClear();
      InfoFrom(c.sender, "\\hostname\\lobby");
      EXPECT_EQ(CL_LANNumServers(), c.listed ? 1 : 0);
    }
  }
  CL_LANClear();
  Info(own, "\\hostname\\lobby");
  EXPECT_EQ(CL_LANNumServers(), 1) << "no server of its own now";
  CL_LANClear();
}

TEST_F(Connection, LanHostsAreListedUpToSixtyFour) {
  Info(1000, "\\hostname\\\\mapname\\Maps\\Demo.w3x\\players\\2\\maxplayers\\12\\speed\\2\\slots\\4");
  ASSERT_EQ(CL_LANNumServers(), 1);
  lan_server_t server{};
  ASSERT_TRUE(CL_LANServer(0, &server));
  EXPECT_STREQ(server.address, "127.0.0.1:1000");
  EXPECT_STREQ(server.hostname, "Veldmark") << "an empty hostname";
  EXPECT_STREQ(server.mapname, "Maps");  // the value runs to the next backslash
  EXPECT_EQ(server.players, 2u);
  EXPECT_EQ(server.max_players, 12u);
  EXPECT_EQ(server.slots, 4u);
  EXPECT_FALSE(CL_LANServer(1, &server));
  EXPECT_FALSE(CL_LANServer(0, nullptr));

  Info(1000, "\\hostname\\Again\\players\\3");
  EXPECT_EQ(CL_LANNumServers(), 1) << "one entry per address";
  for (uint16_t port = 1001; port < 1064; port++) Info(port, "\\hostname\\h");
  EXPECT_EQ(CL_LANNumServers(), 64);
  testing::internal::CaptureStderr();
  Info(2000, "\\hostname\\late");
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(CL_LANNumServers(), 64);
  EXPECT_NE(log.find("CL_AddLANServer: ignoring 127.0.0.1:2000, LAN server list is full\n"), std::string::npos);
}

// A query keeps the hosts that answer, in their places; a host that missed
// two queries in a row goes.
TEST_F(Connection, LanHostsStayWhileTheyAnswer) {
  CL_LANClear();
  Info(1000, "\\hostname\\steady");
  Info(1001, "\\hostname\\gone");
  testing::internal::CaptureStderr();
  for (int query = 1; query <= 3; query++) {
    SCOPED_TRACE(query);
    CL_LANRefreshServers();
    ASSERT_GE(CL_LANNumServers(), 1);
    lan_server_t first{};
    ASSERT_TRUE(CL_LANServer(0, &first));
    EXPECT_STREQ(first.hostname, "steady") << "the list is not emptied";
    EXPECT_EQ(CL_LANNumServers(), query < 3 ? 2 : 1) << "the silent host goes after two missed queries";
    Info(1000, "\\hostname\\steady");
  }
  testing::internal::GetCapturedStderr();
  CL_LANClear();
}

// What the menus show of the connection, kept current from frame to frame.
TEST_F(Connection, TheStatusFollowsTheConnection) {
  TestSocket host;
  std::string address = "127.0.0.1:" + std::to_string(host.port());
  CL_Connect(address.c_str(), 27910);
  CL_FramePrepare(1);
  EXPECT_EQ(std::string(Cvar_String("cl_status", "")), "Connecting to " + address + "...");
  Drain(host);
  Reply(host, "client_connect 35 " + std::to_string(cl_connect_attempt));
  ASSERT_TRUE(Read([] { return cls.state == CLS_CONNECTED; }));
  CL_FramePrepare(1);
  EXPECT_EQ(std::string(Cvar_String("cl_status", "")), "Connected to " + address + ".");
  testing::internal::CaptureStderr();
  CL_Disconnect("left", false);
  testing::internal::GetCapturedStderr();
  CL_FramePrepare(1);
  EXPECT_STREQ(Cvar_String("cl_status", "x"), "");
}

// A lobby this program hosts over the loopback is shown as a member's is:
// what it hosts (the port others join at, when it has one) and that a
// cancel closes it; not while its match loads, nor once it is left.
TEST_F(Connection, TheStatusOfALobbyThisProgramHosts) {
  auto status = [] {
    CL_UpdateStatus();
    return std::string(Cvar_String("cl_status", "")) + " / " + Cvar_String("cl_status_step", "");
  };
  auto host = [] {
    cls.netchan.remote = NET_LoopbackAdr();
    cls.state = CLS_CONNECTED;
  };
  host();
  EXPECT_EQ(status(), " / ") << "no lobby setup yet";
  gvn_test::Message setup;
  setup.Byte(svc_lobby_setup).String("Maps\\Demo.w3x").String("Demo").Byte(2).Byte(0).Byte(255).Long(1);
  testing::internal::CaptureStderr();
  setup.Parse();
  EXPECT_EQ(status(), "Hosting a lobby on this computer. / hosting") << "no LAN port open";
  {
    gvn_test::FakeServer server;
    EXPECT_EQ(status(), "Hosting a LAN lobby on port " + std::to_string(server.port()) + ". / hosting");
    snprintf(cl.configstrings[CS_MAP], CONFIGSTRING_SIZE, "%s", "Maps\\Demo.w3x");
    EXPECT_EQ(status(), " / ") << "the match loads";
    cl.configstrings[CS_MAP][0] = 0;
  }
  CL_Disconnect("left", false);
  host();
  EXPECT_EQ(status(), " / ") << "the lobby was left with the connection";
  cls.state = CLS_DISCONNECTED;
  testing::internal::GetCapturedStderr();
}

TEST_F(Connection, AHostInGameLeavesTheListOfPlayersWithoutItsRecord) {
  Info(1000, "\\hostname\\lobby");
  ASSERT_EQ(CL_LANNumServers(), 1);
  Info(1000, "\\hostname\\lobby\\game\\00112233aabbccdd\\away\\1");
  EXPECT_EQ(CL_LANNumServers(), 0);
  Info(1001, "\\hostname\\other\\game\\00112233aabbccdd");
  EXPECT_EQ(CL_LANNumServers(), 0) << "never listed without a rejoin record";
}

TEST_F(Connection, InfoValuesAreFoundBetweenBackslashes) {
  char out[8];
  CL_InfoValue("\\a\\1\\ab\\long value\\c\\", "ab", out, sizeof(out));
  EXPECT_STREQ(out, "long va");
  CL_InfoValue("\\a\\1", "b", out, sizeof(out));
  EXPECT_STREQ(out, "");
  CL_InfoValue("\\a\\1", "a", out, sizeof(out));
  EXPECT_STREQ(out, "1");
}

TEST_F(Connection, UnknownCommandsGoToTheServerOnlyInGame) {
  testing::internal::CaptureStderr();
  Cmd_ForwardToServer("say hello");
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Unknown command \"say hello\"\n"), std::string::npos);

  cls.state = CLS_ACTIVE;
  testing::internal::CaptureStderr();
  Cmd_ForwardToServer("+attack");
  Cmd_ForwardToServer("say hello");
  log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Unknown command \"+attack\"\n"), std::string::npos);
  sizebuf_t *out = CL_Message();
  EXPECT_EQ(gvn_test::UserCommands(out->data, out->cursize), std::vector<std::string>{"say hello"});
  cls.state = CLS_DISCONNECTED;
}

// "connect" typed at the console connects (the connection it had is left
// first); without an address it says how to use it, on the console.
TEST_F(Connection, TheConsolesConnectConnects) {
  TestSocket first, second;
  std::string one = "127.0.0.1:" + std::to_string(first.port()), two = "127.0.0.1:" + std::to_string(second.port());
  Cmd_ExecuteString(("connect " + one).c_str());
  EXPECT_EQ(cls.state, CLS_CONNECTING);
  EXPECT_STREQ(Cvar_String("connect", ""), one.c_str());
  std::vector<std::string> texts;
  Drain(first, &texts);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("connect 35 ", 0), 0u);
  Cmd_ExecuteString(("connect " + two).c_str());
  texts.clear();
  Drain(second, &texts);
  ASSERT_EQ(texts.size(), 1u);
  netadr_t now = TestSocket::Local(second.port());
  EXPECT_TRUE(NET_CompareAdr(&cls.netchan.remote, &now)) << "the second host";
  testing::internal::CaptureStdout();
  Cmd_ExecuteString("connect");
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("usage: connect <host>[:<port>]"), std::string::npos) << printed;
  EXPECT_NE(std::string(CON_Line(CON_LineCount() - 1)).find("usage: connect"), std::string::npos);
}

}  // namespace
