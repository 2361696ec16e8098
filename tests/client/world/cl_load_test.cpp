// Map loading on the client: a map that cannot be loaded ends the
// connection with a reason instead of going on to "begin".
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "common/map/cm.h"
#include "modules/renderer/r_record.h"
#include "support/test_support.h"
#include "tests/client/cl_test_client.h"
#include "tools/mapfiles/map_archive.h"
#include "tools/mapfiles/map_files.h"

namespace {

using gvn_test::Message;

TEST(MapLoading, ProgressStepsAreSentOnce) {
  gvn_test::StartClient();
  cls.state = CLS_CONNECTED;
  for (float p : {0.05f, 0.1f, 0.4f, 0.6f, 0.75f, 0.87f, 0.94f, 0.98f, 1.0f}) CL_SetLoadingProgress(p);
  CL_SendCmd();
  std::vector<std::string> sent = gvn_test::LoopbackCommands();
  EXPECT_EQ(sent, (std::vector<std::string>{"loading 0", "loading 10", "loading 40", "loading 60", "loading 70",
                                            "loading 80", "loading 90"}));
}

// A small map of our own in a game folder of its own.
class LoadingAMap : public ::testing::Test {
 protected:
  void SetUp() override {
    gvn_test::StartClient();
    gvn_test::MakeDirs(dir_ / "Maps");
    gvn_map::Info info;
    info.version = 28;
    info.players = {gvn_map::Player{}};
    info.forces = {gvn_map::Force{}};
    gvn_map::Terrain terrain;
    terrain.width = 5;
    terrain.height = 5;
    ASSERT_TRUE(gvn_map::WriteMap(dir_ / "Maps/Small.w3x", "Small",
                                  {{"war3map.w3i", gvn_map::WriteInfo(info)},
                                   {"war3map.w3e", gvn_map::WriteTerrain(terrain)},
                                   {"war3map.j", "function main takes nothing returns nothing\nendfunction\n"}}));
    FS_AddGameDirectory(dir_.path().c_str());
  }
  void TearDown() override {
    CL_Disconnect(nullptr, false);
    CM_W3ClearMapData();
    cm_loaded_map[0] = 0;
  }
  gvn_test::TempDir dir_;
};

// Every way a load ends early takes the plaque down at once and leaves the
// menu with the reason, instead of a frozen loading screen.
TEST_F(LoadingAMap, EveryEndOfALoadShowsTheMenuWithItsReason) {
  struct Case {
    const char *name;
    const char *map;
    const char *file;  // the bytes of Maps/<name>.w3x, or null for none
    bool precache;     // the sign-on goes as far as reading the map
    int end;           // 0: the read, 1: svc_disconnect, 2: the host goes silent
    const char *reason;
  } cases[] = {
      {"a map this player lacks", "Maps\\Lacking.w3x", nullptr, true, 0,
       "The map Maps\\Lacking.w3x is not here; a host sends its map only in its LAN lobby."},
      {"a map that does not read", "Maps\\Broken.w3x", "not a map", true, 0,
       "The map Maps\\Broken.w3x could not be loaded."},
      {"the host ends the game", "Maps\\Ended.w3x", nullptr, false, 1, "Server disconnected."},
      {"the host goes silent", "Maps\\Silent.w3x", nullptr, false, 2, "Connection to host timed out."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file) {
      ASSERT_TRUE(gvn_test::WriteFile(dir_.path() + "/Maps/" + (c.map + 5), c.file));
    }
    cls.state = CLS_CONNECTED;
    cls.key_dest = key_game;
    Message m;
    if (c.precache)
      gvn_test::WriteSignOn(m, c.map);
    else
      m.Byte(svc_configstring).Short(CS_MAP).String(c.map);
    if (c.end == 1) m.Byte(svc_disconnect);
    if (c.end == 2) cl_last_packet_time = cl_realtime ? cl_realtime : 1;
    testing::internal::CaptureStderr();
    m.Parse();
    if (c.end != 1) {
      EXPECT_NE(cls.plaque_time, 0u) << "the load put the plaque up";
    }
    CL_FramePrepare(c.end == 2 ? 10001 : 16);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cls.state, CLS_DISCONNECTED);
    EXPECT_EQ(cls.plaque_time, 0u) << log;
    EXPECT_NE(cl.playerstate.client_ui_state, 1);
    EXPECT_STREQ(Cvar_String("cl_disconnect_reason", ""), c.reason);
    EXPECT_EQ(cls.key_dest, key_menu);
    EXPECT_EQ(log.find("CL_SendBegin"), std::string::npos);
    std::vector<std::string> sent = gvn_test::LoopbackCommands();
    EXPECT_EQ(std::find(sent.begin(), sent.end(), "begin"), sent.end());
  }
}

TEST_F(LoadingAMap, TheStepsAreReportedAndBeginFollows) {
  cls.state = CLS_CONNECTED;
  Message m;
  // A lobby seated this client as map player 1, before any player state.
  m.Byte(svc_lobby_setup).String("").String("").Byte(2).Byte(1).Byte(0).Long(1);
  m.Byte(1).Byte(1).Byte(0).Byte(1).Byte(1).Byte(1).Byte(0).Byte(0).Byte(0).Byte(100).String("Me");
  gvn_test::WriteSignOn(m, "Maps\\Small.w3x");
  m.Byte(svc_configstring).Short(CS_MODELS + 1).String("Units\\Footman.mdx");
  m.Parse();
  R_RecordStart();
  testing::internal::CaptureStderr();
  CL_FramePrepare(16);
  std::string log = testing::internal::GetCapturedStderr();
  R_RecordStop();
  ASSERT_TRUE(cl.prepared) << log;
  CL_SendCmd();
  gvn_test::Sent sent = gvn_test::LoopbackSent();
  EXPECT_EQ(sent.commands, (std::vector<std::string>{"loading 10", "loading 40", "loading 60", "loading 70",
                                                     "loading 80", "loading 90", "ui_canvas 0", "begin"}));
  ASSERT_EQ(sent.inputs.size(), 1u);
  EXPECT_EQ(sent.inputs[0].kind, INPUT_CAMERA_PREFERENCE);
  EXPECT_EQ(gvn_test::RecordedCalls("LoadWorld Maps\\Small.w3x").size(), 1u);
  EXPECT_EQ(gvn_test::RecordedCalls("RegisterModel Units\\Footman.mdx").size(), 1u);
  EXPECT_NE(log.find("CL_SendBegin: sending begin world=\"Maps\\Small.w3x\" state=2 player=1 "), std::string::npos)
      << log;

  // The same map again is not read again, but the renderer loads its world.
  CL_Disconnect(nullptr, false);
  ASSERT_TRUE(CM_IsMapLoaded("Maps\\Small.w3x"));
  cls.state = CLS_CONNECTED;
  CL_RestartRefresh();
  cl.playerstate.client_ui_state = 1;
  Message again;
  gvn_test::WriteSignOn(again, "Maps\\Small.w3x");
  again.Parse();
  R_RecordStart();
  CL_FramePrepare(16);
  R_RecordStop();
  EXPECT_TRUE(cl.prepared);
  EXPECT_EQ(gvn_test::RecordedCalls("LoadWorld Maps\\Small.w3x").size(), 1u);
}

// Waiting for its player at "Press any key to continue", the client tells
// the server it has loaded, so a person away from the screen is waited for;
// "begin" goes once the player goes on.
TEST_F(LoadingAMap, AClientWaitingForItsPlayerSaysItHasLoaded) {
  Cvar_Set("cl_loading_wait", "1");
  cls.state = CLS_CONNECTED;
  Message m;
  gvn_test::WriteSignOn(m, "Maps\\Small.w3x");
  m.Parse();
  testing::internal::CaptureStderr();
  CL_FramePrepare(16);
  CL_SendCmd();
  std::vector<std::string> sent = gvn_test::LoopbackCommands();
  EXPECT_EQ(sent.back(), "loading 100");
  EXPECT_EQ(std::find(sent.begin(), sent.end(), "begin"), sent.end());
  EXPECT_TRUE(CL_ContinueLoading(cl.loading_wait_start));
  CL_SendCmd();
  sent = gvn_test::LoopbackCommands();
  testing::internal::GetCapturedStderr();
  Cvar_Set("cl_loading_wait", "0");
  EXPECT_EQ(sent.back(), "begin");
}

TEST_F(LoadingAMap, TheSameMapValueDoesNotStartAnotherLoad) {
  cls.state = CLS_CONNECTED;
  Message m;
  m.Byte(svc_configstring).Short(CS_MAP).String("Maps\\Once.w3x");
  m.Parse();
  EXPECT_EQ(cl.playerstate.client_ui_state, 1) << "the first value starts a load";
  CL_Disconnect(nullptr, false);
  cls.state = CLS_CONNECTED;
  cl.playerstate.client_ui_state = 0;
  m.Parse();
  EXPECT_EQ(cl.playerstate.client_ui_state, 0) << "no new load even after a disconnect";
}

TEST_F(LoadingAMap, UnsafeMapPathsAreNotTaken) {
  for (const char *map : {"..\\..\\etc\\x.w3x", "/etc/x.w3x", "Maps\\\\x.w3x", "Maps\\.\\x.w3x"}) {
    gvn_test::StartClient();
    cls.state = CLS_CONNECTED;
    Message m;
    m.Byte(svc_configstring).Short(CS_MAP).String(map);
    testing::internal::CaptureStderr();
    m.Parse();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("CL_ParseConfigString: refusing the unsafe map path"), std::string::npos) << map;
    EXPECT_STREQ(cl.configstrings[CS_MAP], "") << map;
    EXPECT_NE(cl.playerstate.client_ui_state, 1) << map;
  }
}

TEST_F(LoadingAMap, MediaPathsGoThroughThePathChecks) {
  cls.state = CLS_CONNECTED;
  cl.prepared = 1;
  R_RecordStart();
  testing::internal::CaptureStderr();
  for (int index : {CS_MODELS + 2, CS_IMAGES + 2, CS_FONTS + 2, int{CS_MINIMAP_MODEL}, int{CS_ORDER_MARKER}}) {
    Message m;
    m.Byte(svc_configstring).Short(index).String(index == CS_FONTS + 2 ? "/abs/font.ttf,12" : "..\\..\\x.mdx");
    m.Parse();
  }
  std::string log = testing::internal::GetCapturedStderr();
  R_RecordStop();
  EXPECT_TRUE(gvn_test::RecordedCalls("Register").empty()) << log;
  EXPECT_EQ(cl.model_handles[2], 0u);
  EXPECT_EQ(cl.image_handles[2], 0u);
  EXPECT_EQ(cl.font_handles[2], 0u);
  EXPECT_NE(log.find("CL_RegisterModelConfigString: refusing the unsafe path"), std::string::npos);
  EXPECT_NE(log.find("CL_RegisterFontConfigString: refusing the unsafe path \"/abs/font.ttf\""), std::string::npos);
}

TEST_F(LoadingAMap, PortraitsAndFontsByTheRules) {
  gvn_test::MakeDirs(dir_ / "Units");
  ASSERT_TRUE(gvn_test::WriteFile(dir_ / "Units/Knight_Portrait.mdx", "x"));
  cls.state = CLS_CONNECTED;
  cl.prepared = 1;
  R_RecordStart();
  Message m;
  m.Byte(svc_configstring).Short(CS_MODELS + 3).String("Units\\Knight.mdx");
  m.Byte(svc_configstring).Short(CS_MODELS + 4).String("Units\\NoExtension");
  m.Byte(svc_configstring).Short(CS_FONTS + 1).String("Fonts\\A.ttf,12");
  m.Parse();
  r_handle_t font = cl.font_handles[1];
  Message changed;
  changed.Byte(svc_configstring).Short(CS_FONTS + 1).String("Fonts\\B.ttf,14");
  changed.Parse();
  R_RecordStop();
  EXPECT_NE(cl.portrait_handles[3], 0u);
  EXPECT_EQ(cl.portrait_handles[4], 0u) << "no \".m\", no portrait";
  EXPECT_EQ(gvn_test::RecordedCalls("RegisterModel Units\\Knight_Portrait.mdx").size(), 1u);
  EXPECT_EQ(cl.font_handles[1], font) << "a changed font entry keeps the old font";
  EXPECT_TRUE(gvn_test::RecordedCalls("RegisterFont Fonts\\B.ttf").empty());
}

TEST_F(LoadingAMap, MenuLookupsRememberWhatTheyRegistered) {
  R_RecordStart();
  int first = CL_ModelIndex("Units\\Menu.mdx");
  for (int i = 0; i < 600; i++) EXPECT_EQ(CL_ModelIndex("Units\\Menu.mdx"), first);
  EXPECT_EQ(CL_FontIndex("Fonts\\M.ttf", 12), CL_FontIndex("Fonts\\M.ttf", 12));
  EXPECT_NE(CL_FontIndex("Fonts\\M.ttf", 12), CL_FontIndex("Fonts\\M.ttf", 14));
  EXPECT_NE(CL_ImageIndex("UI\\A.blp"), CL_ImageIndex("UI\\B.blp"));
  EXPECT_EQ(CL_ImageIndex("..\\secret.blp"), 0);
  R_RecordStop();
  EXPECT_GT(first, 0);
  EXPECT_EQ(gvn_test::RecordedCalls("RegisterModel Units\\Menu.mdx").size(), 1u);
}

TEST_F(LoadingAMap, LobbySetupAndChatReachTheMenu) {
  static lobby_setup_t seen;
  static std::string chat;
  auto setup = menu.LobbySetup;
  auto lobby_chat = menu.LobbyChat;
  menu.LobbySetup = [](const lobby_setup_t *s) { seen = *s; };
  menu.LobbyChat = [](const char *text, int) { chat = text; };
  cls.state = CLS_CONNECTED;
  Message m;
  m.Byte(svc_lobby_setup).String("Maps\\Small.w3x").String("Small").Byte(2).Byte(1).Byte(200).Long(7);
  m.Byte(1).Byte(1).Byte(0).Byte(0).Byte(1).Byte(1).Byte(0).Byte(0).Byte(0).Byte(100).String("Me");
  m.Byte(svc_lobby_chat).Byte(1).String("a\tb\nc");
  m.Parse();
  menu.LobbySetup = setup;
  menu.LobbyChat = lobby_chat;
  EXPECT_EQ(seen.local_slot, 28u);
  EXPECT_EQ(seen.revision, 7u);
  EXPECT_STREQ(seen.slots[0].name, "Me");
  EXPECT_EQ(chat, "a b c");
}

}  // namespace
