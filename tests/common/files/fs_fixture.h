// A per-user directory in a temporary folder for file-system tests, and
// helpers to lay out and compare folder trees.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/files/fs.h"
#include "common/mpq/mpq.h"
#include "support/core_init.h"
#include "support/test_support.h"

namespace fs_test {

namespace stdfs = std::filesystem;

// Every regular file and folder below root, by relative path: file
// contents, "<dir>" for folders, "<link>" for links (never followed).
inline std::map<std::string, std::string> ReadTree(const std::string &root) {
  std::map<std::string, std::string> tree;
  std::error_code error;
  if (!stdfs::exists(stdfs::symlink_status(root, error))) return tree;
  for (auto it = stdfs::recursive_directory_iterator(root, error); !error && it != stdfs::recursive_directory_iterator();
       it.increment(error)) {
    std::string relative = stdfs::relative(it->path(), root).string();
    auto status = it->symlink_status();
    if (stdfs::is_symlink(status)) {
      tree[relative] = "<link>";
    } else if (stdfs::is_directory(status)) {
      tree[relative] = "<dir>";
    } else {
      std::string text;
      gvn_test::ReadFile(it->path().string(), &text);
      tree[relative] = text;
    }
  }
  return tree;
}

inline void Write(const std::string &path, const std::string &text) {
  gvn_test::MakeDirs(stdfs::path(path).parent_path().string());
  ASSERT_TRUE(gvn_test::WriteFile(path, text)) << path;
}

// An archive made by the engine's own writer, members in the order given.
inline void MakeArchive(const std::string &path, const std::vector<std::pair<std::string, std::string>> &members) {
  gvn_test::MakeDirs(stdfs::path(path).parent_path().string());
  mpq_archive_t *archive = nullptr;
  ASSERT_TRUE(SFileCreateArchive(path.c_str(), 0, static_cast<uint32_t>(members.size() + 4), &archive)) << path;
  for (auto &[name, text] : members)
    ASSERT_TRUE(SFileAddFileFromBuffer(archive, name.c_str(), text.data(), static_cast<uint32_t>(text.size())))
        << name;
  ASSERT_TRUE(SFileCloseArchive(archive)) << path;
}

inline int Mode(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Runs body in a child process; its exit status is the result.
template <typename Body>
inline pid_t Spawn(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    int status = body();
    _exit(status);
  }
  return pid;
}

inline int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class FsHome : public ::testing::Test {
 protected:
  void SetUp() override {
    gvn_test::InitCore();
    home_ = tmp_ / "home";
    ASSERT_TRUE(FS_SetHomeDirectory(home_.c_str()));
    saves_ = home_ + "/saves";
  }
  void TearDown() override {
    FS_ResetScriptSaveScope();
    FS_Shutdown();
  }
  // The live tree of the current session, made when missing.
  std::string Live() {
    char path[256];
    EXPECT_TRUE(FS_ScriptSavePath("probe", path, sizeof(path)));
    std::string live = stdfs::path(path).parent_path().string();
    return live;
  }
  void WriteSave(const std::string &name, const std::string &text) { Write(saves_ + "/" + name + ".sav", text); }

  gvn_test::TempDir tmp_;
  std::string home_;
  std::string saves_;
};

}  // namespace fs_test
