// Server messages built byte by byte and read by the client's parser: the
// handlers' rules, where a message is abandoned, and that a dropped item
// still leaves the rest of the message readable.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/core/cvar.h"
#include "modules/renderer/r_record.h"
#include "tests/client/cl_test_client.h"

namespace {

using gvn_test::Message;

class ServerMessage : public ::testing::Test {
 protected:
  void SetUp() override { gvn_test::StartClient(); }
};

// A cursor splat that a handler must leave readable after its own bytes.
void Marker(Message &m) { m.Byte(svc_cursor_splat).Short(7).Float(3.0f); }
bool MarkerSeen() { return cl.cursor_splat_image == 7 && cl.cursor_splat_size == 3.0f; }

struct MessageCase {
  const char *name;
  std::function<void(Message &)> write;
  const char *log;  // a line the handler logs, or ""
};

// Each case's message with the marker after it, read whole; the marker is
// seen exactly when the handler kept the message going.
void RunCases(const std::vector<MessageCase> &cases, bool marker_seen) {
  for (const MessageCase &c : cases) {
    SCOPED_TRACE(c.name);
    gvn_test::StartClient();
    Message m;
    c.write(m);
    Marker(m);
    testing::internal::CaptureStderr();
    EXPECT_EQ(m.Parse(), m.size());
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(MarkerSeen(), marker_seen);
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
  }
}

TEST_F(ServerMessage, DroppedItemsKeepTheMessageAligned) {
  RunCases({
      {"sound from an entity out of range, with a position",
       [](Message &m) { m.Byte(svc_sound).Byte(SND_ENTITY | SND_POSITION).Short(3).Short(0).Byte(1).Pos(1, 2, 3); },
       "CL_ParseSound: bad entity=0 sound=3\n"},
      {"sound with every optional field and a bad index",
       [](Message &m) {
         m.Byte(svc_sound).Byte(0x7f).Short(2000).Byte(255).Byte(64).Byte(10).Short(5);
         m.Long(1).Long(2).Long(3).Short(4).Short(5).Byte(6).Byte(7).Byte(8).Byte(9);
         m.Short(40).Byte(2).Pos(1, 2, 3);
       },
       "CL_ParseSound: bad sound=2000 flags=0x7f\n"},
      {"config string index out of range", [](Message &m) { m.Byte(svc_configstring).Short(5000).String("text"); },
       "configstring 5000 > MAX_CONFIGSTRINGS"},
      {"minimap ping with a bad duration",
       [](Message &m) { m.Byte(svc_minimap_ping).Float(1).Float(2).Float(-1).Long(-1).Byte(0); },
       "CL_ParseMinimapPing: invalid duration=-1.000\n"},
      {"obsolete HUD packet", [](Message &m) { m.Byte(svc_unit_ui).Byte(1).Short(3).Byte(1).String("a").String("b").String("c").String("d").Byte(1).Byte(0).Byte(1).String("e").Short(2); },
       "CL_ParseUnitUI: obsolete HUD packet; server must author svc_layout\n"},
      {"obsolete window with control bytes in its name",
       [](Message &m) { m.Byte(svc_ui_window).String("bad\x1b[2Jname").Byte(4); },
       "CL_ParseUIWindow: obsolete menu window bad [2Jname (4); use svc_window\n"},
      {"temporary entities of every type",
       [](Message &m) {
         m.Byte(svc_temp_entity).Byte(2).Pos(0, 0, 0);
         m.Byte(svc_temp_entity).Byte(3).Pos(0, 0, 0).Short(1).Short(2).Short(3).Byte(4);
         m.Byte(svc_temp_entity).Byte(5).Pos(0, 0, 0).String("hi").Long(-1).Short(1).Long(10).Long(5).Float(0).Float(0);
         m.Byte(svc_temp_entity).Byte(6).Long(3).Long(-1);
         m.Byte(svc_temp_entity).Byte(7).Long(1).Byte(2);
         for (int i = 0; i < 8; i++) m.Float(1);
         m.Long(1).Long(-2).Long(3).Byte(1);
         m.Byte(svc_temp_entity).Byte(8).Long(1).Long(100);
         m.Byte(svc_temp_entity).Byte(9);
         m.Byte(svc_temp_entity).Byte(10).Short(1).Long(2).Byte(1).Long(-1).Pos(0, 0, 0).Long(0).Float(1);
         m.String("bound").Long(-1).Short(1).Long(10).Long(5).Float(0).Float(0).Byte(1);
       },
       ""},
      {"music of every kind",
       [](Message &m) {
         m.Byte(svc_music).Byte(1).Byte(0).Long(0).Long(0).String("a;b");
         m.Byte(svc_music).Byte(3).Byte(0).Long(0).Long(0).Long(0).Long(0).Long(0).String("c");
         m.Byte(svc_music).Byte(6).Long(0).Long(0).Long(0).String("d");
         m.Byte(svc_music).Byte(4).Byte(1).Byte(svc_music).Byte(8).Long(50).Byte(svc_music).Byte(2);
       },
       ""},
      {"rejoin credentials", [](Message &m) { m.Byte(svc_rejoin).String("0123456789abcdef").String("fedcba9876543210").String("Me"); }, ""},
      {"mirror of a continuation", [](Message &m) { m.Byte(svc_mirror).String("configstrings 40"); }, ""},
      {"nop", [](Message &m) { m.Byte(svc_nop); }, ""},
      {"window closed", [](Message &m) { m.Byte(svc_window).Byte(1).Long(9); }, ""},
  }, true);
}

TEST_F(ServerMessage, BadPayloadsAbandonTheRestOfTheMessage) {
  RunCases({
      {"unknown opcode 27", [](Message &m) { m.Byte(27); }, "Unknown message 27\n"},
      {"unknown opcode 255", [](Message &m) { m.Byte(255); }, "Unknown message 255\n"},
      {"selection of 65 entities",
       [](Message &m) {
         m.Byte(svc_selection).Byte(65);
         for (int i = 1; i <= 65; i++) m.Long(i);
       },
       "CL: oversized set_selection payload (65 entities)\n"},
      {"selection longer than its bytes", [](Message &m) { m.Byte(svc_selection).Byte(3).Long(1); },
       "CL: invalid set_selection payload (11 bytes)\n"},  // with the marker's 7
      {"truncated minimap ping", [](Message &m) { m.Byte(svc_minimap_ping).Float(1).Float(2); },
       "CL_ParseMinimapPing: truncated payload\n"},
      {"HUD vital with state 2", [](Message &m) { m.Byte(svc_ui_entity_stats).Byte(0).Byte(1).Short(5).Byte(1).Byte(0).Byte(2); },
       "CL_ParseUIEntityStats: malformed HUD vital packet\n"},
      {"HUD vitals for entity 0", [](Message &m) { m.Byte(svc_ui_entity_stats).Byte(0).Byte(1).Short(0).Byte(1).Byte(0).Byte(0); },
       "CL_ParseUIEntityStats: malformed HUD vital packet\n"},
      {"33 HUD vitals", [](Message &m) { m.Byte(svc_ui_entity_stats).Byte(1).Byte(33); },
       "CL_ParseUIEntityStats: malformed HUD vital packet\n"},
      {"layout layer 18", [](Message &m) { m.Byte(svc_layout).Byte(18).Long(0).Short(0); },
       "CL_ParseLayout: bad layer 18\n"},
      {"layout payload past the end",
       [](Message &m) { m.Byte(svc_layout).Byte(3).Long(0x1).Short(1).Short(0).Byte(200).Byte(1); },
       "CL_ParseLayout: malformed layer 3\n"},
      {"window with a string offset outside its table",
       [](Message &m) {
         m.Byte(svc_window).Byte(0).Long(4).Long(1).Long(0);
         ui_frame_t frame{};
         frame.number = 1;
         frame.text = reinterpret_cast<const char *>(uintptr_t{40});
         MSG_WriteDeltaUIWindowFrame(m.buf(), nullptr, &frame, true);
         m.Byte(0).Long(0).Short(0).Long(4).Bytes("\0ab", 4);
       },
       "CL_ParseWindow: malformed window 4\n"},
      {"window operation 2", [](Message &m) { m.Byte(svc_window).Byte(2).Long(1); },
       "CL_ParseWindow: bad operation 2\n"},
      {"baseline of entity 40000", [](Message &m) { m.Byte(svc_baseline).Long(1).Short(40000); },
       "CL_ParseBaseline: bad entity 40000\n"},
      {"weather count of 300", [](Message &m) { m.Byte(svc_frame).Long(1).Long(100).Long(-1).Short(300); },
       "CL_ParseFrame: invalid weather snapshot count=300\n"},
      {"loading chunk larger than the layout limit",
       [](Message &m) { m.Byte(svc_loading_screen).Long(0x40001).Long(0).Long(1).Byte(0); },
       "Invalid loading screen payload"},
  }, false);
}

TEST_F(ServerMessage, SelectionKeepsTheNumbersInRange) {
  Message m;
  m.Byte(svc_selection).Byte(3).Long(12).Long(0).Long(40);
  m.Parse();
  ASSERT_EQ(cl.selection_count, 2u);
  EXPECT_EQ(cl.selection[0], 12u);
  EXPECT_EQ(cl.selection[1], 40u);

  Message full;
  full.Byte(svc_selection).Byte(64);
  for (int i = 1; i <= 64; i++) full.Long(i);
  full.Parse();
  EXPECT_EQ(cl.selection_count, 64u);
  EXPECT_EQ(cl.selection[63], 64u);
}

TEST_F(ServerMessage, TheSeventeenthPingReplacesTheOldest) {
  for (int i = 0; i < 16; i++) {
    cl.time = 1000 + i * 10;
    Message m;
    m.Byte(svc_minimap_ping).Float(static_cast<float>(i)).Float(0).Float(5).Byte(1).Byte(2).Byte(3).Byte(4).Byte(0);
    m.Parse();
  }
  cl.time = 5000;
  Message m;
  m.Byte(svc_minimap_ping).Float(99).Float(98).Float(0.0004f).Byte(0x11).Byte(0x22).Byte(0x33).Byte(0x44).Byte(1);
  m.Parse();
  const minimap_ping_t &ping = cl.minimap_pings[0];
  EXPECT_EQ(ping.x, 99.0f);
  EXPECT_EQ(ping.start, 5000u);
  EXPECT_EQ(ping.end, 5001u) << "0.0004 s lasts 1 ms";
  EXPECT_EQ(ping.color, 0x44332211u);
  EXPECT_EQ(cl.minimap_pings[1].x, 1.0f) << "the others stay";
  ASSERT_EQ(cl.minimap_recent_count, 1u);
  EXPECT_EQ(cl.minimap_recent[0][0], 99.0f);
}

TEST_F(ServerMessage, AllPingsOfOneAgeGiveWayFromTheLast) {
  cl.time = 10;
  for (int i = 0; i < 17; i++) {
    Message m;
    m.Byte(svc_minimap_ping).Float(static_cast<float>(i)).Float(0).Float(5).Long(0).Byte(0);
    m.Parse();
  }
  EXPECT_EQ(cl.minimap_pings[15].x, 16.0f);
  EXPECT_EQ(cl.minimap_pings[14].x, 14.0f);
}

TEST_F(ServerMessage, HudVitalsAreCheckedWholeBeforeAnyChange) {
  Message set;
  set.Byte(svc_ui_entity_stats).Byte(0).Byte(2).Short(5).Byte(0x34).Byte(0x12).Byte(1).Short(6).Byte(1).Byte(0).Byte(0);
  set.Parse();
  EXPECT_EQ(cl.hud_vitals[5].value, 0x1234);
  EXPECT_EQ(cl.hud_vitals[5].state, 1);
  EXPECT_EQ(cl.hud_vitals[5].present, 1);
  EXPECT_EQ(cl.hud_vitals[6].value, 1);

  // The first record is fine, the second is not: nothing changes.
  Message bad;
  bad.Byte(svc_ui_entity_stats).Byte(1).Byte(2).Short(7).Byte(9).Byte(0).Byte(0).Short(8).Byte(1).Byte(0).Byte(3);
  testing::internal::CaptureStderr();
  bad.Parse();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(cl.hud_vitals[5].value, 0x1234);
  EXPECT_EQ(cl.hud_vitals[7].present, 0);

  Message clear;
  clear.Byte(svc_ui_entity_stats).Byte(1).Byte(0);
  clear.Parse();
  EXPECT_EQ(cl.hud_vitals[5].present, 0);
  EXPECT_EQ(cl.hud_vitals[6].present, 0);
}

TEST_F(ServerMessage, ConsoleTextIsPrintedAsData) {
  Message m;
  m.Byte(svc_console_print).String("100% done %s %n %x\n");
  testing::internal::CaptureStdout();
  m.Parse();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "100% done %s %n %x\n");
}

TEST_F(ServerMessage, DisconnectStopsTheParse) {
  cls.state = CLS_CONNECTED;
  Message m;
  m.Byte(svc_disconnect);
  Marker(m);
  testing::internal::CaptureStderr();
  m.Parse();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(cls.state, CLS_DISCONNECTED);
  EXPECT_FALSE(MarkerSeen());
  EXPECT_NE(log.find("CL_Disconnect: Server disconnected.\n"), std::string::npos) << log;
}

// The reason a server gives goes to the menus, cleaned as all host text.
TEST_F(ServerMessage, ADisconnectMaySayWhy) {
  cls.state = CLS_CONNECTED;
  Message m;
  m.Byte(svc_disconnect).String("You waited too long\x1b[2J; the host dropped you.");
  testing::internal::CaptureStderr();
  m.Parse();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(cls.state, CLS_DISCONNECTED);
  EXPECT_EQ(std::string(Cvar_String("cl_disconnect_reason", "")), "You waited too long [2J; the host dropped you.");
  EXPECT_NE(log.find("CL_Disconnect: You waited too long [2J; the host dropped you.\n"), std::string::npos) << log;
}

TEST_F(ServerMessage, MirroredTextGoesBackToTheServer) {
  Message m;
  m.Byte(svc_mirror).String("begin").Byte(svc_mirror).String("precache").Byte(svc_mirror).String("baselines 12");
  m.Parse();
  EXPECT_EQ(cl.precache, 1);
  sizebuf_t *out = CL_Message();
  EXPECT_EQ(gvn_test::UserCommands(out->data, out->cursize), std::vector<std::string>{"baselines 12"});
}

TEST_F(ServerMessage, CursorAndSplat) {
  Message m;
  entity_state_t cursor{};
  cursor.model = 4;
  cursor.origin[0] = 64;
  m.Byte(svc_cursor);
  MSG_WriteDeltaEntity(m.buf(), nullptr, &cursor, true);
  m.Byte(svc_cursor_splat).Short(2047).Float(12);
  m.Parse();
  ASSERT_NE(cl.cursor_entity, nullptr);
  EXPECT_EQ(cl.cursor_entity->model, 4);
  EXPECT_EQ(cl.cursor_splat_image, 2047);

  Message clear;
  entity_state_t none{};
  clear.Byte(svc_cursor);
  MSG_WriteDeltaEntity(clear.buf(), nullptr, &none, true);
  clear.Byte(svc_cursor_splat).Short(2048).Float(12);
  clear.Parse();
  EXPECT_EQ(cl.cursor_entity, nullptr);
  EXPECT_EQ(cl.cursor_splat_image, 0);
  EXPECT_EQ(cl.cursor_splat_size, 0.0f);
}

TEST_F(ServerMessage, ConfigStringsAndEntityNames) {
  Message m;
  char names[CONFIGSTRING_SIZE] = "Footman\x1fPeasant\x1f";
  m.Byte(svc_configstring).Short(CS_ENTITY_NAMES).String(names);
  uint8_t binary[CONFIGSTRING_SIZE];
  for (int i = 0; i < CONFIGSTRING_SIZE; i++) binary[i] = static_cast<uint8_t>(i);
  m.Byte(svc_configstring).Short(CS_BINARY).Bytes(binary, sizeof(binary));
  m.Parse();
  EXPECT_STREQ(cl.configstrings[CS_ENTITY_NAMES], "Footman");
  EXPECT_STREQ(cl.configstrings[CS_ENTITY_NAMES] + 8, "Peasant");
  EXPECT_EQ(memcmp(cl.configstrings[CS_BINARY], binary, sizeof(binary)), 0);
}

TEST_F(ServerMessage, LobbyNamesReachTheLogWithoutControlBytes) {
  Message m;
  m.Byte(svc_lobby_setup).String("Maps\\Demo.w3x").String("Demo").Byte(2).Byte(1).Byte(200).Long(7);
  m.Byte(1).Byte(1).Byte(0).Byte(0).Byte(1).Byte(2).Byte(0).Byte(1).Byte(0).Byte(100).String("Evil\x1b]0;title\x07\n");
  testing::internal::CaptureStderr();
  m.Parse();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("local_slot=28 revision=7"), std::string::npos) << log;
  EXPECT_NE(log.find("name=\"Evil ]0;title  \""), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(log.find('\x07'), std::string::npos);
}

// A loading layout compressed and cut into chunks as the server sends it.
std::vector<uint8_t> CompressedLoadingLayout() {
  Message layout;
  layout.Byte(LAYER_LOADING);
  ui_frame_t frame{};
  frame.number = 1;
  frame.color = 0xff00ff00;
  MSG_WriteDeltaUIFrame(layout.buf(), nullptr, &frame, true);
  layout.Byte(2).Byte(1).Byte(2).Long(0).Short(0);
  std::vector<uint8_t> raw = layout.bytes();
  uLongf size = compressBound(raw.size());
  std::vector<uint8_t> packed(size);
  compress2(packed.data(), &size, raw.data(), raw.size(), 9);
  packed.resize(size);
  return packed;
}

void LoadingChunk(Message &m, const std::vector<uint8_t> &packed, uint32_t offset, uint32_t length) {
  m.Byte(svc_loading_screen).Long(static_cast<int32_t>(packed.size())).Long(static_cast<int32_t>(offset));
  m.Long(static_cast<int32_t>(length)).Bytes(packed.data() + offset, length);
}

TEST_F(ServerMessage, LoadingScreenInflatesOnceAfterItsLastChunk) {
  Message map;
  map.Byte(svc_configstring).Short(CS_MAP).String("Maps\\Loading.w3x");
  map.Parse();
  std::vector<uint8_t> packed = CompressedLoadingLayout();
  uint32_t k = static_cast<uint32_t>(packed.size()) / 3, m2 = 2 * k;
  Message first, second, third;
  LoadingChunk(first, packed, 0, k);
  LoadingChunk(second, packed, k, m2 - k);
  LoadingChunk(third, packed, m2, static_cast<uint32_t>(packed.size()) - m2);
  first.Parse();
  second.Parse();
  EXPECT_EQ(cl.layouts[LAYER_LOADING], nullptr);
  EXPECT_EQ(cl.loading_payload.cursize, m2);
  R_RecordStart();
  testing::internal::CaptureStderr();
  third.Parse();
  std::string log = testing::internal::GetCapturedStderr();
  R_RecordStop();
  EXPECT_EQ(log.find("Incomplete"), std::string::npos) << log;
  ASSERT_NE(cl.layouts[LAYER_LOADING], nullptr);
  EXPECT_EQ(gvn_test::RecordedCalls("SetLoadingScreen").size(), 1u) << "the loading presentation started";
  EXPECT_EQ(cl.loading_payload.data, nullptr) << "the block is freed once inflated";
  EXPECT_EQ(cl.playerstate.client_ui_state, 1);
}

TEST_F(ServerMessage, ARepeatedChunkOffsetDiscardsThePayload) {
  std::vector<uint8_t> packed = CompressedLoadingLayout();
  uint32_t k = static_cast<uint32_t>(packed.size()) / 3;
  Message m;
  LoadingChunk(m, packed, 0, k);
  LoadingChunk(m, packed, k, k);
  LoadingChunk(m, packed, k, k);
  Marker(m);
  testing::internal::CaptureStderr();
  m.Parse();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Invalid loading screen payload"), std::string::npos) << log;
  EXPECT_EQ(cl.loading_payload.data, nullptr);
  EXPECT_FALSE(MarkerSeen());
  EXPECT_EQ(cl.layouts[LAYER_LOADING], nullptr);
}

TEST_F(ServerMessage, LayoutsAreStoredAsReceivedAndEmptiedByAnEmptyOne) {
  Message m;
  m.Byte(svc_layout).Byte(5);
  ui_frame_t frame{};
  frame.number = 3;
  frame.text = "Gold";
  MSG_WriteDeltaUIFrame(m.buf(), nullptr, &frame, true);
  m.Byte(0).Long(0).Short(0);
  m.Parse();
  ASSERT_NE(cl.layouts[5], nullptr);
  uint32_t length;
  memcpy(&length, cl.layouts[5], 4);
  EXPECT_EQ(length, m.size() - 2);

  Message empty;
  empty.Byte(svc_layout).Byte(5).Long(0).Short(0);
  empty.Parse();
  EXPECT_EQ(cl.layouts[5], nullptr);
}

}  // namespace
