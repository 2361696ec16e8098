// Extracting a member to disk. The member is written to a file that has no
// name yet, given the target's name only once whole; where the system has
// no such files, to a temporary name beside the target, renamed over it
// once whole. Either way a failed extraction leaves nothing behind and
// keeps what was there. A new member costs three system calls beyond its
// reads and writes (create, link, close) and adds one entry to its folder,
// so that archives of many small members extract quickly.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "common/mpq/mpq_internal.h"

namespace {

constexpr uint32_t kPiece = 65536;

// Names for temporary files: random enough that a name someone else took
// is rare (creation is exclusive, so it is only tried again).
uint64_t next_random() {
  static thread_local uint64_t state = 0;
  if (state == 0) {
    if (getrandom(&state, sizeof(state), GRND_NONBLOCK) != sizeof(state))
      state = uint64_t(time(nullptr)) ^ uint64_t(uintptr_t(&state)) << 16;
    state |= 1;
  }
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// A name beside `path` for a temporary file.
std::string temporary_name(const char *path) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = path;
  name += '.';
  uint64_t r = next_random();
  for (int i = 0; i < 6; i++, r /= 62) name += letters[r % 62];
  return name;
}

// A new file beside `path`, created exclusively with the process's umask;
// its name goes into `temporary`. -1 when none can be made.
int create_beside(const char *path, std::string *temporary) {
  for (int attempt = 0; attempt < 100; attempt++) {
    *temporary = temporary_name(path);
    int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Files without a name until they are whole (O_TMPFILE); cleared when the
// file system has none.
std::atomic<bool> unnamed_files_work{true};

bool write_all(int fd, const uint8_t *data, uint32_t length) {
  for (uint32_t written = 0; written < length;) {
    ssize_t n = write(fd, data + written, length - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += uint32_t(n);
  }
  return true;
}

// Copies the member from its start to `fd` in pieces of at most 64 KiB.
bool copy_member(mpq_file_t *file, int fd) {
  static thread_local std::unique_ptr<uint8_t[]> buffer;
  if (!buffer) buffer.reset(new (std::nothrow) uint8_t[kPiece]);
  uint8_t *piece = buffer.get();
  if (!piece) return false;
  uint32_t size = SFileGetFileSize(file, nullptr);
  if (SFileSetFilePointer(file, 0, nullptr, 0) != 0) return false;
  for (uint32_t done = 0; done < size;) {
    uint32_t want = std::min(kPiece, size - done), got = 0;
    if (!SFileReadFile(file, piece, want, &got, nullptr) || got != want || !write_all(fd, piece, got)) return false;
    done += got;
  }
  return true;
}

// A device, pipe or link is written through, as it is.
bool write_through(mpq_file_t *file, const char *path) {
  int fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool ok = fd >= 0 && copy_member(file, fd);
  if (fd >= 0 && close(fd) != 0) ok = false;
  return ok;
}

// Through a file without a name in the target's folder, given its name
// once whole: one entry is added to the folder and none renamed. False
// with `tried` clear when the system offers no such files here, so that
// the caller goes the other way.
bool extract_unnamed(mpq_file_t *file, const char *path, bool *tried) {
  *tried = false;
  if (!unnamed_files_work.load(std::memory_order_relaxed)) return false;
  const char *slash = strrchr(path, '/');
  std::string folder = slash ? std::string(path, size_t(slash - path) + (slash == path)) : ".";
  int fd = open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) unnamed_files_work.store(false);
    return false;
  }
  *tried = true;
  bool ok = copy_member(file, fd);
  char self[64];
  snprintf(self, sizeof(self), "/proc/self/fd/%d", fd);
  if (ok && linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW) != 0) {
    if (errno == EEXIST) {
      // Something is there: a file is replaced by a rename, anything else
      // is written through.
      struct stat st;
      if (lstat(path, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string temporary;
        ok = false;
        for (int attempt = 0; attempt < 100 && !ok; attempt++) {
          temporary = temporary_name(path);
          ok = linkat(AT_FDCWD, self, AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
          if (!ok && errno != EEXIST) break;
        }
        if (ok && rename(temporary.c_str(), path) != 0) {
          unlink(temporary.c_str());
          ok = false;
        }
      } else {
        ok = write_through(file, path);
      }
    } else {
      // No /proc, or links refused here: the named way from now on.
      unnamed_files_work.store(false);
      *tried = false;
      ok = false;
    }
  }
  if (close(fd) != 0 && *tried) ok = false;
  return ok;
}

}  // namespace

void Mpq_ExtractThroughNamedFiles(bool named) { unnamed_files_work.store(!named); }

bool Mpq_ExtractFile(mpq_file_t *file, const char *path) {
  if (!file || !path || !*path) return false;
  bool tried = false;
  bool ok = extract_unnamed(file, path, &tried);
  if (tried) return ok;
  struct stat st;
  if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) return write_through(file, path);
  std::string temporary;
  int fd = create_beside(path, &temporary);
  if (fd < 0) return false;
  ok = copy_member(file, fd);
  if (close(fd) != 0) ok = false;
  if (ok) ok = rename(temporary.c_str(), path) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

extern "C" bool SFileExtractFile(mpq_archive_t *archive, const char *name, const char *path) {
  if (!archive || !name || !path || !*path) return false;
  mpq_file_t *file = nullptr;
  if (!SFileOpenFileEx(archive, name, 0, &file)) return false;
  bool ok = Mpq_ExtractFile(file, path);
  SFileCloseFile(file);
  return ok;
}
