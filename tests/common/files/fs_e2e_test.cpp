// The file system as the program shows it: "path", "dir" and "maps" over a
// data folder, with a temporary HOME.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "common/net/net_test_socket.h"
#include "support/test_support.h"
#include "tests/common/files/fs_fixture.h"

using fs_test::Write;

namespace {

class FsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = home_.path() + "/data";
    user_ = home_.path() + "/.local/share/vidavazo-3";
    Write(data_ + "/Maps/Campaign/Human01.w3m", "map");
    Write(data_ + "/Maps/Campaign/Human02.w3x", "map");
    Write(data_ + "/Maps/Other/Human02.w3m", "map");
    Write(data_ + "/Units/human.txt", "units");
    Write(data_ + "/Units/orc.slk", "units");
    Write(user_ + "/Maps/Download/Fetched.w3x", "downloaded");
    Write(user_ + "/secret.txt", "private");
  }
  gvn_test::RunResult Veldmark(std::vector<std::string> args) const {
    gvn_test::RunOptions options;
    options.env = {"HOME=" + home_.path()};
    std::vector<std::string> all = {"-data", data_, "+set", "com_frame_limit", "1"};
    all.insert(all.end(), args.begin(), args.end());
    return gvn_test::Run("veldmark", all, options);
  }
  // A start while a file is written and locked, as a download or a save
  // in another process holds it.
  gvn_test::RunResult StartWhileHeld(const std::string &path) const {
    Write(path, "being written");
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_TRUE(fd >= 0 && flock(fd, LOCK_EX) == 0) << path;
    auto result = Veldmark({});
    if (fd >= 0) close(fd);
    return result;
  }
  gvn_test::TempDir home_;
  std::string data_, user_;
};

TEST_F(FsProgram, PathListsTheGameDirectoriesInOrder) {
  auto result = Veldmark({"+path"});
  EXPECT_EQ(result.status, 0) << result.err;
  size_t at = result.err.find("Current search path:\n");
  ASSERT_NE(at, std::string::npos) << result.err;
  std::string listing = result.err.substr(at);
  size_t data = listing.find(data_ + "\n"), user = listing.find(user_ + "\n");
  EXPECT_NE(data, std::string::npos) << listing;
  EXPECT_NE(user, std::string::npos) << listing;
  EXPECT_LT(data, user) << "the per-user maps come after the data folder";
  EXPECT_NE(result.err.find("Added game directory '" + data_ + "'.\n"), std::string::npos);
}

TEST_F(FsProgram, MapsListsEveryMapOnceSorted) {
  auto result = Veldmark({"+maps"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("Maps\\Campaign\\Human01.w3m\n"
                            "Maps\\Campaign\\Human02.w3x\n"
                            "Maps\\Download\\Fetched.w3x\n"
                            "Maps\\Other\\Human02.w3m\n"
                            "4 maps\n"),
            std::string::npos)
      << result.err;
}

// What a killed download left, whichever downloader it was, goes at the
// next start, with the map site's folder it emptied; a download that still
// runs elsewhere keeps its file, and ".part" files of the user's own stay.
TEST_F(FsProgram, AStartClearsTheDownloadsNoOneWrites) {
  const std::string stale[] = {user_ + "/Maps/Download/Killed.w3x.part", user_ + "/Maps/tessary/4711/Site Map.w3x.part",
                               user_ + "/Maps/Mine/Upper.W3M.part"};
  for (const std::string &path : stale) Write(path, "half a map");
  const std::string own[] = {user_ + "/Maps/Mine/notes.part", user_ + "/Maps/Mine/backup.7z.part",
                             user_ + "/Maps/Mine/.part", user_ + "/Maps/tessary/Kept/readme.part"};
  for (const std::string &path : own) Write(path, "the user's");
  std::string live = user_ + "/Maps/Download/Running.w3x.part";
  auto result = StartWhileHeld(live);
  EXPECT_EQ(result.status, 0) << result.err;
  for (const std::string &path : stale) {
    EXPECT_FALSE(gvn_test::Exists(path)) << path;
    EXPECT_NE(result.err.find("FS: removed the unfinished download " + path + "\n"), std::string::npos) << result.err;
  }
  EXPECT_TRUE(gvn_test::Exists(live));
  EXPECT_TRUE(gvn_test::Exists(user_ + "/Maps/Download/Fetched.w3x"));
  for (const std::string &path : own) EXPECT_TRUE(gvn_test::Exists(path)) << path;
  EXPECT_FALSE(gvn_test::Exists(user_ + "/Maps/tessary/4711"));
  EXPECT_NE(result.err.find("FS: removed the empty download folder " + user_ + "/Maps/tessary/4711\n"), std::string::npos)
      << result.err;
  EXPECT_TRUE(gvn_test::Exists(user_ + "/Maps/Mine")) << "a folder of the user's stays";
  EXPECT_TRUE(gvn_test::Exists(user_ + "/Maps/Download"));
}

// What a save that was killed on its way left (the save's whole copy, its
// control groups', a binding's) goes at the next start; a save that another
// process writes at that moment keeps its temporary.
TEST_F(FsProgram, AStartClearsTheSavesNoOneWrites) {
  const std::string saves = user_ + "/saves";
  const std::string stale[] = {saves + "/slot.sav.tmp", saves + "/slot.sav.groups.tmp",
                               saves + "/script/bindings/.slot.sav.0123456789abcdef0123456789abcdef.tmp"};
  for (const std::string &path : stale) Write(path, "half a save");
  Write(saves + "/slot.sav", "the save");
  Write(saves + "/notes.tmp", "not a save's");
  std::string live = saves + "/other.sav.tmp";
  auto result = StartWhileHeld(live);
  EXPECT_EQ(result.status, 0) << result.err;
  for (const std::string &path : stale) EXPECT_FALSE(gvn_test::Exists(path)) << path;
  EXPECT_NE(result.err.find("FS: removed the unfinished save " + saves + "/slot.sav.tmp\n"), std::string::npos)
      << result.err;
  EXPECT_TRUE(gvn_test::Exists(live));
  EXPECT_TRUE(gvn_test::Exists(saves + "/slot.sav"));
  EXPECT_TRUE(gvn_test::Exists(saves + "/notes.tmp"));
}

// Folders linked into the maps folder, each linking twice to the next (a
// lattice of 2^24 paths to its last folder), are walked once each: the map
// at the bottom is listed once and found by its name, at once.
TEST_F(FsProgram, ALatticeOfLinkedFoldersIsWalkedOnce) {
  const int levels = 24;
  std::string shelf = home_.path() + "/lattice";
  for (int i = 0; i <= levels; i++) gvn_test::MakeDirs(shelf + "/L" + std::to_string(i));
  for (int i = 0; i < levels; i++)
    for (const char *link : {"/a", "/b"})
      ASSERT_EQ(symlink(("../L" + std::to_string(i + 1)).c_str(), (shelf + "/L" + std::to_string(i) + link).c_str()), 0);
  Write(shelf + "/L" + std::to_string(levels) + "/Deep.w3x", "map");
  ASSERT_EQ(symlink((shelf + "/L0").c_str(), (data_ + "/Maps/Lattice").c_str()), 0);
  auto listed = Veldmark({"+maps"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(gvn_test::CountOf(listed.err, "Deep.w3x\n"), 1u) << listed.err;
  auto found = Veldmark({"+dedicated", "1", "+set", "game_port", std::to_string(gvn_test::FreeUdpPort()), "+map", "Deep"});
  EXPECT_EQ(found.err.find("is ambiguous"), std::string::npos) << found.err;
  size_t start = found.err.find("Dedicated server starting on map: Maps\\Lattice\\");
  ASSERT_NE(start, std::string::npos) << found.err;
  EXPECT_EQ(found.err.compare(found.err.find('\n', start) - 9, 9, "\\Deep.w3x"), 0) << found.err;
}

TEST_F(FsProgram, DirFiltersByPatternAndExtension) {
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"+dir", "Units"}, "Units\\human.txt\nUnits\\orc.slk\n2 files\n"},
      {{"+dir", "Units", "slk"}, "Units\\orc.slk\n1 files\n"},
      {{"+dir", "Units", ".TXT"}, "Units\\human.txt\n1 files\n"},
      {{"+dir", "Nothing"}, "0 files\n"},
      {{"+dir", "..\\.."}, "0 files\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[1]);
    auto result = Veldmark(c.args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find(c.out), std::string::npos) << result.err;
  }
  auto all = Veldmark({"+dir", "*"});
  EXPECT_EQ(all.err.find("secret.txt"), std::string::npos) << "the user's own files are not game files";
  EXPECT_NE(all.err.find("Maps\\Download\\Fetched.w3x\n"), std::string::npos) << all.err;
}

// The user's folder holds configuration of its own that "exec" finds; a
// maps folder linked into it is listed and its maps found by name.
TEST_F(FsProgram, TheUsersFolderAnswersExecAndLinkedMaps) {
  Write(user_ + "/my.cfg", "set gvn_marker fromuser\ngvn_marker\n");
  Write(home_.path() + "/shelf/Linked.w3x", "linked");
  ASSERT_EQ(symlink((home_.path() + "/shelf").c_str(), (user_ + "/Maps/Shelf").c_str()), 0);
  auto result = Veldmark({"+exec", "my.cfg", "+maps"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err.find("is no game file and no disk file"), std::string::npos) << result.err;
  EXPECT_NE(result.out.find("\"gvn_marker\" is \"fromuser\""), std::string::npos) << result.out << result.err;
  EXPECT_NE(result.err.find("Maps\\Shelf\\Linked.w3x\n"), std::string::npos) << result.err;
  auto found = Veldmark({"+dedicated", "1", "+set", "game_port", std::to_string(gvn_test::FreeUdpPort()), "+map", "Linked"});
  EXPECT_NE(found.err.find("Dedicated server starting on map: Maps\\Shelf\\Linked.w3x"), std::string::npos)
      << found.err;
}

TEST_F(FsProgram, MapArgumentsResolveByNameOrPath) {
  auto ambiguous = Veldmark({"+map", "Human02"});
  EXPECT_EQ(ambiguous.status, 1);
  EXPECT_NE(ambiguous.err.find("Map name \"Human02\" is ambiguous:\n"
                               "  Maps\\Campaign\\Human02.w3x\n"
                               "  Maps\\Other\\Human02.w3m\n"),
            std::string::npos)
      << ambiguous.err;
  auto escape = Veldmark({"+map", "Maps/../../.local/share/vidavazo-3/secret.txt"});
  EXPECT_EQ(escape.status, 1);
  EXPECT_NE(escape.err.find("Can't find map"), std::string::npos) << escape.err;
}

// A data folder laid out like an installation: the program mounts its
// archives and answers from every layer.
class FsInstallProgram : public FsProgram {
 protected:
  void SetUp() override {
    FsProgram::SetUp();
    fs_test::MakeArchive(data_ + "/War3.mpq", {{"Units\\human.txt", "War3"},
                                               {"Units\\roc.txt", "War3"},
                                               {"Maps\\(2)Archived.w3m", "map"}});
    fs_test::MakeArchive(data_ + "/War3x.mpq", {{"Units\\human.txt", "War3x"}, {"Units\\tft.txt", "War3x"}});
    fs_test::MakeArchive(data_ + "/War3Patch.mpq", {{"Units\\patch.txt", "War3Patch"}});
  }
};

TEST_F(FsInstallProgram, PathAndDirShowTheArchives) {
  auto path = Veldmark({"+path"});
  EXPECT_EQ(path.status, 0) << path.err;
  size_t at = path.err.find("Current search path:\n");
  ASSERT_NE(at, std::string::npos) << path.err;
  std::string listing = path.err.substr(at);
  for (const char *archive : {"/War3.mpq\n", "/War3Patch.mpq\n", "/War3x.mpq\n"})
    EXPECT_NE(listing.find(data_ + archive), std::string::npos) << listing;
  EXPECT_LT(listing.find(data_ + "/War3.mpq\n"), listing.find(data_ + "/War3x.mpq\n"));

  const struct {
    std::vector<std::string> args;
    std::vector<std::string> shown, hidden;
  } cases[] = {
      {{"-tft", "+dir", "Units"}, {"Units\\tft.txt", "Units\\roc.txt", "Units\\patch.txt"}, {}},
      {{"-roc", "+set", "fs_expansion_archive_prefix", "War3x", "+dir", "Units"},
       {"Units\\roc.txt", "Units\\patch.txt", "Units\\orc.slk"},
       {"Units\\tft.txt"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    auto result = Veldmark(c.args);
    EXPECT_EQ(result.status, 0) << result.err;
    for (auto &name : c.shown) EXPECT_NE(result.err.find(name + "\n"), std::string::npos) << name << result.err;
    for (auto &name : c.hidden) EXPECT_EQ(result.err.find(name + "\n"), std::string::npos) << name << result.err;
  }
  auto maps = Veldmark({"+maps"});
  EXPECT_NE(maps.err.find("Maps\\(2)Archived.w3m\nMaps\\Campaign\\Human01.w3m\n"), std::string::npos) << maps.err;
  EXPECT_NE(maps.err.find("5 maps\n"), std::string::npos) << maps.err;
}

}  // namespace
