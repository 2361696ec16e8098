// Small archives that claim a lot: each is a few megabytes on disk but,
// read naively, costs gigabytes or minutes. The tests write them into a
// temporary folder and run the tools on them with time and memory measured;
// fuzzing never finds them, its inputs being small.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace mpq_costly {

// A zlib stream of `size` zero bytes, made without deflating them: one
// flushed deflate block of zeros, repeated.
std::string ZeroStream(uint64_t size);

// The stored form (sector table, then zlib sectors) of a member made of
// `prefix`, `count` copies of `record` and `suffix`; sectors of the same
// bytes are compressed once.
std::string SectorMember(const std::string &prefix, const std::string &record, uint64_t count,
                         const std::string &suffix, uint32_t sector_size);

// Each writes one archive under `dir` and returns its path.

// A 65,536-slot hash table without an empty slot (all deleted but four
// members) and a listfile naming `absent` members that are not there.
// With `odd_size` the header claims one slot fewer than the table holds.
std::string FullHashTable(const std::string &dir, uint32_t absent, bool odd_size = false);
// One single-unit member "zeros.bin" of `size` zero bytes.
std::string HugeSingleUnit(const std::string &dir, uint32_t size);
// A listfile of 8,192 zero sectors of 32 KiB: 256 MiB of one NUL line.
std::string ZeroListfile(const std::string &dir);
// A listfile of 256 MiB holding 16.7 million 15-character names.
std::string ManyNamesListfile(const std::string &dir);
// A map whose member "inner.w3x" is an archive (with "war3map.j" holding
// "the script") followed by zeros up to 4 GiB.
std::string HugeNestedArchive(const std::string &dir);
// "double.bin" stored as 1000 bytes whose block claims 2000, followed by
// "next.bin".
std::string OverclaimedStoredMember(const std::string &dir);
// 65,536 listed names of one member claiming 4 GiB whose 4 MiB sector
// table breaks at its end, and one good member "good.txt".
std::string AliasedBrokenMember(const std::string &dir);

// ---- running a tool on them ----

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// What every small input may cost at most, whatever it claims.
// What such a file may cost: seconds of processor time and megabytes.
// These files cost minutes and gigabytes before they were bounded; the
// time allowed is several times the goal, so that a loaded machine or a
// slow disk never decides a test (speed itself is measured by benchmarks).
constexpr double kCostlySeconds = 2.0;
constexpr long kCostlyMegabytes = 512;

// Seconds and megabytes as a plain build would spend them, scaled for a
// sanitizer build (slower code, shadow memory).
inline double AllowedSeconds(double seconds) { return (kSanitized ? seconds * 6 : seconds) * 4; }
inline long AllowedMegabytes(long megabytes) { return kSanitized ? megabytes * 2 + 64 : megabytes; }

// Runs a program of the build folder; a sanitizer build keeps little
// freed memory aside, so that the peak measures what the program holds.
inline gvn_test::RunResult RunCostly(const std::string &program, const std::vector<std::string> &args,
                                     const std::vector<std::string> &env = {}) {
  gvn_test::RunOptions options;
  options.env = env;
  if (kSanitized) {
    const char *asan = getenv("ASAN_OPTIONS");
    options.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan && *asan ? ":" : "") +
                          "quarantine_size_mb=8");
  }
  return gvn_test::Run(program, args, options);
}

inline long Megabytes(const gvn_test::RunResult &r) { return r.max_rss_kb / 1024; }

}  // namespace mpq_costly
