// war3map.w3i: the map's name, author, camera bounds, screens, fog and
// weather, players, forces, upgrade and technology availability and random
// tables. Every count comes from a file anyone can make, so each one is held
// against the bytes left before anything is looped over or allocated, and
// reading stops at the first short read.
#include <cstdio>
#include <cstring>

#include "common/map/cm.h"
#include "common/map/cm_bytes.h"
#include "common/map/cm_limits.h"
#include "common/core/com.h"
#include "common/files/fs.h"
#include "common/mpq/mpq.h"

static void free_string(char *&text) {
  MemFree(text);
  text = nullptr;
}

static void free_random_unit_table(map_random_unit_table_t &table) {
  free_string(table.name);
  MemFree(table.position_kinds);
  for (uint32_t i = 0; table.lines && i < table.line_count; i++) MemFree(table.lines[i].ids);
  MemFree(table.lines);
  memset(&table, 0, sizeof(table));
}

static void free_random_item_table(map_random_item_table_t &table) {
  free_string(table.name);
  for (uint32_t i = 0; table.sets && i < table.set_count; i++) MemFree(table.sets[i].items);
  MemFree(table.sets);
  memset(&table, 0, sizeof(table));
}

// Everything that comes from war3map.w3i itself.
static void free_info_parts(map_info_t *info) {
  char **strings[] = {&info->name,           &info->author,         &info->description,
                      &info->recommended_players, &info->loading_screen_model, &info->loading_text,
                      &info->loading_title,  &info->loading_subtitle, &info->prologue_path,
                      &info->prologue_text,  &info->prologue_title, &info->prologue_subtitle,
                      &info->sound_environment};
  for (char **text : strings) free_string(*text);
  for (map_player_t &player : info->players) free_string(player.name);
  for (uint32_t i = 0; info->forces && i < info->force_count; i++) free_string(info->forces[i].name);
  MemFree(info->forces);
  info->forces = nullptr;
  info->force_count = 0;
  MemFree(info->upgrades);
  info->upgrades = nullptr;
  info->upgrade_count = 0;
  MemFree(info->technologies);
  info->technologies = nullptr;
  info->technology_count = 0;
  for (uint32_t i = 0; info->random_unit_tables && i < info->random_unit_table_count; i++)
    free_random_unit_table(info->random_unit_tables[i]);
  MemFree(info->random_unit_tables);
  info->random_unit_tables = nullptr;
  info->random_unit_table_count = 0;
  for (uint32_t i = 0; info->random_item_tables && i < info->random_item_table_count; i++)
    free_random_item_table(info->random_item_tables[i]);
  MemFree(info->random_item_tables);
  info->random_item_tables = nullptr;
  info->random_item_table_count = 0;
}

void CM_FreeMapInfo(map_info_t *info) {
  if (!info) return;
  free_info_parts(info);
  for (map_trigger_string_t *node = info->trigger_strings; node;) {
    map_trigger_string_t *next = node->next;
    MemFree(node);
    node = next;
  }
  info->trigger_strings = nullptr;
  MemFree(info->weather_regions);
  info->weather_regions = nullptr;
  info->weather_region_count = 0;
  free_string(info->script);
}

namespace {

// One pass over the member. A count that does not fit the bytes left, or
// a read that runs out, ends the pass with one line saying where.
struct info_reader_t {
  cm_bytes_t r;
  map_info_t *info;
  bool reported = false;  // a count or allocation failure already said why

  // A count the file cannot hold, or one past what any map holds, ends the
  // pass.
  bool Fits(const char *what, uint32_t count, uint64_t element, uint32_t limit) {
    if (!r.Holds(count, element))
      CM_ReportDamage("CM_ReadInfoInto: invalid %s count %u in war3map.w3i (%u bytes left, %llu needed)\n", what,
              count, r.Left(), static_cast<unsigned long long>(count) * element);
    else if (count > limit)
      CM_ReportDamage("CM_ReadInfoInto: invalid %s count %u in war3map.w3i (at most %u)\n", what, count, limit);
    else
      return true;
    r.ok = false;
    reported = true;
    return false;
  }
  bool Short(const char *what) {
    if (!reported) CM_ReportDamage("CM_ReadInfoInto: war3map.w3i ends inside the %s\n", what);
    return false;
  }
  template <typename T>
  T *Array(uint32_t count) {
    if (count == 0) return nullptr;
    T *array = static_cast<T *>(MemAlloc(static_cast<size_t>(count) * sizeof(T)));
    if (!array) {
      CM_ReportDamage("CM_ReadInfoInto: out of memory for %u records\n", count);
      r.ok = false;
      reported = true;
    }
    return array;
  }

  bool Header();
  bool Players();
  bool Forces();
  bool Upgrades();
  bool Technologies();
  bool RandomUnitTables();
  bool RandomItemTables();
};

bool info_reader_t::Header() {
  map_info_t &m = *info;
  r.U32(&m.version);
  r.U32(&m.map_version);
  r.U32(&m.editor_version);
  const uint32_t v = m.version;
  if (v > 27)
    for (uint32_t &part : m.game_version) r.U32(&part);
  m.name = r.String();
  m.author = r.String();
  m.description = r.String();
  m.recommended_players = r.String();
  for (float &bound : m.camera_bounds) r.F32(&bound);
  for (int32_t &complement : m.camera_complements) r.I32(&complement);
  r.I32(&m.playable_width);
  r.I32(&m.playable_height);
  r.U32(&m.flags);
  r.Char(&m.main_ground_type);
  r.I32(&m.loading_screen_number);
  if (v > 24) m.loading_screen_model = r.String();
  m.loading_text = r.String();
  m.loading_title = r.String();
  m.loading_subtitle = r.String();
  r.I32(v < 25 ? &m.prologue_screen_number : &m.game_data_set);
  if (v > 24) m.prologue_path = r.String();
  m.prologue_text = r.String();
  m.prologue_title = r.String();
  m.prologue_subtitle = r.String();
  if (v > 24) {
    r.I32(&m.fog_style);
    r.F32(&m.fog_start_z);
    r.F32(&m.fog_end_z);
    r.F32(&m.fog_density);
    r.Bytes(m.fog_color, 4);
    r.U32(&m.global_weather);
    m.sound_environment = r.String();
    r.Char(&m.light_environment);
    r.Bytes(m.water_tint, 4);
  }
  if (v > 27) r.U32(&m.script_language);
  if (v > 30) {
    r.U32(&m.supported_modes);
    r.U32(&m.game_data_version);
  }
  if (v >= 32) {
    r.U32(&m.camera_distance_default);
    r.U32(&m.camera_distance_max);
  }
  if (v > 32) r.U32(&m.camera_distance_min);
  return r.ok || Short("header");
}

bool info_reader_t::Players() {
  const uint32_t v = info->version;
  uint32_t count = 0;
  if (!r.U32(&count)) return Short("player count");
  // number, type, race, fixed start, name (at least its NUL), start x and y,
  // two ally masks, and two enemy masks in later versions
  const uint32_t smallest = 33 + (v > 30 ? 8 : 0);
  if (!Fits("player", count, smallest, CM_MAX_INFO_PLAYERS)) return false;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t number = 0;
    if (!r.U32(&number)) return Short("players");
    if (number > 11) info->more_than_12_players = 1;
    map_player_t scratch{};
    map_player_t &player = number <= 23 ? info->players[number] : scratch;
    // A number that repeats overwrites the earlier record; its name goes first.
    free_string(player.name);
    memset(&player, 0, sizeof(player));
    player.present = 1;
    r.I32(&player.type);
    r.I32(&player.race);
    r.I32(&player.fixed_start);
    player.name = r.String();
    r.F32(&player.start_x);
    r.F32(&player.start_y);
    r.U32(&player.ally_low);
    r.U32(&player.ally_high);
    if (v > 30) {
      r.U32(&player.enemy_low);
      r.U32(&player.enemy_high);
    }
    bool whole = r.ok;
    if (!whole || &player == &scratch) {
      // A record cut short is no player; a number above 23 has no place.
      free_string(player.name);
      memset(&player, 0, sizeof(player));
    }
    if (!whole) return Short("players");
  }
  return true;
}

bool info_reader_t::Forces() {
  uint32_t count = 0;
  if (!r.U32(&count)) return Short("force count");
  if (!Fits("force", count, 9, CM_MAX_FORCES)) return false;
  info->forces = Array<map_force_t>(count);
  if (count && !info->forces) return false;
  for (uint32_t i = 0; i < count; i++) {
    map_force_t &force = info->forces[i];
    r.U32(&force.flags);
    r.U32(&force.players);
    force.name = r.String();
    if (!r.ok) {
      free_string(force.name);
      memset(&force, 0, sizeof(force));
      return Short("forces");
    }
    info->force_count = i + 1;
  }
  return true;
}

bool info_reader_t::Upgrades() {
  uint32_t count = 0;
  if (!r.U32(&count)) return Short("upgrade count");
  if (!Fits("upgrade", count, sizeof(map_upgrade_t), CM_MAX_UPGRADE_ENTRIES)) return false;
  info->upgrades = Array<map_upgrade_t>(count);
  if (count && !info->upgrades) return false;
  for (uint32_t i = 0; i < count; i++) {
    map_upgrade_t &entry = info->upgrades[i];
    r.U32(&entry.players);
    r.U32(&entry.id);
    r.U32(&entry.level);
    r.U32(&entry.availability);
    info->upgrade_count = i + 1;
  }
  return true;
}

bool info_reader_t::Technologies() {
  uint32_t count = 0;
  if (!r.U32(&count)) return Short("technology count");
  if (!Fits("technology", count, sizeof(map_technology_t), CM_MAX_TECHNOLOGY_ENTRIES)) return false;
  info->technologies = Array<map_technology_t>(count);
  if (count && !info->technologies) return false;
  for (uint32_t i = 0; i < count; i++) {
    r.U32(&info->technologies[i].players);
    r.U32(&info->technologies[i].id);
    info->technology_count = i + 1;
  }
  return true;
}

bool info_reader_t::RandomUnitTables() {
  uint32_t count = 0;
  if (!r.U32(&count)) return Short("random unit table count");
  // number, name, position count, line count
  if (!Fits("random unit table", count, 13, CM_MAX_RANDOM_TABLES)) return false;
  info->random_unit_tables = Array<map_random_unit_table_t>(count);
  if (count && !info->random_unit_tables) return false;
  for (uint32_t i = 0; i < count; i++) {
    map_random_unit_table_t &table = info->random_unit_tables[i];
    bool whole = false;
    do {
      r.I32(&table.number);
      table.name = r.String();
      if (!r.U32(&table.position_count)) break;
      uint32_t positions = table.position_count;
      if (!Fits("random unit position", positions, 4, CM_MAX_RANDOM_POSITIONS)) break;
      table.position_kinds = Array<uint32_t>(positions);
      for (uint32_t p = 0; p < positions && r.ok; p++) r.U32(&table.position_kinds[p]);
      uint32_t lines = 0;
      if (!r.U32(&lines)) break;
      if (!Fits("random unit line", lines, 4 + 4ull * positions, CM_MAX_RANDOM_LINES)) break;
      table.lines = Array<map_random_unit_line_t>(lines);
      if (lines && !table.lines) break;
      for (uint32_t l = 0; l < lines && r.ok; l++) {
        map_random_unit_line_t &line = table.lines[l];
        table.line_count = l + 1;
        r.U32(&line.chance);
        line.ids = Array<uint32_t>(positions);
        for (uint32_t p = 0; p < positions && r.ok; p++) r.U32(&line.ids[p]);
      }
      whole = r.ok;
    } while (false);
    if (!whole) {
      free_random_unit_table(table);
      return Short("random unit tables");
    }
    info->random_unit_table_count = i + 1;
  }
  return true;
}

bool info_reader_t::RandomItemTables() {
  uint32_t count = 0;
  if (!r.U32(&count)) return Short("random item table count");
  // number, name, set count
  if (!Fits("random item table", count, 9, CM_MAX_RANDOM_TABLES)) return false;
  info->random_item_tables = Array<map_random_item_table_t>(count);
  if (count && !info->random_item_tables) return false;
  for (uint32_t i = 0; i < count; i++) {
    map_random_item_table_t &table = info->random_item_tables[i];
    bool whole = false;
    do {
      r.I32(&table.number);
      table.name = r.String();
      uint32_t sets = 0;
      if (!r.U32(&sets)) break;
      if (!Fits("random item set", sets, 4, CM_MAX_RANDOM_ITEM_SETS)) break;
      table.sets = Array<map_random_item_set_t>(sets);
      if (sets && !table.sets) break;
      for (uint32_t s = 0; s < sets && r.ok; s++) {
        map_random_item_set_t &set = table.sets[s];
        table.set_count = s + 1;
        uint32_t items = 0;
        if (!r.U32(&items) || !Fits("random item", items, sizeof(map_random_item_t), CM_MAX_RANDOM_ITEMS)) break;
        set.items = Array<map_random_item_t>(items);
        set.item_count = set.items ? items : 0;
        for (uint32_t k = 0; k < set.item_count && r.ok; k++) {
          r.U32(&set.items[k].chance);
          r.U32(&set.items[k].item_id);
        }
      }
      whole = r.ok;
    } while (false);
    if (!whole) {
      free_random_item_table(table);
      return Short("random item tables");
    }
    info->random_item_table_count = i + 1;
  }
  return true;
}

}  // namespace

void CM_ParseInfo(const uint8_t *data, uint32_t size, map_info_t *info, bool header_only) {
  // Keep what the other readers put into the record; the rest is rebuilt.
  map_info_t kept;
  memcpy(&kept, info, sizeof(kept));
  free_info_parts(info);
  memset(info, 0, sizeof(*info));
  info->signature_verified = kept.signature_verified;
  memcpy(info->object_counts, kept.object_counts, sizeof(info->object_counts));
  memcpy(info->object_tables, kept.object_tables, sizeof(info->object_tables));
  info->trigger_strings = kept.trigger_strings;
  info->weather_region_count = kept.weather_region_count;
  info->weather_regions = kept.weather_regions;
  info->script = kept.script;

  info_reader_t reader{cm_bytes_t(data, size), info};
  if (!reader.Header() || !reader.Players() || !reader.Forces() || header_only) return;
  // The tables after the forces are optional: each is read only while the
  // member has at least two bytes left.
  if (reader.r.Left() >= 2 && !reader.Upgrades()) return;
  if (reader.r.Left() >= 2 && !reader.Technologies()) return;
  if (reader.r.Left() >= 2 && !reader.RandomUnitTables()) return;
  if (info->version > 24 && reader.r.Left() >= 2) reader.RandomItemTables();
}

int CM_GetLocalPlayerNumber() {
  for (int i = 0; i < MAX_MAP_PLAYERS; i++)
    if (world.info.players[i].type == 1) return i;
  return 0;
}

map_info_t *CM_GetMapInfo() { return &world.info; }

void CM_ReleaseModel() { CM_FreeMapInfo(&world.info); }

bool CM_ReadInfoInto(mpq_archive_t *archive, map_info_t *info, int header_only) {
  uint32_t length = 0;
  uint8_t *data = CM_ReadMember(archive, "war3map.w3i", CM_MAX_INFO_BYTES, &length);
  if (!data) return false;
  CM_ParseInfo(data, length, info, header_only != 0);
  FS_FreeFile(data);
  return true;
}

bool CM_ReadInfo(mpq_archive_t *archive) { return CM_ReadInfoInto(archive, &world.info, 0); }

bool CM_ReadMapInfo(const char *path, map_info_t *info) {
  memset(info, 0, sizeof(*info));
  uint32_t length = 0;
  void *data = path ? FS_ReadFile(path, &length) : nullptr;
  mpq_archive_t *archive = nullptr;
  if (!data || !SFileOpenArchiveFromMemory(data, length, 0, &archive)) {
    fprintf(stderr, "CM_ReadMapInfo: cannot open %s\n", path ? path : "(null)");
    FS_FreeFile(data);
    return false;
  }
  bool ok = CM_ReadInfoInto(archive, info, 1);
  if (!ok) {
    fprintf(stderr, "CM_ReadMapInfo: missing map info in %s\n", path);
    CM_FreeMapInfo(info);
  } else {
    info->signature_verified = SFileVerifyStrongSignature(archive, path) ? 1 : 0;
    CM_ReadStringsInto(archive, info);
  }
  SFileCloseArchive(archive);
  FS_FreeFile(data);
  return ok;
}
