// The client in a real match on the demo map: a listen server with its
// local client over loopback, and two client processes joining a server
// over UDP. What each client drew comes from the stand-in renderer's
// recording: the entities of every drawn frame with their models and
// places.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tests/common/net/net_test_socket.h"

namespace {

using gvn_test::RunResult;

struct Drawn {
  unsigned long long model;
  float x, y;
  unsigned player;
};
using DrawnFrame = std::map<unsigned, Drawn>;  // by entity number

// The world frames of a recording, in order.
std::vector<DrawnFrame> WorldFrames(const std::string &path) {
  std::string text;
  gvn_test::ReadFile(path, &text);
  std::vector<DrawnFrame> frames;
  std::istringstream lines(text);
  std::string line;
  bool in_world = false;
  while (std::getline(lines, line)) {
    if (line.rfind("  RenderFrame world=1", 0) == 0) {
      frames.emplace_back();
      in_world = true;
    } else if (line.rfind("  Entity ", 0) == 0 && in_world) {
      unsigned number = 0;
      Drawn drawn{};
      float z;
      if (sscanf(line.c_str(), "  Entity %u model=%llu origin=%f %f %f player=%u", &number, &drawn.model, &drawn.x,
                 &drawn.y, &z, &drawn.player) == 6)
        frames.back()[number] = drawn;
    } else if (line.rfind("frame ", 0) == 0 || line.rfind("  RenderFrame", 0) == 0) {
      in_world = false;
    }
  }
  return frames;
}

// The players whose units a frame shows, neutral ones left out.
std::set<unsigned> Owners(const DrawnFrame &frame) {
  std::set<unsigned> owners;
  for (const auto &[number, drawn] : frame)
    if (drawn.player != 15) owners.insert(drawn.player);
  return owners;
}

// Some entity of the first frame stands elsewhere in a later one. Every
// frame counts: the sheep graze to and fro, so the last frame alone may
// find them where they started.
bool SomethingMoved(const std::vector<DrawnFrame> &frames) {
  for (const DrawnFrame &later : frames)
    for (const auto &[number, drawn] : later) {
      auto first = frames.front().find(number);
      if (first != frames.front().end() && (first->second.x != drawn.x || first->second.y != drawn.y)) return true;
    }
  return false;
}

class DemoMatch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gvn_test::Exists(gvn_test::BuildPath("mkdemo"))) GTEST_SKIP() << "mkdemo is not built";
    data_ = home_.path() + "/data";
    RunResult made = gvn_test::Run("mkdemo", {data_});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  gvn_test::RunOptions Options(const std::string &record, const std::string &home) const {
    gvn_test::RunOptions options;
    options.env = {"HOME=" + home, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "GVN_RENDERER_RECORD=" + record};
    options.timeout_seconds = 60;
    return options;
  }
  gvn_test::TempDir home_;
  std::string data_;
};

TEST_F(DemoMatch, TheListenServersClientDrawsTheGamesUnits) {
  std::string record = home_ / "listen.txt";
  // Fast-forward: every iteration runs one 100 ms game frame, so the
  // script's four-second walk of the sheep comes within a second of real
  // time.
  RunResult run = gvn_test::Run("veldmark",
                                {"-data", data_, "+set", "com_fast_forward", "1", "+set", "com_maxfps", "250", "+map",
                                 "Demo", "+set", "com_frame_limit", "150"},
                                Options(record, home_.path()));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("SV_ClientConnect: connected local client over loopback\n"), std::string::npos);
  EXPECT_NE(run.err.find("CL_SendBegin: sending begin world=\"Maps\\Demo.w3x\""), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("The demo map is running.\n"), std::string::npos) << "the game's text reached the console";
  std::vector<DrawnFrame> frames = WorldFrames(record);
  ASSERT_GE(frames.size(), 40u) << "the client drew the world";
  EXPECT_GE(frames.back().size(), 8u) << "the player's base";
  EXPECT_EQ(Owners(frames.back()), std::set<unsigned>{0}) << "the far base is not sent";
  EXPECT_TRUE(SomethingMoved(frames)) << "the sheep near the base graze";
  for (const auto &[number, drawn] : frames.back()) EXPECT_NE(drawn.model, 0u) << number;
}

// Ctrl-C in the terminal, or a SIGTERM, ends a playing client as a quit
// would: cleanly, with its settings written.
TEST_F(DemoMatch, ASignalEndsAPlayingClientCleanly) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    gvn_test::TempDir home;
    gvn_test::Process client("veldmark", {"-data", data_, "+map", "Demo"}, Options(home / "record.txt", home.path()));
    ASSERT_TRUE(client.WaitFor("CL_SendBegin: sending begin", true, 30)) << client.Err();
    client.Signal(signal);
    EXPECT_EQ(client.Wait(20), 0) << client.Err();
    EXPECT_NE(client.Err().find("Quitting on signal."), std::string::npos) << client.Err();
    EXPECT_TRUE(gvn_test::Exists(home.path() + "/.local/share/vidavazo-3/config.cfg"));
  }
}

TEST_F(DemoMatch, TwoPlayersOverUdpSeeTheSameUnits) {
  uint16_t port = gvn_test::FreeUdpPort();
  gvn_test::RunOptions server_options;
  server_options.env = {"HOME=" + home_.path()};
  gvn_test::Process server("veldmark",
                           {"-data", data_, "+dedicated", "1", "+set", "game_port", std::to_string(port), "+map", "Demo"},
                           server_options);
  ASSERT_TRUE(server.WaitFor("Server initialized.", true, 20)) << server.Err();

  gvn_test::TempDir second_home;
  std::string records[2] = {home_ / "one.txt", home_ / "two.txt"};
  std::string homes[2] = {home_.path(), second_home.path()};
  std::unique_ptr<gvn_test::Process> players[2];
  for (int i = 0; i < 2; i++)
    players[i] = std::make_unique<gvn_test::Process>(
        "veldmark",
        std::vector<std::string>{"-data", data_, "-connect", "127.0.0.1:" + std::to_string(port), "+set", "name",
                                 i ? "Second" : "First"},
        Options(records[i], homes[i]));
  // The game starts once both have loaded, and the sheep near each base
  // first walk four game seconds later: the drawings are read until they
  // show it.
  // Each player's camera starts over its own base; the server sends what
  // is near a camera, and a client draws nothing it was not sent.
  std::vector<DrawnFrame> frames[2];
  std::set<unsigned> owners[2];
  auto seen = [&] {
    for (int i = 0; i < 2; i++) {
      frames[i] = WorldFrames(records[i]);
      if (frames[i].size() < 20) return false;
      owners[i] = Owners(frames[i].back());
      if (owners[i].size() != 1) return false;
    }
    return *owners[0].begin() != *owners[1].begin() && SomethingMoved(*owners[0].begin() == 0 ? frames[0] : frames[1]);
  };
  bool shown = false;
  for (int tries = 0; tries < 300 && !(shown = seen()); tries++) usleep(200000);
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    players[i]->Signal(SIGTERM);
    EXPECT_EQ(players[i]->Wait(20), 0) << players[i]->Err();
    EXPECT_NE(players[i]->Err().find("CL_Connect: connecting to 127.0.0.1:" + std::to_string(port)), std::string::npos);
    EXPECT_GE(frames[i].size(), 20u) << players[i]->Err();
    EXPECT_EQ(owners[i].size(), 1u) << "one base in view";
    // The begin line names the player this client is, the owner of its base.
    if (!owners[i].empty()) {
      EXPECT_NE(players[i]->Err().find("CL_SendBegin: sending begin world=\"Maps\\Demo.w3x\" state=2 player=" +
                                       std::to_string(*owners[i].begin()) + " "),
                std::string::npos)
          << players[i]->Err();
    }
  }
  EXPECT_TRUE(shown) << "each player sees its own base, and the sheep near player 0's walks";
  EXPECT_NE(server.Err().find("(Second) connected"), std::string::npos) << server.Err();
  server.Write("quit\n");
  EXPECT_EQ(server.Wait(20), 0);
}

}  // namespace
