// The updater in process, releases read from a feed folder: the check and
// its states, the install worker, the commands and the status snapshot. The
// workers run on the test's thread, so nothing waits on a clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/core/cmd.h"
#include "common/core/cvar.h"
#include "launcher/page/la_local.h"
#include "launcher/update/upd_local.h"
#include "launcher/update/upd_test_kit.h"
#include "support/core_init.h"
#include "support/test_support.h"

namespace {

class UpdateFlow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gvn_test::InitCore();
    Cvar_Set("cl_update_check", "0");  // no automatic check behind the tests' backs
    CL_UpdateInit();
  }
  void SetUp() override {
    feed_ = dir_ / "feed";
    root_ = dir_ / "root";
    gvn_test::MakeDirs(feed_);
    upd_test::Write(root_ + "/bin/veldmark", "old program");
    gvn_test::MakeDirs(root_ + "/.gvn-update");
    upd_test::Write(dir_ / "key.pub", key_.PublicHex());
    snprintf(upd_key_file, sizeof(upd_key_file), "%s", (dir_ / "key.pub").c_str());
    SDL_LockMutex(upd.lock);
    upd.state = UPDATE_NONE;
    upd.percent = 0;
    upd.newer = upd.release_read = upd.news_flag = 0;
    upd.release = {};
    upd.error[0] = upd.skip_reason[0] = 0;
    snprintf(upd.feed_folder, sizeof(upd.feed_folder), "%s", feed_.c_str());
    snprintf(upd.install_root, sizeof(upd.install_root), "%s", root_.c_str());
    upd.cannot_install[0] = 0;
    upd.version_ok = 1;
    upd.no_key = 0;
    upd.check_error[0] = 0;
    SDL_UnlockMutex(upd.lock);
  }
  void TearDown() override { upd_key_file[0] = 0; }

  // Publishes a release in the feed folder: its archive and update.json.
  update_release_t Publish(const std::string &version, const upd_test::Key *signer, const std::string &marker = "new") {
    std::string name = "gorvane-" + version + "-linux-x86_64.tar.gz";
    std::string bytes = upd_test::Gzip(upd_test::Tar(upd_test::ReleaseFiles(marker)));
    upd_test::Write(feed_ + "/" + name, bytes);
    update_release_t r = upd_test::Record(version, name, bytes, signer);
    upd_test::Write(feed_ + "/update.json", upd_test::Feed(r));
    return r;
  }
  std::string Check(bool manual) {
    static int flag = 1;
    testing::internal::CaptureStderr();
    SDL_AtomicSet(&upd.busy, 1);
    CL_UpdateCheckThread(manual ? &flag : nullptr);
    EXPECT_EQ(SDL_AtomicGet(&upd.busy), 0);
    return testing::internal::GetCapturedStderr();
  }
  std::string Install() {
    testing::internal::CaptureStderr();
    SDL_AtomicSet(&upd.busy, 1);
    SDL_LockMutex(upd.lock);
    upd.state = UPDATE_DOWNLOADING;
    SDL_UnlockMutex(upd.lock);
    CL_UpdateInstallThread(nullptr);
    EXPECT_EQ(SDL_AtomicGet(&upd.busy), 0);
    return testing::internal::GetCapturedStderr();
  }
  update_status_t Status() {
    update_status_t s;
    CL_UpdateStatus(&s);
    return s;
  }
  std::string Command(const char *line) {
    testing::internal::CaptureStderr();
    Cmd_ExecuteString(line);
    return testing::internal::GetCapturedStderr();
  }

  gvn_test::TempDir dir_;
  upd_test::Key key_;
  std::string feed_, root_;
};

TEST_F(UpdateFlow, ANewerSignedReleaseIsOffered) {
  Publish("0.4.0", &key_);
  EXPECT_EQ(Check(false), "update: v0.4.0 is out, this is 0.3.0\n");
  update_status_t s = Status();
  EXPECT_EQ(s.state, UPDATE_AVAILABLE);
  EXPECT_STREQ(s.tag, "v0.4.0");
  EXPECT_TRUE(s.release_read);
  EXPECT_TRUE(s.can_install);
  EXPECT_TRUE(s.install_offered);
  EXPECT_FALSE(s.protocol_differs);
  EXPECT_STREQ(s.running, "0.3.0");
  update_news_t news;
  ASSERT_TRUE(CL_UpdateNews(&news));
  EXPECT_STREQ(news.title, "Gorvane 0.4.0");
  EXPECT_EQ(news.count, 2u);
}

TEST_F(UpdateFlow, NoNewerReleaseAndDevBuilds) {
  Publish("0.3.0", &key_);
  EXPECT_EQ(Check(true), "update: 0.3.0 is the newest release\n");
  EXPECT_EQ(Status().state, UPDATE_NONE);
  EXPECT_TRUE(Status().release_read);
  EXPECT_STREQ(Status().tag, "");
  SDL_LockMutex(upd.lock);
  upd.version_ok = 0;
  SDL_UnlockMutex(upd.lock);
  Publish("9.0.0", &key_);
  EXPECT_EQ(Check(true), "update: v9.0.0 is the newest release, this is a dev build\n");
  EXPECT_EQ(Status().state, UPDATE_NONE);
  // A dev build checks only with a feed folder.
  SDL_LockMutex(upd.lock);
  upd.feed_folder[0] = 0;
  SDL_UnlockMutex(upd.lock);
  EXPECT_STREQ(CL_UpdateSkipReason(true), "a dev build");
}

// Only a release that would be installed needs a signature: an older or
// equal one, signed or not, leaves the running version the newest.
TEST_F(UpdateFlow, ReleasesNoNewerAreTheNewestSignedOrNot) {
  upd_test::Key stranger;
  struct Case {
    const char *version;
    const upd_test::Key *signer;
  };
  const Case cases[] = {{"0.3.0", nullptr}, {"0.2.0", nullptr}, {"0.3.0", &stranger}, {"0.1.9", &key_}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    SDL_LockMutex(upd.lock);
    upd.release_read = 0;
    SDL_UnlockMutex(upd.lock);
    Publish(c.version, c.signer);
    EXPECT_EQ(Check(true), "update: 0.3.0 is the newest release\n");
    update_status_t s = Status();
    EXPECT_EQ(s.state, UPDATE_NONE);
    EXPECT_TRUE(s.release_read);
    EXPECT_STREQ(s.check_error, "");
    launcher_update_view_t view;
    CL_LauncherUpdateView(&s, &view);
    EXPECT_STREQ(view.text, "Gorvane 0.3.0 is the newest release.");
  }
}

// A newer release stays known through checks that read nothing, and each
// such check says it failed; a feed that reads and names none ends it.
TEST_F(UpdateFlow, AFailedCheckKeepsTheNewerRelease) {
  Publish("0.4.0", &key_);
  Check(false);
  ASSERT_EQ(Status().state, UPDATE_AVAILABLE);
  std::string feed = upd_test::Read(feed_ + "/update.json");
  const char *spoils[] = {nullptr, "{broken", "{\"version\": \"0.5.0\", \"tag\": \"v0.5.0\"}"};
  for (const char *spoil : spoils) {
    SCOPED_TRACE(spoil ? spoil : "no update.json");
    if (spoil)
      upd_test::Write(feed_ + "/update.json", spoil);
    else
      unlink((feed_ + "/update.json").c_str());
    EXPECT_NE(Check(true).find("update: no answer from the release ("), std::string::npos);
    update_status_t s = Status();
    EXPECT_EQ(s.state, UPDATE_AVAILABLE);
    EXPECT_STREQ(s.tag, "v0.4.0");
    EXPECT_TRUE(s.install_offered);
    EXPECT_STRNE(s.check_error, "");
    launcher_update_view_t view;
    CL_LauncherUpdateView(&s, &view);
    EXPECT_STREQ(view.text, "Gorvane v0.4.0 is out. The last check failed.");
    EXPECT_STREQ(view.label, "Update");
  }
  upd_test::Write(feed_ + "/update.json", feed);
  EXPECT_EQ(Check(true), "update: v0.4.0 is out, this is 0.3.0\n");
  EXPECT_STREQ(Status().check_error, "");
  Publish("0.3.0", &key_);
  EXPECT_EQ(Check(true), "update: 0.3.0 is the newest release\n");
  update_status_t s = Status();
  EXPECT_EQ(s.state, UPDATE_NONE);
  EXPECT_FALSE(s.install_offered);
  EXPECT_STREQ(s.tag, "");
}

// A copy without a key it can check releases with has updates off.
TEST_F(UpdateFlow, WithoutAUsableKeyUpdatesAreOff) {
  struct Case {
    const char *what, *key;
    std::string reason;
  };
  std::string path = dir_ / "key.pub";
  const Case cases[] = {
      {"no key file", nullptr, "this copy has no release key"},
      {"not a key", "not a key", "the release key in " + path + " cannot be read"},
      // 64 hexadecimal digits, but no point of the curve: nothing verifies with it.
      {"not a point", "0200000000000000000000000000000000000000000000000000000000000000",
       "the release key in " + path + " cannot be used"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    unlink(path.c_str());
    if (c.key) upd_test::Write(path, c.key);
    uint8_t key[32];
    char error[160] = "";
    EXPECT_FALSE(UPD_ReleaseKey(key, error, sizeof(error)));
    EXPECT_EQ(error, c.reason);
  }
  SDL_LockMutex(upd.lock);
  upd.no_key = 1;
  SDL_UnlockMutex(upd.lock);
  EXPECT_STREQ(CL_UpdateSkipReason(true), "a copy without a release key");
  EXPECT_EQ(Command("update_check"), "update: no update check in a copy without a release key\n");
  CL_UpdateCheckInstall();
  EXPECT_EQ(Command("update_status"),
            "update: none, this 0.3.0, release -, 0%, cannot install: it has no release key, so updates are off\n");
  EXPECT_TRUE(Status().updates_off);
}

TEST_F(UpdateFlow, UnsignedAndWronglySignedReleasesAreRefused) {
  upd_test::Key stranger;
  struct Case {
    const char *what;
    const upd_test::Key *signer;
    const char *line;
  };
  const Case cases[] = {
      {"unsigned", nullptr, "update: refused the newest release: release v0.4.0 is not signed, so it is not installed\n"},
      {"another key", &stranger,
       "update: refused the newest release: release v0.4.0 is not signed with this program's release key, so it is "
       "not installed\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Publish("0.4.0", c.signer);
    EXPECT_EQ(Check(true), c.line);
    update_status_t s = Status();
    EXPECT_EQ(s.state, UPDATE_NONE);
    EXPECT_FALSE(s.install_offered);
    EXPECT_FALSE(s.release_read);
    EXPECT_EQ(Command("update_install"), "update: no newer release known (update_check looks)\n");
  }
  // A genuine signature over a changed digest does not verify either.
  update_release_t r = Publish("0.4.0", &key_);
  r.sha256[0] ^= 1;
  upd_test::Write(feed_ + "/update.json", upd_test::Feed(r));
  EXPECT_NE(Check(true).find("refused the newest release"), std::string::npos);
}

TEST_F(UpdateFlow, InstallsFromTheFeedFolder) {
  Publish("0.4.0", &key_);
  Check(false);
  EXPECT_EQ(Install(),
            "update: downloading gorvane-0.4.0-linux-x86_64.tar.gz\n"
            "update: v0.4.0 is ready, it starts with the next start\n");
  update_status_t s = Status();
  EXPECT_EQ(s.state, UPDATE_READY);
  EXPECT_EQ(s.percent, 100u);
  EXPECT_STREQ(s.error, "");
  std::string folder = root_ + "/.gvn-update";
  EXPECT_EQ(upd_test::Read(folder + "/ready"), "0.4.0\n");
  EXPECT_TRUE(gvn_test::Exists(folder + "/staged/bin/veldmark"));
  EXPECT_FALSE(gvn_test::Exists(folder + "/gorvane-0.4.0-linux-x86_64.tar.gz.part"));
  EXPECT_EQ(upd_test::Read(root_ + "/bin/veldmark"), "old program");
}

// The status keeps a staged release through later checks, failed or not.
TEST_F(UpdateFlow, AReadyUpdateKeepsItsStateAndTag) {
  Publish("0.4.0", &key_);
  Check(false);
  Install();
  ASSERT_EQ(Status().state, UPDATE_READY);
  unlink((feed_ + "/update.json").c_str());
  EXPECT_NE(Check(true).find("update: no answer from the release (no update.json in"), std::string::npos);
  EXPECT_EQ(Status().state, UPDATE_READY);
  EXPECT_STREQ(Status().tag, "v0.4.0");
  upd_test::Write(feed_ + "/update.json", "{broken");
  Check(true);
  EXPECT_EQ(Status().state, UPDATE_READY);
  Publish("0.5.0", &key_);
  EXPECT_EQ(Check(true), "update: v0.5.0 is out, this is 0.3.0\n");
  EXPECT_EQ(Status().state, UPDATE_READY);
  EXPECT_STREQ(Status().tag, "v0.4.0");
  Publish("0.3.0", &key_);
  Check(true);
  EXPECT_EQ(Status().state, UPDATE_READY);
  EXPECT_STREQ(Status().tag, "v0.4.0");
}

// A staged release that another start of the program took: installed when
// the program's file is no longer the one running here, else removed (the
// release is offered again). While it is still staged nothing changes.
TEST_F(UpdateFlow, AReadyReleaseIsReadAgainFromTheDisk) {
  char self[256] = "";
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  for (bool replaced : {true, false}) {
    SCOPED_TRACE(replaced ? "installed" : "removed");
    Publish("0.4.0", &key_);
    Check(false);
    Install();
    ASSERT_EQ(Status().state, UPDATE_READY);
    CL_UpdateRecheck();
    EXPECT_EQ(Status().state, UPDATE_READY);
    std::filesystem::remove_all(root_ + "/.gvn-update");
    // Not replaced: the program's file is the one running this test.
    unlink((root_ + "/bin/veldmark").c_str());
    if (replaced)
      upd_test::Write(root_ + "/bin/veldmark", "the new program");
    else
      ASSERT_EQ(symlink(self, (root_ + "/bin/veldmark").c_str()), 0);
    testing::internal::CaptureStderr();
    CL_UpdateRecheck();
    std::string log = testing::internal::GetCapturedStderr();
    update_status_t s = Status();
    EXPECT_EQ(s.state, replaced ? UPDATE_INSTALLED : UPDATE_AVAILABLE);
    EXPECT_EQ(log, replaced ? "update: v0.4.0 was installed by another start of the game\n"
                            : "update: the downloaded v0.4.0 was removed by another start of the game\n");
    // A later check keeps an installed release as it is.
    Check(true);
    EXPECT_EQ(Status().state, replaced ? UPDATE_INSTALLED : UPDATE_AVAILABLE);
    unlink((root_ + "/bin/veldmark").c_str());
    upd_test::Write(root_ + "/bin/veldmark", "old program");
    gvn_test::MakeDirs(root_ + "/.gvn-update");
  }
}

TEST_F(UpdateFlow, FailedInstallsLeaveNothingBehind) {
  struct Case {
    const char *what;
    void (*spoil)(const std::string &path);
    const char *error;  // a part of the reason kept
  };
  const Case cases[] = {
      {"one byte short",
       [](const std::string &path) {
         std::string bytes = upd_test::Read(path);
         upd_test::Write(path, bytes.substr(0, bytes.size() - 1));
       },
       " bytes, the release says "},
      {"one byte long", [](const std::string &path) { upd_test::Write(path, upd_test::Read(path) + "x"); },
       " bytes, the release says "},
      {"far longer", [](const std::string &path) { upd_test::Write(path, upd_test::Read(path) + std::string(200000, 'x')); },
       " bytes, the release says "},
      {"same size, other bytes",
       [](const std::string &path) {
         std::string bytes = upd_test::Read(path);
         bytes[bytes.size() / 2] ^= 1;
         upd_test::Write(path, bytes);
       },
       "gorvane-0.4.0-linux-x86_64.tar.gz does not match the release's SHA-256"},
      {"missing", [](const std::string &path) { unlink(path.c_str()); }, "no gorvane-0.4.0-linux-x86_64.tar.gz"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    update_release_t r = Publish("0.4.0", &key_);
    Check(false);
    c.spoil(feed_ + "/" + r.name);
    std::string log = Install();
    update_status_t s = Status();
    EXPECT_EQ(s.state, UPDATE_FAILED);
    EXPECT_NE(std::string(s.error).find(c.error), std::string::npos) << s.error;
    EXPECT_NE(log.find("update: v0.4.0 failed: "), std::string::npos);
    std::string folder = root_ + "/.gvn-update";
    EXPECT_FALSE(gvn_test::Exists(folder + "/" + r.name + ".part"));
    EXPECT_FALSE(gvn_test::Exists(folder + "/" + r.name));
    EXPECT_FALSE(gvn_test::Exists(folder + "/staged"));
    EXPECT_FALSE(gvn_test::Exists(folder + "/ready"));
    // A failed state is kept by later checks until an install succeeds.
    Check(true);
    EXPECT_EQ(Status().state, UPDATE_FAILED);
    EXPECT_TRUE(Status().install_offered);
  }
}

// Kills at every step of an install, from the part file to "ready", each
// followed by four starts: the first start applies a release staged whole
// and clears anything less (the archive too, which a kill while unpacking
// left for good), and from the second on the updater's folder holds its
// lock and nothing else. The installation is all old or all new.
TEST_F(UpdateFlow, KillsAtEveryStepOfAnInstallLeaveNothingAfterTheNextStart) {
  update_release_t r = Publish("0.4.0", &key_);
  Check(false);
  const std::string folder = root_ + "/.gvn-update", archive = r.name;
  int outcomes[2] = {0, 0}, unpacking_kills = 0;
  for (int step = 1;; step++) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    std::filesystem::remove_all(root_);
    upd_test::Write(root_ + "/bin/veldmark", "old program");
    gvn_test::MakeDirs(folder);
    bool ended = upd_test::RunKilledAt(step, [&] { Install(); });
    std::vector<std::string> left = upd_test::Entries(folder);
    // Killed while unpacking: the archive, the lock and a staging begun.
    if (left == std::vector<std::string>{archive, "lock", "staged/"}) unpacking_kills++;
    std::string running = "0.3.0";
    for (int start = 1; start <= 4; start++) {
      SCOPED_TRACE("start " + std::to_string(start));
      int lock = upd_lock(root_.c_str());
      ASSERT_GE(lock, 0);
      upd_start_t result;
      UPD_StartFolder(root_.c_str(), running.c_str(), &result);
      upd_unlock(lock);
      EXPECT_EQ(result.recovered, RECOVER_NONE);
      EXPECT_NE(result.applied, APPLY_FAILED) << result.error;
      if (result.applied == APPLY_INSTALLED) running = "0.4.0";  // the new program starts
      std::vector<std::string> expected = {"lock"};
      if (start == 1 && result.applied == APPLY_INSTALLED) expected = {"lock", "old/"};
      EXPECT_EQ(upd_test::Entries(folder), expected);
    }
    bool all_new = upd_test::Read(root_ + "/lib/libgame.so") == "new game module new";
    EXPECT_TRUE(all_new || (upd_test::Read(root_ + "/bin/veldmark") == "old program" &&
                            upd_test::Entries(root_) == std::vector<std::string>{".gvn-update/", "bin/"}));
    EXPECT_EQ(all_new, ended);
    outcomes[all_new]++;
    if (ended) break;
  }
  EXPECT_GT(outcomes[0], 3);
  EXPECT_GT(unpacking_kills, 0);
}

TEST_F(UpdateFlow, InstallWaitsForTheOtherCopy) {
  Publish("0.4.0", &key_);
  Check(false);
  int held = upd_lock(root_.c_str());
  ASSERT_GE(held, 0);
  Install();
  EXPECT_EQ(Status().state, UPDATE_FAILED);
  EXPECT_STREQ(Status().error, "another copy of the game is installing an update");
  upd_unlock(held);
  Install();
  EXPECT_EQ(Status().state, UPDATE_READY);
}

TEST_F(UpdateFlow, ArchivesWithUnusableNamesAreNotFetched) {
  update_release_t r = upd_test::Record("0.4.0", "ready", "bytes", &key_);
  upd_test::Write(feed_ + "/ready", "bytes");
  upd_test::Write(feed_ + "/update.json", upd_test::Feed(r));
  Check(false);
  Install();
  EXPECT_STREQ(Status().error, "ready is neither .tar.gz nor .zip");
  EXPECT_FALSE(gvn_test::Exists(root_ + "/.gvn-update/ready"));
}

TEST_F(UpdateFlow, CommandsAndStatusLine) {
  EXPECT_EQ(Command("update_status"), "update: none, this 0.3.0, release -, 0%\n");
  EXPECT_EQ(Command("update_install"), "update: no newer release known (update_check looks)\n");
  Publish("0.4.0", &key_);
  Check(false);
  SDL_LockMutex(upd.lock);
  snprintf(upd.cannot_install, sizeof(upd.cannot_install), "Flatpak updates it");
  SDL_UnlockMutex(upd.lock);
  EXPECT_EQ(Command("update_install"), "update: this copy cannot update itself: Flatpak updates it\n");
  EXPECT_EQ(Command("update_status"),
            "update: available, this 0.3.0, release v0.4.0, 0%, cannot install: Flatpak updates it\n");
  SDL_LockMutex(upd.lock);
  upd.cannot_install[0] = 0;
  upd.state = UPDATE_FAILED;
  snprintf(upd.error, sizeof(upd.error), "the server answered 404");
  SDL_UnlockMutex(upd.lock);
  EXPECT_EQ(Command("update_status"), "update: failed, this 0.3.0, release v0.4.0, 0%, the server answered 404\n");
  SDL_AtomicSet(&upd.busy, 1);
  EXPECT_EQ(Command("update_install"), "update: busy\n");
  EXPECT_EQ(Command("update_check"), "update: busy\n");
  EXPECT_TRUE(Status().checking);
  SDL_AtomicSet(&upd.busy, 0);
  // With no worker running the shutdown returns at once.
  CL_UpdateShutdown();
  SDL_AtomicSet(&upd.cancel, 0);
}

// The commands start real workers, one at a time.
TEST_F(UpdateFlow, CommandsStartWorkerThreads) {
  auto wait_idle = [] {
    for (int i = 0; i < 5000 && SDL_AtomicGet(&upd.busy); i++) SDL_Delay(1);
    return SDL_AtomicGet(&upd.busy) == 0;
  };
  Publish("0.4.0", &key_);
  Command("update_check");
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(Status().state, UPDATE_AVAILABLE);
  Command("update_install");
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(Status().state, UPDATE_READY);
  EXPECT_TRUE(gvn_test::Exists(root_ + "/.gvn-update/ready"));
}

TEST_F(UpdateFlow, AnAppImageIsReplacedWhole) {
  std::string image = dir_ / "Gorvane.AppImage", part = image + ".part";
  upd_test::Write(image, "old image");
  upd_test::Write(part, "new image");
  char error[160] = "";
  ASSERT_TRUE(UPD_ReplaceFile(part.c_str(), image.c_str(), error, sizeof(error))) << error;
  EXPECT_EQ(upd_test::Read(image), "new image");
  EXPECT_EQ(upd_test::Mode(image), 0755u);
  EXPECT_FALSE(gvn_test::Exists(part));
  EXPECT_FALSE(UPD_ReplaceFile(part.c_str(), image.c_str(), error, sizeof(error)));
  EXPECT_EQ(std::string(error).rfind("cannot make " + part + " executable: ", 0), 0u) << error;
}

TEST_F(UpdateFlow, SkipReasons) {
  EXPECT_STREQ(CL_UpdateSkipReason(false), "cl_update_check is 0");
  EXPECT_EQ(CL_UpdateSkipReason(true), nullptr);
  Cvar_Set("dedicated", "1");
  EXPECT_STREQ(CL_UpdateSkipReason(true), "a dedicated server");
  Cvar_Set("dedicated", "0");
  Cvar_Set("cl_update_check", "1");
  EXPECT_EQ(CL_UpdateSkipReason(false), nullptr);  // a feed folder checks even in a scripted run
  Cvar_Set("com_frame_limit", "5");
  EXPECT_EQ(CL_UpdateSkipReason(false), nullptr);
  SDL_LockMutex(upd.lock);
  upd.feed_folder[0] = 0;
  SDL_UnlockMutex(upd.lock);
  if (HTTP_Available()) {
    EXPECT_STREQ(CL_UpdateSkipReason(false), "a scripted run");
  }
  Cvar_Set("com_frame_limit", "0");
  Cvar_Set("cl_update_check", "0");
}

}  // namespace
