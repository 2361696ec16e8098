// Unpacking a release archive (.tar.gz or .zip) into a folder. Every member
// name is judged before anything is written, only plain files are made, and
// the number of files and the bytes they unpack to are bounded.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/update/upd_local.h"

uint64_t upd_unpack_limit = 4ull << 30;

static const char *const upd_dirs[] = {"bin", "lib", "share", "licenses"};

static bool ends_with_nocase(const char *text, const char *suffix) {
  size_t n = strlen(text), m = strlen(suffix);
  return n >= m && strcasecmp(text + n - m, suffix) == 0;
}

bool UPD_SafeEntry(const char *name, char *relative, size_t capacity) {
  if (!name || name[0] == '/' || name[0] == '\\' || strchr(name, ':') || capacity == 0) return false;
  size_t used = 0;
  int parts = 0;
  char first[256] = "";
  const char *p = name;
  while (*p) {
    size_t length = strcspn(p, "/\\");
    if (length > 255) return false;
    bool skip = length == 0 || (length == 1 && p[0] == '.');
    if (length == 2 && p[0] == '.' && p[1] == '.') return false;
    for (size_t i = 0; i < length; i++)
      if (static_cast<unsigned char>(p[i]) < 32) return false;
    if (!skip) {
      if (parts == 0) {
        memcpy(first, p, length);
        first[length] = 0;
      }
      size_t need = used + (parts ? 1 : 0) + length;
      if (need >= capacity) return false;
      if (parts) relative[used++] = '/';
      memcpy(relative + used, p, length);
      used += length;
      parts++;
    }
    p += length;
    if (*p) p++;
  }
  relative[used] = 0;
  if (parts == 0) return false;
  if (parts == 1)
    return used >= 5 && (ends_with_nocase(relative, ".exe") || ends_with_nocase(relative, ".dll"));
  for (const char *dir : upd_dirs)
    if (strcmp(first, dir) == 0) return true;
  return false;
}

namespace {
struct unpack_t {
  const char *archive;  // its file name, for messages
  const char *folder;
  char *error;
  size_t error_size;
  uint32_t files;
  uint64_t bytes;
  unsigned char *piece;  // UPD_PIECE bytes
  int write_error;       // the system's, when writing a member failed
};
}  // namespace

// Archive member names are shown with control bytes replaced.
static void printable(const char *name, size_t length, char *out, size_t size) {
  size_t i = 0;
  for (; i < length && i + 1 < size && name[i]; i++) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    out[i] = c < 32 || c == 127 ? '?' : name[i];
  }
  out[i] = 0;
}

static bool refuse_name(unpack_t *u, const char *name, size_t length) {
  char shown[256];
  printable(name, length, shown, sizeof(shown));
  upd_error(u->error, u->error_size, "%s holds %s, which no release has", u->archive, shown);
  return false;
}

// Bytes unpacked so far stay within the bound.
static bool take_bytes(unpack_t *u, uint64_t count) {
  if (count > upd_unpack_limit - u->bytes) {
    upd_error(u->error, u->error_size, "%s unpacks to more than %llu bytes", u->archive,
              static_cast<unsigned long long>(upd_unpack_limit));
    return false;
  }
  u->bytes += count;
  return true;
}

static int create_member(unpack_t *u, const char *relative, mode_t mode) {
  if (++u->files > UPD_MAX_FILES) {
    upd_error(u->error, u->error_size, "%s holds more than %u files", u->archive, UPD_MAX_FILES);
    return -1;
  }
  char path[UPD_PATH];
  int fd = -1;
  upd_step();
  errno = ENAMETOOLONG;
  if (upd_join(u->folder, relative, path) && upd_make_parents(path))
    fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || fchmod(fd, mode) != 0) {
    int error = errno;
    if (fd >= 0) close(fd);
    upd_error(u->error, u->error_size, "cannot write %s: %s", relative, strerror(error));
    return -1;
  }
  return fd;
}

// Writes a member's bytes; a failure keeps the system's reason (a full
// disk, say) for the message.
static bool write_all(unpack_t *u, int fd, const unsigned char *bytes, size_t length) {
  while (length) {
    ssize_t wrote = write(fd, bytes, length);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      u->write_error = wrote < 0 ? errno : ENOSPC;
      return false;
    }
    bytes += wrote;
    length -= static_cast<size_t>(wrote);
  }
  return true;
}

// Closes a member; a failing close is a failing write.
static bool close_member(unpack_t *u, int fd) {
  if (close(fd) == 0) return true;
  if (!u->write_error) u->write_error = errno;
  return false;
}

// What stopped a member: the system's reason for a write that failed, or
// else the archive's data.
static void unpack_failed(unpack_t *u, const char *relative) {
  if (u->write_error)
    upd_error(u->error, u->error_size, "cannot unpack %s: %s", relative, strerror(u->write_error));
  else
    upd_error(u->error, u->error_size, "cannot unpack %s: its data in the archive is damaged", relative);
}

// ---- tar through zlib's gzip reader ---------------------------------------

static uint64_t tar_octal(const unsigned char *field, size_t width) {
  size_t i = 0;
  while (i < width && field[i] == ' ') i++;
  uint64_t value = 0;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; i++) value = value << 3 | (field[i] - '0');
  return value;
}

static bool gz_read_exactly(gzFile gz, unsigned char *out, size_t length) {
  while (length) {
    unsigned chunk = length > UPD_PIECE ? static_cast<unsigned>(UPD_PIECE) : static_cast<unsigned>(length);
    int got = gzread(gz, out, chunk);
    if (got <= 0) return false;
    length -= static_cast<size_t>(got);
    out += got;
  }
  return true;
}

static bool gz_skip(gzFile gz, unsigned char *scratch, uint64_t length) {
  while (length) {
    size_t chunk = length > UPD_PIECE ? UPD_PIECE : static_cast<size_t>(length);
    if (!gz_read_exactly(gz, scratch, chunk)) return false;
    length -= chunk;
  }
  return true;
}

static bool tar_member(unpack_t *u, gzFile gz, const unsigned char *h, const char *name, uint64_t size) {
  char relative[UPD_PATH];
  if (!UPD_SafeEntry(name, relative, sizeof(relative))) return refuse_name(u, name, strlen(name));
  if (!take_bytes(u, size)) return false;
  mode_t mode = (tar_octal(h + 100, 8) & 0111) ? 0755 : 0644;
  int fd = create_member(u, relative, mode);
  if (fd < 0) return false;
  uint64_t left = size;
  bool ok = true;
  while (ok && left) {
    size_t chunk = left > UPD_PIECE ? UPD_PIECE : static_cast<size_t>(left);
    ok = gz_read_exactly(gz, u->piece, chunk) && write_all(u, fd, u->piece, chunk);
    left -= chunk;
  }
  ok = close_member(u, fd) && ok;
  ok = ok && gz_skip(gz, u->piece, (512 - size % 512) % 512);
  if (!ok) unpack_failed(u, relative);
  return ok;
}

static bool upd_untar(unpack_t *u, const char *path) {
  gzFile gz = gzopen(path, "rbe");
  if (!gz) {
    upd_error(u->error, u->error_size, "cannot open %s", u->archive);
    return false;
  }
  bool ok = false;
  unsigned char header[512];
  for (;;) {
    if (!gz_read_exactly(gz, header, sizeof(header))) {
      upd_error(u->error, u->error_size, "%s ends early", u->archive);
      break;
    }
    uint64_t sum = 0;
    bool zeros = true;
    for (int i = 0; i < 512; i++) {
      zeros = zeros && header[i] == 0;
      sum += (i >= 148 && i < 156) ? ' ' : header[i];
    }
    if (zeros) {
      ok = true;
      break;
    }
    if (sum != tar_octal(header + 148, 8)) {
      upd_error(u->error, u->error_size, "%s is not a tar archive", u->archive);
      break;
    }
    uint64_t size = tar_octal(header + 124, 12);
    char name[UPD_PATH + 4] = "";
    size_t name_length = strnlen(reinterpret_cast<const char *>(header), 100);
    if (memcmp(header + 257, "ustar", 5) == 0) {
      size_t prefix = strnlen(reinterpret_cast<const char *>(header + 345), 155);
      memcpy(name, header + 345, prefix);
      if (prefix) name[prefix++] = '/';
      memcpy(name + prefix, header, name_length);
      name[prefix + name_length] = 0;
    } else {
      memcpy(name, header, name_length);
      name[name_length] = 0;
    }
    char type = static_cast<char>(header[156]);
    if (type == '0' || type == 0) {
      if (!tar_member(u, gz, header, name, size)) break;
    } else if (type == '5') {
      if (!gz_skip(gz, u->piece, (size + 511) / 512 * 512)) {
        upd_error(u->error, u->error_size, "%s ends early", u->archive);
        break;
      }
    } else {
      char shown[UPD_PATH];
      printable(name, strlen(name), shown, sizeof(shown));
      upd_error(u->error, u->error_size, "%s holds %s, which is not a plain file", u->archive, shown);
      break;
    }
  }
  gzclose(gz);
  return ok;
}

// ---- zip -------------------------------------------------------------------

static uint32_t le16(const unsigned char *p) { return p[0] | p[1] << 8; }
static uint32_t le32(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

static bool read_at(int fd, uint64_t offset, unsigned char *out, size_t length) {
  while (length) {
    ssize_t got = pread(fd, out, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += static_cast<uint64_t>(got);
    length -= static_cast<size_t>(got);
  }
  return true;
}

namespace {
struct zip_entry_t {
  uint32_t flags, method, crc, packed, size, local;
  mode_t mode;
};
}  // namespace

// Copies one member's data (stored or raw deflate) into fd, checking its
// length, its CRC-32 and the end of its deflate stream.
static bool zip_copy(unpack_t *u, int zip, uint64_t start, const zip_entry_t &e, int fd) {
  uint64_t left = e.packed, written = 0;
  uLong crc = crc32(0, nullptr, 0);
  unsigned char *out = u->piece + UPD_PIECE / 2;
  const size_t half = UPD_PIECE / 2;
  if (e.method == 0) {
    while (left) {
      size_t chunk = left > half ? half : static_cast<size_t>(left);
      if (!read_at(zip, start, out, chunk) || written + chunk > e.size || !write_all(u, fd, out, chunk)) return false;
      crc = crc32(crc, out, static_cast<uInt>(chunk));
      start += chunk;
      left -= chunk;
      written += chunk;
    }
    return written == e.size && crc == e.crc;
  }
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  bool ended = false, ok = true;
  while (ok && !ended) {
    if (z.avail_in == 0 && left) {
      size_t chunk = left > half ? half : static_cast<size_t>(left);
      if (!read_at(zip, start, u->piece, chunk)) {
        ok = false;
        break;
      }
      z.next_in = u->piece;
      z.avail_in = static_cast<uInt>(chunk);
      start += chunk;
      left -= chunk;
    }
    z.next_out = out;
    z.avail_out = static_cast<uInt>(half);
    int status = inflate(&z, Z_NO_FLUSH);
    size_t produced = half - z.avail_out;
    // More bytes than the entry declares is a bomb or a lie: stop.
    if ((status != Z_OK && status != Z_STREAM_END) || written + produced > e.size ||
        (produced && !write_all(u, fd, out, produced))) {
      ok = false;
      break;
    }
    crc = crc32(crc, out, static_cast<uInt>(produced));
    written += produced;
    ended = status == Z_STREAM_END;
    if (!ended && produced == 0 && z.avail_in == 0 && left == 0) ok = false;  // the data ran out
  }
  inflateEnd(&z);
  return ok && ended && written == e.size && crc == e.crc;
}

static bool zip_member(unpack_t *u, int zip, uint64_t file_size, const char *name, const zip_entry_t &e) {
  char relative[UPD_PATH];
  if (e.flags & 1) {
    char shown[UPD_PATH];
    printable(name, strlen(name), shown, sizeof(shown));
    upd_error(u->error, u->error_size, "%s is encrypted", shown);
    return false;
  }
  if (!UPD_SafeEntry(name, relative, sizeof(relative))) return refuse_name(u, name, strlen(name));
  unsigned char local[30];
  if (e.local > file_size || !read_at(zip, e.local, local, sizeof(local)) || le32(local) != 0x04034B50) {
    char shown[UPD_PATH];
    printable(name, strlen(name), shown, sizeof(shown));
    upd_error(u->error, u->error_size, "%s has a broken entry %s", u->archive, shown);
    return false;
  }
  uint64_t start = static_cast<uint64_t>(e.local) + 30 + le16(local + 26) + le16(local + 28);
  if (!take_bytes(u, e.size)) return false;
  int fd = create_member(u, relative, e.mode);
  if (fd < 0) return false;
  if (e.method != 0 && e.method != 8) {
    close(fd);
    upd_error(u->error, u->error_size, "cannot unpack %s: its compression method %u is not supported", relative,
              e.method);
    return false;
  }
  bool ok = zip_copy(u, zip, start, e, fd);
  ok = close_member(u, fd) && ok;
  if (!ok) unpack_failed(u, relative);
  return ok;
}

static bool upd_unzip(unpack_t *u, const char *path) {
  int zip = open(path, O_RDONLY | O_CLOEXEC);
  if (zip < 0) {
    upd_error(u->error, u->error_size, "cannot open %s", u->archive);
    return false;
  }
  struct stat st;
  uint64_t size = fstat(zip, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  unsigned char *directory = nullptr;
  bool ok = false;
  do {
    upd_error(u->error, u->error_size, "%s is not a zip archive", u->archive);
    if (size <= 21) break;
    uint64_t tail_length = size < 65557 ? size : 65557;
    unsigned char *tail = static_cast<unsigned char *>(malloc(tail_length));
    if (!tail || !read_at(zip, size - tail_length, tail, tail_length)) {
      free(tail);
      break;
    }
    int64_t found = -1;
    for (int64_t i = static_cast<int64_t>(tail_length) - 22; i >= 0; i--)
      if (le32(tail + i) == 0x06054B50) {
        found = i;
        break;
      }
    uint32_t count = 0, cd_size = 0, cd_offset = 0;
    if (found >= 0) {
      count = le16(tail + found + 10);
      cd_size = le32(tail + found + 12);
      cd_offset = le32(tail + found + 16);
    }
    free(tail);
    if (found < 0 || count == 0 || static_cast<uint64_t>(cd_offset) + cd_size > size) break;
    directory = static_cast<unsigned char *>(malloc(cd_size ? cd_size : 1));
    if (!directory || !read_at(zip, cd_offset, directory, cd_size)) break;
    if (cd_size < 46) {
      upd_error(u->error, u->error_size, "%s has a broken directory", u->archive);
      break;
    }
    uint64_t at = 0;
    bool failed = false;
    for (uint32_t i = 0; i < count && !failed; i++) {
      const unsigned char *c = directory + at;
      uint32_t name_length = at + 46 <= cd_size ? le16(c + 28) : 0;
      uint32_t extra = name_length ? le16(c + 30) : 0, comment = name_length ? le16(c + 32) : 0;
      if (at + 46 > cd_size || le32(c) != 0x02014B50 || name_length == 0 || name_length > 255 ||
          at + 46 + name_length + extra + comment > cd_size) {
        upd_error(u->error, u->error_size, "%s has a broken directory", u->archive);
        failed = true;
        break;
      }
      char name[256];
      memcpy(name, c + 46, name_length);
      name[name_length] = 0;
      at += 46 + name_length + extra + comment;
      if (name[name_length - 1] == '/') continue;
      if (memchr(c + 46, 0, name_length)) {
        failed = !refuse_name(u, name, name_length);
        break;
      }
      zip_entry_t e{};
      e.flags = le16(c + 8);
      e.method = le16(c + 10);
      e.crc = le32(c + 16);
      e.packed = le32(c + 20);
      e.size = le32(c + 24);
      e.local = le32(c + 42);
      // Made on Unix: the upper half of the attributes is the file's mode.
      uint32_t unix_mode = (le16(c + 4) >> 8) == 3 ? le32(c + 38) >> 16 : 0;
      e.mode = (unix_mode & 0111) ? 0755 : 0644;
      failed = !zip_member(u, zip, size, name, e);
    }
    ok = !failed;
    if (ok) u->error[0] = 0;
  } while (false);
  free(directory);
  close(zip);
  return ok;
}

static bool is_tar_name(const char *name) { return strlen(name) > 7 && ends_with_nocase(name, ".tar.gz"); }
static bool is_zip_name(const char *name) { return strlen(name) > 4 && ends_with_nocase(name, ".zip"); }
bool upd_archive_name(const char *name) { return is_tar_name(name) || is_zip_name(name); }

bool UPD_Extract(const char *archive, const char *folder, char *error, size_t error_size) {
  char fallback[8];
  if (!error || error_size == 0) {
    error = fallback;
    error_size = sizeof(fallback);
  }
  const char *name = upd_base_name(archive);
  bool tar = is_tar_name(name), zip = is_zip_name(name);
  if (!tar && !zip) {
    upd_error(error, error_size, "%s is neither .tar.gz nor .zip", name);
    return false;
  }
  unpack_t u{name, folder, error, error_size, 0, 0, static_cast<unsigned char *>(malloc(UPD_PIECE)), 0};
  if (!u.piece) {
    upd_error(error, error_size, "out of memory");
    return false;
  }
  if (!upd_make_dirs(folder)) {
    int why = errno;
    free(u.piece);
    upd_error(error, error_size, "cannot write %s: %s", folder, strerror(why));
    return false;
  }
  bool ok = tar ? upd_untar(&u, archive) : upd_unzip(&u, archive);
  free(u.piece);
  return ok;
}
