// The map-info record: what war3map.w3i says about a map, completed with the
// map's trigger strings, object data, weather regions and script. The
// game-logic module keeps its own copy of this record and hands it to the
// server's lobby, so every byte position below is fixed.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

constexpr int MAX_MAP_PLAYERS = 28;
constexpr int MAP_OBJECT_TABLES = 14;  // w3u, w3t, w3a, w3b, w3d, w3h, w3q: base then new
constexpr int MAP_TRIGGER_STRING_CHARS = 1023;

struct map_player_t {
  uint8_t present;
  int32_t type;  // 1 human, 2 computer, 3 neutral, 4 rescuable
  int32_t race;
  int32_t fixed_start;
  char *name;
  float start_x;
  float start_y;
  uint32_t ally_low;
  uint32_t ally_high;
  uint32_t enemy_low;
  uint32_t enemy_high;
  // Written only by the lobby, in the game module's copy.
  int32_t color;
  uint8_t lobby_applied;
  int32_t handicap;
  int32_t difficulty;
};
static_assert(offsetof(map_player_t, present) == 0);
static_assert(offsetof(map_player_t, type) == 4);
static_assert(offsetof(map_player_t, race) == 8);
static_assert(offsetof(map_player_t, fixed_start) == 12);
static_assert(offsetof(map_player_t, name) == 16);
static_assert(offsetof(map_player_t, start_x) == 24);
static_assert(offsetof(map_player_t, start_y) == 28);
static_assert(offsetof(map_player_t, ally_low) == 32);
static_assert(offsetof(map_player_t, ally_high) == 36);
static_assert(offsetof(map_player_t, enemy_low) == 40);
static_assert(offsetof(map_player_t, enemy_high) == 44);
static_assert(offsetof(map_player_t, color) == 48);
static_assert(offsetof(map_player_t, lobby_applied) == 52);
static_assert(offsetof(map_player_t, handicap) == 56);
static_assert(offsetof(map_player_t, difficulty) == 60);
static_assert(sizeof(map_player_t) == 64);

struct map_force_t {
  uint32_t flags;
  uint32_t players;  // member mask
  char *name;
};
static_assert(offsetof(map_force_t, players) == 4);
static_assert(offsetof(map_force_t, name) == 8);
static_assert(sizeof(map_force_t) == 16);

struct map_upgrade_t {
  uint32_t players;
  uint32_t id;
  uint32_t level;
  uint32_t availability;
};
static_assert(offsetof(map_upgrade_t, id) == 4);
static_assert(offsetof(map_upgrade_t, level) == 8);
static_assert(offsetof(map_upgrade_t, availability) == 12);
static_assert(sizeof(map_upgrade_t) == 16);

struct map_technology_t {
  uint32_t players;
  uint32_t id;
};
static_assert(offsetof(map_technology_t, id) == 4);
static_assert(sizeof(map_technology_t) == 8);

struct map_random_unit_line_t {
  uint32_t chance;
  uint32_t *ids;  // one per position of the table
};
static_assert(offsetof(map_random_unit_line_t, ids) == 8);
static_assert(sizeof(map_random_unit_line_t) == 16);

struct map_random_unit_table_t {
  int32_t number;
  char *name;
  uint32_t position_count;
  uint32_t *position_kinds;
  uint32_t line_count;
  map_random_unit_line_t *lines;
};
static_assert(offsetof(map_random_unit_table_t, name) == 8);
static_assert(offsetof(map_random_unit_table_t, position_count) == 16);
static_assert(offsetof(map_random_unit_table_t, position_kinds) == 24);
static_assert(offsetof(map_random_unit_table_t, line_count) == 32);
static_assert(offsetof(map_random_unit_table_t, lines) == 40);
static_assert(sizeof(map_random_unit_table_t) == 48);

struct map_random_item_t {
  uint32_t chance;
  uint32_t item_id;
};
static_assert(sizeof(map_random_item_t) == 8);

struct map_random_item_set_t {
  uint32_t item_count;
  map_random_item_t *items;
};
static_assert(offsetof(map_random_item_set_t, items) == 8);
static_assert(sizeof(map_random_item_set_t) == 16);

struct map_random_item_table_t {
  int32_t number;
  char *name;
  uint32_t set_count;
  map_random_item_set_t *sets;
};
static_assert(offsetof(map_random_item_table_t, name) == 8);
static_assert(offsetof(map_random_item_table_t, set_count) == 16);
static_assert(offsetof(map_random_item_table_t, sets) == 24);
static_assert(sizeof(map_random_item_table_t) == 32);

// One modification of an object type. The value holds 4 bytes (integer,
// real, unreal), 1 byte (types 4 and 5) or a string with its terminator.
struct map_modification_t {
  uint32_t id;
  uint32_t type;
  uint32_t level;   // only in the files that carry levels
  uint32_t column;  // likewise
  uint8_t *value;
};
static_assert(offsetof(map_modification_t, type) == 4);
static_assert(offsetof(map_modification_t, level) == 8);
static_assert(offsetof(map_modification_t, column) == 12);
static_assert(offsetof(map_modification_t, value) == 16);
static_assert(sizeof(map_modification_t) == 24);

struct map_object_t {
  uint32_t base_id;
  uint32_t new_id;  // 0 for a changed base object
  uint16_t modification_count;
  map_modification_t *modifications;
};
static_assert(offsetof(map_object_t, new_id) == 4);
static_assert(offsetof(map_object_t, modification_count) == 8);
static_assert(offsetof(map_object_t, modifications) == 16);
static_assert(sizeof(map_object_t) == 24);

struct map_trigger_string_t {
  int32_t number;
  char text[1028];
  map_trigger_string_t *next;
};
static_assert(offsetof(map_trigger_string_t, text) == 4);
static_assert(offsetof(map_trigger_string_t, next) == 1032);
static_assert(sizeof(map_trigger_string_t) == 1040);

struct map_weather_region_t {
  float rect[4];  // in file order
  uint32_t effect;
};
static_assert(offsetof(map_weather_region_t, effect) == 16);
static_assert(sizeof(map_weather_region_t) == 20);

struct map_info_t {
  uint32_t version;  // w3i format version
  uint32_t map_version;
  uint32_t editor_version;
  uint32_t game_version[4];  // major, minor, patch, build
  char *name;
  char *author;
  char *description;
  char *recommended_players;
  float camera_bounds[8];  // four corner points
  int32_t camera_complements[4];
  int32_t playable_width;
  int32_t playable_height;
  uint32_t flags;
  char main_ground_type;
  int32_t loading_screen_number;
  char *loading_screen_model;
  char *loading_text;
  char *loading_title;
  char *loading_subtitle;
  int32_t prologue_screen_number;
  int32_t game_data_set;
  char *prologue_path;
  char *prologue_text;
  char *prologue_title;
  char *prologue_subtitle;
  int32_t fog_style;
  float fog_start_z;
  float fog_end_z;
  float fog_density;
  uint8_t fog_color[4];  // red, green, blue, alpha
  uint32_t global_weather;
  char *sound_environment;
  char light_environment;
  uint8_t water_tint[4];  // red, green, blue, alpha; unaligned on purpose
  uint32_t script_language;
  uint32_t supported_modes;
  uint32_t game_data_version;
  uint32_t camera_distance_default;
  uint32_t camera_distance_max;
  uint32_t camera_distance_min;
  uint8_t more_than_12_players;
  uint8_t signature_verified;
  uint32_t force_count;
  uint32_t upgrade_count;
  uint32_t technology_count;
  uint32_t random_unit_table_count;
  uint32_t random_item_table_count;
  uint32_t object_counts[MAP_OBJECT_TABLES];
  uint32_t weather_region_count;
  map_player_t players[MAX_MAP_PLAYERS];
  map_force_t *forces;
  map_upgrade_t *upgrades;
  map_technology_t *technologies;
  map_random_unit_table_t *random_unit_tables;
  map_random_item_table_t *random_item_tables;
  map_trigger_string_t *trigger_strings;  // the string read last first
  map_object_t *object_tables[MAP_OBJECT_TABLES];
  map_weather_region_t *weather_regions;
  char *script;
};
static_assert(offsetof(map_info_t, version) == 0);
static_assert(offsetof(map_info_t, map_version) == 4);
static_assert(offsetof(map_info_t, editor_version) == 8);
static_assert(offsetof(map_info_t, game_version) == 12);
static_assert(offsetof(map_info_t, game_version) + 3 * sizeof(uint32_t) == 24);
static_assert(offsetof(map_info_t, name) == 32);
static_assert(offsetof(map_info_t, author) == 40);
static_assert(offsetof(map_info_t, description) == 48);
static_assert(offsetof(map_info_t, recommended_players) == 56);
static_assert(offsetof(map_info_t, camera_bounds) == 64);
static_assert(offsetof(map_info_t, camera_complements) == 96);
static_assert(offsetof(map_info_t, playable_width) == 112);
static_assert(offsetof(map_info_t, playable_height) == 116);
static_assert(offsetof(map_info_t, flags) == 120);
static_assert(offsetof(map_info_t, main_ground_type) == 124);
static_assert(offsetof(map_info_t, loading_screen_number) == 128);
static_assert(offsetof(map_info_t, loading_screen_model) == 136);
static_assert(offsetof(map_info_t, loading_text) == 144);
static_assert(offsetof(map_info_t, loading_title) == 152);
static_assert(offsetof(map_info_t, loading_subtitle) == 160);
static_assert(offsetof(map_info_t, prologue_screen_number) == 168);
static_assert(offsetof(map_info_t, game_data_set) == 172);
static_assert(offsetof(map_info_t, prologue_path) == 176);
static_assert(offsetof(map_info_t, prologue_text) == 184);
static_assert(offsetof(map_info_t, prologue_title) == 192);
static_assert(offsetof(map_info_t, prologue_subtitle) == 200);
static_assert(offsetof(map_info_t, fog_style) == 208);
static_assert(offsetof(map_info_t, fog_start_z) == 212);
static_assert(offsetof(map_info_t, fog_end_z) == 216);
static_assert(offsetof(map_info_t, fog_density) == 220);
static_assert(offsetof(map_info_t, fog_color) == 224);
static_assert(offsetof(map_info_t, global_weather) == 228);
static_assert(offsetof(map_info_t, sound_environment) == 232);
static_assert(offsetof(map_info_t, light_environment) == 240);
static_assert(offsetof(map_info_t, water_tint) == 241);
static_assert(offsetof(map_info_t, script_language) == 248);
static_assert(offsetof(map_info_t, supported_modes) == 252);
static_assert(offsetof(map_info_t, game_data_version) == 256);
static_assert(offsetof(map_info_t, camera_distance_default) == 260);
static_assert(offsetof(map_info_t, camera_distance_max) == 264);
static_assert(offsetof(map_info_t, camera_distance_min) == 268);
static_assert(offsetof(map_info_t, more_than_12_players) == 272);
static_assert(offsetof(map_info_t, signature_verified) == 273);
static_assert(offsetof(map_info_t, force_count) == 276);
static_assert(offsetof(map_info_t, upgrade_count) == 280);
static_assert(offsetof(map_info_t, technology_count) == 284);
static_assert(offsetof(map_info_t, random_unit_table_count) == 288);
static_assert(offsetof(map_info_t, random_item_table_count) == 292);
static_assert(offsetof(map_info_t, object_counts) == 296);
static_assert(offsetof(map_info_t, object_counts) + 13 * sizeof(uint32_t) == 348);
static_assert(offsetof(map_info_t, weather_region_count) == 352);
static_assert(offsetof(map_info_t, players) == 360);
static_assert(offsetof(map_info_t, forces) == 2152);
static_assert(offsetof(map_info_t, upgrades) == 2160);
static_assert(offsetof(map_info_t, technologies) == 2168);
static_assert(offsetof(map_info_t, random_unit_tables) == 2176);
static_assert(offsetof(map_info_t, random_item_tables) == 2184);
static_assert(offsetof(map_info_t, trigger_strings) == 2192);
static_assert(offsetof(map_info_t, object_tables) == 2200);
static_assert(offsetof(map_info_t, object_tables) + 13 * sizeof(void *) == 2304);
static_assert(offsetof(map_info_t, weather_regions) == 2312);
static_assert(offsetof(map_info_t, script) == 2320);
static_assert(sizeof(map_info_t) == 2328);

}  // extern "C"
