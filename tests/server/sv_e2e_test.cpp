// The dedicated server as people run it: the real program with a temporary
// HOME on a port of its own, and lanpeer processes joining it over UDP.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "server/sv_e2e_fixture.h"

namespace {

using gvn_test::Process;
using gvn_test::RunResult;
using sv_test::DedicatedServer;
using sv_test::Field;
using sv_test::make_script_map;

TEST_F(DedicatedServer, TheDemoMapGreetsPlayersWhoSignOn) {
  UseDemoData();
  auto server = Start("Demo");
  RunResult peer = Lanpeer({"connect", "signon", "expect", "Welcome to the Gorvane demo map", "report"});
  ASSERT_EQ(peer.status, 0) << peer.out << peer.err << server->Err();
  EXPECT_EQ(Field(peer.out, "map"), "Maps\\Demo.w3x");
  EXPECT_EQ(Field(peer.out, "maxclients"), "28");
  EXPECT_EQ(Field(peer.out, "baselines"), "15");  // every unit the script places
  EXPECT_EQ(Field(peer.out, "unknown"), "0");
  EXPECT_EQ(Field(peer.out, "bad_deltas"), "0");
  EXPECT_NE(Field(peer.out, "checksum"), "0");
  EXPECT_GE(std::stoi(Field(peer.out, "configstrings")), 10);
  EXPECT_NE(peer.out.find("mirror configstrings\nmirror baselines\nmirror precache\n"), std::string::npos);
  EXPECT_TRUE(server->Running());
  // The server may print the greeting after the peer has read it.
  EXPECT_TRUE(server->WaitFor("Welcome to the Gorvane demo map! (greeting 1)", false, 20)) << server->Out();
}

TEST_F(DedicatedServer, PlayersOfOneGameEachGetASeatAndHearEachOther) {
  UseDemoData();
  auto server = Start("Demo");
  gvn_test::RunOptions options;
  // Each is greeted and heard by the name it signed on with; a busy machine
  // may take longer than a peer's default wait for a step.
  Process first("lanpeer",
                Peer({"--name", "First", "--timeout", "20000", "connect", "signon", "expect", "First entered the game.",
                      "expect", "Second entered the game.", "expect", "Second: hello", "report"}),
                options);
  ASSERT_TRUE(server->WaitFor("as player 0", true, 10)) << server->Err();
  RunResult second =
      Lanpeer({"--name", "Second", "--timeout", "20000", "connect", "signon", "cmd", "say hello", "expect",
               "Second: hello"});
  EXPECT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(first.Wait(20), 0) << first.Out();
  EXPECT_NE(server->Err().find("(Second) connected from 127.0.0.1"), std::string::npos);
  EXPECT_NE(server->Err().find("as player 1"), std::string::npos);
}

TEST_F(DedicatedServer, AScriptThatMakesThreeUnitsAndPrints) {
  make_script_map(data_ + "/Maps/Three.w3x",
                  "function main takes nothing returns nothing\n"
                  "    call CreateUnit(Player(0), 'hfoo', 0.0, 0.0, 0.0)\n"
                  "    call CreateUnit(Player(0), 'hfoo', 100.0, 0.0, 90.0)\n"
                  "    call CreateUnit(Player(1), 'opeo', 200.0, 50.0, 180.0)\n"
                  "    call TriggerSleepAction(0.5)\n"
                  "    call BJDebugMsg(\"three units made: \" + I2S(3))\n"
                  "endfunction\n");
  auto server = Start("Three");
  ASSERT_TRUE(server->WaitFor("three units made: 3", false, 10)) << server->Err();
  RunResult peer = Lanpeer({"connect", "signon", "frames", "3", "report"});
  ASSERT_EQ(peer.status, 0) << peer.out;
  EXPECT_EQ(Field(peer.out, "baselines"), "3");
  EXPECT_EQ(Field(peer.out, "entities"), "3");
  // The script ran against the built-in declarations: the folder has no
  // common.j of its own.
  EXPECT_EQ(server->Err().find("JASS runtime error"), std::string::npos) << server->Err();
}

// Each release's scripts in the data folder: the standard library starts
// (the later one reads the player counts from natives), a library's
// initialiser runs by name, and main and a timer after it finish without
// an error; the neutral players are left out of the seats either way.
TEST_F(DedicatedServer, TheOutsideGamesScriptsLoadWhenTheFolderHasThem) {
  struct Release {
    const char *folder, *seats;
  } releases[] = {{"jass", "12"}, {"jass-131", "24"}};
  for (const Release &release : releases) {
    SCOPED_TRACE(release.folder);
    std::string fixtures = std::string(GVN_FIXTURES_DIR) + "/" + release.folder;
    std::string common, blizzard;
    if (!gvn_test::ReadFile(fixtures + "/common.j", &common) || !gvn_test::ReadFile(fixtures + "/Blizzard.j", &blizzard))
      GTEST_SKIP() << "no reference scripts";
    gvn_test::MakeDirs(data_ + "/Scripts");
    gvn_test::WriteFile(data_ + "/Scripts/common.j", common);
    gvn_test::WriteFile(data_ + "/Scripts/Blizzard.j", blizzard);
    make_script_map(data_ + "/Maps/Std.w3x",
                    "function LibraryInit takes nothing returns nothing\n"
                    "    call BJDebugMsg(\"library ready\")\n"
                    "endfunction\n"
                    "function Later takes nothing returns nothing\n"
                    "    call BJDebugMsg(\"a second later\")\n"
                    "endfunction\n"
                    "function main takes nothing returns nothing\n"
                    "    call InitBlizzard()\n"
                    "    call ExecuteFunc(\"LibraryInit\")\n"
                    "    call CreateUnit(Player(0), 'hfoo', 0.0, 0.0, 0.0)\n"
                    "    call TimerStart(CreateTimer(), 1.0, false, function Later)\n"
                    "    call BJDebugMsg(\"standard library ready\")\n"
                    "endfunction\n");
    auto server = Start("Std");
    EXPECT_TRUE(server->WaitFor("a second later", false, 20)) << server->Err();
    EXPECT_NE(server->Out().find("library ready\nstandard library ready\n"), std::string::npos) << server->Out();
    RunResult peer = Lanpeer({"connect", "signon", "report"});
    EXPECT_EQ(peer.status, 0) << peer.out;
    EXPECT_EQ(Field(peer.out, "baselines"), "1");
    RunResult info = Lanpeer({"info"});
    EXPECT_NE(info.out.find(std::string("\\maxplayers\\") + release.seats + "\\"), std::string::npos) << info.out;
    EXPECT_EQ(server->Err().find("JASS runtime error"), std::string::npos) << server->Err();
    server->Write("quit\n");
    EXPECT_EQ(server->Wait(20), 0) << server->Err();
  }
}

TEST_F(DedicatedServer, SignOnCommandsOutOfOrderChangeNothing) {
  UseDemoData();
  auto server = Start("Demo");
  RunResult peer = Lanpeer({"connect", "nomirror", "cmd", "begin", "cmd", "baselines", "cmd", "configstrings 3",
                            "cmd", "begin", "wait", "400", "report", "automirror", "signon", "cmd", "begin", "cmd",
                            "new", "wait", "300", "report"});
  ASSERT_EQ(peer.status, 0) << peer.out << server->Err();
  // Before "new" nothing was sent: no strings, no baselines, no snapshots.
  size_t first = peer.out.find("report ");
  ASSERT_NE(first, std::string::npos);
  std::string early = peer.out.substr(first, peer.out.find('\n', first) - first);
  EXPECT_EQ(Field(early, "configstrings"), "0");
  EXPECT_EQ(Field(early, "frames"), "0");
  EXPECT_EQ(Field(early, "baselines"), "0");
  // Then the sequence worked, and the late "begin" and "new" were ignored.
  size_t last = peer.out.rfind("report ");
  std::string late = peer.out.substr(last, peer.out.find('\n', last) - last);
  EXPECT_GE(std::stoi(Field(late, "frames")), 1) << late;
  EXPECT_EQ(Field(late, "baselines"), "15");
  std::string log = server->Err();
  size_t begins = 0;
  for (size_t at = server->Out().find("lanpeer entered"); at != std::string::npos;
       at = server->Out().find("lanpeer entered", at + 1))
    begins++;
  EXPECT_EQ(begins, 1u) << server->Out();
  EXPECT_NE(log.find("\"begin\" from client 0 ignored: early in its sign-on"), std::string::npos) << log;
  // "begin" came early twice: told once.
  EXPECT_EQ(gvn_test::CountOf(log, "\"begin\" from client 0 ignored: early in its sign-on"), 1u) << log;
  EXPECT_NE(log.find("\"new\" from client 0 ignored: in the game"), std::string::npos) << log;
}

TEST_F(DedicatedServer, MalformedMessagesDoNotStopIt) {
  UseDemoData();
  auto server = Start("Demo");
  std::string noise;
  for (int i = 0; i < 300; i++) noise += "0123456789abcdef"[(i * 7 + 3) % 16];
  // Broken messages on its channel first: the peer itself goes on playing.
  RunResult hostile = Lanpeer({"connect", "signon", "raw", "00", "raw", "02" + std::string(3000, '6') + "00", "raw",
                               "04ff", "raw", "0101", "raw", "03ff0102", "raw", noise, "raw",
                               "02" + std::string(4200, '2') + "00", "cmd", "ping", "expect", "pong",
                               // Then datagrams that no channel can take.
                               "rawudp", noise, "rawudp", "ffffffff", "rawudp", "ffffffff636f6e6e656374", "oob",
                               "connect 35 x\\n\\\\name", "oob", "info extra words", "oob",
                               "getmap 35 4294967295", "wait", "300"});
  EXPECT_EQ(hostile.status, 0) << hostile.out << hostile.err;
  EXPECT_TRUE(server->Running());
  // Another player still gets in and plays.
  RunResult peer = Lanpeer({"connect", "signon", "cmd", "ping", "expect", "pong"});
  EXPECT_EQ(peer.status, 0) << peer.out;
  EXPECT_NE(server->Err().find("Unknown message 0"), std::string::npos);
}

// A player's escape sequences and bells are text like any other by the
// time the host's terminal shows them.
TEST_F(DedicatedServer, WhatPlayersTypeReachesTheHostsTerminalWithoutControlBytes) {
  UseDemoData();
  auto server = Start("Demo");
  std::string command = "say \x1b[31mRED \x07" "bell", hex = "02";
  for (unsigned char c : command) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
  RunResult peer = Lanpeer({"connect", "signon", "raw", hex + "00", "expect", "RED", "cmd", "ping", "expect", "pong"});
  ASSERT_EQ(peer.status, 0) << peer.out << server->Err();
  ASSERT_TRUE(server->WaitFor("[31mRED  bell", false, 10)) << server->Out();
  for (const std::string &text : {server->Out(), server->Err()}) {
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\x07'), std::string::npos);
  }
}

TEST_F(DedicatedServer, AServerWhosePortIsTakenEnds) {
  UseDemoData();
  int taken = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
  auto server = Launch({"+map", "Demo"});
  EXPECT_EQ(server->Wait(20), 1) << server->Err();
  EXPECT_NE(server->Err().find("SV_EnsureServerPort: failed to bind UDP server port"), std::string::npos);
  EXPECT_EQ(server->Err().find("Server initialized."), std::string::npos);
  close(taken);
}

// The fixture's own guard against ports other tests take meanwhile: a
// server that finds its port held is started on another, and a line to a
// program that has ended fails without ending the test.
TEST_F(DedicatedServer, ATestServerWhosePortWasTakenStartsOnAnother) {
  UseDemoData();
  int taken = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
  uint16_t held = port_;
  auto server = Start("Demo");
  EXPECT_NE(port_, held);
  RunResult info = Lanpeer({"info"});
  EXPECT_NE(info.out.find("\\maxplayers\\"), std::string::npos) << info.out;
  server->Write("quit\n");
  EXPECT_EQ(server->Wait(20), 0) << server->Err();
  server->Write("quit\n");
  close(taken);
}

// A player's pause is that player's: it ends on "pause 0", after its bound
// (cut to two seconds here), and when the player leaves, and everyone is
// told who paused, by name. A pause that ran out is not renewed at once,
// even by "pause 0" and "pause 1" sent together.
TEST_F(DedicatedServer, APauseEndsWithItsPlayerOrItsTime) {
  UseDemoData();
  auto server = Start("Demo", {"+set", "game_pause_seconds", "2"});
  gvn_test::RunOptions options;
  Process pauser("lanpeer",
                 Peer({"--name", "Pauser", "connect", "signon", "cmd", "pause 1", "expect", "Pauser paused the game.",
                       "cmd", "pause 0", "expect", "Pauser resumed the game.", "cmd", "pause 1", "expect",
                       "Pauser held the pause too long; the game goes on.", "cmd", "pause 0", "cmd", "pause 1",
                       "expect", "You held the pause too long; you may pause again in 2 seconds.", "cmd", "ping",
                       "expect", "pong", "wait", "2200", "cmd", "pause 1", "expect", "Pauser paused the game.",
                       "disconnect", "wait", "100"}),
                 options);
  ASSERT_TRUE(server->WaitFor("as player 0", true, 10)) << server->Err();
  RunResult other = Lanpeer({"--name", "Other", "--timeout", "20000", "connect", "signon", "expect",
                             "Pauser held the pause too long; the game goes on.", "expect",
                             "Pauser left; their pause is over.", "cmd", "ping", "expect", "pong"});
  EXPECT_EQ(other.status, 0) << other.out << server->Out();
  EXPECT_EQ(pauser.Wait(20), 0) << pauser.Out();
  // Three pauses: the first, the one that ran out, and the one taken after
  // the rest; the pair sent at once paused nothing.
  EXPECT_EQ(gvn_test::CountOf(server->Out(), "Pauser paused the game."), 3u) << server->Out();
  server->Write("paused\n");
  EXPECT_TRUE(server->WaitFor("\"paused\" is \"0\"", false, 10)) << server->Out();
}

// A player whose client has loaded and waits at "Press any key to
// continue" is making progress: it stays past both sign-on allowances (cut
// to one and two seconds here) and enters when the player goes on; one
// that waits past the host's own bound for that is told why it is dropped.
TEST_F(DedicatedServer, APlayerAtItsLoadingScreenIsWaitedForAndToldWhenNoLonger) {
  UseDemoData();
  auto server = Start("Demo", {"+set", "sv_signon_step_ms", "1000", "+set", "sv_signon_total_ms", "2000", "+set",
                               "sv_ready_wait_ms", "10000"});
  auto client = [&](const std::string &name, const std::string &commands) {
    gvn_test::RunOptions options;
    options.env = {"HOME=" + home_.path() + "/" + name, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    gvn_test::MakeDirs(home_.path() + "/" + name);
    return std::make_unique<Process>(
        "veldmark", std::vector<std::string>{"-data", data_, "-connect", "127.0.0.1:" + std::to_string(port_), "+set",
                                             "name", name, "+set", "cl_loading_wait", "1", "+set", "com_cmdfile",
                                             commands},
        options);
  };
  std::string commands = home_ / "continue.txt";
  auto back = client("Back", commands);
  auto away = client("Away", home_ / "never.txt");
  ASSERT_TRUE(back->WaitFor("Loading: ready, waiting for acknowledgement", true, 30)) << back->Err();
  ASSERT_TRUE(away->WaitFor("Loading: ready, waiting for acknowledgement", true, 30)) << away->Err();
  usleep(3000 * 1000);  // past both allowances of the sign-on
  ASSERT_TRUE(gvn_test::WriteFile(commands, "continue_loading\n"));
  EXPECT_TRUE(server->WaitFor("Back entered the game.", false, 20)) << server->Out() << server->Err();
  EXPECT_TRUE(away->WaitFor("CL_Disconnect: You waited at the loading screen longer than the host waits; it dropped "
                            "you.",
                            true, 20))
      << away->Err();
  std::string log = server->Err();
  EXPECT_EQ(gvn_test::CountOf(log, "timed out"), 1u) << log;
  EXPECT_NE(log.find("timed out: it waited at its loading screen longer than the host waits"), std::string::npos)
      << log;
  EXPECT_EQ(back->Err().find("CL_Disconnect"), std::string::npos) << back->Err();
  back->Signal(SIGTERM);
  away->Signal(SIGTERM);
  EXPECT_EQ(back->Wait(20), 0);
  EXPECT_EQ(away->Wait(20), 0);
}

TEST_F(DedicatedServer, QuitOnTheConsoleTellsThePlayers) {
  UseDemoData();
  auto server = Start("Demo");
  gvn_test::RunOptions options;
  // "info" once signed on: the peer's first snapshot has come before the end.
  Process peer("lanpeer", Peer({"connect", "signon", "info", "wait", "15000", "report"}), options);
  ASSERT_TRUE(peer.WaitFor("info ", false, 10)) << peer.Out() << server->Err();
  server->Write("quit\n");
  EXPECT_EQ(server->Wait(10), 0) << server->Err();
  EXPECT_EQ(peer.Wait(10), 0);
  EXPECT_EQ(Field(peer.Out(), "disconnected"), "1") << peer.Out();
}

TEST_F(DedicatedServer, SignalsEndItTheSameWay) {
  UseDemoData();
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    auto server = Start("Demo");
    gvn_test::RunOptions options;
    Process peer("lanpeer", Peer({"connect", "signon", "info", "wait", "15000", "report"}), options);
    ASSERT_TRUE(peer.WaitFor("info ", false, 10)) << peer.Out() << server->Err();
    server->Signal(signal);
    EXPECT_EQ(server->Wait(10), 0) << server->Err();
    EXPECT_NE(server->Err().find("Quitting on signal."), std::string::npos);
    EXPECT_EQ(peer.Wait(10), 0);
    EXPECT_EQ(Field(peer.Out(), "disconnected"), "1") << peer.Out();
  }
}

TEST_F(DedicatedServer, TheEndOfItsConsoleLeavesItRunning) {
  UseDemoData();
  auto server = Start("Demo");
  server->Write("set gvn_marker typed\ngvn_marker\n");
  server->CloseStdin();
  ASSERT_TRUE(server->WaitFor("\"gvn_marker\" is \"typed\"", false, 10)) << server->Out();
  RunResult peer = Lanpeer({"connect", "signon", "cmd", "ping", "expect", "pong"});
  EXPECT_EQ(peer.status, 0) << peer.out;
  EXPECT_TRUE(server->Running());
}

// A line that is no command and no variable is said once, on either stream.
TEST_F(DedicatedServer, AnUnknownConsoleLineIsSaidOnce) {
  UseDemoData();
  auto server = Start("Demo");
  server->Write("no_such_thing 1\nset gvn_marker typed\ngvn_marker\n");
  ASSERT_TRUE(server->WaitFor("\"gvn_marker\" is \"typed\"", false, 10)) << server->Out();
  ASSERT_TRUE(server->WaitFor("Unknown command \"no_such_thing 1\"", true, 10)) << server->Err();
  const std::string said = "Unknown command \"no_such_thing";
  EXPECT_EQ(gvn_test::CountOf(server->Out(), said) + gvn_test::CountOf(server->Err(), said), 1u)
      << server->Out() << server->Err();
  server->Write("quit\n");
  EXPECT_EQ(server->Wait(10), 0) << server->Err();
}

TEST_F(DedicatedServer, WithoutAMapItNeedsAnOutsideController) {
  gvn_test::RunOptions options;
  options.env = {"HOME=" + home_.path()};
  RunResult refused = gvn_test::Run("veldmark", {"-data", data_, "+dedicated", "1"}, options);
  EXPECT_EQ(refused.status, 1);
  // The stand-in game reports one when asked to.
  options.env.push_back("GVN_GAME_EXTERNAL_CONTROL=1");
  Process server("veldmark", {"-data", data_, "+dedicated", "1", "+set", "game_port", std::to_string(port_)}, options);
  ASSERT_TRUE(server.WaitFor("Veldmark initialized.", true, 20)) << server.Err();
  EXPECT_TRUE(server.Running());
  server.Write("quit\n");
  EXPECT_EQ(server.Wait(10), 0) << server.Err();
}

TEST_F(DedicatedServer, TheGameMakesWanderersOnRequest) {
  make_script_map(data_ + "/Maps/Empty.w3x", "function main takes nothing returns nothing\nendfunction\n");
  auto server = Start("Empty", {"+set", "game_bench_units", "300"});
  RunResult peer = Lanpeer({"connect", "signon", "frames", "5", "report"});
  ASSERT_EQ(peer.status, 0) << peer.out;
  EXPECT_EQ(Field(peer.out, "baselines"), "300");
  // The player sees those near it, and they move: deltas arrive.
  EXPECT_GT(std::stoi(Field(peer.out, "entities")), 0);
  EXPECT_EQ(Field(peer.out, "bad_deltas"), "0");
}

// Every number after "key=" in lanpeer's output, in order.
std::vector<double> Numbers(const std::string &out, const std::string &key) {
  std::vector<double> values;
  for (size_t at = out.find(key + "="); at != std::string::npos; at = out.find(key + "=", at + 1))
    values.push_back(std::stod(out.substr(at + key.size() + 1)));
  return values;
}

// A full game: 28 players over UDP under a byte rate, with 600 units on
// the move. One player leaves and comes back with its token; a stranger, a
// wrong token and a flood of random datagrams meanwhile change nothing, and
// what every player decoded is what the game holds.
TEST_F(DedicatedServer, TwentyEightPlayersPlayUnderTheirRateAndOneComesBack) {
  make_script_map(data_ + "/Maps/Empty.w3x", "function main takes nothing returns nothing\nendfunction\n");
  auto server = Start("Empty", {"+set", "game_bench_units", "600", "+set", "sv_rate", "6000"});
  gvn_test::RunOptions options;
  std::vector<std::unique_ptr<Process>> players;
  // The players stay until the test is done with the seat (the go-ahead
  // file), however long a loaded machine makes that: one who left early
  // would free a seat for the stranger below.
  const std::string done = home_ / "players-may-go";
  for (int i = 0; i < 27; i++)
    players.push_back(std::make_unique<Process>(
        "lanpeer",
        Peer({"--name", "P" + std::to_string(i), "--timeout", "120000", "connect", "signon", "wait", "10000",
              "bandwidth", "3000", "check", "report", "waitfile", done, "disconnect"}),
        options));
  ASSERT_TRUE(server->WaitFor("as player 26", true, 30)) << server->Err();

  // Its link is lost (it leaves without a word) and the game times it out;
  // the others stay until the end.
  // Its sign-on comes among 27 playing peers: as long as theirs may take.
  RunResult away = Lanpeer({"--name", "Away", "--timeout", "20000", "connect", "signon", "credentials"});
  ASSERT_EQ(away.status, 0) << away.out << server->Err();
  std::string game = Field(away.out, "game"), token = Field(away.out, "token");
  ASSERT_EQ(game.size(), 16u) << away.out;
  ASSERT_EQ(token.size(), 16u) << away.out;
  ASSERT_TRUE(server->WaitFor("SV_Rejoin: player 27 (Away) lost connection; the slot is held for 10 minutes", true, 40))
      << server->Err();

  // Its seat is kept: a stranger finds the game full once the old record
  // has gone.
  usleep(2500 * 1000);
  RunResult stranger = Lanpeer({"--timeout", "1500", "connect"});
  EXPECT_EQ(stranger.status, 1) << stranger.out;
  EXPECT_NE(server->Err().find("SV_DirectConnect: server full"), std::string::npos);
  // A wrong token is told no more than that.
  std::string wrong = token;
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  RunResult guess = Lanpeer({"--name", "Away", "--rejoin", game, wrong, "connect"});
  EXPECT_EQ(guess.status, 1);
  EXPECT_NE(guess.out.find("rejected: The host does not know this player in this game."), std::string::npos)
      << guess.out;
  // Noise.
  RunResult flood = Lanpeer({"flood", "3000", "wait", "300"});
  EXPECT_EQ(flood.status, 0);
  EXPECT_TRUE(server->Running());

  RunResult back = Lanpeer({"--name", "Away", "--rejoin", game, token, "connect", "signon", "credentials", "check"});
  EXPECT_EQ(back.status, 0) << back.out << server->Err();
  EXPECT_EQ(Field(back.out, "token"), token);
  EXPECT_NE(server->Err().find("SV_DirectConnect: Away rejoins as player 27 from 127.0.0.1"), std::string::npos);
  EXPECT_NE(server->Err().find("SV_Rejoin: player 27 (Away) rejoined"), std::string::npos);

  ASSERT_TRUE(gvn_test::WriteFile(done, ""));
  for (auto &player : players) {
    ASSERT_EQ(player->Wait(60), 0) << player->Out() << player->Err();
    std::string out = player->Out();
    EXPECT_EQ(Field(out, "unknown"), "0");
    EXPECT_EQ(Field(out, "bad_deltas"), "0");
    EXPECT_EQ(Field(out, "disconnected"), "0");
    // Snapshots came, fewer than the ten a second of an unlimited link, and
    // the bytes stayed under the rate: what it allows over the time, and
    // the one snapshot that may have been paid for before the time began.
    std::vector<double> bytes = Numbers(out, "bytes"), ms = Numbers(out, "ms"), snapshots = Numbers(out, "snapshots");
    ASSERT_EQ(bytes.size(), 1u) << out;
    EXPECT_LE(bytes[0], 6000 * ms[0] / 1000 * 1.05 + 6000) << out;
    EXPECT_GE(snapshots[0], 3) << out;
    EXPECT_LT(snapshots[0], 30) << out;
    EXPECT_GT(Numbers(out, "units")[0], 0) << out;
  }
  EXPECT_TRUE(server->Running());
  // Only the player who lost its link timed out.
  std::string log = server->Err();
  size_t timeout = log.find("timed out");
  ASSERT_NE(timeout, std::string::npos);
  EXPECT_EQ(log.find("timed out", timeout + 1), std::string::npos) << log;
  EXPECT_NE(log.rfind("game client 27 (", timeout), std::string::npos) << log;
}

}  // namespace
