// mapbench: map-load time and peak memory for a generated 256 x 256 map with
// 20,000 doodads and 2,000 units.
//
//   mapbench [FOLDER]   writes FOLDER/Bench.w3x (default: a folder under
//                       /tmp), then loads it in a fresh process and reports
//
// The load runs in a process of its own so that its peak memory is the
// load's and not the generator's.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/map/cm.h"
#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "tools/mapfiles/map_archive.h"
#include "tools/mapfiles/map_files.h"

extern char **environ;

using namespace gvn_map;

namespace {

constexpr uint32_t kCells = 256;
constexpr uint32_t kDoodads = 20000;
constexpr uint32_t kUnits = 2000;
constexpr int kLoads = 5;

// A fixed sequence, so every run measures the same map.
struct Random {
  uint32_t state = 12345;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  float Uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() & 0xFFFF) / 65535.0f; }
};

std::vector<Member> BenchMap() {
  Random random;
  const float extent = kCells * 128.0f / 2;
  Info info;
  info.version = 25;
  info.players.resize(2);
  info.players[1].number = 1;
  info.forces = {{0, 3, "All"}};

  Terrain t;
  t.width = t.height = kCells + 1;
  t.offset_x = t.offset_y = -extent;
  t.vertices.resize(static_cast<size_t>(t.width) * t.height);
  for (uint32_t j = 0; j < t.height; j++)
    for (uint32_t i = 0; i < t.width; i++) {
      Vertex &v = t.vertices[static_cast<size_t>(j) * t.width + i];
      v.height = static_cast<uint16_t>(8192 + 4 * static_cast<int>(60 * std::sin(i * 0.1f) * std::cos(j * 0.07f)));
      v.texture = static_cast<uint8_t>((i ^ j) & 3);
      v.layer = static_cast<uint8_t>(2 + ((i / 32 + j / 32) & 1));
    }

  DoodadFile doodads;
  doodads.doodads.resize(kDoodads);
  for (uint32_t k = 0; k < kDoodads; k++) {
    Doodad &d = doodads.doodads[k];
    d.type = Id(k % 3 ? "LTlt" : "LOrb");
    d.x = random.Uniform(-extent, extent);
    d.y = random.Uniform(-extent, extent);
    d.variation = random.Next() % 10;
    d.editor_id = k;
    if (k % 50 == 0) d.items.sets = {{{Id("phea"), 100}}};
  }
  for (uint32_t k = 0; k < 500; k++) doodads.terrain.push_back({Id("ZPsh"), random.Next() % kCells, random.Next() % kCells});

  UnitFile units;
  units.units.resize(kUnits);
  for (uint32_t k = 0; k < kUnits; k++) {
    Unit &u = units.units[k];
    u.type = Id(k % 4 ? "hfoo" : "Hpal");
    u.owner = k % 2;
    u.x = random.Uniform(-extent, extent);
    u.y = random.Uniform(-extent, extent);
    u.editor_id = k;
    if (k % 4 == 0) {
      u.inventory = {{0, Id("phea")}, {1, Id("pman")}};
      u.abilities = {{Id("AHhb"), 0, 1}};
    }
  }

  const uint32_t path = kCells * 4;
  std::string cells(static_cast<size_t>(path) * path, '\0');
  for (size_t c = 0; c < cells.size(); c++) cells[c] = static_cast<char>((c * 7) % 5 == 0 ? 0x08 : 0);

  std::vector<std::pair<int, std::string>> strings;
  for (int s = 1; s <= 200; s++) strings.push_back({s, "String " + std::to_string(s)});
  std::vector<ObjectEntry> objects(100);
  for (size_t o = 0; o < objects.size(); o++) {
    objects[o].id = Id("h000") + static_cast<uint32_t>(o << 24);
    objects[o].variants = {{Modification::Int("uhpm", 400 + static_cast<int>(o)), Modification::Text("unam", "Unit")}};
  }
  std::string script = "function main takes nothing returns nothing\nendfunction\n";
  for (int f = 0; f < 2000; f++) script += "function F" + std::to_string(f) + " takes nothing returns nothing\nendfunction\n";

  return {
      {"war3map.w3i", WriteInfo(info)},
      {"war3map.w3e", WriteTerrain(t)},
      {"war3map.wpm", WritePathMap(path, path, cells)},
      {"war3map.doo", WriteDoodads(doodads)},
      {"war3mapUnits.doo", WriteUnits(units)},
      {"war3map.w3r", WriteRegions({})},
      {"war3map.w3u", WriteObjects(2, false, {}, objects)},
      {"war3map.wts", WriteStrings(strings)},
      {"war3map.j", script},
  };
}

long StatusKilobytes(const char *field) {
  FILE *status = fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long value = -1;
  size_t length = strlen(field);
  while (fgets(line, sizeof(line), status))
    if (strncmp(line, field, length) == 0) value = strtol(line + length, nullptr, 10);
  fclose(status);
  return value;
}

int Load(const char *folder) {
  char program[] = "mapbench";
  char *argv[] = {program, nullptr};
  COM_InitArgv(1, argv);
  Cbuf_Init();
  Cvar_Init();
  FS_AddGameDirectory(folder);
  long before = StatusKilobytes("VmRSS:");
  std::vector<double> times;
  for (int i = 0; i < kLoads; i++) {
    auto start = std::chrono::steady_clock::now();
    CM_LoadMap("Bench.w3x", nullptr);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!CM_IsMapLoaded("Bench.w3x")) {
      fprintf(stderr, "mapbench: the map did not load\n");
      return 1;
    }
  }
  long peak = StatusKilobytes("VmHWM:");
  printf("doodads: %u (terrain doodads: %u)\nunits: %u\nterrain: %ux%u vertices\n", world.doodad_count,
         world.terrain_doodad_count, world.unit_count, world.terrain->width, world.terrain->height);
  CM_W3ClearMapData();
  std::sort(times.begin(), times.end());
  printf("load time: min %.1f ms, median %.1f ms, max %.1f ms over %d loads\n", times.front(), times[kLoads / 2],
         times.back(), kLoads);
  printf("memory: %ld KiB resident before loading, peak %ld KiB, %ld KiB for the load\n", before, peak, peak - before);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && strcmp(argv[1], "--load") == 0) return Load(argv[2]);
  std::string folder;
  if (argc == 2) {
    folder = argv[1];
    mkdir(folder.c_str(), 0755);
  } else {
    char temp[] = "/tmp/mapbench.XXXXXX";
    if (!mkdtemp(temp)) {
      perror("mapbench");
      return 1;
    }
    folder = temp;
  }
  std::string path = folder + "/Bench.w3x";
  if (!WriteMap(path, "Bench", BenchMap())) {
    fprintf(stderr, "mapbench: cannot write %s\n", path.c_str());
    return 1;
  }
  struct stat st;
  stat(path.c_str(), &st);
  printf("map: %s (%lld bytes)\n", path.c_str(), static_cast<long long>(st.st_size));
  fflush(stdout);
  char self[] = "/proc/self/exe", load[] = "--load";
  char *args[] = {self, load, folder.data(), nullptr};
  pid_t child;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args, environ) != 0) {
    perror("mapbench");
    return 1;
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (argc != 2) {
    unlink(path.c_str());
    rmdir(folder.c_str());
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
