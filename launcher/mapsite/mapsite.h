// The map browser: searches the public map-sharing site on its own worker
// thread, scrapes its pages into map rows, caches previews as TGA files and
// downloads maps into the player's Maps folder with an append-only index.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "common/api/mapsite_api.h"

// ---- The site (settings of the build) --------------------------------------

constexpr int MS_HOST_COUNT = 2;
extern const char *const ms_hosts[MS_HOST_COUNT];  // the site, then its image store
extern const char *const ms_site_name;             // in status lines and the index header
const char *MS_Site();   // "https://" and the site's host
const char *MS_Store();  // "https://" and the image store's host
bool MS_UrlAllowed(const char *url);

// ---- Maps as the browser knows them ----------------------------------------

constexpr uint32_t MS_MAX_ROWS = 200;
constexpr uint32_t MS_PAGE_ROWS = 20;
constexpr size_t MS_PAGE_SIZE = 1024 * 1024;  // a page, a preview: at most this minus one byte
constexpr uint64_t MS_MAX_MAP_BYTES = 2147483647ull;

struct mapsite_map_t {
  uint32_t id;
  uint32_t players;
  uint32_t downloads;
  uint64_t size;  // bytes, from the size text
  char title[128];
  char author[64];
  char file[128];
  char size_text[24];
  char category[48];
  char date[24];
  char download[1024];
  char image[1024];
  uint8_t detail_read;
  uint8_t newer;
  char game_version[32];
  char recommended[48];
  char tileset;
  uint32_t area_width;
  uint32_t area_height;
  char description[1024];
  // What the parsers fill ends here; the rest belongs to the list.
  uint32_t detail_time;
  uint8_t on_disk;
  char disk_path[256];
  char preview_path[256];
};
static_assert(sizeof(mapsite_map_t) == 4128, "mapsite_map_t layout");
constexpr size_t MS_PARSED_BYTES = offsetof(mapsite_map_t, detail_time);

struct mapsite_result_t {
  mapsite_map_t maps[MS_PAGE_ROWS];
  uint32_t count;
  uint32_t page;
  uint32_t pages;
};

// ---- Scraping ---------------------------------------------------------------

enum : uint8_t { MS_TEXT = 0, MS_TEXT_BREAKS = 1, MS_NUMBER = 2, MS_CHAR = 3, MS_AREA = 4 };
struct ms_field_t {
  const char *before;
  const char *after;
  size_t offset;  // into mapsite_map_t
  size_t size;    // text fields
  uint8_t kind;
  bool skip;  // the text starts after the next '>'
};
extern const ms_field_t ms_row_fields[6];
extern const ms_field_t ms_map_fields[13];

// sort: 0 newest, 1 downloads, 2 rating; players 0 = any.
bool MS_SearchUrl(const char *query, uint32_t sort, uint32_t players, uint32_t page, char *buffer, size_t size);
bool MS_MapUrl(uint32_t id, char *buffer, size_t size);
bool MS_ParseSearch(const char *page, size_t length, mapsite_result_t *result);
bool MS_ParseMap(const char *page, size_t length, mapsite_map_t *map);
uint64_t MS_ParseSize(const char *text);
const char *ms_find(const char *from, const char *end, const char *marker);
bool ms_field(const ms_field_t &row, const char *from, const char *end, mapsite_map_t *map);
void ms_text(const char *from, const char *end, char *out, size_t size, bool keep_breaks);
void ms_download(const char *from, const char *end, mapsite_map_t *map);
void ms_image(const char *from, const char *end, mapsite_map_t *map);

// ---- Previews ---------------------------------------------------------------

constexpr int MS_PREVIEW_MAX = 512;
bool CL_MapSitePreviewPath(uint32_t id, char *out);  // out: 256 bytes
bool CL_MapSiteHomePath(char *out, const char *relative);  // out: 256 bytes
// Decodes a WebP or JPEG picture held in memory and writes it as a TGA file
// at a disk path; the result says what failed (no picture, not decodable,
// not writable: then error holds the path and the system's reason).
enum {
  MS_PREVIEW_OK = 0,
  MS_PREVIEW_TOO_SHORT = 1,
  MS_PREVIEW_NO_PICTURE = 2,
  MS_PREVIEW_UNDECODABLE = 3,
  MS_PREVIEW_UNWRITABLE = 4
};
int MS_PreviewToTga(const uint8_t *data, size_t length, const char *disk_path, char *error, size_t error_size);
void CL_MapSiteRunPreview(uint32_t id, const char *image);

// ---- Names, downloads and the index ----------------------------------------

struct mapsite_index_t {
  uint32_t id;
  uint64_t bytes;
  uint8_t sha256[32];
  char path[256];
};

void ms_clean(const char *text, char *out, size_t size, size_t limit);
void MS_FolderName(const char *title, uint32_t id, char *out, size_t size);
bool MS_FileName(const char *file, uint32_t id, bool numbered, char *out, size_t size);
bool MS_MapPath(const mapsite_map_t *map, bool numbered, char *out, size_t size);
bool MS_IndexFormatLine(const mapsite_index_t *record, char *out, size_t size);
bool MS_IndexParseLine(const char *line, mapsite_index_t *record);
// By id, or with id 0 by SHA-256 and size; the last matching line wins.
bool MS_IndexLookup(const char *text, uint32_t id, const mapsite_index_t *record, mapsite_index_t *out);
bool CL_MapSiteOnDisk(uint32_t id, char *out_path);  // out: 256 bytes; under the lock
bool MS_SameFile(const char *path, uint64_t size, const uint8_t digest[32]);
void CL_MapSiteScanEntry(const char *name, const char *path, bool is_directory, bool is_file, void *user);
void CL_MapSiteRunDownload(uint32_t id);
void CL_MapSiteReadIndex();
// Appends a record to the index file and to the text in memory (lock held).
bool MS_IndexAppend(const mapsite_index_t *record);
constexpr size_t MS_INDEX_MAX = 16 * 1024 * 1024;

// ---- State, worker and commands --------------------------------------------

constexpr int MS_CACHE_ENTRIES = 8;
constexpr uint32_t MS_CACHE_MS = 600000;
constexpr uint32_t MS_DETAIL_DELAY_MS = 400;
constexpr uint32_t MS_DETAIL_FRESH_MS = 300000;
constexpr uint32_t MS_PACE_MS = 1000;

struct ms_cache_entry_t {
  char address[1024];
  char *body;
  size_t length;
  uint32_t time;
};

struct mapsite_state_t {
  SDL_mutex *lock;
  SDL_cond *wake;
  SDL_atomic_t running, stop, cancel_download, too_big;
  uint8_t started;
  uint8_t available;
  uint8_t busy;
  uint32_t changes;
  char query[64];
  uint32_t sort;
  uint32_t players;
  uint32_t search_generation;
  uint32_t page_request;
  uint32_t detail_request;
  uint32_t detail_requested_at;
  uint32_t download_request;
  mapsite_map_t *rows;
  uint32_t row_count, page, pages;
  uint32_t downloading;
  uint32_t percent;
  uint32_t downloaded;
  char status[160];
  char *index_text;
  size_t index_length;
  char game_dirs[16][256];
  int game_dir_count;
  char feed_folder[256];
  uint32_t last_request;
  ms_cache_entry_t cache[MS_CACHE_ENTRIES];
};
extern mapsite_state_t ms;

// The clock and the sleep the browser paces and times itself with, and the
// worker's wait for a command (the lock held, at most that long, by that
// clock; 0 when woken); tests set their own.
extern uint32_t (*ms_now)();
extern void (*ms_sleep)(uint32_t milliseconds);
extern int (*ms_wait)(uint32_t milliseconds);

void CL_MapSiteInit();
void CL_MapSiteShutdown();
void CL_MapSiteStatus(mapsite_status_t *out);
bool CL_MapSiteRow(int index, mapsite_row_t *out);
bool CL_MapSiteStart();
// Sets the status line and logs it; the caller holds the lock.
void CL_MapSiteSay(const char *format, ...) __attribute__((format(printf, 1, 2)));
bool CL_MapSitePace();
void CL_MapSiteProgress(uint64_t received, int64_t total, void *user);
// The body of a page (owned by the cache, used only by the worker), or null
// with the reason. fresh: read again even when the cache holds it.
const char *CL_MapSitePage(const char *address, const char *feed_name, size_t *length, char *error,
                           size_t error_size, bool fresh);
bool CL_MapSiteRunDetail(uint32_t id, mapsite_map_t *row, char *error, size_t error_size, bool fresh);
int CL_MapSiteThread(void *);
// A page or a picture over HTTPS (paced) into a buffer of MS_PAGE_SIZE.
bool ms_get(const char *address, char *buffer, size_t *length, char *error, size_t error_size);
// A file of the feed folder: its first MS_PAGE_SIZE - 1 bytes into a buffer
// of MS_PAGE_SIZE, NUL-terminated; false with the reason.
bool ms_feed_read(const char *feed_name, char *buffer, size_t *length, char *error, size_t error_size);
// Every list row of an id; the caller holds the lock.
void ms_for_rows(uint32_t id, void (*visit)(mapsite_map_t *row, void *user), void *user);

void CL_MapSiteSearch_f();
void CL_MapSiteMore_f();
void CL_MapSiteSelect_f();
void CL_MapSiteGet_f();
void CL_MapSiteStatus_f();
