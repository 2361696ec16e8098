// war3map.w3i: every version gate, players and forces, the optional tables,
// and files cut short or carrying counts they cannot hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/map/cm.h"
#include "common/core/com.h"
#include "tools/mapfiles/map_files.h"

using gvn_map::Id;

namespace {

struct InfoRecord {
  map_info_t info{};
  ~InfoRecord() { CM_FreeMapInfo(&info); }
  void Parse(const std::string &bytes, bool header_only = false) {
    CM_ParseInfo(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<uint32_t>(bytes.size()), &info,
                 header_only);
  }
};

std::string Str(const char *text) { return text ? text : "(null)"; }

gvn_map::Info FullInfo(uint32_t version) {
  gvn_map::Info m;
  m.version = version;
  m.name = "TRIGSTR_001";
  m.loading_model = "Loading.mdx";
  m.game_data_set_or_prologue = 7;
  m.prologue_path = "Prologue.mdx";
  m.prologue_text = "Once";
  m.fog_style = 2;
  m.weather = Id("RAhr");
  m.script_language = 1;
  m.supported_modes = 3;
  m.game_data_version = 1;
  m.camera_default = 1800;
  m.camera_max = 2600;
  m.camera_min = 1300;
  gvn_map::Player red;
  red.number = 0;
  red.name = "Red";
  red.x = -512;
  red.y = 256;
  red.ally_low = 2;
  red.enemy_low = 5;
  gvn_map::Player blue = red;
  blue.number = 1;
  blue.type = 2;
  blue.name = "Blue";
  m.players = {red, blue};
  m.forces = {{1, 3, "Team"}};
  m.upgrades = {{3, Id("Rhme"), 1, 2}};
  m.technologies = {{3, Id("hfoo")}};
  m.unit_tables = {{4, "Units", {1, 2}, {{60, {Id("hfoo"), Id("hkni")}}, {40, {Id("hrif"), Id("hmtm")}}}}};
  m.item_tables = {{9, "Items", {{{50, Id("ratf")}, {50, Id("ckng")}}, {}}}};
  return m;
}

TEST(MapInfo, VersionGatesDecideWhichFieldsAreRead) {
  struct Case {
    uint32_t version;
    bool game_version, loading_model, data_set, fog, script_language, modes, camera, camera_min;
  } cases[] = {
      {18, false, false, false, false, false, false, false, false},
      {25, false, true, true, true, false, false, false, false},
      {28, true, true, true, true, true, false, false, false},
      {31, true, true, true, true, true, true, false, false},
      {32, true, true, true, true, true, true, true, false},
      {33, true, true, true, true, true, true, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    InfoRecord r;
    r.Parse(gvn_map::WriteInfo(FullInfo(c.version)));
    const map_info_t &m = r.info;
    EXPECT_EQ(m.version, c.version);
    EXPECT_EQ(m.editor_version, 6059u);
    EXPECT_EQ(m.game_version[1], c.game_version ? 31u : 0u);
    EXPECT_EQ(m.game_version[3], c.game_version ? 12164u : 0u);
    EXPECT_EQ(Str(m.name), "TRIGSTR_001");
    EXPECT_EQ(Str(m.recommended_players), "Any");
    EXPECT_EQ(m.camera_bounds[2], 1024.0f);
    EXPECT_EQ(m.camera_complements[3], 4);
    EXPECT_EQ(m.playable_width, 28);
    EXPECT_EQ(m.main_ground_type, 'L');
    EXPECT_EQ(m.loading_screen_number, -1);
    EXPECT_EQ(Str(m.loading_screen_model), c.loading_model ? "Loading.mdx" : "(null)");
    EXPECT_EQ(Str(m.loading_subtitle), "Subtitle");
    // The i32 after the loading subtitle is the prologue screen number in
    // old versions and the game data set in newer ones.
    EXPECT_EQ(m.prologue_screen_number, c.data_set ? 0 : 7);
    EXPECT_EQ(m.game_data_set, c.data_set ? 7 : 0);
    EXPECT_EQ(Str(m.prologue_path), c.loading_model ? "Prologue.mdx" : "(null)");
    EXPECT_EQ(Str(m.prologue_text), "Once");
    EXPECT_EQ(m.fog_style, c.fog ? 2 : 0);
    EXPECT_EQ(m.fog_density, c.fog ? 0.5f : 0.0f);
    EXPECT_EQ(m.fog_color[2], c.fog ? 30 : 0);
    EXPECT_EQ(m.global_weather, c.fog ? Id("RAhr") : 0u);
    EXPECT_EQ(Str(m.sound_environment), c.fog ? "Default" : "(null)");
    EXPECT_EQ(m.light_environment, c.fog ? 'L' : 0);
    EXPECT_EQ(m.water_tint[3], c.fog ? 255 : 0);
    EXPECT_EQ(m.script_language, c.script_language ? 1u : 0u);
    EXPECT_EQ(m.supported_modes, c.modes ? 3u : 0u);
    EXPECT_EQ(m.camera_distance_default, c.camera ? 1800u : 0u);
    EXPECT_EQ(m.camera_distance_max, c.camera ? 2600u : 0u);
    EXPECT_EQ(m.camera_distance_min, c.camera_min ? 1300u : 0u);
    // Everything after the version-gated fields lines up in every version.
    ASSERT_TRUE(m.players[1].present);
    EXPECT_EQ(Str(m.players[1].name), "Blue");
    EXPECT_EQ(m.players[1].type, 2);
    EXPECT_EQ(m.players[0].start_x, -512.0f);
    EXPECT_EQ(m.players[0].ally_low, 2u);
    EXPECT_EQ(m.players[0].enemy_low, c.modes ? 5u : 0u);
    EXPECT_FALSE(m.players[2].present);
    EXPECT_EQ(m.more_than_12_players, 0);
    ASSERT_EQ(m.force_count, 1u);
    EXPECT_EQ(m.forces[0].players, 3u);
    EXPECT_EQ(Str(m.forces[0].name), "Team");
    ASSERT_EQ(m.upgrade_count, 1u);
    EXPECT_EQ(m.upgrades[0].id, Id("Rhme"));
    EXPECT_EQ(m.upgrades[0].availability, 2u);
    ASSERT_EQ(m.technology_count, 1u);
    EXPECT_EQ(m.technologies[0].id, Id("hfoo"));
    ASSERT_EQ(m.random_unit_table_count, 1u);
    const map_random_unit_table_t &units = m.random_unit_tables[0];
    EXPECT_EQ(units.number, 4);
    EXPECT_EQ(Str(units.name), "Units");
    ASSERT_EQ(units.position_count, 2u);
    EXPECT_EQ(units.position_kinds[1], 2u);
    ASSERT_EQ(units.line_count, 2u);
    EXPECT_EQ(units.lines[1].chance, 40u);
    EXPECT_EQ(units.lines[1].ids[1], Id("hmtm"));
    if (c.version > 24) {
      ASSERT_EQ(m.random_item_table_count, 1u);
      const map_random_item_table_t &items = m.random_item_tables[0];
      EXPECT_EQ(items.number, 9);
      ASSERT_EQ(items.set_count, 2u);
      ASSERT_EQ(items.sets[0].item_count, 2u);
      EXPECT_EQ(items.sets[0].items[1].item_id, Id("ckng"));
      EXPECT_EQ(items.sets[1].item_count, 0u);
      EXPECT_EQ(items.sets[1].items, nullptr);
    } else {
      EXPECT_EQ(m.random_item_table_count, 0u);
    }
  }
}

TEST(MapInfo, PlayerNumbersPlaceTheRecords) {
  gvn_map::Info m = FullInfo(28);
  m.players.clear();
  for (uint32_t n : {0u, 5u, 23u, 25u}) {
    gvn_map::Player p;
    p.number = n;
    p.name = "P" + std::to_string(n);
    m.players.push_back(p);
  }
  // A number that repeats overwrites the earlier record.
  gvn_map::Player again;
  again.number = 5;
  again.name = "Again";
  again.type = 2;
  m.players.push_back(again);
  InfoRecord r;
  r.Parse(gvn_map::WriteInfo(m));
  EXPECT_EQ(r.info.more_than_12_players, 1);
  EXPECT_EQ(Str(r.info.players[23].name), "P23");
  EXPECT_EQ(Str(r.info.players[5].name), "Again");
  EXPECT_EQ(r.info.players[5].type, 2);
  int present = 0;
  for (const map_player_t &p : r.info.players) present += p.present;
  EXPECT_EQ(present, 3);  // 25 has no record
  EXPECT_EQ(r.info.force_count, 1u);
}

TEST(MapInfo, TwelvePlayersDoNotSetTheManyPlayersByte) {
  gvn_map::Info m = FullInfo(25);
  m.players.clear();
  for (uint32_t n = 0; n < 12; n++) m.players.push_back({n});
  InfoRecord r;
  r.Parse(gvn_map::WriteInfo(m));
  EXPECT_EQ(r.info.more_than_12_players, 0);
  EXPECT_TRUE(r.info.players[11].present);
}

TEST(MapInfo, FileEndingAfterTheForcesHasNoTables) {
  gvn_map::Info m = FullInfo(31);
  m.write_tables = false;
  testing::internal::CaptureStderr();
  InfoRecord r;
  r.Parse(gvn_map::WriteInfo(m));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(r.info.force_count, 1u);
  EXPECT_EQ(r.info.upgrade_count, 0u);
  EXPECT_EQ(r.info.upgrades, nullptr);
  EXPECT_EQ(r.info.technologies, nullptr);
  EXPECT_EQ(r.info.random_unit_tables, nullptr);
  EXPECT_EQ(r.info.random_item_tables, nullptr);
}

TEST(MapInfo, HeaderOnlyStopsAfterTheForces) {
  InfoRecord r;
  r.Parse(gvn_map::WriteInfo(FullInfo(28)), true);
  EXPECT_EQ(r.info.force_count, 1u);
  EXPECT_EQ(r.info.upgrade_count, 0u);
  EXPECT_EQ(r.info.random_unit_table_count, 0u);
}

// Every prefix of a whole file: nothing is read past the end, everything
// allocated is owned by the record (the sanitizer build checks both), and
// what was read before the cut is kept.
TEST(MapInfo, EveryCutOfTheFileReadsSafely) {
  for (uint32_t version : {18u, 25u, 33u}) {
    std::string bytes = gvn_map::WriteInfo(FullInfo(version));
    testing::internal::CaptureStderr();
    for (size_t cut = 0; cut < bytes.size(); cut++) {
      // A heap copy of exactly the prefix, so any over-read is caught.
      std::string prefix = bytes.substr(0, cut);
      std::vector<uint8_t> heap(prefix.begin(), prefix.end());
      map_info_t info{};
      CM_ParseInfo(heap.data(), static_cast<uint32_t>(heap.size()), &info, false);
      if (cut >= 12) {
        EXPECT_EQ(info.version, version);
      }
      CM_FreeMapInfo(&info);
    }
    testing::internal::GetCapturedStderr();
  }
}

TEST(MapInfo, ShortReadInsidePlayersKeepsTheHeaderAndSaysWhere) {
  gvn_map::Info m = FullInfo(28);
  m.players[1].name = std::string(100, 'b');
  std::string bytes = gvn_map::WriteInfo(m);
  // Cut inside the second player's long name: the count still fits what is
  // left, the record does not.
  size_t cut = bytes.find(std::string(100, 'b')) + 50;
  testing::internal::CaptureStderr();
  InfoRecord r;
  r.Parse(bytes.substr(0, cut));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("CM_ReadInfoInto: war3map.w3i ends inside the players"), std::string::npos) << err;
  EXPECT_EQ(Str(r.info.name), "TRIGSTR_001");
  EXPECT_TRUE(r.info.players[0].present);
  EXPECT_FALSE(r.info.players[1].present);
  EXPECT_EQ(r.info.players[1].name, nullptr);
  EXPECT_EQ(r.info.force_count, 0u);
}

// A count is patched to a huge value in a file that is otherwise whole:
// the reader refuses it at once, says which, and keeps what came before.
TEST(MapInfo, HugeCountsFailFastWithAClearMessage) {
  gvn_map::Info base = FullInfo(31);
  base.players = {base.players[0]};
  std::string whole = gvn_map::WriteInfo(base);
  auto offset_after = [&](auto edit) {
    gvn_map::Info m = base;
    edit(m);
    return gvn_map::WriteInfo(m).size();
  };
  // Where each count sits: the file cut just before it, measured by
  // writing the file without what follows.
  size_t players_at = offset_after([](gvn_map::Info &m) {
                        m.players.clear();
                        m.forces.clear();
                        m.write_tables = false;
                      }) - 8;
  size_t forces_at = offset_after([](gvn_map::Info &m) {
                       m.forces.clear();
                       m.write_tables = false;
                     }) - 4;
  size_t upgrades_at = offset_after([](gvn_map::Info &m) { m.write_tables = false; });
  size_t techs_at = upgrades_at + 4 + 16;
  size_t unit_tables_at = techs_at + 4 + 8;
  size_t positions_at = unit_tables_at + 4 + 4 + 6;
  size_t lines_at = positions_at + 4 + 8;
  size_t unit_tables_end = lines_at + 4 + 2 * 12;
  size_t item_tables_at = unit_tables_end;
  size_t sets_at = item_tables_at + 4 + 4 + 6;
  size_t items_at = sets_at + 4;
  struct Case {
    const char *what;
    size_t at;
    const char *message;
  } cases[] = {
      {"players", players_at, "invalid player count 4294967295"},
      {"forces", forces_at, "invalid force count 4294967295"},
      {"upgrades", upgrades_at, "invalid upgrade count 4294967295"},
      {"technologies", techs_at, "invalid technology count 4294967295"},
      {"random unit tables", unit_tables_at, "invalid random unit table count 4294967295"},
      {"positions", positions_at, "invalid random unit position count 4294967295"},
      {"lines", lines_at, "invalid random unit line count 4294967295"},
      {"random item tables", item_tables_at, "invalid random item table count 4294967295"},
      {"item sets", sets_at, "invalid random item set count 4294967295"},
      {"items", items_at, "invalid random item count 4294967295"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LT(c.at + 4, whole.size());
    std::string bytes = whole;
    memset(&bytes[c.at], 0xFF, 4);
    testing::internal::CaptureStderr();
    InfoRecord r;
    r.Parse(bytes);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(Str(r.info.name), "TRIGSTR_001");
  }
}

TEST(MapInfo, ReadingAgainFreesTheOldRecordAndKeepsTheOtherReadersParts) {
  InfoRecord r;
  r.info.script = static_cast<char *>(MemAlloc(8));
  strcpy(r.info.script, "main");
  r.info.object_counts[3] = 1;
  r.Parse(gvn_map::WriteInfo(FullInfo(28)));
  gvn_map::Info other = FullInfo(25);
  other.name = "Second";
  other.players.resize(1);
  r.Parse(gvn_map::WriteInfo(other));
  EXPECT_EQ(Str(r.info.name), "Second");
  EXPECT_FALSE(r.info.players[1].present);
  EXPECT_EQ(r.info.game_version[1], 0u);
  EXPECT_EQ(Str(r.info.script), "main");
  EXPECT_EQ(r.info.object_counts[3], 1u);
}

}  // namespace
