// The loaded map: terrain, placements, pathing, the map-info record, and
// the readers and queries over them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/api/map_info.h"

#include "common/mpq/mpq.h"

// One terrain vertex as decoded from war3map.w3e.
struct __attribute__((packed)) cm_vertex_t {
  uint16_t ground_height;
  uint16_t water_level;  // 14 bits
  uint8_t map_edge;
  uint8_t ground_texture;
  uint8_t ramp;
  uint8_t blight;
  uint8_t water;
  uint8_t boundary;
  uint8_t texture_variation;
  uint8_t cliff_variation;
  uint8_t layer_height;  // 4 bits
  uint8_t cliff_texture;  // 4 bits
};
static_assert(sizeof(cm_vertex_t) == 14);

constexpr uint32_t CM_MAX_TILESETS = 256;
constexpr uint32_t CM_MIN_TERRAIN_SIZE = 2;
constexpr uint32_t CM_MAX_TERRAIN_SIZE = 2049;
constexpr uint32_t CM_MAX_TERRAIN_VERTICES = 0x100000;
constexpr float CM_CELL_SIZE = 128.0f;

struct cm_terrain_t {
  char magic[4];
  uint32_t version;  // 11 or 12
  char main_tileset;
  uint32_t custom_tilesets;
  uint32_t ground_tileset_count;
  uint32_t *ground_tilesets;
  uint32_t cliff_tileset_count;
  uint32_t *cliff_tilesets;
  float offset_x;  // world position of vertex 0
  float offset_y;
  uint32_t width;  // in vertices
  uint32_t height;
  cm_vertex_t *vertices;  // row by row, x fastest
};

struct cm_item_drop_t {
  uint32_t item_id;
  uint32_t chance;
};

struct cm_item_set_t {
  uint32_t item_count;
  cm_item_drop_t *items;
};

struct cm_inventory_item_t {
  int32_t slot;
  uint32_t item_id;
};

struct cm_unit_ability_t {
  uint32_t id;
  uint32_t autocast;
  uint32_t level;
};

struct cm_random_choice_t {
  uint32_t unit_id;
  uint32_t chance;
};

// A doodad or a unit placed on the map.
struct cm_placement_t {
  uint32_t type_id;
  uint32_t variation;
  float x, y, z;
  float angle;
  float scale_x, scale_y, scale_z;
  uint8_t terrain_doodad;  // from the terrain part of war3map.doo
  uint8_t flags;
  uint32_t owner;
  uint8_t life;
  uint8_t reserved[2];
  int32_t hit_points;
  int32_t mana;
  int32_t item_table;
  uint32_t item_set_count;
  cm_item_set_t *item_sets;
  int32_t gold;
  float acquisition_range;
  int32_t hero_level;
  int32_t hero_strength;
  int32_t hero_agility;
  int32_t hero_intelligence;
  uint32_t inventory_count;
  cm_inventory_item_t *inventory;
  uint32_t ability_count;
  cm_unit_ability_t *abilities;
  uint32_t random_kind;
  uint32_t random_data;  // kind 0: the four bytes as read
  uint32_t random_group;  // kind 1
  uint32_t random_position;
  uint32_t random_choice_count;  // kind 2
  cm_random_choice_t *random_choices;
  int32_t custom_color;  // a version-13 doodad keeps its extra value here
  int32_t waygate;
  uint32_t editor_id;
  cm_placement_t *next;
};

struct cm_world_t {
  cm_terrain_t *terrain;
  map_info_t info;
  cm_placement_t *placements;  // the one read last first
  // How many of the placements each reader added; the units were read last,
  // so they lead the list, then the terrain doodads, then the doodads.
  uint32_t doodad_count;
  uint32_t terrain_doodad_count;
  uint32_t unit_count;
};

struct cm_path_map_t {
  uint32_t width;
  uint32_t height;
  uint8_t *bytes;  // width * height flag bytes, row by row
};

extern cm_world_t world;
extern cm_path_map_t cl_path;
extern char cm_loaded_map[256];
extern uint32_t cm_map_checksum;

// Reading over bytes. Each reader of a map file has a core over the
// member's bytes (used by the archive readers, the tests and the fuzz
// targets); `data` need not be terminated.

// Fills `info` from war3map.w3i bytes; with `header_only` it stops after the
// forces. Strings and arrays the record already holds are freed first.
void CM_ParseInfo(const uint8_t *data, uint32_t size, map_info_t *info, bool header_only);

enum cm_levels_t { CM_LEVELS_NONE, CM_LEVELS_ALWAYS, CM_LEVELS_FROM_V2 };
// One object-data file into two tables (changed base objects, new objects);
// false when the file is malformed, leaving both empty.
bool CM_ParseObjectData(const uint8_t *data, uint32_t size, const char *member, cm_levels_t levels,
                        uint32_t counts[2], map_object_t *tables[2]);
void CM_W3FreeUnitOverrides(uint32_t count, map_object_t **table);
void CM_ClearObjectOverrides(uint32_t *count, map_object_t **table);

// Trigger strings from text whose byte-order mark is already removed; the
// text ends at its first NUL. Nodes are pushed on `info`'s list.
void CM_ParseStrings(const char *text, map_info_t *info);
const char *CM_TriggerString(const map_info_t *info, int32_t number);
// A map text as a player reads it: a "TRIGSTR_" and a number becomes the
// record's trigger string of that number (when it has one); any other
// text, and a null, stand as they are.
const char *CM_InfoText(const map_info_t *info, const char *text);

enum cm_terrain_result_t { CM_TERRAIN_OK, CM_TERRAIN_BAD_HEADER, CM_TERRAIN_BAD_VERTICES };
// Fills a zeroed terrain record; on a bad vertex block the header stays
// and there are no vertices.
cm_terrain_result_t CM_ParseTerrain(const uint8_t *data, uint32_t size, cm_terrain_t *terrain);
void CM_FreeTerrain(cm_terrain_t *terrain);

// war3map.wpm into `path` (emptied first); false when the member is damaged.
bool CM_ParsePathMap(const uint8_t *data, uint32_t size, cm_path_map_t *path);

// What the placement readers need to know about the rest of the map.
struct cm_placement_context_t {
  const map_info_t *info;
  const cm_terrain_t *terrain;  // null when none is loaded
};
struct cm_placement_counts_t {
  uint32_t doodads;
  uint32_t terrain_doodads;
  uint32_t units;
};
void CM_ParseDoodads(const uint8_t *data, uint32_t size, const cm_placement_context_t &context,
                     cm_placement_t **list, cm_placement_counts_t *counts);
void CM_ParseUnits(const uint8_t *data, uint32_t size, const cm_placement_context_t &context,
                   cm_placement_t **list, cm_placement_counts_t *counts);
void CM_FreePlacement(cm_placement_t *placement);
void CM_FreePlacements(cm_placement_t **list);

// war3map.w3r into the record's weather regions (freed first).
void CM_ParseWeather(const uint8_t *data, uint32_t size, map_info_t *info);

// Map info.
bool CM_ReadInfoInto(mpq_archive_t *archive, map_info_t *info, int header_only);
bool CM_ReadInfo(mpq_archive_t *archive);
void CM_FreeMapInfo(map_info_t *info);
void CM_ReleaseModel();
map_info_t *CM_GetMapInfo();
int CM_GetLocalPlayerNumber();
bool CM_ReadMapInfo(const char *path, map_info_t *info);

// Object data, strings and script.
bool CM_ReadObjectData(mpq_archive_t *archive, const char *member, cm_levels_t levels, uint32_t counts[2],
                       map_object_t *tables[2]);
bool CM_ReadUnits(mpq_archive_t *archive);
bool CM_ReadItems(mpq_archive_t *archive);
bool CM_ReadAbilities(mpq_archive_t *archive);
bool CM_ReadDestructables(mpq_archive_t *archive);
bool CM_ReadDoodadOverrides(mpq_archive_t *archive);
bool CM_ReadBuffs(mpq_archive_t *archive);
bool CM_ReadUpgrades(mpq_archive_t *archive);
bool CM_ReadStringsInto(mpq_archive_t *archive, map_info_t *info);
bool CM_ReadStrings(mpq_archive_t *archive);
bool CM_ReadMapScript(mpq_archive_t *archive);

// Terrain, placements, regions and pathing.
bool CM_ReadHeightmap(mpq_archive_t *archive);
bool CM_ReadPathMap(mpq_archive_t *archive);
bool CM_ReadDoodads(mpq_archive_t *archive);
bool CM_ReadUnitDoodads(mpq_archive_t *archive);
bool CM_ReadWeather(mpq_archive_t *archive);
void CM_SetupPathMap(uint32_t width, uint32_t height, const uint8_t *bytes);

// Damage a reader meets in a map's files: printed on standard error and
// counted, so that a caller can tell a map read whole from one read only as
// far as it was whole.
void CM_ReportDamage(const char *format, ...) __attribute__((format(printf, 1, 2)));
uint32_t CM_DamageCount();

// A whole member of an archive in a MemAlloc buffer with a NUL after the
// data; null when the member is missing, or (with a line saying so, and
// `refused` set when given) larger than `limit` (cm_limits.h).
uint8_t *CM_ReadMember(mpq_archive_t *archive, const char *name, uint32_t limit, uint32_t *length,
                       bool *refused = nullptr);

// Map load.
typedef void (*cm_progress_t)(void);
struct cm_reader_row_t {
  bool (*read)(mpq_archive_t *archive);
  const char *label;
};
constexpr int CM_READER_COUNT = 15;
extern const cm_reader_row_t cm_w3_readers[CM_READER_COUNT];
void CM_LoadMap(const char *path, cm_progress_t progress);
bool CM_IsMapLoaded(const char *path);
uint32_t CM_GetMapChecksum();
cm_placement_t *CM_GetDoodads();
void CM_W3ClearMapData();
uint32_t CM_Crc32(const uint8_t *data, uint32_t size);

// Queries.
struct cm_point_t {
  float x, y;
};
struct cm_bounds_t {
  float min_x, min_y, max_x, max_y;
};
struct cm_zoom_policy_t {
  float minimum, standard, maximum;  // standard: the default distance
};
constexpr float CM_ZOOM_MIN = 1250.0f;
constexpr float CM_ZOOM_MAX = 3000.0f;
constexpr uint32_t MAP_FLAG_CAMERA_DEFAULT = 0x100000;
constexpr uint32_t MAP_FLAG_CAMERA_MAX = 0x200000;
constexpr uint32_t MAP_FLAG_CAMERA_MIN = 0x400000;

float CM_GetWar3MapVertexHeight(const cm_vertex_t &vertex);
float CM_GetWar3MapVertexWaterHeight(const cm_vertex_t &vertex);
float CM_W3SampleHeight(float (*vertex_function)(const cm_vertex_t &), float x, float y, float without_terrain);
float CM_GetHeightAtPoint(float x, float y);
float CM_GetWaterHeightAtPoint(float x, float y);
bool CM_GetPathingFlagsAt(const cm_point_t *point, uint8_t *flags);
cm_point_t CM_GetNormalizedMapPosition(float x, float y);
cm_point_t CM_GetDenormalizedMapPosition(float u, float v);
cm_bounds_t CM_GetWorldBounds();
int CM_GetCliffLevelAtPoint(float x, float y);
float CM_GetCameraHeightOffset();
cm_zoom_policy_t W3_CameraZoomPolicy(float requested_default, float requested_max);
void CM_W3SetWaterHeight(float value);
float CM_W3WaterHeight();
