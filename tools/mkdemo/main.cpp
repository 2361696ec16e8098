// mkdemo: writes a small data folder the engine accepts, with our own
// archive writer and our own content:
//
//   FOLDER/War3.mpq         the scripts the demo map's script builds on, its
//                           sounds (WAV of several kinds), their kits, a
//                           short piece of music (MP3 when FFmpeg has an MP3
//                           encoder, and always as WAV) and the art of the
//                           stand-in game's HUD
//   FOLDER/Maps/Demo.w3x    a small, complete two-player map
//
// Usage: mkdemo FOLDER
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/mapfiles/map_archive.h"
#include "tools/mapfiles/map_files.h"
#include "tools/mediafiles/media_files.h"
#include "tools/mkdemo/demo_art.h"
#include "tools/mkdemo/demo_scripts.h"

using namespace gvn_map;

namespace {

constexpr uint32_t kCells = 64;  // the map is 64 x 64 cells
constexpr uint32_t kSize = kCells + 1;
constexpr float kOffset = -(kCells * 128.0f) / 2;
constexpr uint32_t kBoundary = 4;  // cells of unplayable border on each side

bool InBoundary(uint32_t i, uint32_t j) {
  return i < kBoundary || j < kBoundary || i > kCells - kBoundary || j > kCells - kBoundary;
}

// The pond lies in the north-west corner, the plateau in the middle.
bool InPond(float i, float j) { return std::hypot(i - 14.0f, j - 50.0f) < 5.5f; }
bool OnPlateau(uint32_t i, uint32_t j) { return i >= 28 && i <= 36 && j >= 28 && j <= 36; }

Terrain DemoTerrain() {
  Terrain t;
  t.version = 11;
  t.tileset = 'L';
  t.ground = {Id("Ldrt"), Id("Ldro"), Id("Lgrs"), Id("Lgrd")};
  t.cliff = {Id("CLdi"), Id("CLgr")};
  t.width = t.height = kSize;
  t.offset_x = t.offset_y = kOffset;
  t.vertices.resize(kSize * kSize);
  for (uint32_t j = 0; j < kSize; j++)
    for (uint32_t i = 0; i < kSize; i++) {
      Vertex &v = t.vertices[j * kSize + i];
      float hill = 40.0f * std::sin(static_cast<float>(i) / 6.0f) * std::cos(static_cast<float>(j) / 7.0f);
      v.layer = OnPlateau(i, j) ? 3 : 2;
      v.water_level = 8192 - 4 * 16;
      if (InPond(static_cast<float>(i), static_cast<float>(j))) {
        hill = -64.0f;
        v.water = true;
      }
      v.height = static_cast<uint16_t>(8192 + 4 * static_cast<int>(hill));
      v.boundary = InBoundary(i, j);
      v.edge = i == 0 || j == 0 || i == kCells || j == kCells;
      v.texture = static_cast<uint8_t>(v.water ? 1 : ((i * 7 + j * 13) % 11 < 3 ? 3 : 2));
      v.variation = static_cast<uint8_t>((i * 31 + j * 17) % 18);
      if (OnPlateau(i, j)) v.texture = 0;
    }
  return t;
}

// Four pathing cells per terrain cell: 0x02 no walking, 0x04 no flying,
// 0x08 no building, 0x40 water.
std::string DemoPathing() {
  const uint32_t size = kCells * 4;
  std::string cells(size * size, '\0');
  for (uint32_t r = 0; r < size; r++)
    for (uint32_t c = 0; c < size; c++) {
      uint8_t flags = 0;
      if (InBoundary(c / 4, r / 4)) flags |= 0x02 | 0x04 | 0x08;
      if (InPond(c / 4.0f, r / 4.0f)) flags |= 0x40 | 0x08;
      cells[r * size + c] = static_cast<char>(flags);
    }
  return WritePathMap(size, size, cells);
}

float World(float cell) { return kOffset + 128.0f * cell; }

std::string DemoDoodads() {
  DoodadFile f;
  f.version = 8;
  f.subversion = 11;
  uint32_t editor_id = 0;
  // A ring of trees inside the border, every other cell.
  for (uint32_t k = kBoundary; k <= kCells - kBoundary; k += 2)
    for (int side = 0; side < 4; side++) {
      Doodad d;
      d.type = Id("LTlt");
      d.variation = (k + side) % 10;
      float a = static_cast<float>(k), lo = kBoundary + 0.5f, hi = kCells - kBoundary - 0.5f;
      float x = side == 0 ? a : side == 1 ? a : side == 2 ? lo : hi;
      float y = side == 0 ? lo : side == 1 ? hi : a;
      d.x = World(x);
      d.y = World(y);
      d.angle = 0.3f * static_cast<float>(k % 7);
      d.sx = d.sy = d.sz = 0.9f + 0.02f * static_cast<float>(k % 10);
      d.editor_id = editor_id++;
      f.doodads.push_back(d);
    }
  // Rocks on the plateau's corners and a crate that drops an item.
  for (float c : {27.5f, 37.5f}) {
    Doodad rock;
    rock.type = Id("LOrb");
    rock.x = World(c);
    rock.y = World(c);
    rock.z = 128;
    rock.editor_id = editor_id++;
    f.doodads.push_back(rock);
  }
  Doodad crate;
  crate.type = Id("LTcr");
  crate.x = World(20);
  crate.y = World(12);
  crate.items.sets = {{{Id("phea"), 60}, {Id("pman"), 40}}};
  crate.editor_id = editor_id++;
  f.doodads.push_back(crate);
  // Ramps up to the plateau are terrain doodads on cells.
  f.terrain = {{Id("ZPsh"), 32, 27}, {Id("ZPsh"), 32, 37}};
  return WriteDoodads(f);
}

std::string DemoUnits() {
  UnitFile f;
  f.version = 8;
  f.subversion = 11;
  uint32_t editor_id = 0;
  auto add = [&](const char *type, uint32_t owner, float x, float y) -> Unit & {
    Unit u;
    u.type = Id(type);
    u.owner = owner;
    u.x = x;
    u.y = y;
    u.angle = 4.712f;
    u.editor_id = editor_id++;
    f.units.push_back(u);
    return f.units.back();
  };
  add("sloc", 0, -2304, -2304);
  add("sloc", 1, 2304, 2304);
  add("ngol", 15, -2688, -1792).gold = 12500;
  add("ngol", 15, 2688, 1792).gold = 12500;
  Unit &hero = add("Hpal", 0, -1792, -2048);
  hero.hero_level = 2;
  hero.strength = 22;
  hero.agility = 13;
  hero.intelligence = 17;
  hero.inventory = {{0, Id("phea")}};
  hero.abilities = {{Id("AHhb"), 0, 1}};
  add("ratf", 15, 0, 0);
  Unit &random = add("YYU2", 15, 1024, -1024);
  random.random_kind = 1;
  random.random_group = 0;
  random.random_position = 1;
  Unit &creep = add("nfsh", 12, -1024, 1536);
  creep.item_table = 0;
  creep.random_kind = 2;
  creep.random_choices = {{Id("nfsh"), 50}, {Id("nfsp"), 50}};
  return WriteUnits(f);
}

std::string DemoInfo() {
  Info m;
  m.version = 25;
  m.map_version = 3;
  m.editor_version = 6052;
  m.name = "TRIGSTR_001";
  m.author = "TRIGSTR_002";
  m.description = "TRIGSTR_003";
  m.players_text = "TRIGSTR_004";
  float a = 3584;
  float bounds[8] = {-a, -a, a, a, -a, a, a, -a};
  memcpy(m.camera_bounds, bounds, sizeof(bounds));
  m.complements[0] = m.complements[1] = m.complements[2] = m.complements[3] = 4;
  m.playable_width = m.playable_height = static_cast<int32_t>(kCells - 2 * kBoundary);
  m.flags = 0x00008004;
  m.ground = 'L';
  m.loading_number = -1;
  m.loading_text = "TRIGSTR_010";
  m.loading_title = "TRIGSTR_001";
  m.loading_subtitle = "";
  m.game_data_set_or_prologue = 0;
  m.prologue_text = m.prologue_title = m.prologue_subtitle = "";
  m.fog_style = 1;
  m.fog_start = 3000;
  m.fog_end = 5000;
  m.fog_density = 0.5f;
  m.weather = 0;
  m.sound_environment = "Default";
  m.light = 'L';
  Player human;
  human.number = 0;
  human.type = 1;
  human.race = 1;
  human.fixed_start = 1;
  human.name = "TRIGSTR_005";
  human.x = -2304;
  human.y = -2304;
  Player orc = human;
  orc.number = 1;
  orc.type = 2;
  orc.race = 2;
  orc.name = "TRIGSTR_006";
  orc.x = orc.y = 2304;
  m.players = {human, orc};
  m.forces = {{0, 1, "TRIGSTR_007"}, {0, 2, "TRIGSTR_008"}};
  m.upgrades = {{1, Id("Rhme"), 2, 0}};
  m.technologies = {{2, Id("ogru")}};
  m.unit_tables = {{0, "Camp", {1, 2}, {{70, {Id("nfsh"), Id("nfsp")}}, {30, {Id("nmrl"), Id("nmrr")}}}}};
  m.item_tables = {{0, "Loot", {{{60, Id("phea")}, {40, Id("pman")}}}}};
  return WriteInfo(m);
}

std::string DemoRegions() {
  Region rain;
  float r[4] = {-1536, -512, -1536, 512};
  memcpy(rain.rect, r, sizeof(r));
  rain.name = "Rain";
  rain.index = 0;
  rain.weather = Id("RAlr");
  Region camp;
  float c[4] = {-1280, 1024, 1280, 2048};
  memcpy(camp.rect, c, sizeof(c));
  camp.name = "Camp";
  camp.index = 1;
  return WriteRegions({rain, camp});
}

std::string DemoStrings() {
  return WriteStrings({
      {1, "Gorvane Demo"},
      {2, "Gorvane"},
      {3, "Two bases on a summer meadow, with a pond and a plateau in the middle."},
      {4, "2"},
      {5, "West"},
      {6, "East"},
      {7, "Force 1"},
      {8, "Force 2"},
      {9, "Veteran Footman"},
      {10, "Hold the west."},
  });
}

std::vector<Member> DemoObjects() {
  ObjectEntry veteran;
  veteran.base = Id("hfoo");
  veteran.id = Id("h000");
  veteran.variants = {{Modification::Text("unam", "TRIGSTR_009"), Modification::Int("uhpm", 520)}};
  ObjectEntry claws;
  claws.base = Id("ratf");
  claws.variants = {{Modification::Int("igol", 450)}};
  ObjectEntry bolt;
  bolt.base = Id("AHtb");
  bolt.id = Id("A000");
  Modification damage = Modification::Real("Htb1", 125);
  damage.level = 1;
  damage.column = 1;
  Modification name = Modification::Text("anam", "Heavy Bolt");
  bolt.variants = {{damage, name}};
  ObjectEntry tree;
  tree.base = Id("LTlt");
  tree.variants = {{Modification::Int("bhps", 60)}};
  ObjectEntry rock;
  rock.base = Id("LOrb");
  rock.variants = {{Modification::Real("dmas", 1.2f)}};
  ObjectEntry aura;
  aura.base = Id("BHab");
  aura.variants = {{Modification::Text("fnsf", "(Demo)")}};
  ObjectEntry armor;
  armor.base = Id("Rhar");
  Modification gold = Modification::Int("gglb", 100);
  gold.level = 1;
  armor.variants = {{gold}};
  return {
      {"war3map.w3u", WriteObjects(2, false, {}, {veteran})},
      {"war3map.w3t", WriteObjects(2, false, {claws}, {})},
      {"war3map.w3a", WriteObjects(2, true, {}, {bolt})},
      {"war3map.w3b", WriteObjects(2, false, {tree}, {})},
      {"war3map.w3d", WriteObjects(2, true, {rock}, {})},
      {"war3map.w3h", WriteObjects(2, false, {aura}, {})},
      {"war3map.w3q", WriteObjects(2, true, {armor}, {})},
  };
}

// A decaying tone: frequencies summed, `seconds` long, in every channel.
std::vector<int16_t> Ping(std::initializer_list<double> hz, int rate, double seconds, int channels, double decay) {
  int frames = static_cast<int>(rate * seconds);
  std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; i++) {
    double t = static_cast<double>(i) / rate, v = 0;
    for (double f : hz) v += std::sin(2 * M_PI * f * t);
    auto sample = static_cast<int16_t>(std::lround(9000.0 / hz.size() * v * std::exp(-decay * t)));
    for (int c = 0; c < channels; c++) out[static_cast<size_t>(i) * channels + c] = sample;
  }
  return out;
}

// A short tune of our own: a slow arpeggio over a soft bass, stereo at the
// mixing rate, with the two voices a little apart.
std::vector<int16_t> DemoMusic() {
  const double notes[] = {261.63, 329.63, 392.00, 523.25, 392.00, 329.63, 293.66, 349.23,
                          440.00, 587.33, 440.00, 349.23, 261.63, 329.63, 392.00, 523.25};
  const int rate = 44100, per_note = rate / 2;
  std::vector<int16_t> out;
  out.reserve(2u * per_note * 16);
  for (int n = 0; n < 16; n++) {
    double bass = notes[(n / 4) * 4] / 2;
    for (int i = 0; i < per_note; i++) {
      double t = static_cast<double>(i) / rate;
      double lead = std::sin(2 * M_PI * notes[n] * t) * std::exp(-3.0 * t);
      double low = std::sin(2 * M_PI * bass * t);
      out.push_back(static_cast<int16_t>(std::lround(7000 * lead + 2500 * low)));
      out.push_back(static_cast<int16_t>(std::lround(5000 * lead + 3500 * low)));
    }
  }
  return out;
}

std::string ReadBytes(const std::string &path) {
  std::string bytes;
  if (FILE *f = fopen(path.c_str(), "rb")) {
    char block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof(block), f)) > 0) bytes.append(block, n);
    fclose(f);
  }
  return bytes;
}

// A file FFmpeg writes, read back into memory; empty when its encoder is
// not there.
std::string Encoded(const std::string &scratch, const char *container, const char *codec,
                    const std::vector<int16_t> &samples, int channels, int rate, int bitrate, int block = 0) {
  std::string bytes;
  if (gvn_media::EncodeAudioFile(scratch, container, codec, samples, channels, rate, bitrate, block))
    bytes = ReadBytes(scratch);
  remove(scratch.c_str());
  return bytes;
}

std::vector<Member> DemoSounds(const std::string &folder) {
  using gvn_media::WavSpec;
  std::string scratch = folder + "/.mkdemo-scratch";
  std::vector<Member> out;
  // A click: 16-bit mono at the mixing rate.
  out.push_back({"Sound\\Interface\\Click.wav",
                 gvn_media::WriteWav({}, gvn_media::Pcm16(Ping({2000}, 44100, 0.05, 1, 60)))});
  // A chime: 8-bit stereo at half the rate.
  WavSpec chime;
  chime.channels = 2;
  chime.rate = 22050;
  chime.bits = 8;
  std::vector<int16_t> two = Ping({659.25, 783.99}, 22050, 0.6, 2, 5);
  out.push_back({"Sound\\Interface\\Chime.wav",
                 gvn_media::WriteWav(chime, gvn_media::Samples(std::vector<int32_t>(two.begin(), two.end()), 8))});
  // A bell: IMA ADPCM by FFmpeg's encoder, else 24-bit PCM.
  std::vector<int16_t> bell = Ping({880, 1320}, 44100, 0.8, 1, 4);
  std::string adpcm = Encoded(scratch + ".wav", "wav", "adpcm_ima_wav", bell, 1, 44100, 0, 512);
  if (adpcm.empty()) {
    WavSpec deep;
    deep.bits = 24;
    adpcm = gvn_media::WriteWav(deep, gvn_media::Samples(std::vector<int32_t>(bell.begin(), bell.end()), 24));
  }
  out.push_back({"Sound\\Interface\\Bell.wav", adpcm});
  // The kits the menus and the launcher name.
  out.push_back({"UI\\SoundInfo\\UISounds.slk",
                 "ID;PWXL;N;E\r\n"
                 "C;Y1;X1;K\"SoundName\"\r\nC;X2;K\"FileNames\"\r\nC;X3;K\"DirectoryBase\"\r\nC;X4;K\"Volume\"\r\n"
                 "C;Y2;X1;K\"InterfaceClick\"\r\nC;X2;K\"Click.wav\"\r\nC;X3;K\"Sound\\Interface\\\"\r\nC;X4;K127\r\n"
                 "C;Y3;X1;K\"GlueScreenClick\"\r\nC;X2;K\"Click.wav\"\r\nC;X3;K\"Sound\\Interface\"\r\nC;X4;K100\r\n"
                 "C;Y4;X1;K\"QuestNew\"\r\nC;X2;K\"Chime.wav,Bell.wav\"\r\nC;X3;K\"Sound\\Interface\"\r\nC;X4;K127\r\n"
                 "E\r\n"});
  // The music, as MP3 when FFmpeg can encode it and as WAV.
  std::vector<int16_t> music = DemoMusic();
  std::string mp3 = Encoded(scratch + ".mp3", "mp3", "libmp3lame", music, 2, 44100, 160000);
  if (!mp3.empty()) out.push_back({"Sound\\Music\\mp3Music\\Demo.mp3", mp3});
  out.push_back({"Sound\\Music\\Demo.wav", gvn_media::WriteWav({1, 2, 44100, 16}, gvn_media::Pcm16(music))});
  return out;
}

bool MakeFolder(const std::string &path) {
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  fprintf(stderr, "mkdemo: cannot create %s: %s\n", path.c_str(), strerror(errno));
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "Usage: mkdemo FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  if (!MakeFolder(folder) || !MakeFolder(folder + "/Maps")) return 1;

  std::vector<Member> game = {
      {"Scripts\\common.j", demo::kCommonJ},
      {"Scripts\\Blizzard.j", demo::kBlizzardJ},
  };
  for (Member &m : DemoSounds(folder)) game.push_back(std::move(m));
  for (Member &m : DemoHudArt()) game.push_back(std::move(m));
  std::string archive = folder + "/War3.mpq";
  if (!WriteArchive(archive, game)) {
    fprintf(stderr, "mkdemo: cannot write %s\n", archive.c_str());
    return 1;
  }

  std::vector<Member> map = {
      {"war3map.w3i", DemoInfo()},       {"war3map.w3e", WriteTerrain(DemoTerrain())},
      {"war3map.wpm", DemoPathing()},    {"war3map.doo", DemoDoodads()},
      {"war3mapUnits.doo", DemoUnits()}, {"war3map.w3r", DemoRegions()},
      {"war3map.wts", DemoStrings()},    {"war3map.j", demo::kMapScript},
  };
  for (Member &m : DemoObjects()) map.push_back(std::move(m));
  std::string path = folder + "/Maps/Demo.w3x";
  if (!WriteMap(path, "Gorvane Demo", map)) {
    fprintf(stderr, "mkdemo: cannot write %s\n", path.c_str());
    return 1;
  }
  printf("mkdemo: wrote %s and %s\n", archive.c_str(), path.c_str());
  return 0;
}
