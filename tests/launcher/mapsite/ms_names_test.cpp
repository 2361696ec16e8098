// The names a downloaded map gets (folder, file, path) and the index lines
// that record it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/mapsite/mapsite.h"

namespace {

TEST(MapSiteNames, CleaningTable) {
  const struct {
    const char *text;
    size_t limit;
    const char *clean;
  } cases[] = {
      {"|cffff0000Red|r Map", 80, "Red Map"},
      {"|cFF00ff00Green|R|nHills", 80, "Green Hills"},
      {"|c12345Short|x", 80, "c12345Short x"},
      {"a/b\\c:d*e?f\"g<h>i|j", 80, "a b c d e f g h i j"},
      {"tab\there\nnewline", 80, "tab here newline"},
      {"Caf\xC3\xA9 \x7F" "del", 80, "Caf del"},
      {"  ..hidden", 80, "hidden"},
      {"a . . b...c", 80, "a b.c"},
      {"dots at the end... ", 80, "dots at the end"},
      {"../../etc/passwd", 80, "etc passwd"},
      {"abcdefghij", 4, "abcd"},
      {"con", 80, "_con"},
      {"CON.txt", 80, "_CON.txt"},
      {"com1", 80, "_com1"},
      {"Lpt9 map", 80, "_Lpt9 map"},
      {"Lptx", 80, "Lptx"},
      {"nul", 80, "_nul"},
      {"console", 80, "console"},
      {"aux.", 80, "_aux"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    char out[96];
    ms_clean(c.text, out, sizeof(out), c.limit);
    EXPECT_STREQ(out, c.clean);
  }
  // One byte before the buffer's end at most.
  char small[6];
  ms_clean("abcdefghij", small, sizeof(small), 80);
  EXPECT_STREQ(small, "abcde");
}

TEST(MapSiteNames, FolderNamesDropVersionWords) {
  const struct {
    const char *title;
    const char *folder;
  } cases[] = {
      {"|cffff0000Red|r Map v1.2", "Red Map"},
      {"Footmen Frenzy 5.4", "Footmen Frenzy"},
      {"Tower Wars - v3.1b", "Tower Wars"},
      {"Island Defense V2", "Island Defense"},
      {"Map 2", "Map 2"},       // no 'v' and no dot: a name, not a version
      {"Ab v1", "Ab v1"},       // the blank lies too near the start
      {"Castle v1_2", "Castle v1_2"},
      {"Hero Line vX", "Hero Line vX"},
      {"!!! ???", "Map 77"},
      {"", "Map 77"},
      {"An extremely long title for a map that goes on and on", "An extremely long title for a map that goes on a"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.title);
    char out[64];
    MS_FolderName(c.title, 77, out, sizeof(out));
    EXPECT_STREQ(out, c.folder);
  }
}

TEST(MapSiteNames, FileNames) {
  std::string long_stem(100, 'x');
  const struct {
    const char *file;
    bool numbered;
    bool ok;
    std::string name;
  } cases[] = {
      {"Red.w3x", false, true, "Red.w3x"},
      {"Red.W3M", false, true, "Red.W3M"},
      {"Red.w3x", true, true, "Red (42).w3x"},
      {"con.w3x", false, true, "_con.w3x"},
      {"CON.W3X", false, true, "_CON.W3X"},
      {"../../.bashrc.w3x", false, true, "bashrc.w3x"},
      {".w3x", false, true, "Map 42.w3x"},
      {"|r.w3m", true, true, "Map 42 (42).w3m"},
      {"Red.zip", false, false, ""},
      {"w3x", false, false, ""},
      {"Red.w3x.exe", false, false, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    char out[81];
    EXPECT_EQ(MS_FileName(c.file, 42, c.numbered, out, sizeof(out)), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.name);
    }
  }
  char out[81];
  ASSERT_TRUE(MS_FileName((long_stem + ".w3x").c_str(), 12345, false, out, sizeof(out)));
  EXPECT_EQ(out, std::string(76, 'x') + ".w3x");
  ASSERT_TRUE(MS_FileName((long_stem + ".w3x").c_str(), 12345, true, out, sizeof(out)));
  EXPECT_EQ(out, std::string(68, 'x') + " (12345).w3x");
  EXPECT_EQ(strlen(out), 80u);
  char tiny[8];
  EXPECT_FALSE(MS_FileName("Red Map.w3x", 1, false, tiny, sizeof(tiny)));
}

TEST(MapSiteNames, MapPaths) {
  mapsite_map_t map{};
  map.id = 9;
  snprintf(map.title, sizeof(map.title), "|cffff0000Red|r Map v1.2");
  snprintf(map.file, sizeof(map.file), "Red.w3x");
  char path[256];
  ASSERT_TRUE(MS_MapPath(&map, false, path, sizeof(path)));
  EXPECT_STREQ(path, "Maps\\tessary\\Red Map\\Red.w3x");
  ASSERT_TRUE(MS_MapPath(&map, true, path, sizeof(path)));
  EXPECT_STREQ(path, "Maps\\tessary\\Red Map\\Red (9).w3x");
  // Whatever the site says, the path stays one folder below Maps\tessary.
  snprintf(map.title, sizeof(map.title), "..\\..\\..");
  snprintf(map.file, sizeof(map.file), "..\\..\\evil.w3x");
  ASSERT_TRUE(MS_MapPath(&map, false, path, sizeof(path)));
  EXPECT_STREQ(path, "Maps\\tessary\\Map 9\\evil.w3x");
  snprintf(map.file, sizeof(map.file), "evil.exe");
  EXPECT_FALSE(MS_MapPath(&map, false, path, sizeof(path)));
}

mapsite_index_t Record(uint32_t id, uint64_t bytes, uint8_t fill, const char *path) {
  mapsite_index_t r{};
  r.id = id;
  r.bytes = bytes;
  memset(r.sha256, fill, sizeof(r.sha256));
  snprintf(r.path, sizeof(r.path), "%s", path);
  return r;
}

TEST(MapSiteIndex, LinesRoundTrip) {
  mapsite_index_t r = Record(101, 3000, 0xab, "Maps\\tessary\\Red Map\\Red.w3x");
  char line[400];
  ASSERT_TRUE(MS_IndexFormatLine(&r, line, sizeof(line)));
  std::string digest;
  for (int i = 0; i < 32; i++) digest += "ab";
  EXPECT_EQ(std::string(line), "101\t" + digest + "\t3000\tMaps\\tessary\\Red Map\\Red.w3x\n");
  mapsite_index_t back;
  ASSERT_TRUE(MS_IndexParseLine(line, &back));
  EXPECT_EQ(back.id, 101u);
  EXPECT_EQ(back.bytes, 3000u);
  EXPECT_EQ(memcmp(back.sha256, r.sha256, 32), 0);
  EXPECT_STREQ(back.path, r.path);

  // Names holding a tab or a line feed never make a line.
  for (const char *bad : {"Maps\\a\tb.w3x", "Maps\\a\nb.w3x", "Maps\\a\rb.w3x", ""}) {
    mapsite_index_t b = Record(5, 1, 1, bad);
    EXPECT_FALSE(MS_IndexFormatLine(&b, line, sizeof(line))) << bad;
  }
  mapsite_index_t zero = Record(0, 1, 1, "Maps\\x.w3x");
  EXPECT_FALSE(MS_IndexFormatLine(&zero, line, sizeof(line)));
}

TEST(MapSiteIndex, TheReaderChecksEveryField) {
  std::string hex(64, '0');
  hex[5] = 'f';
  const struct {
    const char *what;
    std::string line;
    bool ok;
  } cases[] = {
      {"a record", "7\t" + hex + "\t12\tMaps\\a.w3x\n", true},
      {"a record with CR LF", "7\t" + hex + "\t12\tMaps\\a.w3x\r\n", true},
      {"blanks for tabs", "7 " + hex + " 12 Maps\\a.w3x\n", false},
      {"two tabs", "7\t\t" + hex + "\t12\tMaps\\a.w3x\n", false},
      {"a sign", "+7\t" + hex + "\t12\tMaps\\a.w3x\n", false},
      {"a leading blank", " 7\t" + hex + "\t12\tMaps\\a.w3x\n", false},
      {"id 0", "0\t" + hex + "\t12\tMaps\\a.w3x\n", false},
      {"id beyond 32 bits", "4294967296\t" + hex + "\t12\tMaps\\a.w3x\n", false},
      {"63 digits", "7\t" + hex.substr(1) + "\t12\tMaps\\a.w3x\n", false},
      {"65 digits", "7\t" + hex + "0\t12\tMaps\\a.w3x\n", false},
      {"capitals", "7\t" + std::string(64, 'A') + "\t12\tMaps\\a.w3x\n", false},
      {"no size", "7\t" + hex + "\t\tMaps\\a.w3x\n", false},
      {"a negative size", "7\t" + hex + "\t-12\tMaps\\a.w3x\n", false},
      {"no path", "7\t" + hex + "\t12\t\n", false},
      {"a tab in the path", "7\t" + hex + "\t12\tMaps\\a\tb.w3x\n", false},
      {"a path of 256", "7\t" + hex + "\t12\t" + std::string(256, 'p') + "\n", false},
      {"a path of 255", "7\t" + hex + "\t12\t" + std::string(255, 'p') + "\n", true},
      {"a line cut before its line feed", "7\t" + hex + "\t12\tMaps\\a.w3x", false},
      {"a line cut inside its path", "101\t" + hex + "\t3000\tMaps\\tessary\\Red", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    mapsite_index_t r;
    EXPECT_EQ(MS_IndexParseLine(c.line.c_str(), &r), c.ok);
  }
}

TEST(MapSiteIndex, LookupsTakeTheLastLine) {
  char a[400], b[400], c[400];
  mapsite_index_t first = Record(7, 100, 1, "Maps\\tessary\\A\\a.w3x");
  mapsite_index_t again = Record(7, 200, 2, "Maps\\tessary\\A\\a (7).w3x");
  mapsite_index_t other = Record(8, 100, 1, "Maps\\tessary\\B\\b.w3x");
  ASSERT_TRUE(MS_IndexFormatLine(&first, a, sizeof(a)));
  ASSERT_TRUE(MS_IndexFormatLine(&again, b, sizeof(b)));
  ASSERT_TRUE(MS_IndexFormatLine(&other, c, sizeof(c)));
  std::string text = std::string("# Maps the map browser downloaded from somewhere\n") + a + "garbage line\n" + b + c +
                     "# 9\t" + std::string(64, '0') + "\t1\tMaps\\commented.w3x\n";
  mapsite_index_t found;
  ASSERT_TRUE(MS_IndexLookup(text.c_str(), 7, nullptr, &found));
  EXPECT_STREQ(found.path, again.path);
  EXPECT_EQ(found.bytes, 200u);
  // By digest and size: the last line with both.
  ASSERT_TRUE(MS_IndexLookup(text.c_str(), 0, &first, &found));
  EXPECT_EQ(found.id, 8u);
  mapsite_index_t unknown = Record(0, 101, 1, "");
  EXPECT_FALSE(MS_IndexLookup(text.c_str(), 0, &unknown, &found));
  EXPECT_FALSE(MS_IndexLookup(text.c_str(), 9, nullptr, &found));
}

}  // namespace
