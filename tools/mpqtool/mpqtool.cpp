// mpqtool: the engine's MPQ functions from the command line.
//   mpqtool list ARCHIVE
//   mpqtool extract ARCHIVE NAME OUTFILE
//   mpqtool extract ARCHIVE --all DIR [--jobs N]
//   mpqtool create ARCHIVE [--prefix FILE] NAME=FILE...
//   mpqtool verify ARCHIVE
#include <fcntl.h>
#include <malloc.h>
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
          "       mpqtool verify ARCHIVE\n"
          "extract --all writes every listed member below DIR on at most N threads\n"
          "(default: every core, as far as the work pays for them). Below DIR no link\n"
          "is followed: a file or a link at a member's name is replaced (the link\n"
          "itself, not what it points at); a folder, FIFO, socket or device there is\n"
          "left as it is and the member refused, as is a member whose folder is a\n"
          "link or no folder.\n"
          "create over a link writes the archive it points at; an archive replaced\n"
          "keeps its mode.\n");
}

int cmd_list(const char *path) {
  mpq_archive_t *archive = Mpq_OpenArchiveOrSay(path);
  if (!archive) return 1;
  std::vector<mpq_listed_t> members;
  bool ok = Mpq_ListMembers(archive, path, &members);
  for (const mpq_listed_t &member : members) printf("%s\n", member.name.c_str());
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

// What the writer says of a failed add or close, after ": ".
std::string write_reason(const mpq_write_error_t &why, const std::string &file) {
  switch (why.what) {
    case MPQ_WRITE_OK: break;
    case MPQ_WRITE_BAD_NAME: return "the name is empty or has a line break";
    case MPQ_WRITE_DUPLICATE: return "an earlier member has that name";
    case MPQ_WRITE_UNREADABLE: return "cannot read " + file + ": " + (why.why ? why.why : strerror(why.error));
    case MPQ_WRITE_TOO_LARGE: return "the archive would grow past what it can hold";
    case MPQ_WRITE_FAILED: return strerror(why.error);
  }
  return "it failed";
}

// The file a path names once every link at its end is followed (the path
// itself when none is there, or when the links go round).
std::string through_links(const char *path) {
  std::string at = path;
  for (int depth = 0; depth < 40; depth++) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : 255) + 2);
    ssize_t n = readlink(at.c_str(), target.data(), target.size() - 1);
    if (n <= 0 || size_t(n) >= target.size() - 1) return at;
    std::string next(target.data(), size_t(n));
    size_t slash = at.rfind('/');
    at = next[0] == '/' || slash == std::string::npos ? next : at.substr(0, slash + 1) + next;
  }
  return path;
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
  // A link names the archive it points at: that one is replaced, and the
  // link stays. The archive is made beside it and renamed over it only
  // once it is whole, so a failing input leaves an existing archive as it
  // was; it gets the mode (and, where it may, the owner) of the archive it
  // replaces from the start. A temporary left by an earlier run that died
  // is dropped first, and the new one is made exclusively, never through a
  // link planted at its name.
  std::string target = through_links(path);
  std::string temp = target + ".mpqtool-tmp";
  struct stat old_archive;
  bool replacing = stat(target.c_str(), &old_archive) == 0 && S_ISREG(old_archive.st_mode);
  unlink(temp.c_str());
  int made = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  replacing ? old_archive.st_mode & 0777 : 0666);
  if (made >= 0 && replacing) {
    if (old_archive.st_uid != geteuid() || old_archive.st_gid != getegid())
      (void)!fchown(made, old_archive.st_uid, old_archive.st_gid);
    fchmod(made, old_archive.st_mode & 0777);
  }
  mpq_archive_t *archive = nullptr;
  if (made < 0 || close(made) != 0 ||
      !SFileCreateArchiveWithPrefix(temp.c_str(), prefix.data(), uint32_t(prefix.size()), uint32_t(members.size()),
                                    &archive)) {
    fprintf(stderr, "mpqtool: cannot create %s: %s\n", path, strerror(errno));
    if (made >= 0) unlink(temp.c_str());
    return 1;
  }
  bool ok = true;
  for (const auto &[name, file] : members) {
    if (!SFileAddFile(archive, file.c_str(), name.c_str())) {
      fprintf(stderr, "mpqtool: cannot add %s as %s: %s\n", file.c_str(), name.c_str(),
              write_reason(Mpq_LastWriteError(archive), file).c_str());
      ok = false;
      break;
    }
  }
  mpq_write_error_t why;
  if (!Mpq_FinishArchive(archive, &why) && ok) {
    fprintf(stderr, "mpqtool: cannot finish %s: %s\n", path, write_reason(why, "").c_str());
    ok = false;
  }
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    fprintf(stderr, "mpqtool: cannot replace %s: %s\n", target.c_str(), strerror(errno));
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
  // Each thread's heap grows in large steps and keeps what is freed: a
  // thread that maps, unmaps or grows memory makes every other thread of
  // the process wait, and on a busy machine that wait is long. The heaps
  // stay one a thread: with one for all, thousands of small members have
  // every thread queue on its lock for each allocation.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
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
