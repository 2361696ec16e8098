// The start-up report of the game executable's version resource: the
// record found in a file, and the lines printed for each outcome.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "launcher/la_test_kit.h"
#include "launcher/wc3data/wc3data.h"
#include "support/test_support.h"

namespace {

void Put16(std::string &s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string &s, size_t at, uint32_t v) {
  Put16(s, at, static_cast<uint16_t>(v));
  Put16(s, at + 2, static_cast<uint16_t>(v >> 16));
}

// An executable-like file with a version record at `record`.
std::string Executable(size_t record, uint32_t file_ms, uint32_t file_ls, uint32_t product_ms, uint32_t product_ls,
                       uint16_t value_length = 52, uint16_t type = 0, uint32_t signature = 0xfeef04bd) {
  std::string s(record + 400, '\x90');
  Put16(s, record, 92);
  Put16(s, record + 2, value_length);
  Put16(s, record + 4, type);
  const char *key = "VS_VERSION_INFO";
  for (size_t i = 0; i < 16; i++) Put16(s, record + 6 + i * 2, i < 15 ? static_cast<uint16_t>(key[i]) : 0);
  size_t value = (record + 6 + 32 + 3) & ~size_t{3};
  Put32(s, value, signature);
  Put32(s, value + 4, 0x00010000);
  Put32(s, value + 8, file_ms);
  Put32(s, value + 12, file_ls);
  Put32(s, value + 16, product_ms);
  Put32(s, value + 20, product_ls);
  return s;
}

TEST(Wc3Report, TheVersionRecordIsFoundOnlyWhereItIsWhole) {
  uint16_t file[4], product[4];
  std::string exe = Executable(1024, 0x0001001a, 0x00001901, 0x0001001a, 0x00001902);
  ASSERT_TRUE(WC3Data_VersionResource(reinterpret_cast<const uint8_t *>(exe.data()), exe.size(), file, product));
  EXPECT_EQ(std::vector<uint16_t>(file, file + 4), (std::vector<uint16_t>{1, 26, 0, 6401}));
  EXPECT_EQ(std::vector<uint16_t>(product, product + 4), (std::vector<uint16_t>{1, 26, 0, 6402}));

  struct {
    const char *name;
    std::string data;
  } refused[] = {
      {"not on a 4-byte boundary", Executable(1026, 1, 2, 3, 4)},
      {"value too short", Executable(1024, 1, 2, 3, 4, 40)},
      {"not a binary value", Executable(1024, 1, 2, 3, 4, 52, 1)},
      {"no signature", Executable(1024, 1, 2, 3, 4, 52, 0, 0x12345678)},
      {"record past the end", Executable(1024, 1, 2, 3, 4).substr(0, 1024 + 80)},
      {"shorter than 90 bytes", std::string(60, 'x')},
  };
  for (const auto &c : refused)
    EXPECT_FALSE(WC3Data_VersionResource(reinterpret_cast<const uint8_t *>(c.data.data()), c.data.size(), file,
                                         product))
        << c.name;
}

TEST(Wc3Report, TheReportNamesTheFileAndItsVersions) {
  la_test::InitCore();
  gvn_test::TempDir dir;
  FS_AddGameDirectory(dir.path().c_str());
  struct {
    const char *name;
    std::vector<std::pair<std::string, std::string>> files;
    const char *report;
  } cases[] = {
      {"nothing to read", {}, "WC3 executable version: unavailable (Warcraft III.exe/war3.exe not found)\n"},
      {"no version record", {{"war3.exe", std::string(500, 'M')}},
       "WC3 executable version: unavailable (version resource not found)\n"},
      {"war3.exe after a file without one",
       {{"Warcraft III.exe", std::string(500, 'M')}, {"war3.exe", Executable(512, 0x00010018, 0x00041bbc, 0x00010018, 0x00041bbc)}},
       "WC3 data executable: war3.exe\nWC3 executable version: 1.24.4.7100\n"},
      {"product version apart",
       {{"Warcraft III.exe", Executable(512, 0x0001001b, 0x00000034, 0x0001001b, 0x00010000)}},
       "WC3 data executable: Warcraft III.exe\nWC3 executable version: 1.27.0.52\nWC3 product version: 1.27.1.0\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (const char *name : {"Warcraft III.exe", "war3.exe"}) unlink((dir / name).c_str());
    for (const auto &[name, data] : c.files) gvn_test::WriteFile(dir / name, data);
    Cvar_Set("wc3_report_data_version", "1");
    testing::internal::CaptureStderr();
    Game_StartupDiagnostics();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report);
  }
  Cvar_Set("wc3_report_data_version", "0");
  testing::internal::CaptureStderr();
  Game_StartupDiagnostics();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The game folders go back to what start-up set.
  FS_Shutdown();
  FS_Init();
}

}  // namespace
