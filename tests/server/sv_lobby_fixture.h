// A lobby on the server in process, with its map on disk: a folder of game
// data holding a generated 100 KB map, the server's UDP port open, and
// peers that join with addresses of their own.
#pragma once

#include <string>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "server/sv_fixture.h"
#include "support/test_support.h"

namespace sv_test {

class LobbyTest : public ServerTest {
 protected:
  static constexpr const char *kMap = "Maps\\Lobby.w3x";

  void SetUp() override {
    ServerTest::SetUp();
    map_bytes_ = gvn_test::RandomBytes(100 * 1024, 7);
    gvn_test::MakeDirs(data_ / "Maps");
    gvn_test::WriteFile(data_ / "Maps/Lobby.w3x", map_bytes_);
    FS_AddGameDirectory(data_.path().c_str());
    Cvar_Set("game_port", va("%u", gvn_test::FreeUdpPort()));
  }
  void TearDown() override {
    ServerTest::TearDown();
    FS_Shutdown();
  }

  // A lobby for the map with four slots: the host's Player slot first,
  // then three Open ones.
  void Begin(const char *map = kMap) {
    ASSERT_TRUE(SV_BeginLobby(map, false));
    Console("lobby_config 2 4 Test Map");
    Console("lobby_slot 0 1 0 1 0 0 0 0 100 Host");
    for (int row = 1; row < 4; row++) Console(va("lobby_slot %d 1 %d 0 0 %d %d 0 100 Open", row, row, row, row));
  }
  static void Console(const char *text) { Cmd_ExecuteString(text); }

  // A peer at 127.0.0.1:port who never reads what it is sent.
  static netadr_t Address(uint16_t port) {
    netadr_t address{};
    NET_StringToAdr(va("127.0.0.1:%u", port), PORT_SERVER, &address);
    return address;
  }
  // Connects one; its record, or null when it was refused.
  client_t *Join(uint16_t port, const char *name) {
    std::string userinfo = std::string("\\name\\") + name;
    SV_DirectConnect(Address(port), userinfo.c_str(), 1);
    return SV_FindClientByAddr(Address(port));
  }
  // Connects one that then asks for the lobby ("new"), as a player does.
  client_t *JoinAndAsk(uint16_t port, const char *name) {
    client_t *client = Join(port, name);
    const char *argv[] = {"new", nullptr};
    if (client) SV_New_f(client, 1, argv);
    return client;
  }

  gvn_test::TempDir data_;
  std::string map_bytes_;
};

}  // namespace sv_test
