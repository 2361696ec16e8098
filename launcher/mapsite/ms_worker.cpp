// The map browser's state and its "mapsite" worker thread: start and
// shutdown, the request slots served in order (download, page, detail),
// search generations, the page cache and the pacing of network requests.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/core/cmd.h"
#include "common/files/fs.h"
#include "common/files/fs_regular.h"
#include "launcher/mapsite/mapsite.h"
#include "launcher/update/update.h"

mapsite_state_t ms;

static uint32_t ms_ticks() { return SDL_GetTicks(); }
static void ms_delay(uint32_t milliseconds) { SDL_Delay(milliseconds); }
static int ms_cond_wait(uint32_t milliseconds) { return SDL_CondWaitTimeout(ms.wake, ms.lock, milliseconds); }
uint32_t (*ms_now)() = ms_ticks;
void (*ms_sleep)(uint32_t) = ms_delay;
int (*ms_wait)(uint32_t) = ms_cond_wait;

static void ms_free_state() {
  free(ms.rows);
  free(ms.index_text);
  for (ms_cache_entry_t &entry : ms.cache) free(entry.body);
  if (ms.wake) SDL_DestroyCond(ms.wake);
  if (ms.lock) SDL_DestroyMutex(ms.lock);
  memset(&ms, 0, sizeof(ms));
}

void CL_MapSiteInit() {
  if (ms.lock) return;
  ms.lock = SDL_CreateMutex();
  ms.wake = SDL_CreateCond();
  ms.rows = static_cast<mapsite_map_t *>(calloc(MS_MAX_ROWS, sizeof(mapsite_map_t)));
  if (!ms.lock || !ms.wake || !ms.rows) {
    fprintf(stderr, "mapsite: cannot start the map browser: %s\n", ms.rows ? SDL_GetError() : "out of memory");
    ms_free_state();
    return;
  }
  const char *feed = getenv("GVN_MAPSITE_FEED");
  if (feed && *feed && strlen(feed) < sizeof(ms.feed_folder)) {
    snprintf(ms.feed_folder, sizeof(ms.feed_folder), "%s", feed);
    fprintf(stderr, "mapsite: reading %s's pages from %s\n", ms_site_name, ms.feed_folder);
  } else if (feed && *feed) {
    fprintf(stderr, "mapsite: GVN_MAPSITE_FEED is longer than %zu characters, so %s is read over the network\n",
            sizeof(ms.feed_folder) - 1, ms_site_name);
  }
  static const struct {
    const char *name;
    xcommand_t function;
  } commands[] = {{"mapsite_search", CL_MapSiteSearch_f},
                  {"mapsite_more", CL_MapSiteMore_f},
                  {"mapsite_select", CL_MapSiteSelect_f},
                  {"mapsite_get", CL_MapSiteGet_f},
                  {"mapsite_status", CL_MapSiteStatus_f}};
  for (const auto &command : commands)
    if (!Cmd_Exists(command.name)) Cmd_AddCommand(command.name, command.function);
}

void CL_MapSiteShutdown() {
  if (!ms.lock) return;
  SDL_AtomicSet(&ms.stop, 1);
  SDL_AtomicSet(&ms.cancel_download, 1);
  SDL_LockMutex(ms.lock);
  SDL_CondSignal(ms.wake);
  SDL_UnlockMutex(ms.lock);
  for (uint32_t start = ms_now(); SDL_AtomicGet(&ms.running) && ms_now() - start < 2000;) ms_sleep(10);
  // A worker still inside a transfer or a disk write keeps everything it
  // may touch: it ends with the process.
  bool ended = false;
  if (SDL_TryLockMutex(ms.lock) == 0) {
    ended = SDL_AtomicGet(&ms.running) == 0;
    SDL_UnlockMutex(ms.lock);
  }
  if (!ended) {
    fprintf(stderr, "mapsite: the worker did not stop within 2 seconds\n");
    return;
  }
  ms_free_state();
}

bool CL_MapSiteStart() {
  ms.started = 1;
  if (!ms.feed_folder[0] && !HTTP_Available()) {
    SDL_LockMutex(ms.lock);
    ms.available = 0;
    snprintf(ms.status, sizeof(ms.status), "Online maps need libcurl, which this system lacks");
    SDL_UnlockMutex(ms.lock);
    return false;
  }
  SDL_LockMutex(ms.lock);
  ms.available = 1;
  ms.game_dir_count = FS_GameDirectories(ms.game_dirs, 16);
  CL_MapSiteReadIndex();
  SDL_UnlockMutex(ms.lock);
  SDL_AtomicSet(&ms.running, 1);
  SDL_Thread *worker = SDL_CreateThread(CL_MapSiteThread, "mapsite", nullptr);
  if (!worker) {
    fprintf(stderr, "mapsite: cannot start a thread: %s\n", SDL_GetError());
    SDL_AtomicSet(&ms.running, 0);
    SDL_LockMutex(ms.lock);
    ms.available = 0;
    snprintf(ms.status, sizeof(ms.status), "The map browser cannot start a thread");
    SDL_UnlockMutex(ms.lock);
    return false;
  }
  SDL_DetachThread(worker);
  return true;
}

void CL_MapSiteSay(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(ms.status, sizeof(ms.status), format, args);
  va_end(args);
  ms.changes++;
  fprintf(stderr, "mapsite: %s\n", ms.status);
}

bool CL_MapSitePace() {
  if (!ms.feed_folder[0]) {
    while (ms.last_request && ms_now() - ms.last_request < MS_PACE_MS && !SDL_AtomicGet(&ms.stop)) ms_sleep(20);
    ms.last_request = ms_now();
    if (!ms.last_request) ms.last_request = 1;
  }
  return !SDL_AtomicGet(&ms.stop);
}

void CL_MapSiteProgress(uint64_t received, int64_t total, void *user) {
  if (received > MS_MAX_MAP_BYTES || (total > 0 && static_cast<uint64_t>(total) > MS_MAX_MAP_BYTES)) {
    SDL_AtomicSet(&ms.too_big, 1);
    SDL_AtomicSet(&ms.cancel_download, 1);
  }
  uint64_t expected = user ? *static_cast<const uint64_t *>(user) : 0;
  uint32_t percent = 0;
  if (expected) percent = static_cast<uint32_t>(received >= expected ? 99 : received * 100 / expected);
  if (percent > 99) percent = 99;
  SDL_LockMutex(ms.lock);
  if (ms.percent != percent) {
    ms.percent = percent;
    ms.changes++;
  }
  SDL_UnlockMutex(ms.lock);
}

void ms_for_rows(uint32_t id, void (*visit)(mapsite_map_t *row, void *user), void *user) {
  for (uint32_t i = 0; i < ms.row_count; i++)
    if (ms.rows[i].id == id) visit(&ms.rows[i], user);
}

// ---- Page cache -------------------------------------------------------------

bool ms_get(const char *address, char *buffer, size_t *length, char *error, size_t error_size) {
  *length = 0;
  if (!CL_MapSitePace()) {
    snprintf(error, error_size, "the map browser is stopping");
    return false;
  }
  http_request_t request{};
  request.Buffer = buffer;
  request.Capacity = MS_PAGE_SIZE;
  request.ConnectTimeout = 10;
  request.Timeout = 20;
  request.LowSpeedTime = 20;
  request.Cancel = &ms.stop;
  request.Allow = MS_UrlAllowed;
  bool ok = HTTP_Get(address, &request, error, error_size);
  *length = request.Length;
  return ok;
}

bool ms_feed_read(const char *feed_name, char *buffer, size_t *length, char *error, size_t error_size) {
  *length = 0;
  char path[256];
  int n = snprintf(path, sizeof(path), "%s/%s", ms.feed_folder, feed_name);
  int fd = n > 0 && static_cast<size_t>(n) < sizeof(path) ? FS_OpenRegular(path, 0, nullptr, nullptr) : -1;
  if (fd < 0) {
    snprintf(error, error_size, "no %s in the feed folder", feed_name);
    return false;
  }
  // Like a page from the site, a file gives its first MS_PAGE_SIZE - 1
  // bytes, however long it is.
  size_t used = 0;
  bool ok = true;
  while (used + 1 < MS_PAGE_SIZE) {
    ssize_t got = read(fd, buffer + used, MS_PAGE_SIZE - 1 - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      snprintf(error, error_size, "cannot read %s in the feed folder: %s", feed_name, strerror(errno));
      ok = false;
    }
    if (got <= 0) break;
    used += static_cast<size_t>(got);
  }
  close(fd);
  buffer[used] = 0;
  *length = used;
  return ok;
}

const char *CL_MapSitePage(const char *address, const char *feed_name, size_t *length, char *error,
                           size_t error_size, bool fresh) {
  uint32_t now = ms_now();
  // An address too long for the cache's key is read every time: a cut key
  // could answer for another address.
  bool keyed = strlen(address) < sizeof(ms.cache[0].address);
  for (ms_cache_entry_t &entry : ms.cache) {
    if (fresh || !keyed || !entry.body || strcmp(entry.address, address) != 0) continue;
    if (now - entry.time < MS_CACHE_MS) {
      *length = entry.length;
      return entry.body;
    }
  }
  char *body = static_cast<char *>(malloc(MS_PAGE_SIZE));
  if (!body) {
    snprintf(error, error_size, "out of memory");
    return nullptr;
  }
  size_t got = 0;
  if (ms.feed_folder[0]) {
    if (!ms_feed_read(feed_name, body, &got, error, error_size)) {
      free(body);
      return nullptr;
    }
  } else if (!ms_get(address, body, &got, error, error_size)) {
    free(body);
    return nullptr;
  }
  body[got] = 0;
  // The same address's old entry first, then an unused one, then the oldest.
  ms_cache_entry_t *slot = nullptr;
  for (ms_cache_entry_t &entry : ms.cache)
    if (keyed && entry.body && strcmp(entry.address, address) == 0) slot = &entry;
  for (ms_cache_entry_t &entry : ms.cache)
    if (!slot && !entry.body) slot = &entry;
  if (!slot) {
    slot = &ms.cache[0];
    for (ms_cache_entry_t &entry : ms.cache)
      if (now - entry.time > now - slot->time) slot = &entry;
  }
  free(slot->body);
  snprintf(slot->address, sizeof(slot->address), "%s", keyed ? address : "");
  slot->body = body;
  slot->length = got;
  slot->time = now;
  *length = got;
  return body;
}

// ---- Serving the requests ---------------------------------------------------

static void store_detail(mapsite_map_t *row, void *user) {
  const mapsite_map_t *parsed = static_cast<const mapsite_map_t *>(user);
  memcpy(row, parsed, MS_PARSED_BYTES);
  row->detail_time = parsed->detail_time;
}

bool CL_MapSiteRunDetail(uint32_t id, mapsite_map_t *row, char *error, size_t error_size, bool fresh) {
  char address[1024], feed_name[64];
  MS_MapUrl(id, address, sizeof(address));
  snprintf(feed_name, sizeof(feed_name), "map-%u.html", id);
  size_t length;
  const char *body = CL_MapSitePage(address, feed_name, &length, error, error_size, fresh);
  if (!body) return false;
  if (!MS_ParseMap(body, length, row)) {
    snprintf(error, error_size, "the map's page could not be read");
    return false;
  }
  row->id = id;
  row->detail_time = ms_now();
  SDL_LockMutex(ms.lock);
  ms_for_rows(id, store_detail, row);
  ms.changes++;
  SDL_UnlockMutex(ms.lock);
  return true;
}

static void ms_run_search(uint32_t page, uint32_t generation, const char *query, uint32_t sort, uint32_t players) {
  mapsite_result_t *result = static_cast<mapsite_result_t *>(calloc(1, sizeof(mapsite_result_t)));
  char address[1024], feed_name[64], error[160] = "";
  const char *body = nullptr;
  size_t length = 0;
  bool parsed = false;
  if (!result) {
    snprintf(error, sizeof(error), "out of memory");
  } else {
    MS_SearchUrl(query, sort, players, page, address, sizeof(address));
    snprintf(feed_name, sizeof(feed_name), "search-%u.html", page);
    body = CL_MapSitePage(address, feed_name, &length, error, sizeof(error), false);
    parsed = body && MS_ParseSearch(body, length, result);
    if (body && !parsed) snprintf(error, sizeof(error), "the answer was no map list");
  }
  SDL_LockMutex(ms.lock);
  ms.busy = 0;
  if (generation == ms.search_generation) {
    if (!parsed) {
      CL_MapSiteSay("%s did not answer: %s", ms_site_name, error);
    } else if (result->count) {
      if (page == 1) ms.row_count = 0;
      for (uint32_t i = 0; i < result->count && ms.row_count < MS_MAX_ROWS; i++) {
        mapsite_map_t *row = &ms.rows[ms.row_count++];
        *row = result->maps[i];
        row->on_disk = CL_MapSiteOnDisk(row->id, row->disk_path);
        CL_MapSitePreviewPath(row->id, row->preview_path);
      }
      ms.page = page;
      ms.pages = result->pages > page ? result->pages : page;
      CL_MapSiteSay("%u maps, page %u of %u", ms.row_count, ms.page, ms.pages);
    } else if (page == 1) {
      ms.row_count = ms.page = ms.pages = 0;
      CL_MapSiteSay("No maps found");
    } else {
      // An empty later page: the list ends where it is.
      ms.pages = ms.page;
      CL_MapSiteSay("%u maps, page %u of %u", ms.row_count, ms.page, ms.pages);
    }
  }
  SDL_UnlockMutex(ms.lock);
  free(result);
}

static void store_preview(mapsite_map_t *row, void *user) {
  snprintf(row->preview_path, sizeof(row->preview_path), "%s", static_cast<const char *>(user));
}

static void ms_run_detail(uint32_t id, mapsite_map_t *copy) {
  if (!copy->detail_read) {
    char error[160];
    if (!CL_MapSiteRunDetail(id, copy, error, sizeof(error), false)) {
      fprintf(stderr, "mapsite: map %u: %s\n", id, error);
      return;
    }
  }
  if (!copy->image[0]) return;
  CL_MapSiteRunPreview(id, copy->image);
  char preview[256];
  if (!CL_MapSitePreviewPath(id, preview)) return;
  SDL_LockMutex(ms.lock);
  ms_for_rows(id, store_preview, preview);
  ms.changes++;
  SDL_UnlockMutex(ms.lock);
}

int CL_MapSiteThread(void *) {
  SDL_LockMutex(ms.lock);
  for (;;) {
    if (SDL_AtomicGet(&ms.stop)) {
      // Cleared under the lock: whoever sees it cleared there sees all this
      // thread did before (and may then destroy the lock).
      SDL_AtomicSet(&ms.running, 0);
      SDL_UnlockMutex(ms.lock);
      return 0;
    }
    uint32_t download = 0, page = 0, detail = 0, generation = 0, sort = 0, players = 0;
    char query[sizeof(ms.query)];
    if (ms.download_request) {
      download = ms.download_request;
      ms.download_request = 0;
    } else if (ms.page_request) {
      page = ms.page_request;
      ms.page_request = 0;
      ms.busy = 1;
      generation = ms.search_generation;
      sort = ms.sort;
      players = ms.players;
      memcpy(query, ms.query, sizeof(query));
    } else if (ms.detail_request) {
      // Quick selections while the player scrolls fetch only the last one:
      // a selection is served once it is MS_DETAIL_DELAY_MS old, and a wake
      // before that (another command) waits only for what remains.
      uint32_t age = ms_now() - ms.detail_requested_at;
      if (age < MS_DETAIL_DELAY_MS) {
        ms_wait(MS_DETAIL_DELAY_MS - age);
        continue;
      }
      detail = ms.detail_request;
      ms.detail_request = 0;
    } else {
      ms_wait(1000);
      continue;
    }
    mapsite_map_t *copy = nullptr;
    if (detail) {
      for (uint32_t i = 0; i < ms.row_count && !copy; i++)
        if (ms.rows[i].id == detail) {
          copy = static_cast<mapsite_map_t *>(malloc(sizeof(mapsite_map_t)));
          if (copy) *copy = ms.rows[i];
        }
    }
    SDL_UnlockMutex(ms.lock);
    // Each request publishes its result with its change count in one
    // locked step, so a snapshot never shows a result not yet counted.
    if (download) CL_MapSiteRunDownload(download);
    if (page) ms_run_search(page, generation, query, sort, players);
    if (copy) ms_run_detail(detail, copy);
    free(copy);
    SDL_LockMutex(ms.lock);
  }
}
