// mpqtool: the engine's MPQ functions from the command line.
//   mpqtool list ARCHIVE
//   mpqtool extract ARCHIVE NAME OUTFILE
//   mpqtool extract ARCHIVE --all DIR
//   mpqtool create ARCHIVE [--prefix FILE] NAME=FILE...
//   mpqtool verify ARCHIVE
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/mpq/mpq.h"

namespace {

void usage() {
  fprintf(stderr,
          "usage: mpqtool list ARCHIVE\n"
          "       mpqtool extract ARCHIVE NAME OUTFILE\n"
          "       mpqtool extract ARCHIVE --all DIR\n"
          "       mpqtool create ARCHIVE [--prefix FILE] NAME=FILE...\n"
          "       mpqtool verify ARCHIVE\n");
}

mpq_archive_t *open_archive(const char *path) {
  mpq_archive_t *archive = nullptr;
  if (!SFileOpenArchive(path, 0, 0, &archive)) {
    fprintf(stderr, "mpqtool: %s: cannot open as an MPQ archive\n", path);
    return nullptr;
  }
  return archive;
}

// Every name of the listfile; false (with a line saying why) when the
// archive has none, it cannot be read or it names more than a listing keeps.
bool list_names(mpq_archive_t *archive, const char *path, std::vector<std::string> *names) {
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

int cmd_list(const char *path) {
  mpq_archive_t *archive = open_archive(path);
  if (!archive) return 1;
  std::vector<std::string> names;
  bool ok = list_names(archive, path, &names);
  for (const std::string &name : names) printf("%s\n", name.c_str());
  SFileCloseArchive(archive);
  return ok ? 0 : 1;
}

int cmd_extract(const char *path, const char *name, const char *out) {
  mpq_archive_t *archive = open_archive(path);
  if (!archive) return 1;
  bool ok = SFileExtractFile(archive, name, out);
  if (!ok) fprintf(stderr, "mpqtool: %s: cannot extract %s to %s\n", path, name, out);
  SFileCloseArchive(archive);
  return ok ? 0 : 1;
}

// The disk path of a member under DIR, or "" for a name that would leave it.
std::string member_path(const std::string &dir, const std::string &name) {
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

// Creates the folders above `path`; `made` remembers the ones already
// there, so that many members in one folder cost one mkdir.
bool make_parents(const std::string &path, std::set<std::string> *made) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string dir = path.substr(0, slash);
    if (made->count(dir)) continue;
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    made->insert(dir);
  }
  return true;
}

bool has_member(mpq_archive_t *archive, const std::string &name) {
  mpq_file_t *file = nullptr;
  if (!SFileOpenFileEx(archive, name.c_str(), 0, &file)) return false;
  SFileCloseFile(file);
  return true;
}

int cmd_extract_all(const char *path, const char *dir) {
  mpq_archive_t *archive = open_archive(path);
  if (!archive) return 1;
  std::vector<std::string> names;
  // A cut listing is still extracted as far as it goes.
  bool all_ok = list_names(archive, path, &names);
  if ((all_ok || !names.empty()) && mkdir(dir, 0777) != 0 && errno != EEXIST) {
    fprintf(stderr, "mpqtool: cannot create %s: %s\n", dir, strerror(errno));
    names.clear();
    all_ok = false;
  }
  // Every member is tried; any failure makes the status non-zero.
  std::set<std::string> done, made;
  for (size_t i = 0; i < names.size(); i++) {
    const std::string &name = names[i];
    std::string out = member_path(dir, name);
    if (out.empty()) {
      fprintf(stderr, "mpqtool: %s: refusing %s: the name leaves %s\n", path, name.c_str(), dir);
      all_ok = false;
      continue;
    }
    if (!done.insert(out).second) continue;
    // A listed name that is not there creates no folders.
    if (!has_member(archive, name)) {
      fprintf(stderr, "mpqtool: %s: cannot extract %s\n", path, name.c_str());
      all_ok = false;
    } else if (!make_parents(out, &made)) {
      fprintf(stderr, "mpqtool: cannot create the folders of %s\n", out.c_str());
      all_ok = false;
    } else if (!SFileExtractFile(archive, name.c_str(), out.c_str())) {
      fprintf(stderr, "mpqtool: %s: cannot extract %s\n", path, name.c_str());
      all_ok = false;
    }
  }
  SFileCloseArchive(archive);
  return all_ok ? 0 : 1;
}

bool read_disk_file(const char *path, std::string *data) {
  FILE *file = fopen(path, "rb");
  if (!file) return false;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) data->append(buffer, n);
  bool ok = !ferror(file);
  fclose(file);
  return ok;
}

int cmd_create(int argc, char **argv) {
  const char *path = argv[0];
  std::string prefix;
  int i = 1;
  if (i < argc && strcmp(argv[i], "--prefix") == 0) {
    if (i + 1 >= argc) {
      usage();
      return 2;
    }
    if (!read_disk_file(argv[i + 1], &prefix)) {
      fprintf(stderr, "mpqtool: cannot read %s\n", argv[i + 1]);
      return 1;
    }
    i += 2;
  }
  std::vector<std::pair<std::string, std::string>> members;
  for (; i < argc; i++) {
    const char *eq = strchr(argv[i], '=');
    if (!eq || eq == argv[i] || !eq[1]) {
      fprintf(stderr, "mpqtool: %s is not NAME=FILE\n", argv[i]);
      return 2;
    }
    members.emplace_back(std::string(argv[i], size_t(eq - argv[i])), eq + 1);
  }
  mpq_archive_t *archive = nullptr;
  if (!SFileCreateArchiveWithPrefix(path, prefix.data(), uint32_t(prefix.size()), uint32_t(members.size()),
                                    &archive)) {
    fprintf(stderr, "mpqtool: cannot create %s\n", path);
    return 1;
  }
  bool ok = true;
  for (const auto &[name, file] : members) {
    if (!SFileAddFile(archive, file.c_str(), name.c_str())) {
      fprintf(stderr, "mpqtool: cannot add %s as %s (unreadable, a duplicate or a bad name)\n", file.c_str(),
              name.c_str());
      ok = false;
      break;
    }
  }
  if (!SFileCloseArchive(archive) && ok) {
    fprintf(stderr, "mpqtool: cannot finish %s\n", path);
    ok = false;
  }
  if (!ok) unlink(path);
  return ok ? 0 : 1;
}

int cmd_verify(const char *path) {
  mpq_archive_t *archive = open_archive(path);
  if (!archive) return 1;
  bool ok = SFileVerifyStrongSignature(archive, path);
  SFileCloseArchive(archive);
  if (ok)
    printf("%s: strong signature is valid\n", path);
  else
    fprintf(stderr, "mpqtool: %s: no valid strong signature\n", path);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    usage();
    return 2;
  }
  std::string command = argv[1];
  if (command == "list" && argc == 3) return cmd_list(argv[2]);
  if (command == "extract" && argc == 5 && strcmp(argv[3], "--all") == 0) return cmd_extract_all(argv[2], argv[4]);
  if (command == "extract" && argc == 5) return cmd_extract(argv[2], argv[3], argv[4]);
  if (command == "create" && argc >= 3) return cmd_create(argc - 2, argv + 2);
  if (command == "verify" && argc == 3) return cmd_verify(argv[2]);
  usage();
  return 2;
}
