// lanpeer's reader reads past every message of the server's table by its
// length, so what follows it in the same packet is read too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/net/msg.h"
#include "tools/lanpeer/lanpeer.h"

namespace {

using Writer = void (*)(sizebuf_t *);

void pos(sizebuf_t *m) {
  float p[3] = {1, 2, 3};
  MSG_WritePos(m, p);
}
void text_block(sizebuf_t *m) {
  MSG_WriteString(m, "floating");
  MSG_WriteLong(m, -1);
  MSG_WriteShort(m, 3);
  MSG_WriteLong(m, 1000);
  MSG_WriteLong(m, 500);
  MSG_WriteFloat(m, 0);
  MSG_WriteFloat(m, 1);
}

struct case_t {
  const char *name;
  Writer write;
};

const case_t kCases[] = {
    {"temp entity: confirmation", [](sizebuf_t *m) { MSG_WriteByte(m, svc_temp_entity), MSG_WriteByte(m, 2), pos(m); }},
    {"temp entity: missile",
     [](sizebuf_t *m) {
       MSG_WriteByte(m, svc_temp_entity), MSG_WriteByte(m, 3), pos(m);
       MSG_WriteShort(m, 4), MSG_WriteShort(m, 300), MSG_WriteShort(m, 900), MSG_WriteAngle(m, 45);
     }},
    {"temp entity: floating text",
     [](sizebuf_t *m) { MSG_WriteByte(m, svc_temp_entity), MSG_WriteByte(m, 5), pos(m), text_block(m); }},
    {"temp entity: indicator",
     [](sizebuf_t *m) { MSG_WriteByte(m, svc_temp_entity), MSG_WriteByte(m, 6), MSG_WriteLong(m, 9), MSG_WriteLong(m, -1); }},
    {"temp entity: deformation",
     [](sizebuf_t *m) {
       MSG_WriteByte(m, svc_temp_entity), MSG_WriteByte(m, 7), MSG_WriteLong(m, 1), MSG_WriteByte(m, 2);
       for (int i = 0; i < 8; i++) MSG_WriteFloat(m, static_cast<float>(i));
       for (int i = 0; i < 3; i++) MSG_WriteLong(m, i);
       MSG_WriteByte(m, 1);
     }},
    {"temp entity: stop and clear deformations",
     [](sizebuf_t *m) {
       MSG_WriteByte(m, svc_temp_entity), MSG_WriteByte(m, 8), MSG_WriteLong(m, 1), MSG_WriteLong(m, 2);
       MSG_WriteByte(m, svc_temp_entity), MSG_WriteByte(m, 9);
     }},
    {"temp entity: bound text, refilled and removed",
     [](sizebuf_t *m) {
       MSG_WriteByte(m, svc_temp_entity), MSG_WriteByte(m, 10), MSG_WriteShort(m, 1), MSG_WriteLong(m, 2);
       MSG_WriteByte(m, 1), MSG_WriteLong(m, -1), pos(m), MSG_WriteLong(m, 5), MSG_WriteFloat(m, 64), text_block(m);
       MSG_WriteByte(m, 1);
       MSG_WriteByte(m, svc_temp_entity), MSG_WriteByte(m, 10), MSG_WriteShort(m, 1), MSG_WriteLong(m, 2);
       MSG_WriteByte(m, 0);
     }},
    {"cursor",
     [](sizebuf_t *m) {
       entity_state_t zero{}, cursor{};
       cursor.number = 1;
       cursor.class_id = 3;
       cursor.origin[0] = 40;
       MSG_WriteByte(m, svc_cursor), MSG_WriteDeltaEntity(m, &zero, &cursor, true);
     }},
    {"cursor splat", [](sizebuf_t *m) { MSG_WriteByte(m, svc_cursor_splat), MSG_WriteShort(m, 7), MSG_WriteFloat(m, 2); }},
    {"music: every sub-command",
     [](sizebuf_t *m) {
       MSG_WriteByte(m, svc_music), MSG_WriteByte(m, MUSIC_PLAYLIST), MSG_WriteByte(m, 1), MSG_WriteLong(m, 0);
       MSG_WriteLong(m, 1), MSG_WriteString(m, "a.mp3;b.mp3");
       MSG_WriteByte(m, svc_music), MSG_WriteByte(m, MUSIC_CLEAR);
       MSG_WriteByte(m, svc_music), MSG_WriteByte(m, MUSIC_PLAY), MSG_WriteByte(m, 0);
       for (int i = 0; i < 5; i++) MSG_WriteLong(m, i);
       MSG_WriteString(m, "c.mp3");
       MSG_WriteByte(m, svc_music), MSG_WriteByte(m, MUSIC_STOP), MSG_WriteByte(m, 1);
       MSG_WriteByte(m, svc_music), MSG_WriteByte(m, MUSIC_RESUME);
       MSG_WriteByte(m, svc_music), MSG_WriteByte(m, MUSIC_THEMATIC);
       for (int i = 0; i < 3; i++) MSG_WriteLong(m, i);
       MSG_WriteString(m, "d.mp3");
       MSG_WriteByte(m, svc_music), MSG_WriteByte(m, MUSIC_END_THEMATIC);
       for (int sub : {MUSIC_VOLUME, MUSIC_POSITION, MUSIC_THEMATIC_VOLUME, MUSIC_THEMATIC_POSITION})
         MSG_WriteByte(m, svc_music), MSG_WriteByte(m, sub), MSG_WriteLong(m, 80);
     }},
    {"fog of war",
     [](sizebuf_t *m) {
       MSG_WriteByte(m, svc_fog_of_war), MSG_WriteByte(m, 0x0a);
       for (int v : {4, 4, 0, 4, 3}) MSG_WriteShort(m, v);
       MSG_WriteByte(m, 1), MSG_WriteByte(m, 16), MSG_WriteByte(m, 1);
     }},
    {"obsolete HUD packet",
     [](sizebuf_t *m) {
       MSG_WriteByte(m, svc_unit_ui), MSG_WriteByte(m, 1), MSG_WriteShort(m, 5);
       MSG_WriteByte(m, 1);
       for (int i = 0; i < 4; i++) MSG_WriteString(m, "s");
       MSG_WriteByte(m, 0);
       MSG_WriteByte(m, 0);
       MSG_WriteByte(m, 1), MSG_WriteString(m, "t"), MSG_WriteShort(m, 2);
     }},
    {"obsolete window", [](sizebuf_t *m) { MSG_WriteByte(m, svc_ui_window), MSG_WriteString(m, "old"), MSG_WriteByte(m, 2); }},
    {"selection",
     [](sizebuf_t *m) { MSG_WriteByte(m, svc_selection), MSG_WriteByte(m, 2), MSG_WriteLong(m, 30), MSG_WriteLong(m, 31); }},
    {"HUD vitals",
     [](sizebuf_t *m) {
       MSG_WriteByte(m, svc_ui_entity_stats), MSG_WriteByte(m, 1), MSG_WriteByte(m, 1);
       MSG_WriteShort(m, 30), MSG_WriteByte(m, 1), MSG_WriteByte(m, 2), MSG_WriteByte(m, 0);
     }},
};

TEST(LanpeerReader, EveryMessageOfTheTableIsReadPastAndWhatFollowsIsRead) {
  std::vector<uint8_t> storage(MAX_MSGLEN);
  for (const case_t &c : kCases) {
    SCOPED_TRACE(c.name);
    sizebuf_t message;
    SZ_Init(&message, storage.data(), static_cast<uint32_t>(storage.size()));
    c.write(&message);
    MSG_WriteByte(&message, svc_console_print);
    MSG_WriteString(&message, "after");
    lanpeer::peer_t peer;
    peer.quiet = true;
    EXPECT_TRUE(lanpeer::ParseServerMessage(&peer, &message));
    EXPECT_EQ(peer.unknown_opcodes, 0u);
    ASSERT_EQ(peer.console.size(), 1u);
    EXPECT_EQ(peer.console[0], "after");
  }
}

}  // namespace
