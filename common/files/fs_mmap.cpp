// Mapped reads for the renderer: a loose file mapped read-only with a
// 16-byte header right in front of its data.
//
// The region is reserved as anonymous memory one page longer than the file
// needs; the file is mapped over it from the second page on, so the data
// starts on a page boundary and the header fills the end of the first page.
// Bytes after the data up to the end of the region stay zero, so the data
// is NUL-terminated like every other read. Mappings are remembered by their
// data address, so unmapping never reads in front of a heap copy.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "common/files/fs.h"
#include "common/files/fs_internal.h"
#include "common/files/fs_regular.h"

namespace {
std::mutex fs_map_mutex;
std::unordered_map<void *, size_t> fs_mappings;  // data address -> length of the whole region

size_t page_size() {
  long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<size_t>(page) : 4096;
}

void *map_file(int fd, size_t size) {
  size_t page = page_size();
  size_t file_pages = (size + page - 1) / page * page;
  size_t data_pages = (size + 1 + page - 1) / page * page;
  size_t total = page + data_pages;
  void *region = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return nullptr;
  char *data = static_cast<char *>(region) + page;
  if (mmap(data, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
    munmap(region, total);
    return nullptr;
  }
  uint32_t header[4] = {static_cast<uint32_t>(size), 0xffffffffu, 1u, 0u};
  memcpy(data - sizeof(header), header, sizeof(header));
  mprotect(region, page, PROT_READ);
  // The zero page after a file that fills its last page is read-only too.
  if (data_pages > file_pages) mprotect(data + file_pages, data_pages - file_pages, PROT_READ);
  std::lock_guard<std::mutex> guard(fs_map_mutex);
  try {
    fs_mappings[data] = total;
  } catch (...) {
    munmap(region, total);
    return nullptr;
  }
  return data;
}
}  // namespace

extern "C" void *FS_MmapFile(const char *name, uint32_t *length) {
  if (length) *length = 0;
  if (!name || !*name) return nullptr;
  char path[512];
  for (auto &dir : fs_game_dirs) {
    if (!FS_GameDirPath(dir, name, path, sizeof(path))) continue;
    // What is no regular file is left to the heap read below, which says so.
    uint64_t size = 0;
    fs_fd fd(FS_OpenRegular(path, 0, &size, nullptr));
    if (!fd.ok() || size == 0 || size >= 0xffffffffull) continue;
    if (void *data = map_file(fd.get(), static_cast<size_t>(size))) {
      if (length) *length = static_cast<uint32_t>(size);
      return data;
    }
  }
  return FS_ReadLooseFile(name, length, 1);
}

extern "C" void FS_MunmapFile(void *data) {
  if (!data) return;
  size_t total = 0;
  {
    std::lock_guard<std::mutex> guard(fs_map_mutex);
    auto found = fs_mappings.find(data);
    if (found != fs_mappings.end()) {
      total = found->second;
      fs_mappings.erase(found);
    }
  }
  if (total)
    munmap(static_cast<char *>(data) - page_size(), total);
  else
    MemFree(data);
}
