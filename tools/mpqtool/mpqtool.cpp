// mpqtool: the engine's MPQ functions from the command line.
//   mpqtool list ARCHIVE
//   mpqtool extract ARCHIVE NAME OUTFILE
//   mpqtool extract ARCHIVE --all DIR [--jobs N]
//   mpqtool create ARCHIVE [--prefix FILE] NAME=FILE...
//   mpqtool verify ARCHIVE
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/files/fs_regular.h"
#include "common/mpq/mpq.h"
#include "tools/mpqtool/mpq_extract_all.h"

namespace {

void usage() {
  fprintf(stderr,
          "usage: mpqtool list ARCHIVE\n"
          "       mpqtool extract ARCHIVE NAME OUTFILE\n"
          "       mpqtool extract ARCHIVE --all DIR [--jobs N]\n"
          "       mpqtool create ARCHIVE [--prefix FILE] NAME=FILE...\n"
          "       mpqtool verify ARCHIVE\n");
}

int cmd_list(const char *path) {
  mpq_archive_t *archive = Mpq_OpenArchiveOrSay(path);
  if (!archive) return 1;
  std::vector<std::string> names;
  bool ok = Mpq_ListNames(archive, path, &names);
  for (const std::string &name : names) printf("%s\n", name.c_str());
  SFileCloseArchive(archive);
  return ok ? 0 : 1;
}

int cmd_extract(const char *path, const char *name, const char *out) {
  mpq_archive_t *archive = Mpq_OpenArchiveOrSay(path);
  if (!archive) return 1;
  bool ok = SFileExtractFile(archive, name, out);
  if (!ok) fprintf(stderr, "mpqtool: %s: cannot extract %s to %s\n", path, name, out);
  SFileCloseArchive(archive);
  return ok ? 0 : 1;
}

int cmd_extract_all(const char *path, const char *dir, unsigned jobs) {
  mpq_archive_t *archive = Mpq_OpenArchiveOrSay(path);
  if (!archive) return 1;
  bool ok = Mpq_ExtractAll(archive, path, dir, jobs);
  SFileCloseArchive(archive);
  return ok ? 0 : 1;
}

// The thread count of "--jobs N": 1 or more; 0 when N is no such number.
unsigned parse_jobs(const char *text) {
  char *end = nullptr;
  errno = 0;
  unsigned long n = strtoul(text, &end, 10);
  if (errno || end == text || *end || n == 0 || n > 4096 || *text == '-') return 0;
  return unsigned(n);
}

bool read_disk_file(const char *path, std::string *data) {
  const char *why = nullptr;
  if (FS_ReadRegular(path, UINT32_MAX, data, &why)) return true;
  fprintf(stderr, "mpqtool: cannot read %s: %s\n", path, why ? why : strerror(errno));
  return false;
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
    if (!read_disk_file(argv[i + 1], &prefix)) return 1;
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
  // The archive is made beside the target and renamed over it only once it
  // is whole, so a failing input leaves an existing archive as it was. A
  // temporary left by an earlier run that died is dropped first.
  std::string temp = std::string(path) + ".mpqtool-tmp";
  unlink(temp.c_str());
  mpq_archive_t *archive = nullptr;
  if (!SFileCreateArchiveWithPrefix(temp.c_str(), prefix.data(), uint32_t(prefix.size()), uint32_t(members.size()),
                                    &archive)) {
    fprintf(stderr, "mpqtool: cannot create %s\n", path);
    unlink(temp.c_str());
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
  if (ok && rename(temp.c_str(), path) != 0) {
    fprintf(stderr, "mpqtool: cannot replace %s: %s\n", path, strerror(errno));
    ok = false;
  }
  if (!ok) unlink(temp.c_str());
  return ok ? 0 : 1;
}

int cmd_verify(const char *path) {
  mpq_archive_t *archive = Mpq_OpenArchiveOrSay(path);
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
  if (command == "extract" && (argc == 5 || argc == 7) && strcmp(argv[3], "--all") == 0) {
    // Every core unless told otherwise.
    unsigned jobs = Mpq_AvailableCores();
    if (argc == 7 && (strcmp(argv[5], "--jobs") != 0 || (jobs = parse_jobs(argv[6])) == 0)) {
      usage();
      return 2;
    }
    return cmd_extract_all(argv[2], argv[4], jobs);
  }
  if (command == "extract" && argc == 5) return cmd_extract(argv[2], argv[3], argv[4]);
  if (command == "create" && argc >= 3) return cmd_create(argc - 2, argv + 2);
  if (command == "verify" && argc == 3) return cmd_verify(argv[2]);
  usage();
  return 2;
}
