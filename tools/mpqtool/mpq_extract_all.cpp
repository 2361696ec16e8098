// Whole-archive extraction. Members are shared out among threads that each
// read through a record of the archive of their own, so that no read waits
// on another thread's lock. What one thread would do in order is kept: the first of several
// names for one disk path wins, members whose paths lie inside one another
// (a file "a" and a file "a\b") go in listing order on one thread, and the
// lines about failures come out in listing order as each is known.
#include "tools/mpqtool/mpq_extract_all.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "common/files/fs_regular.h"

namespace {

struct item_t {
  std::string name, out;
  std::string message;  // what to say when it failed, empty when it did not
  bool done = false;
};

// Items in the order they are taken; each unit is done on one thread.
using unit_t = std::vector<size_t>;

// The folders above `path` (below the extraction folder, whose length is
// `root`), nearest last.
std::vector<std::string> parents_of(const std::string &path, size_t root) {
  std::vector<std::string> parents;
  for (size_t slash = path.find('/', root + 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    parents.push_back(path.substr(0, slash));
  return parents;
}

// Creates the folders of `path` below the extraction folder (whose length
// is `root`); `made` remembers the ones already there, so that many members
// in one folder cost one mkdir. Each must be a real folder, never a link, so
// that no member lands outside the extraction folder; the folder the user
// named, and the path above it, may go through links.
bool make_parents(const std::string &path, size_t root, std::unordered_set<std::string> *made) {
  for (std::string &dir : parents_of(path, root)) {
    if (made->count(dir)) continue;
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    made->insert(dir);
  }
  return true;
}

// The units of work: one member each, but members whose disk paths are
// folders of other members all go into one unit, at the place of the
// first of them, so that they meet in listing order.
std::vector<unit_t> plan_units(const std::vector<item_t> &items, size_t root) {
  std::unordered_set<std::string> folders;
  for (const item_t &item : items)
    if (!item.out.empty())
      for (std::string &parent : parents_of(item.out, root)) folders.insert(std::move(parent));
  std::unordered_set<std::string> clashes;  // paths both a member and a folder
  for (const item_t &item : items)
    if (!item.out.empty() && folders.count(item.out)) clashes.insert(item.out);
  std::vector<unit_t> units;
  size_t together = SIZE_MAX;
  for (size_t i = 0; i < items.size(); i++) {
    if (items[i].out.empty()) continue;
    bool clashing = clashes.count(items[i].out) != 0;
    if (!clashing && !clashes.empty())
      for (const std::string &parent : parents_of(items[i].out, root)) clashing = clashing || clashes.count(parent);
    if (!clashing) {
      units.push_back({i});
    } else if (together == SIZE_MAX) {
      together = units.size();
      units.push_back({i});
    } else {
      units[together].push_back(i);
    }
  }
  return units;
}

struct extraction_t {
  const char *path;
  size_t root;  // length of the extraction folder's path
  std::vector<item_t> items;
  std::vector<unit_t> units;
  std::atomic<size_t> next_unit{0};
  std::mutex report_lock;
  size_t reported = 0;  // items before this one have been reported
  bool all_ok = true;

  // Marks an item done and says, in listing order, what is known.
  void Finish(size_t index, std::string message) {
    std::lock_guard<std::mutex> guard(report_lock);
    items[index].message = std::move(message);
    items[index].done = true;
    Report();
  }

  // Says what failed, for the items in order up to the first not done.
  void Report() {
    for (; reported < items.size() && items[reported].done; reported++) {
      if (items[reported].message.empty()) continue;
      fputs(items[reported].message.c_str(), stderr);
      all_ok = false;
    }
  }

  std::string Extract(mpq_archive_t *archive, const item_t &item, std::unordered_set<std::string> *made) {
    mpq_file_t *file = nullptr;
    // A listed name that is not there creates no folders.
    if (!SFileOpenFileEx(archive, item.name.c_str(), 0, &file))
      return std::string("mpqtool: ") + path + ": cannot extract " + item.name + "\n";
    std::string message;
    if (!make_parents(item.out, root, made))
      message = "mpqtool: cannot create the folders of " + item.out + "\n";
    else if (!Mpq_ExtractFile(file, item.out.c_str()))
      message = std::string("mpqtool: ") + path + ": cannot extract " + item.name + "\n";
    SFileCloseFile(file);
    return message;
  }

  // One thread's share, read through its own archive record: units taken
  // in turn until none is left.
  void Work(mpq_archive_t *archive) {
    std::unordered_set<std::string> made;
    for (size_t u; (u = next_unit.fetch_add(1)) < units.size();)
      for (size_t i : units[u]) Finish(i, Extract(archive, items[i], &made));
  }
};

}  // namespace

mpq_archive_t *Mpq_OpenArchiveOrSay(const char *path) {
  mpq_archive_t *archive = nullptr;
  if (!SFileOpenArchive(path, 0, 0, &archive)) {
    // What stands there, when it is no file the reader could try.
    uint64_t size = 0;
    const char *why = nullptr;
    int fd = FS_OpenRegular(path, 0, &size, &why);
    if (fd >= 0) close(fd);
    if (fd < 0)
      fprintf(stderr, "mpqtool: %s: cannot read: %s\n", path, why ? why : strerror(errno));
    else if (size == 0)
      fprintf(stderr, "mpqtool: %s: the file is empty\n", path);
    else
      fprintf(stderr, "mpqtool: %s: cannot open as an MPQ archive\n", path);
    return nullptr;
  }
  return archive;
}

bool Mpq_ListNames(mpq_archive_t *archive, const char *path, std::vector<std::string> *names) {
  mpq_find_data_t data;
  mpq_listing_t how;
  mpq_find_t *find = Mpq_FindFirstFile(archive, "*", &data, &how);
  if (find) {
    do names->push_back(data.file_name);
    while (SFileFindNextFile(find, &data));
    SFileFindClose(find);
  }
  switch (how) {
    case MPQ_LISTING_WHOLE: return true;
    case MPQ_LISTING_NO_LISTFILE: fprintf(stderr, "mpqtool: %s: no (listfile) in the archive\n", path); break;
    case MPQ_LISTING_UNREADABLE: fprintf(stderr, "mpqtool: %s: (listfile) cannot be read\n", path); break;
    case MPQ_LISTING_CUT: fprintf(stderr, "mpqtool: %s: listing cut short\n", path); break;
  }
  return false;
}

std::string Mpq_MemberPath(const std::string &dir, const std::string &name) {
  std::string relative;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return {};
    if (!relative.empty()) relative += '/';
    relative += part;
  }
  if (relative.empty()) return {};
  return dir + "/" + relative;
}

bool Mpq_ExtractAll(mpq_archive_t *archive, const char *path, const char *dir, unsigned jobs) {
  std::vector<std::string> names;
  // A cut listing is still extracted as far as it goes.
  bool listed = Mpq_ListNames(archive, path, &names);
  if ((listed || !names.empty()) && mkdir(dir, 0777) != 0 && errno != EEXIST) {
    fprintf(stderr, "mpqtool: cannot create %s: %s\n", dir, strerror(errno));
    return false;
  }
  extraction_t x;
  x.path = path;
  x.root = strlen(dir);
  x.items.resize(names.size());
  std::unordered_set<std::string> taken;
  for (size_t i = 0; i < names.size(); i++) {
    item_t &item = x.items[i];
    item.name = std::move(names[i]);
    item.out = Mpq_MemberPath(dir, item.name);
    if (item.out.empty()) {
      item.message = std::string("mpqtool: ") + path + ": refusing " + item.name + ": the name leaves " + dir + "\n";
      item.done = true;
    } else if (!taken.insert(item.out).second) {
      item.out.clear();  // the first name for this path has it
      item.done = true;
    }
  }
  x.units = plan_units(x.items, strlen(dir));
  x.Report();  // the names refused before any extraction
  // One record per thread, made here so that none is made while others read.
  std::vector<mpq_archive_t *> clones;
  size_t threads = std::min<size_t>(std::max(jobs, 1u), x.units.size());
  while (clones.size() + 1 < threads) {
    mpq_archive_t *clone = Mpq_CloneArchive(archive);
    if (!clone) break;  // fewer threads do the same work
    clones.push_back(clone);
  }
  std::vector<std::thread> helpers;
  for (mpq_archive_t *clone : clones) {
    try {
      helpers.emplace_back([&x, clone] { x.Work(clone); });
    } catch (const std::system_error &) {
      break;
    }
  }
  x.Work(archive);
  for (std::thread &helper : helpers) helper.join();
  for (mpq_archive_t *clone : clones) SFileCloseArchive(clone);
  return listed && x.all_ok;
}

unsigned Mpq_AvailableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
  unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}
