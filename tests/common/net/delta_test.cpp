// Delta encoding: the field tables against their records, every wire type
// through a round trip, exact bytes of known deltas, owned and referenced
// strings, the validated window-frame reader and the input records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/core/com.h"
#include "common/net/msg.h"

namespace {

struct Buffer {
  explicit Buffer(size_t size) : storage(size) { SZ_Init(&buf, storage.data(), static_cast<uint32_t>(size)); }
  explicit Buffer(const std::vector<uint8_t> &bytes) : storage(bytes) {
    SZ_Init(&buf, storage.data(), static_cast<uint32_t>(storage.size()));
    buf.cursize = static_cast<uint32_t>(storage.size());
  }
  std::vector<uint8_t> Written() const { return {storage.begin(), storage.begin() + buf.cursize}; }
  // What was written, in a buffer exactly its size, ready to be read.
  Buffer Message() const { return Buffer(Written()); }
  std::vector<uint8_t> storage;
  sizebuf_t buf;
};

size_t field_bytes(int32_t type) {
  switch (type) {
    case NF_BYTE: return 1;
    case NF_SHORT: return 2;
    case NF_VEC2: return 8;
    case NF_VEC3:
    case NF_VEC3_SHORT: return 12;
    case NF_VEC4:
    case NF_VEC4_SNORM: return 16;
    case NF_STRING:
    case NF_STRING_REF: return sizeof(char *);
    default: return 4;
  }
}

TEST(Delta, TablesLieInsideTheirRecordsWithoutOverlap) {
  struct Table {
    const char *name;
    const net_field_t *rows;
    int count;
    size_t record_size;
  };
  const Table tables[] = {
      {"entity", entityStateFields, ENTITY_STATE_FIELDS, sizeof(entity_state_t)},
      {"player", playerStateFields, PLAYER_STATE_FIELDS, sizeof(player_state_t)},
      {"ui frame", uiFrameFields, UI_FRAME_FIELDS, sizeof(ui_frame_t)},
  };
  for (const Table &t : tables) {
    SCOPED_TRACE(t.name);
    int rows = 0;
    while (t.rows[rows].name) rows++;
    EXPECT_EQ(rows, t.count);
    std::vector<int> owner(t.record_size, -1);
    for (int i = 0; i < rows; i++) {
      SCOPED_TRACE(t.rows[i].name);
      size_t end = t.rows[i].offset + field_bytes(t.rows[i].type);
      ASSERT_LE(end, t.record_size);
      for (size_t b = t.rows[i].offset; b < end; b++) {
        EXPECT_EQ(owner[b], -1) << "overlaps row " << owner[b];
        owner[b] = i;
      }
    }
    // The record number is no delta field.
    EXPECT_EQ(owner[0], -1);
  }
}

// A record with one field of every wire type, for the round trip.
struct AllTypes {
  uint8_t b;
  int16_t s;
  int32_t l;
  float f;
  float fs;
  float x500;
  float snorm[4];
  float v2[2];
  float v4[4];
  float v3s[3];
  float v3[3];
  float angle;
  const char *ref;
  char *owned;
};
const net_field_t all_types_fields[] = {
    {"b", offsetof(AllTypes, b), NF_BYTE},
    {"s", offsetof(AllTypes, s), NF_SHORT},
    {"l", offsetof(AllTypes, l), NF_LONG},
    {"f", offsetof(AllTypes, f), NF_FLOAT},
    {"fs", offsetof(AllTypes, fs), NF_FLOAT_SHORT},
    {"x500", offsetof(AllTypes, x500), NF_FLOAT_X500},
    {"snorm", offsetof(AllTypes, snorm), NF_VEC4_SNORM},
    {"v2", offsetof(AllTypes, v2), NF_VEC2},
    {"v4", offsetof(AllTypes, v4), NF_VEC4},
    {"v3s", offsetof(AllTypes, v3s), NF_VEC3_SHORT},
    {"v3", offsetof(AllTypes, v3), NF_VEC3},
    {"angle", offsetof(AllTypes, angle), NF_ANGLE16},
    {"ref", offsetof(AllTypes, ref), NF_STRING_REF},
    {"owned", offsetof(AllTypes, owned), NF_STRING},
    {"future", offsetof(AllTypes, b), 14},  // an unknown type carries nothing
    {nullptr, 0, 0},
};

// Every field of an AllTypes set to a value that is not zero.
AllTypes every_type_set(char *owned_text) {
  AllTypes to{};
  to.b = 200;
  to.s = -12345;
  to.l = -7;
  to.f = 1.0e-7f;
  to.fs = -123.9f;
  to.x500 = 1.2345f;
  to.snorm[0] = 1.0f, to.snorm[1] = -1.0f, to.snorm[2] = 0.5f, to.snorm[3] = -0.25f;
  to.v2[0] = 3.5f, to.v2[1] = -4.25f;
  to.v4[0] = 1, to.v4[1] = 2, to.v4[2] = 3, to.v4[3] = 4;
  to.v3s[0] = 1000.7f, to.v3s[1] = -1000.7f, to.v3s[2] = 0.4f;
  to.v3[0] = 0.1f, to.v3[1] = 0.2f, to.v3[2] = 0.3f;
  to.angle = 1.0f;
  to.ref = "referenced";
  to.owned = owned_text;
  return to;
}

TEST(Delta, EveryWireTypeRoundTripsWithinItsQuantisation) {
  AllTypes from{};
  char owned_text[] = "owned text";
  AllTypes to = every_type_set(owned_text);
  uint32_t mask = MSG_GetBits(&from, &to, all_types_fields, false);
  EXPECT_EQ(mask, 0x3fffu);  // every row but the unknown type
  Buffer out(512);
  MSG_WriteFields(&out.buf, &to, all_types_fields, mask | 1u << 14, false);
  EXPECT_EQ(out.buf.cursize, 1u + 2 + 4 + 4 + 2 + 2 + 8 + 8 + 16 + 6 + 12 + 2 + 11 + 11);

  Buffer in = out.Message();
  AllTypes got{};
  ASSERT_TRUE(MSG_ReadFields(&in.buf, &got, all_types_fields, mask | 1u << 14, false));
  EXPECT_EQ(in.buf.readcount, in.buf.cursize);
  EXPECT_EQ(got.b, 200);
  EXPECT_EQ(got.s, -12345);
  EXPECT_EQ(got.l, -7);
  EXPECT_EQ(got.f, 1.0e-7f);
  EXPECT_EQ(got.fs, -123.0f);  // toward zero
  EXPECT_NEAR(got.x500, 1.2345f, 1.0 / 500);
  EXPECT_LE(got.x500, 1.2345f);
  for (int i = 0; i < 4; i++) EXPECT_NEAR(got.snorm[i], to.snorm[i], 1.0 / 32767);
  EXPECT_EQ(got.snorm[0], 1.0f);
  EXPECT_EQ(got.v2[1], -4.25f);
  EXPECT_EQ(got.v4[3], 4.0f);
  EXPECT_EQ(got.v3s[0], 1000.0f);
  EXPECT_EQ(got.v3s[1], -1000.0f);
  EXPECT_EQ(got.v3s[2], 0.0f);
  EXPECT_EQ(got.v3[2], 0.3f);
  EXPECT_NEAR(got.angle, 1.0f, M_PI / 65536);
  ASSERT_NE(got.ref, nullptr);
  EXPECT_STREQ(got.ref, "referenced");
  EXPECT_GE(got.ref, reinterpret_cast<const char *>(in.storage.data()));  // points into the message
  EXPECT_LT(got.ref, reinterpret_cast<const char *>(in.storage.data() + in.storage.size()));
  ASSERT_NE(got.owned, nullptr);
  EXPECT_STREQ(got.owned, "owned text");
  EXPECT_NE(got.owned, owned_text);  // a copy of its own
  MSG_FreeRecordStrings(&got, all_types_fields);
  EXPECT_EQ(got.owned, nullptr);
}

// A field goes out as the same bytes however little room the buffer has
// past it, and one that does not fit overflows the buffer without writing
// past its end.
TEST(Delta, AFieldIsTheSameBytesWhateverRoomIsLeft) {
  char owned_text[] = "owned text";
  AllTypes to = every_type_set(owned_text);
  for (int row = 0; all_types_fields[row].name; row++) {
    Buffer ample(512);
    MSG_WriteFields(&ample.buf, &to, all_types_fields, 1u << row, false);
    const std::vector<uint8_t> expected = ample.Written();
    for (size_t room = 0; room <= expected.size() + 20; room++) {
      SCOPED_TRACE(testing::Message() << all_types_fields[row].name << " with " << room << " bytes of room");
      // Three bytes in use before it, so the field lands unaligned.
      Buffer out(room + 3);
      MSG_WriteByte(&out.buf, 1);
      MSG_WriteShort(&out.buf, 2);
      MSG_WriteFields(&out.buf, &to, all_types_fields, 1u << row, false);
      ASSERT_LE(out.buf.cursize, out.buf.maxsize);
      if (room < expected.size()) {
        EXPECT_TRUE(out.buf.overflowed);
        continue;
      }
      EXPECT_FALSE(out.buf.overflowed);
      std::vector<uint8_t> written = out.Written();
      EXPECT_EQ(std::vector<uint8_t>(written.begin() + 3, written.end()), expected);
    }
  }
}

TEST(Delta, FloatsOutOfRangeGoThroughAClampedInteger) {
  // Each quantised type of a float that no short can hold: the wire gets the
  // low 16 bits of the value clamped to 32 bits (NaN is 0).
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    int32_t type;
    float value;
    uint16_t wire;
  };
  const Case cases[] = {
      {NF_FLOAT_SHORT, nan, 0},        {NF_FLOAT_SHORT, inf, 0xffff},   {NF_FLOAT_SHORT, -1e20f, 0},
      {NF_FLOAT_X500, nan, 0},         {NF_FLOAT_X500, 1e9f, 0xffff},   {NF_FLOAT_X500, -inf, 0},
      {NF_VEC4_SNORM, nan, 0},         {NF_VEC4_SNORM, 1e30f, 0xffff},  {NF_VEC3_SHORT, -inf, 0},
      {NF_VEC3_SHORT, 70000.0f, static_cast<uint16_t>(70000)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.value));
    float values[4] = {c.value, c.value, c.value, c.value};
    const net_field_t table[] = {{"v", 0, c.type}, {nullptr, 0, 0}};
    Buffer out(32);
    MSG_WriteFields(&out.buf, values, table, 1, false);
    ASSERT_GE(out.buf.cursize, 2u);
    EXPECT_EQ(out.storage[0] | out.storage[1] << 8, c.wire);
  }
}

TEST(Delta, Angle16Encoding) {
  struct Case {
    double radians;
    uint16_t wire;
    double read_back;
  };
  const double pi = M_PI;
  const Case cases[] = {
      {-pi / 2, 0xC000, 3 * pi / 2},  // fmod keeps the sign; the short wraps
      {pi, 0x8000, pi},
      {0.0, 0, 0.0},
      {2 * pi, 0, 0.0},
      {-2 * pi + 1e-9, 0, 0.0},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0.0},
      {std::numeric_limits<double>::infinity(), 0, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.radians);
    entity_state_t from{}, to{};
    to.angle = static_cast<float>(c.radians);
    from.angle = 123.0f;  // so the field always counts as changed
    Buffer out(64);
    ASSERT_TRUE(MSG_WriteDeltaEntity(&out.buf, &from, &to, false));
    ASSERT_EQ(out.buf.cursize, 8u);
    EXPECT_EQ(out.storage[6] | out.storage[7] << 8, c.wire);
    Buffer in = out.Message();
    uint32_t mask;
    int number = MSG_ReadEntityBits(&in.buf, &mask);
    entity_state_t got{};
    MSG_ReadDeltaEntity(&in.buf, &got, number, mask);
    EXPECT_NEAR(got.angle, c.read_back, 1e-5);
  }
}

TEST(Delta, EntityDeltaBytes) {
  entity_state_t base{};
  base.number = 5;
  entity_state_t same = base;
  Buffer out(128);
  EXPECT_FALSE(MSG_WriteDeltaEntity(&out.buf, &base, &same, false));
  EXPECT_EQ(out.buf.cursize, 0u);  // unchanged: nothing at all
  EXPECT_TRUE(MSG_WriteDeltaEntity(&out.buf, &base, &same, true));
  EXPECT_EQ(out.Written(), (std::vector<uint8_t>{0, 0, 0, 0, 5, 0}));

  // Only bytes no field covers differ (padding): still nothing to send.
  entity_state_t padded = base;
  reinterpret_cast<uint8_t *>(&padded)[45] = 1;
  SZ_Clear(&out.buf);
  EXPECT_FALSE(MSG_WriteDeltaEntity(&out.buf, &base, &padded, false));

  entity_state_t to = base;
  to.origin[0] = 1, to.origin[1] = 2, to.origin[2] = 3;
  to.angle = static_cast<float>(-M_PI / 2);
  to.scale = 1.5f;
  to.player = 3;
  SZ_Clear(&out.buf);
  EXPECT_TRUE(MSG_WriteDeltaEntity(&out.buf, &base, &to, false));
  const std::vector<uint8_t> expected = {
      0x0e, 0x10, 0x00, 0x00, 0x05, 0x00,                                      // mask bits 1,2,3,12; number 5
      0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,  // origin
      0x00, 0xc0,                                                              // angle
      0xee, 0x02,                                                              // scale x 500 = 750
      0x03,                                                                    // player
  };
  EXPECT_EQ(out.Written(), expected);

  Buffer in = out.Message();
  uint32_t mask = 0;
  int number = MSG_ReadEntityBits(&in.buf, &mask);
  entity_state_t got = base;
  MSG_ReadDeltaEntity(&in.buf, &got, number, mask);
  EXPECT_EQ(got.number, 5);
  EXPECT_EQ(got.origin[2], 3.0f);
  EXPECT_EQ(got.scale, 1.5f);
  EXPECT_EQ(got.player, 3);
  EXPECT_NEAR(got.angle, 3 * M_PI / 2, 1e-5);
}

// The entity writer finds changed fields from the bytes that differ: a
// change of any one byte, and of bytes of several fields at once, names
// exactly the fields the table's change test names.
TEST(Delta, EntityDeltaNamesTheFieldsTheTableNames) {
  entity_state_t base{};
  base.number = 7;
  base.origin[0] = 12.5f;
  base.model = 4;
  auto written_mask = [](const entity_state_t &from, const entity_state_t &to) {
    Buffer out(256);
    MSG_WriteDeltaEntity(&out.buf, &from, &to, true);
    Buffer in = out.Message();
    uint32_t mask = 0;
    MSG_ReadEntityBits(&in.buf, &mask);
    return mask;
  };
  for (size_t byte = 0; byte < sizeof(entity_state_t); byte++) {
    entity_state_t to = base;
    reinterpret_cast<uint8_t *>(&to)[byte] ^= 0x40;
    EXPECT_EQ(written_mask(base, to), MSG_GetBits(&base, &to, entityStateFields, false)) << "byte " << byte;
  }
  uint32_t seed = 1;
  for (int round = 0; round < 200; round++) {
    entity_state_t to = base;
    for (int k = 0; k < round % 9; k++) {
      seed = seed * 1103515245u + 12345u;
      reinterpret_cast<uint8_t *>(&to)[(seed >> 8) % sizeof(entity_state_t)] = static_cast<uint8_t>(seed >> 20);
    }
    EXPECT_EQ(written_mask(base, to), MSG_GetBits(&base, &to, entityStateFields, false)) << "round " << round;
  }
}

TEST(Delta, TruncatedEntityDeltaReadsZeros) {
  entity_state_t from{}, to{};
  to.number = 9;
  to.class_id = 77;
  to.frame = 1234;
  Buffer out(64);
  MSG_WriteDeltaEntity(&out.buf, &from, &to, false);
  std::vector<uint8_t> bytes = out.Written();
  bytes.resize(bytes.size() - 2);  // half of the frame long
  Buffer in(bytes);
  uint32_t mask;
  int number = MSG_ReadEntityBits(&in.buf, &mask);
  entity_state_t got{};
  got.frame = 55;
  MSG_ReadDeltaEntity(&in.buf, &got, number, mask);
  EXPECT_EQ(got.class_id, 77);
  EXPECT_EQ(got.frame, 0);
  EXPECT_EQ(in.buf.readcount, in.buf.cursize - 2);
}

TEST(Delta, PlayerDeltaBytes) {
  player_state_t from{}, to{};
  from.number = to.number = 2;
  Buffer out(256);
  MSG_WriteDeltaPlayerState(&out.buf, &from, &to);
  EXPECT_EQ(out.Written(), (std::vector<uint8_t>{0, 0, 0, 0, 2, 0, 0, 0, 0, 0}));  // ten bytes for no change

  char name[] = "Ann";
  to.fov = 90.0f;
  to.name = name;
  to.stats[0] = 5;
  to.stats[3] = -1;
  SZ_Clear(&out.buf);
  MSG_WriteDeltaPlayerState(&out.buf, &from, &to);
  const std::vector<uint8_t> expected = {
      0x04, 0x04, 0x00, 0x00, 0x02, 0x00,  // mask: fov (bit 2) and name (bit 10); number 2
      0x00, 0x00, 0xb4, 0x42,              // 90.0
      'A',  'n',  'n',  0x00,              // name
      0x09, 0x00, 0x00, 0x00,              // stats 0 and 3 changed
      0x05, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff,
  };
  EXPECT_EQ(out.Written(), expected);

  Buffer in = out.Message();
  uint32_t mask;
  int number = MSG_ReadPlayerBits(&in.buf, &mask);
  player_state_t got{};
  got.stats[1] = 42;  // not in the stats mask: stays
  ASSERT_TRUE(MSG_ReadDeltaPlayerState(&in.buf, &got, number, mask));
  EXPECT_EQ(got.number, 2);
  EXPECT_EQ(got.fov, 90.0f);
  EXPECT_STREQ(got.name, "Ann");
  EXPECT_EQ(got.stats[0], 5);
  EXPECT_EQ(got.stats[1], 42);
  EXPECT_EQ(got.stats[3], -1);
  EXPECT_EQ(in.buf.readcount, in.buf.cursize);
  MSG_FreePlayerState(&got);
}

char *owned(const char *text) {
  auto *copy = static_cast<char *>(MemAlloc(strlen(text) + 1));
  strcpy(copy, text);
  return copy;
}

// The client keeps a base and reads each new delta over a copy of it. With
// a deep copy the reader frees only the copy's strings; AddressSanitizer
// catches a use after free or a double free here otherwise.
TEST(Delta, OwnedStringsSurviveReadingOverACopyOfTheBase) {
  player_state_t base{};
  base.number = 1;
  base.name = owned("Base");
  base.texts[0] = owned("kept");

  player_state_t next{};
  MSG_CopyPlayerState(&next, &base);
  EXPECT_NE(next.name, base.name);
  EXPECT_EQ(MSG_GetBits(&base, &next, playerStateFields, false), 0u);  // same text, other pointers

  char renamed[] = "Renamed";
  player_state_t server_to{};
  MSG_CopyPlayerState(&server_to, &base);
  MemFree(server_to.name);
  server_to.name = owned(renamed);
  Buffer out(256);
  MSG_WriteDeltaPlayerState(&out.buf, &base, &server_to);
  Buffer in = out.Message();
  uint32_t mask;
  int number = MSG_ReadPlayerBits(&in.buf, &mask);
  EXPECT_EQ(mask, 1u << 10);
  ASSERT_TRUE(MSG_ReadDeltaPlayerState(&in.buf, &next, number, mask));
  EXPECT_STREQ(next.name, "Renamed");
  EXPECT_STREQ(next.texts[0], "kept");
  EXPECT_STREQ(base.name, "Base");  // the base still owns its text

  // Copying over a record frees what it owned; copying onto itself is a no-op.
  MSG_CopyPlayerState(&next, &base);
  MSG_CopyPlayerState(&next, &next);
  EXPECT_STREQ(next.name, "Base");
  MSG_FreePlayerState(&next);
  MSG_FreePlayerState(&server_to);
  MSG_FreePlayerState(&base);
  EXPECT_EQ(base.name, nullptr);
}

TEST(Delta, StringsCompareByContent) {
  struct Case {
    const char *from;
    const char *to;
    bool changed;
  };
  const Case cases[] = {
      {"abc", "abc", false}, {nullptr, "", false}, {"", nullptr, false}, {nullptr, nullptr, false},
      {"abc", "", false},  // a text cleared to empty is not sent
      {"abc", nullptr, false}, {nullptr, "x", true}, {"abc", "abd", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.from ? c.from : "(null)") + " -> " + (c.to ? c.to : "(null)"));
    // Copies, so equal texts never share a pointer.
    std::string a = c.from ? c.from : "", b = c.to ? c.to : "";
    ui_frame_t from{}, to{};
    from.text = c.from ? a.c_str() : nullptr;
    to.text = c.to ? b.c_str() : nullptr;
    EXPECT_EQ(MSG_GetBits(&from, &to, uiFrameFields, false) == (1u << 14), c.changed);
    player_state_t pf{}, pt{};
    pf.name = c.from ? a.data() : nullptr;
    pt.name = c.to ? b.data() : nullptr;
    EXPECT_EQ(MSG_GetBits(&pf, &pt, playerStateFields, false) == (1u << 10), c.changed);
  }
}

TEST(Delta, StringsWithoutANulInsideTheMessageAreRefused) {
  // A UI frame whose text runs to the end: the reference must not point at
  // an unterminated text, and nothing past the message is read.
  {
    std::vector<uint8_t> bytes = {'a', 'b', 'c'};
    Buffer in(bytes);
    ui_frame_t frame{};
    frame.text = "before";
    EXPECT_FALSE(MSG_ReadDeltaUIFrame(&in.buf, &frame, 3, 1u << 14));
    EXPECT_STREQ(frame.text, "before");
    EXPECT_EQ(in.buf.readcount, in.buf.cursize);
  }
  {
    Buffer empty(std::vector<uint8_t>{});
    ui_frame_t frame{};
    EXPECT_FALSE(MSG_ReadDeltaUIFrame(&empty.buf, &frame, 3, 1u << 15));
    EXPECT_EQ(frame.tooltip, nullptr);
  }
  {
    player_state_t state{};
    state.name = owned("old");
    Buffer in(std::vector<uint8_t>{'n', 'e', 'w'});
    EXPECT_FALSE(MSG_ReadDeltaPlayerState(&in.buf, &state, 1, 1u << 10));
    EXPECT_STREQ(state.name, "old");
    MSG_FreePlayerState(&state);
  }
}

TEST(Delta, UIFrameRoundTrip) {
  ui_frame_t from{}, to{};
  to.number = 17;
  to.parent = 3;
  to.flagsvalue = 0x400 | 2;
  to.points.x[FPP_MID] = {0x81, 255, -100};
  to.size[0] = 0.25f;
  to.tex.coord[1] = 255;
  to.text = "Hello";
  to.onclick = "cmd go";
  to.hotkey = 'G';
  to.value = 0.5f;
  Buffer out(256);
  ASSERT_TRUE(MSG_WriteDeltaUIFrame(&out.buf, &from, &to, false));
  Buffer in = out.Message();
  uint32_t mask;
  int number = MSG_ReadEntityBits(&in.buf, &mask);
  EXPECT_EQ(number, 17);
  ui_frame_t got{};
  ASSERT_TRUE(MSG_ReadDeltaUIFrame(&in.buf, &got, number, mask));
  EXPECT_EQ(got.parent, 3);
  EXPECT_EQ(got.flagsvalue, 0x402u);
  EXPECT_EQ(got.points.x[FPP_MID].point, 0x81);
  EXPECT_EQ(got.points.x[FPP_MID].relative, 255);
  EXPECT_EQ(got.points.x[FPP_MID].offset, -100);
  EXPECT_EQ(got.size[0], 0.25f);
  EXPECT_EQ(got.tex.coord[1], 255);
  EXPECT_STREQ(got.text, "Hello");
  EXPECT_STREQ(got.onclick, "cmd go");
  EXPECT_EQ(got.tooltip, nullptr);
  EXPECT_EQ(got.hotkey, 'G');
  EXPECT_EQ(got.value, 0.5f);

  SZ_Clear(&out.buf);
  EXPECT_FALSE(MSG_WriteDeltaUIFrame(&out.buf, &to, &to, false));
  EXPECT_TRUE(MSG_WriteDeltaUIFrame(&out.buf, &to, &to, true));
  EXPECT_EQ(out.Written(), (std::vector<uint8_t>{0, 0, 0, 0, 17, 0}));
}

ui_frame_t window_frame(uint32_t text_offset) {
  ui_frame_t frame{};
  frame.number = 4;
  frame.stat = 9;
  frame.text = reinterpret_cast<const char *>(static_cast<uintptr_t>(text_offset));
  return frame;
}

TEST(Delta, WindowFramesCarryStringOffsetsAndAreValidatedFirst) {
  ui_frame_t from{};
  ui_frame_t to = window_frame(0x1234);
  Buffer out(64);
  ASSERT_TRUE(MSG_WriteDeltaUIWindowFrame(&out.buf, &from, &to, false));
  // mask (stat, text), number, stat byte, then the offset as a long
  EXPECT_EQ(out.Written(), (std::vector<uint8_t>{0x00, 0x50, 0x00, 0x00, 4, 0, 9, 0x34, 0x12, 0, 0}));
  EXPECT_EQ(MSG_GetBits(&to, &to, uiFrameFields, true), 0u);
  ui_frame_t other = window_frame(0x1235);
  EXPECT_EQ(MSG_GetBits(&to, &other, uiFrameFields, true), 1u << 14);

  std::vector<uint8_t> body(out.storage.begin() + 6, out.storage.begin() + out.buf.cursize);
  struct Case {
    const char *name;
    uint32_t mask;
    size_t cut;  // bytes removed from the end of the body
    bool accepted;
  };
  const Case cases[] = {
      {"whole", 0x5000, 0, true},
      {"one byte short", 0x5000, 1, false},
      {"bit 20 set", 0x5000 | 1u << 20, 0, false},
      {"bit 31 set", 1u << 31, 0, false},
      {"empty mask on an empty body", 0, 5, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(body.begin(), body.end() - static_cast<long>(c.cut));
    Buffer in(bytes);
    ui_frame_t got{};
    got.stat = 1;
    EXPECT_EQ(MSG_ReadDeltaUIWindowFrame(&in.buf, &got, 4, c.mask), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(in.buf.readcount, 0u);  // nothing read
      EXPECT_EQ(got.stat, 1);
    } else if (c.mask) {
      EXPECT_EQ(got.stat, 9);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(got.text), 0x1234u);
      EXPECT_EQ(in.buf.readcount, in.buf.cursize);
    }
  }
  // A read position already past the end is refused too.
  Buffer in(body);
  in.buf.readcount = in.buf.cursize + 1;
  ui_frame_t got{};
  EXPECT_FALSE(MSG_ReadDeltaUIWindowFrame(&in.buf, &got, 4, 0));
}

input_event_t event_of(uint32_t kind, float a, float b, float c = 0, float d = 0) {
  input_event_t e{};
  e.kind = kind;
  e.view.values[0] = a, e.view.values[1] = b, e.view.values[2] = c, e.view.values[3] = d;
  return e;
}

input_event_t buttons(uint32_t flags, uint32_t msec) {
  input_event_t e{};
  e.kind = INPUT_BUTTONS;
  e.buttons.flags = flags;
  e.buttons.msec = msec;
  return e;
}

TEST(Delta, InputRecords) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char *name;
    input_event_t event;
    uint32_t wire;
    bool accepted;
  };
  const Case cases[] = {
      {"camera target", event_of(INPUT_CAMERA_TARGET, 10.5f, -3), 9, true},
      {"camera target NaN", event_of(INPUT_CAMERA_TARGET, nan, 0), 9, false},
      {"camera target infinite", event_of(INPUT_CAMERA_TARGET, 0, -inf), 9, false},
      {"view", event_of(INPUT_VIEW, 1, 2, 3, 0), 17, true},
      {"view negative fourth", event_of(INPUT_VIEW, 1, 2, 3, -0.5f), 17, false},
      {"view NaN", event_of(INPUT_VIEW, 1, nan, 3, 4), 17, false},
      {"buttons", buttons(15, 250), 4, true},
      {"buttons flags 16", buttons(16, 0), 4, false},
      {"buttons 251 ms", buttons(1, 251), 4, false},
      {"camera preference", event_of(INPUT_CAMERA_PREFERENCE, 1650, 3000), 9, true},
      {"camera preference negative", event_of(INPUT_CAMERA_PREFERENCE, -1, 3000), 9, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Buffer out(64);
    MSG_WriteInput(&out.buf, &c.event);
    EXPECT_EQ(out.buf.cursize, c.wire);
    Buffer in = out.Message();
    input_event_t got;
    memset(&got, 0x55, sizeof(got));
    EXPECT_EQ(MSG_ReadInput(&in.buf, &got), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(memcmp(&got, &c.event, sizeof(got)), 0);
      EXPECT_EQ(in.buf.readcount, c.wire);
    } else {
      input_event_t cleared{};
      EXPECT_EQ(memcmp(&got, &cleared, sizeof(got)), 0);
      EXPECT_EQ(in.buf.readcount, 0u);
    }
    // Any shorter message is refused.
    std::vector<uint8_t> cut = in.Written();
    cut.pop_back();
    Buffer short_in(cut);
    EXPECT_FALSE(MSG_ReadInput(&short_in.buf, &got));
  }
  Buffer unknown(std::vector<uint8_t>{4, 0, 0, 0, 0, 0, 0, 0, 0});
  input_event_t got;
  EXPECT_FALSE(MSG_ReadInput(&unknown.buf, &got));
  Buffer nothing(std::vector<uint8_t>{});
  EXPECT_FALSE(MSG_ReadInput(&nothing.buf, &got));
}

}  // namespace
