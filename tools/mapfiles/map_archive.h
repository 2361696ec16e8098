// Writing a whole map file: the 512-byte map header and an MPQ archive of
// war3map members, through the engine's own archive writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/mpq/mpq.h"
#include "tools/mapfiles/map_files.h"

namespace gvn_map {

struct Member {
  std::string name;
  std::string bytes;
};

// The header in front of a map's archive: "HM3W", a reserved u32, the map
// name, flags and player count, padded to 512 bytes.
inline std::string MapHeader(const std::string &name, uint32_t flags, uint32_t players) {
  Bytes b;
  b.raw("HM3W").u32(0).str(name).u32(flags).u32(players);
  b.data.resize(512, '\0');
  return b.data;
}

// An archive of the members at `path`, after `prefix` (a map header or
// nothing). False when the writer refuses a member or the file.
inline bool WriteArchive(const std::string &path, const std::vector<Member> &members, const std::string &prefix = "") {
  mpq_archive_t *archive = nullptr;
  if (!SFileCreateArchiveWithPrefix(path.c_str(), prefix.empty() ? nullptr : prefix.data(),
                                    static_cast<uint32_t>(prefix.size()), static_cast<uint32_t>(members.size() + 1),
                                    &archive))
    return false;
  bool ok = true;
  for (const Member &m : members)
    ok = SFileAddFileFromBuffer(archive, m.name.c_str(), m.bytes.data(), static_cast<uint32_t>(m.bytes.size())) && ok;
  return SFileCloseArchive(archive) && ok;
}

inline bool WriteMap(const std::string &path, const std::string &name, const std::vector<Member> &members,
                     uint32_t players = 2) {
  return WriteArchive(path, members, MapHeader(name, 0, players));
}

}  // namespace gvn_map
