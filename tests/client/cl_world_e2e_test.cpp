// The client's world in the real program: a player joins a LAN lobby whose
// map it lacks, downloads it from the host, loads it and plays; a player
// whose program was killed comes back into the same slot from "rejoin.txt"
// through the LAN list, with real X key presses; a player who left joins
// again as a new one; two programs of one user keep their own seats; the
// demo drawn at several window sizes and canvas policies; a hostile host's
// map paths and sizes refused; a sign-on step lost on the way said again; a
// LAN host's own lobby on its start menu, closed with real key presses.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/recording.h"
#include "support/test_support.h"
#include "support/udp_relay.h"
#include "support/virtual_display.h"
#include "tests/client/cl_test_client.h"
#include "tools/mediafiles/media_files.h"
#include "tests/common/net/net_test_socket.h"

namespace {

using gvn_test::Process;
using gvn_test::RunResult;

class WorldProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gvn_test::Exists(gvn_test::BuildPath("mkdemo"))) GTEST_SKIP() << "mkdemo is not built";
    host_data_ = host_home_.path() + "/data";
    client_data_ = client_home_.path() + "/data";
    for (const std::string &data : {host_data_, client_data_}) {
      RunResult made = gvn_test::Run("mkdemo", {data});
      ASSERT_EQ(made.status, 0) << made.err;
    }
    port_ = gvn_test::FreeUdpPort();
  }
  std::unique_ptr<Process> Host(std::vector<std::string> extra = {}) {
    gvn_test::RunOptions options;
    options.env = {"HOME=" + host_home_.path()};
    std::vector<std::string> args = {"-data", host_data_, "+dedicated", "1", "+set", "game_port", std::to_string(port_)};
    args.insert(args.end(), extra.begin(), extra.end());
    auto host = std::make_unique<Process>("veldmark", args, options);
    EXPECT_TRUE(host->WaitFor("Server initialized.", true, 20)) << host->Err();
    return host;
  }
  gvn_test::RunOptions ClientOptions(std::vector<std::string> env = {}) const {
    gvn_test::RunOptions options;
    options.env = {"HOME=" + client_home_.path(), "SDL_AUDIODRIVER=dummy"};
    options.env.insert(options.env.end(), env.begin(), env.end());
    options.timeout_seconds = 60;
    return options;
  }
  std::vector<std::string> ClientArgs(std::vector<std::string> extra) const {
    std::vector<std::string> args = {"-data", client_data_};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  std::string UserFolder() const { return client_home_.path() + "/.local/share/vidavazo-3"; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  gvn_test::TempDir host_home_, client_home_;
  std::string host_data_, client_data_;
  uint16_t port_ = 0;
};

TEST_F(WorldProgram, AJoiningPlayerDownloadsTheLobbyMapLoadsItAndPlays) {
  // The host has a map the player has not.
  std::string map;
  ASSERT_TRUE(gvn_test::ReadFile(host_data_ + "/Maps/Demo.w3x", &map));
  ASSERT_TRUE(gvn_test::WriteFile(host_data_ + "/Maps/Lobby.w3x", map));
  ASSERT_EQ(remove((client_data_ + "/Maps/Demo.w3x").c_str()), 0);
  auto host = Host({"+map", "Demo"});
  host->Write("lobby_prepare Maps\\Lobby.w3x\nlobby_config 2 2 LAN Test\n"
              "lobby_slot 0 1 0 0 0 0 0 0 100 Open\nlobby_slot 1 1 1 0 0 1 1 0 100 Open\n");
  ASSERT_TRUE(host->WaitFor("Lobby initialized for Maps\\Lobby.w3x", true, 10)) << host->Err();

  gvn_test::Recording recording(client_home_ / "record.txt");
  Process client("veldmark", ClientArgs({"-connect", Address(), "+set", "name", "Downloader"}),
                 ClientOptions({"SDL_VIDEODRIVER=dummy", recording.env()}));
  ASSERT_TRUE(host->WaitFor("SV_MapTransfer: Downloader has the map.", true, 20)) << host->Err() << client.Err();
  host->Write("map Lobby\n");
  ASSERT_TRUE(client.WaitFor("CL_SendBegin: sending begin world=\"Maps\\Lobby.w3x\"", true, 20)) << client.Err();
  // It plays: the world of the downloaded map is drawn with its units.
  const std::string world = "RenderFrame world=1 entities=";
  EXPECT_FALSE(recording
                   .WaitForFrame([&](const std::string &frame) {
                     size_t at = frame.find(world);
                     return at != std::string::npos && atoi(frame.c_str() + at + world.size()) > 0;
                   })
                   .empty());
  std::string log = client.Err();
  EXPECT_NE(log.find("CL_MapTransfer: downloading Maps\\Lobby.w3x from the host\n"), std::string::npos) << log;
  EXPECT_NE(log.find("CL_MapTransfer: received Maps\\Lobby.w3x (" + std::to_string(map.size()) + " bytes"),
            std::string::npos);
  std::string downloaded;
  ASSERT_TRUE(gvn_test::ReadFile(UserFolder() + "/Maps/Lobby.w3x", &downloaded));
  EXPECT_TRUE(downloaded == map);
  EXPECT_NE(host->Err().find("SV_MapTransfer: Downloader is downloading the map:"), std::string::npos);
  client.Signal(SIGKILL);
  client.Wait(10);
  host->Write("quit\n");
  EXPECT_EQ(host->Wait(20), 0);
}

// A player joining a game whose map it lacks gets the menu with the reason
// at once: the loading plaque does not hold the screen, so a screenshot is
// drawn and written right after.
TEST_F(WorldProgram, AFailedLoadShowsTheMenuWithItsReasonAtOnce) {
  std::string map;
  ASSERT_TRUE(gvn_test::ReadFile(host_data_ + "/Maps/Demo.w3x", &map));
  ASSERT_TRUE(gvn_test::WriteFile(host_data_ + "/Maps/Elsewhere.w3x", map));
  auto host = Host({"+map", "Elsewhere"});
  std::string commands = client_home_ / "commands.txt", shot = client_home_ / "menu.ppm";
  Process client("veldmark",
                 ClientArgs({"-connect", Address(), "+set", "com_cmdfile", commands, "+set", "scr_screenshot_file",
                             shot}),
                 ClientOptions({"SDL_VIDEODRIVER=dummy"}));
  ASSERT_TRUE(client.WaitFor("CL_Disconnect: The map Maps\\Elsewhere.w3x is not here; a host sends its map only in "
                             "its LAN lobby.",
                             true, 20))
      << client.Err();
  ASSERT_TRUE(gvn_test::SendCommands(commands, "screenshot"));
  EXPECT_TRUE(client.WaitFor("Wrote " + shot, false, 10)) << client.Err();
  EXPECT_EQ(client.Err().find("Loading plaque timed out."), std::string::npos);
  client.Signal(SIGKILL);
  client.Wait(10);
  host->Write("quit\n");
  EXPECT_EQ(host->Wait(20), 0);
}

// The address this host's LAN answers come from: a broadcast "info" from
// a socket of our own, answered by the running host.
std::string LanAddress(uint16_t port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  to.sin_port = htons(port);
  std::string address;
  for (int attempt = 0; attempt < 10 && address.empty(); attempt++) {
    sendto(fd, "\xff\xff\xff\xffinfo", 8, 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 300) <= 0) continue;
    char reply[1500];
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    if (recvfrom(fd, reply, sizeof(reply), 0, reinterpret_cast<sockaddr *>(&from), &length) <= 0) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
    address = std::string(text) + ":" + std::to_string(ntohs(from.sin_port));
  }
  close(fd);
  return address;
}

TEST_F(WorldProgram, AKilledPlayerRejoinsFromRejoinTxtThroughTheLanList) {
  gvn_test::VirtualDisplay display;
  if (!display.ok() || !gvn_test::HaveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  auto host = Host({"+set", "sv_rejoin_minutes", "10", "+map", "Demo"});
  std::string lan = LanAddress(port_);
  if (lan.empty()) GTEST_SKIP() << "no LAN broadcast reaches the host on this machine";
  {
    Process first("veldmark", ClientArgs({"-connect", lan, "+set", "name", "Rejoiner"}),
                  ClientOptions({"SDL_VIDEODRIVER=dummy"}));
    ASSERT_TRUE(host->WaitFor("(Rejoiner) connected", true, 20)) << host->Err();
    std::string kept;
    for (int i = 0; i < 100 && kept.empty(); i++) {
      gvn_test::ReadFile(UserFolder() + "/rejoin.txt", &kept);
      if (kept.empty()) usleep(100000);
    }
    ASSERT_NE(kept.find("\t" + lan + "\tRejoiner\tMaps\\Demo.w3x\n"), std::string::npos) << kept;
    first.Signal(SIGKILL);  // no goodbye: the host holds the slot
    first.Wait(10);
  }
  // A new start of the program: the LAN list shows the game to this player
  // only, and joining it rejoins.
  const char *asan = getenv("ASAN_OPTIONS");
  std::string no_leaks = std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
  Process second("veldmark", ClientArgs({"+set", "game_port", std::to_string(port_)}),
                 ClientOptions({display.env(), no_leaks}));
  std::string window = gvn_test::FindWindow(display, {"--name", "Gorvane"});
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(second.WaitFor("CL_LANRefreshServers", true, 20)) << second.Err();
  usleep(500000);  // the host's answer reaches the list
  gvn_test::RunOnDisplay(display,
                         {"xdotool", "windowfocus", "--sync", gvn_test::FindWindow(display, {"--name", "Gorvane"})});
  // The demo map first, then the game to rejoin.
  gvn_test::RunOnDisplay(display, {"xdotool", "key", "Down", "Return"});
  ASSERT_TRUE(second.WaitFor("CL_Connect: rejoining the game at " + lan, true, 20)) << second.Err();
  ASSERT_TRUE(host->WaitFor("rejoins as player 0", true, 20)) << host->Err();
  ASSERT_TRUE(second.WaitFor("CL_SendBegin: sending begin", true, 20)) << second.Err();
  EXPECT_EQ(host->Err().find("(Rejoiner) connected", host->Err().find("(Rejoiner) connected") + 1), std::string::npos)
      << "the same record came back, not a new player";
  second.Signal(SIGKILL);
  second.Wait(10);
  host->Write("quit\n");
  EXPECT_EQ(host->Wait(20), 0);
}

// A player who joined by -connect 127.0.0.1 and lost the link comes back
// into its seat by the same -connect, not as a new player.
TEST_F(WorldProgram, AKilledPlayerRejoinsByConnectingToTheSameAddress) {
  auto host = Host({"+set", "sv_rejoin_minutes", "10", "+map", "Demo"});
  for (int run = 0; run < 2; run++) {
    SCOPED_TRACE(run ? "the second start" : "the first start");
    Process client("veldmark", ClientArgs({"-connect", Address(), "+set", "name", "Returner"}),
                   ClientOptions({"SDL_VIDEODRIVER=dummy"}));
    if (run == 0) {
      ASSERT_TRUE(host->WaitFor("(Returner) connected", true, 20)) << host->Err();
      std::string kept;
      for (int i = 0; i < 100 && kept.find("\tReturner\t") == std::string::npos; i++) {
        gvn_test::ReadFile(UserFolder() + "/rejoin.txt", &kept);
        usleep(100000);
      }
      ASSERT_NE(kept.find("\t" + Address() + "\tReturner\t"), std::string::npos) << kept;
    } else {
      ASSERT_TRUE(client.WaitFor("CL_Connect: rejoining the game at " + Address(), true, 20)) << client.Err();
      ASSERT_TRUE(host->WaitFor("rejoins as player 0", true, 20)) << host->Err();
    }
    ASSERT_TRUE(client.WaitFor("CL_SendBegin: sending begin", true, 20)) << client.Err();
    client.Signal(SIGKILL);  // no goodbye: the host holds the seat
    client.Wait(10);
  }
  std::string log = host->Err();
  EXPECT_EQ(log.find("(Returner) connected", log.find("(Returner) connected") + 1), std::string::npos)
      << "the same seat came back, not a new player";
  host->Write("quit\n");
  EXPECT_EQ(host->Wait(20), 0);
}

// Waits until the file holds the text; what it held last.
std::string WaitForFile(const std::string &path, const std::string &text, bool present = true) {
  std::string held;
  for (int i = 0; i < 200; i++) {
    held.clear();
    gvn_test::ReadFile(path, &held);
    if ((held.find(text) != std::string::npos) == present) break;
    usleep(50000);
  }
  return held;
}

// Runs console text in a program started with com_cmdfile set to path.
void Console(const std::string &path, const std::string &text) {
  ASSERT_TRUE(gvn_test::SendCommands(path, text)) << "the program took no command file";
}

// A player who typed "disconnect" left its seat: its record goes with it,
// and connecting again (by the console's "connect") joins as a new player;
// the LAN list offers the game to join.
TEST_F(WorldProgram, APlayerWhoLeftJoinsAgainAsANewPlayer) {
  auto host = Host({"+set", "sv_rejoin_minutes", "10", "+map", "Demo"});
  std::string commands = client_home_ / "commands.txt";
  gvn_test::Recording recording(client_home_ / "record.txt");
  Process client("veldmark",
                 ClientArgs({"-connect", Address(), "+set", "name", "Leaver", "+set", "com_cmdfile", commands, "+set",
                             "game_port", std::to_string(port_)}),
                 ClientOptions({"SDL_VIDEODRIVER=dummy", recording.env()}));
  ASSERT_TRUE(host->WaitFor("(Leaver) connected", true, 20)) << host->Err();
  std::string kept = WaitForFile(UserFolder() + "/rejoin.txt", "\tLeaver\t");
  ASSERT_NE(kept.find("\t" + Address() + "\tLeaver\t"), std::string::npos) << kept;
  ASSERT_TRUE(client.WaitFor("CL_SendBegin: sending begin", true, 20)) << client.Err();
  Console(commands, "disconnect");
  ASSERT_TRUE(host->WaitFor("SV_Rejoin: player 0 (Leaver) left the game; the slot is given up", true, 20));
  EXPECT_EQ(WaitForFile(UserFolder() + "/rejoin.txt", "\tLeaver\t", false).find("\tLeaver\t"), std::string::npos);
  std::string lan = LanAddress(port_);
  if (!lan.empty()) {
    // The start menu lists the game to join.
    EXPECT_TRUE(recording.WaitFor("DrawText \"Join "));
  }
  Console(commands, "connect " + Address());
  ASSERT_TRUE(host->WaitFor("(Leaver) connected", true, 20));
  for (int i = 0; i < 100 && gvn_test::CountOf(host->Err(), "(Leaver) connected") < 2; i++) usleep(100000);
  std::string log = host->Err();
  EXPECT_EQ(gvn_test::CountOf(log, "(Leaver) connected from"), 2u) << log;
  EXPECT_EQ(log.find("rejoins as player"), std::string::npos) << log;
  EXPECT_EQ(log.find("SV_Rejoin: refused"), std::string::npos) << log;
  client.Signal(SIGKILL);
  client.Wait(10);
  host->Write("quit\n");
  EXPECT_EQ(host->Wait(20), 0);
}

// Two programs of one user on one server, as docs/playing.md shows for two
// players on one machine: each plays a seat of its own, and neither takes
// the other's with the credentials they share a file for.
TEST_F(WorldProgram, TwoClientsOfOneUserKeepTheirOwnSeats) {
  auto host = Host({"+set", "sv_rejoin_minutes", "10", "+map", "Demo"});
  Process first("veldmark", ClientArgs({"-connect", Address(), "+set", "name", "Twin"}),
                ClientOptions({"SDL_VIDEODRIVER=dummy"}));
  ASSERT_TRUE(first.WaitFor("CL_SendBegin: sending begin", true, 20)) << first.Err();
  WaitForFile(UserFolder() + "/rejoin.txt", "\tTwin\t");
  Process second("veldmark", ClientArgs({"-connect", Address(), "+set", "name", "Twin"}),
                 ClientOptions({"SDL_VIDEODRIVER=dummy"}));
  ASSERT_TRUE(second.WaitFor("CL_SendBegin: sending begin", true, 20)) << second.Err();
  std::string kept;
  for (int i = 0; i < 100 && gvn_test::CountOf(kept, "\tTwin\t") < 2; i++) {
    usleep(100000);
    gvn_test::ReadFile(UserFolder() + "/rejoin.txt", &kept);
  }
  EXPECT_EQ(gvn_test::CountOf(kept, "\tTwin\t"), 2u) << kept;
  usleep(500000);
  EXPECT_EQ(first.Err().find("CL_Disconnect"), std::string::npos) << first.Err();
  std::string log = host->Err();
  EXPECT_EQ(gvn_test::CountOf(log, "(Twin) connected from"), 2u) << log;
  EXPECT_EQ(log.find("rejoins as player"), std::string::npos) << log;
  EXPECT_EQ(log.find("dropped"), std::string::npos) << log;
  for (Process *client : {&first, &second}) {
    client->Signal(SIGKILL);
    client->Wait(10);
  }
  host->Write("quit\n");
  EXPECT_EQ(host->Wait(20), 0);
}

// A sign-on step goes in an unreliable message, which a busy host may drop
// unread: a link that loses the first datagram carrying it stands for that.
// The player signs on all the same, well before the host's step allowance
// would drop it.
struct LostStep {
  const char *name;
  std::string bytes;  // what the datagram carrying the step holds
};
void PrintTo(const LostStep &step, std::ostream *out) { *out << step.name; }

class SignOnProgram : public WorldProgram, public ::testing::WithParamInterface<LostStep> {};

TEST_P(SignOnProgram, AStepLostOnTheWayIsSaidAgain) {
  auto host = Host({"+map", "Demo"});
  gvn_test::UdpRelay relay(port_);
  ASSERT_TRUE(relay.ok());
  relay.DropFirst(GetParam().bytes);
  Process client("veldmark", ClientArgs({"-connect", relay.address(), "+set", "name", "Signer"}),
                 ClientOptions({"SDL_VIDEODRIVER=dummy"}));
  bool entered = false, dropped = false;
  gvn_test::WaitUntil(
      [&] {
        entered = host->Out().find("Signer entered the game.") != std::string::npos;
        dropped = host->Err().find("made no progress in its sign-on") != std::string::npos;
        return entered || dropped;
      },
      40);
  EXPECT_EQ(relay.dropped(), 1);
  EXPECT_TRUE(entered && !dropped) << host->Err() << client.Err();
  EXPECT_GE(relay.Carriers(), 2) << "the step was said again";
  EXPECT_NE(client.Err().find("CL_Signon: no answer to"), std::string::npos) << client.Err();
  client.Signal(SIGKILL);
  client.Wait(10);
  host->Write("quit\n");
  EXPECT_EQ(host->Wait(20), 0);
}

INSTANTIATE_TEST_SUITE_P(EachStep, SignOnProgram,
                         ::testing::Values(LostStep{"New", std::string("\x02" "new\0", 5)},
                                           LostStep{"Continuation", std::string("\x02" "configstrings")},
                                           LostStep{"Begin", std::string("\x02" "begin\0", 7)}),
                         [](const ::testing::TestParamInfo<LostStep> &info) { return std::string(info.param.name); });

// A program that hosts a LAN lobby sees it on its start menu as a member
// sees one: what it hosts, the lobby's line, and what closes it, never
// its own game to join. Escape closes it, and so does Enter on the entry;
// the member in it is told.
TEST_F(WorldProgram, ALanHostSeesItsOwnLobbyAndClosesIt) {
  gvn_test::VirtualDisplay display;
  if (!display.ok() || !gvn_test::HaveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  if (!gvn_test::Exists(gvn_test::BuildPath("lanpeer"))) GTEST_SKIP() << "lanpeer is not built";
  const char *asan = getenv("ASAN_OPTIONS");
  std::string no_leaks = std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
  std::string commands = client_home_ / "commands.txt";
  gvn_test::Recording recording(client_home_ / "record.txt");
  Process program("veldmark",
                  ClientArgs({"+set", "game_port", std::to_string(port_), "+set", "com_cmdfile", commands}),
                  ClientOptions({display.env(), no_leaks, recording.env()}));
  std::string window = gvn_test::FindWindow(display, {"--name", "Gorvane"});
  ASSERT_FALSE(window.empty()) << program.Err();
  ASSERT_TRUE(recording.WaitFor("Start Maps\\Demo.w3x")) << program.Err();
  const std::string hosting = "Hosting a LAN lobby on port " + std::to_string(port_) + ".";
  for (const char *keys : {"Escape", "Return"}) {
    SCOPED_TRACE(keys);
    Console(commands, "lobby_start Maps\\Demo.w3x\nlobby_config 2 2 Gorvane Demo\n"
                      "lobby_slot 0 1 0 1 1 0 0 0 100 Host\nlobby_slot 1 1 1 0 2 1 1 0 100 Open");
    std::string shown = recording.WaitForFrame([&](const std::string &frame) {
      return frame.find(hosting) != std::string::npos &&
             frame.find("Lobby: Gorvane Demo (Maps\\Demo.w3x), 2 slots") != std::string::npos &&
             frame.find("Close the lobby") != std::string::npos;
    });
    ASSERT_FALSE(shown.empty()) << program.Err();
    EXPECT_EQ(shown.find("DrawText \"Join "), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Start Maps"), std::string::npos) << shown;
    // A member in the lobby, told when it closes.
    gvn_test::RunOptions options;
    options.timeout_seconds = 40;
    Process member("lanpeer", {Address(), "--name", "Member", "--timeout", "20000", "connect", "lobby", "dropped"},
                   options);
    ASSERT_TRUE(member.WaitFor("in the lobby for Maps\\Demo.w3x", false, 20)) << program.Err() << member.Err();
    gvn_test::RunOnDisplay(display, {"xdotool", "windowfocus", "--sync", window});
    gvn_test::RunOnDisplay(display, {"xdotool", "key", keys});
    std::string closed = recording.WaitForFrame([](const std::string &frame) {
      return frame.find("You closed the lobby.") != std::string::npos &&
             frame.find("Start Maps\\Demo.w3x") != std::string::npos;
    });
    ASSERT_FALSE(closed.empty()) << program.Err();
    EXPECT_EQ(closed.find("DrawText \"Join "), std::string::npos) << "the closed lobby is no game to join";
    EXPECT_EQ(member.Wait(30), 0) << member.Out() << member.Err();
  }
  EXPECT_EQ(program.Err().find("SV_ClientConnect: server full"), std::string::npos);
  program.Signal(SIGKILL);
  program.Wait(10);
}

// A PPM screenshot: its size and pixels.
struct Picture {
  int width = 0, height = 0;
  std::string rgb;
  uint32_t at(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return static_cast<uint8_t>(rgb[i]) << 16 | static_cast<uint8_t>(rgb[i + 1]) << 8 | static_cast<uint8_t>(rgb[i + 2]);
  }
};

bool ReadPpm(const std::string &path, Picture *out) {
  std::string bytes;
  if (!gvn_test::ReadFile(path, &bytes)) return false;
  std::istringstream in(bytes);
  std::string magic;
  int max = 0;
  in >> magic >> out->width >> out->height >> max;
  in.get();
  if (magic != "P6" || max != 255) return false;
  out->rgb = bytes.substr(static_cast<size_t>(in.tellg()));
  return out->rgb.size() == static_cast<size_t>(out->width) * out->height * 3;
}

TEST_F(WorldProgram, TheDemoDrawsAtEveryWindowSizeAndPolicy) {
  struct Row {
    const char *mode;
    int width, height;
    bool centred;  // ConsoleUI.fdf asks for the centred canvas
  } rows[] = {{"2", 1024, 768, false}, {"6", 1280, 1024, false}, {"10", 1920, 1080, false},
              {"10", 1920, 1080, true}, {"4", 1280, 720, true}};
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.mode) + (r.centred ? " centred" : ""));
    std::string fdf = client_data_ + "/UI/FrameDef/UI";
    gvn_test::MakeDirs(fdf);
    if (r.centred)
      ASSERT_TRUE(gvn_test::WriteFile(fdf + "/ConsoleUI.fdf", "Frame \"X\" { File \"ConsoleTexture05\", }\n"));
    else
      remove((fdf + "/ConsoleUI.fdf").c_str());
    std::string shot = client_home_ / (std::string("shot-") + r.mode + (r.centred ? "c" : "") + ".ppm");
    RunResult run = gvn_test::Run("veldmark",
                                  ClientArgs({"+set", "vid_mode", r.mode, "+set", "scr_screenshot_file", shot, "+map",
                                              "Demo", "+screenshot", "3", "+set", "com_maxfps", "250",
                                              "+set", "com_frame_limit", "40"}),
                                  ClientOptions({"SDL_VIDEODRIVER=dummy"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(r.centred ? "UI canvas: expand-center policy" : "UI canvas: stretch policy"),
              std::string::npos);
    EXPECT_EQ(run.err.find("rejected while a world owns presentation"), std::string::npos)
        << "a start on a map queues no start menu";
    Picture picture;
    ASSERT_TRUE(ReadPpm(shot, &picture)) << run.err;
    EXPECT_EQ(picture.width, r.width);
    EXPECT_EQ(picture.height, r.height);
    // The ground fills the middle of the screen, between the sky and the
    // game's HUD along the bottom, in greens; units show in their players'
    // colours.
    int green = 0, marks = 0;
    int top = picture.height * 45 / 100, bottom = picture.height * 70 / 100;
    for (int y = top; y < bottom; y += 7)
      for (int x = 0; x < picture.width; x += 7) {
        uint32_t c = picture.at(x, y);
        int rr = c >> 16, gg = (c >> 8) & 0xff, bb = c & 0xff;
        green += gg > rr && gg > bb && gg > 60;
      }
    for (int y = 0; y < picture.height; y++)
      for (int x = 0; x < picture.width; x++) {
        uint32_t c = picture.at(x, y);
        int rr = c >> 16, gg = (c >> 8) & 0xff, bb = c & 0xff;
        // The two players' marks (red, blue); the water is a darker blue.
        marks += (rr > 180 && gg < 80 && bb < 80) || (bb > 200 && rr < 60 && gg < 120);
      }
    int samples = ((bottom - top + 6) / 7) * ((picture.width + 6) / 7);
    EXPECT_GT(green, samples * 8 / 10) << "the terrain under the camera";
    EXPECT_GT(marks, 20) << "units in view";
  }
}

// A lobby whose map the host sends damaged every time (or, with
// GVN_TEST_SLOW_HOSTS=1 for a person looking at the screen, every other way
// a download gives up: the host cannot send it, it is larger than the
// player allows, the folder is full, the map cannot be saved, the host
// stops sending or trickles): the player's screen says why the download
// gave up and what to do, the program asks for no more, and Escape leaves
// the lobby. GVN_TEST_KEEP_SHOTS=DIR keeps each screenshot there.
TEST_F(WorldProgram, AFailedLobbyDownloadIsShownOnThePlayersScreen) {
  gvn_test::VirtualDisplay display;
  if (!display.ok() || !gvn_test::HaveProgram("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  constexpr uint32_t kMapSize = 3600;
  struct Case {
    const char *name;
    bool always;        // run in every suite (the others with GVN_TEST_SLOW_HOSTS=1)
    uint32_t pieces;    // pieces sent for each request (0: none)
    uint32_t length;    // bytes in each piece
    uint32_t every;     // requests answered: one in every
    uint32_t stated;    // the size the pieces state (0: the host cannot send it)
    const char *map;    // the lobby's map
    bool blocked;       // a file stands where the map's folder would be made
    std::vector<std::string> settings;  // the player's
    const char *shown;  // the start of what the player is told
  } cases[] = {
      {"damaged", true, 3, 1200, 1, kMapSize, "Maps\\Broken.w3x", false, {}, "The map could not be downloaded intact."},
      {"cannot_send", false, 1, 1200, 1, 0, "Maps\\Broken.w3x", false, {}, "The host cannot send this map."},
      {"too_large", false, 1, 1200, 1, 2u << 20, "Maps\\Broken.w3x", false, {"+set", "cl_download_max_mb", "1"},
       "The host cannot send this map."},
      {"folder_full", false, 1, 1200, 1, kMapSize, "Maps\\Broken.w3x", false, {"+set", "cl_download_folder_mb", "0"},
       "The download folder is full"},
      {"cannot_save", false, 1, 1200, 1, kMapSize, "Maps\\Download\\Broken.w3x", true, {},
       "The downloaded map could not be saved."},
      {"silent", false, 0, 0, 1, kMapSize, "Maps\\Broken.w3x", false, {}, "The map download stalled."},
      {"trickle", false, 1, 1, 20, kMapSize, "Maps\\Broken.w3x", false, {}, "The map download was too slow."},
  };
  const char *slow_hosts = getenv("GVN_TEST_SLOW_HOSTS");
  const char *keep_shots = getenv("GVN_TEST_KEEP_SHOTS");
  const char *asan = getenv("ASAN_OPTIONS");
  std::string no_leaks = std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
  gvn_test::StartClient();  // the engine's sockets for the host's side
  const std::string map = gvn_test::RandomBytes(kMapSize, 21);
  for (const Case &c : cases) {
    if (!c.always && !(slow_hosts && strcmp(slow_hosts, "1") == 0)) continue;
    SCOPED_TRACE(c.name);
    remove((UserFolder() + "/Maps/Download").c_str());
    if (c.blocked) {
      gvn_test::MakeDirs(UserFolder() + "/Maps");
      ASSERT_TRUE(gvn_test::WriteFile(UserFolder() + "/Maps/Download", "a file, not a folder"));
    }
    gvn_test::FakeServer host;
    std::string record = client_home_ / (std::string("record-") + c.name + ".txt");
    std::string commands = client_home_ / "commands.txt", shot = client_home_ / (std::string(c.name) + ".png");
    std::vector<std::string> args = {"-connect", host.address(), "+set", "com_cmdfile", commands, "+set",
                                     "scr_screenshot_file", shot};
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    Process client("veldmark", ClientArgs(args), ClientOptions({display.env(), no_leaks, "GVN_RENDERER_RECORD=" + record}));
    bool accepted = false;
    for (int i = 0; i < 20 && !accepted; i++) accepted = host.AcceptConnect();
    ASSERT_TRUE(accepted) << client.Err();
    gvn_test::Message lobby;
    lobby.Byte(svc_lobby_setup).String(c.map).String("Broken").Byte(2).Byte(0).Byte(255).Long(1);
    host.Send(lobby);
    // Pieces under a CRC that is not the bytes' own: a whole transfer
    // arrives damaged.
    auto piece = [&](uint32_t offset, uint32_t length) {
      std::string d = "mapdata\n";
      auto u32 = [&](uint32_t v) { d.append(reinterpret_cast<const char *>(&v), 4); };
      u32(c.stated);
      u32(12345);
      u32(offset);
      uint16_t n = static_cast<uint16_t>(length);
      d.append(reinterpret_cast<const char *>(&n), 2);
      d += map.substr(offset, length);
      Netchan_OutOfBand(NET_SOURCE_SERVER, static_cast<uint32_t>(d.size()), d.data(), host.channel().remote);
    };
    size_t seen = 0;
    uint32_t answered = 0, requests = 0;
    bool shown = false;
    for (int i = 0; i < 600 && !shown; i++) {
      host.Pump();
      for (; seen < host.out_of_band().size(); seen++) {
        unsigned offset = 0;
        if (sscanf(host.out_of_band()[seen].c_str(), "getmap 35 %u", &offset) != 1) continue;
        if (requests++ % c.every) continue;
        answered++;
        for (uint32_t k = 0; k < c.pieces && offset < map.size(); k++, offset += c.length)
          piece(offset, std::min<uint32_t>(c.length, static_cast<uint32_t>(map.size()) - offset));
      }
      if (i % 4 == 0) {
        gvn_test::Message nop;
        nop.Byte(svc_nop);
        host.Send(nop);
      }
      std::string calls;
      gvn_test::ReadFile(record, &calls);
      shown = calls.find(c.shown) != std::string::npos;
      if (!shown) usleep(50000);
    }
    ASSERT_TRUE(shown) << client.Err();
    Console(commands, "screenshot");
    EXPECT_TRUE(client.WaitFor("Wrote " + shot, false, 10)) << client.Err();
    if (keep_shots) {
      std::string picture;
      if (gvn_test::ReadFile(shot, &picture))
        gvn_test::WriteFile(std::string(keep_shots) + "/" + c.name + ".png", picture);
    }
    // Nothing more is asked for: the reason stays on the screen.
    host.Pump();
    size_t asked = host.out_of_band().size();
    usleep(600000);
    host.Pump();
    for (size_t k = asked; k < host.out_of_band().size(); k++)
      EXPECT_NE(host.out_of_band()[k].rfind("getmap", 0), 0u) << host.out_of_band()[k];
    gvn_test::RunOnDisplay(display,
                           {"xdotool", "windowfocus", "--sync", gvn_test::FindWindow(display, {"--name", "Gorvane"})});
    gvn_test::RunOnDisplay(display, {"xdotool", "key", "Escape"});
    EXPECT_TRUE(client.WaitFor("CL_Disconnect: Disconnected.", true, 10)) << client.Err();
    bool left = false;
    for (int i = 0; i < 100 && !left; i++) {
      host.Pump();
      for (const std::string &command : host.commands()) left = left || command == "disconnect";
      if (!left) usleep(50000);
    }
    EXPECT_TRUE(left) << "the host hears the player leave";
    client.Signal(SIGKILL);
    client.Wait(10);
  }
}

// A host whose map, sound and model names and printed texts hold terminal
// controls (an escape sequence, a bell, a one-byte CSI, a bidirectional
// override): neither the program's standard output nor its error shows
// one, while the lines that name them are still there. A name with a C0
// control (a line break would forge a log line) names no file: it is
// refused as it comes.
TEST_F(WorldProgram, AHostsControlBytesReachNeitherStream) {
  gvn_test::StartClient();  // the engine's sockets for the host's side
  const std::string controls[] = {"\x1b[", "\x07", "\x9b", "\xc2\x9b", "\xe2\x80\xae", "\x1b]0;t"};
  struct Case {
    const char *name;
    std::string map, sound;     // CS_MAP, a sound of CS_SOUNDS
    std::vector<std::string> logged;
  } cases[] = {
      {"a map name with C1 and bidirectional controls", "Maps\\Gone\xc2\x9b" "31m\xe2\x80\xae.w3x", "",
       {"CM_LoadMap: unable to read map bytes for checksum Maps\\Gone", "CL_Disconnect: The map Maps\\Gone"}},
      {"a map name with an escape and a bell", "Maps\\Gone\x1b[31m\x07.w3x", "",
       {"CL_ParseConfigString: refusing the path \"Maps\\Gone [31m .w3x\" of config string " + std::to_string(CS_MAP)}},
      {"sound names of a map that is here", "Maps\\Demo.w3x", "Sound\\Bell\xc2\x9b" "2J\xe2\x80\xae.wav",
       {"[sound] Sound\\Bell", ": failed to read audio file",
        "CL_ParseConfigString: refusing the path \"Sound\\Alarm [2J .wav\" of config string " +
            std::to_string(CS_SOUNDS + 2)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gvn_test::FakeServer host;
    Process client("veldmark", ClientArgs({"-connect", host.address()}), ClientOptions({"SDL_VIDEODRIVER=dummy"}));
    bool accepted = false;
    for (int i = 0; i < 20 && !accepted; i++) accepted = host.AcceptConnect();
    ASSERT_TRUE(accepted) << client.Err();
    gvn_test::Message m;
    if (!c.sound.empty()) m.Byte(svc_configstring).Short(CS_SOUNDS + 1).String(c.sound.c_str());
    m.Byte(svc_configstring).Short(CS_SOUNDS + 2).String("Sound\\Alarm\x1b[2J\x07.wav");
    m.Byte(svc_console_print).String("the host says \x1b[5m\x07hello\xe2\x80\xae\n");
    gvn_test::WriteSignOn(m, c.map.c_str());
    host.Send(m);
    for (const std::string &line : c.logged) ASSERT_TRUE(client.WaitFor(line, true, 20)) << line << client.Err();
    ASSERT_TRUE(client.WaitFor("the host says", false, 10)) << client.Out();
    client.Signal(SIGKILL);
    client.Wait(10);
    for (const std::string &stream : {client.Out(), client.Err()})
      for (const std::string &control : controls)
        EXPECT_EQ(stream.find(control), std::string::npos) << gvn_test::CountOf(stream, control) << " in:\n" << stream;
  }
}

// A host that signs on again, on another map, naming another long sound:
// the program holds the old sound or the new one, never both beside each
// other past s_max_decoded_mb (small files that decode to 150 MB each).
TEST_F(WorldProgram, LongSoundsAcrossASignOnAgainStayWithinTheDecodedBound) {
  std::string slow = gvn_media::WriteWav({1, 1, 1000, 8}, std::string(1700000, '\x90'));
  gvn_test::MakeDirs(client_data_ + "/Sound/Slow");
  for (const char *name : {"A", "B"})
    ASSERT_TRUE(gvn_test::WriteFile(client_data_ + "/Sound/Slow/" + name + ".wav", slow));
  std::string map;
  ASSERT_TRUE(gvn_test::ReadFile(client_data_ + "/Maps/Demo.w3x", &map));
  ASSERT_TRUE(gvn_test::WriteFile(client_data_ + "/Maps/Again.w3x", map));
  gvn_test::StartClient();  // the engine's sockets for the host's side
  gvn_test::FakeServer host;
  // Under AddressSanitizer freed memory waits in a quarantine before its
  // reuse: without one, the peak counts what the program holds.
  const char *asan = getenv("ASAN_OPTIONS");
  std::string reuse = std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan ? ":" : "") + "quarantine_size_mb=0";
  Process client("veldmark", ClientArgs({"-connect", host.address()}), ClientOptions({"SDL_VIDEODRIVER=dummy", reuse}));
  bool accepted = false;
  for (int i = 0; i < 20 && !accepted; i++) accepted = host.AcceptConnect();
  ASSERT_TRUE(accepted) << client.Err();
  struct Step {
    const char *map, *sound;
  } steps[] = {{"Maps\\Demo.w3x", "Sound\\Slow\\A.wav"}, {"Maps\\Again.w3x", "Sound\\Slow\\B.wav"}};
  auto begun = [&] {
    host.Pump();
    return static_cast<int>(std::count(host.commands().begin(), host.commands().end(), "begin"));
  };
  for (const Step &step : steps) {
    // As a sign-on gives them: the map first, then its config strings.
    gvn_test::Message m;
    m.Byte(svc_configstring).Short(CS_MAP).String(step.map);
    m.Byte(svc_configstring).Short(CS_SOUNDS + 1).String(step.sound);
    gvn_test::WriteSignOn(m, step.map);
    size_t heard = host.commands().size();
    host.Send(m);
    // This host answers no "begin", which the client says again each
    // second; once it reports loading this map, the last map's is no
    // longer said, and the next "begin" is this map's.
    auto loading = [&]() -> size_t {
      host.Pump();
      for (size_t i = heard; i < host.commands().size(); i++)
        if (host.commands()[i].rfind("loading ", 0) == 0) return i;
      return 0;
    };
    for (int i = 0; i < 400 && !loading(); i++) usleep(50000);
    size_t loaded_from = loading();
    ASSERT_GT(loaded_from, 0u) << client.Err();
    auto before = std::count(host.commands().begin(), host.commands().begin() + static_cast<long>(loaded_from), "begin");
    for (int i = 0; i < 400 && begun() == before; i++) usleep(50000);
    ASSERT_GT(begun(), before) << client.Err();
  }
  long peak_kb = gvn_test::PeakMemoryKb(client.pid());
  client.Signal(SIGKILL);
  client.Wait(10);
  std::string log = client.Err();
  EXPECT_EQ(log.find("refused: the decoded sounds would take more"), std::string::npos) << log;
  // Each sound is 150 MB decoded: held together they would pass 300 MB.
  EXPECT_LT(peak_kb, 280L << 10) << "peak " << peak_kb << " kB";
}

// A host of our own that says hostile things: map paths outside the game
// folders, a map larger than any, a loading path that climbs out.
TEST_F(WorldProgram, AHostileHostsPathsAndSizesAreRefused) {
  gvn_test::StartClient();  // the engine's sockets for the host's side
  gvn_test::FakeServer host;
  Process client("veldmark", ClientArgs({"-connect", host.address()}), ClientOptions({"SDL_VIDEODRIVER=dummy"}));
  bool accepted = false;
  for (int i = 0; i < 20 && !accepted; i++) accepted = host.AcceptConnect();
  ASSERT_TRUE(accepted) << client.Err();
  ASSERT_TRUE(client.WaitFor("Veldmark initialized", true, 10));
  auto lobby = [&](const char *map) {
    gvn_test::Message m;
    m.Byte(svc_lobby_setup).String(map).String("X").Byte(2).Byte(0).Byte(255).Long(1);
    host.Send(m);
  };
  lobby("Maps\\..\\..\\..\\evil.w3x");
  ASSERT_TRUE(client.WaitFor("CL_MapTransfer: refusing to download a map with an unsafe path", true, 10))
      << client.Err();
  lobby("Maps\\Huge.w3x");
  bool getmap = false;
  for (int i = 0; i < 100 && !getmap; i++) {
    host.Pump();
    for (const std::string &text : host.out_of_band()) getmap = getmap || text.rfind("getmap", 0) == 0;
    if (!getmap) usleep(50000);
  }
  ASSERT_TRUE(getmap) << client.Err();
  std::string mapdata = "mapdata\n";
  uint32_t fields[3] = {3000000000u, 1, 0};
  mapdata.append(reinterpret_cast<const char *>(fields), 12);
  mapdata.append("\x04\x00" "abcd", 6);
  Netchan_OutOfBand(NET_SOURCE_SERVER, static_cast<uint32_t>(mapdata.size()), mapdata.data(), host.channel().remote);
  ASSERT_TRUE(client.WaitFor("CL_MapTransfer: the host states 3000000000 bytes for Maps\\Huge.w3x", true, 10))
      << client.Err();
  gvn_test::Message climb;
  climb.Byte(svc_configstring).Short(CS_MAP).String("..\\..\\..\\etc\\passwd.w3x");
  climb.Byte(svc_configstring).Short(CS_MODELS + 1).String("C:\\Windows\\x.mdx");
  host.Send(climb);
  ASSERT_TRUE(client.WaitFor("CL_ParseConfigString: refusing the unsafe map path", true, 10)) << client.Err();
  gvn_test::Message bye;
  bye.Byte(svc_disconnect);
  host.Send(bye);
  ASSERT_TRUE(client.WaitFor("CL_Disconnect: Server disconnected.", true, 10)) << client.Err();
  EXPECT_EQ(client.Err().find("CL_SendBegin"), std::string::npos);
  EXPECT_FALSE(gvn_test::Exists(UserFolder() + "/Maps/Huge.w3x.part"));
  EXPECT_FALSE(gvn_test::Exists(client_home_.path() + "/evil.w3x"));
  client.Signal(SIGKILL);
  client.Wait(10);
}

}  // namespace
