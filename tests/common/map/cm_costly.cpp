#include "tests/common/map/cm_costly.h"

#include "common/map/cm_limits.h"
#include "common/mpq/mpq.h"
#include "support/test_support.h"
#include "tests/common/mpq/mpq_costly.h"
#include "tests/common/mpq/mpq_test_builder.h"
#include "tools/mapfiles/map_archive.h"
#include "tools/mapfiles/map_files.h"

namespace cm_costly {

namespace {

using gvn_map::Bytes;
using gvn_map::Id;
using mpq_test::Le32;

// The bytes of a one-record file past its header, and the header with the
// count patched in at `at`.
Member Split(const std::string &name, const std::string &file, size_t header, size_t at, uint32_t count,
             size_t suffix = 0) {
  Member m{name, file.substr(0, header), file.substr(header, file.size() - header - suffix), count,
           file.substr(file.size() - suffix)};
  m.prefix.replace(at, 4, Le32(count));
  return m;
}

}  // namespace

std::string WriteMap(const std::string &path, const std::vector<Member> &members, uint16_t sector_shift) {
  constexpr uint32_t E = MPQ_FILE_EXISTS, C = MPQ_FILE_COMPRESS;
  mpq_test::Builder b(64, sector_shift);
  b.prefix = gvn_map::MapHeader("Costly", 0, 1);
  bool info = false, terrain = false;
  for (const Member &m : members) {
    info = info || m.name == "war3map.w3i";
    terrain = terrain || m.name == "war3map.w3e";
    uint64_t size = m.prefix.size() + m.record.size() * m.count + m.suffix.size();
    std::string record = m.record.empty() ? std::string(1, '\0') : m.record;
    std::string stored = m.record.empty() ? mpq_costly::SectorMember(m.prefix + m.suffix, record, 0, "", b.SectorSize())
                                          : mpq_costly::SectorMember(m.prefix, record, m.count, m.suffix, b.SectorSize());
    b.Place(m.name, b.AddBlock(stored, uint32_t(size), E | C));
  }
  if (!info) {
    gvn_map::Info i;
    i.players = {gvn_map::Player{}};
    b.Add("war3map.w3i", gvn_map::WriteInfo(i), E | C, mpq_test::ZlibCodec());
  }
  if (!terrain) b.Add("war3map.w3e", gvn_map::WriteTerrain(gvn_map::Terrain{}), E | C, mpq_test::ZlibCodec());
  gvn_test::WriteFile(path, b.Build());
  return path;
}

Member TerrainDoodads(uint32_t count) {
  gvn_map::DoodadFile f;
  f.terrain = {gvn_map::TerrainDoodad{}};
  std::string file = gvn_map::WriteDoodads(f);
  return Split("war3map.doo", file, 24, 20, count);
}

Member Forces(uint32_t count) {
  gvn_map::Info info;
  info.forces = {gvn_map::Force{0, 1, ""}};
  info.write_tables = false;
  std::string file = gvn_map::WriteInfo(info);
  return Split("war3map.w3i", file, file.size() - 9, file.size() - 13, count);
}

Member Units(uint32_t count) {
  gvn_map::UnitFile f;
  f.units = {gvn_map::Unit{}};
  return Split("war3mapUnits.doo", gvn_map::WriteUnits(f), 16, 12, count);
}

Member Objects(uint32_t count) {
  std::string file = gvn_map::WriteObjects(2, false, {gvn_map::ObjectEntry{}}, {});
  return Split("war3map.w3u", file, 8, 4, count, 4);
}

uint32_t CountFilling(const Member &member, uint64_t bytes) {
  return uint32_t((bytes - member.prefix.size() - member.suffix.size()) / member.record.size());
}

std::string EverythingAtItsLimit(const std::string &dir) {
  std::vector<Member> members = {Forces(CM_MAX_FORCES)};

  // 4096 x 4096 pathing cells, 1024 x 1024 terrain vertices.
  Bytes wpm;
  wpm.raw("MP3W").u32(0).u32(4096).u32(4096);
  members.push_back({"war3map.wpm", wpm.data, std::string(1, '\0'), 4096u * 4096u, ""});
  Bytes w3e;
  w3e.raw("W3E!").u32(11).u8('L').u32(0).u32(1).id("Ldrt").u32(0).u32(1024).u32(1024).f32(-65536).f32(-65536);
  members.push_back({"war3map.w3e", w3e.data, std::string("\x00\x20\x00\x00\x00\x00\x02", 7), 1024u * 1024u, ""});

  // Every doodad the reader takes, then every terrain doodad.
  gvn_map::DoodadFile doodads;
  doodads.doodads = {gvn_map::Doodad{}};
  Bytes terrain;
  terrain.u32(0).u32(CM_MAX_TERRAIN_DOODADS);
  for (uint32_t i = 0; i < CM_MAX_TERRAIN_DOODADS; i++) terrain.id("ZPsh").u32(0).u32(i % 1024).u32(i / 1024 % 1024);
  std::string doo = gvn_map::WriteDoodads(doodads);
  Member d = Split("war3map.doo", doo.substr(0, doo.size() - 8), 16, 12, CM_MAX_DOODADS);
  d.suffix = terrain.data;
  members.push_back(d);

  // Every unit, with the inventories that use up the file's parts.
  gvn_map::UnitFile units;
  gvn_map::Unit unit;
  for (int32_t i = 0; i < int32_t(CM_MAX_PLACEMENT_PARTS / CM_MAX_UNITS); i++) unit.inventory.push_back({i, Id("ratc")});
  units.units = {unit};
  members.push_back(Split("war3mapUnits.doo", gvn_map::WriteUnits(units), 16, 12, CM_MAX_UNITS));

  // Seven object files of as many modifications, with texts, as they take.
  const char *objects[] = {"war3map.w3u", "war3map.w3t", "war3map.w3a", "war3map.w3b",
                           "war3map.w3d", "war3map.w3h", "war3map.w3q"};
  const bool levels[] = {false, false, true, false, true, false, true};
  for (int f = 0; f < 7; f++) {
    gvn_map::ObjectEntry entry;
    uint32_t per_object = CM_MAX_FILE_MODIFICATIONS / CM_MAX_OBJECTS;
    // An object is its two ids and a count, a modification its id, type,
    // level and column when the file has them, text with its NUL and end mark.
    uint32_t per_modification = ((CM_MAX_OBJECT_BYTES - 64) / CM_MAX_OBJECTS - 12) / per_object;
    uint32_t text = per_modification - 13 - (levels[f] ? 8 : 0);
    entry.variants = {
        std::vector<gvn_map::Modification>(per_object, gvn_map::Modification::Text("unam", std::string(text, 'n')))};
    std::string file = gvn_map::WriteObjects(2, levels[f], {entry}, {});
    members.push_back(Split(objects[f], file, 8, 4, CM_MAX_OBJECTS, 4));
  }

  Bytes region;
  region.f32(0).f32(0).f32(256).f32(256).u8(0).u32(0).id("RAlr").u8(0).u32(0xFFFFFFFF);
  members.push_back({"war3map.w3r", std::string("\x05\0\0\0", 4) + Le32(CM_MAX_WEATHER_REGIONS), region.data,
                     CM_MAX_WEATHER_REGIONS, ""});
  members.push_back({"war3map.wts", "", "STRING 1\n{\nx\n}\n", CM_MAX_TRIGGER_STRINGS, ""});
  members.push_back({"war3map.j", "", "a", CM_MAX_SCRIPT_BYTES, ""});
  return WriteMap(dir + "/Everything.w3x", members);
}

}  // namespace cm_costly
