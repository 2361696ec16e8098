// The file and storage services the game module calls: asset requests,
// storage areas and catalog walks. Plain C records; the game module
// builds them in its own memory.
#pragma once

#include <cstddef>
#include <cstdint>

// Storage areas, access kinds and edit operations of the storage services.
enum { STORAGE_USER = 0, STORAGE_SAVE = 1, STORAGE_SCRIPT_SAVE = 2, STORAGE_SCRIPT_CACHE = 3 };
enum { STORAGE_READ = 0, STORAGE_WRITE = 1, STORAGE_EXISTS = 2 };
enum { STORAGE_COPY = 0, STORAGE_RENAME = 1, STORAGE_REMOVE = 2 };

// Kinds of the asset service.
enum { ASSET_READ = 0, ASSET_READ_PRIORITY = 1, ASSET_EXISTS = 2, ASSET_READ_ALL = 3 };

// Kinds of the catalog walk: maps, save names.
enum { CATALOG_MAPS = 0, CATALOG_SAVES = 1 };

extern "C" {

// One whole file handed to a reader of every layer; the buffer is
// NUL-terminated and freed after the callback returns.
typedef void (*fs_file_callback_t)(void *data, uint32_t size, void *user);
typedef void (*fs_name_callback_t)(const char *name, void *user);

// An asset request; the layout crosses into the module.
struct fs_asset_request_t {
  void *data;                    // kinds 0 and 1: the file, freed with FS_FreeFile
  uint32_t length;
  fs_file_callback_t callback;   // kind 3
  void *user;                    // handed to the callback (a 64-bit value)
};
static_assert(offsetof(fs_asset_request_t, data) == 0);
static_assert(offsetof(fs_asset_request_t, length) == 8);
static_assert(offsetof(fs_asset_request_t, callback) == 16);
static_assert(offsetof(fs_asset_request_t, user) == 24);
static_assert(sizeof(fs_asset_request_t) == 32);

}  // extern "C"
