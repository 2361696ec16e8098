#include "launcher/la_test_kit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "client/client.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"
#include "common/mpq/mpq.h"
#include "modules/renderer/r_record.h"
#include "support/core_init.h"
#include "support/test_support.h"

namespace la_test {

void MakeMpq(const std::string &path) {
  gvn_test::MakeDirs(std::filesystem::path(path).parent_path().string());
  mpq_archive_t *archive = nullptr;
  ASSERT_TRUE(SFileCreateArchive(path.c_str(), 0, 8, &archive)) << path;
  const char text[] = "launcher test";
  ASSERT_TRUE(SFileAddFileFromBuffer(archive, "readme.txt", text, sizeof(text) - 1));
  ASSERT_TRUE(SFileCloseArchive(archive));
}

void MakeHeaderFile(const std::string &path, uint32_t header_at, uint32_t archive_size, uint64_t file_size) {
  std::string bytes(file_size, '\0');
  const uint8_t header[16] = {'M', 'P', 'Q', 0x1a, 32, 0, 0, 0,
                              static_cast<uint8_t>(archive_size), static_cast<uint8_t>(archive_size >> 8),
                              static_cast<uint8_t>(archive_size >> 16), static_cast<uint8_t>(archive_size >> 24),
                              0, 0, 0, 0};
  if (header_at + sizeof(header) <= file_size) bytes.replace(header_at, sizeof(header), reinterpret_cast<const char *>(header), sizeof(header));
  gvn_test::MakeDirs(std::filesystem::path(path).parent_path().string());
  ASSERT_TRUE(gvn_test::WriteFile(path, bytes)) << path;
}

void MakeInstall(const std::string &folder, bool tft, const std::string &version) {
  gvn_test::MakeDirs(folder);
  for (const char *name : {"War3.mpq", "War3Local.mpq", "War3Patch.mpq"}) MakeMpq(folder + "/" + name);
  if (tft)
    for (const char *name : {"War3x.mpq", "War3xLocal.mpq"}) MakeMpq(folder + "/" + name);
  if (!version.empty())
    gvn_test::WriteFile(folder + "/.build.info", "Branch!STRING:0|Active!DEC:1|Version!STRING:0\neu|1|" + version + "\n");
}

void InitCore() {
  static bool done;
  gvn_test::InitCore();
  if (done) return;
  done = true;
  FS_Init();
}

void StartRenderer(int width, int height) {
  InitCore();
  Cvar_Set("r_window", "0");
  CL_InitRenderer();
  re.SetVideoMode(width, height);
  if (re.SetWindowState) re.SetWindowState(0);
}

std::vector<std::string> Record(const std::function<void()> &body) {
  R_RecordStart();
  body();
  R_RecordStop();
  std::vector<std::string> calls;
  for (int frame = 0; frame <= R_RecordFrameCount(); frame++)
    for (int i = 0; i < R_RecordCallCount(frame); i++) calls.push_back(R_RecordCall(frame, i, nullptr));
  return calls;
}

std::string Join(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += line + "\n";
  return text;
}

void ExpectGolden(const std::string &name, const std::string &text) {
  std::string path = std::string(GVN_SOURCE_DIR) + "/tests/launcher/" + name;
  const char *update = getenv("GVN_UPDATE_GOLDEN");
  if (update && *update == '1') {
    ASSERT_TRUE(gvn_test::WriteFile(path, text)) << path;
    return;
  }
  std::string expected;
  ASSERT_TRUE(gvn_test::ReadFile(path, &expected)) << path << " is missing: run with GVN_UPDATE_GOLDEN=1";
  EXPECT_EQ(text, expected) << "the draw log differs from " << path;
}

ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name) {
  const char *old = getenv(name);
  had_ = old != nullptr;
  if (old) old_ = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

}  // namespace la_test
