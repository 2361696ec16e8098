// Staging a release and applying it over an installation: signatures checked
// again, rollback of every earlier file when one cannot be placed, and what is
// left behind in each case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "launcher/update/upd_local.h"
#include "launcher/update/upd_test_kit.h"
#include "support/test_support.h"

namespace {

class UpdateApply : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_ / "root";
    folder_ = root_ + "/.gvn-update";
    upd_test::Write(root_ + "/bin/veldmark", "old program");
    chmod((root_ + "/bin/veldmark").c_str(), 0755);
    upd_test::Write(root_ + "/lib/libgame.so", "old game");
    gvn_test::MakeDirs(folder_);
    key_file_ = dir_ / "update-key.pub";
    upd_test::Write(key_file_, key_.PublicHex() + "\n");
    snprintf(upd_key_file, sizeof(upd_key_file), "%s", key_file_.c_str());
  }
  void TearDown() override { upd_key_file[0] = 0; }

  // Writes the release archive into the updater's folder and stages it.
  std::string Stage(const std::vector<upd_test::TarEntry> &files, const std::string &version = "0.4.0",
                    const upd_test::Key *signer = nullptr) {
    std::string name = "gorvane-" + version + ".tar.gz";
    std::string bytes = upd_test::Gzip(upd_test::Tar(files));
    archive_ = folder_ + "/" + name;
    upd_test::Write(archive_, bytes);
    record_ = upd_test::Record(version, name, bytes, signer ? signer : &key_);
    char error[160] = "";
    UPD_Stage(root_.c_str(), archive_.c_str(), record_, error, sizeof(error));
    return error;
  }
  int Apply(std::string *error, const char *running = "0.3.0") {
    char text[160] = "";
    int result = UPD_ApplyStaged(root_.c_str(), running, text, sizeof(text));
    *error = text;
    return result;
  }
  std::string File(const std::string &relative) const { return upd_test::Read(root_ + "/" + relative); }

  gvn_test::TempDir dir_;
  upd_test::Key key_;
  std::string root_, folder_, key_file_, archive_;
  update_release_t record_{};
};

TEST_F(UpdateApply, StagesThenAppliesEveryFile) {
  ASSERT_EQ(Stage(upd_test::ReleaseFiles("new")), "");
  EXPECT_EQ(upd_test::Read(folder_ + "/ready"), "0.4.0\n");
  EXPECT_TRUE(gvn_test::Exists(folder_ + "/staged/bin/veldmark"));
  EXPECT_TRUE(gvn_test::Exists(archive_));  // kept to be checked again at the start
  update_release_t kept;
  ASSERT_TRUE(upd_read_record((folder_ + "/release").c_str(), &kept));
  EXPECT_EQ(memcmp(kept.signature, record_.signature, 64), 0);
  EXPECT_EQ(File("bin/veldmark"), "old program");  // staging never touches the installation

  std::string error;
  EXPECT_EQ(Apply(&error), APPLY_INSTALLED) << error;
  EXPECT_NE(File("bin/veldmark").find("new"), std::string::npos);
  EXPECT_EQ(upd_test::Mode(root_ + "/bin/veldmark"), 0755u);
  EXPECT_EQ(File("lib/libgame.so"), "new game module new");
  EXPECT_EQ(File("share/vidavazo-3/notes.txt"), "notes of new");
  EXPECT_EQ(upd_test::Read(folder_ + "/old/bin/veldmark"), "old program");
  EXPECT_EQ(upd_test::Read(folder_ + "/old/lib/libgame.so"), "old game");
  for (const char *gone : {"/ready", "/staged", "/release"}) EXPECT_FALSE(gvn_test::Exists(folder_ + gone)) << gone;
  EXPECT_FALSE(gvn_test::Exists(archive_));
  EXPECT_EQ(Apply(&error), APPLY_NONE);
}

TEST_F(UpdateApply, AStagedReleaseNoNewerIsRemoved) {
  ASSERT_EQ(Stage(upd_test::ReleaseFiles("same"), "0.3.0"), "");
  std::string error;
  EXPECT_EQ(Apply(&error), APPLY_NOT_NEWER);
  EXPECT_EQ(File("bin/veldmark"), "old program");
  EXPECT_FALSE(gvn_test::Exists(folder_ + "/staged"));
  EXPECT_FALSE(gvn_test::Exists(folder_ + "/ready"));
  EXPECT_FALSE(gvn_test::Exists(archive_));
  EXPECT_EQ(Apply(&error, "not a version"), APPLY_NONE);
}

// The third file cannot be placed (a file stands where its folder must be):
// the two before it get their old contents back and the release stays staged.
TEST_F(UpdateApply, AFailedFileRollsBackEveryEarlierOne) {
  ASSERT_EQ(Stage(upd_test::ReleaseFiles("new")), "");
  upd_test::Write(root_ + "/share/vidavazo-3", "a file in the way");
  std::string error;
  EXPECT_EQ(Apply(&error), APPLY_FAILED);
  EXPECT_EQ(error, "cannot replace share/vidavazo-3/notes.txt (is another copy of the game running?)");
  EXPECT_EQ(File("bin/veldmark"), "old program");
  EXPECT_EQ(upd_test::Mode(root_ + "/bin/veldmark"), 0755u);
  EXPECT_EQ(File("lib/libgame.so"), "old game");
  EXPECT_EQ(File("share/vidavazo-3"), "a file in the way");
  EXPECT_EQ(upd_test::Read(folder_ + "/ready"), "0.4.0\n");
  EXPECT_NE(upd_test::Read(folder_ + "/staged/bin/veldmark").find("new"), std::string::npos);
  EXPECT_EQ(upd_test::Read(folder_ + "/staged/lib/libgame.so"), "new game module new");
  // Once the obstacle is gone the next start installs it.
  unlink((root_ + "/share/vidavazo-3").c_str());
  EXPECT_EQ(Apply(&error), APPLY_INSTALLED) << error;
  EXPECT_EQ(File("lib/libgame.so"), "new game module new");
}

// What is put in place comes from the checked archive, never from files
// changed in the staging folder meanwhile.
TEST_F(UpdateApply, ChangedStagedFilesAreNotInstalled) {
  ASSERT_EQ(Stage(upd_test::ReleaseFiles("new")), "");
  upd_test::Write(folder_ + "/staged/bin/veldmark", "#!/bin/sh\necho planted\n");
  upd_test::Write(folder_ + "/staged/lib/planted.so", "planted");
  std::string error;
  EXPECT_EQ(Apply(&error), APPLY_INSTALLED) << error;
  EXPECT_EQ(File("bin/veldmark").find("planted"), std::string::npos);
  EXPECT_FALSE(gvn_test::Exists(root_ + "/lib/planted.so"));
}

TEST_F(UpdateApply, AnUnverifiableStagedReleaseIsRefusedAndRemoved) {
  struct Case {
    const char *what;
    std::function<void()> spoil;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"archive changed after staging",
       [&] {
         std::string bytes = upd_test::Read(archive_);
         bytes[bytes.size() / 2] ^= 1;
         upd_test::Write(archive_, bytes);
       },
       "gorvane-0.4.0.tar.gz does not match the release's SHA-256"},
      {"archive gone", [&] { unlink(archive_.c_str()); }, "cannot read " + folder_ + "/gorvane-0.4.0.tar.gz"},
      {"no record", [&] { unlink((folder_ + "/release").c_str()); }, "the downloaded release 0.4.0 has no signed record"},
      {"record of another version",
       [&] { upd_test::Write(folder_ + "/ready", "0.5.0\n"); },
       "the downloaded release 0.5.0 does not match its record (v0.4.0)"},
      {"another key installed",
       [&] { upd_test::Write(key_file_, upd_test::Key().PublicHex()); },
       "release v0.4.0 is not signed with this program's release key, so it is not installed"},
      {"key file unreadable", [&] { upd_test::Write(key_file_, "not a key"); },
       "the release key in " + key_file_ + " cannot be read"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    upd_test::Write(key_file_, key_.PublicHex() + "\n");
    ASSERT_EQ(Stage(upd_test::ReleaseFiles("new")), "");
    c.spoil();
    std::string error;
    EXPECT_EQ(Apply(&error), APPLY_FAILED);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(File("bin/veldmark"), "old program");
    EXPECT_FALSE(gvn_test::Exists(folder_ + "/staged"));
    EXPECT_FALSE(gvn_test::Exists(folder_ + "/ready"));
  }
}

TEST_F(UpdateApply, StagingRefusesReleasesThatCannotRun) {
  EXPECT_EQ(Stage({{"lib/libgame.so", "x"}}), "the release has no bin/veldmark");
  EXPECT_FALSE(gvn_test::Exists(folder_ + "/staged"));
  EXPECT_FALSE(gvn_test::Exists(folder_ + "/ready"));
  EXPECT_EQ(Stage({{"bin/veldmark", "#!/bin/sh\n", 0644}}), "the release's bin/veldmark is not executable");
  EXPECT_FALSE(gvn_test::Exists(folder_ + "/staged"));
  EXPECT_FALSE(gvn_test::Exists(folder_ + "/ready"));
  EXPECT_EQ(Stage({{"bin/veldmark", "", 0755}, {"../evil", "x"}}), "gorvane-0.4.0.tar.gz holds ../evil, which no release has");
  EXPECT_FALSE(gvn_test::Exists(folder_ + "/staged"));
  EXPECT_FALSE(gvn_test::Exists(root_ + "/.gvn-update/../evil"));
}

TEST_F(UpdateApply, OnlyTheProjectKeyOrTheInstalledOneIsTrusted) {
  update_release_t r = upd_test::Record("0.4.0", "g.tar.gz", "bytes", &key_);
  char error[160] = "";
  EXPECT_TRUE(UPD_VerifySignature(r, error, sizeof(error))) << error;
  update_release_t changed = r;
  changed.size++;
  EXPECT_FALSE(UPD_VerifySignature(changed, error, sizeof(error)));
  changed = r;
  snprintf(changed.tag, sizeof(changed.tag), "v0.9.0");  // an old signed file passed off as newer
  EXPECT_FALSE(UPD_VerifySignature(changed, error, sizeof(error)));
  changed = r;
  snprintf(changed.platform, sizeof(changed.platform), "linux-x86_64-appimage");
  EXPECT_FALSE(UPD_VerifySignature(changed, error, sizeof(error)));
  update_release_t unsigned_release = upd_test::Record("0.4.0", "g.tar.gz", "bytes", nullptr);
  EXPECT_FALSE(UPD_VerifySignature(unsigned_release, error, sizeof(error)));
  EXPECT_STREQ(error, "release v0.4.0 is not signed, so it is not installed");
  // Without a key nothing verifies.
  snprintf(upd_key_file, sizeof(upd_key_file), "%s", (dir_ / "no-such-key").c_str());
  EXPECT_FALSE(UPD_VerifySignature(r, error, sizeof(error)));
  EXPECT_STREQ(error, "this copy has no release key");
}

// What a start after a crash does before anything else.
int NextStart(const std::string &root) {
  char version[32], error[160];
  return UPD_Recover(root.c_str(), version, sizeof(version), error, sizeof(error));
}

// Kills at every step of an apply, and then at every step of the start
// that mends it: after a start that runs whole, the installation is all the
// old release or all the new one, never a mixture.
TEST_F(UpdateApply, KillsAtEveryStepLeaveAllOldOrAllNew) {
  int outcomes[2] = {0, 0};  // all old, all new
  for (int apply_step = 1;; apply_step++) {
    bool apply_ended = false;
    for (int mend_step = 1;; mend_step++) {
      SCOPED_TRACE("apply killed at " + std::to_string(apply_step) + ", the start after at " +
                   std::to_string(mend_step));
      std::filesystem::remove_all(root_);
      upd_test::Write(root_ + "/bin/veldmark", "old program");
      upd_test::Write(root_ + "/lib/libgame.so", "old game");
      gvn_test::MakeDirs(folder_);
      ASSERT_EQ(Stage(upd_test::ReleaseFiles("new")), "");
      apply_ended = upd_test::RunKilledAt(apply_step, [&] {
        std::string error;
        Apply(&error);
      });
      // The program is always there for the next start to run.
      EXPECT_TRUE(gvn_test::Exists(root_ + "/bin/veldmark"));
      bool mend_ended = upd_test::RunKilledAt(mend_step, [&] { NextStart(root_); });
      EXPECT_TRUE(gvn_test::Exists(root_ + "/bin/veldmark"));
      int mended = NextStart(root_);
      EXPECT_NE(mended, RECOVER_FAILED);
      EXPECT_FALSE(gvn_test::Exists(folder_ + "/journal"));
      bool all_old = File("bin/veldmark") == "old program" && File("lib/libgame.so") == "old game" &&
                     !gvn_test::Exists(root_ + "/share/vidavazo-3/notes.txt");
      bool all_new = File("bin/veldmark").find("new") != std::string::npos &&
                     File("lib/libgame.so") == "new game module new" &&
                     File("share/vidavazo-3/notes.txt") == "notes of new";
      EXPECT_TRUE(all_old || all_new) << File("bin/veldmark") << " / " << File("lib/libgame.so");
      outcomes[all_new ? 1 : 0]++;
      // An installation left all old still has its release staged: the
      // apply at that start goes through.
      if (all_old) {
        std::string error;
        EXPECT_EQ(Apply(&error), APPLY_INSTALLED) << error;
        EXPECT_EQ(File("lib/libgame.so"), "new game module new");
      }
      if (mend_ended) break;
    }
    if (apply_ended) break;
  }
  EXPECT_GT(outcomes[0], 0);
  EXPECT_GT(outcomes[1], 0);
}

// A killed staging (no "ready" yet) and a killed download leave files that
// the next start clears; a release staged whole stays.
TEST_F(UpdateApply, WhatAKilledStagingLeftIsCleared) {
  upd_test::Write(folder_ + "/staged/bin/veldmark", "half");
  upd_test::Write(folder_ + "/gorvane-0.4.0.tar.gz.part", "half a download");
  upd_test::Write(folder_ + "/ready.1234.tmp", "0.4");
  upd_test::Write(folder_ + "/update.json", "{}");
  UPD_ClearUnfinished(root_.c_str());
  for (const char *gone : {"/staged", "/gorvane-0.4.0.tar.gz.part", "/ready.1234.tmp"})
    EXPECT_FALSE(gvn_test::Exists(folder_ + gone)) << gone;
  EXPECT_TRUE(gvn_test::Exists(folder_ + "/update.json"));
  ASSERT_EQ(Stage(upd_test::ReleaseFiles("new")), "");
  UPD_ClearUnfinished(root_.c_str());
  EXPECT_TRUE(gvn_test::Exists(folder_ + "/staged/bin/veldmark"));
  EXPECT_TRUE(gvn_test::Exists(archive_));
}

TEST_F(UpdateApply, TheLockKeepsTwoCopiesApart) {
  int first = upd_lock(root_.c_str());
  ASSERT_GE(first, 0);
  char error[160] = "";
  EXPECT_LT(upd_lock(root_.c_str(), error, sizeof(error)), 0);
  EXPECT_STREQ(error, "another copy of the game is installing an update");
  EXPECT_NE(fcntl(first, F_GETFD) & FD_CLOEXEC, 0);
  upd_unlock(first);
  int again = upd_lock(root_.c_str());
  EXPECT_GE(again, 0);
  upd_unlock(again);
  // A lock that cannot be made is no other copy's: the reason says what failed.
  unlink((folder_ + "/lock").c_str());
  gvn_test::MakeDirs(folder_ + "/lock");
  EXPECT_LT(upd_lock(root_.c_str(), error, sizeof(error)), 0);
  EXPECT_EQ(std::string(error), "cannot lock " + folder_ + "/lock: Is a directory");
}

TEST_F(UpdateApply, RemovingATreeNeverFollowsLinks) {
  std::string outside = dir_ / "outside";
  upd_test::Write(outside + "/keep.txt", "keep");
  std::string tree = dir_ / "tree";
  upd_test::Write(tree + "/a/b/c.txt", "c");
  ASSERT_EQ(symlink(outside.c_str(), (tree + "/a/link").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/keep.txt").c_str(), (tree + "/file-link").c_str()), 0);
  UPD_RemoveTree(tree.c_str());
  EXPECT_FALSE(gvn_test::Exists(tree));
  EXPECT_EQ(upd_test::Read(outside + "/keep.txt"), "keep");
  UPD_RemoveTree((dir_ / "nothing-here").c_str());
}

}  // namespace

namespace {

// The project signs its releases with scripts/sign-release.sh (OpenSSL):
// what it prints verifies here, and nothing else does.
TEST(UpdateReleaseSigning, TheSigningScriptMakesFeedsThatVerify) {
  if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl";
  gvn_test::TempDir dir;
  std::string key = dir / "release-key.pem", file = dir / "gorvane-0.4.0-linux-x86_64.tar.gz";
  std::string script = std::string(GVN_SOURCE_DIR) + "/scripts/sign-release.sh";
  ASSERT_EQ(std::system(("openssl genpkey -algorithm ed25519 -out " + key + " 2>/dev/null").c_str()), 0);
  upd_test::Write(file, upd_test::Gzip(upd_test::Tar(upd_test::ReleaseFiles("signed"))));
  ASSERT_EQ(std::system(("sh " + script + " key " + key + " > " + (dir / "update-key.pub")).c_str()), 0);
  ASSERT_EQ(std::system(("sh " + script + " sign " + key + " v0.4.0 linux-x86_64 " + file + " > " +
                         (dir / "entry"))
                            .c_str()),
            0);
  std::string feed = "{\"version\": \"0.4.0\", \"tag\": \"v0.4.0\", \"protocol\": 35, \"files\": {" +
                     upd_test::Read(dir / "entry") + "}}";
  update_release_t r{};
  char error[160] = "";
  ASSERT_TRUE(UPD_ParseManifest(feed.data(), feed.size(), "linux-x86_64", &r, error, sizeof(error))) << error;
  snprintf(upd_key_file, sizeof(upd_key_file), "%s", (dir / "update-key.pub").c_str());
  EXPECT_TRUE(UPD_VerifySignature(r, error, sizeof(error))) << error;
  EXPECT_TRUE(UPD_VerifyFile(file.c_str(), r, error, sizeof(error))) << error;
  r.size++;
  EXPECT_FALSE(UPD_VerifySignature(r, error, sizeof(error)));
  upd_key_file[0] = 0;
}

}  // namespace
