// Play and Editor start this same program again: the test program itself
// is started, and when it finds itself started so, it writes down what it
// was given (arguments and the descriptors it holds) and ends at once.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/core/com.h"
#include "common/core/cvar.h"
#include "launcher/la_test_kit.h"
#include "launcher/launcher.h"
#include "launcher/page/la_local.h"
#include "launcher/page/la_theme.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> OwnArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// Runs before the tests: started as the launcher starts the game, this
// program is the recorder.
const int recorder = [] {
  const char *record = getenv("GVN_LAUNCHER_RECORD");
  if (!record) return 0;
  std::vector<std::string> args = OwnArguments();
  if (args.size() < 2 || (args[1] != "-play" && args[1] != "-editor")) return 0;
  std::string line;
  for (size_t i = 1; i < args.size(); i++) line += (i > 1 ? "|" : "") + args[i];
  line += " fds:";
  if (DIR *fds = opendir("/proc/self/fd")) {
    while (dirent *entry = readdir(fds)) {
      int fd = atoi(entry->d_name);
      if (entry->d_name[0] != '.' && fd > 2 && fd != dirfd(fds)) line += " " + std::to_string(fd);
    }
    closedir(fds);
  }
  int out = open(record, O_WRONLY | O_APPEND | O_CREAT, 0600);
  line += "\n";
  if (out >= 0 && write(out, line.data(), line.size()) < 0) _exit(2);
  _exit(0);
}();

std::vector<std::string> Lines(const std::string &path) {
  std::string text;
  gvn_test::ReadFile(path, &text);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Waits for the started copies to write their lines and collects them.
std::vector<std::string> WaitForLines(const std::string &path, size_t count) {
  for (int i = 0; i < 400 && Lines(path).size() < count; i++) usleep(10000);
  for (int i = 0; i < 100; i++) {
    CL_ReapProcesses();
    if (waitpid(-1, nullptr, WNOHANG) < 0) break;
    usleep(10000);
  }
  return Lines(path);
}

class LauncherStart : public ::testing::Test {
 protected:
  void SetUp() override {
    la_test::InitCore();
    record_ = dir_ / "record.txt";
    setenv("GVN_LAUNCHER_RECORD", record_.c_str(), 1);
    Cvar_Set("config", (dir_ / "config.cfg").c_str());
    ln = launcher_state_t{};
    ln.install.ok = 1;
    ln.install.tft = 1;
    ln.edition = 1;
    snprintf(ln.install.path, sizeof(ln.install.path), "%s", (dir_ / "Warcraft III").c_str());
  }
  void TearDown() override {
    unsetenv("GVN_LAUNCHER_RECORD");
    CL_LauncherSetClock(0, false);
    Cvar_Set("config", "");
    ln = launcher_state_t{};
  }
  gvn_test::TempDir dir_;
  std::string record_;
};

TEST_F(LauncherStart, TwoStartsWithinTheWaitStartOneCopy) {
  // A descriptor this process holds open stays out of the child.
  int held = open("/dev/null", O_RDONLY);
  ASSERT_GT(held, 2);
  CL_LauncherSetClock(10000, true);
  CL_LauncherStart(false);
  EXPECT_EQ(ln.start_time, 10001u);
  EXPECT_TRUE(CL_LauncherStarting());
  CL_LauncherSetClock(11000, true);
  CL_LauncherStart(false);  // a second Play a second later
  std::string expected = "-play|-data|" + std::string(ln.install.path) + "|-tft fds:";
  EXPECT_EQ(WaitForLines(record_, 1), std::vector<std::string>{expected});
  close(held);
  // The data folder went into the configuration before the start.
  EXPECT_STREQ(Cvar_String("data", ""), ln.install.path);
  std::string config;
  ASSERT_TRUE(gvn_test::ReadFile(dir_ / "config.cfg", &config));
  EXPECT_NE(config.find(ln.install.path), std::string::npos);

  // 1.5 s after the first start another one goes; the editor's reads
  // -editor, and Reign of Chaos -roc.
  CL_LauncherSetClock(11501, true);
  ln.edition = 0;
  CL_LauncherStart(true);
  EXPECT_TRUE(ln.started_editor);
  std::vector<std::string> lines = WaitForLines(record_, 2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "-editor|-data|" + std::string(ln.install.path) + "|-roc fds:");
  // "Starting..." lasts 8 s.
  CL_LauncherSetClock(11501 + 7999, true);
  EXPECT_TRUE(CL_LauncherStarting());
  CL_LauncherSetClock(11501 + 8001, true);
  EXPECT_FALSE(CL_LauncherStarting());
}

TEST_F(LauncherStart, ItIsThisProgramWhateverItsFirstArgumentSays) {
  // A program beside this one, named by the first argument: the old way of
  // finding "this program" would start it.
  std::string other = std::string(GVN_BUILD_DIR) + "/la-other-program-" + std::to_string(getpid());
  ASSERT_TRUE(gvn_test::WriteFile(other, "#!/bin/sh\necho WRONG >> \"$GVN_LAUNCHER_RECORD\"\n"));
  chmod(other.c_str(), 0755);
  char *argv[] = {other.data(), nullptr};
  COM_InitArgv(1, argv);
  const char *args[] = {"-play", "-data", "/x", "-roc"};
  EXPECT_TRUE(CL_StartSelf(args, 4));
  std::vector<std::string> lines = WaitForLines(record_, 1);
  unlink(other.c_str());
  char program[] = "veldmark";
  char *own[] = {program, nullptr};
  COM_InitArgv(1, own);
  EXPECT_EQ(lines, std::vector<std::string>{"-play|-data|/x|-roc fds:"});
}

TEST_F(LauncherStart, ArgumentsAreNeverSplitOrRunByAShell) {
  std::string marker = dir_ / "ran";
  std::string folder = "/tmp/a b;touch " + marker + " $(touch " + marker + ")";
  snprintf(ln.install.path, sizeof(ln.install.path), "%s", folder.c_str());
  CL_LauncherSetClock(50000, true);
  CL_LauncherStart(false);
  EXPECT_EQ(WaitForLines(record_, 1), std::vector<std::string>{"-play|-data|" + folder + "|-tft fds:"});
  EXPECT_FALSE(gvn_test::Exists(marker));
}

TEST_F(LauncherStart, TooManyArgumentsAreRefused) {
  std::vector<const char *> args(33, "-x");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(CL_StartSelf(args.data(), 33));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot start this program again: too many arguments\n");
}

TEST_F(LauncherStart, NoFolderNoStart) {
  ln.install.ok = 0;
  CL_LauncherStart(false);
  EXPECT_EQ(ln.start_time, 0u);
  usleep(50000);
  EXPECT_TRUE(Lines(record_).empty());
}

}  // namespace
