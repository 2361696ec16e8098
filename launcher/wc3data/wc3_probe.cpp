// Judging one Warcraft III folder: which archives are there and whole, the
// edition, Reforged files, the version, and one line for the player.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/files/fs_regular.h"
#include "launcher/la_text.h"
#include "launcher/wc3data/wc3data.h"

// Joined paths of entries fit 515 characters.
constexpr size_t ENTRY_PATH = 516;

bool WC3Data_FindEntry(const char *folder, const char *name, bool directory, char *buffer, size_t size) {
  if (!folder || !*folder || !name || !*name) return false;
  DIR *dir = opendir(folder);
  if (!dir) return false;
  bool found = false;
  while (dirent *entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name) != 0) continue;
    char path[ENTRY_PATH];
    if (snprintf(path, sizeof(path), "%s/%s", folder, entry->d_name) >= static_cast<int>(sizeof(path))) continue;
    struct stat st;
    if (stat(path, &st) != 0) continue;
    if (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) continue;
    if (strlen(path) >= size) continue;
    memcpy(buffer, path, strlen(path) + 1);
    found = true;
    break;
  }
  closedir(dir);
  return found;
}

static bool has_entry(const char *folder, const char *name, bool directory) {
  char path[ENTRY_PATH];
  return WC3Data_FindEntry(folder, name, directory, path, sizeof(path));
}

static uint32_t read_u32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

wc3_mpq_check_t WC3Data_CheckMpq(const char *folder, const char *name) {
  wc3_mpq_check_t check{WC3_MPQ_MISSING, 0, 0};
  char path[ENTRY_PATH];
  if (!WC3Data_FindEntry(folder, name, false, path, sizeof(path))) return check;
  check.outcome = WC3_MPQ_DAMAGED;
  uint64_t size = 0;
  int fd = FS_OpenRegular(path, 0, &size, nullptr);
  if (fd < 0) return check;
  check.size_mb = static_cast<uint32_t>(size >> 20);
  for (uint64_t at = 0; at <= 8192 && at + 16 <= size; at += 512) {
    uint8_t header[16];
    if (pread(fd, header, sizeof(header), static_cast<off_t>(at)) != static_cast<ssize_t>(sizeof(header))) break;
    if (memcmp(header, "MPQ\x1a", 4) != 0) continue;
    uint64_t expected = at + read_u32(header + 8);
    check.expected_mb = static_cast<uint32_t>(expected >> 20);
    check.outcome = size < expected ? WC3_MPQ_INCOMPLETE : WC3_MPQ_WHOLE;
    break;
  }
  close(fd);
  return check;
}

// One line of text: [start, stop), ended by CR, LF, CR LF or a NUL.
struct text_lines_t {
  const char *text;
  size_t length, at;
  bool next(size_t *start, size_t *stop) {
    if (at >= length) return false;
    *start = at;
    while (at < length && text[at] != '\n' && text[at] != '\r' && text[at]) at++;
    *stop = at;
    if (at < length && text[at] == '\r') {
      at++;
      if (at < length && text[at] == '\n') at++;
    } else if (at < length) {
      at++;  // LF or NUL
    }
    return true;
  }
};

// Field `column` of the '|'-separated line [start, stop); false when the
// line has fewer fields.
static bool line_field(const char *text, size_t start, size_t stop, int column, size_t *from, size_t *to) {
  size_t at = start;
  for (int i = 0; i < column; i++) {
    while (at < stop && text[at] != '|') at++;
    if (at >= stop) return false;
    at++;
  }
  size_t end = at;
  while (end < stop && text[end] != '|') end++;
  *from = at;
  *to = end;
  return true;
}

bool WC3Data_BuildInfoVersion(const char *text, size_t length, char *out, size_t size) {
  if (size) out[0] = 0;
  if (!text || !size) return false;
  text_lines_t lines{text, length, 0};
  size_t start, stop;
  if (!lines.next(&start, &stop)) return false;
  // The header names the fields ("Name!TYPE:size"); the one of the version
  // gives the column.
  int column = -1;
  for (int i = 0;; i++) {
    size_t from, to;
    if (!line_field(text, start, stop, i, &from, &to)) break;
    if (to - from >= 8 && memcmp(text + from, "Version!", 8) == 0) {
      column = i;
      break;
    }
  }
  if (column < 0) return false;
  while (lines.next(&start, &stop)) {
    size_t from, to;
    if (!line_field(text, start, stop, column, &from, &to) || to == from) continue;
    char value[32];
    size_t n = to - from < sizeof(value) - 1 ? to - from : sizeof(value) - 1;
    memcpy(value, text + from, n);
    value[n] = 0;
    if (to - from > n) LA_Utf8Trim(value);
    LA_CopyText(out, size, value);
    return out[0] != 0;
  }
  return false;
}

static void read_version(const char *folder, wc3data_install_t *out) {
  char path[ENTRY_PATH];
  if (WC3Data_FindEntry(folder, ".build.info", false, path, sizeof(path))) {
    int fd = FS_OpenRegular(path, 0, nullptr, nullptr);
    FILE *file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!file && fd >= 0) close(fd);
    if (file) {
      static char text[64 * 1024];
      size_t length = fread(text, 1, sizeof(text) - 1, file);
      text[length] = 0;
      fclose(file);
      if (WC3Data_BuildInfoVersion(text, length, out->version, sizeof(out->version))) return;
    }
  }
  if (out->patch) snprintf(out->version, sizeof(out->version), "%s", "1.27 or older");
}

bool WC3Data_Probe(const char *path, wc3data_install_t *out) {
  memset(out, 0, sizeof(*out));
  if (!path || !*path) return false;
  // A longer path cut to fit would be another folder.
  if (strlen(path) >= sizeof(out->path)) {
    snprintf(out->note, sizeof(out->note), "%s", "The folder's path is too long.");
    return false;
  }
  snprintf(out->path, sizeof(out->path), "%s", path);

  wc3_mpq_check_t main = WC3Data_CheckMpq(path, "War3.mpq");
  out->patch = has_entry(path, "War3Patch.mpq", false);
  if (main.outcome == WC3_MPQ_INCOMPLETE) {
    snprintf(out->note, sizeof(out->note), "War3.mpq is incomplete (%u of %u MB): copy the folder again.",
             main.size_mb, main.expected_mb);
  } else if (main.outcome == WC3_MPQ_DAMAGED) {
    snprintf(out->note, sizeof(out->note), "%s", "War3.mpq is damaged (no MPQ header): copy the folder again.");
  } else if (main.outcome == WC3_MPQ_WHOLE) {
    out->ok = 1;
    wc3_mpq_check_t expansion = WC3Data_CheckMpq(path, "War3x.mpq");
    bool expansion_local = has_entry(path, "War3xLocal.mpq", false);
    out->tft = expansion.outcome == WC3_MPQ_WHOLE && expansion_local;
    if (expansion.outcome == WC3_MPQ_INCOMPLETE)
      snprintf(out->note, sizeof(out->note), "War3x.mpq is incomplete (%u of %u MB), so The Frozen Throne is off.",
               expansion.size_mb, expansion.expected_mb);
    else if (expansion.outcome == WC3_MPQ_DAMAGED)
      snprintf(out->note, sizeof(out->note), "%s",
               "War3x.mpq is damaged (no MPQ header), so The Frozen Throne is off.");
    else if (expansion.outcome == WC3_MPQ_WHOLE && !expansion_local)
      snprintf(out->note, sizeof(out->note), "%s", "War3xLocal.mpq is missing, so The Frozen Throne is off.");
    out->local = has_entry(path, "War3Local.mpq", false);
    if (!out->local && !out->note[0])
      snprintf(out->note, sizeof(out->note), "%s", "War3Local.mpq is missing: menus may show no text.");
  } else {
    out->reforged = has_entry(path, "_retail_", true) ||
                    (has_entry(path, ".build.info", false) && has_entry(path, "Data", true));
  }
  read_version(path, out);
  return out->ok != 0;
}

void WC3Data_Describe(const wc3data_install_t *record, char *buffer, size_t size) {
  if (!size) return;
  char suffix[48] = "";
  if (record->version[0]) {
    if (strchr(record->version, ' ')) {
      snprintf(suffix, sizeof(suffix), " (%s)", record->version);
    } else {
      int dots = 0, cut = 0;
      while (record->version[cut] && !(record->version[cut] == '.' && ++dots == 3)) cut++;
      snprintf(suffix, sizeof(suffix), " (%.*s)", cut, record->version);
    }
  }
  if (record->reforged)
    LA_Format(buffer, size, "Warcraft III: Reforged files%s, not the classic game files", suffix);
  else if (record->ok && record->tft)
    LA_Format(buffer, size, "Reign of Chaos + The Frozen Throne%s", suffix);
  else if (record->ok)
    LA_Format(buffer, size, "Reign of Chaos%s", suffix);
  else if (record->note[0])
    LA_Format(buffer, size, "%s", "Damaged Warcraft III files");
  else
    LA_Format(buffer, size, "%s", "No Warcraft III game files (War3.mpq) here");
}

bool WC3Data_ArchivePath(const char *folder, const char *name, char *buffer, size_t size) {
  if (!folder || !name || !buffer || !size) return false;
  return WC3Data_FindEntry(folder, name, false, buffer, size);
}
