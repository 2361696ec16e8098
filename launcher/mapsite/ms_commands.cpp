// The map browser's console commands, which the menu module drives it with,
// and the snapshots it reads back: all on the main thread, meeting the
// worker under the browser's lock.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/core/cmd.h"
#include "launcher/mapsite/mapsite.h"
#include "launcher/update/update.h"

// Starts the browser on the first command; false (and the reason told) when
// it cannot be used.
static bool ms_ready() {
  if (!ms.lock) {
    upd_say("mapsite: the map browser did not start");
    return false;
  }
  if (!ms.started) CL_MapSiteStart();
  SDL_LockMutex(ms.lock);
  bool available = ms.available != 0;
  char status[sizeof(ms.status)];
  memcpy(status, ms.status, sizeof(status));
  SDL_UnlockMutex(ms.lock);
  if (!available) upd_say("mapsite: %s", status);
  return available;
}

// A row number as typed; false for anything but a plain number.
static bool ms_row_argument(const char *text, uint32_t *row) {
  char *end;
  unsigned long value = strtoul(text, &end, 10);
  if (!*text || *end || text[0] == '-' || text[0] == '+' || value > UINT32_MAX) return false;
  *row = static_cast<uint32_t>(value);
  return true;
}

void CL_MapSiteSearch_f() {
  if (!ms_ready()) return;
  uint32_t sort = 0, players = 0;
  int i = 1;
  for (; i < Cmd_Argc(); i += 2) {
    const char *option = Cmd_Argv(i), *value = Cmd_Argv(i + 1);
    if (strcmp(option, "-sort") == 0) {
      sort = strcmp(value, "downloads") == 0 ? 1 : strcmp(value, "rating") == 0 ? 2 : 0;
    } else if (strcmp(option, "-players") == 0) {
      long n = strtol(value, nullptr, 10);
      players = static_cast<uint32_t>(n < 0 ? 0 : n > 24 ? 24 : n);
    } else {
      break;
    }
  }
  const char *text = i < Cmd_Argc() ? Cmd_ArgsFrom(i) : "";
  SDL_LockMutex(ms.lock);
  ms.search_generation++;
  snprintf(ms.query, sizeof(ms.query), "%s", text);
  ms.sort = sort;
  ms.players = players;
  ms.page_request = 1;
  ms.detail_request = 0;
  ms.row_count = ms.page = ms.pages = 0;
  if (ms.query[0])
    CL_MapSiteSay("Searching %s for \"%s\"", ms_site_name, ms.query);
  else
    CL_MapSiteSay("Loading %s's maps", ms_site_name);
  SDL_CondSignal(ms.wake);
  SDL_UnlockMutex(ms.lock);
}

void CL_MapSiteMore_f() {
  if (!ms_ready()) return;
  SDL_LockMutex(ms.lock);
  if (ms.page > 0 && ms.page < ms.pages && ms.row_count < MS_MAX_ROWS && !ms.page_request) {
    ms.page_request = ms.page + 1;
    CL_MapSiteSay("Loading page %u of %u", ms.page_request, ms.pages);
  }
  SDL_CondSignal(ms.wake);
  SDL_UnlockMutex(ms.lock);
}

void CL_MapSiteSelect_f() {
  if (!ms_ready()) return;
  uint32_t row;
  bool valid = ms_row_argument(Cmd_Argv(1), &row);
  SDL_LockMutex(ms.lock);
  if (valid && row < ms.row_count) {
    const mapsite_map_t &map = ms.rows[row];
    if (!map.detail_read || (map.image[0] && !map.preview_path[0])) {
      ms.detail_request = map.id;
      ms.detail_requested_at = ms_now();
    }
  }
  SDL_CondSignal(ms.wake);
  SDL_UnlockMutex(ms.lock);
}

void CL_MapSiteGet_f() {
  if (!ms_ready()) return;
  uint32_t row;
  bool valid = ms_row_argument(Cmd_Argv(1), &row);
  SDL_LockMutex(ms.lock);
  if (!valid || row >= ms.row_count) {
    SDL_UnlockMutex(ms.lock);
    upd_say("mapsite: no row %s", Cmd_Argv(1));
    return;
  }
  const mapsite_map_t &map = ms.rows[row];
  char path[256];
  if (ms.downloading) {
    CL_MapSiteSay("Wait for the download that is running");
  } else if (CL_MapSiteOnDisk(map.id, path)) {
    ms.downloaded = map.id;
    CL_MapSiteSay("Already on disk: %s", path);
  } else {
    ms.percent = 0;
    ms.download_request = map.id;
    ms.downloading = map.id;
    CL_MapSiteSay("Downloading %s", map.file[0] ? map.file : map.title);
  }
  SDL_CondSignal(ms.wake);
  SDL_UnlockMutex(ms.lock);
}

void CL_MapSiteStatus_f() {
  if (!ms_ready()) return;
  mapsite_status_t status;
  CL_MapSiteStatus(&status);
  SDL_LockMutex(ms.lock);
  uint32_t sort = ms.sort, players = ms.players;
  SDL_UnlockMutex(ms.lock);
  upd_say("mapsite: \"%s\" sort %u players %u, %u rows, page %u of %u, %s", status.Query, sort, players,
                 status.Rows, status.Page, status.Pages, status.Status);
  mapsite_row_t row;
  for (int i = 0; CL_MapSiteRow(i, &row); i++)
    upd_say("mapsite: %d. [%u] %s by %s, %u players, %s%s%s", i, row.Id, row.Title, row.Author, row.Players,
                   row.SizeText, row.OnDisk ? ", on disk: " : "", row.OnDisk ? row.DiskPath : "");
}

// ---- Snapshots for the menu module -----------------------------------------

void CL_MapSiteStatus(mapsite_status_t *out) {
  memset(out, 0, sizeof(*out));
  if (!ms.lock) {
    out->Available = 1;
    return;
  }
  SDL_LockMutex(ms.lock);
  out->Changes = ms.changes;
  out->Rows = ms.row_count;
  out->Page = ms.page;
  out->Pages = ms.pages;
  out->Available = ms.started ? ms.available : 1;
  out->Busy = ms.busy || ms.page_request;
  out->Downloading = ms.downloading;
  out->Percent = ms.percent;
  out->Downloaded = ms.downloaded;
  snprintf(out->Query, sizeof(out->Query), "%s", ms.query);
  snprintf(out->Status, sizeof(out->Status), "%s", ms.status);
  SDL_UnlockMutex(ms.lock);
}

bool CL_MapSiteRow(int index, mapsite_row_t *out) {
  memset(out, 0, sizeof(*out));
  if (!ms.lock || index < 0) return false;
  SDL_LockMutex(ms.lock);
  bool found = static_cast<uint32_t>(index) < ms.row_count;
  if (found) {
    const mapsite_map_t &map = ms.rows[index];
    out->Id = map.id;
    out->Players = map.players;
    out->Downloads = map.downloads;
    out->AreaWidth = map.area_width;
    out->AreaHeight = map.area_height;
    out->Tileset = map.tileset;
    out->DetailRead = map.detail_read;
    out->NewerExists = map.newer;
    out->OnDisk = map.on_disk;
    out->TooBig = map.size > MS_MAX_MAP_BYTES;
#define MS_COPY(to, from) snprintf(out->to, sizeof(out->to), "%s", map.from)
    MS_COPY(Title, title);
    MS_COPY(Author, author);
    MS_COPY(File, file);
    MS_COPY(SizeText, size_text);
    MS_COPY(Category, category);
    MS_COPY(Date, date);
    MS_COPY(GameVersion, game_version);
    MS_COPY(RecommendedPlayers, recommended);
    MS_COPY(Description, description);
    MS_COPY(DiskPath, disk_path);
    MS_COPY(PreviewPath, preview_path);
#undef MS_COPY
  }
  SDL_UnlockMutex(ms.lock);
  return found;
}
