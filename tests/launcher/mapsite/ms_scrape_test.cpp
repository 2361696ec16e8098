// Reading the site's pages: search rows and map pages from fixture pages of
// our own that hold the marker strings, text cleaning, download links and
// images, sizes and search addresses.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/mapsite/ms_test_kit.h"

using ms_test::Map;
using ms_test::SiteUrl;
using ms_test::StoreUrl;

namespace {

std::unique_ptr<mapsite_result_t> ParseSearch(const std::string &page, bool *ok = nullptr) {
  auto result = std::make_unique<mapsite_result_t>();
  bool parsed = MS_ParseSearch(page.data(), page.size(), result.get());
  if (ok) *ok = parsed;
  return result;
}

Map Red() {
  Map map;
  map.id = 101;
  map.title = "|cffff0000Red|r &amp; Blue <b>Wars</b>";
  map.file = "Red.w3x";
  map.players = 12;
  map.downloads = 34567;
  return map;
}

TEST(MapSiteScrape, SearchRowsReadEveryField) {
  Map red = Red(), blue;
  blue.id = 7;
  blue.title = "Blue";
  blue.file = "Blue Map.w3m";
  blue.size_text = "980 KB";
  blue.image = false;
  bool ok;
  auto result = ParseSearch(ms_test::SearchPage({red, blue}, 2, 7), &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(result->count, 2u);
  EXPECT_EQ(result->page, 2u);
  EXPECT_EQ(result->pages, 7u);
  const mapsite_map_t &a = result->maps[0];
  EXPECT_EQ(a.id, 101u);
  EXPECT_EQ(a.players, 12u);
  EXPECT_STREQ(a.title, "|cffff0000Red|r & Blue Wars");
  EXPECT_STREQ(a.author, "Alice");
  EXPECT_STREQ(a.category, "Melee");
  EXPECT_STREQ(a.date, "2024-05-01");
  EXPECT_EQ(a.downloads, 34567u);
  EXPECT_STREQ(a.file, "Red.w3x");
  EXPECT_STREQ(a.size_text, "1.5 MB");
  EXPECT_EQ(a.size, 1572864u);
  // Link and image addresses are entity-decoded.
  EXPECT_EQ(std::string(a.download), SiteUrl("/maps/101/download/?token=t101&f=1"));
  EXPECT_EQ(std::string(a.image), StoreUrl("/tessary/mapimages/101.webp?v=2&s=1"));
  EXPECT_FALSE(a.detail_read);
  const mapsite_map_t &b = result->maps[1];
  EXPECT_EQ(b.id, 7u);
  EXPECT_STREQ(b.file, "Blue Map.w3m");
  EXPECT_EQ(b.size, 980u * 1024);
  EXPECT_STREQ(b.image, "");
}

TEST(MapSiteScrape, SearchPagesTheirRowsAndTheirLimits) {
  // Rows without a title or with id 0 do not count; at most 20 are taken.
  std::vector<Map> maps;
  for (uint32_t i = 1; i <= 25; i++) {
    Map map;
    map.id = i;
    map.title = "Map number " + std::to_string(i);
    map.file = "m" + std::to_string(i) + ".w3x";
    maps.push_back(map);
  }
  maps[0].title = "";
  maps[1].id = 0;
  auto result = ParseSearch(ms_test::SearchPage(maps, 0, 0));
  ASSERT_EQ(result->count, 20u);
  EXPECT_EQ(result->maps[0].id, 3u);
  EXPECT_EQ(result->maps[19].id, 22u);
  // Rows but no page marker: page 1 of 1.
  EXPECT_EQ(result->page, 1u);
  EXPECT_EQ(result->pages, 1u);

  // A page that does not name the site fails, rows or not.
  std::string page = ms_test::SearchPage({Red()}, 1, 1);
  for (size_t at; (at = page.find(ms_hosts[0])) != std::string::npos;) page.replace(at, strlen(ms_hosts[0]), "x.test");
  bool ok = true;
  ParseSearch(page, &ok);
  EXPECT_FALSE(ok);
  // An empty list still answers: no maps.
  auto empty = ParseSearch(ms_test::SearchPage({}, 0, 0), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(empty->count, 0u);
  EXPECT_FALSE(MS_ParseSearch("", 0, empty.get()));
}

TEST(MapSiteScrape, MapPagesReadTheirDetails) {
  Map map = Red();
  map.description = "Line one<br>line   two<BR/>&#10;three &lt;3";
  map.newer = true;
  map.size_text = "2.25 MB";
  map.area = "116x84";
  mapsite_map_t row{};
  row.id = 101;
  snprintf(row.file, sizeof(row.file), "from the search.w3x");
  std::string page = ms_test::MapPage(map);
  ASSERT_TRUE(MS_ParseMap(page.data(), page.size(), &row));
  EXPECT_TRUE(row.detail_read);
  EXPECT_EQ(row.id, 101u);
  EXPECT_EQ(row.players, 12u);
  EXPECT_STREQ(row.title, "|cffff0000Red|r & Blue Wars");
  EXPECT_STREQ(row.author, "Alice");
  EXPECT_STREQ(row.description, "Line one\nline two\n\nthree <3");
  EXPECT_STREQ(row.file, "Red.w3x");  // the page's name replaces the search's
  EXPECT_STREQ(row.category, "Melee");
  EXPECT_STREQ(row.game_version, "1.26");
  EXPECT_EQ(row.tileset, 'L');
  EXPECT_EQ(row.area_width, 116u);
  EXPECT_EQ(row.area_height, 84u);
  EXPECT_STREQ(row.recommended, "2v2");
  EXPECT_STREQ(row.size_text, "2.25 MB");
  EXPECT_EQ(row.size, 2359296u);
  EXPECT_STREQ(row.date, "2024-05-01");
  EXPECT_EQ(row.downloads, 34567u);
  EXPECT_TRUE(row.newer);
  EXPECT_EQ(std::string(row.download), SiteUrl("/maps/101/download/?token=t101&f=1"));
  EXPECT_EQ(std::string(row.image), StoreUrl("/tessary/mapimages/101.webp?v=2&s=1"));

  // The page of a map with no player icon starts at its heading; the id
  // comes from the download link when the row had none.
  std::string plain = page;
  plain.replace(plain.find("PlayerIcon_playerIcon"), 21, "Icon");
  mapsite_map_t fresh{};
  ASSERT_TRUE(MS_ParseMap(plain.data(), plain.size(), &fresh));
  EXPECT_EQ(fresh.id, 101u);
  EXPECT_EQ(fresh.players, 0u);  // its marker lies before the heading
  EXPECT_STREQ(fresh.title, "|cffff0000Red|r & Blue Wars");

  const struct {
    const char *what;
    std::string page;
  } refused[] = {
      {"no heading, no icon", "<html><body><p>nothing</p></body></html>"},
      {"an empty title", ms_test::MapPage([] { Map m = Red(); m.title = "<span></span>"; return m; }())},
      {"empty", ""},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.what);
    mapsite_map_t m{};
    m.detail_read = 1;
    EXPECT_FALSE(MS_ParseMap(c.page.data(), c.page.size(), &m));
    EXPECT_FALSE(m.detail_read);
  }
}

TEST(MapSiteScrape, TextIsCleaned) {
  const struct {
    const char *html;
    bool breaks;
    const char *text;
  } cases[] = {
      {"  <b>Red</b>   Map\t\r\n ", false, "Red Map"},
      {"Caf&#233; &amp; bar", false, "Caf & bar"},  // 233 is no ASCII: a blank
      {"&#65;&#x42;&#x63; &#32;x", false, "ABc x"},
      {"a &copy; b &amp c &#; d &#x; e", false, "a &copy; b &amp c &#; d &#x; e"},
      {"&lt;b&gt; &quot;q&quot; &apos;s&apos;&nbsp;&nbsp;end", false, "<b> \"q\" 's' end"},
      {"one<br>two<BR />three", false, "one two three"},
      {"one <br>two<br><br>&#10;three<br>", true, "one\ntwo\n\n\nthree"},
      {"<br> lead", true, "\nlead"},
      {"a\nb", true, "a b"},  // a line feed in the source is only a blank
      {"tail <i>cut", false, "tail cut"},
      {"open <tag without end", false, "open"},
      {"Red\x1b[31m Map\x07\x7f!", false, "Red [31m Map !"},  // control bytes from a peer are blanks
      {"\x1b\x1b lead", true, "lead"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.html);
    char out[128];
    ms_text(c.html, c.html + strlen(c.html), out, sizeof(out), c.breaks);
    EXPECT_STREQ(out, c.text);
  }
  // The output is cut to its buffer.
  const char long_text[] = "abcdefghijklmnop";
  char small[8];
  ms_text(long_text, long_text + strlen(long_text), small, sizeof(small), false);
  EXPECT_STREQ(small, "abcdefg");
}

TEST(MapSiteScrape, DownloadLinksAndImagesComeFromTheSiteOnly) {
  std::string site = SiteUrl(""), store = StoreUrl("");
  const struct {
    const char *what;
    std::string html;
    uint32_t id;
    std::string download, file, size_text;
  } cases[] = {
      {"the first matching link", "<a href=\"" + site + "/maps/5/\">page</a><a href=\"" + site +
                                      "/maps/5/download/?a=1&amp;b=2\">Five.w3x</a> (12 KB)</div><a href=\"" + site +
                                      "/maps/6/download/?x\">Six.w3x</a>",
       5, site + "/maps/5/download/?a=1&b=2", "Five.w3x", "12 KB"},
      {"another host", "<a href=\"https://evil.test/maps/5/download/?a\">E.w3x</a><a href=\"https://" +
                           std::string(ms_hosts[0]) + ".evil.test/maps/5/download/?a\">F.w3x</a>",
       0, "", "", ""},
      {"no query", "<a href=\"" + site + "/maps/5/download/file.w3x\">G.w3x</a>", 0, "", "", ""},
      {"no number", "<a href=\"" + site + "/maps/x/download/?a\">H.w3x</a>", 0, "", "", ""},
      {"a value of 1024 bytes", "<a href=\"" + site + "/maps/5/download/?" + std::string(1024, 'a') + "\">I</a>", 0,
       "", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    mapsite_map_t map{};
    ms_download(c.html.data(), c.html.data() + c.html.size(), &map);
    EXPECT_EQ(map.id, c.id);
    EXPECT_EQ(map.download, c.download);
    EXPECT_EQ(map.file, c.file);
    EXPECT_EQ(map.size_text, c.size_text);
  }
  std::string images = "<img src=\"https://evil.test/tessary/mapimages/1.webp\"><img src=\"" + site +
                       "/tessary/mapimages/2.webp\"><img src=\"" + store + "/tessary/mapimages/3.webp?a=1&amp;b=2\">";
  mapsite_map_t map{};
  ms_image(images.data(), images.data() + images.size(), &map);
  EXPECT_EQ(std::string(map.image), store + "/tessary/mapimages/3.webp?a=1&b=2");
}

TEST(MapSiteScrape, SizesParseOrGiveZero) {
  const struct {
    const char *text;
    uint64_t bytes;
  } cases[] = {
      {"1.5 MB", 1572864},
      {"1.5mb", 1572864},
      {"2 GB", 2147483648ull},
      {"10 KB", 10240},
      {"512 B", 512},
      {"0.4 B", 0},
      {"0.5 B", 1},
      {"1.5 XB", 0},
      {"3", 0},
      {"MB", 0},
      {"", 0},
      {"-1 MB", 0},
      {"inf MB", 0},
      {"nan GB", 0},
      {"1e300 GB", 0},
      {"17179869184 GB", 0},  // 2^64 bytes
      {"17179869183 GB", 18446744072635809792ull},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MS_ParseSize(c.text), c.bytes);
  }
  // A locale with a decimal comma reads the site's numbers the same.
  std::string saved = setlocale(LC_NUMERIC, nullptr);
  if (setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    EXPECT_EQ(MS_ParseSize("1.5 MB"), 1572864u);
    setlocale(LC_NUMERIC, saved.c_str());
  }
}

TEST(MapSiteScrape, SearchAddresses) {
  std::string base = SiteUrl("/maps/");
  const struct {
    const char *query;
    uint32_t sort, players, page;
    std::string url;
  } cases[] = {
      {"", 0, 0, 1, base},
      {"", 0, 0, 2, base + "?page=2"},
      {"tom&jerry map", 0, 0, 1, base + "?n=tom%26jerry+map"},
      {"a-b_c.d~e/\xC3\xA9", 0, 0, 1, base + "?n=a-b_c.d~e%2F%C3%A9"},
      {"red", 1, 4, 3, base + "?n=red&sort=downloads&order=desc&pf=1&p=4&page=3"},
      {"", 2, 0, 1, base + "?sort=rating&order=desc"},
      {"", 0, 24, 1, base + "?pf=1&p=24"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.query);
    char url[1024];
    ASSERT_TRUE(MS_SearchUrl(c.query, c.sort, c.players, c.page, url, sizeof(url)));
    EXPECT_EQ(url, c.url);
  }
  char small[16];
  EXPECT_FALSE(MS_SearchUrl("red", 0, 0, 1, small, sizeof(small)));
  char url[1024];
  ASSERT_TRUE(MS_MapUrl(42, url, sizeof(url)));
  EXPECT_EQ(url, SiteUrl("/maps/42/"));
  EXPECT_TRUE(MS_UrlAllowed(url));
  EXPECT_TRUE(MS_UrlAllowed(StoreUrl("/tessary/mapimages/1.webp").c_str()));
  EXPECT_FALSE(MS_UrlAllowed("https://evil.test/maps/"));
}

}  // namespace
