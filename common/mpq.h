// The SFile interface over MPQ archives, exported for the sibling modules.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// One listing row, filled by the archive listing and by the file system's
// search over loose folders (zeroed before each fill).
struct mpq_find_data_t {
  char file_name[260];
  char *plain_name;  // points into file_name
  uint32_t hash_index;
  uint32_t block_index;
  uint32_t file_size;
  uint32_t file_flags;
  uint32_t stored_size;
  uint8_t reserved[12];
};
static_assert(offsetof(mpq_find_data_t, plain_name) == 264);
static_assert(offsetof(mpq_find_data_t, hash_index) == 272);
static_assert(offsetof(mpq_find_data_t, stored_size) == 288);
static_assert(sizeof(mpq_find_data_t) == 304);

}  // extern "C"
