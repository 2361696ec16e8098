// Small maps whose members decode to hundreds of megabytes of minimal
// records, for the tests of what the map readers may cost: each writes one
// map under a folder and returns its path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cm_costly {

// A member stored as zlib sectors: `prefix`, `count` copies of `record`,
// then `suffix`.
struct Member {
  std::string name, prefix, record;
  uint64_t count = 0;
  std::string suffix;
};

// A map with a small terrain and info, and the given members (which take
// the place of those two when they share a name), in sectors of 512 <<
// sector_shift bytes.
std::string WriteMap(const std::string &path, const std::vector<Member> &members, uint16_t sector_shift = 3);

// Each member holds `count` of its smallest records.
Member TerrainDoodads(uint32_t count);  // war3map.doo
Member Forces(uint32_t count);          // war3map.w3i
Member Units(uint32_t count);           // war3mapUnits.doo
Member Objects(uint32_t count);         // war3map.w3u, changed base objects

// The count of smallest records that fills `bytes` of the member.
uint32_t CountFilling(const Member &member, uint64_t bytes);

// A map whose every member holds about as much as the readers take.
std::string EverythingAtItsLimit(const std::string &dir);

}  // namespace cm_costly
