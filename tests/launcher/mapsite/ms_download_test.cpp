// Downloads from a feed folder into Maps/tessary under the per-user
// directory: new maps and their index lines, copies already on disk, name
// collisions, files that are no maps, refused sizes and names, a fresh page
// for an old detail, and a download already running.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/files/fs.h"
#include "launcher/mapsite/ms_test_kit.h"
#include "launcher/update/upd_test_kit.h"

using ms_test::Clock;
using ms_test::MakeMap;
using ms_test::Map;
using ms_test::WaitUntil;

namespace {

class MapSiteDownload : public ms_test::Browser {
 protected:
  // Publishes the maps with their files, searches, and downloads row index.
  void Get(int index) {
    Run("mapsite_get " + std::to_string(index));
    ASSERT_TRUE(WaitUntil([&] { return Status().Downloading == 0; })) << Status().Status;
  }
  std::string IndexLine(uint32_t id, const std::string &bytes, const std::string &path) {
    return std::to_string(id) + "\t" + upd_test::Sha256Hex(bytes) + "\t" + std::to_string(bytes.size()) + "\t" +
           path + "\n";
  }
  std::string Header() const {
    return "# Maps the map browser downloaded from the map site: id, SHA-256, bytes, map path\n";
  }
  // Nothing named .part anywhere below the per-user directory.
  bool NoPartFiles() {
    for (const auto &[path, contents] : ms_test::Tree(home_))
      if (path.size() > 5 && path.compare(path.size() - 5, 5, ".part") == 0) return false;
    return true;
  }
};

TEST_F(MapSiteDownload, ANewMapIsStoredAndIndexed) {
  Map red = MakeMap(101, "|cffff0000Red|r Map v1.2", "Red.w3x");
  std::string bytes = ms_test::MapBytes(1);
  Publish({red});
  PublishFile(red, bytes);
  // A .part left by an earlier run is started afresh.
  ms_test::Write(Home("Maps/tessary/Red Map/Red.w3x.part"), std::string(10000, 'z'));
  Search();
  Get(0);
  mapsite_status_t s = Status();
  EXPECT_STREQ(s.Status, "Stored as Maps\\tessary\\Red Map\\Red.w3x");
  EXPECT_EQ(s.Downloaded, 101u);
  EXPECT_EQ(s.Percent, 0u);
  EXPECT_EQ(ms_test::Read(Home("Maps/tessary/Red Map/Red.w3x")), bytes);
  EXPECT_EQ(ms_test::Read(Home("Maps/tessary/index.txt")),
            Header() + IndexLine(101, bytes, "Maps\\tessary\\Red Map\\Red.w3x"));
  mapsite_row_t row = Row(0);
  EXPECT_EQ(row.OnDisk, 1);
  EXPECT_STREQ(row.DiskPath, "Maps\\tessary\\Red Map\\Red.w3x");
  EXPECT_EQ(row.DetailRead, 1);  // read before the download
  EXPECT_TRUE(NoPartFiles());

  // Asked again, it is found on disk without a transfer.
  unlink((feed_ + "/Red.w3x").c_str());
  Run("mapsite_get 0");
  EXPECT_STREQ(Status().Status, "Already on disk: Maps\\tessary\\Red Map\\Red.w3x");
  EXPECT_EQ(Status().Downloading, 0u);
  // The map list of the file system lists it.
  std::vector<std::string> maps;
  FS_ListMaps([](const char *path, void *user) { static_cast<std::vector<std::string> *>(user)->push_back(path); },
              &maps);
  EXPECT_EQ(maps, std::vector<std::string>{"Maps\\tessary\\Red Map\\Red.w3x"});
}

TEST_F(MapSiteDownload, TheSameBytesUnderAnotherNameAreNotStoredTwice) {
  std::string bytes = ms_test::MapBytes(2);
  ms_test::Write(data_ + "/Maps/Download/Original.w3x", bytes);
  Map copy = MakeMap(202, "Copy Of It", "Copy.w3x");
  Publish({copy});
  PublishFile(copy, bytes);
  Search();
  Get(0);
  EXPECT_STREQ(Status().Status, "Already on disk: Maps\\Download\\Original.w3x");
  EXPECT_EQ(Status().Downloaded, 202u);
  EXPECT_FALSE(gvn_test::Exists(Home("Maps/tessary/Copy Of It")));
  EXPECT_EQ(ms_test::Read(Home("Maps/tessary/index.txt")),
            Header() + IndexLine(202, bytes, "Maps\\Download\\Original.w3x"));
  EXPECT_EQ(Row(0).OnDisk, 1);
  EXPECT_STREQ(Row(0).DiskPath, "Maps\\Download\\Original.w3x");
  EXPECT_TRUE(NoPartFiles());
}

TEST_F(MapSiteDownload, CopiesWhoseNamesCouldBreakTheIndexAreNotRecorded) {
  std::string bytes = ms_test::MapBytes(12);
  ms_test::Write(data_ + "/Maps/Tab\there.w3x", bytes);
  ms_test::Write(data_ + "/Maps/Line\nbreak/Copy.w3x", bytes);
  Map map = MakeMap(250, "Clean", "Clean.w3x");
  Publish({map});
  PublishFile(map, bytes);
  Search();
  Get(0);
  EXPECT_STREQ(Status().Status, "Stored as Maps\\tessary\\Clean\\Clean.w3x");
  EXPECT_EQ(ms_test::Read(Home("Maps/tessary/index.txt")),
            Header() + IndexLine(250, bytes, "Maps\\tessary\\Clean\\Clean.w3x"));
}

TEST_F(MapSiteDownload, ANameCollisionTakesTheNumberedName) {
  Map first = MakeMap(301, "Arena", "Arena.w3x"), second = MakeMap(302, "Arena", "Arena.w3x");
  std::string a = ms_test::MapBytes(3), b = ms_test::MapBytes(4);
  Publish({first});
  PublishFile(first, a);
  Search();
  Get(0);
  ASSERT_STREQ(Status().Status, "Stored as Maps\\tessary\\Arena\\Arena.w3x");
  Publish({second});
  PublishFile(second, b);
  Run("mapsite_search arena");
  ASSERT_TRUE(WaitStatus("1 maps"));
  Get(0);
  EXPECT_STREQ(Status().Status, "Stored as Maps\\tessary\\Arena\\Arena (302).w3x");
  EXPECT_EQ(ms_test::Read(Home("Maps/tessary/Arena/Arena.w3x")), a);
  EXPECT_EQ(ms_test::Read(Home("Maps/tessary/Arena/Arena (302).w3x")), b);
  EXPECT_EQ(ms_test::Read(Home("Maps/tessary/index.txt")),
            Header() + IndexLine(301, a, "Maps\\tessary\\Arena\\Arena.w3x") +
                IndexLine(302, b, "Maps\\tessary\\Arena\\Arena (302).w3x"));
  EXPECT_TRUE(NoPartFiles());
}

TEST_F(MapSiteDownload, FailuresLeaveNothingBehind) {
  const struct {
    const char *what;
    Map map;
    std::string bytes;  // the file in the feed folder ("" for none)
    std::string reason;
  } cases[] = {
      {"no map", MakeMap(401, "Zip", "Zip.w3x"), "PK\x03\x04 a zip, not a map", "the file is not a Warcraft III map"},
      {"an MPQ without its mark", MakeMap(402, "Mpq", "Mpq.w3m"), "MPQ\x1b" + std::string(100, 'm'),
       "the file is not a Warcraft III map"},
      {"missing", MakeMap(403, "Gone", "Gone.w3x"), "", "no Gone.w3x in the feed folder"},
      {"no map name", MakeMap(404, "Exe", "setup.exe"), "HM3W", "setup.exe is no .w3m or .w3x map"},
      {"too big", [] { Map m = MakeMap(405, "Huge", "Huge.w3x"); m.size_text = "2 GB"; return m; }(), "HM3W",
       "the site states 2 GB, more than any map"},
      {"a name leading out of the feed folder", MakeMap(406, "Out", "../outside.w3x"), "",
       "no ../outside.w3x in the feed folder"},
  };
  ms_test::Write(dir_ / "outside.w3x", ms_test::MapBytes(9));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Publish({c.map});
    if (!c.bytes.empty()) PublishFile(c.map, c.bytes);
    Run("mapsite_search " + std::to_string(c.map.id));
    ASSERT_TRUE(WaitUntil([&] { return !Status().Busy && Status().Rows == 1 && Row(0).Id == c.map.id; }));
    Get(0);
    EXPECT_EQ(std::string(Status().Status), "The download failed: " + c.reason);
    EXPECT_EQ(Status().Downloaded, 0u);
    EXPECT_EQ(Row(0).OnDisk, 0);
    EXPECT_FALSE(gvn_test::Exists(Home("Maps/tessary/" + c.map.title))) << "the new folder stays";
    EXPECT_FALSE(gvn_test::Exists(Home("Maps/tessary/index.txt")));
    EXPECT_TRUE(NoPartFiles());
  }
}

// A folder the map cannot be written to gives the system's reason, not a
// made-up one.
TEST_F(MapSiteDownload, AFolderThatCannotBeWrittenSaysWhatFailed) {
  Map map = MakeMap(410, "Red", "Red.w3x");
  Publish({map});
  PublishFile(map, ms_test::MapBytes(3));
  ms_test::Write(Home("Maps/tessary"), "a file where the folder must be");
  Search();
  Get(0);
  std::string status = Status().Status;
  EXPECT_EQ(status.rfind("The download failed: cannot write ", 0), 0u) << status;
  EXPECT_NE(status.find(": Not a directory"), std::string::npos) << status;
  EXPECT_TRUE(NoPartFiles());
}

// A full disk gives its reason, and the index takes a record whole or not
// at all: it never keeps a line cut short.
TEST_F(MapSiteDownload, AFullDiskSaysSoAndLeavesTheIndexWhole) {
  std::string before = Header();
  for (int i = 0; i < 60; i++) before += "# " + std::string(78, '.') + "\n";  // larger than the map
  ms_test::Write(Home("Maps/tessary/index.txt"), before);
  Map fits = MakeMap(901, "Fits", "Fits.w3x"), big = MakeMap(902, "Big", "Big.w3x");
  std::string bytes = ms_test::MapBytes(13), big_bytes = ms_test::MapBytes(14, before.size() + 100);
  Publish({fits, big});
  PublishFile(fits, bytes);
  PublishFile(big, big_bytes);
  Search();
  {
    gvn_test::FileSizeLimit full(before.size() + 20);
    Get(0);
    EXPECT_STREQ(Status().Status, "Stored as Maps\\tessary\\Fits\\Fits.w3x");
    EXPECT_EQ(ms_test::Read(Home("Maps/tessary/index.txt")), before) << "no cut record";
    Get(1);
    EXPECT_EQ(std::string(Status().Status), std::string("The download failed: cannot copy Big.w3x: ") + strerror(EFBIG));
  }
  EXPECT_TRUE(NoPartFiles());
  EXPECT_EQ(ms_test::Read(Home("Maps/tessary/Fits/Fits.w3x")), bytes);
}

TEST_F(MapSiteDownload, TooBigIsShownInTheRow) {
  Map huge = MakeMap(501, "Huge", "Huge.w3x");
  huge.size_text = "2.5 GB";
  Publish({huge});
  Search();
  EXPECT_EQ(Row(0).TooBig, 1);
}

TEST_F(MapSiteDownload, AnOldDetailIsReadAgainNotTakenFromTheCache) {
  Map map = MakeMap(601, "Renamed", "Old.w3x");
  Publish({map});
  Search();
  Run("mapsite_select 0");
  Clock::Get().Advance(500);
  Run("mapsite_more");
  ASSERT_TRUE(WaitUntil([&] { return Row(0).DetailRead != 0; }));
  EXPECT_STREQ(Row(0).File, "Old.w3x");
  // Six minutes later the page names another file; the cached page (good
  // for ten minutes) would still say the old one.
  map.file = "New.w3x";
  Publish({map});
  std::string bytes = ms_test::MapBytes(6);
  PublishFile(map, bytes);
  Clock::Get().Advance(6 * 60 * 1000);
  Get(0);
  EXPECT_STREQ(Status().Status, "Stored as Maps\\tessary\\Renamed\\New.w3x");
  EXPECT_EQ(ms_test::Read(Home("Maps/tessary/Renamed/New.w3x")), bytes);
}

TEST_F(MapSiteDownload, OneDownloadAtATime) {
  Map a = MakeMap(701, "First", "First.w3x"), b = MakeMap(702, "Second", "Second.w3x");
  Publish({a, b});
  PublishFile(a, ms_test::MapBytes(7));
  PublishFile(b, ms_test::MapBytes(8));
  Search();
  Clock::Get().Hold();
  Run("mapsite_get 0");
  EXPECT_STREQ(Status().Status, "Downloading First.w3x");
  EXPECT_EQ(Status().Downloading, 701u);
  ASSERT_TRUE(Clock::Get().WaitHeld());
  Run("mapsite_get 1");
  EXPECT_STREQ(Status().Status, "Wait for the download that is running");
  Clock::Get().Release();
  ASSERT_TRUE(WaitUntil([&] { return Status().Downloading == 0; }));
  EXPECT_STREQ(Status().Status, "Stored as Maps\\tessary\\First\\First.w3x");
  EXPECT_FALSE(gvn_test::Exists(Home("Maps/tessary/Second")));
}

TEST_F(MapSiteDownload, TheIndexIsReadAtTheStart) {
  std::string bytes = ms_test::MapBytes(10);
  ms_test::Write(Home("Maps/tessary/Kept/Kept.w3x"), bytes);
  // A last line cut short by a crash does not swallow the next record.
  ms_test::Write(Home("Maps/tessary/index.txt"), Header() + IndexLine(801, bytes, "Maps\\tessary\\Kept\\Kept.w3x") +
                                                     "802\tdeadbeef");
  Map kept = MakeMap(801, "Kept", "Kept.w3x"), other = MakeMap(803, "Other", "Other.w3x");
  std::string other_bytes = ms_test::MapBytes(11);
  Publish({kept, other});
  PublishFile(other, other_bytes);
  Search();
  EXPECT_EQ(Row(0).OnDisk, 1);
  EXPECT_STREQ(Row(0).DiskPath, "Maps\\tessary\\Kept\\Kept.w3x");
  EXPECT_EQ(Row(1).OnDisk, 0);
  Get(1);
  EXPECT_EQ(ms_test::Read(Home("Maps/tessary/index.txt")),
            Header() + IndexLine(801, bytes, "Maps\\tessary\\Kept\\Kept.w3x") + "802\tdeadbeef\n" +
                IndexLine(803, other_bytes, "Maps\\tessary\\Other\\Other.w3x"));
  // A map whose file changed size is no longer on disk.
  ms_test::Write(Home("Maps/tessary/Kept/Kept.w3x"), bytes + "x");
  Search();
  EXPECT_EQ(Row(0).OnDisk, 0);
  EXPECT_EQ(Row(1).OnDisk, 1);
}

}  // namespace
