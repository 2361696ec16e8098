// The updater's file work: bounded paths, folders, whole-file reads and
// atomic writes, the install lock and deleting a tree without following links.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/files/fs_regular.h"
#include "launcher/update/upd_local.h"

bool upd_join(const char *a, const char *b, char *out) {
  int n;
  if (!*a)
    n = snprintf(out, UPD_PATH, "%s", b);
  else if (!*b)
    n = snprintf(out, UPD_PATH, "%s", a);
  else
    n = snprintf(out, UPD_PATH, "%s/%s", a, b);
  return n >= 0 && static_cast<size_t>(n) < UPD_PATH;
}

bool upd_folder(const char *root, char *out) { return upd_join(root, UPD_DIR, out); }

bool upd_make_dirs(const char *path) {
  char partial[UPD_PATH];
  size_t length = strlen(path);
  if (length == 0 || length >= sizeof(partial)) return false;
  memcpy(partial, path, length + 1);
  for (size_t i = 1; i <= length; i++) {
    if (partial[i] != '/' && partial[i] != 0) continue;
    char kept = partial[i];
    partial[i] = 0;
    if (mkdir(partial, 0755) != 0 && errno != EEXIST) return false;
    partial[i] = kept;
  }
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool upd_make_parents(const char *file_path) {
  char parent[UPD_PATH];
  if (strlen(file_path) >= sizeof(parent)) return false;
  snprintf(parent, sizeof(parent), "%s", file_path);
  char *slash = strrchr(parent, '/');
  if (!slash || slash == parent) return true;
  *slash = 0;
  return upd_make_dirs(parent);
}

const char *upd_base_name(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

bool upd_read_file(const char *path, char *buffer, size_t capacity, size_t *length) {
  int fd = FS_OpenRegular(path, 0, nullptr, nullptr);
  if (fd < 0) return false;
  bool ok = true;
  size_t used = 0;
  while (ok) {
    if (used + 1 >= capacity) {
      // Room is full: the file must end here to fit.
      char extra;
      ok = read(fd, &extra, 1) == 0;
      break;
    }
    ssize_t got = read(fd, buffer + used, capacity - 1 - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    used += static_cast<size_t>(got);
  }
  close(fd);
  if (!ok) return false;
  buffer[used] = 0;
  if (length) *length = used;
  return true;
}

bool upd_write_file(const char *path, const void *data, size_t length) {
  char temporary[UPD_PATH];
  if (snprintf(temporary, sizeof(temporary), "%s.%d.tmp", path, static_cast<int>(getpid())) >=
      static_cast<int>(sizeof(temporary)))
    return false;
  unlink(temporary);
  int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  const char *bytes = static_cast<const char *>(data);
  size_t done = 0;
  bool ok = true;
  while (ok && done < length) {
    ssize_t wrote = write(fd, bytes + done, length - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) ok = false;
    else done += static_cast<size_t>(wrote);
  }
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temporary, path) == 0;
  if (!ok) unlink(temporary);
  return ok;
}

bool upd_sync_folder(const char *path) {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

int upd_lock(const char *root, char *error, size_t error_size) {
  char folder[UPD_PATH], path[UPD_PATH];
  if (!upd_folder(root, folder) || !upd_join(folder, "lock", path)) {
    upd_error(error, error_size, "the install's path is too long");
    return -1;
  }
  // A lock file that cannot be made is not another copy's: say what failed.
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    upd_error(error, error_size, "cannot lock %.120s: %s", path, strerror(errno));
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int failure = errno;
    close(fd);
    if (failure == EWOULDBLOCK)
      upd_error(error, error_size, "another copy of the game is installing an update");
    else
      upd_error(error, error_size, "cannot lock %.120s: %s", path, strerror(failure));
    return -1;
  }
  return fd;
}

void upd_unlock(int fd) {
  if (fd < 0) return;
  flock(fd, LOCK_UN);
  close(fd);
}

void UPD_RemoveTree(const char *path) {
  struct stat st;
  if (lstat(path, &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    unlink(path);
    return;
  }
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!dir && fd >= 0) close(fd);
  if (dir) {
    while (dirent *entry = readdir(dir)) {
      if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
      char child[UPD_PATH];
      if (!upd_join(path, entry->d_name, child)) continue;
      UPD_RemoveTree(child);
    }
    closedir(dir);
  }
  rmdir(path);
}

void upd_say(const char *format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  CON_printf("%s", line);
  fprintf(stderr, "%s\n", line);
}

void upd_error(char *error, size_t size, const char *format, ...) {
  if (!error || size == 0) return;
  va_list args;
  va_start(args, format);
  vsnprintf(error, size, format, args);
  va_end(args);
}

void upd_hex(const uint8_t *bytes, size_t count, char *out) {
  static const char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < count; i++) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  out[2 * count] = 0;
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool upd_unhex(const char *text, uint8_t *bytes, size_t count) {
  if (strlen(text) != 2 * count) return false;
  for (size_t i = 0; i < count; i++) {
    int high = hex_value(text[2 * i]), low = hex_value(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

// Without a console in the build the lines still reach standard error.
__attribute__((weak)) void CON_printf(const char *, ...) {}
