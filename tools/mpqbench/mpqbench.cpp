// mpqbench: extraction of every member of a 64 MiB archive of zlib members
// (MB/s of output) beside plain zlib inflation of the very same sectors:
// read into memory through the reader (with the inflater it uses, and with
// zlib alone), and written to disk as "mpqtool extract --all" does, on one
// thread and on every core; an archive of 10,000 small members extracted to
// disk; and lookups per second over 100,000 names. At the end, how each
// extraction compares with the plain inflation of the same run. Beside
// them, the same members in archives whose sectors are zlib streams as
// other writers make them (a smaller window, several blocks, fixed and
// stored blocks), extracted to memory on one thread and on every core, and
// through zlib alone. Then maps of about 20 members (0.6 to 8 MB) and the
// small members in one folder, extracted to disk on one thread and on every
// core. "mpqbench --write-forms DIR" writes the archives of other writers'
// sectors to disk instead, and "mpqbench --write-maps DIR" the maps and the
// archives of small members, for timing extraction tools on them
// (tools/mpqbench/bench_extract.py times mpqtool beside another tool so).
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/mpq/mpq_internal.h"
#include "tests/common/mpq/mpq_test_builder.h"
#include "tests/common/mpq/mpq_test_codecs.h"
#include "tools/mpqtool/mpq_extract_all.h"

namespace {

constexpr uint32_t kMembers = 256;
constexpr uint32_t kMemberSize = 256 * 1024;  // 256 x 256 KiB = 64 MiB
constexpr uint32_t kLookupNames = 100000;
constexpr uint32_t kSmallMembers = 10000;  // of 10 to 510 bytes

struct sector_ref {
  uint32_t offset, size, expected;
};

struct fixture {
  std::string folder;
  std::string big_path, small_path, flat_path;  // archives on disk
  std::vector<std::string> map_paths;
  std::string image;  // the big archive, read into memory
  mpq_archive_t *archive = nullptr;
  std::vector<std::string> names;
  std::vector<sector_ref> sectors;
  uint64_t output_bytes = 0;
  mpq_archive_t *lookups = nullptr;
  std::string lookup_image;
  std::vector<std::string> lookup_names;
};

// Text-like data that zlib packs to about a third.
std::string member_data(uint32_t seed) {
  static const char *words[] = {"footman", "grunt", "archer", "huntress", "gold", "lumber", "farm", "burrow",
                                "tower", "keep", "castle", "fortress", "ghoul", "acolyte", "wisp", "peon"};
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(kMemberSize + 32);
  while (s.size() < kMemberSize) {
    s += words[rng() % 16];
    s += char('a' + rng() % 26);
    s += (rng() % 8) ? ' ' : '\n';
  }
  s.resize(kMemberSize);
  return s;
}

bool read_file(const std::string &path, std::string *out) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[1 << 16];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) out->append(buffer, n);
  fclose(f);
  return true;
}

uint32_t le32(const std::string &s, size_t at) {
  return uint8_t(s[at]) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

// ---- archives as maps and game archives are ----

// A member's bytes of one kind: script or string text, records that vary a
// little from one to the next (terrain, placements, object data), mostly
// zero (shadows, pathing), or bytes that do not pack (images, sounds,
// models already compressed).
enum class member_kind { text, records, sparse, noise };

std::string member_bytes(member_kind kind, size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(size + 64);
  switch (kind) {
    case member_kind::text: {
      static const char *words[] = {"call", "set", "local", "integer", "unit", "CreateUnit", "Player(", "endif",
                                    "if", "then", "GetTriggerUnit()", "udg_", "function", "takes", "nothing",
                                    "returns", "TRIGSTR_", "=", "+", "1.0", "\"footman\"", "loop", "exitwhen"};
      while (s.size() < size) {
        s += words[rng() % std::size(words)];
        s += (rng() % 6) ? ' ' : '\n';
        if (rng() % 11 == 0) s += std::to_string(rng() % 100000);
      }
      break;
    }
    case member_kind::records: {
      uint8_t record[16] = {};
      while (s.size() < size) {
        record[rng() % 16] = uint8_t(rng() % 4 ? record[rng() % 16] + 1 : rng());
        s.append(reinterpret_cast<const char *>(record), sizeof(record));
      }
      break;
    }
    case member_kind::sparse:
      s.assign(size, '\0');
      for (size_t i = 0; i < size / 64; i++) s[rng() % size] = char(rng() % 16);
      break;
    case member_kind::noise:
      while (s.size() < size) s += char(rng());
      break;
  }
  s.resize(size);
  return s;
}

struct map_member {
  const char *name;
  member_kind kind;
  size_t size;  // at the map's scale 1 (a 64 x 64 map)
  int scale_power;  // grows with the side (1) or the area (2) of the map, or not (0)
};

// The members of a map, with sizes as a map of 64 x 64 cells has them.
const map_member kMapMembers[] = {
    {"war3map.j", member_kind::text, 60000, 1},
    {"war3map.w3e", member_kind::records, 29000, 2},
    {"war3map.wpm", member_kind::sparse, 65000, 2},
    {"war3map.shd", member_kind::sparse, 37000, 2},
    {"war3map.doo", member_kind::records, 24000, 2},
    {"war3mapUnits.doo", member_kind::records, 9000, 1},
    {"war3map.w3i", member_kind::records, 600, 0},
    {"war3map.wts", member_kind::text, 8000, 1},
    {"war3map.w3r", member_kind::records, 900, 1},
    {"war3map.w3c", member_kind::records, 300, 0},
    {"war3map.w3s", member_kind::records, 200, 0},
    {"war3map.w3u", member_kind::records, 4000, 1},
    {"war3map.w3t", member_kind::records, 1500, 0},
    {"war3map.w3a", member_kind::records, 6000, 1},
    {"war3map.mmp", member_kind::records, 200, 0},
    {"war3map.imp", member_kind::text, 300, 0},
    {"war3map.wtg", member_kind::records, 20000, 1},
    {"war3map.wct", member_kind::text, 4000, 1},
    {"war3mapMap.blp", member_kind::noise, 90000, 0},
    {"war3mapPreview.tga", member_kind::records, 196000, 0},
};

// Map i of `count`: from a 64 x 64 map of about 600 KB to a 256 x 256 one of
// about 8 MB, with a few imported files (models, textures, sounds) in the
// larger ones.
std::vector<std::pair<std::string, std::string>> map_contents(uint32_t i, uint32_t count) {
  double scale = 1.0 + 3.0 * i / std::max(count - 1, 1u);  // side: 64 .. 256 cells
  std::vector<std::pair<std::string, std::string>> members;
  uint32_t seed = 1000 * (i + 1);
  for (const map_member &m : kMapMembers) {
    double size = double(m.size);
    for (int k = 0; k < m.scale_power; k++) size *= scale;
    members.emplace_back(m.name, member_bytes(m.kind, size_t(size), seed++));
  }
  for (uint32_t k = 0; k < i / 3; k++)
    members.emplace_back("war3mapImported\\import" + std::to_string(k) + (k % 2 ? ".mdx" : ".blp"),
                         member_bytes(member_kind::noise, 100000 + 150000 * k, seed++));
  return members;
}

bool write_archive(const std::string &path, const std::vector<std::pair<std::string, std::string>> &members,
                   const std::string &prefix = "") {
  mpq_archive_t *writer = nullptr;
  if (!SFileCreateArchiveWithPrefix(path.c_str(), prefix.data(), uint32_t(prefix.size()), uint32_t(members.size()),
                                    &writer))
    return false;
  bool ok = true;
  for (const auto &[name, data] : members)
    ok = SFileAddFileFromBuffer(writer, name.c_str(), data.data(), uint32_t(data.size())) && ok;
  return SFileCloseArchive(writer) && ok;
}

constexpr uint32_t kMaps = 12;

// What a map file holds before its archive.
std::string map_header() {
  std::string header = "HM3W";
  header.resize(512, '\0');
  return header;
}

// 10,000 small members (10 to 510 bytes, text and bytes that do not pack),
// in 37 folders or all in one.
std::vector<std::pair<std::string, std::string>> small_members(bool one_folder) {
  std::vector<std::pair<std::string, std::string>> members;
  std::mt19937 rng(99);
  for (uint32_t i = 0; i < kSmallMembers; i++) {
    std::string data = member_bytes(i % 2 ? member_kind::noise : member_kind::text, 10 + rng() % 501, i);
    std::string folder = one_folder ? "Units\\" : "Units\\Folder" + std::to_string(i % 37) + "\\";
    members.emplace_back(folder + "file" + std::to_string(i) + ".txt", std::move(data));
  }
  return members;
}

fixture *setup() {
  static fixture *f = [] {
    auto *fx = new fixture;
    char pattern[] = "/tmp/gvn-mpqbench-XXXXXX";
    fx->folder = mkdtemp(pattern) ? pattern : "/tmp";
    std::string path = fx->folder + "/big.mpq";
    mpq_archive_t *writer = nullptr;
    if (!SFileCreateArchive(path.c_str(), 0, kMembers, &writer)) abort();
    for (uint32_t i = 0; i < kMembers; i++) {
      std::string data = member_data(i);
      fx->names.push_back("Data\\member" + std::to_string(i) + ".txt");
      if (!SFileAddFileFromBuffer(writer, fx->names.back().c_str(), data.data(), uint32_t(data.size()))) abort();
      fx->output_bytes += data.size();
    }
    if (!SFileCloseArchive(writer) || !read_file(path, &fx->image)) abort();
    fx->big_path = path;
    if (!SFileOpenArchiveFromMemory(fx->image.data(), uint32_t(fx->image.size()), 0, &fx->archive)) abort();
    // The stored sectors of every member, as the reader will see them.
    for (uint32_t b = 0; b < fx->archive->block_count; b++) {
      const mpq_block_entry_t &e = fx->archive->block_table[b];
      if (!(e.flags & MPQ_FILE_COMPRESS) || e.file_size != kMemberSize) continue;
      uint32_t count = kMemberSize / 4096;
      for (uint32_t s = 0; s < count; s++) {
        uint32_t from = le32(fx->image, e.position + 4 * s), to = le32(fx->image, e.position + 4 * s + 4);
        fx->sectors.push_back({e.position + from, to - from, 4096});
      }
    }

    std::string lookup_path = fx->folder + "/names.mpq";
    if (!SFileCreateArchive(lookup_path.c_str(), 0, kLookupNames, &writer)) abort();
    for (uint32_t i = 0; i < kLookupNames; i++) {
      fx->lookup_names.push_back("Units\\Race" + std::to_string(i % 7) + "\\unit" + std::to_string(i) + ".mdx");
      if (!SFileAddFileFromBuffer(writer, fx->lookup_names.back().c_str(), nullptr, 0)) abort();
    }
    if (!SFileCloseArchive(writer) || !read_file(lookup_path, &fx->lookup_image)) abort();
    unlink(lookup_path.c_str());

    // Small members as a map or a game archive holds them, in folders of
    // their kinds and all in one; and maps.
    fx->small_path = fx->folder + "/small.mpq";
    fx->flat_path = fx->folder + "/flat.mpq";
    if (!write_archive(fx->small_path, small_members(false)) || !write_archive(fx->flat_path, small_members(true)))
      abort();
    for (uint32_t i = 0; i < kMaps; i++) {
      fx->map_paths.push_back(fx->folder + "/map" + std::to_string(i + 1) + ".w3x");
      if (!write_archive(fx->map_paths.back(), map_contents(i, kMaps), map_header())) abort();
    }
    atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(setup()->folder, ignored);
    });
    return fx;
  }();
  return f;
}

// Every member read whole into memory, one after another.
void extract_every_member(benchmark::State &state, mpq_archive_t *archive, const std::vector<std::string> &names,
                          uint64_t output_bytes) {
  std::vector<uint8_t> out(kMemberSize);
  for (auto _ : state) {
    for (const std::string &name : names) {
      mpq_file_t *file = nullptr;
      if (!SFileOpenFileEx(archive, name.c_str(), 0, &file)) abort();
      uint32_t got = 0;
      if (!SFileReadFile(file, out.data(), kMemberSize, &got, nullptr) || got != kMemberSize) abort();
      SFileCloseFile(file);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(output_bytes));
}

// The same on every core: the members shared out among threads that each
// read through a record of the archive of their own.
void extract_every_member_all_cores(benchmark::State &state, mpq_archive_t *archive,
                                    const std::vector<std::string> &names, uint64_t output_bytes) {
  unsigned threads = Mpq_AvailableCores();
  std::vector<mpq_archive_t *> clones(threads);
  for (mpq_archive_t *&clone : clones)
    if (!(clone = Mpq_CloneArchive(archive))) abort();
  for (auto _ : state) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (mpq_archive_t *clone : clones)
      workers.emplace_back([&, clone] {
        std::vector<uint8_t> out(kMemberSize);
        for (size_t i; (i = next.fetch_add(1)) < names.size();) {
          mpq_file_t *file = nullptr;
          if (!SFileOpenFileEx(clone, names[i].c_str(), 0, &file)) abort();
          uint32_t got = 0;
          if (!SFileReadFile(file, out.data(), kMemberSize, &got, nullptr) || got != kMemberSize) abort();
          SFileCloseFile(file);
        }
      });
    for (std::thread &worker : workers) worker.join();
  }
  for (mpq_archive_t *clone : clones) SFileCloseArchive(clone);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(output_bytes));
  state.counters["threads"] = threads;
}

void BM_ExtractEveryMember(benchmark::State &state) {
  fixture *f = setup();
  extract_every_member(state, f->archive, f->names, f->output_bytes);
}
BENCHMARK(BM_ExtractEveryMember)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ExtractEveryMemberAllCores(benchmark::State &state) {
  fixture *f = setup();
  extract_every_member_all_cores(state, f->archive, f->names, f->output_bytes);
}
BENCHMARK(BM_ExtractEveryMemberAllCores)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same through zlib alone, as the reader inflated before libdeflate.
void BM_ExtractEveryMemberThroughZlib(benchmark::State &state) {
  Mpq_InflateWithZlibOnly(true);
  BM_ExtractEveryMember(state);
  Mpq_InflateWithZlibOnly(false);
}
BENCHMARK(BM_ExtractEveryMemberThroughZlib)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- sectors as other writers make them ----

// zlib's compressor driven as writers drive it: window bits, memory level
// (which bounds a block's symbols: 1 gives blocks of 128), strategy, and a
// sync flush after every `flush_every` input bytes (0: none), which ends a
// block and adds an empty stored one.
struct sector_form {
  const char *name;
  int window_bits, memory_level, strategy;
  size_t flush_every;
  int random_quarters;  // of each sector, bytes that do not pack (stored blocks)
};

const sector_form kForms[] = {
    {"window-4k", 12, 8, Z_DEFAULT_STRATEGY, 0, 0},  // what another MPQ tool writes
    {"flushed-1k", 15, 8, Z_DEFAULT_STRATEGY, 1024, 0},
    {"blocks-128", 15, 1, Z_DEFAULT_STRATEGY, 0, 0},
    {"fixed", 15, 8, Z_FIXED, 0, 0},
    {"stored-quarter", 15, 2, Z_DEFAULT_STRATEGY, 0, 1},
};

struct written_archive {
  std::string image;
  mpq_archive_t *archive = nullptr;
  std::vector<std::string> names;
  uint64_t output_bytes = 0;
};

written_archive *written_by(size_t form_index) {
  static written_archive archives[std::size(kForms)];
  written_archive &w = archives[form_index];
  if (w.archive) return &w;
  const sector_form &form = kForms[form_index];
  mpq_test::Builder builder(2 * kMembers, 3);
  std::mt19937 rng(7);
  for (uint32_t i = 0; i < kMembers; i++) {
    std::string data = member_data(i);
    for (uint32_t s = 0; form.random_quarters && s < kMemberSize; s += 4096)
      for (uint32_t k = 0; k < 1024u * uint32_t(form.random_quarters); k++) data[s + 4096 - 1 - k] = char(rng());
    w.names.push_back("Data\\member" + std::to_string(i) + ".txt");
    builder.Add(w.names.back(), data, MPQ_FILE_EXISTS | MPQ_FILE_COMPRESS,
                [&form](const std::string &sector) {
                  return std::string(1, char(MPQ_COMP_ZLIB)) +
                         mpq_test::Deflate(sector, Z_DEFAULT_COMPRESSION, form.window_bits, form.strategy,
                                           form.memory_level, form.flush_every);
                });
    w.output_bytes += data.size();
  }
  std::string listfile;  // so that extraction tools find the members
  for (const std::string &name : w.names) listfile += name + "\r\n";
  builder.Add("(listfile)", listfile, MPQ_FILE_EXISTS);
  w.image = builder.Build();
  if (!SFileOpenArchiveFromMemory(w.image.data(), uint32_t(w.image.size()), 0, &w.archive)) abort();
  return &w;
}

void register_written_forms() {
  // Each form read on one thread and on every core, with the reader's
  // inflater and through zlib alone, as the reader inflated these sectors
  // before.
  for (size_t i = 0; i < std::size(kForms); i++) {
    for (bool all_cores : {false, true}) {
      for (bool zlib_only : {false, true}) {
        std::string name = std::string("BM_ExtractWrittenBy") + (all_cores ? "AllCores" : "") +
                           (zlib_only ? "ThroughZlib" : "") + "/" + kForms[i].name;
        auto *bench = benchmark::RegisterBenchmark(name.c_str(), [i, all_cores, zlib_only](benchmark::State &state) {
          written_archive *w = written_by(i);
          Mpq_InflateWithZlibOnly(zlib_only);
          if (all_cores)
            extract_every_member_all_cores(state, w->archive, w->names, w->output_bytes);
          else
            extract_every_member(state, w->archive, w->names, w->output_bytes);
          Mpq_InflateWithZlibOnly(false);
        });
        bench->Unit(benchmark::kMillisecond)->MinTime(2.0);
        if (all_cores) bench->UseRealTime();
      }
    }
  }
}

// "--write-forms DIR": each archive of written sectors as DIR/<form>.mpq,
// for timing extraction tools on the very same archives.
bool write_forms(const std::string &dir) {
  for (size_t i = 0; i < std::size(kForms); i++) {
    const std::string &image = written_by(i)->image;
    FILE *f = fopen((dir + "/" + kForms[i].name + ".mpq").c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(image.data(), 1, image.size(), f) == image.size();
    if (fclose(f) != 0 || !ok) return false;
  }
  return true;
}

// "--write-maps DIR": DIR/map01.w3x .. map12.w3x, archives of about 20
// members as maps have them, behind a map's 512-byte header, from about
// 0.6 to 8 MB; DIR/small.mpq and DIR/flat.mpq, 10,000 small members in 37
// folders and in one. For timing extraction tools on the very same files.
bool write_maps(const std::string &dir) {
  std::string header = map_header();
  for (uint32_t i = 0; i < kMaps; i++) {
    char name[32];
    snprintf(name, sizeof(name), "/map%02u.w3x", i + 1);
    if (!write_archive(dir + name, map_contents(i, kMaps), header)) return false;
  }
  return write_archive(dir + "/small.mpq", small_members(false)) && write_archive(dir + "/flat.mpq", small_members(true));
}

// "mpqtool extract ARCHIVE --all DIR --jobs N": the archive read from disk,
// every member written to a new folder (removed outside the timing).
void extract_to_disk(benchmark::State &state, const std::string &archive_path) {
  fixture *f = setup();
  unsigned jobs = state.range(0) ? unsigned(state.range(0)) : Mpq_AvailableCores();
  std::string out = f->folder + "/out";
  uint64_t bytes = 0;
  for (auto _ : state) {
    mpq_archive_t *archive = nullptr;
    if (!SFileOpenArchive(archive_path.c_str(), 0, 0, &archive)) abort();
    if (!Mpq_ExtractAll(archive, archive_path.c_str(), out.c_str(), jobs)) abort();
    SFileCloseArchive(archive);
    state.PauseTiming();
    bytes = 0;
    for (auto &e : std::filesystem::recursive_directory_iterator(out))
      if (e.is_regular_file()) bytes += e.file_size();
    std::filesystem::remove_all(out);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.counters["jobs"] = jobs;
}

void BM_ExtractArchiveToDisk(benchmark::State &state) { extract_to_disk(state, setup()->big_path); }
// 0 jobs: every core.
BENCHMARK(BM_ExtractArchiveToDisk)->ArgName("jobs")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_ExtractSmallMembersToDisk(benchmark::State &state) { extract_to_disk(state, setup()->small_path); }
BENCHMARK(BM_ExtractSmallMembersToDisk)->ArgName("jobs")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same members all in one folder.
void BM_ExtractSmallMembersInOneFolderToDisk(benchmark::State &state) { extract_to_disk(state, setup()->flat_path); }
BENCHMARK(BM_ExtractSmallMembersInOneFolderToDisk)->ArgName("jobs")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Maps of about 20 members, from 0.6 to 8 MB.
void BM_ExtractMapToDisk(benchmark::State &state) {
  fixture *f = setup();
  extract_to_disk(state, f->map_paths[size_t(state.range(1)) - 1]);
}
BENCHMARK(BM_ExtractMapToDisk)
    ->ArgNames({"jobs", "map"})
    ->ArgsProduct({{1, 0}, {1, 4, 8, 12}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

void BM_PlainInflateSameSectors(benchmark::State &state) {
  fixture *f = setup();
  uint8_t out[4096];
  for (auto _ : state) {
    for (const sector_ref &s : f->sectors) {
      const auto *data = reinterpret_cast<const uint8_t *>(f->image.data()) + s.offset;
      uLongf length = s.expected;
      if (s.size == s.expected) {
        memcpy(out, data, s.size);
      } else if (uncompress(out, &length, data + 1, s.size - 1) != Z_OK) {
        abort();
      }
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f->sectors.size()) * 4096);
}
BENCHMARK(BM_PlainInflateSameSectors)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same sectors through libdeflate alone: the floor of the reader now.
void BM_PlainLibdeflateSameSectors(benchmark::State &state) {
  fixture *f = setup();
  libdeflate_decompressor *d = libdeflate_alloc_decompressor();
  uint8_t out[4096];
  for (auto _ : state) {
    for (const sector_ref &s : f->sectors) {
      const auto *data = reinterpret_cast<const uint8_t *>(f->image.data()) + s.offset;
      size_t length = 0;
      if (s.size == s.expected)
        memcpy(out, data, s.size);
      else if (libdeflate_zlib_decompress(d, data + 1, s.size - 1, out, s.expected, &length) != LIBDEFLATE_SUCCESS)
        abort();
    }
    benchmark::DoNotOptimize(out);
  }
  libdeflate_free_decompressor(d);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f->sectors.size()) * 4096);
}
BENCHMARK(BM_PlainLibdeflateSameSectors)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// First lookups: a fresh archive each round, so every name goes through the
// hash table probe.
void BM_LookupFirstTime(benchmark::State &state) {
  fixture *f = setup();
  for (auto _ : state) {
    state.PauseTiming();
    mpq_archive_t *archive = nullptr;
    if (!SFileOpenArchiveFromMemory(f->lookup_image.data(), uint32_t(f->lookup_image.size()), 0, &archive)) abort();
    state.ResumeTiming();
    for (const std::string &name : f->lookup_names) {
      mpq_file_t *file = nullptr;
      if (!SFileOpenFileEx(archive, name.c_str(), 0, &file)) abort();
      SFileCloseFile(file);
    }
    state.PauseTiming();
    SFileCloseArchive(archive);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kLookupNames);
}
BENCHMARK(BM_LookupFirstTime)->Unit(benchmark::kMillisecond);

// Repeated lookups, answered from the archive's name cache.
void BM_LookupCached(benchmark::State &state) {
  fixture *f = setup();
  if (!f->lookups &&
      !SFileOpenArchiveFromMemory(f->lookup_image.data(), uint32_t(f->lookup_image.size()), 0, &f->lookups))
    abort();
  for (const std::string &name : f->lookup_names) {
    mpq_file_t *file = nullptr;
    if (SFileOpenFileEx(f->lookups, name.c_str(), 0, &file)) SFileCloseFile(file);
  }
  for (auto _ : state) {
    for (const std::string &name : f->lookup_names) {
      mpq_file_t *file = nullptr;
      if (!SFileOpenFileEx(f->lookups, name.c_str(), 0, &file)) abort();
      SFileCloseFile(file);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kLookupNames);
}
BENCHMARK(BM_LookupCached)->Unit(benchmark::kMillisecond);

// Keeps each run's time beside the console's report, for the comparison.
class ComparingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs)
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
        times_[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
            run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Compare() const {
    auto floor = times_.find("BM_PlainInflateSameSectors");
    if (floor == times_.end()) return;
    printf("\nAgainst plain zlib inflation of the same sectors (%.1f ms), as many times as fast:\n", floor->second);
    for (const char *name : {"BM_PlainLibdeflateSameSectors", "BM_ExtractEveryMember", "BM_ExtractEveryMemberAllCores",
                             "BM_ExtractEveryMemberThroughZlib", "BM_ExtractArchiveToDisk/jobs:1",
                             "BM_ExtractArchiveToDisk/jobs:0"}) {
      auto it = times_.find(name);
      if (it != times_.end()) printf("  %-36s %6.1f ms  %5.2fx\n", name, it->second, floor->second / it->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && strcmp(argv[1], "--write-forms") == 0) return write_forms(argv[2]) ? 0 : 1;
  if (argc == 3 && strcmp(argv[1], "--write-maps") == 0) return write_maps(argv[2]) ? 0 : 1;
  register_written_forms();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ComparingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Compare();
  benchmark::Shutdown();
  return 0;
}
