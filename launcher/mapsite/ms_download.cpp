// Map downloads: the folder and file names a map gets in
// Maps/tessary/<folder>/<file>, the transfer into "<file>.part", the check
// that it is a Warcraft III map, the search for the same map already on disk
// (SHA-256 and size), numbered names on a collision, and the index record.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/files/fs.h"
#include "common/files/fs_regular.h"
#include "launcher/mapsite/mapsite.h"
#include "launcher/update/update.h"

// ---- Names ------------------------------------------------------------------

static bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
static bool is_separator(char c) { return c == ' ' || c == '.'; }

void ms_clean(const char *text, char *out, size_t size, size_t limit) {
  if (size == 0) return;
  size_t length = 0, room = size - 1 < limit ? size - 1 : limit;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p && length < room; p++) {
    unsigned char c = *p;
    if (c == '|') {
      // Warcraft III colour codes: |cAARRGGBB starts a colour, |r ends it.
      if (p[1] == 'c') {
        int digits = 0;
        while (digits < 8 && is_hex(static_cast<char>(p[2 + digits]))) digits++;
        if (digits == 8) {
          p += 9;
          continue;
        }
      }
      if (p[1] == 'r' || p[1] == 'R') {
        p++;
        continue;
      }
      if (p[1] == 'n' || p[1] == 'N') p++;
      c = ' ';
    }
    if (c >= 0x7F) continue;
    if (c < 32 || strchr("\\/:*?\"<>|", c)) c = ' ';
    if (is_separator(static_cast<char>(c)) && (length == 0 || is_separator(out[length - 1]))) continue;
    out[length++] = static_cast<char>(c);
  }
  while (length && is_separator(out[length - 1])) length--;
  out[length] = 0;
  static const char *const ms_reserved[] = {"CON", "PRN", "AUX", "NUL", "COM", "LPT"};
  for (const char *reserved : ms_reserved) {
    char after = length >= 3 ? out[3] : 1;
    if (length >= 3 && strncasecmp(out, reserved, 3) == 0 && (after == 0 || after == '.' || (after >= '0' && after <= '9'))) {
      if (length + 1 <= room) {
        memmove(out + 1, out, length + 1);
        out[0] = '_';
      }
      break;
    }
  }
}

static bool has_alnum(const char *text) {
  for (; *text; text++)
    if ((*text >= '0' && *text <= '9') || (*text >= 'a' && *text <= 'z') || (*text >= 'A' && *text <= 'Z'))
      return true;
  return false;
}

void MS_FolderName(const char *title, uint32_t id, char *out, size_t size) {
  char name[64];
  ms_clean(title, name, sizeof(name), 48);
  // A version word at the end ("v1.2", "1.0.3") would give every version of
  // a map a folder of its own.
  char *blank = strrchr(name, ' ');
  if (blank && blank - name > 2) {
    const char *word = blank + 1;
    bool had_v = *word == 'v' || *word == 'V';
    if (had_v) word++;
    bool version = *word >= '0' && *word <= '9';
    bool dot = false;
    for (const char *p = word; *p && version; p++) {
      if (*p == '.') dot = true;
      else if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))) version = false;
    }
    if (version && (had_v || dot)) {
      char *end = blank;
      while (end > name && strchr(" -_.", end[-1])) end--;
      *end = 0;
    }
  }
  if (!has_alnum(name))
    snprintf(out, size, "Map %u", id);
  else
    snprintf(out, size, "%s", name);
}

bool MS_FileName(const char *file, uint32_t id, bool numbered, char *out, size_t size) {
  size_t length = strlen(file);
  if (length < 4 || (strcasecmp(file + length - 4, ".w3x") != 0 && strcasecmp(file + length - 4, ".w3m") != 0))
    return false;
  const char *extension = file + length - 4;
  char stem_text[81], stem[96], suffix[24] = "";
  snprintf(stem_text, sizeof(stem_text), "%.*s", static_cast<int>(length - 4 < 80 ? length - 4 : 80), file);
  ms_clean(stem_text, stem, sizeof(stem), 80);
  if (numbered) snprintf(suffix, sizeof(suffix), " (%u)", id);
  size_t keep = 80 - strlen(suffix) - 4;
  if (strlen(stem) > keep) {
    stem[keep] = 0;
    for (size_t n = strlen(stem); n && is_separator(stem[n - 1]); n--) stem[n - 1] = 0;
  }
  int n = stem[0] ? snprintf(out, size, "%s%s%s", stem, suffix, extension)
                  : snprintf(out, size, "Map %u%s%s", id, suffix, extension);
  return n > 0 && static_cast<size_t>(n) < size;
}

bool MS_MapPath(const mapsite_map_t *map, bool numbered, char *out, size_t size) {
  char folder[64], file[81];
  MS_FolderName(map->title, map->id, folder, sizeof(folder));
  if (!MS_FileName(map->file, map->id, numbered, file, sizeof(file))) return false;
  int n = snprintf(out, size, "Maps\\tessary\\%s\\%s", folder, file);
  return n > 0 && static_cast<size_t>(n) < size && !strstr(out, "..");
}

// ---- The same map already on disk -------------------------------------------

bool MS_SameFile(const char *path, uint64_t size, const uint8_t digest[32]) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != size) return false;
  uint8_t other[32];
  uint64_t bytes;
  return UPD_Sha256File(path, other, &bytes) && bytes == size && memcmp(other, digest, 32) == 0;
}

namespace {
struct ms_scan_t {
  uint64_t size;
  const uint8_t *digest;
  int depth;
  char relative[256];  // of the folder being walked, '\' separators
  char found[256];     // the game path of the copy, once found
};
}  // namespace

void CL_MapSiteScanEntry(const char *name, const char *path, bool is_directory, bool is_file, void *user) {
  ms_scan_t *scan = static_cast<ms_scan_t *>(user);
  if (scan->found[0]) return;
  // A name that could not stand in an index line is never recorded.
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; p++)
    if (*p < 32 || *p == 127) return;
  char relative[256];
  int n = snprintf(relative, sizeof(relative), "%s\\%s", scan->relative, name);
  if (n < 0 || static_cast<size_t>(n) >= sizeof(relative)) return;
  if (is_directory) {
    if (scan->depth >= 8) return;
    ms_scan_t inner = *scan;
    inner.depth++;
    memcpy(inner.relative, relative, sizeof(relative));
    FS_ForEachDiskEntry(path, CL_MapSiteScanEntry, &inner);
    memcpy(scan->found, inner.found, sizeof(scan->found));
    return;
  }
  size_t length = strlen(name);
  if (!is_file || length < 5 ||
      (strcasecmp(name + length - 4, ".w3x") != 0 && strcasecmp(name + length - 4, ".w3m") != 0))
    return;
  if (MS_SameFile(path, scan->size, scan->digest)) memcpy(scan->found, relative, sizeof(relative));
}

// The game path of a copy of these bytes under a game directory's Maps.
static bool ms_find_copy(uint64_t size, const uint8_t digest[32], char *found) {
  for (int i = 0; i < ms.game_dir_count; i++) {
    char maps[512];
    snprintf(maps, sizeof(maps), "%s/Maps", ms.game_dirs[i]);
    ms_scan_t scan{size, digest, 1, "Maps", ""};
    FS_ForEachDiskEntry(maps, CL_MapSiteScanEntry, &scan);
    if (scan.found[0]) {
      snprintf(found, 256, "%s", scan.found);
      return true;
    }
  }
  return false;
}

// ---- The download -----------------------------------------------------------

namespace {
struct ms_download_t {
  uint32_t id;
  mapsite_map_t row;
  char path[256];    // game path, unnumbered
  char disk[256];    // its disk path
  char part[256];    // the download's disk path
  char folder[256];  // the map's folder on disk
  bool made_folder;
  FILE *file;
  char error[160];
};
}  // namespace

static bool ms_fail(ms_download_t *d, const char *format, ...) __attribute__((format(printf, 2, 3)));
static bool ms_fail(ms_download_t *d, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(d->error, sizeof(d->error), format, args);
  va_end(args);
  return false;
}

static void store_on_disk(mapsite_map_t *row, void *) { row->on_disk = CL_MapSiteOnDisk(row->id, row->disk_path); }

static bool ms_copy_from_feed(ms_download_t *d) {
  char source[256];
  const char *name = d->row.file;
  // The site's file name chooses a file inside the feed folder, never outside.
  int n = snprintf(source, sizeof(source), "%s/%s", ms.feed_folder, name);
  FILE *in = nullptr;
  if (!strchr(name, '/') && strcmp(name, "..") != 0 && n > 0 && static_cast<size_t>(n) < sizeof(source)) {
    int fd = FS_OpenRegular(source, 0, nullptr, nullptr);
    in = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!in && fd >= 0) close(fd);
  }
  if (!in) return ms_fail(d, "no %s in the feed folder", name);
  char block[16 * 1024];
  uint64_t received = 0;
  int error = 0;  // the system's reason a read or write failed
  bool ok = true;
  for (;;) {
    size_t got = fread(block, 1, sizeof(block), in);
    if (got && fwrite(block, 1, got, d->file) != got) {
      ok = false;
      error = errno;
    }
    received += got;
    if (got) CL_MapSiteProgress(received, 0, &d->row.size);
    if (!ok || got < sizeof(block) || SDL_AtomicGet(&ms.cancel_download)) break;
  }
  if (ok && ferror(in)) {
    ok = false;
    error = errno;
  }
  if (ok && fflush(d->file) != 0) {
    ok = false;
    error = errno;
  }
  bool cancelled = SDL_AtomicGet(&ms.cancel_download);
  ok = fclose(in) == 0 && ok && !cancelled;
  if (ok) return true;
  if (cancelled) return ms_fail(d, "cannot copy %s: the download was cancelled", name);
  return ms_fail(d, "cannot copy %s: %s", name, strerror(error ? error : EIO));
}

static bool ms_fetch(ms_download_t *d, char *error, size_t error_size) {
  if (!CL_MapSitePace()) {
    snprintf(error, error_size, "the map browser is stopping");
    return false;
  }
  http_request_t request{};
  request.File = d->file;
  request.ConnectTimeout = 10;
  request.LowSpeedTime = 30;
  request.LeastRate = HTTP_FILE_LEAST_RATE;
  // The size the site states bounds the time (an hour when it states none);
  // the bytes are bounded by the most any map may hold.
  request.Timeout = HTTP_TotalBound(d->row.size, HTTP_FILE_LEAST_RATE);
  request.MaxBytes = MS_MAX_MAP_BYTES;
  request.Cancel = &ms.cancel_download;
  request.Progress = CL_MapSiteProgress;
  request.User = &d->row.size;
  request.Allow = MS_UrlAllowed;
  bool ok = HTTP_Get(d->row.download, &request, error, error_size);
  // Past the most a map may hold: as when the progress sees it, no retry.
  if (request.TooLarge) {
    SDL_AtomicSet(&ms.too_big, 1);
    SDL_AtomicSet(&ms.cancel_download, 1);
  }
  return ok;
}

static bool ms_transfer(ms_download_t *d) {
  if (ms.feed_folder[0]) return ms_copy_from_feed(d);
  if (!d->row.download[0]) return ms_fail(d, "the map's page gives no download address");
  char error[160];
  bool ok = ms_fetch(d, error, sizeof(error));
  if (!ok && !SDL_AtomicGet(&ms.cancel_download)) {
    fprintf(stderr, "mapsite: %s failed (%s), reading its page again\n", d->row.file, error);
    // The page is read again, not taken from the cache: the address in it
    // may have been made for one download only.
    char again[160];
    if (CL_MapSiteRunDetail(d->id, &d->row, again, sizeof(again), true)) {
      // A retry starts the file afresh.
      ok = fflush(d->file) == 0 && fseeko(d->file, 0, SEEK_SET) == 0 && ftruncate(fileno(d->file), 0) == 0 &&
           ms_fetch(d, error, sizeof(error));
    }
  }
  if (SDL_AtomicGet(&ms.too_big)) return ms_fail(d, "the server sends more than any map (%u MB)", 2047u);
  if (!ok) return ms_fail(d, "%s", error);
  if (fflush(d->file) != 0) return ms_fail(d, "cannot write %.120s", d->part);
  return true;
}

static bool ms_is_map(const char *path) {
  FILE *f = fopen(path, "rbe");
  unsigned char magic[4] = {};
  size_t got = f ? fread(magic, 1, 4, f) : 0;
  if (f) fclose(f);
  return got == 4 && (memcmp(magic, "HM3W", 4) == 0 || (memcmp(magic, "MPQ", 3) == 0 && magic[3] == 0x1A));
}

// Takes the folder away again when this download made it and left it empty.
static void ms_remove_folder(ms_download_t *d) {
  if (d->made_folder) rmdir(d->folder);
}

static bool ms_download(ms_download_t *d, mapsite_index_t *record, bool *duplicate) {
  uint32_t now = ms_now();
  SDL_LockMutex(ms.lock);
  bool listed = false;
  for (uint32_t i = 0; i < ms.row_count && !listed; i++)
    if (ms.rows[i].id == d->id) {
      d->row = ms.rows[i];
      listed = true;
    }
  SDL_UnlockMutex(ms.lock);
  if (!listed) return ms_fail(d, "the map is no longer in the list");
  if (!d->row.detail_read || now - d->row.detail_time > MS_DETAIL_FRESH_MS) {
    if (!CL_MapSiteRunDetail(d->id, &d->row, d->error, sizeof(d->error), true)) return false;
  }
  if (d->row.size >= MS_MAX_MAP_BYTES + 1)
    return ms_fail(d, "the site states %s, more than any map", d->row.size_text);
  if (!MS_MapPath(&d->row, false, d->path, sizeof(d->path)))
    return ms_fail(d, "%s is no .w3m or .w3x map", d->row.file);
  if (!FS_HomePath()[0]) return ms_fail(d, "there is no per-user folder to keep maps in");
  if (!CL_MapSiteHomePath(d->disk, d->path) || strlen(d->disk) + 5 >= sizeof(d->part))
    return ms_fail(d, "the path is too long");
  snprintf(d->part, sizeof(d->part), "%s.part", d->disk);
  snprintf(d->folder, sizeof(d->folder), "%s", d->disk);
  *strrchr(d->folder, '/') = 0;
  fprintf(stderr, "mapsite: downloading %s (%u) to %s\n", d->row.file, d->id, d->path);
  d->made_folder = !FS_DirectoryExists(d->folder);
  errno = 0;
  d->file = FS_CreateUserMap(d->path);
  if (!d->file) return ms_fail(d, "cannot write %.120s: %s", d->part, errno ? strerror(errno) : "no such folder");
  if (!ms_transfer(d)) return false;
  if (!ms_is_map(d->part)) return ms_fail(d, "the file is not a Warcraft III map");
  if (!UPD_Sha256File(d->part, record->sha256, &record->bytes)) return ms_fail(d, "cannot read %.120s", d->part);
  record->id = d->id;
  if (ms_find_copy(record->bytes, record->sha256, record->path)) {
    FS_CloseUserMap(d->path, d->file, false);
    d->file = nullptr;
    ms_remove_folder(d);
    fprintf(stderr, "mapsite: %s is already on disk as %s, the download is dropped\n", d->row.file, record->path);
    *duplicate = true;
    return true;
  }
  // Another map holds the name: this one takes the numbered name.
  char chosen[256];
  snprintf(chosen, sizeof(chosen), "%s", d->path);
  struct stat st;
  if (lstat(d->disk, &st) == 0) {
    char numbered_disk[256], numbered_part[256];
    if (!MS_MapPath(&d->row, true, chosen, sizeof(chosen)) || !CL_MapSiteHomePath(numbered_disk, chosen) ||
        snprintf(numbered_part, sizeof(numbered_part), "%s.part", numbered_disk) >=
            static_cast<int>(sizeof(numbered_part)))
      return ms_fail(d, "the path is too long");
    if (rename(d->part, numbered_part) != 0) return ms_fail(d, "cannot rename %.120s", d->part);
    snprintf(d->part, sizeof(d->part), "%s", numbered_part);
  }
  bool placed = FS_CloseUserMap(chosen, d->file, true);
  d->file = nullptr;
  if (!placed) return ms_fail(d, "cannot rename %.120s", d->part);
  snprintf(record->path, sizeof(record->path), "%s", chosen);
  *duplicate = false;
  return true;
}

void CL_MapSiteRunDownload(uint32_t id) {
  ms_download_t *d = static_cast<ms_download_t *>(calloc(1, sizeof(ms_download_t)));
  mapsite_index_t record{};
  bool duplicate = false;
  bool ok = d != nullptr;
  if (d) {
    d->id = id;
    ok = ms_download(d, &record, &duplicate);
    if (!ok && d->file) {
      // The .part file goes, and the folder when this download made it.
      FILE *file = d->file;
      d->file = nullptr;
      fclose(file);
    }
    if (!ok && d->part[0]) {
      unlink(d->part);
      ms_remove_folder(d);
    }
  }
  SDL_LockMutex(ms.lock);
  if (ok) {
    MS_IndexAppend(&record);
    ms_for_rows(id, store_on_disk, nullptr);
    ms.downloaded = id;
    if (duplicate)
      CL_MapSiteSay("Already on disk: %s", record.path);
    else
      CL_MapSiteSay("Stored as %s", record.path);
  } else {
    CL_MapSiteSay("The download failed: %s", d ? d->error : "out of memory");
  }
  ms.downloading = 0;
  ms.percent = 0;
  SDL_UnlockMutex(ms.lock);
  SDL_AtomicSet(&ms.too_big, 0);
  if (!SDL_AtomicGet(&ms.stop)) SDL_AtomicSet(&ms.cancel_download, 0);
  free(d);
}
