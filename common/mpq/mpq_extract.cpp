// Extracting a member to disk. The member is written to a file that has no
// name yet, given the target's name only once whole; where the system has
// no such files, to a temporary name beside the target, renamed over it
// once whole. Either way a failed extraction leaves nothing behind and
// keeps what was there. Whole-archive extraction makes a member at its
// name when nothing stands there (and removes it again when it fails; a
// run killed midway may leave that one member cut short under its name):
// two system calls beyond its reads and writes (create, close) and one
// entry for its folder; in a folder other threads fill at the same time,
// through a file without a name, which holds the folder for less. It
// replaces a file by removing it just before the new one takes its name,
// not by a rename over it: a rename over a file makes some file systems
// (ext4) write the new file out first and wait, a member at a time. Every
// name is taken relative to its open folder, so that what the folder's
// path goes through is settled once, by the caller.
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

// A name beside `name` for a temporary file.
std::string temporary_name(const char *name) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string temporary = name;
  temporary += '.';
  uint64_t r = next_random();
  for (int i = 0; i < 6; i++, r /= 62) temporary += letters[r % 62];
  return temporary;
}

// Files without a name until they are whole (O_TMPFILE); cleared when the
// file system has none.
std::atomic<bool> unnamed_files_work{true};

bool write_all(int fd, const uint8_t *data, uint32_t length, int *error) {
  for (uint32_t written = 0; written < length;) {
    ssize_t n = write(fd, data + written, length - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = n < 0 ? errno : ENOSPC;
      return false;
    }
    written += uint32_t(n);
  }
  return true;
}

// Copies the member from its start to `fd` in pieces of at most 64 KiB.
// False with `error` 0 when the member cannot be read, else the system's.
bool copy_member(mpq_file_t *file, int fd, int *error) {
  static thread_local std::unique_ptr<uint8_t[]> buffer;
  *error = 0;
  if (!buffer) buffer.reset(new (std::nothrow) uint8_t[kPiece]);
  uint8_t *piece = buffer.get();
  if (!piece) {
    *error = ENOMEM;
    return false;
  }
  uint32_t size = SFileGetFileSize(file, nullptr);
  if (SFileSetFilePointer(file, 0, nullptr, 0) != 0) return false;
  for (uint32_t done = 0; done < size;) {
    uint32_t want = std::min(kPiece, size - done), got = 0;
    if (!SFileReadFile(file, piece, want, &got, nullptr) || got != want) return false;
    if (!write_all(fd, piece, got, error)) return false;
    done += got;
  }
  return true;
}

// copy_member, then the file closed; a failed close is a failed write.
bool copy_and_close(mpq_file_t *file, int fd, int *error) {
  bool ok = copy_member(file, fd, error);
  if (close(fd) != 0 && ok) {
    ok = false;
    *error = errno;
  }
  return ok;
}

mpq_put_result_t put_result(mpq_put_t how, uint32_t found = 0, int error = 0) { return {how, found, error}; }

// The mode of what stands at the name, never following a link; 0 for nothing.
uint32_t standing_at(int folder, const char *name) {
  struct stat st;
  return fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? uint32_t(st.st_mode) : 0;
}

// What is done with what stands at the name: a regular file (or nothing)
// is replaced; a link is written through or replaced, as the caller says;
// a folder is left alone; a FIFO, socket or device is written through or
// left alone, likewise.
enum class way_t { replace, write_through, refuse };

way_t way_for(uint32_t mode, bool follow) {
  if (!mode || S_ISREG(mode)) return way_t::replace;
  if (S_ISDIR(mode)) return way_t::refuse;
  if (follow) return way_t::write_through;
  return S_ISLNK(mode) ? way_t::replace : way_t::refuse;
}

mpq_put_result_t replaced(uint32_t found) {
  return put_result(S_ISLNK(found) ? MPQ_PUT_LINK_REPLACED : MPQ_PUT_WRITTEN, found);
}

// A device, pipe or link is written through, as it is.
mpq_put_result_t write_through(mpq_file_t *file, int folder, const char *name, uint32_t found) {
  int fd = openat(folder, name, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return put_result(MPQ_PUT_FAILED, found, errno);
  int error = 0;
  if (!copy_and_close(file, fd, &error)) return put_result(MPQ_PUT_FAILED, found, error);
  return put_result(MPQ_PUT_WRITTEN, found);
}

// Linking by the descriptor itself saves walking /proc for each member;
// kernels that allow it only with a capability say ENOENT, and then the
// /proc path is taken from then on.
std::atomic<bool> link_by_descriptor{true};

int link_unnamed(int fd, const char *self, int folder, const char *name) {
  if (link_by_descriptor.load(std::memory_order_relaxed)) {
    if (linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT) return -1;
    link_by_descriptor.store(false);
  }
  return linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW);
}

// Through a file without a name in the folder, given its name once whole:
// one entry is added to the folder and none renamed. False when the system
// offers no such files here, so that the caller goes the other way.
bool extract_unnamed(mpq_file_t *file, int folder, const char *name, bool follow, mpq_put_result_t *result) {
  if (!unnamed_files_work.load(std::memory_order_relaxed)) return false;
  int fd = openat(folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) unnamed_files_work.store(false);
    return false;
  }
  int error = 0;
  if (!copy_member(file, fd, &error)) {
    close(fd);
    *result = put_result(MPQ_PUT_FAILED, 0, error);
    return true;
  }
  char self[64];
  snprintf(self, sizeof(self), "/proc/self/fd/%d", fd);
  *result = put_result(MPQ_PUT_WRITTEN);
  if (link_unnamed(fd, self, folder, name) != 0) {
    if (errno == ENOENT || errno == EPERM || errno == EOPNOTSUPP) {
      // No /proc, or links refused here: the named way from now on.
      unnamed_files_work.store(false);
      close(fd);
      return false;
    }
    if (errno != EEXIST) {
      *result = put_result(MPQ_PUT_FAILED, 0, errno);
    } else {
      uint32_t found = standing_at(folder, name);
      switch (way_for(found, follow)) {
        case way_t::refuse: *result = put_result(MPQ_PUT_REFUSED, found); break;
        case way_t::write_through: *result = write_through(file, folder, name, found); break;
        case way_t::replace: {
          if (!follow && unlinkat(folder, name, 0) == 0 &&
              link_unnamed(fd, self, folder, name) == 0) {
            *result = replaced(found);
            break;
          }
          // A name of its own first, then renamed over what stands there,
          // which a rename replaces and never follows.
          std::string temporary;
          bool linked = false;
          for (int attempt = 0; attempt < 100 && !linked; attempt++) {
            temporary = temporary_name(name);
            linked = link_unnamed(fd, self, folder, temporary.c_str()) == 0;
            if (!linked && errno != EEXIST) break;
          }
          if (!linked) {
            *result = put_result(MPQ_PUT_FAILED, found, errno);
          } else if (renameat(folder, temporary.c_str(), folder, name) != 0) {
            *result = put_result(MPQ_PUT_FAILED, found, errno);
            unlinkat(folder, temporary.c_str(), 0);
          } else {
            *result = replaced(found);
          }
          break;
        }
      }
    }
  }
  if (close(fd) != 0 && result->how != MPQ_PUT_FAILED && result->how != MPQ_PUT_REFUSED)
    *result = put_result(MPQ_PUT_FAILED, result->found, errno);
  return true;
}

// Through a named temporary file beside the target, renamed over it once
// whole.
mpq_put_result_t extract_named(mpq_file_t *file, int folder, const char *name, bool follow) {
  uint32_t found = standing_at(folder, name);
  switch (way_for(found, follow)) {
    case way_t::refuse: return put_result(MPQ_PUT_REFUSED, found);
    case way_t::write_through: return write_through(file, folder, name, found);
    case way_t::replace: break;
  }
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
    temporary = temporary_name(name);
    fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return put_result(MPQ_PUT_FAILED, found, errno);
  int error = 0;
  bool ok = copy_and_close(file, fd, &error);
  if (ok && !follow && found) unlinkat(folder, name, 0);
  if (ok && renameat(folder, temporary.c_str(), folder, name) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlinkat(folder, temporary.c_str(), 0);
    return put_result(MPQ_PUT_FAILED, found, error);
  }
  return replaced(found);
}

// Made at its name when nothing stands there: the fewest system calls, and
// the folder held only while the entry goes in, not while the bytes are
// written. A member that cannot be read or written is removed again. False
// when something stands there (or the name cannot be made), so that the
// caller goes one of the ways that replace it. Where several threads make
// files in one folder at once, a file without a name holds the folder for
// less still (some file systems, ext4, make the file itself under the
// folder's lock when it is made at its name), so it goes that way there.
bool extract_new(mpq_file_t *file, int folder, const char *name, mpq_put_result_t *result) {
  int fd = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  int error = 0;
  bool ok = copy_member(file, fd, &error);
  struct stat made;
  bool known = fstat(fd, &made) == 0;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  // What stands at the name is removed only while it is the file made here.
  struct stat now;
  if (!ok && known && fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == made.st_dev &&
      now.st_ino == made.st_ino)
    unlinkat(folder, name, 0);
  *result = ok ? put_result(MPQ_PUT_WRITTEN) : put_result(MPQ_PUT_FAILED, 0, error);
  return true;
}

mpq_put_result_t extract_at(mpq_file_t *file, int folder, const char *name, bool follow, bool crowded) {
  if (!file || folder < 0 || !name || !*name || strchr(name, '/')) return put_result(MPQ_PUT_FAILED, 0, EINVAL);
  mpq_put_result_t result;
  if (!follow && !crowded && extract_new(file, folder, name, &result)) return result;
  if (extract_unnamed(file, folder, name, follow, &result)) return result;
  return extract_named(file, folder, name, follow);
}

}  // namespace

void Mpq_ExtractThroughNamedFiles(bool named) { unnamed_files_work.store(!named); }

mpq_put_result_t Mpq_ExtractFileAt(mpq_file_t *file, int folder, const char *name, bool crowded) {
  return extract_at(file, folder, name, false, crowded);
}

bool Mpq_ExtractFile(mpq_file_t *file, const char *path) {
  if (!file || !path || !*path) return false;
  // The path is the caller's own: its folders, and a link or device at its
  // end, are gone through as they stand.
  const char *slash = strrchr(path, '/');
  std::string folder_path = slash ? std::string(path, size_t(slash - path) + (slash == path)) : ".";
  int folder = open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  mpq_put_result_t result = extract_at(file, folder, slash ? slash + 1 : path, true, false);
  close(folder);
  return result.how == MPQ_PUT_WRITTEN;
}

extern "C" bool SFileExtractFile(mpq_archive_t *archive, const char *name, const char *path) {
  if (!archive || !name || !path || !*path) return false;
  mpq_file_t *file = nullptr;
  if (!SFileOpenFileEx(archive, name, 0, &file)) return false;
  bool ok = Mpq_ExtractFile(file, path);
  SFileCloseFile(file);
  return ok;
}
