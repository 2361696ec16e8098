// Checkpoint trees: copying a live tree of script storage into a checkpoint
// (cloned, or gzip-compressed when that is smaller) and back, checking what
// a tree holds, and removing one.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "common/files/fs.h"
#include "common/files/fs_internal.h"

static const char checkpoint_magic[8] = {'K', 'E', 'L', 'P', 'G', 'Z', '1', '!'};
constexpr size_t COPY_PIECE = 65536;
constexpr int MAX_REMOVE_DEPTH = 64;

namespace {

struct dir_entry {
  std::string name;
  struct stat st;
};

// The entries of an open directory, examined without following links.
// False when the listing or an examination failed.
bool list_directory(int dir, std::vector<dir_entry> *out) {
  int listing = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *d = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!d) {
    if (listing >= 0) close(listing);
    return false;
  }
  bool ok = true;
  for (;;) {
    errno = 0;
    dirent *entry = readdir(d);
    if (!entry) {
      if (errno) ok = false;
      break;
    }
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    dir_entry item;
    item.name = entry->d_name;
    if (fstatat(dir, entry->d_name, &item.st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      break;
    }
    out->push_back(std::move(item));
  }
  closedir(d);
  return ok;
}

bool entry_name_valid(const std::string &name) {
  if (name.empty() || name.size() > 128 || name[0] == '.' || name.back() == ' ' || name.back() == '.') return false;
  for (unsigned char c : name)
    if (!isalnum(c) && c != ' ' && c != '-' && c != '.' && c != '_') return false;
  return true;
}

// Where an entry may stand: files at the top, in "cache" and in a scope;
// the folders "Blizzard" and "cache" at the top; scopes in "Blizzard".
bool entry_allowed(int depth, const char *top, const dir_entry &entry) {
  if (!entry_name_valid(entry.name)) return false;
  bool is_dir = S_ISDIR(entry.st.st_mode);
  if (!is_dir && !S_ISREG(entry.st.st_mode)) return false;
  if (depth == 0) return !is_dir || entry.name == "Blizzard" || entry.name == "cache";
  if (depth == 1 && strcmp(top, "cache") == 0) return !is_dir;
  if (depth == 1 && strcmp(top, "Blizzard") == 0) return is_dir;
  if (depth == 2 && strcmp(top, "Blizzard") == 0) return !is_dir;
  return false;
}

bool starts_with_gzip_checkpoint(const unsigned char *head, ssize_t length) {
  return length >= 10 && memcmp(head, checkpoint_magic, 8) == 0 && head[8] == 0x1f && head[9] == 0x8b;
}

bool copy_plain(int in, int out, uint64_t size) {
  std::vector<char> piece(COPY_PIECE);
  uint64_t done = 0;
  while (done < size) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(piece.size(), size - done));
    ssize_t got = pread(in, piece.data(), want, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || !FS_WriteAll(out, piece.data(), static_cast<size_t>(got))) return false;
    done += static_cast<uint64_t>(got);
  }
  return true;
}

// Writes the magic and a level-1 gzip stream of the first size bytes of in.
// 1 written, 0 a read or write failed, -1 zlib failed or the output reached
// give_up bytes (it would not be smaller).
int write_compressed(int in, int out, uint64_t size, uint64_t give_up, uint64_t *written) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return -1;
  std::vector<unsigned char> input(COPY_PIECE), output(COPY_PIECE);
  bool ok = FS_WriteAll(out, checkpoint_magic, sizeof(checkpoint_magic));
  *written = sizeof(checkpoint_magic);
  uint64_t done = 0;
  int status = Z_OK;
  while (ok && status != Z_STREAM_END) {
    int flush = Z_NO_FLUSH;
    if (z.avail_in == 0 && done < size) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(input.size(), size - done));
      ssize_t got = pread(in, input.data(), want, static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ok = false;
        break;
      }
      done += static_cast<uint64_t>(got);
      z.next_in = input.data();
      z.avail_in = static_cast<uInt>(got);
    }
    if (done == size) flush = Z_FINISH;
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(output.size());
    status = deflate(&z, flush);
    if (status == Z_STREAM_ERROR) {
      deflateEnd(&z);
      return -1;
    }
    size_t have = output.size() - z.avail_out;
    ok = FS_WriteAll(out, output.data(), have);
    *written += have;
    if (ok && *written >= give_up) {
      deflateEnd(&z);
      return -1;
    }
  }
  deflateEnd(&z);
  return ok ? 1 : 0;
}

// Inflates the gzip stream after the magic; the output may not pass limit
// bytes and the stream must end exactly at the end of the file.
bool write_inflated(int in, int out, uint64_t limit, uint64_t *written) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return false;
  std::vector<unsigned char> input(COPY_PIECE), output(COPY_PIECE);
  off_t position = sizeof(checkpoint_magic);
  *written = 0;
  bool ok = true, at_eof = false;
  for (;;) {
    if (z.avail_in == 0 && !at_eof) {
      ssize_t got = pread(in, input.data(), input.size(), position);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        ok = false;
        break;
      }
      at_eof = got == 0;
      position += got;
      z.next_in = input.data();
      z.avail_in = static_cast<uInt>(got);
    }
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(output.size());
    int status = inflate(&z, Z_NO_FLUSH);
    size_t have = output.size() - z.avail_out;
    *written += have;
    if (*written > limit || (have && !FS_WriteAll(out, output.data(), have))) {
      ok = false;
      break;
    }
    if (status == Z_STREAM_END) break;
    if (status == Z_BUF_ERROR && z.avail_in == 0 && !at_eof) continue;
    if (status != Z_OK) {
      ok = false;  // damaged, or the file ends before the stream does
      break;
    }
  }
  inflateEnd(&z);
  if (!ok || z.avail_in != 0) return false;
  // Nothing may follow the stream.
  unsigned char extra;
  return pread(in, &extra, 1, position) == 0;
}

bool copy_file(int source_dir, int dest_dir, const dir_entry &entry, fs_copy_budget_t *budget, bool compress) {
  uint64_t size = static_cast<uint64_t>(entry.st.st_size);
  if (budget->files >= CHECKPOINT_MAX_FILES) return false;
  if (compress && budget->bytes + size > CHECKPOINT_MAX_BYTES) return false;
  fs_fd in(openat(source_dir, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in.ok()) return false;
  fs_fd out(openat(dest_dir, entry.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.ok()) return false;
  struct stat now;
  if (fstat(in.get(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_size != entry.st.st_size) return false;

  unsigned char head[10];
  ssize_t head_length = pread(in.get(), head, sizeof(head), 0);
  if (head_length < 0) return false;
  bool looks_compressed = starts_with_gzip_checkpoint(head, head_length);
  uint64_t written = 0;
  bool ok = false;
  if (compress) {
    // A live file that itself looks like a compressed checkpoint is always
    // stored compressed, so the restore gives back its own bytes.
    if (!looks_compressed && ioctl(out.get(), FICLONE, in.get()) == 0) {
      ok = true;
    } else {
      int packed = write_compressed(in.get(), out.get(), size, looks_compressed ? UINT64_MAX : size, &written);
      if (packed == 0) return false;
      ok = packed == 1;
      if (!ok) {
        if (ftruncate(out.get(), 0) != 0 || lseek(out.get(), 0, SEEK_SET) != 0) return false;
        ok = copy_plain(in.get(), out.get(), size);
      }
    }
    written = size;
  } else if (looks_compressed) {
    ok = write_inflated(in.get(), out.get(), CHECKPOINT_MAX_BYTES - budget->bytes, &written);
  } else {
    if (budget->bytes + size > CHECKPOINT_MAX_BYTES) return false;
    ok = ioctl(out.get(), FICLONE, in.get()) == 0;
    if (!ok) {
      if (ftruncate(out.get(), 0) != 0) return false;
      ok = copy_plain(in.get(), out.get(), size);
    }
    written = size;
  }
  ok = ok && fsync(out.get()) == 0;
  ok = out.close_checked() && ok;
  ok = in.close_checked() && ok;
  if (!ok) return false;
  budget->files++;
  budget->bytes += written;
  return true;
}

}  // namespace

bool FS_CheckpointInflate(int in, int out, uint64_t limit, uint64_t *written) {
  unsigned char head[10];
  if (pread(in, head, sizeof(head), 0) != static_cast<ssize_t>(sizeof(head)) ||
      !starts_with_gzip_checkpoint(head, sizeof(head)))
    return false;
  return write_inflated(in, out, limit, written);
}

int FS_CheckpointTreeScan(int directory, int depth, const char *top, fs_copy_budget_t *totals) {
  std::vector<dir_entry> entries;
  if (!list_directory(directory, &entries)) return -1;
  int found = 0;
  for (const dir_entry &entry : entries) {
    if (!entry_allowed(depth, top, entry)) return -1;
    if (S_ISREG(entry.st.st_mode)) {
      found = 1;
      totals->files++;
      totals->bytes += static_cast<uint64_t>(entry.st.st_size);
      continue;
    }
    fs_fd child(FS_OpenDirAt(directory, entry.name.c_str(), false));
    if (!child.ok()) return -1;
    int below = FS_CheckpointTreeScan(child.get(), depth + 1, depth == 0 ? entry.name.c_str() : top, totals);
    if (below < 0) return -1;
    if (below) found = 1;
  }
  return found;
}

int FS_CheckpointTreeHasData(int directory, int depth, const char *top) {
  fs_copy_budget_t totals{0, 0};
  return FS_CheckpointTreeScan(directory, depth, top, &totals);
}

bool FS_CheckpointCopyTree(int source, int destination, int depth, const char *top, fs_copy_budget_t *budget,
                           bool compress) {
  std::vector<dir_entry> entries;
  bool listed = list_directory(source, &entries);
  for (const dir_entry &entry : entries) {
    if (!entry_allowed(depth, top, entry)) return false;
    if (S_ISDIR(entry.st.st_mode)) {
      if (mkdirat(destination, entry.name.c_str(), 0700) != 0) return false;
      fs_fd from(FS_OpenDirAt(source, entry.name.c_str(), false));
      fs_fd to(FS_OpenDirAt(destination, entry.name.c_str(), false));
      if (!from.ok() || !to.ok()) return false;
      if (!FS_CheckpointCopyTree(from.get(), to.get(), depth + 1, depth == 0 ? entry.name.c_str() : top, budget,
                                 compress))
        return false;
    } else if (!copy_file(source, destination, entry, budget, compress)) {
      return false;
    }
  }
  bool synced = FS_SyncDirectory(destination);
  return listed && synced;
}

static bool remove_tree(int directory, int depth) {
  if (depth > MAX_REMOVE_DEPTH) return false;
  std::vector<dir_entry> entries;
  bool ok = list_directory(directory, &entries);
  for (const dir_entry &entry : entries) {
    if (S_ISREG(entry.st.st_mode)) {
      ok = unlinkat(directory, entry.name.c_str(), 0) == 0 && ok;
    } else if (S_ISDIR(entry.st.st_mode)) {
      fs_fd child(FS_OpenDirAt(directory, entry.name.c_str(), false));
      ok = child.ok() && remove_tree(child.get(), depth + 1) && ok;
      child.reset();
      ok = unlinkat(directory, entry.name.c_str(), AT_REMOVEDIR) == 0 && ok;
    } else {
      ok = false;  // links and other kinds stay where they are
    }
  }
  return ok;
}

bool FS_CheckpointRemoveTree(int directory) { return remove_tree(directory, 0); }
