// Whole-archive extraction. Members are shared out among threads that each
// read through a record of the archive of their own, so that no read waits
// on another thread's lock; threads are started only as far as the work
// pays for them. What one thread would do in order is kept: the first of
// several names for one disk path wins, members whose paths lie inside one
// another (a file "a" and a file "a\b") go in listing order on one thread,
// and the lines about failures come out in listing order as each is known.
//
// Below the extraction folder nothing is followed: each folder is opened
// from the one above it without following a link, and each member is
// written by its name in its open folder, never through what stands there.
#include "tools/mpqtool/mpq_extract_all.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "common/files/fs_regular.h"

namespace {

// What extracting a member costs, roughly, in nanoseconds on one core: the
// system calls of a new file, then each byte decoded (or copied) and
// written; and what one more thread costs to start and to end. They decide
// how many threads an archive is worth.
constexpr uint64_t kMemberCost = 30000;
constexpr uint64_t kDecodedByteCost = 2;
constexpr uint64_t kStoredByteCost = 1;
constexpr uint64_t kThreadStart = 300000;  // each thread begins this much after the one before it
constexpr uint64_t kThreadCost = 600000;   // and costs the others this much in all
// Less work than this is done on one thread: below it, on a machine busy
// with other work, helpers gained nothing (a map of 6 MB took as long on
// four threads as on one) while the thread that asks is already running.
constexpr uint64_t kParallelWork = 20000000;
// Threads that still gain by making files in one folder together.
constexpr size_t kFolderThreads = 8;
// Members of one folder are taken in runs of about this much work, so that
// a folder of many small members is shared by several threads while the
// threads rarely meet in one folder.
constexpr uint64_t kRunCost = 20 * kMemberCost;

// An archive of at least this many members, and at most this much a member
// and in all, is read into memory at once: its members are read with no
// system call each.
constexpr size_t kHeldMembers = 256;
constexpr uint64_t kHeldPerMember = 16 * 1024;
constexpr uint64_t kHeldMost = 64 << 20;

// An item keeps one path, below the extraction folder; its folder and its
// file's name are views into it, so that planning 10,000 members copies no
// names. Items stay where they are made, so the views hold.
struct item_t {
  std::string name;
  std::string relative;  // '/' between names; empty when not extracted
  uint32_t leaf_at = 0;  // where the file's name begins in `relative` (0: in the extraction folder)
  uint64_t cost = 0;
  bool crowded = false;  // other threads may make files in its folder meanwhile
  bool failed = false;
  bool done = false;
  std::string message;  // what to say about it, empty when nothing

  bool extracted() const { return !relative.empty(); }
  std::string_view path() const { return relative; }
  std::string_view folder() const { return std::string_view(relative).substr(0, leaf_at ? leaf_at - 1 : 0); }
  const char *leaf() const { return relative.c_str() + leaf_at; }
};

// Calls `each` with every folder above `path`, nearest last.
template <typename F>
void for_each_parent(std::string_view path, F each) {
  for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
    each(path.substr(0, slash));
}

// Items in the order they are taken; each unit is done on one thread.
struct unit_t {
  std::vector<size_t> items;
  uint64_t cost = 0;
};

const char *kind_of(uint32_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no folder";
}

// Opens (making it where it is missing) the folder `relative` below the
// extraction folder `root`, one name at a time, never through a link; -1
// with the reason in `why` when one of them is no folder.
int open_folder(int root, const std::string &relative, const std::string &dir, std::string *why) {
  int fd = dup(root);
  if (fd < 0) {
    *why = strerror(errno);
    return -1;
  }
  size_t start = 0;
  while (fd >= 0 && start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(start, end - start);
    int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
      *why = dir + "/" + relative.substr(0, end) + ": " + strerror(errno);
    } else if (next < 0) {
      next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) {
        struct stat st;
        int error = errno;
        *why = dir + "/" + relative.substr(0, end) +
               (fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? std::string(" is ") + kind_of(st.st_mode)
                                                                         : std::string(": ") + strerror(error));
      }
    }
    close(fd);
    fd = next;
    start = end + 1;
  }
  return fd;
}

// The units of work. Members whose disk paths are folders of other members
// all go into one unit, at the place of the first of them, so that they
// meet in listing order. The rest go by folder, in runs of members of one
// folder: the runs of each folder in listing order, the folders taking
// turns, so that threads taking them in order work in different folders;
// a member larger than a run is a unit of its own, and those go first, so
// that the largest do not come last.
std::vector<unit_t> plan_units(const std::vector<item_t> &items) {
  // Members of one folder mostly come together: a folder like the last
  // one is not looked up again.
  std::unordered_set<std::string_view> folders;
  std::string_view last;
  for (const item_t &item : items) {
    if (!item.extracted() || (item.folder() == last && !folders.empty())) continue;
    last = item.folder();
    for_each_parent(item.path(), [&](std::string_view parent) { folders.insert(parent); });
  }
  std::unordered_set<std::string_view> clashes;  // paths both a member and a folder
  for (const item_t &item : items)
    if (item.extracted() && folders.count(item.path())) clashes.insert(item.path());
  unit_t together;
  std::vector<unit_t> large;
  std::unordered_map<std::string_view, size_t> folder_index;
  std::vector<std::vector<unit_t>> runs;  // by folder, in the order the folders come
  size_t last_index = 0;
  last = {};
  for (size_t i = 0; i < items.size(); i++) {
    const item_t &item = items[i];
    if (!item.extracted()) continue;
    bool clashing = false;
    if (!clashes.empty()) {
      clashing = clashes.count(item.path()) != 0;
      for_each_parent(item.path(), [&](std::string_view parent) { clashing = clashing || clashes.count(parent); });
    }
    if (clashing) {
      together.items.push_back(i);
      together.cost += item.cost;
      continue;
    }
    if (item.cost >= kRunCost) {
      large.push_back({{i}, item.cost});
      continue;
    }
    if (runs.empty() || item.folder() != last) {
      auto [at, fresh] = folder_index.try_emplace(item.folder(), runs.size());
      if (fresh) runs.emplace_back();
      last = item.folder();
      last_index = at->second;
    }
    std::vector<unit_t> &folder_runs = runs[last_index];
    if (folder_runs.empty() || folder_runs.back().cost >= kRunCost) folder_runs.emplace_back();
    folder_runs.back().items.push_back(i);
    folder_runs.back().cost += item.cost;
  }
  std::stable_sort(large.begin(), large.end(), [](const unit_t &a, const unit_t &b) { return a.cost > b.cost; });
  std::vector<unit_t> units;
  if (!together.items.empty()) units.push_back(std::move(together));
  for (unit_t &unit : large) units.push_back(std::move(unit));
  for (size_t round = 0, left = runs.size(); left; round++) {
    left = 0;
    for (std::vector<unit_t> &folder_runs : runs) {
      if (round < folder_runs.size()) units.push_back(std::move(folder_runs[round]));
      left += round + 1 < folder_runs.size();
    }
  }
  return units;
}

// The threads that finish the units soonest, at most `most`: more only
// while the time they save is more than they cost. They are started one
// after another, so that the n-th begins about n starts late; the largest
// unit takes its time whatever the count; and new files of one folder are
// made one at a time whatever the threads (the folder is locked while an
// entry goes in), so a folder's members gain little from more than a few.
size_t threads_worth(const std::vector<item_t> &items, const std::vector<unit_t> &units, size_t most) {
  uint64_t total = 0, largest = 0;
  for (const unit_t &unit : units) {
    total += unit.cost;
    largest = std::max(largest, unit.cost);
  }
  // Folders with a run's work or more: the rest are done in passing.
  std::unordered_map<std::string_view, uint64_t> folders;
  for (const unit_t &unit : units)
    for (size_t i : unit.items) folders[items[i].folder()] += items[i].cost;
  size_t busy = 0;
  for (const auto &[folder, cost] : folders) busy += cost >= kRunCost;
  most = std::min({most, units.size(), kFolderThreads * std::max<size_t>(busy, 1)});
  if (total < kParallelWork) most = 1;
  size_t best = 1;
  uint64_t best_time = total;
  for (size_t n = 2; n <= most; n++) {
    uint64_t time = std::max((total + kThreadStart * n * (n - 1) / 2) / n, largest) + (n - 1) * kThreadCost;
    if (time < best_time) {
      best = n;
      best_time = time;
    }
  }
  return best;
}

// Marks the items of folders that several of `threads` threads may fill at
// the same time: folders shared out in more than one unit, when there are
// fewer of them than threads (with as many, the folders taking turns keep
// the threads apart).
void mark_crowded(std::vector<item_t> *items, const std::vector<unit_t> &units, size_t threads) {
  std::unordered_map<std::string_view, size_t> units_of;
  for (const unit_t &unit : units) {
    std::string_view last;
    bool first = true;
    for (size_t i : unit.items) {
      std::string_view folder = (*items)[i].folder();
      if (first || last != folder) units_of[folder]++;
      last = folder;
      first = false;
    }
  }
  size_t shared = 0;
  for (const auto &[folder, count] : units_of) shared += count > 1;
  if (shared >= threads) return;
  for (item_t &item : *items) item.crowded = item.extracted() && units_of[item.folder()] > 1;
}

struct extraction_t {
  const char *path;
  std::string dir;
  int root = -1;  // the extraction folder
  std::vector<item_t> items;
  std::vector<unit_t> units;
  std::atomic<size_t> next_unit{0};
  std::mutex report_lock;
  size_t reported = 0;  // items before this one have been reported
  bool all_ok = true;

  // Marks an item done and says, in listing order, what is known.
  void Finish(size_t index, std::string message, bool failed) {
    std::lock_guard<std::mutex> guard(report_lock);
    items[index].message = std::move(message);
    items[index].failed = failed;
    items[index].done = true;
    Report();
  }

  // Says what is known, for the items in order up to the first not done.
  void Report() {
    for (; reported < items.size() && items[reported].done; reported++) {
      fputs(items[reported].message.c_str(), stderr);
      if (items[reported].failed) all_ok = false;
    }
  }

  // The folder a thread has open: the last one it needed.
  struct open_folder_t {
    std::string relative;
    int fd = -1;
    std::string why;  // why it could not be opened
    ~open_folder_t() {
      if (fd >= 0) close(fd);
    }
  };

  // The disk path of an item, for messages.
  std::string Out(const item_t &item) const { return dir + "/" + item.relative; }

  void Extract(mpq_archive_t *archive, size_t index, open_folder_t *folder) {
    const item_t &item = items[index];
    mpq_file_t *file = nullptr;
    // A listed name that is not there creates no folders.
    if (!SFileOpenFileEx(archive, item.name.c_str(), 0, &file))
      return Finish(index, std::string("mpqtool: ") + path + ": cannot extract " + item.name + "\n", true);
    if (folder->fd < 0 || folder->relative != item.folder()) {
      if (folder->fd >= 0) close(folder->fd);
      folder->relative = item.folder();
      folder->why.clear();
      folder->fd = open_folder(root, folder->relative, dir, &folder->why);
    }
    if (folder->fd < 0) {
      SFileCloseFile(file);
      return Finish(index, "mpqtool: cannot create the folders of " + Out(item) + ": " + folder->why + "\n", true);
    }
    mpq_put_result_t put = Mpq_ExtractFileAt(file, folder->fd, item.leaf(), item.crowded);
    SFileCloseFile(file);
    if (put.how == MPQ_PUT_WRITTEN) return Finish(index, {}, false);
    std::string said = std::string("mpqtool: ") + path + ": ";
    switch (put.how) {
      case MPQ_PUT_WRITTEN: break;
      case MPQ_PUT_LINK_REPLACED:
        return Finish(index, said + "replaced the link " + Out(item) + " with " + item.name +
                                 " (what it pointed at is left as it was)\n", false);
      case MPQ_PUT_REFUSED:
        return Finish(index, said + "refusing " + item.name + ": " + Out(item) + " is " + kind_of(put.found) +
                                 ", left as it is\n", true);
      case MPQ_PUT_FAILED:
        return Finish(index, said + "cannot extract " + item.name +
                                 (put.error ? std::string(": ") + strerror(put.error) : std::string()) + "\n",
                      true);
    }
  }

  // One thread's share, read through its own archive record: units taken
  // in turn until none is left.
  void Work(mpq_archive_t *archive) {
    open_folder_t folder;
    for (size_t u; (u = next_unit.fetch_add(1)) < units.size();)
      for (size_t i : units[u].items) Extract(archive, i, &folder);
  }
};

// The helpers of one extraction. A helper begins only while the extraction
// is still open, so that one the system starts late (on a busy machine)
// costs nothing: the extraction waits for those at work, never for one yet
// to begin, which finds it closed and ends. The extraction's own thread
// starts them all before it works: a start costs it a few microseconds,
// while a helper that started the next would pass on every wait for a
// processor to the ones after it (seven helpers in a row took 24 ms to
// begin on a busy machine).
struct crew_t {
  std::mutex lock;
  std::condition_variable idle;
  bool open = true;
  size_t working = 0;   // helpers that began
  extraction_t *x = nullptr;          // while open, or while any is working
  mpq_archive_t *model = nullptr;     // the record the helpers' own are made from
};

void help(std::shared_ptr<crew_t> crew) {
  {
    std::lock_guard<std::mutex> guard(crew->lock);
    if (!crew->open) return;
    crew->working++;
  }
  if (mpq_archive_t *own = Mpq_CloneArchive(crew->model)) {
    crew->x->Work(own);
    SFileCloseArchive(own);
  }
  std::lock_guard<std::mutex> guard(crew->lock);
  if (--crew->working == 0) crew->idle.notify_all();
}

void start_helpers(const std::shared_ptr<crew_t> &crew, size_t count) {
  for (size_t i = 0; i < count; i++) {
    try {
      std::thread(help, crew).detach();
    } catch (const std::system_error &) {
      return;  // fewer threads do the same work
    }
  }
}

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

bool Mpq_ListMembers(mpq_archive_t *archive, const char *path, std::vector<mpq_listed_t> *members) {
  mpq_find_data_t data;
  mpq_listing_t how;
  mpq_find_t *find = Mpq_FindFirstFile(archive, "*", &data, &how);
  if (find) {
    do members->push_back({data.file_name, data.file_size, data.file_flags});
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

namespace {

// The path of a member below the extraction folder, '/' between names, in
// `relative`; false for a name that would leave it (or names nothing).
bool member_relative(const std::string &name, std::string *relative) {
  relative->clear();
  relative->reserve(name.size());
  const char *text = name.data();
  for (size_t start = 0, end = 0; start <= name.size(); start = end + 1) {
    end = start;
    while (end < name.size() && text[end] != '\\' && text[end] != '/') end++;
    size_t length = end - start;
    if (length == 0 || (length == 1 && text[start] == '.')) continue;
    if (length == 2 && text[start] == '.' && text[start + 1] == '.') return false;
    if (!relative->empty()) relative->push_back('/');
    relative->append(text + start, length);
  }
  return !relative->empty();
}

}  // namespace

std::string Mpq_MemberPath(const std::string &dir, const std::string &name) {
  std::string relative;
  if (!member_relative(name, &relative)) return {};
  return dir + "/" + relative;
}

namespace {

// The items of the listed members below `dir`: names that would leave it
// refused, later names of a disk path already taken skipped.
std::vector<item_t> make_items(std::vector<mpq_listed_t> *members, const std::string &dir, const char *path) {
  std::vector<item_t> items(members->size());
  std::unordered_set<std::string_view> taken;
  taken.reserve(items.size());
  for (size_t i = 0; i < members->size(); i++) {
    item_t &item = items[i];
    mpq_listed_t &member = (*members)[i];
    item.name = std::move(member.name);
    if (!member_relative(item.name, &item.relative)) {
      item.relative.clear();
      item.message = std::string("mpqtool: ") + path + ": refusing " + item.name + ": the name leaves " + dir + "\n";
      item.failed = true;
      item.done = true;
      continue;
    }
    if (!taken.insert(item.relative).second) {
      item.relative.clear();  // the first name for this path has it
      item.done = true;
      continue;
    }
    size_t slash = item.relative.rfind('/');
    item.leaf_at = slash == std::string::npos ? 0 : uint32_t(slash + 1);
    item.cost = kMemberCost + uint64_t(member.file_size) *
                                  (member.flags & MPQ_FILE_COMPRESS ? kDecodedByteCost : kStoredByteCost);
  }
  return items;
}

}  // namespace

size_t Mpq_ExtractionThreads(std::vector<mpq_listed_t> members, size_t most) {
  std::vector<item_t> items = make_items(&members, ".", "");
  return threads_worth(items, plan_units(items), most);
}

bool Mpq_ExtractAll(mpq_archive_t *archive, const char *path, const char *dir, unsigned jobs) {
  std::vector<mpq_listed_t> members;
  // A cut listing is still extracted as far as it goes.
  bool listed = Mpq_ListMembers(archive, path, &members);
  if (!listed && members.empty()) return false;
  if (mkdir(dir, 0777) != 0 && errno != EEXIST) {
    fprintf(stderr, "mpqtool: cannot create %s: %s\n", dir, strerror(errno));
    return false;
  }
  extraction_t x;
  // The folder named, and the path to it, are the user's: they may go
  // through links.
  x.root = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (x.root < 0) {
    fprintf(stderr, "mpqtool: cannot open %s: %s\n", dir, strerror(errno));
    return false;
  }
  x.path = path;
  x.dir = dir;
  x.items = make_items(&members, x.dir, path);
  x.units = plan_units(x.items);
  x.Report();  // the names refused before any extraction
  size_t threads = threads_worth(x.items, x.units, std::max(jobs, 1u));
  if (threads > 1) mark_crowded(&x.items, x.units, threads);
  // Many small members are read from the archive held in memory: one read
  // in place of one or two for each member.
  bool held = x.items.size() >= kHeldMembers &&
              Mpq_HoldSource(archive, uint32_t(std::min<uint64_t>(kHeldMost, x.items.size() * kHeldPerMember)));
  // The helpers read through records of their own, made from one made
  // here, which nothing reads from meanwhile.
  auto crew = std::make_shared<crew_t>();
  crew->x = &x;
  crew->model = threads > 1 ? Mpq_CloneArchive(archive) : nullptr;
  if (crew->model) start_helpers(crew, threads - 1);
  x.Work(archive);
  {
    // What is left is done; a helper that has not begun by now never will.
    std::unique_lock<std::mutex> guard(crew->lock);
    crew->open = false;
    crew->idle.wait(guard, [&] { return crew->working == 0; });
  }
  SFileCloseArchive(crew->model);
  if (held) Mpq_ReleaseSource(archive);
  close(x.root);
  return listed && x.all_ok;
}

unsigned Mpq_AvailableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
  unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}
