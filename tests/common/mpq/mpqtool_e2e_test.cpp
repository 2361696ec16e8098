// mpqtool as people and scripts run it: archives made by the writer and by
// the test builder, listed and extracted byte for byte, and the errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/mpq/mpq_internal.h"
#include "tests/common/mpq/mpq_test_builder.h"
#include "tests/common/mpq/mpq_test_codecs.h"
#include "support/test_support.h"
#include "tools/mpqtool/mpq_extract_all.h"

using gvn_test::RunResult;

namespace {

std::string Read(const std::string &path) {
  std::string data;
  EXPECT_TRUE(gvn_test::ReadFile(path, &data)) << path;
  return data;
}

class Mpqtool : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gvn_test::Exists(gvn_test::BuildPath("mpqtool"))) GTEST_SKIP() << "mpqtool is built with the tools";
  }
  RunResult Tool(std::vector<std::string> args) { return gvn_test::Run("mpqtool", args); }
  std::string Path(const std::string &name) const { return dir_ / name; }
  // Every file under a folder with its bytes, by path; folders as "DIR".
  std::map<std::string, std::string> Tree(const std::string &path) const {
    std::map<std::string, std::string> tree;
    for (auto &e : std::filesystem::recursive_directory_iterator(path)) {
      std::string relative = std::filesystem::relative(e.path(), path).string();
      tree[relative] = e.is_directory() ? "DIR" : Read(e.path().string());
    }
    return tree;
  }
  size_t FilesUnder(const std::string &path) const {
    size_t n = 0;
    for (auto &e : std::filesystem::recursive_directory_iterator(path)) n += e.is_regular_file();
    return n;
  }
  // Enough small members in `folder` ("" for the extraction folder itself)
  // that a whole extraction on several jobs shares that folder among
  // threads, so that the members beside them are made while other threads
  // fill the same folder: without them a small archive is extracted on one
  // thread whatever the jobs.
  static constexpr int kCrowd = 800;
  static void AddCrowd(mpq_test::Builder *b, std::string *listfile, const std::string &folder) {
    for (int i = 0; i < kCrowd; i++) {
      std::string name = (folder.empty() ? "" : folder + "\\") + "crowd" + std::to_string(i) + ".txt";
      b->Add(name, "crowd " + std::to_string(i));
      *listfile += name + "\n";
    }
  }
  // The threads a whole extraction of the archive takes on `jobs` jobs.
  static size_t ThreadsFor(const std::string &path, unsigned jobs) {
    mpq_archive_t *archive = nullptr;
    if (!SFileOpenArchive(path.c_str(), 0, 0, &archive)) return 0;
    std::vector<mpq_listed_t> members;
    Mpq_ListMembers(archive, path.c_str(), &members);
    SFileCloseArchive(archive);
    return Mpq_ExtractionThreads(members, jobs);
  }
  gvn_test::TempDir dir_;
};

TEST_F(Mpqtool, CreateListAndExtractRoundTrip) {
  gvn_test::MakeDirs(Path("src"));
  gvn_test::WriteFile(Path("src/header.bin"), "HM3W" + std::string(508, '\0'));
  std::vector<std::pair<std::string, std::string>> members = {
      {"war3map.j", gvn_test::SampleText(30000)},
      {"Units\\Human\\Footman.mdx", gvn_test::RandomBytes(70000, 1)},
      {"war3map.w3e", std::string(9000, '\0')},
      {"empty.txt", ""},
  };
  std::vector<std::string> args = {"create", Path("map.w3x"), "--prefix", Path("src/header.bin")};
  for (size_t i = 0; i < members.size(); i++) {
    gvn_test::WriteFile(Path("src/" + std::to_string(i)), members[i].second);
    args.push_back(members[i].first + "=" + Path("src/" + std::to_string(i)));
  }
  RunResult created = Tool(args);
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(Read(Path("map.w3x")).substr(0, 4), "HM3W");

  RunResult listed = Tool({"list", Path("map.w3x")});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "war3map.j\nUnits\\Human\\Footman.mdx\nwar3map.w3e\nempty.txt\n(listfile)\n");
  EXPECT_EQ(listed.err, "");

  for (const auto &[name, data] : members) {
    SCOPED_TRACE(name);
    RunResult one = Tool({"extract", Path("map.w3x"), name, Path("one.out")});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(Read(Path("one.out")), data);
  }
  RunResult all = Tool({"extract", Path("map.w3x"), "--all", Path("out")});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(Read(Path("out/Units/Human/Footman.mdx")), members[1].second);
  EXPECT_EQ(Read(Path("out/war3map.j")), members[0].second);
  EXPECT_EQ(Read(Path("out/empty.txt")), "");
  EXPECT_EQ(FilesUnder(Path("out")), members.size() + 1);
}

TEST_F(Mpqtool, ExtractsEveryCompressionTheGameUses) {
  std::string wave;
  for (int i = 0; i < 9000; i++) {
    int v = int(8000 * __builtin_sin(i / 4.0));
    wave.push_back(char(v & 0xFF));
    wave.push_back(char((v >> 8) & 0xFF));
  }
  std::string mono, stereo;
  for (size_t at = 0; at < wave.size(); at += 4096) {
    std::string decoded;
    mpq_test::AdpcmEncode(wave.substr(at, 4096), 1, 4, &decoded);
    mono += decoded;
    mpq_test::AdpcmEncode(wave.substr(at, 4096), 2, 4, &decoded);
    stereo += decoded;
  }
  constexpr uint32_t E = MPQ_FILE_EXISTS, C = MPQ_FILE_COMPRESS, X = MPQ_FILE_ENCRYPTED, F = MPQ_FILE_FIX_KEY;
  struct Member {
    std::string name, data;
    uint32_t flags;
    mpq_test::SectorCodec codec;
    std::string expected;
  } members[] = {
      {"Scripts\\war3map.j", gvn_test::SampleText(20000), E | C, mpq_test::ZlibCodec(), ""},
      {"war3map.wts", gvn_test::SampleText(5000), E | C | X | F, mpq_test::ZlibCodec(), ""},
      {"Doodads\\tree.mdx", gvn_test::RandomBytes(10000, 3), E | X, nullptr, ""},
      {"old\\imploded.txt", gvn_test::SampleText(12000), E | C, mpq_test::PkwareCodec(1, 6), ""},
      {"old\\binary.dat", gvn_test::SampleText(7000), E | C | X, mpq_test::PkwareCodec(0, 4), ""},
      {"Sound\\mono.wav", wave, E | C, mpq_test::AdpcmCodec(1, true), mono},
      {"Sound\\stereo.wav", wave, E | C | X, mpq_test::AdpcmCodec(2, true), stereo},
  };
  mpq_test::Builder b(32);
  std::string listfile;
  for (const Member &m : members) {
    b.Add(m.name, m.data, m.flags, m.codec);
    listfile += m.name + "\r\n";
  }
  b.Add("(listfile)", listfile, E | C | X, mpq_test::ZlibCodec());
  gvn_test::WriteFile(Path("game.mpq"), b.Build());

  RunResult listed = Tool({"list", Path("game.mpq")});
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::string names;
  for (const Member &m : members) names += m.name + "\n";
  EXPECT_EQ(listed.out, names);

  RunResult all = Tool({"extract", Path("game.mpq"), "--all", Path("out")});
  ASSERT_EQ(all.status, 0) << all.err;
  for (const Member &m : members) {
    SCOPED_TRACE(m.name);
    std::string path = m.name;
    for (char &c : path)
      if (c == '\\') c = '/';
    EXPECT_EQ(Read(Path("out/" + path)), m.expected.empty() ? m.data : m.expected);
  }
}

TEST_F(Mpqtool, NamesThatLeaveTheFolderAreRefused) {
  mpq_test::Builder b;
  b.Add("(listfile)", "..\\evil.txt\nsafe\\..\\..\\evil2.txt\nfine.txt\n");
  b.Add("..\\evil.txt", "evil");
  b.Add("safe\\..\\..\\evil2.txt", "evil");
  b.Add("fine.txt", "fine");
  gvn_test::WriteFile(Path("bad.mpq"), b.Build());
  gvn_test::MakeDirs(Path("deep/out"));
  RunResult all = Tool({"extract", Path("bad.mpq"), "--all", Path("deep/out")});
  EXPECT_NE(all.status, 0);
  EXPECT_NE(all.err.find("refusing ..\\evil.txt"), std::string::npos) << all.err;
  EXPECT_FALSE(gvn_test::Exists(Path("deep/evil.txt")));
  EXPECT_FALSE(gvn_test::Exists(Path("evil2.txt")));
  EXPECT_NE(all.err.find("refusing safe\\..\\..\\evil2.txt"), std::string::npos) << all.err;
  // The rest is still extracted.
  EXPECT_EQ(FilesUnder(Path("deep")), 1u);
  EXPECT_EQ(Read(Path("deep/out/fine.txt")), "fine");
}

TEST_F(Mpqtool, ErrorsGiveAStatusAndNoLeftovers) {
  gvn_test::WriteFile(Path("junk.mpq"), std::string(3000, 'j'));
  gvn_test::WriteFile(Path("member.txt"), "member");
  mpq_test::Builder b;
  std::string table = mpq_test::Le32(12) + mpq_test::Le32(12 + 4096) + mpq_test::Le32(12 + 4096 + 40);
  b.Place("damaged.bin", b.AddBlock(table + std::string(4096, 'd') + std::string(40, '\x55'), 8000,
                                    MPQ_FILE_EXISTS | MPQ_FILE_COMPRESS));
  b.Add("plain.txt", "plain");
  gvn_test::WriteFile(Path("damaged.mpq"), b.Build());
  ASSERT_EQ(mkfifo(Path("pipe.mpq").c_str(), 0600), 0);
  gvn_test::MakeDirs(Path("folder.mpq"));
  gvn_test::WriteFile(Path("empty.mpq"), "");
  struct Case {
    const char *name;
    std::vector<std::string> args;
    int status;
    std::string err;
    const char *absent;  // a file that must not exist afterwards
  } cases[] = {
      {"not an archive", {"list", Path("junk.mpq")}, 1, "cannot open as an MPQ archive", ""},
      {"missing archive", {"list", Path("nothing.mpq")}, 1, "nothing.mpq: cannot read: No such file or directory", ""},
      {"a FIFO", {"list", Path("pipe.mpq")}, 1, "pipe.mpq: cannot read: it is a FIFO, not a regular file", ""},
      {"a device", {"list", "/dev/zero"}, 1, "/dev/zero: cannot read: it is a device, not a regular file", ""},
      {"a folder", {"list", Path("folder.mpq")}, 1, "folder.mpq: cannot read: it is a folder, not a regular file", ""},
      {"an empty file", {"list", Path("empty.mpq")}, 1, "empty.mpq: the file is empty", ""},
      {"a FIFO as a member", {"create", Path("new4.mpq"), "a=" + Path("pipe.mpq")}, 1, "cannot add", "new4.mpq"},
      {"a FIFO as the prefix", {"create", Path("new5.mpq"), "--prefix", Path("pipe.mpq"), "a=" + Path("member.txt")},
       1, "cannot read " + Path("pipe.mpq") + ": it is a FIFO, not a regular file", "new5.mpq"},
      {"no listfile", {"list", Path("damaged.mpq")}, 1, "no (listfile)", ""},
      {"missing member", {"extract", Path("damaged.mpq"), "none.txt", Path("out1")}, 1, "cannot extract", "out1"},
      {"damaged member", {"extract", Path("damaged.mpq"), "damaged.bin", Path("out2")}, 1, "cannot extract", "out2"},
      {"no usage", {"frobnicate", "x"}, 2, "usage: mpqtool", ""},
      {"too few arguments", {"extract", Path("damaged.mpq"), "x"}, 2, "usage: mpqtool", ""},
      {"not NAME=FILE", {"create", Path("new1.mpq"), "member.txt"}, 2, "is not NAME=FILE", "new1.mpq"},
      {"unreadable member file", {"create", Path("new2.mpq"), "a=" + Path("missing")}, 1, "cannot add", "new2.mpq"},
      {"duplicate member", {"create", Path("new3.mpq"), "A=" + Path("member.txt"), "a=" + Path("member.txt")}, 1,
       "cannot add", "new3.mpq"},
      {"unsigned archive", {"verify", Path("damaged.mpq")}, 1, "no valid strong signature", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = Tool(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (*c.absent) {
      EXPECT_FALSE(gvn_test::Exists(Path(c.absent)));
    }
  }
  RunResult plain = Tool({"extract", Path("damaged.mpq"), "PLAIN.TXT", Path("plain.out")});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(Read(Path("plain.out")), "plain");
}

// A member that cannot be read whole, or written whole, leaves no file of
// its name in a whole extraction, on one thread and on several; the
// others are written all the same.
TEST_F(Mpqtool, AWholeExtractionLeavesNoPartOfAFailedMember) {
  mpq_test::Builder b(2048);
  std::string table = mpq_test::Le32(12) + mpq_test::Le32(12 + 4096) + mpq_test::Le32(12 + 4096 + 40);
  b.Place("damaged.bin", b.AddBlock(table + gvn_test::RandomBytes(4096, 3) + std::string(40, '\x55'), 8000,
                                    MPQ_FILE_EXISTS | MPQ_FILE_COMPRESS));
  const std::string big = gvn_test::RandomBytes(300000, 5);
  b.Add("big.bin", big);
  b.Add("plain.txt", "plain");
  std::string listfile = "damaged.bin\nbig.bin\nplain.txt\n";
  AddCrowd(&b, &listfile, "");
  b.Add("(listfile)", listfile);
  gvn_test::WriteFile(Path("a.mpq"), b.Build());
  ASSERT_GT(ThreadsFor(Path("a.mpq"), 8), 1u);
  for (const char *jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    const std::string out = Path(std::string("out") + jobs);
    RunResult r;
    {
      gvn_test::FileSizeLimit full(100000);
      r = Tool({"extract", Path("a.mpq"), "--all", out, "--jobs", jobs});
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot extract damaged.bin"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot extract big.bin: " + std::string(strerror(EFBIG))), std::string::npos) << r.err;
    EXPECT_FALSE(gvn_test::Exists(out + "/damaged.bin"));
    EXPECT_FALSE(gvn_test::Exists(out + "/big.bin"));
    EXPECT_EQ(Read(out + "/plain.txt"), "plain");
    EXPECT_EQ(Read(out + "/crowd7.txt"), "crowd 7");
    EXPECT_EQ(FilesUnder(out), 1u + kCrowd);
  }
}

// The folder named may lie behind links (a linked home, say); inside it a
// member's folders must be real ones, so that a link left there does not
// take a member out of it.
TEST_F(Mpqtool, ExtractsThroughALinkedPathButNotThroughLinksInside) {
  mpq_test::Builder b;
  b.Add("(listfile)", "Units\\a.txt\nUnits\\Sub\\b.txt\nOut\\c.txt\ntop.txt\n");
  b.Add("Units\\a.txt", "a");
  b.Add("Units\\Sub\\b.txt", "b");
  b.Add("Out\\c.txt", "c");
  b.Add("top.txt", "top");
  gvn_test::WriteFile(Path("a.mpq"), b.Build());
  gvn_test::MakeDirs(Path("var/home"));
  ASSERT_EQ(symlink(Path("var/home").c_str(), Path("home").c_str()), 0);
  RunResult r = Tool({"extract", Path("a.mpq"), "--all", Path("home/out")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Tree(Path("var/home/out")), (std::map<std::string, std::string>{{"Out", "DIR"},
                                                                             {"Out/c.txt", "c"},
                                                                             {"Units", "DIR"},
                                                                             {"Units/Sub", "DIR"},
                                                                             {"Units/Sub/b.txt", "b"},
                                                                             {"Units/a.txt", "a"},
                                                                             {"top.txt", "top"}}));
  // A link inside the folder, where a member's folder would be.
  gvn_test::MakeDirs(Path("again"));
  gvn_test::MakeDirs(Path("elsewhere"));
  ASSERT_EQ(symlink(Path("elsewhere").c_str(), Path("again/Out").c_str()), 0);
  r = Tool({"extract", Path("a.mpq"), "--all", Path("again")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot create the folders of"), std::string::npos) << r.err;
  EXPECT_FALSE(gvn_test::Exists(Path("elsewhere/c.txt")));
  EXPECT_EQ(Read(Path("again/Units/Sub/b.txt")), "b");
}

// Below the extraction folder nothing at a member's name is followed or
// opened: a file or a link there is replaced (the link itself, never what it
// points at), a FIFO, socket or folder is left as it is and that member
// refused, and a member whose folder is a link is refused; the rest goes on.
TEST_F(Mpqtool, ExtractionFollowsNoLinkAndOpensNothingAtAMembersName) {
  enum Outcome { kReplaced, kLinkReplaced, kRefused };
  struct Case {
    const char *member;  // and its path below the folder, with '/'
    const char *path;
    std::function<void(const std::string &at)> make;  // what stands there first
    Outcome outcome;
    const char *said;  // the line about it, after "OUT/path"
  };
  const std::string outside = Path("outside");
  const std::vector<Case> cases = {
      {"file.txt", "file.txt", [](const std::string &at) { gvn_test::WriteFile(at, "old"); }, kReplaced, ""},
      {"tofile.txt", "tofile.txt",
       [&](const std::string &at) { ASSERT_EQ(symlink((outside + "/victim.txt").c_str(), at.c_str()), 0); },
       kLinkReplaced, "replaced the link OUT/tofile.txt with tofile.txt"},
      {"dangling.txt", "dangling.txt",
       [&](const std::string &at) { ASSERT_EQ(symlink((outside + "/made.txt").c_str(), at.c_str()), 0); },
       kLinkReplaced, "replaced the link OUT/dangling.txt with dangling.txt"},
      {"tofolder", "tofolder", [&](const std::string &at) { ASSERT_EQ(symlink(outside.c_str(), at.c_str()), 0); },
       kLinkReplaced, "replaced the link OUT/tofolder with tofolder"},
      {"Deep\\relative.txt", "Deep/relative.txt",
       [](const std::string &at) {
         gvn_test::MakeDirs(std::filesystem::path(at).parent_path());
         ASSERT_EQ(symlink("../../outside/victim.txt", at.c_str()), 0);
       },
       kLinkReplaced, "replaced the link OUT/Deep/relative.txt with Deep\\relative.txt"},
      {"fifo.txt", "fifo.txt", [](const std::string &at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }, kRefused,
       "refusing fifo.txt: OUT/fifo.txt is a FIFO, left as it is"},
      {"socket", "socket",
       [](const std::string &at) {
         int s = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(at.size(), sizeof(address.sun_path));
         memcpy(address.sun_path, at.c_str(), at.size());
         ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
         close(s);
       },
       kRefused, "refusing socket: OUT/socket is a socket, left as it is"},
      {"folder", "folder", [](const std::string &at) { gvn_test::MakeDirs(at + "/kept"); }, kRefused,
       "refusing folder: OUT/folder is a folder, left as it is"},
      {"Linked\\inner.txt", "Linked/inner.txt",
       [&](const std::string &at) {
         ASSERT_EQ(symlink(outside.c_str(), std::filesystem::path(at).parent_path().c_str()), 0);
       },
       kRefused, "cannot create the folders of OUT/Linked/inner.txt: OUT/Linked is a link"},
      {"Gone\\inner.txt", "Gone/inner.txt",
       [&](const std::string &at) {
         ASSERT_EQ(symlink((outside + "/nowhere").c_str(), std::filesystem::path(at).parent_path().c_str()), 0);
       },
       kRefused, "cannot create the folders of OUT/Gone/inner.txt: OUT/Gone is a link"},
      {"Real\\Sub\\deep.txt", "Real/Sub/deep.txt",
       [&](const std::string &at) {
         gvn_test::MakeDirs(Path("elsewhere"));
         gvn_test::MakeDirs(std::filesystem::path(at).parent_path().parent_path());
         ASSERT_EQ(symlink(Path("elsewhere").c_str(), std::filesystem::path(at).parent_path().c_str()), 0);
       },
       kRefused, "cannot create the folders of OUT/Real/Sub/deep.txt: OUT/Real/Sub is a link"},
      {"after.txt", "after.txt", [](const std::string &) {}, kReplaced, ""},
  };
  mpq_test::Builder b(2048);
  std::string listfile;
  for (const Case &c : cases) {
    b.Add(c.member, std::string("member ") + c.member);
    listfile += std::string(c.member) + "\n";
  }
  AddCrowd(&b, &listfile, "");
  b.Add("(listfile)", listfile);
  gvn_test::WriteFile(Path("a.mpq"), b.Build());
  ASSERT_GT(ThreadsFor(Path("a.mpq"), 8), 1u);

  for (const char *jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    std::filesystem::remove_all(outside);
    std::filesystem::remove_all(Path("elsewhere"));
    gvn_test::MakeDirs(outside);
    gvn_test::WriteFile(outside + "/victim.txt", "victim");
    const std::string out = Path(std::string("out") + jobs);
    gvn_test::MakeDirs(out);
    for (const Case &c : cases) c.make(out + "/" + c.path);
    RunResult r = Tool({"extract", Path("a.mpq"), "--all", out, "--jobs", jobs});
    EXPECT_EQ(r.status, 1) << r.err;
    std::string err = r.err;
    for (size_t p; (p = err.find(out)) != std::string::npos;) err.replace(p, out.size(), "OUT");
    size_t last = 0;
    for (const Case &c : cases) {
      SCOPED_TRACE(c.member);
      const std::string at = out + "/" + c.path;
      struct stat st;
      bool there = lstat(at.c_str(), &st) == 0;
      if (c.outcome == kRefused) {
        EXPECT_FALSE(there && S_ISREG(st.st_mode));
      } else {
        EXPECT_TRUE(there && S_ISREG(st.st_mode));
        EXPECT_EQ(Read(at), std::string("member ") + c.member);
      }
      if (*c.said) {
        // In listing order.
        size_t line = err.find(c.said);
        EXPECT_NE(line, std::string::npos) << err;
        EXPECT_GE(line, last) << err;
        if (line != std::string::npos) last = line;
      }
    }
    // Nothing outside the folder was touched: what the links pointed at is
    // as it was, the dangling link's target was not made, the FIFO and the
    // socket are still there.
    EXPECT_EQ(Tree(outside), (std::map<std::string, std::string>{{"victim.txt", "victim"}}));
    EXPECT_TRUE(Tree(Path("elsewhere")).empty());
    struct stat fifo, socket;
    ASSERT_EQ(lstat((out + "/fifo.txt").c_str(), &fifo), 0);
    EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
    ASSERT_EQ(lstat((out + "/socket").c_str(), &socket), 0);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    EXPECT_EQ(Tree(out + "/folder"), (std::map<std::string, std::string>{{"kept", "DIR"}}));
  }
}

// A create that fails leaves the archive it would have replaced as it was,
// and no temporary beside it; one that succeeds replaces it.
TEST_F(Mpqtool, AFailedCreateKeepsTheArchiveItWouldReplace) {
  gvn_test::WriteFile(Path("x.txt"), "x");
  ASSERT_EQ(Tool({"create", Path("keep.mpq"), "x.txt=" + Path("x.txt")}).status, 0);
  const std::string before = Read(Path("keep.mpq"));
  const std::vector<std::vector<std::string>> failing = {
      {"create", Path("keep.mpq"), "x=" + Path("does_not_exist")},
      {"create", Path("keep.mpq"), "x.txt=" + Path("x.txt"), "y=" + Path("does_not_exist")},
      {"create", Path("keep.mpq"), "a=" + Path("x.txt"), "A=" + Path("x.txt")},
  };
  for (const auto &args : failing) {
    SCOPED_TRACE(args.back());
    EXPECT_EQ(Tool(args).status, 1);
    EXPECT_EQ(Read(Path("keep.mpq")), before);
    EXPECT_EQ(FilesUnder(dir_.path()), 2u) << "no temporary is left";
  }
  gvn_test::WriteFile(Path("keep.mpq.mpqtool-tmp"), "left by a run that died");
  gvn_test::WriteFile(Path("y.txt"), "y");
  RunResult made = Tool({"create", Path("keep.mpq"), "y.txt=" + Path("y.txt")});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(Tool({"list", Path("keep.mpq")}).out, "y.txt\n(listfile)\n");
  EXPECT_FALSE(gvn_test::Exists(Path("keep.mpq.mpqtool-tmp")));
}

// Create over a link writes the archive it points at, through as many
// links as there are, and leaves the links; the archive replaced keeps its
// mode.
TEST_F(Mpqtool, CreateOverALinkReplacesWhatItPointsAtAndKeepsTheMode) {
  gvn_test::WriteFile(Path("x.txt"), "x");
  gvn_test::MakeDirs(Path("store"));
  ASSERT_EQ(Tool({"create", Path("store/real.mpq"), "first=" + Path("x.txt")}).status, 0);
  ASSERT_EQ(chmod(Path("store/real.mpq").c_str(), 0600), 0);
  ASSERT_EQ(symlink("store/real.mpq", Path("link.mpq").c_str()), 0);
  ASSERT_EQ(symlink(Path("link.mpq").c_str(), Path("chain.mpq").c_str()), 0);
  ASSERT_EQ(symlink("store/new.mpq", Path("dangling.mpq").c_str()), 0);
  struct Case {
    const char *written, *lands;
    mode_t mode;
  } cases[] = {{"link.mpq", "store/real.mpq", 0600}, {"chain.mpq", "store/real.mpq", 0600},
               {"dangling.mpq", "store/new.mpq", 0644}};
  mode_t saved = umask(022);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.written);
    std::string member = std::string("via_") + c.written;
    RunResult made = Tool({"create", Path(c.written), member + "=" + Path("x.txt")});
    EXPECT_EQ(made.status, 0) << made.err;
    struct stat st;
    ASSERT_EQ(lstat(Path(c.written).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(Path(c.lands).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, c.mode);
    EXPECT_EQ(Tool({"list", Path(c.lands)}).out, member + "\n(listfile)\n");
  }
  umask(saved);
  // Nothing else was left: no temporary beside the links or the archives.
  std::vector<std::string> names;
  for (auto &e : std::filesystem::recursive_directory_iterator(dir_.path()))
    names.push_back(e.path().lexically_relative(dir_.path()).string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"chain.mpq", "dangling.mpq", "link.mpq", "store", "store/new.mpq",
                                             "store/real.mpq", "x.txt"}));
}

// On a full disk (here the file-size limit cuts the writes, as it does for
// the engine's own writers) the line gives the system's reason, and the
// archive that was there is kept.
TEST_F(Mpqtool, AFullDiskIsSaidWithTheSystemsReason) {
  gvn_test::WriteFile(Path("small.txt"), "small");
  gvn_test::WriteFile(Path("big.bin"), gvn_test::RandomBytes(300000, 5));
  ASSERT_EQ(Tool({"create", Path("keep.mpq"), "small=" + Path("small.txt")}).status, 0);
  const std::string before = Read(Path("keep.mpq"));
  RunResult r;
  {
    gvn_test::FileSizeLimit full(100000);
    r = Tool({"create", Path("keep.mpq"), "small=" + Path("small.txt"), "big=" + Path("big.bin")});
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot add " + Path("big.bin") + " as big: " + strerror(EFBIG)), std::string::npos) << r.err;
  EXPECT_EQ(Read(Path("keep.mpq")), before);
  EXPECT_EQ(FilesUnder(dir_.path()), 3u) << "no temporary is left";
  // The other reasons, each said as it is.
  struct Case {
    std::vector<std::string> members;
    std::string said;
  } cases[] = {
      {{"a=" + Path("small.txt"), "A=" + Path("small.txt")}, "cannot add " + Path("small.txt") + " as A: an earlier member has that name"},
      {{"\\\\=" + Path("small.txt")}, "as \\\\: the name is empty"},
      {{"m=" + Path("missing")}, "cannot read " + Path("missing") + ": " + strerror(ENOENT)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<std::string> args = {"create", Path("keep.mpq")};
    args.insert(args.end(), c.members.begin(), c.members.end());
    RunResult failed = Tool(args);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find(c.said), std::string::npos) << failed.err;
    EXPECT_EQ(Read(Path("keep.mpq")), before);
  }
}

TEST_F(Mpqtool, EveryCoreExtractsWhatOneThreadDoes) {
  constexpr uint32_t E = MPQ_FILE_EXISTS, C = MPQ_FILE_COMPRESS, X = MPQ_FILE_ENCRYPTED, F = MPQ_FILE_FIX_KEY,
                     U = MPQ_FILE_SINGLE_UNIT;
  mpq_test::Builder b(2048);
  std::string listfile;
  auto add = [&](const std::string &name, const std::string &data, uint32_t flags, mpq_test::SectorCodec codec) {
    b.Add(name, data, flags, codec);
    listfile += name + "\r\n";
  };
  // Many members, so that the threads take turns; every form a member takes.
  for (int i = 0; i < 300; i++) {
    std::string name = "Units\\Kind" + std::to_string(i % 9) + "\\unit" + std::to_string(i) + ".txt";
    switch (i % 5) {
      case 0: add(name, gvn_test::SampleText(10 + i * 37), E | C, mpq_test::ZlibCodec()); break;
      case 1: add(name, gvn_test::SampleText(9000 + i), E | C | X | F, mpq_test::ZlibCodec()); break;
      case 2: add(name, gvn_test::SampleText(3000), E | C | U, mpq_test::ZlibCodec()); break;
      case 3: add(name, gvn_test::RandomBytes(500 + i, uint32_t(i)), E | X, nullptr); break;
      case 4: add(name, gvn_test::SampleText(7000), E | C, mpq_test::PkwareCodec(1, 6)); break;
    }
  }
  // Damaged members: a sector that no codec decodes, and one whose table
  // points past the end of the archive.
  std::string table = mpq_test::Le32(12) + mpq_test::Le32(12 + 4096) + mpq_test::Le32(12 + 4096 + 40);
  for (int i = 0; i < 20; i++) {
    std::string name = "Broken\\damaged" + std::to_string(i) + ".bin";
    b.Place(name, b.AddBlock(table + std::string(4096, 'd') + std::string(40, '\x55'), 8000, E | C));
    listfile += name + "\r\n";
  }
  listfile += "Broken\\missing.txt\r\n..\\outside.txt\r\n";
  AddCrowd(&b, &listfile, "Broken");
  // A member that is a folder of another, in both orders, and two names for
  // one disk path.
  add("clash", "a file", E, nullptr);
  add("clash\\inner.txt", "inside", E, nullptr);
  add("later\\inner.txt", "inside", E, nullptr);
  add("later", "a file", E, nullptr);
  add("same\\path.txt", "first", E, nullptr);
  add("same/path.txt", "second", E, nullptr);
  b.Add("(listfile)", listfile, E | C, mpq_test::ZlibCodec());
  gvn_test::WriteFile(Path("mixed.mpq"), b.Build());
  ASSERT_GT(ThreadsFor(Path("mixed.mpq"), 8), 1u);

  // A file the extraction of a damaged member must keep.
  for (const char *out : {"out1", "out8", "out"}) {
    gvn_test::MakeDirs(Path(out) + "/Broken");
    gvn_test::WriteFile(Path(out) + "/Broken/damaged3.bin", "kept");
  }

  RunResult one = Tool({"extract", Path("mixed.mpq"), "--all", Path("out1"), "--jobs", "1"});
  RunResult eight = Tool({"extract", Path("mixed.mpq"), "--all", Path("out8"), "--jobs", "8"});
  RunResult every = Tool({"extract", Path("mixed.mpq"), "--all", Path("out")});
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(eight.status, one.status);
  EXPECT_EQ(every.status, one.status);
  // mpqtool's lines in order; the reader's own lines come as the threads
  // meet the damage, so only their number counts.
  auto lines = [&](const std::string &err, const std::string &out) {
    std::string tool;
    size_t reader = 0;
    for (size_t at = 0, end; at < err.size(); at = end + 1) {
      end = err.find('\n', at);
      if (end == std::string::npos) end = err.size();
      std::string line = err.substr(at, end - at);
      if (line.rfind("MPQ: ", 0) == 0) {
        reader++;
        continue;
      }
      for (size_t p; (p = line.find(Path(out))) != std::string::npos;) line.replace(p, Path(out).size(), "OUT");
      tool += line + "\n";
    }
    return tool + std::to_string(reader) + " lines of the reader\n";
  };
  EXPECT_EQ(lines(eight.err, "out8"), lines(one.err, "out1"));
  EXPECT_EQ(lines(every.err, "out"), lines(one.err, "out1"));
  for (const char *said : {"cannot extract Broken\\damaged0.bin", "cannot extract Broken\\damaged19.bin",
                           "cannot extract Broken\\missing.txt", "refusing ..\\outside.txt",
                           "cannot create the folders of OUT/clash/inner.txt: OUT/clash is no folder",
                           "refusing later: OUT/later is a folder, left as it is"})
    EXPECT_NE(lines(one.err, "out1").find(said), std::string::npos) << said << "\n" << one.err;

  std::map<std::string, std::string> tree = Tree(Path("out1"));
  EXPECT_TRUE(Tree(Path("out8")) == tree);
  EXPECT_TRUE(Tree(Path("out")) == tree);
  EXPECT_EQ(tree["Broken/damaged3.bin"], "kept");
  EXPECT_EQ(tree.count("Broken/damaged4.bin"), 0u);
  EXPECT_EQ(tree["clash"], "a file");
  EXPECT_EQ(tree["later/inner.txt"], "inside");
  EXPECT_EQ(tree["same/path.txt"], "second");  // both names find the later slot
  EXPECT_EQ(tree["Units/Kind3/unit3.txt"], gvn_test::RandomBytes(503, 3));
  size_t members = 0;
  for (const auto &[path, data] : tree) members += path.rfind("Units/", 0) == 0 && data != "DIR";
  EXPECT_EQ(members, 300u);  // and nothing else: no temporary file is left
  // The members and their ten folders, "Broken" with the kept file and the
  // crowd, "clash", "later" and "same" with their members.
  EXPECT_EQ(tree.size(), 300u + 10 + 2 + kCrowd + 1 + 2 + 2);
}

TEST_F(Mpqtool, JobsMustBeACount) {
  mpq_test::Builder b;
  b.Add("(listfile)", "a.txt\n");
  b.Add("a.txt", "a");
  gvn_test::WriteFile(Path("a.mpq"), b.Build());
  for (const char *jobs : {"0", "-2", "many", "3x", ""}) {
    SCOPED_TRACE(jobs);
    RunResult r = Tool({"extract", Path("a.mpq"), "--all", Path("out"), "--jobs", jobs});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: mpqtool"), std::string::npos);
    EXPECT_FALSE(gvn_test::Exists(Path("out")));
  }
  RunResult r = Tool({"extract", Path("a.mpq"), "--all", Path("out"), "--jobs", "64"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read(Path("out/a.txt")), "a");
}

}  // namespace
