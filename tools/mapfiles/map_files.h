// Writers of the war3map files, for the tests, the demo data folder and the
// map-load benchmark. Each description below is written out byte for byte
// as the map readers expect it; fields a format version lacks are skipped.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gvn_map {

// A four-character id as the files store it.
inline uint32_t Id(const char *text) {
  uint32_t id = 0;
  for (int i = 0; i < 4 && text[i]; i++) id |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
  return id;
}

struct Bytes {
  std::string data;
  Bytes &u8(uint8_t v) {
    data.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes &u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  Bytes &u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes &i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  Bytes &f32(float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    return u32(bits);
  }
  Bytes &str(const std::string &text) {  // with its terminator
    data += text;
    return u8(0);
  }
  Bytes &raw(const std::string &bytes) {
    data += bytes;
    return *this;
  }
  Bytes &id(const char *text) { return u32(Id(text)); }
};

// war3map.w3i ------------------------------------------------------------

struct Player {
  uint32_t number = 0;
  int32_t type = 1, race = 1, fixed_start = 0;
  std::string name = "Player";
  float x = 0, y = 0;
  uint32_t ally_low = 0, ally_high = 0, enemy_low = 0, enemy_high = 0;
};

struct Force {
  uint32_t flags = 0, players = 0;
  std::string name = "Force";
};

struct Upgrade {
  uint32_t players, id, level, availability;
};

struct RandomUnitTable {
  int32_t number = 0;
  std::string name;
  std::vector<uint32_t> positions;
  struct Line {
    uint32_t chance;
    std::vector<uint32_t> ids;  // one per position
  };
  std::vector<Line> lines;
};

struct RandomItemTable {
  int32_t number = 0;
  std::string name;
  // Each set: {chance, item id} pairs.
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> sets;
};

struct Info {
  uint32_t version = 28, map_version = 1, editor_version = 6059;
  uint32_t game_version[4] = {1, 31, 1, 12164};
  std::string name = "Name", author = "Author", description = "Description", players_text = "Any";
  float camera_bounds[8] = {-1024, -1024, 1024, 1024, -1024, 1024, 1024, -1024};
  int32_t complements[4] = {1, 2, 3, 4};
  int32_t playable_width = 28, playable_height = 28;
  uint32_t flags = 0;
  char ground = 'L';
  int32_t loading_number = -1;
  std::string loading_model, loading_text = "Loading", loading_title = "Title", loading_subtitle = "Subtitle";
  int32_t game_data_set_or_prologue = 0;
  std::string prologue_path, prologue_text, prologue_title, prologue_subtitle;
  int32_t fog_style = 0;
  float fog_start = 3000, fog_end = 5000, fog_density = 0.5f;
  uint8_t fog_color[4] = {10, 20, 30, 255};
  uint32_t weather = 0;
  std::string sound_environment = "Default";
  char light = 'L';
  uint8_t water[4] = {255, 255, 255, 255};
  uint32_t script_language = 0, supported_modes = 1, game_data_version = 0;
  uint32_t camera_default = 0, camera_max = 0, camera_min = 0;
  std::vector<Player> players;
  std::vector<Force> forces;
  bool write_tables = true;  // false ends the file after the forces
  std::vector<Upgrade> upgrades;
  std::vector<std::pair<uint32_t, uint32_t>> technologies;  // {players, id}
  std::vector<RandomUnitTable> unit_tables;
  std::vector<RandomItemTable> item_tables;
};

inline std::string WriteInfo(const Info &m) {
  Bytes b;
  const uint32_t v = m.version;
  b.u32(v).u32(m.map_version).u32(m.editor_version);
  if (v > 27)
    for (uint32_t part : m.game_version) b.u32(part);
  b.str(m.name).str(m.author).str(m.description).str(m.players_text);
  for (float f : m.camera_bounds) b.f32(f);
  for (int32_t c : m.complements) b.i32(c);
  b.i32(m.playable_width).i32(m.playable_height).u32(m.flags).u8(static_cast<uint8_t>(m.ground));
  b.i32(m.loading_number);
  if (v > 24) b.str(m.loading_model);
  b.str(m.loading_text).str(m.loading_title).str(m.loading_subtitle);
  b.i32(m.game_data_set_or_prologue);
  if (v > 24) b.str(m.prologue_path);
  b.str(m.prologue_text).str(m.prologue_title).str(m.prologue_subtitle);
  if (v > 24) {
    b.i32(m.fog_style).f32(m.fog_start).f32(m.fog_end).f32(m.fog_density);
    for (uint8_t c : m.fog_color) b.u8(c);
    b.u32(m.weather).str(m.sound_environment).u8(static_cast<uint8_t>(m.light));
    for (uint8_t c : m.water) b.u8(c);
  }
  if (v > 27) b.u32(m.script_language);
  if (v > 30) b.u32(m.supported_modes).u32(m.game_data_version);
  if (v >= 32) b.u32(m.camera_default).u32(m.camera_max);
  if (v > 32) b.u32(m.camera_min);
  b.u32(static_cast<uint32_t>(m.players.size()));
  for (const Player &p : m.players) {
    b.u32(p.number).i32(p.type).i32(p.race).i32(p.fixed_start).str(p.name).f32(p.x).f32(p.y);
    b.u32(p.ally_low).u32(p.ally_high);
    if (v > 30) b.u32(p.enemy_low).u32(p.enemy_high);
  }
  b.u32(static_cast<uint32_t>(m.forces.size()));
  for (const Force &f : m.forces) b.u32(f.flags).u32(f.players).str(f.name);
  if (!m.write_tables) return b.data;
  b.u32(static_cast<uint32_t>(m.upgrades.size()));
  for (const Upgrade &u : m.upgrades) b.u32(u.players).u32(u.id).u32(u.level).u32(u.availability);
  b.u32(static_cast<uint32_t>(m.technologies.size()));
  for (auto &t : m.technologies) b.u32(t.first).u32(t.second);
  b.u32(static_cast<uint32_t>(m.unit_tables.size()));
  for (const RandomUnitTable &t : m.unit_tables) {
    b.i32(t.number).str(t.name).u32(static_cast<uint32_t>(t.positions.size()));
    for (uint32_t p : t.positions) b.u32(p);
    b.u32(static_cast<uint32_t>(t.lines.size()));
    for (auto &line : t.lines) {
      b.u32(line.chance);
      for (uint32_t id : line.ids) b.u32(id);
    }
  }
  if (v > 24) {
    b.u32(static_cast<uint32_t>(m.item_tables.size()));
    for (const RandomItemTable &t : m.item_tables) {
      b.i32(t.number).str(t.name).u32(static_cast<uint32_t>(t.sets.size()));
      for (auto &set : t.sets) {
        b.u32(static_cast<uint32_t>(set.size()));
        for (auto &pair : set) b.u32(pair.first).u32(pair.second);
      }
    }
  }
  return b.data;
}

// war3map.w3e ------------------------------------------------------------

struct Vertex {
  uint16_t height = 8192, water_level = 8192 - 128;
  bool edge = false, ramp = false, blight = false, water = false, boundary = false;
  uint8_t texture = 0, variation = 0, cliff_variation = 0, layer = 2, cliff_texture = 0;
};

struct Terrain {
  uint32_t version = 11;
  char tileset = 'L';
  uint32_t custom = 0;
  std::vector<uint32_t> ground = {Id("Ldrt"), Id("Lgrs")};
  std::vector<uint32_t> cliff = {Id("CLdi")};
  uint32_t width = 3, height = 3;
  float offset_x = -128, offset_y = -128;
  std::vector<Vertex> vertices;  // width * height; missing ones are default
};

inline std::string WriteTerrain(const Terrain &t) {
  Bytes b;
  b.raw("W3E!").u32(t.version).u8(static_cast<uint8_t>(t.tileset)).u32(t.custom);
  b.u32(static_cast<uint32_t>(t.ground.size()));
  for (uint32_t id : t.ground) b.u32(id);
  b.u32(static_cast<uint32_t>(t.cliff.size()));
  for (uint32_t id : t.cliff) b.u32(id);
  b.u32(t.width).u32(t.height).f32(t.offset_x).f32(t.offset_y);
  const size_t count = static_cast<size_t>(t.width) * t.height;
  b.data.reserve(b.data.size() + count * 8);
  const Vertex plain;
  for (size_t i = 0; i < count; i++) {
    const Vertex &v = i < t.vertices.size() ? t.vertices[i] : plain;
    b.u16(v.height).u16(static_cast<uint16_t>((v.water_level & 0x3FFF) | (v.edge ? 0x4000 : 0)));
    if (t.version == 11) {
      b.u8(static_cast<uint8_t>((v.texture & 0x0F) | (v.ramp ? 0x10 : 0) | (v.blight ? 0x20 : 0) |
                                (v.water ? 0x40 : 0) | (v.boundary ? 0x80 : 0)));
      b.u8(static_cast<uint8_t>((v.variation & 0x1F) | v.cliff_variation << 5));
    } else {
      b.u16(static_cast<uint16_t>((v.texture & 0x3F) | (v.ramp ? 0x40 : 0) | (v.blight ? 0x80 : 0) |
                                  (v.water ? 0x100 : 0) | (v.boundary ? 0x200 : 0)));
      b.u8(static_cast<uint8_t>(v.variation << 3 | (v.cliff_variation & 0x07)));
    }
    b.u8(static_cast<uint8_t>((v.layer & 0x0F) | v.cliff_texture << 4));
  }
  return b.data;
}

// war3map.wpm ------------------------------------------------------------

inline std::string WritePathMap(uint32_t width, uint32_t height, const std::string &cells) {
  Bytes b;
  b.raw("MP3W").u32(0).u32(width).u32(height).raw(cells);
  return b.data;
}

// war3map.doo and war3mapUnits.doo ---------------------------------------

struct ItemSets {
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> sets;  // {item id, chance}
  void Write(Bytes &b) const {
    b.u32(static_cast<uint32_t>(sets.size()));
    for (auto &set : sets) {
      b.u32(static_cast<uint32_t>(set.size()));
      for (auto &item : set) b.u32(item.first).u32(item.second);
    }
  }
};

struct Doodad {
  uint32_t type = Id("LTlt"), variation = 0;
  float x = 0, y = 0, z = 0, angle = 0, sx = 1, sy = 1, sz = 1;
  uint32_t skin = 0, extra13 = 0;
  uint8_t flags = 2, life = 100;
  int32_t item_table = -1;
  ItemSets items;
  uint32_t editor_id = 0;
  bool empty_slot = false;  // version 13: a slot with type id 0
};

struct TerrainDoodad {
  uint32_t type = Id("ZPsh"), column = 0, row = 0;
};

struct DoodadFile {
  uint32_t version = 8, subversion = 11;
  bool skin = false;  // write a skin id (what the reader expects for this map)
  std::vector<Doodad> doodads;
  bool write_terrain_part = true;
  std::vector<TerrainDoodad> terrain;
};

inline std::string WriteDoodads(const DoodadFile &f) {
  Bytes b;
  uint32_t count = 0;
  for (const Doodad &d : f.doodads) count += d.empty_slot ? 0 : 1;
  b.raw("W3do").u32(f.version).u32(f.subversion).u32(count);
  for (const Doodad &d : f.doodads) {
    if (d.empty_slot) {
      b.u32(0).raw(std::string(32, '\x5a'));
      continue;
    }
    b.u32(d.type).u32(d.variation).f32(d.x).f32(d.y).f32(d.z).f32(d.angle).f32(d.sx).f32(d.sy).f32(d.sz);
    if (f.skin) b.u32(d.skin);
    if (f.version == 13) b.u32(d.extra13);
    b.u8(d.flags).u8(d.life);
    if (f.version > 7) {
      b.i32(d.item_table);
      d.items.Write(b);
    }
    b.u32(d.editor_id);
    if (f.version == 13) b.raw(std::string(16, '\0'));
  }
  if (f.write_terrain_part) {
    b.u32(0).u32(static_cast<uint32_t>(f.terrain.size()));
    for (const TerrainDoodad &t : f.terrain) b.u32(t.type).u32(0).u32(t.column).u32(t.row);
  }
  return b.data;
}

struct Unit {
  uint32_t type = Id("hfoo"), variation = 0;
  float x = 0, y = 0, z = 0, angle = 0, sx = 1, sy = 1, sz = 1;
  uint32_t skin = 0;
  uint8_t flags = 2;
  uint32_t owner = 0;
  uint8_t reserved[2] = {0, 0};
  int32_t hit_points = -1, mana = -1, item_table = -1;
  ItemSets items;
  int32_t gold = 12500;
  float acquisition = -1;
  int32_t hero_level = 1, strength = 0, agility = 0, intelligence = 0;
  std::vector<std::pair<int32_t, uint32_t>> inventory;  // {slot, item id}
  struct Ability {
    uint32_t id, autocast, level;
  };
  std::vector<Ability> abilities;
  uint32_t random_kind = 0, random_data = 0xFFFFFF01, random_group = 0, random_position = 0;
  std::vector<std::pair<uint32_t, uint32_t>> random_choices;  // {unit id, chance}
  int32_t color = -1, waygate = -1;
  uint32_t editor_id = 0;
};

struct UnitFile {
  uint32_t version = 8, subversion = 11;
  bool skin = false;
  std::vector<Unit> units;
};

inline std::string WriteUnits(const UnitFile &f) {
  Bytes b;
  b.raw("W3do").u32(f.version).u32(f.subversion).u32(static_cast<uint32_t>(f.units.size()));
  for (const Unit &u : f.units) {
    b.u32(u.type).u32(u.variation).f32(u.x).f32(u.y).f32(u.z).f32(u.angle).f32(u.sx).f32(u.sy).f32(u.sz);
    if (f.skin) b.u32(u.skin);
    b.u8(u.flags).u32(u.owner).u8(u.reserved[0]).u8(u.reserved[1]).i32(u.hit_points).i32(u.mana);
    if (f.subversion > 10) b.i32(u.item_table);
    u.items.Write(b);
    b.i32(u.gold).f32(u.acquisition).i32(u.hero_level);
    if (f.subversion > 10) b.i32(u.strength).i32(u.agility).i32(u.intelligence);
    b.u32(static_cast<uint32_t>(u.inventory.size()));
    for (auto &item : u.inventory) b.i32(item.first).u32(item.second);
    b.u32(static_cast<uint32_t>(u.abilities.size()));
    for (auto &a : u.abilities) b.u32(a.id).u32(a.autocast).u32(a.level);
    b.u32(u.random_kind);
    if (u.random_kind == 0) b.u32(u.random_data);
    if (u.random_kind == 1) b.u32(u.random_group).u32(u.random_position);
    if (u.random_kind == 2) {
      b.u32(static_cast<uint32_t>(u.random_choices.size()));
      for (auto &c : u.random_choices) b.u32(c.first).u32(c.second);
    }
    b.i32(u.color).i32(u.waygate).u32(u.editor_id);
  }
  return b.data;
}

// war3map.w3r ------------------------------------------------------------

struct Region {
  float rect[4] = {0, 0, 256, 256};
  std::string name = "Region";
  uint32_t index = 0, weather = 0;
  std::string sound;
  uint8_t color[4] = {255, 255, 255, 255};
};

inline std::string WriteRegions(const std::vector<Region> &regions, uint32_t version = 5) {
  Bytes b;
  b.u32(version).u32(static_cast<uint32_t>(regions.size()));
  for (const Region &r : regions) {
    for (float f : r.rect) b.f32(f);
    b.str(r.name).u32(r.index).u32(r.weather).str(r.sound);
    for (uint8_t c : r.color) b.u8(c);
  }
  return b.data;
}

// Object data (w3u, w3t, w3a, w3b, w3d, w3h, w3q) -------------------------

struct Modification {
  uint32_t id = Id("unam"), type = 3, level = 0, column = 0;
  std::string value;  // 4 bytes, 1 byte, or the text of a string (its NUL is added)
  static Modification Int(const char *id, int32_t v) {
    Bytes b;
    b.i32(v);
    return {Id(id), 0, 0, 0, b.data};
  }
  static Modification Real(const char *id, float v) {
    Bytes b;
    b.f32(v);
    return {Id(id), 1, 0, 0, b.data};
  }
  static Modification Text(const char *id, const std::string &v) { return {Id(id), 3, 0, 0, v}; }
};

struct ObjectEntry {
  uint32_t base = Id("hfoo"), id = 0;
  // Version 3 writes one variant per list with its flag; earlier versions
  // write the first list only.
  std::vector<std::vector<Modification>> variants = {{}};
  std::vector<uint32_t> flags;
};

inline std::string WriteObjects(uint32_t version, bool levels, const std::vector<ObjectEntry> &base,
                                const std::vector<ObjectEntry> &added) {
  Bytes b;
  b.u32(version);
  for (const auto *set : {&base, &added}) {
    b.u32(static_cast<uint32_t>(set->size()));
    for (const ObjectEntry &o : *set) {
      b.u32(o.base).u32(o.id);
      size_t variants = version == 3 ? o.variants.size() : 1;
      if (version == 3) b.u32(static_cast<uint32_t>(variants));
      for (size_t v = 0; v < variants; v++) {
        if (version == 3) b.u32(v < o.flags.size() ? o.flags[v] : 0);
        const auto &mods = o.variants[v];
        b.u32(static_cast<uint32_t>(mods.size()));
        for (const Modification &m : mods) {
          b.u32(m.id).u32(m.type);
          if (levels) b.u32(m.level).u32(m.column);
          if (m.type == 3 || m.type >= 6)
            b.str(m.value);
          else
            b.raw(m.value);
          b.u32(0);
        }
      }
    }
  }
  return b.data;
}

// war3map.wts ------------------------------------------------------------

inline std::string WriteStrings(const std::vector<std::pair<int, std::string>> &strings) {
  std::string text = "\xEF\xBB\xBF";
  for (auto &s : strings) text += "STRING " + std::to_string(s.first) + "\r\n{\r\n" + s.second + "\r\n}\r\n\r\n";
  return text;
}

}  // namespace gvn_map
