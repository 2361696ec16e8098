// mapdump: loads a map with the engine's map readers and prints what they
// read, one "key: value" per line: the map-info record, the counts and
// first entries of each file, the terrain and the checksum. The status is 0
// for a map read whole and 1 when it cannot be loaded or a reader met
// damage (what was read is still printed).
//
//   mapdump path/to/Map.w3x
//   mapdump -data FOLDER Maps\Map.w3x
#include <sys/stat.h>

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/map/cm.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"

namespace {

// Text as one line: backslashes, control characters and DEL are escaped;
// other bytes (UTF-8 text) pass as they are.
std::string Text(const char *text) {
  if (!text) return "";
  std::string out;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
    switch (*p) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (*p < 0x20 || *p == 0x7F) {
          char hex[8];
          snprintf(hex, sizeof(hex), "\\x%02x", *p);
          out += hex;
        } else {
          out += static_cast<char>(*p);
        }
    }
  }
  return out;
}

// A four-character id as its characters when they are printable, else as
// a hexadecimal number.
std::string Id(uint32_t id) {
  if (id == 0) return "0";
  char c[5];
  for (int i = 0; i < 4; i++) c[i] = static_cast<char>((id >> (8 * i)) & 0xFF);
  c[4] = 0;
  for (int i = 0; i < 4; i++)
    if (c[i] < 0x21 || c[i] > 0x7E) {
      char hex[16];
      snprintf(hex, sizeof(hex), "0x%08" PRIx32, id);
      return hex;
    }
  return c;
}

// The shortest text that reads back as the same float.
std::string Float(float value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

void Line(const std::string &key, const std::string &value) { printf("%s: %s\n", key.c_str(), value.c_str()); }
void Line(const std::string &key, long long value) { printf("%s: %lld\n", key.c_str(), value); }
void Hex(const std::string &key, uint32_t value) { printf("%s: 0x%08" PRIx32 "\n", key.c_str(), value); }

std::string Floats(const float *values, int count) {
  std::string out;
  for (int i = 0; i < count; i++) out += (i ? " " : "") + Float(values[i]);
  return out;
}

std::string Bytes4(const uint8_t *b) {
  char buffer[32];
  snprintf(buffer, sizeof(buffer), "%u %u %u %u", b[0], b[1], b[2], b[3]);
  return buffer;
}

void DumpInfo(const map_info_t &m) {
  // The texts a player reads, through the map's trigger strings.
  auto shown = [&m](const char *text) { return Text(CM_InfoText(&m, text)); };
  Line("info.version", m.version);
  Line("info.map_version", m.map_version);
  Line("info.editor_version", m.editor_version);
  char version[64];
  snprintf(version, sizeof(version), "%u.%u.%u.%u", m.game_version[0], m.game_version[1], m.game_version[2],
           m.game_version[3]);
  Line("info.game_version", version);
  Line("info.name", shown(m.name));
  Line("info.author", shown(m.author));
  Line("info.description", shown(m.description));
  Line("info.recommended_players", shown(m.recommended_players));
  Line("info.camera_bounds", Floats(m.camera_bounds, 8));
  Line("info.camera_complements", std::to_string(m.camera_complements[0]) + " " + std::to_string(m.camera_complements[1]) +
                                      " " + std::to_string(m.camera_complements[2]) + " " +
                                      std::to_string(m.camera_complements[3]));
  Line("info.playable_width", m.playable_width);
  Line("info.playable_height", m.playable_height);
  Hex("info.flags", m.flags);
  Line("info.main_ground_type", Text(std::string(1, m.main_ground_type).c_str()));
  Line("info.loading_screen_number", m.loading_screen_number);
  Line("info.loading_screen_model", Text(m.loading_screen_model));
  Line("info.loading_text", shown(m.loading_text));
  Line("info.loading_title", shown(m.loading_title));
  Line("info.loading_subtitle", shown(m.loading_subtitle));
  Line("info.prologue_screen_number", m.prologue_screen_number);
  Line("info.game_data_set", m.game_data_set);
  Line("info.prologue_path", Text(m.prologue_path));
  Line("info.prologue_text", shown(m.prologue_text));
  Line("info.prologue_title", shown(m.prologue_title));
  Line("info.prologue_subtitle", shown(m.prologue_subtitle));
  Line("info.fog_style", m.fog_style);
  Line("info.fog_start_z", Float(m.fog_start_z));
  Line("info.fog_end_z", Float(m.fog_end_z));
  Line("info.fog_density", Float(m.fog_density));
  Line("info.fog_color", Bytes4(m.fog_color));
  Line("info.global_weather", Id(m.global_weather));
  Line("info.sound_environment", Text(m.sound_environment));
  Line("info.light_environment", Text(std::string(1, m.light_environment).c_str()));
  Line("info.water_tint", Bytes4(m.water_tint));
  Line("info.script_language", m.script_language);
  Line("info.supported_modes", m.supported_modes);
  Line("info.game_data_version", m.game_data_version);
  Line("info.camera_distance_default", m.camera_distance_default);
  Line("info.camera_distance_max", m.camera_distance_max);
  Line("info.camera_distance_min", m.camera_distance_min);
  Line("info.more_than_12_players", m.more_than_12_players);
  Line("info.signature_verified", m.signature_verified);

  int present = 0;
  for (const map_player_t &p : m.players) present += p.present ? 1 : 0;
  Line("players.count", present);
  for (int i = 0; i < MAX_MAP_PLAYERS; i++) {
    const map_player_t &p = m.players[i];
    if (!p.present) continue;
    std::string key = "player." + std::to_string(i) + ".";
    Line(key + "type", p.type);
    Line(key + "race", p.race);
    Line(key + "fixed_start", p.fixed_start);
    Line(key + "name", shown(p.name));
    Line(key + "start", Float(p.start_x) + " " + Float(p.start_y));
    Hex(key + "ally_low", p.ally_low);
    Hex(key + "ally_high", p.ally_high);
    Hex(key + "enemy_low", p.enemy_low);
    Hex(key + "enemy_high", p.enemy_high);
  }
  Line("forces.count", m.force_count);
  for (uint32_t i = 0; i < m.force_count; i++) {
    std::string key = "force." + std::to_string(i) + ".";
    Hex(key + "flags", m.forces[i].flags);
    Hex(key + "players", m.forces[i].players);
    Line(key + "name", shown(m.forces[i].name));
  }
  Line("upgrades.count", m.upgrade_count);
  if (m.upgrade_count) {
    const map_upgrade_t &u = m.upgrades[0];
    Hex("upgrade.0.players", u.players);
    Line("upgrade.0.id", Id(u.id));
    Line("upgrade.0.level", u.level);
    Line("upgrade.0.availability", u.availability);
  }
  Line("technologies.count", m.technology_count);
  if (m.technology_count) {
    Hex("technology.0.players", m.technologies[0].players);
    Line("technology.0.id", Id(m.technologies[0].id));
  }
  Line("random_unit_tables.count", m.random_unit_table_count);
  if (m.random_unit_table_count) {
    const map_random_unit_table_t &t = m.random_unit_tables[0];
    Line("random_unit_table.0.number", t.number);
    Line("random_unit_table.0.name", Text(t.name));
    Line("random_unit_table.0.positions", t.position_count);
    Line("random_unit_table.0.lines", t.line_count);
    if (t.line_count) {
      std::string ids;
      for (uint32_t p = 0; p < t.position_count; p++) ids += (p ? " " : "") + Id(t.lines[0].ids[p]);
      Line("random_unit_table.0.line.0.chance", t.lines[0].chance);
      Line("random_unit_table.0.line.0.ids", ids);
    }
  }
  Line("random_item_tables.count", m.random_item_table_count);
  if (m.random_item_table_count) {
    const map_random_item_table_t &t = m.random_item_tables[0];
    Line("random_item_table.0.number", t.number);
    Line("random_item_table.0.name", Text(t.name));
    Line("random_item_table.0.sets", t.set_count);
    if (t.set_count) {
      Line("random_item_table.0.set.0.items", t.sets[0].item_count);
      if (t.sets[0].item_count) {
        Line("random_item_table.0.set.0.item.0.chance", t.sets[0].items[0].chance);
        Line("random_item_table.0.set.0.item.0.id", Id(t.sets[0].items[0].item_id));
      }
    }
  }
}

std::string Value(const map_modification_t &mod) {
  if (!mod.value) return "";
  if (mod.type == 0) {
    int32_t v;
    memcpy(&v, mod.value, 4);
    return std::to_string(v);
  }
  if (mod.type == 1 || mod.type == 2) {
    float v;
    memcpy(&v, mod.value, 4);
    return Float(v);
  }
  if (mod.type == 4 || mod.type == 5) return std::to_string(mod.value[0]);
  return Text(reinterpret_cast<const char *>(mod.value));
}

void DumpObjects(const map_info_t &m) {
  static const char *files[7] = {"w3u", "w3t", "w3a", "w3b", "w3d", "w3h", "w3q"};
  static const char *sets[2] = {"base", "new"};
  for (int f = 0; f < 7; f++)
    for (int s = 0; s < 2; s++) {
      int table = 2 * f + s;
      std::string key = std::string("objects.") + files[f] + "." + sets[s];
      Line(key + ".count", m.object_counts[table]);
      if (!m.object_counts[table]) continue;
      const map_object_t &o = m.object_tables[table][0];
      Line(key + ".0.base_id", Id(o.base_id));
      Line(key + ".0.new_id", Id(o.new_id));
      Line(key + ".0.modifications", o.modification_count);
      if (!o.modification_count) continue;
      const map_modification_t &mod = o.modifications[0];
      Line(key + ".0.modification.0.id", Id(mod.id));
      Line(key + ".0.modification.0.type", mod.type);
      Line(key + ".0.modification.0.level", mod.level);
      Line(key + ".0.modification.0.column", mod.column);
      Line(key + ".0.modification.0.value", Value(mod));
    }
}

void DumpStrings(const map_info_t &m) {
  uint32_t count = 0;
  const map_trigger_string_t *first = nullptr;  // in file order: the list's last node
  for (const map_trigger_string_t *n = m.trigger_strings; n; n = n->next) {
    count++;
    first = n;
  }
  Line("strings.count", count);
  if (first) {
    Line("string.0.number", first->number);
    Line("string.0.text", Text(first->text));
  }
  size_t length = m.script ? strlen(m.script) : 0;
  Line("script.bytes", static_cast<long long>(length));
  if (m.script) {
    // At most a screen line of it: a script may be one line of megabytes.
    size_t first = strcspn(m.script, "\r\n");
    Line("script.first_line", Text(std::string(m.script, first < 200 ? first : 200).c_str()));
  }
}

void DumpTerrain() {
  const cm_terrain_t *t = world.terrain;
  if (!t) return;
  Line("terrain.version", t->version);
  Line("terrain.main_tileset", Text(std::string(1, t->main_tileset).c_str()));
  Line("terrain.custom_tilesets", t->custom_tilesets);
  std::string ground, cliff;
  for (uint32_t i = 0; i < t->ground_tileset_count; i++) ground += (i ? " " : "") + Id(t->ground_tilesets[i]);
  for (uint32_t i = 0; i < t->cliff_tileset_count; i++) cliff += (i ? " " : "") + Id(t->cliff_tilesets[i]);
  Line("terrain.ground_tilesets", ground);
  Line("terrain.cliff_tilesets", cliff);
  Line("terrain.offset", Float(t->offset_x) + " " + Float(t->offset_y));
  Line("terrain.width", t->width);
  Line("terrain.height", t->height);
  Line("terrain.vertices", static_cast<long long>(t->width) * t->height);
  const cm_vertex_t &v = t->vertices[0];
  char text[256];
  snprintf(text, sizeof(text),
           "ground_height=%u water_level=%u map_edge=%u texture=%u ramp=%u blight=%u water=%u boundary=%u "
           "variation=%u cliff_variation=%u layer=%u cliff_texture=%u",
           v.ground_height, v.water_level, v.map_edge, v.ground_texture, v.ramp, v.blight, v.water, v.boundary,
           v.texture_variation, v.cliff_variation, v.layer_height, v.cliff_texture);
  Line("terrain.vertex.0", text);
  cm_bounds_t b = CM_GetWorldBounds();
  Line("world.bounds", Float(b.min_x) + " " + Float(b.min_y) + " " + Float(b.max_x) + " " + Float(b.max_y));
  Line("pathing.width", cl_path.width);
  Line("pathing.height", cl_path.height);
}

void DumpPlacement(const std::string &key, const cm_placement_t &p, bool unit) {
  Line(key + ".type", Id(p.type_id));
  Line(key + ".variation", p.variation);
  Line(key + ".position", Float(p.x) + " " + Float(p.y) + " " + Float(p.z));
  Line(key + ".angle", Float(p.angle));
  Line(key + ".scale", Float(p.scale_x) + " " + Float(p.scale_y) + " " + Float(p.scale_z));
  Line(key + ".flags", p.flags);
  if (!unit) Line(key + ".life", p.life);
  Line(key + ".item_table", p.item_table);
  Line(key + ".item_sets", p.item_set_count);
  Line(key + ".editor_id", p.editor_id);
  if (!unit) return;
  Line(key + ".owner", p.owner);
  Line(key + ".hit_points", p.hit_points);
  Line(key + ".mana", p.mana);
  Line(key + ".gold", p.gold);
  Line(key + ".acquisition_range", Float(p.acquisition_range));
  Line(key + ".hero_level", p.hero_level);
  Line(key + ".hero_attributes", std::to_string(p.hero_strength) + " " + std::to_string(p.hero_agility) + " " +
                                     std::to_string(p.hero_intelligence));
  Line(key + ".inventory", p.inventory_count);
  Line(key + ".abilities", p.ability_count);
  Line(key + ".random_kind", p.random_kind);
  Line(key + ".custom_color", p.custom_color);
  Line(key + ".waygate", p.waygate);
}

void DumpPlacements() {
  // The list holds the units first (read last), then the terrain doodads,
  // then the doodads, each group newest first.
  const cm_placement_t *first_unit = nullptr, *first_terrain = nullptr, *first_doodad = nullptr;
  uint32_t index = 0;
  const uint32_t units = world.unit_count, terrain = world.terrain_doodad_count;
  for (const cm_placement_t *p = world.placements; p; p = p->next, index++) {
    if (index < units)
      first_unit = p;
    else if (index < units + terrain)
      first_terrain = p;
    else
      first_doodad = p;
  }
  Line("doodads.count", world.doodad_count);
  if (first_doodad) DumpPlacement("doodad.0", *first_doodad, false);
  Line("terrain_doodads.count", world.terrain_doodad_count);
  if (first_terrain) {
    Line("terrain_doodad.0.type", Id(first_terrain->type_id));
    Line("terrain_doodad.0.position", Float(first_terrain->x) + " " + Float(first_terrain->y));
  }
  Line("units.count", world.unit_count);
  if (first_unit) DumpPlacement("unit.0", *first_unit, true);
}

void DumpWeather(const map_info_t &m) {
  Line("weather_regions.count", m.weather_region_count);
  if (m.weather_region_count) {
    Line("weather_region.0.rect", Floats(m.weather_regions[0].rect, 4));
    Line("weather_region.0.effect", Id(m.weather_regions[0].effect));
  }
}

int Usage() {
  fprintf(stderr, "Usage: mapdump MAPFILE\n       mapdump -data FOLDER MAP\n");
  return 2;
}

bool IsFile(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Whether the map's strong signature verifies; read apart from the load,
// which does not check it, and before it, while no map is the priority
// archive.
uint8_t SignatureVerified(const char *name) {
  uint32_t length = 0;
  void *data = FS_ReadFile(name, &length);
  mpq_archive_t *archive = nullptr;
  bool verified = data && SFileOpenArchiveFromMemory(data, length, 0, &archive) &&
                  SFileVerifyStrongSignature(archive, name);
  if (archive) SFileCloseArchive(archive);
  FS_FreeFile(data);
  return verified ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
  const char *data = nullptr, *map = nullptr;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "-data") == 0 && i + 1 < argc)
      data = argv[++i];
    else if (!map && argv[i][0] != '-')
      map = argv[i];
    else
      return Usage();
  }
  if (!map) return Usage();
  COM_InitArgv(1, argv);
  Cbuf_Init();
  Cvar_Init();

  char name[MAX_OSPATH];
  if (data) {
    if (!FS_AddDataDirectory(data)) {
      fprintf(stderr, "mapdump: cannot use data folder %s\n", data);
      return 1;
    }
    if (FS_ResolveMapPath(map, name, sizeof(name)) != FS_MAP_FOUND) {
      fprintf(stderr, "mapdump: cannot find %s in %s\n", map, data);
      return 1;
    }
  } else {
    // A map file on disk: its folder becomes the only game directory.
    if (!IsFile(map)) {
      fprintf(stderr, "mapdump: cannot read %s\n", map);
      return 1;
    }
    std::string folder(map, static_cast<size_t>(BaseNamePtr(map) - map));
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    FS_AddGameDirectory(folder.empty() ? "." : folder.c_str());
    snprintf(name, sizeof(name), "%s", BaseNamePtr(map));
  }

  uint8_t verified = SignatureVerified(name);
  uint32_t damage = CM_DamageCount();
  CM_LoadMap(name, nullptr);
  if (!CM_IsMapLoaded(name)) {
    fprintf(stderr, "mapdump: cannot load %s\n", map);
    return 1;
  }
  world.info.signature_verified = verified;
  bool damaged = CM_DamageCount() != damage;

  Line("map", Text(name));
  Line("checksum", static_cast<long long>(CM_GetMapChecksum()));
  Hex("checksum_hex", CM_GetMapChecksum());
  DumpInfo(world.info);
  DumpTerrain();
  DumpPlacements();
  DumpWeather(world.info);
  DumpObjects(world.info);
  DumpStrings(world.info);
  cm_zoom_policy_t zoom = W3_CameraZoomPolicy(1650.0f, 3000.0f);
  Line("camera.zoom", Float(zoom.minimum) + " " + Float(zoom.standard) + " " + Float(zoom.maximum));
  CM_W3ClearMapData();
  if (damaged) {
    fprintf(stderr, "mapdump: %s is damaged; printed what could be read\n", map);
    return 1;
  }
  return 0;
}
