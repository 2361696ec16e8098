// Judging Warcraft III folders made on disk: letter case, archives cut
// short or without a header, a patch alone, Reforged files, the version
// from .build.info, the one-line description, and archive paths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "launcher/la_test_kit.h"
#include "launcher/wc3data/wc3data.h"
#include "support/test_support.h"

namespace {

using gvn_test::TempDir;

struct ProbeCase {
  const char *name;
  std::function<void(const std::string &folder)> make;
  bool ok, tft, local, reforged, patch;
  const char *version;
  const char *note;
  const char *description;
};

TEST(Wc3Probe, FoldersAreJudgedByWhatTheyHold) {
  const uint32_t MB = 1 << 20;
  const ProbeCase cases[] = {
      {"names in other letter case",
       [](const std::string &f) {
         for (const char *n : {"war3.MPQ", "WAR3X.mpq", "war3xlocal.mpq", "War3local.MPQ", "war3patch.mpq"})
           la_test::MakeMpq(f + "/" + n);
       },
       true, true, true, false, true, "1.27 or older", "", "Reign of Chaos + The Frozen Throne (1.27 or older)"},
      {"header at 512, file cut short",
       [&](const std::string &f) { la_test::MakeHeaderFile(f + "/War3.mpq", 512, 3 * MB, MB + 4096); },
       false, false, false, false, false, "", "War3.mpq is incomplete (1 of 3 MB): copy the folder again.",
       "Damaged Warcraft III files"},
      {"header at 512, whole",
       [&](const std::string &f) {
         la_test::MakeHeaderFile(f + "/War3.mpq", 512, 2 * MB, 2 * MB + 512);
         la_test::MakeMpq(f + "/War3Local.mpq");
       },
       true, false, true, false, false, "", "", "Reign of Chaos"},
      {"no header", [](const std::string &f) { gvn_test::WriteFile(f + "/War3.mpq", std::string(20000, 'x')); },
       false, false, false, false, false, "", "War3.mpq is damaged (no MPQ header): copy the folder again.",
       "Damaged Warcraft III files"},
      {"shorter than a header", [](const std::string &f) { gvn_test::WriteFile(f + "/War3.mpq", "MPQ\x1a"); },
       false, false, false, false, false, "", "War3.mpq is damaged (no MPQ header): copy the folder again.",
       "Damaged Warcraft III files"},
      {"header past 8192 is not looked for",
       [&](const std::string &f) { la_test::MakeHeaderFile(f + "/War3.mpq", 8704, 100, 9000); },
       false, false, false, false, false, "", "War3.mpq is damaged (no MPQ header): copy the folder again.",
       "Damaged Warcraft III files"},
      {"a patch only", [](const std::string &f) { la_test::MakeMpq(f + "/War3Patch.mpq"); },
       false, false, false, false, true, "1.27 or older", "", "No Warcraft III game files (War3.mpq) here"},
      {"the build-info column",
       [](const std::string &f) {
         la_test::MakeMpq(f + "/War3.mpq");
         la_test::MakeMpq(f + "/War3Local.mpq");
         gvn_test::WriteFile(f + "/.build.info",
                             "Branch!STRING:0|Active!DEC:1|Version!STRING:0|Tags!STRING:0\r\n"
                             "eu|1||enUS\r\nus|1|1.26.0.6401|enUS\r\nkr|1|1.30.0.1|koKR\r\n");
       },
       true, false, true, false, false, "1.26.0.6401", "", "Reign of Chaos (1.26.0)"},
      {"The Frozen Throne without its local archive",
       [](const std::string &f) {
         for (const char *n : {"War3.mpq", "War3x.mpq", "War3Local.mpq"}) la_test::MakeMpq(f + "/" + n);
       },
       true, false, true, false, false, "", "War3xLocal.mpq is missing, so The Frozen Throne is off.", "Reign of Chaos"},
      {"The Frozen Throne cut short",
       [&](const std::string &f) {
         la_test::MakeMpq(f + "/War3.mpq");
         la_test::MakeMpq(f + "/War3xLocal.mpq");
         la_test::MakeHeaderFile(f + "/War3x.mpq", 0, 5 * MB, 2 * MB);
       },
       true, false, false, false, false, "", "War3x.mpq is incomplete (2 of 5 MB), so The Frozen Throne is off.",
       "Reign of Chaos"},
      {"no local archive", [](const std::string &f) { la_test::MakeMpq(f + "/War3.mpq"); },
       true, false, false, false, false, "", "War3Local.mpq is missing: menus may show no text.", "Reign of Chaos"},
      {"Reforged by _retail_", [](const std::string &f) { gvn_test::MakeDirs(f + "/_retail_"); },
       false, false, false, true, false, "", "", "Warcraft III: Reforged files, not the classic game files"},
      {"Reforged by .build.info and Data",
       [](const std::string &f) {
         gvn_test::MakeDirs(f + "/Data");
         gvn_test::WriteFile(f + "/.build.info", "Branch!STRING:0|Version!STRING:0\nus|1.32.10.18067\n");
       },
       false, false, false, true, false, "1.32.10.18067", "",
       "Warcraft III: Reforged files (1.32.10), not the classic game files"},
      {"a folder named War3.mpq is no archive", [](const std::string &f) { gvn_test::MakeDirs(f + "/War3.mpq"); },
       false, false, false, false, false, "", "", "No Warcraft III game files (War3.mpq) here"},
  };
  for (const ProbeCase &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir.path());
    wc3data_install_t record;
    EXPECT_EQ(WC3Data_Probe(dir.path().c_str(), &record), c.ok);
    EXPECT_EQ(record.path, dir.path());
    EXPECT_EQ(record.ok, c.ok);
    EXPECT_EQ(record.tft, c.tft);
    EXPECT_EQ(record.local, c.local);
    EXPECT_EQ(record.reforged, c.reforged);
    EXPECT_EQ(record.patch, c.patch);
    EXPECT_STREQ(record.version, c.version);
    EXPECT_STREQ(record.note, c.note);
    char description[160];
    WC3Data_Describe(&record, description, sizeof(description));
    EXPECT_STREQ(description, c.description);
  }
}

TEST(Wc3Probe, EmptyMissingAndOverlongPathsAreRefused) {
  wc3data_install_t record;
  EXPECT_FALSE(WC3Data_Probe(nullptr, &record));
  EXPECT_FALSE(WC3Data_Probe("", &record));
  EXPECT_FALSE(WC3Data_Probe("/nonexistent/folder", &record));
  EXPECT_STREQ(record.note, "");
  // A path longer than the record holds is not cut into another folder.
  std::string long_path = "/" + std::string(300, 'a');
  EXPECT_FALSE(WC3Data_Probe(long_path.c_str(), &record));
  EXPECT_STREQ(record.path, "");
}

TEST(Wc3Probe, DescriptionsShowTheVersionUpToItsThirdDot) {
  struct {
    const char *version;
    const char *expected;
  } cases[] = {
      {"1.26.0.6401", "Reign of Chaos (1.26.0)"},
      {"1.26.0", "Reign of Chaos (1.26.0)"},
      {"1.27", "Reign of Chaos (1.27)"},
      {"1.27 or older", "Reign of Chaos (1.27 or older)"},
      {"", "Reign of Chaos"},
  };
  for (const auto &c : cases) {
    wc3data_install_t record{};
    record.ok = 1;
    snprintf(record.version, sizeof(record.version), "%s", c.version);
    char text[80];
    WC3Data_Describe(&record, text, sizeof(text));
    EXPECT_STREQ(text, c.expected) << c.version;
  }
  // A buffer too small keeps whole characters only.
  wc3data_install_t reforged{};
  reforged.reforged = 1;
  char small[12];
  WC3Data_Describe(&reforged, small, sizeof(small));
  EXPECT_STREQ(small, "Warcraft II");
}

TEST(Wc3Probe, BuildInfoVersionReading) {
  struct {
    const char *name;
    std::string text;
    const char *version;  // null: none
  } cases[] = {
      {"no Version field", "Branch!STRING:0|Active!DEC:1\neu|1\n", nullptr},
      {"no rows", "Version!STRING:0\n", nullptr},
      {"rows too short for the column", "A|B|Version!STRING:0\nx|y\nx\n", nullptr},
      {"first non-empty wins", "Version!STRING:0|X\n|a\n\n2.0|b\n3.0|c\n", "2.0"},
      {"CR line ends", "X|Version!STRING:0\rz|1.5\r", "1.5"},
      {"value up to the bar", "Version!STRING:0|Y\n1.2.3|more\n", "1.2.3"},
      {"cut to 31 characters", "Version!STRING:0\n" + std::string(40, '7') + "\n", "7777777777777777777777777777777"},
      {"cut between characters", "Version!STRING:0\n" + std::string(30, 'v') + "\xc3\xa9xyz\n",
       "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"},
      {"a NUL ends the line", std::string("Version!STRING:0\n") + std::string(1, '\0') + "\n1.9\n", "1.9"},
  };
  for (const auto &c : cases) {
    char out[32];
    bool found = WC3Data_BuildInfoVersion(c.text.data(), c.text.size(), out, sizeof(out));
    EXPECT_EQ(found, c.version != nullptr) << c.name;
    EXPECT_STREQ(out, c.version ? c.version : "") << c.name;
  }
}

TEST(Wc3Probe, ArchivePathsIgnoreLetterCase) {
  TempDir dir;
  la_test::MakeMpq(dir / "WAR3PATCH.MPQ");
  gvn_test::MakeDirs(dir / "war3.mpq");  // a folder, not the archive
  char path[256];
  EXPECT_TRUE(WC3Data_ArchivePath(dir.path().c_str(), "War3Patch.mpq", path, sizeof(path)));
  EXPECT_EQ(std::string(path), dir / "WAR3PATCH.MPQ");
  EXPECT_FALSE(WC3Data_ArchivePath(dir.path().c_str(), "War3.mpq", path, sizeof(path)));
  EXPECT_FALSE(WC3Data_ArchivePath(nullptr, "War3.mpq", path, sizeof(path)));
  EXPECT_FALSE(WC3Data_ArchivePath(dir.path().c_str(), nullptr, path, sizeof(path)));
  char tiny[8];
  EXPECT_FALSE(WC3Data_ArchivePath(dir.path().c_str(), "War3Patch.mpq", tiny, sizeof(tiny)));
}

}  // namespace
