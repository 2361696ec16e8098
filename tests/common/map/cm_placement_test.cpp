// war3map.doo, war3mapUnits.doo and war3map.w3r.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/map/cm.h"
#include "tools/mapfiles/map_files.h"

using gvn_map::Id;

namespace {

struct Placements {
  map_info_t info{};
  cm_terrain_t terrain{};
  cm_placement_t *list = nullptr;
  cm_placement_counts_t counts{};
  std::string err;
  Placements() {
    info.version = 28;
    info.game_version[0] = 1;
    info.game_version[1] = 31;
  }
  ~Placements() {
    CM_FreePlacements(&list);
    CM_FreeTerrain(&terrain);
  }
  void WithTerrain(uint32_t width, uint32_t height) {
    gvn_map::Terrain t;
    t.width = width;
    t.height = height;
    t.offset_x = -1000;
    t.offset_y = 500;
    std::string bytes = gvn_map::WriteTerrain(t);
    ASSERT_EQ(CM_ParseTerrain(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<uint32_t>(bytes.size()), &terrain),
              CM_TERRAIN_OK);
  }
  cm_placement_context_t Context() const { return {&info, terrain.vertices ? &terrain : nullptr}; }
  void Doodads(const std::string &bytes) {
    std::vector<uint8_t> heap(bytes.begin(), bytes.end());
    testing::internal::CaptureStderr();
    CM_ParseDoodads(heap.data(), static_cast<uint32_t>(heap.size()), Context(), &list, &counts);
    err = testing::internal::GetCapturedStderr();
  }
  void Units(const std::string &bytes) {
    std::vector<uint8_t> heap(bytes.begin(), bytes.end());
    testing::internal::CaptureStderr();
    CM_ParseUnits(heap.data(), static_cast<uint32_t>(heap.size()), Context(), &list, &counts);
    err = testing::internal::GetCapturedStderr();
  }
  // In file order.
  std::vector<const cm_placement_t *> All() const {
    std::vector<const cm_placement_t *> out;
    for (const cm_placement_t *p = list; p; p = p->next) out.insert(out.begin(), p);
    return out;
  }
};

gvn_map::Doodad Tree(float x) {
  gvn_map::Doodad d;
  d.type = Id("LTlt");
  d.variation = 3;
  d.x = x;
  d.y = 64;
  d.z = 8;
  d.angle = 1.5f;
  d.sx = 1.25f;
  d.life = 80;
  d.flags = 7;
  d.editor_id = 42;
  return d;
}

TEST(Doodads, VersionsAndTheirFields) {
  struct Case {
    const char *name;
    uint32_t version, subversion, w3i_version, game_minor;
    bool skin;
  } cases[] = {
      {"v7", 7, 9, 25, 0, false},
      {"v8 classic", 8, 11, 28, 31, false},
      {"v8 with skin ids (w3i 28, game 1.32)", 8, 11, 28, 32, true},
      {"v8 subversion 10 has no skin", 8, 10, 28, 32, false},
      {"v13", 13, 11, 33, 33, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Placements p;
    p.info.version = c.w3i_version;
    p.info.game_version[1] = c.game_minor;
    gvn_map::DoodadFile f;
    f.version = c.version;
    f.subversion = c.subversion;
    f.skin = c.skin;
    gvn_map::Doodad chest = Tree(10);
    chest.type = Id("DTlv");
    chest.item_table = 5;
    chest.items.sets = {{{Id("ratf"), 100}}, {{Id("ckng"), 30}, {Id("rde1"), 70}}};
    chest.extra13 = 77;
    f.doodads = {Tree(-300), chest};
    f.write_terrain_part = true;
    p.Doodads(gvn_map::WriteDoodads(f));
    EXPECT_EQ(p.err, "");
    auto all = p.All();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(p.counts.doodads, 2u);
    const cm_placement_t &tree = *all[0];
    EXPECT_EQ(tree.type_id, Id("LTlt"));
    EXPECT_EQ(tree.variation, 3u);
    EXPECT_EQ(tree.x, -300.0f);
    EXPECT_EQ(tree.z, 8.0f);
    EXPECT_EQ(tree.angle, 1.5f);
    EXPECT_EQ(tree.scale_x, 1.25f);
    EXPECT_EQ(tree.flags, 7);
    EXPECT_EQ(tree.life, 80);
    EXPECT_EQ(tree.editor_id, 42u);
    EXPECT_EQ(tree.owner, c.w3i_version > 27 ? 27u : 15u);
    EXPECT_EQ(tree.hit_points, -1);
    EXPECT_EQ(tree.gold, 12500);
    EXPECT_EQ(tree.terrain_doodad, 0);
    const cm_placement_t &box = *all[1];
    if (c.version > 7) {
      EXPECT_EQ(box.item_table, 5);
      ASSERT_EQ(box.item_set_count, 2u);
      ASSERT_EQ(box.item_sets[1].item_count, 2u);
      EXPECT_EQ(box.item_sets[1].items[1].item_id, Id("rde1"));
      EXPECT_EQ(box.item_sets[1].items[1].chance, 70u);
    } else {
      EXPECT_EQ(box.item_table, -1);
      EXPECT_EQ(box.item_set_count, 0u);
    }
    EXPECT_EQ(box.custom_color, c.version == 13 ? 77 : 0);
  }
}

TEST(Doodads, EmptyVersion13SlotsAreSkippedAndReported) {
  Placements p;
  p.info.version = 33;
  gvn_map::DoodadFile f;
  f.version = 13;
  f.skin = true;
  gvn_map::Doodad empty;
  empty.empty_slot = true;
  f.doodads = {empty, Tree(1), empty, empty, Tree(2)};
  p.Doodads(gvn_map::WriteDoodads(f));
  EXPECT_EQ(p.err, "CM_ReadDoodads: skipped 3 empty version-13 placement slots\n");
  ASSERT_EQ(p.All().size(), 2u);
  EXPECT_EQ(p.All()[1]->x, 2.0f);
}

TEST(Doodads, TerrainDoodadsInsideTheTerrainOnly) {
  Placements p;
  p.WithTerrain(4, 3);
  gvn_map::DoodadFile f;
  f.doodads = {Tree(0)};
  f.terrain = {{Id("ZPsh"), 1, 2}, {Id("ZPsh"), 4, 0}, {Id("ZPsh"), 3, 2}, {Id("ZPsh"), 0, 3}};
  p.Doodads(gvn_map::WriteDoodads(f));
  auto all = p.All();
  ASSERT_EQ(all.size(), 3u);  // column 4 = width and row 3 = height are dropped
  EXPECT_EQ(p.counts.terrain_doodads, 2u);
  const cm_placement_t &t = *all[1];
  EXPECT_EQ(t.terrain_doodad, 1);
  EXPECT_EQ(t.x, -1000.0f + 128.0f);
  EXPECT_EQ(t.y, 500.0f + 256.0f);
  EXPECT_EQ(t.z, 0.0f);
  EXPECT_EQ(t.scale_y, 1.0f);
  EXPECT_EQ(t.life, 100);
  EXPECT_EQ(t.flags, 2);
  EXPECT_EQ(all[2]->x, -1000.0f + 3 * 128.0f);

  // Without a terrain the second part is not read.
  Placements bare;
  bare.Doodads(gvn_map::WriteDoodads(f));
  EXPECT_EQ(bare.All().size(), 1u);
}

TEST(Doodads, DamageEndsTheReadingAndKeepsWhatCameBefore) {
  gvn_map::DoodadFile f;
  f.doodads = {Tree(1), Tree(2)};
  f.write_terrain_part = false;
  std::string two = gvn_map::WriteDoodads(f);
  std::string huge_sets = two;
  // The item set count of the second doodad (16 header + 50 + 46).
  const size_t doodad = 4 + 4 + 4 * 7 + 1 + 1 + 4 + 4 + 4;
  memset(&huge_sets[16 + doodad + doodad - 8], 0xFF, 4);
  std::string bad_magic = two;
  bad_magic[0] = 'X';
  std::string v9 = two;
  v9[4] = 9;
  std::string huge_count = two;
  memset(&huge_count[12], 0xFF, 4);
  struct Case {
    const char *name;
    std::string bytes;
    size_t kept;
    const char *message;
  } cases[] = {
      {"second doodad cut", two.substr(0, two.size() - 3), 1, "CM_ReadDoodads: war3map.doo ends after 1 of 2 doodads\n"},
      {"huge item set count", huge_sets, 1,
       "CM_ReadCount: invalid war3map.doo doodad 1 count 4294967295 max=1 remaining=4 elem=4\n"},
      {"bad magic", bad_magic, 0, "CM_ReadPlacementHeader: invalid war3map.doo magic 0x6f643358\n"},
      {"version 9", v9, 0, "CM_ReadPlacementHeader: unsupported war3map.doo version 9 subversion 11\n"},
      {"short header", two.substr(0, 15), 0, "CM_ReadPlacementHeader: short war3map.doo header\n"},
      {"huge doodad count", huge_count, 2, "CM_ReadDoodads: war3map.doo ends after 2 of 4294967295 doodads\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Placements p;
    p.Doodads(c.bytes);
    EXPECT_EQ(p.All().size(), c.kept);
    EXPECT_NE(p.err.find(c.message), std::string::npos) << p.err;
  }
}

gvn_map::Unit Hero() {
  gvn_map::Unit u;
  u.type = Id("Hpal");
  u.x = 100;
  u.y = -200;
  u.owner = 3;
  u.reserved[0] = 9;
  u.hit_points = 650;
  u.mana = 255;
  u.item_table = 2;
  u.items.sets = {{{Id("pghe"), 100}}};
  u.gold = 0;
  u.acquisition = 500;
  u.hero_level = 4;
  u.strength = 22;
  u.agility = 13;
  u.intelligence = 17;
  u.inventory = {{0, Id("ratc")}, {5, Id("pghe")}};
  u.abilities = {{Id("AHhb"), 1, 2}};
  u.color = 6;
  u.waygate = 12;
  u.editor_id = 99;
  return u;
}

TEST(Units, EveryField) {
  for (uint32_t subversion : {10u, 11u}) {
    SCOPED_TRACE(subversion);
    Placements p;
    gvn_map::UnitFile f;
    f.subversion = subversion;
    gvn_map::Unit level = Hero();
    level.type = Id("YYU2");
    level.random_kind = 0;
    level.random_data = 0x01020304;
    gvn_map::Unit group = Hero();
    group.random_kind = 1;
    group.random_group = 3;
    group.random_position = 1;
    gvn_map::Unit table = Hero();
    table.random_kind = 2;
    table.random_choices = {{Id("hfoo"), 40}, {Id("hrif"), 60}};
    f.units = {level, group, table};
    p.Units(gvn_map::WriteUnits(f));
    EXPECT_EQ(p.err, "");
    auto all = p.All();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(p.counts.units, 3u);
    const cm_placement_t &u = *all[0];
    EXPECT_EQ(u.type_id, Id("YYU2"));
    EXPECT_EQ(u.x, 100.0f);
    EXPECT_EQ(u.owner, 3u);
    EXPECT_EQ(u.reserved[0], 9);
    EXPECT_EQ(u.hit_points, 650);
    EXPECT_EQ(u.mana, 255);
    EXPECT_EQ(u.item_table, subversion > 10 ? 2 : -1);
    ASSERT_EQ(u.item_set_count, 1u);
    EXPECT_EQ(u.item_sets[0].items[0].item_id, Id("pghe"));
    EXPECT_EQ(u.gold, 0);
    EXPECT_EQ(u.acquisition_range, 500.0f);
    EXPECT_EQ(u.hero_level, 4);
    EXPECT_EQ(u.hero_strength, subversion > 10 ? 22 : 0);
    EXPECT_EQ(u.hero_intelligence, subversion > 10 ? 17 : 0);
    ASSERT_EQ(u.inventory_count, 2u);
    EXPECT_EQ(u.inventory[1].slot, 5);
    EXPECT_EQ(u.inventory[1].item_id, Id("pghe"));
    ASSERT_EQ(u.ability_count, 1u);
    EXPECT_EQ(u.abilities[0].level, 2u);
    EXPECT_EQ(u.random_data, 0x01020304u);
    EXPECT_EQ(u.custom_color, 6);
    EXPECT_EQ(u.waygate, 12);
    EXPECT_EQ(u.editor_id, 99u);
    EXPECT_EQ(all[1]->random_group, 3u);
    EXPECT_EQ(all[1]->random_position, 1u);
    ASSERT_EQ(all[2]->random_choice_count, 2u);
    EXPECT_EQ(all[2]->random_choices[1].unit_id, Id("hrif"));
    EXPECT_EQ(all[2]->random_choices[1].chance, 60u);
  }
}

TEST(Units, DamageEndsTheReading) {
  gvn_map::UnitFile f;
  f.units = {Hero(), Hero()};
  std::string two = gvn_map::WriteUnits(f);
  std::string one_length = gvn_map::WriteUnits(gvn_map::UnitFile{8, 11, false, {Hero()}});
  const size_t second = one_length.size();
  auto patched = [&](size_t offset_in_unit) {
    std::string bytes = two;
    memset(&bytes[second + offset_in_unit], 0xFF, 4);
    return bytes;
  };
  // Offsets inside one unit of subversion 11 without skin.
  const size_t sets = 4 * 2 + 4 * 7 + 1 + 4 + 2 + 4 * 3;
  const size_t inventory = sets + 4 + 4 + 8 + 4 + 4 + 4 + 4 * 3;
  const size_t abilities = inventory + 4 + 16;
  const size_t kind = abilities + 4 + 12;
  struct Case {
    const char *name;
    std::string bytes;
    const char *message;
  } cases[] = {
      {"cut", two.substr(0, two.size() - 1), "CM_ReadUnitDoodads: war3mapUnits.doo ends after 1 of 2 units\n"},
      {"huge item sets", patched(sets), "CM_ReadCount: invalid war3mapUnits.doo unit 1 count 4294967295"},
      {"huge items", patched(sets + 4), "CM_ReadCount: invalid war3mapUnits.doo unit 1 item set 0 count 4294967295"},
      {"huge inventory", patched(inventory), "CM_ReadCount: invalid war3mapUnits.doo unit 1 inventory count 4294967295"},
      {"huge abilities", patched(abilities), "CM_ReadCount: invalid war3mapUnits.doo unit 1 abilities count 4294967295"},
      {"unknown random kind", patched(kind), "CM_ReadUnitDoodads: war3mapUnits.doo unit 1 has unknown random kind 4294967295"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Placements p;
    p.Units(c.bytes);
    EXPECT_EQ(p.All().size(), 1u);
    EXPECT_NE(p.err.find(c.message), std::string::npos) << p.err;
  }

  gvn_map::Unit choices = Hero();
  choices.random_kind = 2;
  choices.random_choices = {{1, 2}};
  f.units = {choices};
  std::string bytes = gvn_map::WriteUnits(f);
  memset(&bytes[16 + kind + 4], 0xFF, 4);
  Placements p;
  p.Units(bytes);
  EXPECT_TRUE(p.All().empty());
  EXPECT_NE(p.err.find("invalid war3mapUnits.doo unit 0 random unit choices count 4294967295"), std::string::npos) << p.err;
}

TEST(Units, EveryCutReadsSafely) {
  gvn_map::UnitFile f;
  gvn_map::Unit choices = Hero();
  choices.random_kind = 2;
  choices.random_choices = {{1, 2}};
  f.units = {Hero(), choices};
  std::string bytes = gvn_map::WriteUnits(f);
  for (size_t cut = 0; cut < bytes.size(); cut++) {
    Placements p;
    p.Units(bytes.substr(0, cut));
    EXPECT_LE(p.All().size(), 1u);
  }
}

TEST(Weather, RegionsWithAnEffectAreKept) {
  gvn_map::Region rain;
  rain.rect[0] = -512;
  rain.rect[3] = 900;
  rain.weather = Id("RAlr");
  rain.sound = "RainAmbience";
  gvn_map::Region plain;
  plain.name = "NoWeather";
  gvn_map::Region snow;
  snow.weather = Id("SNls");
  std::string three = gvn_map::WriteRegions({rain, plain, snow});
  std::string huge = three;
  memset(&huge[4], 0xFF, 4);
  struct Case {
    const char *name;
    std::string bytes;
    std::vector<uint32_t> effects;
  } cases[] = {
      {"three regions, two with weather", three, {Id("RAlr"), Id("SNls")}},
      {"version 4 is ignored", gvn_map::WriteRegions({rain}, 4), {}},
      {"a cut region drops them all", three.substr(0, three.size() - 1), {}},
      {"a count the file cannot hold", huge, {}},
      {"empty", "", {}},
  };
  testing::internal::CaptureStderr();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    map_info_t info{};
    std::vector<uint8_t> heap(c.bytes.begin(), c.bytes.end());
    CM_ParseWeather(heap.data(), static_cast<uint32_t>(heap.size()), &info);
    ASSERT_EQ(info.weather_region_count, c.effects.size());
    for (size_t i = 0; i < c.effects.size(); i++) EXPECT_EQ(info.weather_regions[i].effect, c.effects[i]);
    if (!c.effects.empty()) {
      EXPECT_EQ(info.weather_regions[0].rect[0], -512.0f);
      EXPECT_EQ(info.weather_regions[0].rect[3], 900.0f);
    }
    CM_FreeMapInfo(&info);
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
