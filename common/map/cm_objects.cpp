// The seven object-data files: the changes a map makes to the game's unit,
// item, ability, destructable, doodad, buff and upgrade types. A file is
// taken whole or not at all: every count is held against the bytes left, so
// a damaged file is refused instead of over-read.
#include <cstdio>
#include <cstring>

#include "common/map/cm.h"
#include "common/map/cm_bytes.h"
#include "common/map/cm_limits.h"
#include "common/core/com.h"
#include "common/files/fs.h"

void CM_W3FreeUnitOverrides(uint32_t count, map_object_t **table) {
  if (!table || !*table) return;
  for (uint32_t i = 0; i < count; i++) {
    map_object_t &object = (*table)[i];
    for (uint32_t m = 0; object.modifications && m < object.modification_count; m++)
      MemFree(object.modifications[m].value);
    MemFree(object.modifications);
  }
  MemFree(*table);
  *table = nullptr;
}

void CM_ClearObjectOverrides(uint32_t *count, map_object_t **table) {
  CM_W3FreeUnitOverrides(*count, table);
  *count = 0;
}

// Stored size of a value of the given type: 4, 1, or 0 for a string; -1
// for a type that does not exist.
static int value_size(uint32_t type) {
  if (type <= 2) return 4;
  if (type == 4 || type == 5) return 1;
  if (type == 3 || (type >= 6 && type <= 21)) return 0;
  return -1;
}

namespace {

struct object_reader_t {
  cm_bytes_t r;
  const char *member;
  uint32_t version = 0;
  bool levels = false;
  uint32_t modifications = 0;  // of the whole file so far

  // A count past what any map holds fails the file, saying which.
  bool Within(const char *what, uint32_t count, uint32_t limit) {
    if (count <= limit) return true;
    CM_ReportDamage("CM_ReadObjectData: %s %s count %u is more than a map holds (%u)\n", member, what, count, limit);
    return false;
  }

  bool Modification(map_modification_t &mod);
  bool Object(map_object_t &object);
};

bool object_reader_t::Modification(map_modification_t &mod) {
  if (!r.U32(&mod.id) || !r.U32(&mod.type)) return false;
  if (levels && !(r.U32(&mod.level) && r.U32(&mod.column))) return false;
  int size = value_size(mod.type);
  if (size < 0) return false;
  uint32_t length = size ? static_cast<uint32_t>(size) : r.StringLength();
  // A string must end inside the member.
  if (length > r.Left()) return false;
  mod.value = static_cast<uint8_t *>(MemAlloc(length));
  if (!mod.value || !r.Bytes(mod.value, length)) return false;
  if (size == 0 && mod.value[length - 1] != 0) return false;
  uint32_t end_marker;
  return r.U32(&end_marker);
}

bool object_reader_t::Object(map_object_t &object) {
  if (!r.U32(&object.base_id) || !r.U32(&object.new_id)) return false;
  uint32_t variants = 1;
  if (version == 3) {
    if (!r.U32(&variants) || !r.Holds(variants, 8) || !Within("variant", variants, CM_MAX_OBJECT_VARIANTS)) return false;
  }
  uint32_t total = 0;
  for (uint32_t v = 0; v < variants; v++) {
    if (version == 3) {
      uint32_t flag = 0;
      if (!r.U32(&flag)) return false;
      if (flag) {
        uint32_t id = object.new_id ? object.new_id : object.base_id;
        fprintf(stderr, "CM_ReadObjectData: %.4s set %u has flag 0x%x; applying its modifications\n",
                reinterpret_cast<const char *>(&id), v, flag);
      }
    }
    uint32_t count = 0;
    if (!r.U32(&count)) return false;
    if (r.AtEnd()) {
      if (count) return false;
      continue;
    }
    if (!r.Holds(count, levels ? 21 : 13) || count > CM_MAX_OBJECT_MODIFICATIONS - total) return false;
    if (!Within("modification", modifications + count, CM_MAX_FILE_MODIFICATIONS)) return false;
    modifications += count;
    if (count == 0) continue;
    // The modifications of every variant go into the object's one array.
    auto *grown = static_cast<map_modification_t *>(MemAlloc((total + count) * sizeof(map_modification_t)));
    if (!grown) return false;
    if (total) memcpy(grown, object.modifications, total * sizeof(map_modification_t));
    MemFree(object.modifications);
    object.modifications = grown;
    for (uint32_t m = 0; m < count; m++) {
      // Counted before it is read, so a value allocated for a failing
      // modification is freed with the rest.
      object.modification_count = static_cast<uint16_t>(++total);
      if (!Modification(object.modifications[total - 1])) return false;
    }
  }
  return true;
}

}  // namespace

// One set of objects (changed base objects or new objects).
static bool CM_ReadObjectOverrides(object_reader_t &reader, uint32_t *count, map_object_t **table) {
  cm_bytes_t &r = reader.r;
  uint32_t objects = 0;
  if (!r.U32(&objects)) return false;
  if (!r.Holds(objects, 12) || !reader.Within("object", objects, CM_MAX_OBJECTS)) return false;
  if (objects == 0) return true;
  *table = static_cast<map_object_t *>(MemAlloc(static_cast<size_t>(objects) * sizeof(map_object_t)));
  if (!*table) return false;
  for (uint32_t i = 0; i < objects; i++) {
    *count = i + 1;
    if (!reader.Object((*table)[i])) return false;
  }
  return true;
}

bool CM_ParseObjectData(const uint8_t *data, uint32_t size, const char *member, cm_levels_t levels,
                        uint32_t counts[2], map_object_t *tables[2]) {
  for (int set = 0; set < 2; set++) CM_ClearObjectOverrides(&counts[set], &tables[set]);
  object_reader_t reader{cm_bytes_t(data, size), member};
  if (!reader.r.U32(&reader.version) || reader.version < 1 || reader.version > 3) {
    CM_ReportDamage("CM_ReadObjectData: invalid or unsupported %s version\n", member);
    return false;
  }
  reader.levels = levels == CM_LEVELS_ALWAYS || (levels == CM_LEVELS_FROM_V2 && reader.version > 1);
  if (CM_ReadObjectOverrides(reader, &counts[0], &tables[0]) && CM_ReadObjectOverrides(reader, &counts[1], &tables[1]))
    return true;
  CM_ReportDamage("CM_ReadObjectData: malformed %s object overrides\n", member);
  for (int set = 0; set < 2; set++) CM_ClearObjectOverrides(&counts[set], &tables[set]);
  return false;
}

bool CM_ReadObjectData(mpq_archive_t *archive, const char *member, cm_levels_t levels, uint32_t counts[2],
                       map_object_t *tables[2]) {
  for (int set = 0; set < 2; set++) CM_ClearObjectOverrides(&counts[set], &tables[set]);
  uint32_t length = 0;
  uint8_t *data = CM_ReadMember(archive, member, CM_MAX_OBJECT_BYTES, &length);
  if (!data) return false;
  bool ok = CM_ParseObjectData(data, length, member, levels, counts, tables);
  FS_FreeFile(data);
  return ok;
}

// Each file fills its pair of counts and tables: changed base objects, then
// new objects.
static bool read_object_file(mpq_archive_t *archive, const char *member, cm_levels_t levels, int pair) {
  return CM_ReadObjectData(archive, member, levels, &world.info.object_counts[2 * pair],
                           &world.info.object_tables[2 * pair]);
}

bool CM_ReadUnits(mpq_archive_t *a) { return read_object_file(a, "war3map.w3u", CM_LEVELS_NONE, 0); }
bool CM_ReadItems(mpq_archive_t *a) { return read_object_file(a, "war3map.w3t", CM_LEVELS_NONE, 1); }
bool CM_ReadAbilities(mpq_archive_t *a) { return read_object_file(a, "war3map.w3a", CM_LEVELS_ALWAYS, 2); }
bool CM_ReadDestructables(mpq_archive_t *a) { return read_object_file(a, "war3map.w3b", CM_LEVELS_NONE, 3); }
bool CM_ReadDoodadOverrides(mpq_archive_t *a) { return read_object_file(a, "war3map.w3d", CM_LEVELS_FROM_V2, 4); }
bool CM_ReadBuffs(mpq_archive_t *a) { return read_object_file(a, "war3map.w3h", CM_LEVELS_NONE, 5); }
bool CM_ReadUpgrades(mpq_archive_t *a) { return read_object_file(a, "war3map.w3q", CM_LEVELS_ALWAYS, 6); }
