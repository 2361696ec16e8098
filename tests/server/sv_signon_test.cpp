// The sign-on: each command is taken only in the state and order the
// sequence implies; continuations resume where a reply was cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/core/com.h"
#include "common/core/cvar.h"
#include "server/sv_fixture.h"

namespace sv_test {
namespace {

class SignOnSequence : public ServerTest {};

struct sequence_case_t {
  const char *name;
  std::vector<const char *> commands;
  uint32_t begins;
  uint32_t state;
};

TEST_F(SignOnSequence, OutOfOrderAndRepeatedCommandsChangeNothing) {
  const sequence_case_t cases[] = {
      {"begin alone", {"begin"}, 0, SV_CLIENT_CONNECTED},
      {"no new", {"configstrings", "baselines", "begin"}, 0, SV_CLIENT_CONNECTED},
      {"baselines before the config strings", {"new", "baselines", "begin"}, 0, SV_CLIENT_CONNECTED},
      {"begin before the baselines", {"new", "configstrings", "begin"}, 0, SV_CLIENT_CONNECTED},
      {"the whole sequence", {"new", "configstrings", "baselines", "begin"}, 1, SV_CLIENT_SPAWNED},
      {"begin twice", {"new", "configstrings", "baselines", "begin", "begin"}, 1, SV_CLIENT_SPAWNED},
      {"the sequence again in the game",
       {"new", "configstrings", "baselines", "begin", "new", "configstrings", "baselines", "begin"},
       1,
       SV_CLIENT_SPAWNED},
      {"every step twice", {"new", "new", "configstrings", "configstrings", "baselines", "baselines", "begin"}, 1,
       SV_CLIENT_SPAWNED},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    game.begins = 0;
    StartMap();
    Peer local(false);
    local.state().auto_mirror = false;
    local.Receive();
    for (const char *command : c.commands) {
      local.Command(command);
      Frames(1, 0, {&local});
    }
    EXPECT_EQ(game.begins, c.begins);
    EXPECT_EQ(Record(0)->state, c.state);
    SV_Shutdown();
  }
}

TEST_F(SignOnSequence, NothingBeginsBeforeTheMapIsSpawned) {
  Peer *local = nullptr;
  game.on_spawn = [&](const char *) {
    // A frame run while the map spawns (a pump that runs the server).
    local = new Peer(false);
    local->Receive();
    for (const char *command : {"new", "configstrings", "baselines", "begin"}) {
      local->Command(command);
      SV_Frame(0);
      local->Receive();
    }
  };
  StartMap();
  EXPECT_EQ(game.begins, 0u);
  EXPECT_EQ(Record(0)->state, SV_CLIENT_CONNECTED);
  delete local;
}

TEST_F(SignOnSequence, NothingBeginsInALobby) {
  StartMap();
  Peer local(false);
  local.state().auto_mirror = false;
  local.Receive();
  sv.state = SS_LOBBY;  // as a lobby would have it
  for (const char *command : {"new", "configstrings", "baselines", "begin"}) {
    local.Command(command);
    Frames(1, 0, {&local});
  }
  sv.state = SS_GAME;
  EXPECT_EQ(game.begins, 0u);
  EXPECT_EQ(Record(0)->state, SV_CLIENT_CONNECTED);
}

TEST_F(SignOnSequence, ContinuationsAreDigitsWithinTheLimit) {
  StartMap();
  Peer local(false);
  local.state().auto_mirror = false;
  local.Receive();
  local.Command("new");
  Frames(1, 0, {&local});
  // A continuation that does not parse is refused with its line; one that
  // parses is answered only while the sign-on has not gone past it.
  struct continuation_t {
    const char *command;
    bool refused;
    bool answered;
  };
  const continuation_t cases[] = {
      {"configstrings 4213", true, false},
      {"configstrings 12a", true, false},
      {"configstrings -1", true, false},
      {"configstrings 99999999999999999999", true, false},
      {"configstrings 4212", false, true},
      {"configstrings 0", false, false},  // the config strings were all sent
      {"baselines 17", true, false},      // above num_edicts (16)
      {"baselines 16", false, true},
      {"baselines 0", false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.command);
    size_t mirrors = local.state().mirrors.size();
    Com_SetRefusalClock(RefusalEachOwnSecond);
    testing::internal::CaptureStderr();
    local.Command(c.command);
    Frames(1, 0, {&local});
    std::string log = testing::internal::GetCapturedStderr();
    Com_SetRefusalClock(nullptr);
    EXPECT_EQ(log.find("SV_SignonStart: invalid") != std::string::npos, c.refused) << log;
    EXPECT_EQ(local.state().mirrors.size() != mirrors, c.answered);
  }
  // "configstrings 4212" sends nothing and goes on to the baselines.
  EXPECT_EQ(local.state().mirrors.back(), "precache");
}

TEST_F(SignOnSequence, AThousandLongStringsOverUdpResumeWhereEachReplyStopped) {
  OpenServerPort();
  Cvar_Set("dedicated", "1");  // the peer is the only player
  game.on_spawn = [](const char *) {
    for (int i = 0; i < 1000; i++) {
      std::string text(200, static_cast<char>('a' + i % 26));
      text.replace(0, 4, std::to_string(1000 + i));
      PF_Configstring(3000 + i, text.c_str());
    }
  };
  StartMap();
  Peer remote(true);
  remote.Connect();
  Frames(1, 0, {&remote});
  remote.Command("new");
  for (int i = 0; i < 2000 && !remote.state().precache; i++) Frames(1, 0, {&remote});
  ASSERT_TRUE(remote.state().precache);
  for (int i = 0; i < 1000; i++) {
    const std::string &text = remote.state().configstrings[3000 + i];
    ASSERT_EQ(text.size(), 200u) << i;
    ASSERT_EQ(text.substr(0, 4), std::to_string(1000 + i));
  }
  // Each reply fits a datagram, so the strings came in many replies, each
  // resuming at a later slot.
  uint32_t continuations = 0, previous = 0;
  for (const std::string &mirror : remote.state().mirrors) {
    if (mirror.rfind("configstrings ", 0) != 0) continue;
    uint32_t index = static_cast<uint32_t>(std::stoul(mirror.substr(14)));
    EXPECT_GT(index, previous);
    previous = index;
    continuations++;
  }
  EXPECT_GE(continuations, 140u);
  remote.Command("begin");
  Frames(1, 100, {&remote});
  EXPECT_EQ(Record(0)->state, SV_CLIENT_SPAWNED);
  EXPECT_GE(remote.state().frames, 1u);
}

// A client that has loaded and waits for its player ("loading 100" after
// every baseline) is making progress: neither the step nor the whole
// sign-on's allowance drops it, only the wait's own bound, and it is told
// why. One that stops at 90 is still a stalled sign-on.
TEST_F(SignOnSequence, AClientWaitingForItsPlayerStaysUpToItsOwnBound) {
  OpenServerPort();
  Cvar_Set("dedicated", "1");
  Cvar_Set("sv_ready_wait_ms", "120000");
  StartMap();
  for (const char *last : {"loading 100", "loading 90"}) {
    SCOPED_TRACE(last);
    Peer remote(true);
    remote.Connect();
    Frames(1, 0, {&remote});
    remote.state().precache = false;
    remote.Command("new");
    for (int i = 0; i < 100 && !remote.state().precache; i++) Frames(1, 0, {&remote});
    ASSERT_TRUE(remote.state().precache);
    remote.Command("loading 90");
    remote.Command(last);
    Frames(1, 0, {&remote});
    bool waiting = std::string(last) == "loading 100";
    // Past both allowances of the sign-on.
    for (int i = 0; i < 7; i++) Frames(1, 10000, {&remote});
    EXPECT_EQ(SV_ClientInUse(Record(0)), waiting);
    if (waiting) {
      testing::internal::CaptureStderr();
      Frames(6, 10000, {&remote});
      std::string log = testing::internal::GetCapturedStderr();
      EXPECT_NE(log.find("timed out: it waited at its loading screen longer than the host waits"), std::string::npos)
          << log;
      EXPECT_EQ(Record(0)->state, SV_CLIENT_ZOMBIE);
    }
    EXPECT_EQ(remote.state().disconnect_reason,
              waiting ? "You waited at the loading screen longer than the host waits; it dropped you."
                      : "Your connection made no progress in its sign-on; the host dropped it.");
    Frames(1, 2000, {&remote});  // the record is freed
    SV_ResetConnectRates();
  }
}

TEST_F(SignOnSequence, BaselinesSkipEdictsNotForClients) {
  game.on_spawn = [this](const char *) {
    for (int i = 5; i < 10; i++) {
      game.Edict(i)->e.s.model = static_cast<uint16_t>(i);
      game.Edict(i)->e.inuse = 1;
    }
    game.Edict(7)->e.svflags = SVF_NOCLIENT;
  };
  StartMap();
  Peer local(false);
  SignOn(&local);
  EXPECT_EQ(local.state().baselines.count(7), 0u);
  EXPECT_EQ(local.state().baselines[6].model, 6);
  EXPECT_EQ(local.state().baselines[6].number, 6);
  EXPECT_EQ(local.state().baselines.size(), 15u);  // 16 edicts but the one without clients
}

TEST_F(SignOnSequence, AGameClientThatIsMissingIsNeverRead) {
  game.null_game_clients = true;
  game.on_spawn = [this](const char *) {
    game.Edict(5)->e.s.model = 1;
    game.Edict(5)->e.inuse = 1;
  };
  StartMap();
  Peer local(false);
  SignOn(&local);
  // Without a game client there is no view to build a snapshot from: none
  // is sent, and the connection is kept alive all the same.
  Frames(15, 100, {&local});
  EXPECT_EQ(local.state().frames, 0u);
  EXPECT_FALSE(local.state().disconnected);
  EXPECT_EQ(Record(0)->state, SV_CLIENT_SPAWNED);
}

}  // namespace
}  // namespace sv_test
