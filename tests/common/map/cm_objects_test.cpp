// Object data: versions 1 to 3, the level columns, variants, and files
// that must be refused whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/map/cm.h"
#include "tools/mapfiles/map_files.h"

using gvn_map::Id;
using gvn_map::Modification;
using gvn_map::ObjectEntry;

namespace {

struct Tables {
  uint32_t counts[2] = {0, 0};
  map_object_t *tables[2] = {nullptr, nullptr};
  ~Tables() {
    for (int i = 0; i < 2; i++) CM_ClearObjectOverrides(&counts[i], &tables[i]);
  }
  bool Parse(const std::string &bytes, cm_levels_t levels, const char *member = "war3map.w3u") {
    // An exact heap copy, so a read past the end is caught.
    std::vector<uint8_t> heap(bytes.begin(), bytes.end());
    return CM_ParseObjectData(heap.data(), static_cast<uint32_t>(heap.size()), member, levels, counts, tables);
  }
  bool Empty() const { return counts[0] == 0 && counts[1] == 0 && !tables[0] && !tables[1]; }
};

std::vector<ObjectEntry> SampleBase() {
  ObjectEntry footman;
  footman.base = Id("hfoo");
  footman.variants = {{Modification::Int("uhpm", 500), Modification::Text("unam", "Guard")}};
  return {footman};
}

std::vector<ObjectEntry> SampleNew() {
  ObjectEntry knight;
  knight.base = Id("hkni");
  knight.id = Id("h000");
  Modification level = Modification::Real("Dur1", 2.5f);
  level.level = 3;
  level.column = 1;
  Modification flag{Id("uflg"), 4, 0, 0, std::string(1, '\x07')};
  knight.variants = {{level, flag}};
  return {knight};
}

TEST(ObjectData, VersionsAndLevelRules) {
  struct Case {
    const char *name;
    uint32_t version;
    cm_levels_t rule;
    bool written_with_levels;
  } cases[] = {
      {"w3u v1", 1, CM_LEVELS_NONE, false},
      {"w3u v2", 2, CM_LEVELS_NONE, false},
      {"w3u v3", 3, CM_LEVELS_NONE, false},
      {"w3a v1", 1, CM_LEVELS_ALWAYS, true},
      {"w3a v2", 2, CM_LEVELS_ALWAYS, true},
      {"w3d v1 has no levels", 1, CM_LEVELS_FROM_V2, false},
      {"w3d v2", 2, CM_LEVELS_FROM_V2, true},
      {"w3d v3", 3, CM_LEVELS_FROM_V2, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Tables t;
    ASSERT_TRUE(t.Parse(gvn_map::WriteObjects(c.version, c.written_with_levels, SampleBase(), SampleNew()), c.rule));
    ASSERT_EQ(t.counts[0], 1u);
    ASSERT_EQ(t.counts[1], 1u);
    const map_object_t &footman = t.tables[0][0];
    EXPECT_EQ(footman.base_id, Id("hfoo"));
    EXPECT_EQ(footman.new_id, 0u);
    ASSERT_EQ(footman.modification_count, 2);
    EXPECT_EQ(footman.modifications[0].id, Id("uhpm"));
    EXPECT_EQ(footman.modifications[0].type, 0u);
    int32_t hp;
    memcpy(&hp, footman.modifications[0].value, 4);
    EXPECT_EQ(hp, 500);
    EXPECT_STREQ(reinterpret_cast<const char *>(footman.modifications[1].value), "Guard");
    const map_object_t &knight = t.tables[1][0];
    EXPECT_EQ(knight.new_id, Id("h000"));
    ASSERT_EQ(knight.modification_count, 2);
    EXPECT_EQ(knight.modifications[0].level, c.written_with_levels ? 3u : 0u);
    EXPECT_EQ(knight.modifications[0].column, c.written_with_levels ? 1u : 0u);
    float duration;
    memcpy(&duration, knight.modifications[0].value, 4);
    EXPECT_EQ(duration, 2.5f);
    EXPECT_EQ(knight.modifications[1].value[0], 7);
  }
}

TEST(ObjectData, FlaggedVariantsAreAppliedAndReported) {
  ObjectEntry o;
  o.base = Id("hfoo");
  o.id = Id("h001");
  o.variants = {{Modification::Int("uhpm", 1)}, {Modification::Int("umpm", 2), Modification::Int("uarm", 3)}};
  o.flags = {0, 4};
  Tables t;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(t.Parse(gvn_map::WriteObjects(3, false, {}, {o}), CM_LEVELS_NONE));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "CM_ReadObjectData: h001 set 1 has flag 0x4; applying its modifications\n");
  ASSERT_EQ(t.counts[1], 1u);
  ASSERT_EQ(t.tables[1][0].modification_count, 3);
  EXPECT_EQ(t.tables[1][0].modifications[2].id, Id("uarm"));
}

TEST(ObjectData, DamagedFilesAreRefusedWhole) {
  std::string good = gvn_map::WriteObjects(2, false, SampleBase(), SampleNew());
  std::string no_nul = good;
  // The last string value loses its terminator and the file ends there.
  size_t guard = no_nul.find("Guard");
  no_nul = no_nul.substr(0, guard + 5);
  std::string bad_type = good;
  bad_type[4 + 4 + 8 + 4 + 4] = 22;  // type of the first modification
  std::string huge_objects = good;
  memset(&huge_objects[4], 0xFF, 4);
  std::string huge_mods = good;
  memset(&huge_mods[4 + 4 + 8], 0xFF, 4);
  std::string no_second_set = gvn_map::WriteObjects(2, false, SampleBase(), {});
  no_second_set.resize(no_second_set.size() - 4);
  // 65,536 modifications, each with room in the file, pass every byte check
  // but not the limit on one object.
  gvn_map::Bytes too_many;
  too_many.u32(2).u32(1).u32(Id("hfoo")).u32(0).u32(65536);
  too_many.raw(std::string(65536 * 13, '\0'));
  struct Case {
    const char *name;
    std::string bytes;
    const char *message;
  } cases[] = {
      {"version 0", std::string("\0\0\0\0\0\0\0\0", 8), "invalid or unsupported war3map.w3u version"},
      {"version 4", gvn_map::WriteObjects(4, false, {}, {}), "invalid or unsupported war3map.w3u version"},
      {"empty file", "", "invalid or unsupported war3map.w3u version"},
      {"string without terminator", no_nul, "malformed war3map.w3u object overrides"},
      {"unknown value type", bad_type, "malformed war3map.w3u object overrides"},
      {"huge object count", huge_objects, "malformed war3map.w3u object overrides"},
      {"huge modification count", huge_mods, "malformed war3map.w3u object overrides"},
      {"second set missing", no_second_set, "malformed war3map.w3u object overrides"},
      {"more than 65535 modifications", too_many.data, "malformed war3map.w3u object overrides"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Tables t;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(t.Parse(c.bytes, CM_LEVELS_NONE));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_TRUE(t.Empty());
  }
}

TEST(ObjectData, EmptySetsAndEveryCut) {
  Tables empty;
  EXPECT_TRUE(empty.Parse(gvn_map::WriteObjects(1, false, {}, {}), CM_LEVELS_NONE));
  EXPECT_TRUE(empty.Empty());

  std::string bytes = gvn_map::WriteObjects(3, true, SampleBase(), SampleNew());
  testing::internal::CaptureStderr();
  for (size_t cut = 0; cut < bytes.size(); cut++) {
    Tables t;
    EXPECT_FALSE(t.Parse(bytes.substr(0, cut), CM_LEVELS_ALWAYS)) << cut;
    EXPECT_TRUE(t.Empty());
  }
  testing::internal::GetCapturedStderr();
}

TEST(ObjectData, ReadingAgainReplacesTheTables) {
  Tables t;
  ASSERT_TRUE(t.Parse(gvn_map::WriteObjects(2, false, SampleBase(), SampleNew()), CM_LEVELS_NONE));
  ASSERT_TRUE(t.Parse(gvn_map::WriteObjects(2, false, {}, SampleNew()), CM_LEVELS_NONE));
  EXPECT_EQ(t.counts[0], 0u);
  EXPECT_EQ(t.tables[0], nullptr);
  EXPECT_EQ(t.counts[1], 1u);
}

}  // namespace
