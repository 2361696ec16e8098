// mpqbench: extraction of every member of a 64 MiB archive of zlib members
// (MB/s of output) beside plain zlib inflation of the very same sectors,
// and lookups per second over 100,000 names.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/mpq/mpq_internal.h"

namespace {

constexpr uint32_t kMembers = 256;
constexpr uint32_t kMemberSize = 256 * 1024;  // 256 x 256 KiB = 64 MiB
constexpr uint32_t kLookupNames = 100000;

struct sector_ref {
  uint32_t offset, size, expected;
};

struct fixture {
  std::string folder;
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
    unlink(path.c_str());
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
    rmdir(fx->folder.c_str());
    return fx;
  }();
  return f;
}

void BM_ExtractEveryMember(benchmark::State &state) {
  fixture *f = setup();
  std::vector<uint8_t> out(kMemberSize);
  for (auto _ : state) {
    for (const std::string &name : f->names) {
      mpq_file_t *file = nullptr;
      if (!SFileOpenFileEx(f->archive, name.c_str(), 0, &file)) abort();
      uint32_t got = 0;
      if (!SFileReadFile(file, out.data(), kMemberSize, &got, nullptr) || got != kMemberSize) abort();
      SFileCloseFile(file);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f->output_bytes));
}
BENCHMARK(BM_ExtractEveryMember)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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

}  // namespace

BENCHMARK_MAIN();
