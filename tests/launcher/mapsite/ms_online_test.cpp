// The browser over HTTPS against a local site of our own: the map site and
// its image store served under their names by the launcher tests' server in
// its network namespace, trusted through the test authority. Search, detail,
// preview and download through the menu's snapshots; a download address
// that fails is replaced by a fresh one; an error answer whose body never
// ends fails the download at once, and a search made meanwhile is served;
// hostile pages and files change nothing outside the browser's folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/launcher_https_lab.h"
#include "launcher/mapsite/ms_test_kit.h"
#include "launcher/update/update.h"
#include "launcher/update/upd_test_kit.h"

using ms_test::Clock;
using ms_test::MakeMap;
using ms_test::Map;
using ms_test::WaitUntil;

namespace {

namespace stdfs = std::filesystem;

class MapSiteOnline : public ms_test::Browser {
 protected:
  void SetUp() override {
    std::string why;
    lab_ = launcher_test::TrustedHttpsLab(&why);
    if (!lab_) GTEST_SKIP() << why;
    site_ = lab_->Site(ms_hosts[0]);
    store_ = lab_->Site(ms_hosts[1]);
    stdfs::remove_all(site_);
    stdfs::remove_all(store_);
    gvn_test::MakeDirs(site_);
    gvn_test::MakeDirs(store_);
    lab_->ClearRequests();
    network_ = true;
    Browser::SetUp();
  }
  void TearDown() override {
    if (!lab_) return;
    Browser::TearDown();
    unsetenv("CURL_CA_BUNDLE");
  }
  // Serves maps as the site does: a search page for the query, each map's
  // page, its download link redirected to a file on the image store.
  void Serve(const std::string &query, const std::vector<Map> &maps) {
    ms_test::Write(site_ + "/maps/index.html" + (query.empty() ? "" : "?n=" + query),
                   ms_test::SearchPage(maps, 1, 1));
    for (const Map &map : maps) Write(site_ + "/maps/" + std::to_string(map.id) + "/index.html", ms_test::MapPage(map));
  }
  void ServeFile(const Map &map, const std::string &bytes) {
    std::string file = "/tessary/files/" + std::to_string(map.id) + "/" + map.file;
    Write(site_ + "/maps/" + std::to_string(map.id) + "/download/index.html?token=t" + std::to_string(map.id) +
              "&f=1.redirect",
          ms_test::StoreUrl(file));
    Write(store_ + file, bytes);
  }
  void ServePreview(const Map &map, const std::string &picture) {
    Write(store_ + "/tessary/mapimages/" + std::to_string(map.id) + ".webp?v=2&s=1", picture);
  }
  static void Write(const std::string &path, const std::string &bytes) { ASSERT_TRUE(ms_test::Write(path, bytes)); }
  // The first command starts the worker: inside the namespace, so that its
  // requests reach the local server.
  void RunInside(const std::string &command) {
    ASSERT_TRUE(lab_->RunInside([&] { Run(command); }));
  }
  bool Requested(const std::string &host, const std::string &path) {
    return lab_->Requests().find(host + " " + path + "\n") != std::string::npos;
  }
  void Select(int row) {
    Run("mapsite_select " + std::to_string(row));
    Clock::Get().Advance(500);
    Run("mapsite_more");
  }
  void Get(int row) {
    Run("mapsite_get " + std::to_string(row));
    ASSERT_TRUE(WaitUntil([&] { return Status().Downloading == 0; })) << Status().Status;
  }

  gvn_test::HttpsLab *lab_ = nullptr;
  std::string site_, store_;
};

TEST_F(MapSiteOnline, SearchDetailPreviewAndDownload) {
  Map red = MakeMap(101, "|cffff0000Red|r Map v1.2", "Red.w3x");
  std::string bytes = ms_test::MapBytes(21);
  Serve("red", {red});
  ServeFile(red, bytes);
  ServePreview(red, ms_test::Picture(true, 256, 128, 250, 250, 0));
  uint32_t started = Clock::Get().Now();
  RunInside("mapsite_search red");
  ASSERT_TRUE(WaitStatus("1 maps, page 1 of 1")) << lab_->Requests();
  EXPECT_STREQ(Row(0).Title, "|cffff0000Red|r Map v1.2");

  Select(0);
  ASSERT_TRUE(WaitUntil([&] { return Row(0).PreviewPath[0] != 0; })) << lab_->Requests();
  mapsite_row_t row = Row(0);
  EXPECT_EQ(row.DetailRead, 1);
  EXPECT_STREQ(row.GameVersion, "1.26");
  EXPECT_STREQ(row.PreviewPath, "cache\\mapsite\\101.tga");
  EXPECT_EQ(ms_test::Read(Home("cache/mapsite/101.tga")).size(), 18u + 256 * 128 * 4);

  Get(0);
  EXPECT_STREQ(Status().Status, "Stored as Maps\\tessary\\Red Map\\Red.w3x");
  EXPECT_EQ(Status().Downloaded, 101u);
  EXPECT_EQ(ms_test::Read(Home("Maps/tessary/Red Map/Red.w3x")), bytes);
  EXPECT_NE(ms_test::Read(Home("Maps/tessary/index.txt"))
                .find("101\t" + upd_test::Sha256Hex(bytes) + "\t3000\tMaps\\tessary\\Red Map\\Red.w3x\n"),
            std::string::npos);
  EXPECT_EQ(Row(0).OnDisk, 1);

  std::string site = ms_hosts[0], store = ms_hosts[1];
  EXPECT_TRUE(Requested(site, "/maps/?n=red")) << lab_->Requests();
  EXPECT_TRUE(Requested(site, "/maps/101/"));
  EXPECT_TRUE(Requested(store, "/tessary/mapimages/101.webp?v=2&s=1"));
  EXPECT_TRUE(Requested(site, "/maps/101/download/?token=t101&f=1"));
  EXPECT_TRUE(Requested(store, "/tessary/files/101/Red.w3x"));
  // Four requests, each a second after the one before.
  EXPECT_GE(Clock::Get().Now() - started, 3 * MS_PACE_MS);
}

TEST_F(MapSiteOnline, AFailedDownloadAddressIsReplacedByAFreshOne) {
  Map map = MakeMap(7, "Seven", "Seven.w3x");
  std::string bytes = ms_test::MapBytes(22);
  Serve("", {map});
  ServeFile(map, bytes);
  // The first read of the map's page gives an address that has expired.
  Map stale = map;
  stale.download = ms_test::SiteUrl("/maps/7/download/?token=expired");
  Write(site_ + "/maps/7/index.html.once", ms_test::MapPage(stale));
  RunInside("mapsite_search");
  ASSERT_TRUE(WaitStatus("1 maps"));
  Select(0);
  ASSERT_TRUE(WaitUntil([&] { return Row(0).DetailRead != 0; }));
  Get(0);
  EXPECT_STREQ(Status().Status, "Stored as Maps\\tessary\\Seven\\Seven.w3x");
  EXPECT_EQ(ms_test::Read(Home("Maps/tessary/Seven/Seven.w3x")), bytes);
  std::string requests = lab_->Requests(), site = ms_hosts[0];
  EXPECT_TRUE(Requested(site, "/maps/7/download/?token=expired")) << requests;
  EXPECT_TRUE(Requested(site, "/maps/7/download/?token=t7&f=1")) << requests;
  // The page was read again, not taken from the cache.
  size_t first = requests.find(site + " /maps/7/\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(requests.find(site + " /maps/7/\n", first + 1), std::string::npos) << requests;
}

// The map's file answered by a 404 whose body would take two minutes: the
// download fails with the code at once (both tries), and a search made
// while it ran is served after it.
TEST_F(MapSiteOnline, AnErrorAnswerThatNeverEndsLeavesTheWorkerFree) {
  Map nine = MakeMap(9, "Nine", "Nine.w3x"), blue = MakeMap(10, "Blue", "Blue.w3x");
  Serve("", {nine});
  Serve("blue", {blue});
  ServeFile(nine, ms_test::MapBytes(23));
  Write(store_ + "/tessary/files/9/Nine.w3x.trickle", "");
  RunInside("mapsite_search");
  ASSERT_TRUE(WaitStatus("1 maps"));
  testing::internal::CaptureStderr();
  Run("mapsite_get 0");
  ASSERT_TRUE(WaitUntil([&] { return lab_->Requests().find("/tessary/files/9/Nine.w3x") != std::string::npos; }));
  Run("mapsite_search blue");
  bool served = WaitStatus("1 maps, page 1 of 1");
  std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(served) << log;
  EXPECT_STREQ(Row(0).Title, "Blue");
  EXPECT_EQ(Status().Downloading, 0u);
  EXPECT_NE(log.find("mapsite: The download failed: the server answered 404\n"), std::string::npos) << log;
  EXPECT_FALSE(gvn_test::Exists(Home("Maps/tessary/Nine/Nine.w3x.part")));
}

TEST_F(MapSiteOnline, HostilePagesAndFilesStayInsideTheMapFolder) {
  const std::string outside = "https://127.0.0.3/evil.w3x";
  Map traversal = MakeMap(1, "../../../../tmp/owned", "..\\..\\..\\.profile.w3x");
  Map offlist = MakeMap(2, "Off List", "Off.w3x"), plain = MakeMap(3, "Plain", "Plain.w3x");
  Map html = MakeMap(4, "Html", "Html.w3x"), bigpicture = MakeMap(5, "Big Picture", "Big.w3x");
  Map elsewhere = MakeMap(6, "Elsewhere", "Elsewhere.w3x");
  elsewhere.download = "https://evil.test/maps/6/download/?x=1";
  std::vector<Map> maps = {traversal, offlist, plain, html, bigpicture, elsewhere};
  Serve("x", maps);
  ServeFile(traversal, ms_test::MapBytes(31));
  ServeFile(offlist, ms_test::MapBytes(32));
  Write(site_ + "/maps/2/download/index.html?token=t2&f=1.redirect", outside);
  Write(site_ + "/maps/3/download/index.html?token=t3&f=1.redirect", "http://" + std::string(ms_hosts[1]) + "/x");
  ServeFile(html, "<html><body>Please log in</body></html>");
  ServePreview(bigpicture, ms_test::JpegClaiming(30000, 30000));
  ServePreview(plain, "<html>not a picture</html>");
  auto before = ms_test::Tree(dir_.path());

  RunInside("mapsite_search x");
  ASSERT_TRUE(WaitStatus("6 maps"));
  const struct {
    int row;
    std::string status;
  } downloads[] = {
      {0, "Stored as Maps\\tessary\\tmp owned\\profile.w3x"},
      {1, "The download failed: refused to reach " + outside},
      {2, "The download failed: refused to reach http://" + std::string(ms_hosts[1]) + "/x"},
      {3, "The download failed: the file is not a Warcraft III map"},
      {5, "The download failed: the map's page gives no download address"},
  };
  for (const auto &d : downloads) {
    SCOPED_TRACE(d.row);
    Get(d.row);
    EXPECT_EQ(std::string(Status().Status), d.status);
  }
  for (int row : {2, 4}) {
    Select(row);
    uint32_t id = Row(row).Id;
    ASSERT_TRUE(WaitUntil([&] { return Row(row).DetailRead != 0; }));
    ASSERT_TRUE(WaitUntil([&] {
      return lab_->Requests().find("/tessary/mapimages/" + std::to_string(id) + ".webp") != std::string::npos;
    }));
  }
  // Let the worker finish the last preview before looking.
  Run("mapsite_search x");
  ASSERT_TRUE(WaitStatus("6 maps"));
  EXPECT_STREQ(Row(2).PreviewPath, "");
  EXPECT_STREQ(Row(4).PreviewPath, "");

  // Nothing changed outside the map folder, and nothing is left in it but
  // the one map and the index.
  auto after = ms_test::Tree(dir_.path());
  std::vector<std::string> added, changed;
  for (const auto &[path, contents] : after) {
    auto old = before.find(path);
    if (old == before.end())
      added.push_back(path);
    else if (old->second != contents)
      changed.push_back(path);
  }
  for (const auto &[path, contents] : before) EXPECT_TRUE(after.count(path)) << "removed: " << path;
  EXPECT_EQ(changed, std::vector<std::string>{});
  EXPECT_EQ(added, (std::vector<std::string>{"home/Maps/tessary", "home/Maps/tessary/index.txt",
                                             "home/Maps/tessary/tmp owned",
                                             "home/Maps/tessary/tmp owned/profile.w3x"}));
}

}  // namespace
