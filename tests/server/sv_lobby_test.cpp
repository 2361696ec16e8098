// The lobby: slots the host and joining players take, the host's console
// commands, the setup every member is sent (read back with lanpeer's
// reader), chat cleaned of control bytes, "mapprogress", who the start
// waits for, and the slots carried into the game's map info.
#include <gtest/gtest.h>

#include <cstring>

#include "common/api/map_info.h"
#include "server/sv_lobby_fixture.h"

namespace sv_test {
namespace {

using Lobby = LobbyTest;

TEST_F(Lobby, TheHostTakesAPlayerSlotAndJoiningPlayersTheOpenOnesInOrder) {
  ASSERT_TRUE(SV_BeginLobby(kMap, false));
  EXPECT_EQ(sv.state, SS_LOBBY);
  EXPECT_EQ(std::string(sv.configstrings[CS_MAP]), kMap);
  EXPECT_EQ(std::string(svs.lobby.map_name), "Lobby.w3x");
  EXPECT_EQ(Record(0)->lobby_slot, LOBBY_NONE);  // no slots yet
  Console("lobby_config 3 4 Test Map");
  Console("lobby_slot 0 1 0 0 0 0 0 0 100 first");   // Open
  Console("lobby_slot 1 1 1 1 0 0 0 0 100 second");  // Player: the host comes here
  Console("lobby_slot 2 1 2 0 0 0 0 0 100 third");   // Open
  Console("lobby_slot 3 1 3 3 0 0 0 0 100 fourth");  // Closed
  EXPECT_EQ(svs.lobby.speed, 3u);
  EXPECT_EQ(std::string(svs.lobby.map_name), "Test Map");
  EXPECT_EQ(Record(0)->lobby_slot, 1u);
  EXPECT_EQ(Record(0)->player, 1u);
  EXPECT_TRUE(svs.lobby.slots[1].occupied);
  EXPECT_EQ(svs.lobby.slots[1].client, 0u);

  client_t *alice = Join(40001, "Alice");
  client_t *bob = Join(40002, "Bob");
  ASSERT_NE(alice, nullptr);
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(alice->lobby_slot, 0u);
  EXPECT_EQ(bob->lobby_slot, 2u);
  EXPECT_EQ(std::string(svs.lobby.slots[0].name), "Alice");
  EXPECT_EQ(svs.lobby.slots[0].type, LOBBY_SLOT_PLAYER);
  // A Closed slot is never taken: the next player is refused.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Join(40003, "Carol"), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no open lobby slot for 127.0.0.1:40003"), std::string::npos);

  // Closing a slot frees its player.
  uint32_t revision = svs.lobby.revision;
  Console("lobby_slot 2 1 2 3 0 0 0 0 100 shut");
  EXPECT_EQ(bob->lobby_slot, LOBBY_NONE);
  EXPECT_EQ(bob->player, LOBBY_NONE);
  EXPECT_FALSE(svs.lobby.slots[2].occupied);
  EXPECT_EQ(std::string(svs.lobby.slots[2].name), "shut");
  EXPECT_GT(svs.lobby.revision, revision);
  // A player who leaves gives the slot back as an Open one.
  SV_DropClient(alice);
  EXPECT_EQ(svs.lobby.slots[0].type, LOBBY_SLOT_OPEN);
  EXPECT_EQ(std::string(svs.lobby.slots[0].name), "Open");
  EXPECT_FALSE(svs.lobby.slots[0].occupied);
}

TEST_F(Lobby, TheHostsCommandsSayHowToUseThemAndRefuseBadSlots) {
  Begin();
  struct case_t {
    const char *command, *line;
  } cases[] = {
      {"lobby_prepare", "usage: lobby_prepare <map>"},
      {"lobby_config 2 4", "usage: lobby_config <speed> <slots> <map_name>"},
      {"lobby_config x 4 name", "usage: lobby_config"},
      {"lobby_slot 1 1 1 0 0 0 0 0 100", "usage: lobby_slot <slot>"},
      {"lobby_slot 1 1 one 0 0 0 0 0 100 name", "usage: lobby_slot <slot>"},
      {"lobby_slot 1 1 1 0 0 0 0 0 0 name", "slot 1 refused: handicap 0% (1..100) or difficulty 0 (0..255)"},
      {"lobby_slot 1 1 1 0 0 0 0 256 50 name", "slot 1 refused: handicap 50% (1..100) or difficulty 256"},
      {"lobby_drop 7", "lobby_drop: no player in slot 7"},
      {"lobby_drop 0", "lobby_drop: slot 0 is the host's own"},
      {"lobby_drop 99", "usage: lobby_drop <slot>"},
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(c.command);
    lobby_t before = svs.lobby;
    testing::internal::CaptureStderr();
    Console(c.command);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_EQ(memcmp(&before, &svs.lobby, sizeof(before)), 0);
  }
  // More slots than there are are cut to 28; a slot past the count raises it.
  Console("lobby_config 2 40 name");
  EXPECT_EQ(svs.lobby.slot_count, 28u);
  Console("lobby_config 2 2 name");
  Console("lobby_slot 5 1 5 2 0 0 0 4 80 \"\"");
  EXPECT_EQ(svs.lobby.slot_count, 6u);
  EXPECT_EQ(std::string(svs.lobby.slots[5].name), "Computer");  // an empty name takes the type's
  // An empty map name falls back to the map's file name.
  Console("lobby_config 2 6 \"\"");
  EXPECT_EQ(std::string(svs.lobby.map_name), "Lobby.w3x");
}

TEST_F(Lobby, TheSetupEveryMemberGetsReadsBackAsTheLobbyIs) {
  Begin();
  Console("lobby_slot 2 0 2 0 0 0 0 0 100 hidden");  // invisible
  Console("lobby_slot 3 1 3 2 4 1 9 200 75 Bot \"the\" third");
  Peer peer(true);
  peer.Connect();
  Frames(1, 0, {&peer});
  ASSERT_TRUE(peer.state().connected);
  peer.Command("new");
  Frames(1, 0, {&peer});
  const lanpeer::lobby_view_t &view = peer.state().lobby;
  ASSERT_GE(view.setups, 1u);
  client_t *record = SV_FindClientByAddr(peer.address());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(view.map, kMap);
  EXPECT_EQ(view.map_name, "Test Map");
  EXPECT_EQ(view.speed, 2u);
  EXPECT_EQ(view.slot_count, 4u);
  EXPECT_EQ(view.my_slot, 1u);
  EXPECT_EQ(view.revision, svs.lobby.revision);
  ASSERT_EQ(view.slots.size(), 4u);
  for (uint32_t i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    const lobby_slot_t &slot = svs.lobby.slots[i];
    const lanpeer::lobby_row_t &row = view.slots[i];
    EXPECT_EQ(row.visible, slot.visible);
    EXPECT_EQ(row.occupied, slot.occupied);
    EXPECT_EQ(row.client, slot.visible && slot.client <= 27 ? slot.client : 255u);
    EXPECT_EQ(row.map_player, slot.visible ? slot.map_player : 255u);
    EXPECT_EQ(row.type, slot.type);
    EXPECT_EQ(row.race, slot.race);
    EXPECT_EQ(row.team, slot.team);
    EXPECT_EQ(row.color, slot.color);
    EXPECT_EQ(row.difficulty, slot.difficulty);
    EXPECT_EQ(row.handicap, slot.handicap);
    EXPECT_EQ(row.name, slot.name);
  }
  EXPECT_EQ(view.slots[0].client, 0u);   // the host
  EXPECT_EQ(view.slots[1].client, SV_ClientIndex(record));
  EXPECT_EQ(view.slots[2].client, 255u);  // hidden
  EXPECT_EQ(view.slots[3].name, "Bot the third");
  EXPECT_EQ(view.slots[3].difficulty, 200u);
  // Every change reaches every member.
  uint32_t setups = view.setups;
  Console("lobby_config 4 4 Renamed");
  Frames(1, 0, {&peer});
  EXPECT_GT(view.setups, setups);
  EXPECT_EQ(view.map_name, "Renamed");
  EXPECT_EQ(view.speed, 4u);
}

TEST_F(Lobby, ChatIsCleanedOfControlBytesBeforeItIsLoggedOrSent) {
  Begin();
  Peer peer(true);
  Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, peer.state().server, "connect %d 1\n\\name\\Ev\x01il\x1b[2J\xc2\x9b" "K\xe2\x80\xae" "Z",
                        PROTOCOL_VERSION);
  peer.state().attempt = 1;
  Frames(1, 0, {&peer});
  ASSERT_TRUE(peer.state().connected);
  client_t *record = SV_FindClientByAddr(peer.address());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(std::string(record->name), "Evil[2J K Z");  // C0 dropped, C1 and overrides blanked
  testing::internal::CaptureStderr();
  peer.Command("lobby_say hello\x07 \"there\x08\x7f\"  friend");
  Frames(1, 0, {&peer});
  Console("lobby_say from the host");
  Frames(1, 0, {&peer});
  peer.Command(std::string("lobby_say ") + std::string(300, 'x'));
  Frames(1, 0, {&peer});
  peer.Command("lobby_say \x01\x02");  // nothing left: nothing sent
  Frames(1, 0, {&peer});
  std::string log = testing::internal::GetCapturedStderr();
  const auto &chat = peer.state().chat;
  ASSERT_EQ(chat.size(), 3u);
  EXPECT_EQ(chat[0].text, "Evil[2J K Z: hello there  friend");  // DEL too is no text to show
  EXPECT_TRUE(chat[0].own);
  EXPECT_EQ(chat[1].text, "Player: from the host");
  EXPECT_FALSE(chat[1].own);
  EXPECT_EQ(chat[2].text, "Evil[2J K Z: " + std::string(255, 'x'));
  EXPECT_NE(log.find("lobby: Evil[2J K Z: hello there"), std::string::npos) << log;
  for (char c : log) EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 32 && c != 127)) << static_cast<int>(c);
  EXPECT_EQ(log.find("\xc2\x9b"), std::string::npos);
  EXPECT_EQ(log.find("\xe2\x80\xae"), std::string::npos);
  // Outside the lobby nobody chats.
  snprintf(record->map, sizeof(record->map), "%s", kMap);
  StartMap(kMap);
  size_t before = chat.size();
  Console("lobby_say anyone?");
  Frames(1, 0, {&peer});
  EXPECT_EQ(chat.size(), before);
}

TEST_F(Lobby, ProgressIsAnnouncedOncePerQuarter) {
  Begin();
  client_t *alice = Join(40001, "Alice");
  ASSERT_NE(alice, nullptr);
  struct case_t {
    uint32_t stored;
    const char *sent;
    bool announced;
    uint32_t after;
  } cases[] = {
      {0, "30", true, 30},   {26, "30", false, 26}, {26, "50", true, 50},  {0, "0", true, 0},
      {30, "-5", true, 0},   {100, "120", false, 100}, {60, "140", true, 100}, {24, "25", true, 25},
      {10, "x", false, 10},
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(std::string(c.sent) + " after " + std::to_string(c.stored));
    alice->download_percent = c.stored;
    const char *argv[] = {"mapprogress", c.sent, nullptr};
    testing::internal::CaptureStderr();
    SV_MapProgress_f(alice, 2, argv);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("SV_MapTransfer: Alice is downloading the map: " + std::to_string(c.after) + "%") !=
                  std::string::npos,
              c.announced)
        << log;
    EXPECT_EQ(alice->download_percent, c.after);
  }
}

// One player's chat and download reports reach everyone a few lines a
// second; the rest are dropped, and that player hears so once.
TEST_F(Lobby, APlayerWhoFloodsTheChatIsHeardAFewLinesASecond) {
  Begin();
  Peer flood(true), other(false);  // the other is the host's own player
  flood.Connect();
  Frames(1, 0, {&flood, &other});
  ASSERT_TRUE(flood.state().connected);
  auto heard = [](Peer &peer, const std::string &part) {
    size_t count = 0;
    for (const auto &line : peer.state().chat) count += line.text.find(part) != std::string::npos;
    return count;
  };
  testing::internal::CaptureStderr();
  for (int i = 0; i < 100; i++) flood.Command("lobby_say line " + std::to_string(i));
  for (int i = 0; i < 100; i++) flood.Command(i % 2 ? "mapprogress 100" : "mapprogress 0");
  Frames(1, 0, {&flood, &other});
  EXPECT_EQ(heard(other, ": line "), 8u);
  EXPECT_EQ(heard(other, "is downloading the map"), 8u);
  EXPECT_EQ(heard(flood, "You are sending lines too fast"), 1u);
  EXPECT_EQ(heard(flood, "Your download reports come too fast"), 1u);
  EXPECT_EQ(heard(other, "too fast"), 0u);
  // A second later three more lines each get through.
  Frames(10, 100, {&flood, &other});
  for (int i = 0; i < 10; i++) flood.Command("lobby_say again " + std::to_string(i));
  Frames(1, 0, {&flood, &other});
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(heard(other, ": again "), 3u);
  EXPECT_EQ(heard(flood, "You are sending lines too fast"), 2u);
  // Another player's lines are not held back by the flood.
  other.Command("lobby_say hello");
  Frames(1, 0, {&flood, &other});
  EXPECT_EQ(heard(flood, ": hello"), 1u);
  size_t logged = 0;
  for (size_t at = log.find("lobby: "); at != std::string::npos; at = log.find("lobby: ", at + 1)) logged++;
  EXPECT_EQ(logged, 11u) << log;
}

TEST_F(Lobby, TheStartWaitsOnlyForPlayersInSlotsAndTheHostCanDropOne) {
  Begin();
  client_t *alice = Join(40001, "Alice");
  ASSERT_NE(alice, nullptr);
  EXPECT_EQ(alice->lobby_slot, 1u);
  // Alice's slot closes: she stays connected without a slot.
  Console("lobby_slot 1 1 1 3 0 0 0 0 100 closed");
  EXPECT_EQ(alice->lobby_slot, LOBBY_NONE);
  client_t *dave = JoinAndAsk(40004, "Dave");
  ASSERT_NE(dave, nullptr);
  EXPECT_EQ(dave->lobby_slot, 2u);
  EXPECT_EQ(std::string(Cvar_String("sv_lobby_waiting", "")), "1");

  testing::internal::CaptureStderr();
  SV_Map(kMap);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(sv.state, SS_LOBBY);
  EXPECT_NE(log.find("SV_MapTransfer: Dave does not have the map yet; the game starts when everyone has it."),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Alice does not"), std::string::npos) << log;
  EXPECT_NE(log.find("SV_Map: waiting for players to get Maps\\Lobby.w3x"), std::string::npos);

  Console("lobby_drop 2");
  EXPECT_EQ(dave->state, SV_CLIENT_ZOMBIE);
  EXPECT_EQ(svs.lobby.slots[2].type, LOBBY_SLOT_OPEN);
  EXPECT_EQ(std::string(Cvar_String("sv_lobby_waiting", "")), "0");
  SV_Map(kMap);
  EXPECT_EQ(sv.state, SS_GAME);
  // The lobby goes on into the game, and its members with their players.
  EXPECT_TRUE(svs.lobby.active);
  EXPECT_EQ(Record(0)->player, 0u);
  EXPECT_EQ(Record(0)->lobby_slot, 0u);
}

// A member that connects and takes no step of its sign-on ("new") within
// the step allowance gives its slot back, and never holds the start
// meanwhile: one datagram a slot cannot block a lobby.
TEST_F(Lobby, AMemberThatNeverAsksForTheLobbyGivesItsSlotBackAndHoldsNoStart) {
  Begin();
  client_t *silent = Join(40005, "Silent");
  client_t *bob = JoinAndAsk(40006, "Bob");
  ASSERT_NE(silent, nullptr);
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(silent->lobby_slot, 1u);
  EXPECT_EQ(std::string(Cvar_String("sv_lobby_waiting", "")), "1");  // Bob, who lacks the map
  testing::internal::CaptureStderr();
  Frames(1, 15001);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("SV_CheckTimeouts: lobby client 1 (127.0.0.1:40005) timed out: it made no progress in its sign-on"),
            std::string::npos)
      << log;
  EXPECT_EQ(silent->state, SV_CLIENT_ZOMBIE);
  EXPECT_EQ(svs.lobby.slots[1].type, LOBBY_SLOT_OPEN);
  EXPECT_FALSE(svs.lobby.slots[1].occupied);
  EXPECT_EQ(bob->state, SV_CLIENT_CONNECTED);  // it asked: it waits for the match
  // Another joins and says nothing; Bob gets the map: the match starts
  // with Bob, and the one who never asked is told and left out.
  client_t *quiet = Join(40007, "Quiet");
  ASSERT_NE(quiet, nullptr);
  snprintf(bob->map, sizeof(bob->map), "%s", kMap);
  testing::internal::CaptureStderr();
  SV_Map(kMap);
  log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(sv.state, SS_GAME);
  EXPECT_NE(log.find("SV_Map: client 3 (127.0.0.1:40007) never asked for the lobby; dropped"), std::string::npos)
      << log;
  EXPECT_EQ(Record(3)->state, SV_CLIENT_FREE);
  EXPECT_EQ(Record(2)->state, SV_CLIENT_CONNECTED);  // Bob, in the game now
}

// A member that asked for the lobby and then goes quiet (its client sends
// a packet every frame: stopped, or gone) holds the start no longer than
// a few seconds, not until the lobby's time-out drops it.
TEST_F(Lobby, AMemberThatHasGoneQuietHoldsNoStart) {
  struct quiet_case_t {
    const char *name;
    uint32_t quiet_ms;
    bool holds;
  };
  const quiet_case_t cases[] = {{"heard from four seconds ago", 4000, true},
                                {"unheard from for six seconds", 6000, false}};
  for (const quiet_case_t &c : cases) {
    SCOPED_TRACE(c.name);
    Begin();
    client_t *dave = JoinAndAsk(40008, "Dave");
    ASSERT_NE(dave, nullptr);
    Frames(1, c.quiet_ms);
    testing::internal::CaptureStderr();
    SV_Map(kMap);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sv.state, c.holds ? SS_LOBBY : SS_GAME) << log;
    EXPECT_EQ(log.find("Dave does not have the map yet") != std::string::npos, c.holds) << log;
    SV_Shutdown();
  }
}

TEST_F(Lobby, TheSlotsGoIntoTheGamesMapInfo) {
  Begin();
  client_t *alice = JoinAndAsk(40001, "Alice");
  ASSERT_NE(alice, nullptr);
  snprintf(alice->map, sizeof(alice->map), "%s", kMap);
  Console("lobby_slot 2 1 2 2 3 5 33 120 90 Bot");  // a computer on team 5, colour 33
  Console("lobby_slot 3 0 3 1 0 0 0 0 100 gone");   // invisible: not applied
  map_info_t info{};
  for (int i = 0; i < 5; i++) {
    info.players[i].present = 1;
    info.players[i].type = 1;
  }
  info.players[4].type = 3;  // neutral: left as it is
  info.force_count = 1;
  info.forces = static_cast<map_force_t *>(MemAlloc(sizeof(map_force_t)));
  info.forces[0].players = 0x1f;
  info.players[0].name = static_cast<char *>(MemAlloc(8));
  strcpy(info.players[0].name, "old");
  game.on_spawn = [&](const char *) { game.gi.ApplyLobbySettings(&info); };
  testing::internal::CaptureStderr();
  SV_Map(kMap);
  std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(sv.state, SS_GAME);
  const map_player_t *p = info.players;
  EXPECT_EQ(p[0].type, 1);  // the host's
  EXPECT_EQ(std::string(p[0].name), "Player");
  EXPECT_EQ(p[1].type, 1);  // Alice's
  EXPECT_EQ(std::string(p[1].name), "Alice");
  EXPECT_EQ(p[2].type, 2);
  EXPECT_EQ(p[2].race, 3);
  EXPECT_EQ(p[2].color, 5);  // 33 modulo 28
  EXPECT_EQ(p[2].difficulty, 120);
  EXPECT_EQ(p[2].handicap, 90);
  EXPECT_EQ(p[3].type, 0);  // in no visible slot
  EXPECT_TRUE(p[3].lobby_applied);
  EXPECT_EQ(p[4].type, 3);
  EXPECT_FALSE(p[4].lobby_applied);
  EXPECT_EQ(p[4].color, 4);
  ASSERT_EQ(info.force_count, 6u);  // grown for team 5
  EXPECT_EQ(info.forces[0].players, 0x11u);  // the host (team 0) and the neutral player
  EXPECT_EQ(info.forces[1].players, 0x2u);   // Alice
  EXPECT_EQ(info.forces[5].players, 0x4u);
  EXPECT_NE(log.find("  lobby slot 2: visible=1 occupied=0 client=28 map_player=2 slot_type=computer "
                     "applied_type=computer race=3 team=5 color=33 difficulty=120 handicap=90 name=\"Bot\""),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("  map player 2: used=1 type=computer race=3 team=5 color=5"), std::string::npos) << log;
  for (map_player_t &player : info.players) MemFree(player.name);
  MemFree(info.forces);
}

TEST_F(Lobby, InfoRepliesDescribeTheLobby) {
  Begin();
  Peer peer(true);
  Netchan_OutOfBandPrint(NET_SOURCE_CLIENT, peer.state().server, "info");
  Frames(1, 0, {&peer});
  EXPECT_EQ(peer.state().info_reply,
            "\\hostname\\Test Map\\mapname\\Maps/Lobby.w3x\\players\\1\\maxplayers\\4\\speed\\2\\slots\\4");
}

TEST_F(Lobby, ANewLobbyTellsThePlayersOfTheOldOneTheyAreGone) {
  Begin();
  Peer peer(true);
  peer.Connect();
  Frames(1, 0, {&peer});
  ASSERT_TRUE(peer.state().connected);
  gvn_test::WriteFile(data_ / "Maps/Next.w3x", "x");
  ASSERT_TRUE(SV_BeginLobby("Maps\\Next.w3x", false));
  peer.Receive();
  EXPECT_TRUE(peer.state().disconnected);
  EXPECT_EQ(SV_FindClientByAddr(peer.address()), nullptr);
  EXPECT_EQ(std::string(svs.lobby.map), "Maps\\Next.w3x");
}

TEST_F(Lobby, ALocalLobbyClosesThePortAndSendsRemotePlayersAway) {
  Begin();
  Peer peer(true);
  peer.Connect();
  Frames(1, 0, {&peer});
  ASSERT_TRUE(peer.state().connected);
  ASSERT_TRUE(NET_IsConfigured(NET_SOURCE_SERVER));
  Console("lobby_start_local Maps\\Lobby.w3x");
  peer.Receive();
  EXPECT_TRUE(peer.state().disconnected);
  EXPECT_FALSE(NET_IsConfigured(NET_SOURCE_SERVER));
  EXPECT_EQ(sv.state, SS_LOBBY);
  EXPECT_EQ(svs.numclients, 1u);
  EXPECT_TRUE(SV_ClientIsLoopback(Record(0)));
}

}  // namespace
}  // namespace sv_test
