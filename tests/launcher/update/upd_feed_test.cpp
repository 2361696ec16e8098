// The release feed: versions, the manifest with each of its errors, the
// news, and the strict JSON reader underneath.
#include <gtest/gtest.h>

#include <string>

#include "launcher/update/upd_json.h"
#include "launcher/update/upd_test_kit.h"

namespace {

const std::string kSha(64, 'a');
const std::string kSig(128, 'b');

std::string Manifest(const std::string &version, const std::string &tag, const std::string &protocol,
                     const std::string &file) {
  return "{\"version\": " + version + ", \"tag\": " + tag + ", \"protocol\": " + protocol +
         ", \"files\": {\"linux-x86_64\": " + file + "}}";
}

std::string File(const std::string &name, const std::string &size, const std::string &sha = "\"" + kSha + "\"",
                 const std::string &sig = "\"" + kSig + "\"") {
  std::string f = "{\"name\": " + name + ", \"size\": " + size + ", \"sha256\": " + sha;
  if (!sig.empty()) f += ", \"signature\": " + sig;
  return f + "}";
}

struct ManifestCase {
  const char *what;
  std::string json;
  const char *error;  // "" when it reads
};

TEST(UpdateFeed, ManifestErrorsInOrder) {
  const std::string good_file = File("\"g.tar.gz\"", "100");
  const std::string big(23, '9');
  const ManifestCase cases[] = {
      {"good", Manifest("\"0.4.0\"", "\"v0.4.0\"", "35", good_file), ""},
      {"no version", "{\"tag\": \"v0.4.0\"}", "update.json has no release version"},
      {"version with an escape", Manifest("\"0.4\\u002e0\"", "\"v0.4.0\"", "35", good_file),
       "update.json has no release version"},
      {"two numbers", Manifest("\"0.4\"", "\"v0.4\"", "35", good_file), "update.json has no release version"},
      {"four numbers", Manifest("\"0.4.0.1\"", "\"v0.4.0.1\"", "35", good_file), "update.json has no release version"},
      {"empty part", Manifest("\"0..4\"", "\"v0..4\"", "35", good_file), "update.json has no release version"},
      {"number over 32 bits", Manifest("\"4294967296.0.0\"", "\"v4294967296.0.0\"", "35", good_file),
       "update.json has no release version"},
      {"version as a number", Manifest("0.4", "\"v0.4.0\"", "35", good_file), "update.json has no release version"},
      {"tag without v", Manifest("\"0.4.0\"", "\"0.4.0\"", "35", good_file), "update.json's tag is not v0.4.0"},
      {"tag of another version", Manifest("\"0.4.0\"", "\"v0.4.1\"", "35", good_file),
       "update.json's tag is not v0.4.0"},
      {"protocol 0", Manifest("\"0.4.0\"", "\"v0.4.0\"", "0", good_file), "update.json has no network protocol"},
      {"protocol as text", Manifest("\"0.4.0\"", "\"v0.4.0\"", "\"35\"", good_file),
       "update.json has no network protocol"},
      {"protocol over 32 bits", Manifest("\"0.4.0\"", "\"v0.4.0\"", "4294967296", good_file),
       "update.json has no network protocol"},
      {"protocol at the top", Manifest("\"0.4.0\"", "\"v0.4.0\"", "4294967295", good_file), ""},
      {"protocol negative", Manifest("\"0.4.0\"", "\"v0.4.0\"", "-35", good_file),
       "update.json has no network protocol"},
      {"no files", "{\"version\": \"0.4.0\", \"tag\": \"v0.4.0\", \"protocol\": 35}", "this platform has no release file"},
      {"files not an object", "{\"version\": \"0.4.0\", \"tag\": \"v0.4.0\", \"protocol\": 35, \"files\": []}",
       "this platform has no release file"},
      {"other platform only",
       "{\"version\": \"0.4.0\", \"tag\": \"v0.4.0\", \"protocol\": 35, \"files\": {\"linux-x86_64-appimage\": " +
           good_file + "}}",
       "release v0.4.0 has no file for linux-x86_64"},
      {"name with a slash", Manifest("\"0.4.0\"", "\"v0.4.0\"", "35", File("\"a/b.tar.gz\"", "1")),
       "release v0.4.0's linux-x86_64 file has no usable name"},
      {"name climbing out", Manifest("\"0.4.0\"", "\"v0.4.0\"", "35", File("\"..tar.gz\"", "1")),
       "release v0.4.0's linux-x86_64 file has no usable name"},
      {"name with a space", Manifest("\"0.4.0\"", "\"v0.4.0\"", "35", File("\"a b.zip\"", "1")),
       "release v0.4.0's linux-x86_64 file has no usable name"},
      {"name too long", Manifest("\"0.4.0\"", "\"v0.4.0\"", "35", File("\"" + std::string(128, 'n') + "\"", "1")),
       "release v0.4.0's linux-x86_64 file has no usable name"},
      {"size 0", Manifest("\"0.4.0\"", "\"v0.4.0\"", "35", File("\"g.tar.gz\"", "0")), "g.tar.gz has no usable size"},
      {"size -1", Manifest("\"0.4.0\"", "\"v0.4.0\"", "35", File("\"g.tar.gz\"", "-1")), "g.tar.gz has no usable size"},
      {"size 1.5", Manifest("\"0.4.0\"", "\"v0.4.0\"", "35", File("\"g.tar.gz\"", "1.5")),
       "g.tar.gz has no usable size"},
      {"size 1e3", Manifest("\"0.4.0\"", "\"v0.4.0\"", "35", File("\"g.tar.gz\"", "1e3")),
       "g.tar.gz has no usable size"},
      {"size of 23 digits", Manifest("\"0.4.0\"", "\"v0.4.0\"", "35", File("\"g.tar.gz\"", big)),
       "g.tar.gz has no usable size"},
      {"size that wraps 64 bits", Manifest("\"0.4.0\"", "\"v0.4.0\"", "35", File("\"g.tar.gz\"", "18446744073709551617")),
       "g.tar.gz has no usable size"},
      {"size of 1 GiB", Manifest("\"0.4.0\"", "\"v0.4.0\"", "35", File("\"g.tar.gz\"", "1073741824")), ""},
      {"size over 1 GiB", Manifest("\"0.4.0\"", "\"v0.4.0\"", "35", File("\"g.tar.gz\"", "1073741825")),
       "g.tar.gz has no usable size"},
      {"short digest", Manifest("\"0.4.0\"", "\"v0.4.0\"", "35", File("\"g.tar.gz\"", "1", "\"" + kSha.substr(1) + "\"")),
       "g.tar.gz has no SHA-256"},
      {"digest not hex",
       Manifest("\"0.4.0\"", "\"v0.4.0\"", "35", File("\"g.tar.gz\"", "1", "\"" + std::string(64, 'g') + "\"")),
       "g.tar.gz has no SHA-256"},
      {"broken signature",
       Manifest("\"0.4.0\"", "\"v0.4.0\"", "35",
                File("\"g.tar.gz\"", "1", "\"" + kSha + "\"", "\"" + kSig.substr(1) + "\"")),
       "g.tar.gz has a broken signature"},
      {"unsigned reads (and is refused later)",
       Manifest("\"0.4.0\"", "\"v0.4.0\"", "35", File("\"g.tar.gz\"", "1", "\"" + kSha + "\"", "")), ""},
  };
  for (const ManifestCase &c : cases) {
    SCOPED_TRACE(c.what);
    update_release_t r{};
    char error[200] = "";
    bool ok = UPD_ParseManifest(c.json.data(), c.json.size(), "linux-x86_64", &r, error, sizeof(error));
    EXPECT_EQ(ok, c.error[0] == 0);
    EXPECT_STREQ(error, c.error);
  }
}

TEST(UpdateFeed, ManifestFields) {
  std::string json = "  {\"ignored\": {\"version\": \"9.9.9\"}, \"version\": \"0.10.2\", \"tag\": \"v0.10.2\","
                     " \"protocol\": 36, \"files\": {\"linux-x86_64-appimage\": " +
                     File("\"G.AppImage\"", "4096") + ", \"linux-x86_64\": " + File("\"g.zip\"", "77") +
                     "}, \"version\": \"8.0.0\"}";
  update_release_t r{};
  char error[200];
  ASSERT_TRUE(UPD_ParseManifest(json.data(), json.size(), UPD_PlatformKey(""), &r, error, sizeof(error))) << error;
  EXPECT_EQ(r.version.major, 0u);
  EXPECT_EQ(r.version.minor, 10u);
  EXPECT_EQ(r.version.patch, 2u);
  EXPECT_STREQ(r.tag, "v0.10.2");
  EXPECT_EQ(r.protocol, 36u);
  EXPECT_STREQ(r.name, "g.zip");
  EXPECT_EQ(r.size, 77u);
  EXPECT_EQ(upd_test::Hex(r.sha256, 32), kSha);
  EXPECT_EQ(upd_test::Hex(r.signature, 64), kSig);
  EXPECT_TRUE(r.has_signature);
  ASSERT_TRUE(UPD_ParseManifest(json.data(), json.size(), UPD_PlatformKey("/opt/G.AppImage"), &r, error,
                                sizeof(error)));
  EXPECT_STREQ(r.platform, "linux-x86_64-appimage");
  EXPECT_STREQ(r.name, "G.AppImage");
}

TEST(UpdateFeed, VersionsAndTheirOrder) {
  update_version_t v{};
  EXPECT_TRUE(UPD_ParseVersion("0.3.0", &v));
  EXPECT_TRUE(UPD_ParseVersion("4294967295.0.1", &v));
  for (const char *bad : {"", "v0.3.0", "0.3", "0.3.0.", ".0.3", "0.3.a", "0.3.-1", " 0.3.0", "0.3.0 ",
                          "1.2.3456789012345678901234567890"})
    EXPECT_FALSE(UPD_ParseVersion(bad, &v)) << bad;
  auto order = [](const char *a, const char *b) {
    update_version_t x, y;
    EXPECT_TRUE(UPD_ParseVersion(a, &x));
    EXPECT_TRUE(UPD_ParseVersion(b, &y));
    return UPD_CompareVersions(x, y);
  };
  EXPECT_EQ(order("0.3.0", "0.3.0"), 0);
  EXPECT_EQ(order("0.3.0", "0.4.0"), -1);
  EXPECT_EQ(order("0.10.0", "0.9.9"), 1);
  EXPECT_EQ(order("1.0.0", "0.99.99"), 1);
  EXPECT_EQ(order("0.3.10", "0.3.9"), 1);
}

TEST(UpdateFeed, NewsDecodes) {
  std::string entries;
  for (int i = 0; i < 20; i++) entries += std::string(i ? ", " : "") + "\"line " + std::to_string(i) + "\"";
  std::string json = "{\"tag\": \"v0.4.0\", \"title\": \"Tabs\\tand\\nbreaks \\\"q\\\" \\/ \\\\\","
                     " \"entries\": [\"\", " + entries + "]}";
  update_news_t news{};
  ASSERT_TRUE(UPD_ParseNews(json.data(), json.size(), &news));
  EXPECT_STREQ(news.tag, "v0.4.0");
  EXPECT_STREQ(news.title, "Tabs and breaks \"q\" / \\");
  ASSERT_EQ(news.count, 16u);  // the empty entry is not counted; 20 become 16
  EXPECT_STREQ(news.entries[0], "line 0");
  EXPECT_STREQ(news.entries[15], "line 15");

  json = "{\"tag\": \"v1.0.0\", \"title\": \"\\u00e9t\\u00E9 \\ud83d\\ude00 \xe2\x82\xac\"}";
  ASSERT_TRUE(UPD_ParseNews(json.data(), json.size(), &news));
  EXPECT_STREQ(news.title, "\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80 \xe2\x82\xac");
  EXPECT_EQ(news.count, 0u);

  json = "{\"tag\": \"v1.0.0\", \"entries\": []}";
  EXPECT_TRUE(UPD_ParseNews(json.data(), json.size(), &news));
  EXPECT_EQ(news.count, 0u);
}

TEST(UpdateFeed, NewsRefusals) {
  const char *const bad[] = {
      "{\"title\": \"no tag\"}",
      "{\"tag\": \"0.4.0\"}",
      "{\"tag\": \"vx\"}",
      "{\"tag\": \"v0.4.0\", \"title\": \"\\u0000\"}",
      "{\"tag\": \"v0.4.0\", \"title\": \"\\ude00 lone low\"}",
      "{\"tag\": \"v0.4.0\", \"title\": \"\\ud83d alone\"}",
      "{\"tag\": \"v0.4.0\", \"title\": \"\\ud83d\\u0041\"}",
      "{\"tag\": \"v0.4.0\", \"title\": \"\\u12\"}",
      "{\"tag\": \"v0.4.0\", \"title\": \"\\x41\"}",
      "{\"tag\": \"v0.4.0\", \"title\": \"raw\ttab\"}",
      "{\"tag\": \"v0.4.0\", \"title\": 5}",
      "{\"tag\": \"v0.4.0\", \"entries\": \"one\"}",
      "{\"tag\": \"v0.4.0\", \"entries\": [\"a\", 2]}",
      "{\"tag\": \"v0.4.0\", \"entries\": [\"a\" \"b\"]}",
      "{\"tag\": \"v0.4.0\", \"entries\": [\"a\",]}",
  };
  for (const char *json : bad) {
    update_news_t news{};
    EXPECT_FALSE(UPD_ParseNews(json, strlen(json), &news)) << json;
  }
}

// A text longer than its room is cut on a character boundary.
TEST(UpdateFeed, LongTextsAreCutWhole) {
  std::string title(189, 'x');
  std::string json = "{\"tag\": \"v0.4.0\", \"title\": \"" + title + "\\u20ac\\u20ac\"}";
  update_news_t news{};
  ASSERT_TRUE(UPD_ParseNews(json.data(), json.size(), &news));
  EXPECT_EQ(std::string(news.title), title);  // 189 + 3 bytes would not fit in 191
  json = "{\"tag\": \"v0.4.0\", \"title\": \"" + std::string(190, 'y') + "\xe2\x82\xac\"}";
  ASSERT_TRUE(UPD_ParseNews(json.data(), json.size(), &news));
  EXPECT_EQ(std::string(news.title), std::string(190, 'y'));  // raw bytes: the cut sequence is dropped
}

TEST(UpdateJson, MembersAndNumbers) {
  const std::string text = " {\"a\\u0062\": 1, \"ab\": [1, {\"x\": \"}\"}], \"n\": 42 ,\"s\":\"t\", \"ab\": 7}";
  const char *end = text.data() + text.size();
  const char *ab = upd_json_member(text.data(), end, "ab");
  ASSERT_NE(ab, nullptr);
  EXPECT_EQ(*ab, '[');  // the escaped key is not "ab"; the first real one wins
  uint64_t n = 0;
  EXPECT_TRUE(upd_json_number(upd_json_member(text.data(), end, "n"), end, &n));
  EXPECT_EQ(n, 42u);
  char s[8];
  EXPECT_TRUE(upd_json_text(upd_json_member(text.data(), end, "s"), end, s, sizeof(s)));
  EXPECT_STREQ(s, "t");
  EXPECT_EQ(upd_json_member(text.data(), end, "x"), nullptr);  // not a member of the outer object
  EXPECT_EQ(upd_json_member(text.data(), end, "missing"), nullptr);
  for (const char *broken : {"{\"a\" 1, \"b\": 2}", "{\"a\": , \"b\": 2}", "{\"a\": 1 \"b\": 2}", "[\"b\", 2]",
                             "{\"a\": \"open, \"b\": 2", "{\"a\": {\"b\": 2}"})
    EXPECT_EQ(upd_json_member(broken, broken + strlen(broken), "b"), nullptr) << broken;
  struct NumberCase {
    const char *text;
    bool ok;
    uint64_t value;
  };
  const NumberCase numbers[] = {{"0", true, 0},
                                {"18446744073709551615", true, UINT64_MAX},
                                {"18446744073709551616", false, 0},
                                {"00000000000000000000001", true, 1},
                                {"000000000000000000000001", false, 0},
                                {"12}", true, 12},
                                {"12 ", true, 12},
                                {"12x", false, 0},
                                {"+1", false, 0},
                                {"", false, 0}};
  for (const NumberCase &c : numbers) {
    uint64_t value = 0;
    EXPECT_EQ(upd_json_number(c.text, c.text + strlen(c.text), &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  char small[4];
  const char *fits = "\"abc\"", *too_long = "\"abcd\"", *escaped = "\"a\\nb\"";
  EXPECT_TRUE(upd_json_text(fits, fits + 5, small, sizeof(small)));
  EXPECT_FALSE(upd_json_text(too_long, too_long + 6, small, sizeof(small)));
  EXPECT_FALSE(upd_json_text(escaped, escaped + 6, small, sizeof(small)));
}

}  // namespace
