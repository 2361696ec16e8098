// The map index: Maps/tessary/index.txt under the per-user directory, one
// line per download (id, SHA-256, bytes, map path), appended to and never
// rewritten. The browser keeps its text in memory to know what is on disk.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/files/fs.h"
#include "launcher/mapsite/mapsite.h"
#include "launcher/update/update.h"

static const char ms_index_path[] = "Maps/tessary/index.txt";

static bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool MS_IndexFormatLine(const mapsite_index_t *record, char *out, size_t size) {
  if (!record->id || !record->path[0]) return false;
  // A path with a control character would break the line or its fields.
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(record->path); *p; p++)
    if (*p < 32 || *p == 127) return false;
  char digest[65];
  for (int i = 0; i < 32; i++) snprintf(digest + 2 * i, 3, "%02x", record->sha256[i]);
  int n = snprintf(out, size, "%u\t%s\t%llu\t%s\n", record->id, digest,
                   static_cast<unsigned long long>(record->bytes), record->path);
  return n > 0 && static_cast<size_t>(n) < size && n <= 384;
}

// Decimal digits, at least one, into a bounded number.
static const char *read_number(const char *p, uint64_t limit, uint64_t *out) {
  uint64_t value = 0;
  const char *start = p;
  while (*p >= '0' && *p <= '9') {
    uint64_t digit = static_cast<uint64_t>(*p - '0');
    if (value > (limit - digit) / 10) return nullptr;
    value = value * 10 + digit;
    p++;
  }
  if (p == start) return nullptr;
  *out = value;
  return p;
}

// The fields are checked here, tab by tab: a scanf format would take any
// run of blanks for a tab and signs for digits.
bool MS_IndexParseLine(const char *line, mapsite_index_t *record) {
  memset(record, 0, sizeof(*record));
  uint64_t id, bytes;
  const char *p = read_number(line, UINT32_MAX, &id);
  if (!p || *p++ != '\t' || id == 0) return false;
  for (int i = 0; i < 64; i++)
    if (!is_hex(p[i])) return false;
  if (p[64] != '\t') return false;
  for (int i = 0; i < 32; i++) {
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    record->sha256[i] = static_cast<uint8_t>(nibble(p[2 * i]) << 4 | nibble(p[2 * i + 1]));
  }
  p = read_number(p + 65, UINT64_MAX, &bytes);
  if (!p || *p++ != '\t') return false;
  // A line ends at its line feed: one without (a write cut short by a full
  // disk) may have lost the end of its path.
  size_t length = strcspn(p, "\r\n");
  if (length == 0 || length > 255 || !p[length]) return false;
  for (size_t i = 0; i < length; i++)
    if (static_cast<unsigned char>(p[i]) < 32 || p[i] == 127) return false;
  record->id = static_cast<uint32_t>(id);
  record->bytes = bytes;
  memcpy(record->path, p, length);
  record->path[length] = 0;
  return true;
}

bool MS_IndexLookup(const char *text, uint32_t id, const mapsite_index_t *record, mapsite_index_t *out) {
  bool found = false;
  for (const char *line = text; line && *line;) {
    mapsite_index_t r;
    if (*line != '#' && MS_IndexParseLine(line, &r)) {
      bool match = id ? r.id == id : r.bytes == record->bytes && memcmp(r.sha256, record->sha256, 32) == 0;
      if (match) {
        *out = r;
        found = true;
      }
    }
    line = strchr(line, '\n');
    if (line) line++;
  }
  return found;
}

void CL_MapSiteReadIndex() {
  free(ms.index_text);
  ms.index_text = nullptr;
  ms.index_length = 0;
  char path[256];
  struct stat st;
  if (!CL_MapSiteHomePath(path, ms_index_path) || stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 1 ||
      static_cast<uint64_t>(st.st_size) >= MS_INDEX_MAX)
    return;
  size_t capacity = static_cast<size_t>(st.st_size) + 1;
  char *text = static_cast<char *>(malloc(capacity));
  size_t length;
  if (!text || !upd_read_file(path, text, capacity, &length)) {
    free(text);
    return;
  }
  ms.index_text = text;
  ms.index_length = length;
}

bool CL_MapSiteOnDisk(uint32_t id, char *out_path) {
  out_path[0] = 0;
  mapsite_index_t record;
  if (!ms.index_text || !MS_IndexLookup(ms.index_text, id, nullptr, &record)) return false;
  char relative[256];
  snprintf(relative, sizeof(relative), "%s", record.path);
  for (char *p = relative; *p; p++)
    if (*p == '\\') *p = '/';
  for (int i = 0; i < ms.game_dir_count; i++) {
    char disk[512];
    snprintf(disk, sizeof(disk), "%s/%s", ms.game_dirs[i], relative);
    struct stat st;
    if (stat(disk, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == record.bytes) {
      snprintf(out_path, 256, "%s", record.path);
      return true;
    }
  }
  return false;
}

// Appends a record to the file (made with its header when missing) and to
// the text in memory; the worker calls it with the lock held. The file
// takes the record whole or not at all: one write, and what a write cut
// short (a full disk) left is taken back, under a lock that other
// processes of the same user take too.
static bool append_to_file(const char *path, const char *line) {
  int fd = open(path, O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st;
  bool ok = flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::string text;
  if (ok && st.st_size == 0) {
    char header[256];
    snprintf(header, sizeof(header), "# Maps the map browser downloaded from %s: id, SHA-256, bytes, map path\n",
             ms_site_name);
    text = header;
  } else if (ok) {
    // A last line cut short (by an older program, say) must not swallow
    // this one.
    char last = '\n';
    ok = pread(fd, &last, 1, st.st_size - 1) == 1;
    if (last != '\n') text = "\n";
  }
  text += line;
  if (ok) {
    ssize_t wrote;
    do wrote = write(fd, text.data(), text.size());
    while (wrote < 0 && errno == EINTR);
    ok = wrote == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    if (!ok && ftruncate(fd, st.st_size) != 0) ok = false;
  }
  return close(fd) == 0 && ok;
}

bool MS_IndexAppend(const mapsite_index_t *record) {
  char line[400];
  if (!MS_IndexFormatLine(record, line, sizeof(line))) return false;
  char path[256] = "", folder[256];
  bool file_ok = CL_MapSiteHomePath(path, ms_index_path) && CL_MapSiteHomePath(folder, "Maps/tessary") &&
                 FS_CreateDirectoryPath(folder) && append_to_file(path, line);
  if (!file_ok) fprintf(stderr, "mapsite: cannot write %s\n", path);
  size_t length = strlen(line);
  bool gap = ms.index_length && ms.index_text[ms.index_length - 1] != '\n';
  char *text = static_cast<char *>(realloc(ms.index_text, ms.index_length + gap + length + 1));
  if (text) {
    if (gap) text[ms.index_length++] = '\n';
    memcpy(text + ms.index_length, line, length + 1);
    ms.index_text = text;
    ms.index_length += length;
  }
  return file_ok;
}
