// The browser's worker and commands, read from a feed folder on a clock of
// the test's own: searches, more pages, selections and their previews,
// search generations, the page cache, pacing and shutdown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/mapsite/ms_test_kit.h"

using ms_test::Clock;
using ms_test::Map;
using ms_test::WaitUntil;
using ms_test::Write;

namespace {

std::vector<Map> Maps(uint32_t count, uint32_t first_id = 1) {
  std::vector<Map> maps;
  for (uint32_t i = 0; i < count; i++) {
    Map map;
    map.id = first_id + i;
    map.title = "Map " + std::to_string(map.id) + " of the feed";
    map.file = "map" + std::to_string(map.id) + ".w3x";
    maps.push_back(map);
  }
  return maps;
}

class MapSiteWorker : public ms_test::Browser {};

TEST_F(MapSiteWorker, SearchesFillTheSnapshots) {
  mapsite_status_t before = Status();
  EXPECT_EQ(before.Available, 1);  // before the first command
  EXPECT_EQ(before.Rows, 0u);
  Publish(Maps(30), 20);
  Run("mapsite_search -sort rating -players 99 red  map");
  EXPECT_EQ(std::string(Status().Query), "red map");
  ASSERT_TRUE(WaitStatus("20 maps, page 1 of 2"));
  mapsite_status_t s = Status();
  EXPECT_EQ(s.Rows, 20u);
  EXPECT_EQ(s.Page, 1u);
  EXPECT_EQ(s.Pages, 2u);
  EXPECT_EQ(s.Available, 1);
  EXPECT_EQ(s.Busy, 0);
  EXPECT_EQ(ms.sort, 2u);
  EXPECT_EQ(ms.players, 24u);
  mapsite_row_t row = Row(0);
  EXPECT_EQ(row.Id, 1u);
  EXPECT_STREQ(row.Title, "Map 1 of the feed");
  EXPECT_STREQ(row.File, "map1.w3x");
  EXPECT_STREQ(row.SizeText, "1.5 MB");
  EXPECT_EQ(row.Players, 4u);
  EXPECT_EQ(row.DetailRead, 0);
  mapsite_row_t none;
  EXPECT_FALSE(CL_MapSiteRow(20, &none));
  EXPECT_FALSE(CL_MapSiteRow(-1, &none));

  Run("mapsite_more");
  ASSERT_TRUE(WaitStatus("30 maps, page 2 of 2"));
  EXPECT_EQ(Row(29).Id, 30u);
  // On the last page more changes nothing.
  uint32_t changes = Status().Changes;
  Run("mapsite_more");
  EXPECT_EQ(Status().Changes, changes);
  EXPECT_EQ(Status().Rows, 30u);

  // An empty text loads the newest maps; an empty list says so.
  Write(feed_ + "/search-1.html", ms_test::SearchPage({}, 0, 0));
  Clock::Get().Hold();
  Run("mapsite_search");
  ASSERT_TRUE(Clock::Get().WaitHeld());
  EXPECT_EQ(std::string(Status().Status), "Loading the map site's maps");
  EXPECT_EQ(Status().Busy, 1);
  Clock::Get().Release();
  ASSERT_TRUE(WaitStatus("No maps found"));
  EXPECT_EQ(Status().Rows, 0u);
  Write(feed_ + "/search-1.html", "<html>maintenance</html>");
  Clock::Get().Hold();
  Run("mapsite_search other");
  ASSERT_TRUE(Clock::Get().WaitHeld());
  EXPECT_EQ(std::string(Status().Status), "Searching the map site for \"other\"");
  Clock::Get().Release();
  ASSERT_TRUE(WaitStatus("the map site did not answer: the answer was no map list"));
  unlink((feed_ + "/search-1.html").c_str());
  Run("mapsite_search third");
  ASSERT_TRUE(WaitStatus("the map site did not answer: no search-1.html in the feed folder"));
}

TEST_F(MapSiteWorker, StatusCommandPrintsTheRows) {
  Map red;
  red.id = 101;
  red.title = "Red Map";
  red.file = "Red.w3x";
  Publish({red});
  Search("red");
  testing::internal::CaptureStderr();
  Run("mapsite_status");
  Run("mapsite_get 5");
  Run("mapsite_get x");
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("mapsite: \"red\" sort 0 players 0, 1 rows, page 1 of 1, 1 maps, page 1 of 1\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("mapsite: 0. [101] Red Map by Alice, 4 players, 1.5 MB\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("mapsite: no row 5\n"), std::string::npos);
  EXPECT_NE(printed.find("mapsite: no row x\n"), std::string::npos);
}

TEST_F(MapSiteWorker, SelectionsReadTheDetailAndThePreview) {
  std::vector<Map> maps = Maps(3, 50);
  maps[1].description = "Two<br>lines";
  Publish(maps);
  Write(feed_ + "/map-51.webp", ms_test::Picture(true, 64, 48, 0, 200, 0));
  Search();
  Run("mapsite_select 1");
  Clock::Get().Advance(500);
  Run("mapsite_more");  // wakes the worker
  ASSERT_TRUE(WaitUntil([&] { return Row(1).PreviewPath[0] != 0; })) << Status().Status;
  mapsite_row_t row = Row(1);
  EXPECT_EQ(row.DetailRead, 1);
  EXPECT_STREQ(row.Description, "Two\nlines");
  EXPECT_STREQ(row.GameVersion, "1.26");
  EXPECT_EQ(row.AreaWidth, 96u);
  EXPECT_STREQ(row.PreviewPath, "cache\\mapsite\\51.tga");
  EXPECT_EQ(ms_test::Read(Home("cache/mapsite/51.tga")).size(), 18u + 64 * 48 * 4);
  // A later search finds the preview in the cache.
  Search();
  EXPECT_STREQ(Row(1).PreviewPath, "cache\\mapsite\\51.tga");
  EXPECT_STREQ(Row(0).PreviewPath, "");
}

// With a per-user folder that cannot be written, a preview that decodes
// cannot be cached: the log says so, and why, and no row claims a preview.
TEST_F(MapSiteWorker, APreviewThatCannotBeWrittenSaysWhy) {
  Publish(Maps(1, 102));
  Write(feed_ + "/map-102.webp", ms_test::Picture(true, 32, 32, 0, 0, 200));
  std::string report = gvn_test::InReadOnlyFolder(home_, [&]() -> std::string {
    testing::internal::CaptureStderr();
    Search();
    Run("mapsite_select 0");
    Clock::Get().Advance(500);
    Run("mapsite_more");
    bool read = WaitUntil([&] { return Row(0).DetailRead != 0; });
    // The worker serves the search after the preview it is making.
    Run("mapsite_search");
    bool searched = WaitStatus("1 maps");
    std::string log = testing::internal::GetCapturedStderr();
    if (!read || !searched) return "the worker did not serve the selection\n" + log;
    if (Row(0).PreviewPath[0]) return "a preview path: " + std::string(Row(0).PreviewPath);
    return log;
  });
  if (report == "skip") GTEST_SKIP() << "no read-only folder can be made here";
  EXPECT_NE(report.find("mapsite: the preview of map 102 could not be written: cannot write " + home_ +
                        "/cache/mapsite: Read-only file system\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("could not be decoded"), std::string::npos) << report;
}

TEST_F(MapSiteWorker, FiveQuickSelectionsReadOnlyTheLastPage) {
  Publish(Maps(6));
  Search();
  for (int i = 0; i < 5; i++) {
    Run("mapsite_select " + std::to_string(i));
    Clock::Get().Advance(60);  // five selections within 300 ms
    EXPECT_FALSE(ms_test::HoldsWithin([&] { return Row(i).DetailRead != 0; }, 30)) << i;
  }
  Clock::Get().Advance(400);
  Run("mapsite_more");
  ASSERT_TRUE(WaitUntil([&] { return Row(4).DetailRead != 0; }));
  for (int i = 0; i < 4; i++) EXPECT_EQ(Row(i).DetailRead, 0) << i;
  // Only the search page and the last map's page were read.
  std::vector<std::string> read;
  for (const ms_cache_entry_t &entry : ms.cache)
    if (entry.body) read.push_back(entry.address);
  EXPECT_EQ(read, (std::vector<std::string>{ms_test::SiteUrl("/maps/"), ms_test::SiteUrl("/maps/5/")}));
}

// A selection is served once it is 400 ms old: a command that wakes the
// worker before then leaves it waiting only for the time that remains, so a
// selection is served in time for the next one made 750 ms after it.
TEST_F(MapSiteWorker, ASelectionIsServedOnceItIs400MillisecondsOld) {
  Publish(Maps(3));
  Search();
  Clock::Get().ClearWaits();
  Run("mapsite_select 0");
  ASSERT_TRUE(WaitUntil([] { return !Clock::Get().Waits().empty(); }));
  EXPECT_EQ(Clock::Get().Waits().back(), MS_DETAIL_DELAY_MS);
  Clock::Get().Advance(150);
  Run("mapsite_more");  // wakes the worker: 250 ms remain
  ASSERT_TRUE(WaitUntil([] { return Clock::Get().Waits().size() >= 2; }));
  EXPECT_EQ(Clock::Get().Waits().back(), MS_DETAIL_DELAY_MS - 150);
  Clock::Get().Advance(249);
  EXPECT_FALSE(ms_test::HoldsWithin([&] { return Row(0).DetailRead != 0; }, 50)) << "served before 400 ms";
  Clock::Get().Advance(1);
  ASSERT_TRUE(WaitUntil([&] { return Row(0).DetailRead != 0; })) << "not served at 400 ms";
  Clock::Get().Advance(350);
  size_t waits = Clock::Get().Waits().size();
  Run("mapsite_select 1");
  // The clock moves only once the worker waits for this selection's age: a
  // wait it begins after the move would end past it.
  ASSERT_TRUE(WaitUntil([&] {
    std::vector<uint32_t> now = Clock::Get().Waits();
    return now.size() > waits && now.back() == MS_DETAIL_DELAY_MS;
  }));
  Clock::Get().Advance(400);
  ASSERT_TRUE(WaitUntil([&] { return Row(1).DetailRead != 0; }));
  EXPECT_EQ(Row(2).DetailRead, 0);
}

TEST_F(MapSiteWorker, AnOutdatedSearchResultIsDropped) {
  Publish(Maps(3));
  // The worker takes the first search and is held inside it.
  Clock::Get().Hold();
  Run("mapsite_search first");
  ASSERT_TRUE(Clock::Get().WaitHeld());
  Run("mapsite_search second");
  // The first search's rows arrive while the second waits: they are dropped.
  Clock::Get().Hold();
  Clock::Get().Release();
  ASSERT_TRUE(Clock::Get().WaitHeld());
  mapsite_status_t s = Status();
  EXPECT_EQ(s.Rows, 0u);
  EXPECT_EQ(std::string(s.Status), "Searching the map site for \"second\"");
  EXPECT_EQ(s.Busy, 1);
  Clock::Get().Release();
  ASSERT_TRUE(WaitStatus("3 maps, page 1 of 1"));
  EXPECT_EQ(std::string(Status().Query), "second");
}

TEST_F(MapSiteWorker, ThePageCacheAndFreshReads) {
  auto page = [&](const char *address, bool fresh) {
    size_t length = 0;
    char error[160] = "";
    const char *body = CL_MapSitePage(address, "map-5.html", &length, error, sizeof(error), fresh);
    return body ? std::string(body, length) : std::string("error: ") + error;
  };
  Write(feed_ + "/map-5.html", "first");
  EXPECT_EQ(page("https://a/5", false), "first");
  Write(feed_ + "/map-5.html", "second");
  EXPECT_EQ(page("https://a/5", false), "first");  // cached
  EXPECT_EQ(page("https://a/5", true), "second");  // read again
  EXPECT_EQ(page("https://a/5", false), "second");
  Write(feed_ + "/map-5.html", "third");
  Clock::Get().Advance(MS_CACHE_MS - 1);
  EXPECT_EQ(page("https://a/5", false), "second");
  Clock::Get().Advance(1);
  EXPECT_EQ(page("https://a/5", false), "third");  // ten minutes old
  // Eight entries: a ninth address takes the place of the oldest.
  for (int i = 0; i < 8; i++) {
    Clock::Get().Advance(10);
    page(("https://a/" + std::to_string(100 + i)).c_str(), false);
  }
  Write(feed_ + "/map-5.html", "fourth");
  EXPECT_EQ(page("https://a/5", false), "fourth");    // it was the oldest
  EXPECT_EQ(page("https://a/107", false), "third");   // still cached under its address
  EXPECT_EQ(page("https://a/100", false), "fourth");  // the oldest when a/5 came back
  // An address too long for the cache's key is never answered from a cut one.
  std::string long_address = "https://a/" + std::string(1100, 'x');
  EXPECT_EQ(page(long_address.c_str(), false), "fourth");
  Write(feed_ + "/map-5.html", "fifth");
  EXPECT_EQ(page((long_address + "y").c_str(), false), "fifth");
  EXPECT_EQ(page(long_address.c_str(), false), "fifth");
  unlink((feed_ + "/map-5.html").c_str());
  EXPECT_EQ(page("https://a/new", false), "error: no map-5.html in the feed folder");
}

// A feed file gives its first MS_PAGE_SIZE - 1 bytes however long it is, as
// a page from the site would; only a file that cannot be opened is missing.
TEST_F(MapSiteWorker, LongFeedFilesGiveTheirFirstMegabyteLessOneByte) {
  auto page = [&](const char *address) {
    size_t length = 0;
    char error[160] = "";
    const char *body = CL_MapSitePage(address, "map-5.html", &length, error, sizeof(error), true);
    return body ? std::string(body, length) : std::string("error: ") + error;
  };
  for (size_t size : {MS_PAGE_SIZE - 1, MS_PAGE_SIZE, 5 * MS_PAGE_SIZE}) {
    SCOPED_TRACE(size);
    std::string bytes(size, 'x');
    bytes[0] = 'a';
    Write(feed_ + "/map-5.html", bytes);
    EXPECT_EQ(page("https://a/5"), bytes.substr(0, MS_PAGE_SIZE - 1));
  }
  // A search page of a whole megabyte still lists its rows.
  Publish(Maps(3));
  std::string search = ms_test::SearchPage(Maps(3), 1, 1);
  search += "<!--" + std::string(MS_PAGE_SIZE - search.size() - 7, ' ') + "-->";
  ASSERT_EQ(search.size(), MS_PAGE_SIZE);
  Write(feed_ + "/search-1.html", search);
  // So does a preview padded to one.
  std::string picture = ms_test::Picture(true, 64, 48, 0, 200, 0);
  Write(feed_ + "/map-2.webp", picture + std::string(MS_PAGE_SIZE - picture.size(), '\0'));
  Run("mapsite_search long");
  ASSERT_TRUE(WaitStatus("3 maps, page 1 of 1"));
  Run("mapsite_select 1");
  Clock::Get().Advance(500);
  Run("mapsite_more");  // wakes the worker
  ASSERT_TRUE(WaitUntil([&] { return Row(1).PreviewPath[0] != 0; })) << Status().Status;
  EXPECT_EQ(ms_test::Read(Home("cache/mapsite/2.tga")).size(), 18u + 64 * 48 * 4);
}

TEST_F(MapSiteWorker, NetworkRequestsAreOneSecondApart) {
  ms.feed_folder[0] = 0;  // direct calls, no worker
  ASSERT_TRUE(CL_MapSitePace());
  uint32_t first = Clock::Get().Now();
  ASSERT_TRUE(CL_MapSitePace());
  uint32_t second = Clock::Get().Now();
  EXPECT_GE(second - first, MS_PACE_MS);
  EXPECT_LT(second - first, MS_PACE_MS + 40);
  Clock::Get().Advance(1500);
  uint32_t third = Clock::Get().Now();
  ASSERT_TRUE(CL_MapSitePace());
  EXPECT_EQ(Clock::Get().Now(), third);  // a second has passed already
  SDL_AtomicSet(&ms.stop, 1);
  EXPECT_FALSE(CL_MapSitePace());
  EXPECT_EQ(Clock::Get().Now(), third);
  SDL_AtomicSet(&ms.stop, 0);
  // Feed folders are not paced.
  snprintf(ms.feed_folder, sizeof(ms.feed_folder), "%s", feed_.c_str());
  for (int i = 0; i < 3; i++) ASSERT_TRUE(CL_MapSitePace());
  EXPECT_EQ(Clock::Get().Now(), third);
}

TEST_F(MapSiteWorker, AWorkerThatDoesNotStopKeepsItsState) {
  Publish(Maps(2));
  Clock::Get().Hold();
  Run("mapsite_search held");
  ASSERT_TRUE(Clock::Get().WaitHeld());
  CL_MapSiteShutdown();  // gives up after two seconds of the clock
  ASSERT_NE(ms.lock, nullptr);
  ASSERT_NE(ms.rows, nullptr);
  EXPECT_EQ(SDL_AtomicGet(&ms.running), 1);
  // The worker goes on with what it holds, then ends.
  Clock::Get().Release();
  ASSERT_TRUE(WaitUntil([] { return SDL_AtomicGet(&ms.running) == 0; }));
  EXPECT_EQ(Status().Rows, 2u);  // it finished the search it held, then stopped
}

}  // namespace
