// Loading a map: its checksum, its archive as the file system's priority
// archive, and the readers run in their fixed order.
#include <zlib.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/map/cm.h"
#include "common/core/com.h"
#include "common/files/fs.h"
#include "common/mpq/mpq.h"

cm_world_t world;
char cm_loaded_map[256];
uint32_t cm_map_checksum;
static uint8_t *cm_w3_map_data;
static mpq_archive_t *cm_w3_map_archive;

const cm_reader_row_t cm_w3_readers[CM_READER_COUNT] = {
    {CM_ReadInfo, "info"},
    {CM_ReadPathMap, "pathing"},
    {CM_ReadHeightmap, "heightmap"},
    {CM_ReadDoodads, "doodads"},
    {CM_ReadUnitDoodads, "unit-doodads"},
    {CM_ReadWeather, "weather"},
    {CM_ReadUnits, "units"},
    {CM_ReadItems, "items"},
    {CM_ReadAbilities, "abilities"},
    {CM_ReadDestructables, "destructables"},
    {CM_ReadBuffs, "buffs"},
    {CM_ReadUpgrades, "upgrades"},
    {CM_ReadDoodadOverrides, "doodad-overrides"},
    {CM_ReadStrings, "strings"},
    {CM_ReadMapScript, "map-script"},
};
constexpr int HEIGHTMAP_READER = 2;

static std::atomic<uint32_t> cm_damage_count{0};

void CM_ReportDamage(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  cm_damage_count++;
}

uint32_t CM_DamageCount() { return cm_damage_count; }

uint32_t CM_Crc32(const uint8_t *data, uint32_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  return static_cast<uint32_t>(crc32(crc, data, size));
}

uint8_t *CM_ReadMember(mpq_archive_t *archive, const char *name, uint32_t limit, uint32_t *length, bool *refused) {
  *length = 0;
  if (refused) *refused = false;
  mpq_file_t *file = nullptr;
  if (!archive || !SFileOpenFileEx(archive, name, 0, &file)) return nullptr;
  uint32_t size = SFileGetFileSize(file, nullptr);
  // No map's member comes near its limit; a size beyond it is a damaged or
  // hostile block table, refused before anything is allocated for it.
  if (size > limit) {
    CM_ReportDamage("CM_ReadMember: %s claims %u bytes, more than a map member can hold (%u)\n", name, size, limit);
    SFileCloseFile(file);
    if (refused) *refused = true;
    return nullptr;
  }
  auto *data = static_cast<uint8_t *>(MemAlloc(static_cast<size_t>(size) + 1));
  if (!data) {
    SFileCloseFile(file);
    return nullptr;
  }
  uint32_t count = 0;
  if (size) SFileReadFile(file, data, size, &count, nullptr);
  SFileCloseFile(file);
  // A damaged member gives only the bytes that could be read; the readers
  // see where it ends instead of zeros.
  *length = count <= size ? count : size;
  if (*length < size) CM_ReportDamage("CM_ReadMember: %s is damaged; read %u of its %u bytes\n", name, *length, size);
  data[*length] = 0;
  return data;
}

void CM_W3ClearMapData() {
  FS_SetPriorityArchive(nullptr);
  if (cm_w3_map_archive) SFileCloseArchive(cm_w3_map_archive);
  cm_w3_map_archive = nullptr;
  FS_FreeFile(cm_w3_map_data);
  cm_w3_map_data = nullptr;
  CM_W3SetWaterHeight(0);
  for (int i = 0; i < MAP_OBJECT_TABLES; i++) CM_W3FreeUnitOverrides(world.info.object_counts[i], &world.info.object_tables[i]);
  CM_FreeMapInfo(&world.info);
  CM_FreePlacements(&world.placements);
  if (world.terrain) {
    CM_FreeTerrain(world.terrain);
    MemFree(world.terrain);
  }
  CM_SetupPathMap(0, 0, nullptr);
  memset(&world, 0, sizeof(world));
}

static void load_failed() {
  CM_W3ClearMapData();
  cm_loaded_map[0] = 0;
  cm_map_checksum = 0;
}

// The archive over the map's bytes and the readers; false when the map is
// refused. The bytes become the map state's.
static bool CM_LoadMapFormat(uint8_t *data, uint32_t length, cm_progress_t progress) {
  cm_w3_map_data = data;
  if (!SFileOpenArchiveFromMemory(cm_w3_map_data, length, 0, &cm_w3_map_archive)) {
    cm_w3_map_archive = nullptr;
    Com_Error(ERR_DATA, "CM_LoadMap: failed to open map archive %s\n", cm_loaded_map);
    return false;
  }
  FS_SetPriorityArchive(cm_w3_map_archive);
  for (int i = 0; i < CM_READER_COUNT; i++) {
    cm_w3_readers[i].read(cm_w3_map_archive);
    if (progress) progress();
    if (i == HEIGHTMAP_READER && (!world.terrain || !world.terrain->vertices)) return false;
  }
  return true;
}

void CM_LoadMap(const char *path, cm_progress_t progress) {
  cm_map_checksum = 0;
  snprintf(cm_loaded_map, sizeof(cm_loaded_map), "%s", path ? path : "");
  // The previous map's archive goes first: as the priority archive it would
  // otherwise answer the read of the new map's own bytes.
  CM_W3ClearMapData();
  uint32_t length = 0;
  auto *data = static_cast<uint8_t *>(path ? FS_ReadFile(path, &length) : nullptr);
  // One read serves the checksum and the archive, so the checksum is of
  // exactly the bytes that are loaded.
  if (!data || length == 0)
    fprintf(stderr, "CM_LoadMap: unable to read map bytes for checksum %s\n", cm_loaded_map);
  else
    cm_map_checksum = CM_Crc32(data, length);
  if (progress) progress();
  if (!data || length == 0) {
    FS_FreeFile(data);
    Com_Error(ERR_DATA, "CM_LoadMap: failed to read map %s\n", cm_loaded_map);
    load_failed();
    return;
  }
  if (!CM_LoadMapFormat(data, length, progress)) load_failed();
}

bool CM_IsMapLoaded(const char *path) { return path && world.terrain && strcmp(path, cm_loaded_map) == 0; }

uint32_t CM_GetMapChecksum() { return cm_map_checksum; }

cm_placement_t *CM_GetDoodads() { return world.placements; }
