// What a map's files may make the map readers hold. Maps come from other
// players (map transfer, downloads), and a member of a few kilobytes can
// decode to hundreds of megabytes of minimal records; every count and size a
// reader takes from a file is held against a limit here, far above what any
// map made by the editor or a map tool carries, so that whatever a map
// claims, loading it costs at most a few hundred megabytes and a fraction of
// a second. Past a limit the reader refuses with its own line, as for any
// other damage, and the file's failure rule applies.
#pragma once

#include <cstdint>

// Bytes of a member that a reader takes whole (the decoded size).
constexpr uint32_t CM_MAX_INFO_BYTES = 4u << 20;        // war3map.w3i (real ones: kilobytes)
constexpr uint32_t CM_MAX_PATH_CELLS = 16u << 20;       // war3map.wpm: 4 x 4 cells a terrain tile
constexpr uint32_t CM_MAX_PATH_BYTES = 16 + CM_MAX_PATH_CELLS;
constexpr uint32_t CM_MAX_TERRAIN_BYTES = 16u << 20;    // war3map.w3e: at most 8 MiB of vertices
constexpr uint32_t CM_MAX_PLACEMENT_BYTES = 16u << 20;  // war3map.doo, war3mapUnits.doo
constexpr uint32_t CM_MAX_REGION_BYTES = 4u << 20;      // war3map.w3r
constexpr uint32_t CM_MAX_OBJECT_BYTES = 16u << 20;     // each of the seven object files
constexpr uint32_t CM_MAX_STRINGS_BYTES = 16u << 20;    // war3map.wts
constexpr uint32_t CM_MAX_SCRIPT_BYTES = 32u << 20;     // war3map.j (what it may become once loaded:
                                                         // JASS_LOADED_LIMIT, see fs_limits.h)

// war3map.w3i.
constexpr uint32_t CM_MAX_INFO_PLAYERS = 256;            // player records (a map has 28 slots)
constexpr uint32_t CM_MAX_FORCES = 256;
constexpr uint32_t CM_MAX_UPGRADE_ENTRIES = 65536;
constexpr uint32_t CM_MAX_TECHNOLOGY_ENTRIES = 65536;
constexpr uint32_t CM_MAX_RANDOM_TABLES = 4096;          // unit tables, and item tables
constexpr uint32_t CM_MAX_RANDOM_POSITIONS = 256;        // of one unit table
constexpr uint32_t CM_MAX_RANDOM_LINES = 4096;           // of one unit table
constexpr uint32_t CM_MAX_RANDOM_ITEM_SETS = 4096;       // of one item table
constexpr uint32_t CM_MAX_RANDOM_ITEMS = 4096;           // of one item set

// war3map.doo and war3mapUnits.doo.
constexpr uint32_t CM_MAX_DOODADS = 1u << 18;
constexpr uint32_t CM_MAX_TERRAIN_DOODADS = 1u << 16;
constexpr uint32_t CM_MAX_UNITS = 1u << 16;
constexpr uint32_t CM_MAX_DROPPED_ITEM_SETS = 64;        // of one placement
constexpr uint32_t CM_MAX_DROPPED_ITEMS = 256;           // of one set
constexpr uint32_t CM_MAX_INVENTORY = 256;               // of one unit
constexpr uint32_t CM_MAX_UNIT_ABILITIES = 256;          // of one unit
constexpr uint32_t CM_MAX_RANDOM_CHOICES = 1024;         // of one unit
// Item sets, their items, inventories, abilities and random choices of all
// the placements of one file together.
constexpr uint32_t CM_MAX_PLACEMENT_PARTS = 1u << 20;

// The object files.
constexpr uint32_t CM_MAX_OBJECTS = 65536;               // of one set (changed base or new objects)
constexpr uint32_t CM_MAX_OBJECT_VARIANTS = 256;         // of one object (format 3)
constexpr uint32_t CM_MAX_OBJECT_MODIFICATIONS = 65535;  // of one object (the format's own limit)
constexpr uint32_t CM_MAX_FILE_MODIFICATIONS = 1u << 17; // of one file

// war3map.w3r and war3map.wts.
constexpr uint32_t CM_MAX_WEATHER_REGIONS = 65536;
constexpr uint32_t CM_MAX_TRIGGER_STRINGS = 65536;
