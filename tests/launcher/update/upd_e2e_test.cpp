// The whole update as a player gets it: a copy of the built program in an
// install folder of its own, its releases served by a local HTTPS server
// under the release hosts' names. Checked, downloaded, verified and staged
// while it runs, applied at the next start and relaunched with the same
// arguments; tampered and unsigned releases refused; a failed apply leaves
// the old program working.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/launcher_https_lab.h"
#include "launcher/update/upd_local.h"
#include "launcher/update/upd_test_kit.h"
#include "support/program.h"
#include "support/test_support.h"

namespace {

using gvn_test::Program;

// A copy of the built program in an install folder of its own, laid out as
// a release: the program and the modules it loads in bin/, the release key
// in share/vidavazo-3/.
class InstalledCopy : public ::testing::Test {
 public:  // the cases' spoilers reach the fixture's folders
  void SetUp() override {
    root_ = dir_ / "install";
    data_ = dir_ / "data";
    home_ = dir_ / "home";
    commands_ = dir_ / "commands.cfg";
    docroot_ = dir_ / "releases";
    gvn_test::MakeDirs(data_);
    gvn_test::MakeDirs(home_);
    gvn_test::MakeDirs(docroot_);
    gvn_test::MakeDirs(root_ + "/bin");
    for (const auto &entry : std::filesystem::directory_iterator(GVN_BUILD_DIR)) {
      std::string name = entry.path().filename().string();
      if (name == "veldmark" || (name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos))
        std::filesystem::copy_file(entry.path(), root_ + "/bin/" + name);
    }
    old_program_ = upd_test::Read(root_ + "/bin/veldmark");
    upd_test::Write(root_ + "/share/vidavazo-3/update-key.pub", key_.PublicHex() + "\n");
  }

  // Publishes a release where the program finds it; returns its record.
  update_release_t Publish(const std::string &marker, const upd_test::Key *signer,
                           std::vector<upd_test::TarEntry> files = {}) {
    if (files.empty()) files = upd_test::ReleaseFiles(marker);
    archive_ = upd_test::Gzip(upd_test::Tar(files));
    name_ = "gorvane-0.4.0-linux-x86_64.tar.gz";
    upd_test::Write(docroot_ + "/" + name_, archive_);
    update_release_t r = upd_test::Record("0.4.0", name_, archive_, signer);
    upd_test::Write(docroot_ + "/update.json", upd_test::Feed(r));
    return r;
  }
  std::vector<std::string> Args() const {
    return {"-data", data_, "+set", "com_cmdfile", commands_, "+set", "com_maxfps", "200", "+set", "marker", "two words"};
  }
  std::unique_ptr<Program> Start(std::vector<std::string> env = {}) {
    env.push_back("HOME=" + home_);
    return std::make_unique<Program>(ns_, root_ + "/bin/veldmark", Args(), env, dir_ / "output.log");
  }
  // Hands the running program console commands through its command file.
  void Say(const std::string &commands) {
    std::string temporary = commands_ + ".tmp";
    upd_test::Write(temporary, commands + "\n");
    rename(temporary.c_str(), commands_.c_str());
  }
  void ExpectOldInstall() {
    EXPECT_EQ(upd_test::Read(root_ + "/bin/veldmark"), old_program_);
    EXPECT_FALSE(gvn_test::Exists(root_ + "/lib/libgame.so"));
  }
  // Checks that the release took the old one's place and got this run's
  // arguments, exactly.
  void ExpectRelaunched(const std::string &log, const std::string &marker) {
    size_t applied = log.find("update: installed the downloaded release, starting it");
    size_t started = log.find(marker);
    ASSERT_NE(applied, std::string::npos) << log;
    ASSERT_NE(started, std::string::npos) << log;
    EXPECT_LT(applied, started);
    std::string expected_args;
    for (const std::string &a : Args()) expected_args += "arg:" + a + "\n";
    EXPECT_NE(log.find(expected_args, started), std::string::npos) << log;
    EXPECT_NE(upd_test::Read(root_ + "/bin/veldmark").find(marker), std::string::npos);
    EXPECT_EQ(upd_test::Read(root_ + "/lib/libgame.so"), "new game module " + marker);
    EXPECT_EQ(upd_test::Read(root_ + "/.gvn-update/old/bin/veldmark"), old_program_);
    EXPECT_FALSE(gvn_test::Exists(root_ + "/.gvn-update/ready"));
    EXPECT_FALSE(gvn_test::Exists(root_ + "/.gvn-update/staged"));
  }

  gvn_test::TempDir dir_;
  upd_test::Key key_;
  std::string ns_;
  std::string root_, data_, home_, commands_, docroot_, old_program_, archive_, name_;
};

// Releases read from a feed folder (GVN_UPDATE_FEED): no network at all.
class UpdateFromFolder : public InstalledCopy {
 protected:
  std::unique_ptr<Program> StartWithFeed(std::vector<std::string> env = {}) {
    env.push_back("GVN_UPDATE_FEED=" + docroot_);
    return Start(env);
  }
  // Runs a copy until the feed's release is staged for the next start.
  void StageFromFeed() {
    auto program = StartWithFeed();
    ASSERT_TRUE(program->WaitFor("update: v0.4.0 is out")) << program->Log();
    Say("update_install");
    ASSERT_TRUE(program->WaitFor("update: v0.4.0 is ready")) << program->Log();
    Say("quit");
    ASSERT_EQ(program->Wait(), 0) << program->Log();
  }
};

TEST_F(UpdateFromFolder, StagedReleasesWaitOutAnAppImageStartThenApply) {
  Publish("from the feed folder", &key_);
  {
    auto program = StartWithFeed();
    ASSERT_TRUE(program->WaitFor("update: v0.4.0 is out, this is 0.3.0")) << program->Log();
    Say("update_install");
    ASSERT_TRUE(program->WaitFor("update: v0.4.0 is ready, it starts with the next start")) << program->Log();
    Say("quit");
    ASSERT_EQ(program->Wait(), 0) << program->Log();
  }
  // Run as an AppImage, the program never applies a staged folder.
  {
    auto program = StartWithFeed({"APPIMAGE=" + (dir_ / "Gorvane.AppImage"), "APPDIR=" + root_});
    ASSERT_TRUE(program->WaitFor("Veldmark initialized.")) << program->Log();
    Say("quit");
    ASSERT_EQ(program->Wait(), 0) << program->Log();
    EXPECT_EQ(program->Log().find("update: installed"), std::string::npos);
    ExpectOldInstall();
    EXPECT_TRUE(gvn_test::Exists(root_ + "/.gvn-update/ready"));
  }
  auto program = StartWithFeed();
  EXPECT_EQ(program->Wait(), 0) << program->Log();
  ExpectRelaunched(program->Log(), "from the feed folder");
}

TEST_F(UpdateFromFolder, AReleaseNoNewerIsRemovedAtTheStart) {
  Publish("x", &key_);
  ASSERT_NO_FATAL_FAILURE(StageFromFeed());
  upd_test::Write(root_ + "/.gvn-update/ready", "0.3.0\n");
  unlink((dir_ / "output.log").c_str());
  auto program = StartWithFeed();
  ASSERT_TRUE(program->WaitFor("Veldmark initialized.")) << program->Log();
  EXPECT_NE(program->Log().find("update: removed a downloaded release no newer than 0.3.0"), std::string::npos);
  Say("quit");
  EXPECT_EQ(program->Wait(), 0);
  ExpectOldInstall();
  EXPECT_FALSE(gvn_test::Exists(root_ + "/.gvn-update/staged"));
}

// An older or equal release is the newest one, signed or not: nothing to
// install, so nothing to refuse.
TEST_F(UpdateFromFolder, FeedsNamingNoNewerReleaseSayThisIsTheNewest) {
  for (const char *version : {"0.3.0", "0.2.0"}) {
    SCOPED_TRACE(version);
    std::string name = std::string("gorvane-") + version + "-linux-x86_64.tar.gz";
    update_release_t r = upd_test::Record(version, name, "bytes", nullptr);
    upd_test::Write(docroot_ + "/update.json", upd_test::Feed(r));
    unlink((dir_ / "output.log").c_str());
    auto program = StartWithFeed();
    ASSERT_TRUE(program->WaitFor("update: 0.3.0 is the newest release")) << program->Log();
    Say("update_status");
    ASSERT_TRUE(program->WaitFor("update: none, this 0.3.0, release -, 0%")) << program->Log();
    Say("quit");
    EXPECT_EQ(program->Wait(), 0);
    EXPECT_EQ(program->Log().find("refused"), std::string::npos) << program->Log();
  }
}

// Without a release key it can check against, a copy looks for nothing and
// offers nothing, and says why.
TEST_F(UpdateFromFolder, ACopyWithoutAReleaseKeyHasUpdatesOff) {
  Publish("never installed", &key_);
  std::string key_file = root_ + "/share/vidavazo-3/update-key.pub";
  for (const char *key : {static_cast<const char *>(nullptr), "0123"}) {
    SCOPED_TRACE(key ? key : "no key file");
    unlink(key_file.c_str());
    if (key) upd_test::Write(key_file, key);
    unlink((dir_ / "output.log").c_str());
    auto program = StartWithFeed();
    ASSERT_TRUE(program->WaitFor("update: no update check in a copy without a release key")) << program->Log();
    EXPECT_NE(program->Log().find("update: updates are off: "), std::string::npos) << program->Log();
    Say("update_check\nupdate_status");
    ASSERT_TRUE(program->WaitFor(
        "update: none, this 0.3.0, release -, 0%, cannot install: it has no release key, so updates are off"))
        << program->Log();
    Say("update_install");
    ASSERT_TRUE(program->WaitFor("update: no newer release known")) << program->Log();
    Say("quit");
    EXPECT_EQ(program->Wait(), 0);
    EXPECT_EQ(program->Log().find("is out"), std::string::npos) << program->Log();
    EXPECT_FALSE(gvn_test::Exists(root_ + "/.gvn-update/ready"));
  }
}

// An update installed from an open launcher: the first Play applies it (the
// launcher's own file moves aside), and every Play after that starts the
// installed program, not the one set aside. The launcher reads the state
// again: the release is installed, no longer ready for a restart.
TEST_F(UpdateFromFolder, PlayAfterAnInstallStartsTheInstalledProgram) {
  Publish("the installed program", &key_);
  ASSERT_EQ(gvn_test::Run("mkdemo", {data_}).status, 0);
  std::vector<std::string> env = {"HOME=" + home_, "GVN_UPDATE_FEED=" + docroot_, "SDL_VIDEODRIVER=dummy",
                                  "SDL_AUDIODRIVER=dummy"};
  Program program(ns_, root_ + "/bin/veldmark", {"-launcher", "+set", "data", data_, "+set", "com_cmdfile", commands_},
                  env, dir_ / "output.log");
  ASSERT_TRUE(program.WaitFor("update: v0.4.0 is out, this is 0.3.0")) << program.Log();
  Say("update_install");
  ASSERT_TRUE(program.WaitFor("update: v0.4.0 is ready")) << program.Log();
  std::string started = "started " + root_ + "/bin/veldmark -play";
  for (int play = 1; play <= 2; play++) {
    SCOPED_TRACE(play);
    // Starts within a moment of the last are ignored: ask until one starts.
    for (int i = 0; i < 200 && !program.WaitFor(started, play, 1); i++) Say("launcher_button start");
    ASSERT_TRUE(program.WaitFor(started, play)) << program.Log();
    ASSERT_TRUE(program.WaitFor("the installed program", play)) << program.Log();
    if (play == 1) {
      ASSERT_TRUE(program.WaitFor("update: v0.4.0 was installed by another start of the game")) << program.Log();
      Say("update_status\nupdate_install");
      ASSERT_TRUE(program.WaitFor("update: installed, this 0.3.0, release v0.4.0, 100%")) << program.Log();
      ASSERT_TRUE(program.WaitFor("update: v0.4.0 is installed already")) << program.Log();
    }
  }
  EXPECT_EQ(program.Log().find(".gvn-update/old/bin/veldmark -play"), std::string::npos) << program.Log();
  Say("launcher_quit");
  EXPECT_EQ(program.Wait(), 0) << program.Log();
}

// An apply killed half way (here by the test, before the new program takes
// its place) is finished by the next start, which then runs the new program.
TEST_F(UpdateFromFolder, TheStartAfterAKilledApplyFinishesIt) {
  Publish("finished after a crash", &key_);
  ASSERT_NO_FATAL_FAILURE(StageFromFeed());
  pid_t child = fork();
  if (child == 0) {
    snprintf(upd_key_file, sizeof(upd_key_file), "%s", (root_ + "/share/vidavazo-3/update-key.pub").c_str());
    static int changes;
    static std::string journal = root_ + "/.gvn-update/journal";
    upd_step_hook = [] {
      if (gvn_test::Exists(journal) && ++changes == 2) raise(SIGKILL);
    };
    char error[160];
    UPD_ApplyStaged(root_.c_str(), "0.3.0", error, sizeof(error));
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(gvn_test::Exists(root_ + "/.gvn-update/journal"));
  unlink((dir_ / "output.log").c_str());
  auto program = StartWithFeed();
  EXPECT_EQ(program->Wait(), 0) << program->Log();
  EXPECT_NE(program->Log().find("update: finished installing 0.4.0, which a crash had cut short"), std::string::npos)
      << program->Log();
  EXPECT_NE(program->Log().find("finished after a crash"), std::string::npos) << program->Log();
  EXPECT_EQ(upd_test::Read(root_ + "/lib/libgame.so"), "new game module finished after a crash");
  EXPECT_FALSE(gvn_test::Exists(root_ + "/.gvn-update/journal"));
  EXPECT_FALSE(gvn_test::Exists(root_ + "/.gvn-update/ready"));
}

// A staging killed while it unpacks leaves the archive, the lock and a
// staging begun; the next start clears them, and three more find nothing
// left to clear. The old program runs every time.
TEST_F(UpdateFromFolder, FourStartsAfterAStagingKilledWhileItUnpacks) {
  update_release_t r = Publish("never staged whole", &key_);
  std::string folder = root_ + "/.gvn-update";
  gvn_test::MakeDirs(folder);
  pid_t child = fork();
  if (child == 0) {
    snprintf(upd_key_file, sizeof(upd_key_file), "%s", (root_ + "/share/vidavazo-3/update-key.pub").c_str());
    upd_lock(root_.c_str());
    std::string archive = folder + "/" + name_;
    upd_test::Write(archive, archive_);
    // Killed once the first file is unpacked.
    static std::string first = folder + "/staged/bin/veldmark";
    upd_step_hook = [] {
      if (gvn_test::Exists(first)) raise(SIGKILL);
    };
    char error[160];
    UPD_Stage(root_.c_str(), archive.c_str(), r, error, sizeof(error));
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(upd_test::Entries(folder), (std::vector<std::string>{name_, "lock", "staged/"}));
  for (int start = 1; start <= 4; start++) {
    SCOPED_TRACE(start);
    unlink((dir_ / "output.log").c_str());
    auto program = StartWithFeed();
    ASSERT_TRUE(program->WaitFor("Veldmark initialized.")) << program->Log();
    Say("quit");
    EXPECT_EQ(program->Wait(), 0) << program->Log();
    EXPECT_EQ(upd_test::Entries(folder), std::vector<std::string>{"lock"});
    ExpectOldInstall();
  }
}

// A staging or download killed before "ready" leaves files the next start
// clears.
TEST_F(UpdateFromFolder, TheStartClearsWhatAKilledStagingLeft) {
  upd_test::Write(root_ + "/.gvn-update/staged/bin/veldmark", "half unpacked");
  upd_test::Write(root_ + "/.gvn-update/gorvane-0.4.0-linux-x86_64.tar.gz.part", "half downloaded");
  auto program = StartWithFeed();
  ASSERT_TRUE(program->WaitFor("Veldmark initialized.")) << program->Log();
  Say("quit");
  EXPECT_EQ(program->Wait(), 0) << program->Log();
  EXPECT_FALSE(gvn_test::Exists(root_ + "/.gvn-update/staged"));
  EXPECT_FALSE(gvn_test::Exists(root_ + "/.gvn-update/gorvane-0.4.0-linux-x86_64.tar.gz.part"));
  ExpectOldInstall();
}

// The same program reaching its release hosts over HTTPS: a local server in
// a network namespace where the release hosts' names lead to it.
class UpdateEndToEnd : public InstalledCopy {
 public:
  void SetUp() override {
    std::string why;
    lab_ = launcher_test::HttpsLab(&why);
    if (!lab_) GTEST_SKIP() << "no local HTTPS server: " << why;
    InstalledCopy::SetUp();
    ns_ = lab_->Namespace();
    docroot_ = lab_->Docroot();
    unlink((docroot_ + "/update.json").c_str());
    lab_->ClearRequests();
  }
  std::unique_ptr<Program> Start() { return InstalledCopy::Start({"CURL_CA_BUNDLE=" + lab_->Authority()}); }

  gvn_test::HttpsLab *lab_ = nullptr;
};

TEST_F(UpdateEndToEnd, AWholeUpdateAppliesAtTheNextStartAndRelaunches) {
  Publish("gorvane 0.4.0 is running", &key_);
  auto program = Start();
  ASSERT_TRUE(program->WaitFor("update: v0.4.0 is out, this is 0.3.0")) << program->Log();
  std::string host = upd_hosts[0], download = upd_hosts[1];
  EXPECT_NE(lab_->Requests().find(host + " /gorvane/releases/latest/download/update.json"), std::string::npos)
      << lab_->Requests();
  Say("update_install");
  ASSERT_TRUE(program->WaitFor("update: v0.4.0 is ready, it starts with the next start")) << program->Log();
  EXPECT_NE(lab_->Requests().find(host + " /gorvane/releases/download/v0.4.0/" + name_), std::string::npos);
  EXPECT_NE(lab_->Requests().find(download + " /blob/" + name_), std::string::npos) << lab_->Requests();
  ExpectOldInstall();  // nothing changes while the old program runs
  Say("update_status");
  ASSERT_TRUE(program->WaitFor("update: ready, this 0.3.0, release v0.4.0, 100%")) << program->Log();
  Say("update_restart");
  EXPECT_EQ(program->Wait(), 0) << program->Log();
  ExpectRelaunched(program->Log(), "gorvane 0.4.0 is running");
}

TEST_F(UpdateEndToEnd, AnHourOldCacheSparesTheReleaseHostUntilAskedByHand) {
  update_release_t r = Publish("cached", &key_);
  upd_test::Write(root_ + "/.gvn-update/update.json", upd_test::Feed(r));
  auto program = Start();
  ASSERT_TRUE(program->WaitFor("update: v0.4.0 is out, this is 0.3.0")) << program->Log();
  EXPECT_EQ(lab_->Requests().find("update.json"), std::string::npos) << lab_->Requests();
  Say("update_check");
  ASSERT_TRUE(program->WaitFor("update: v0.4.0 is out, this is 0.3.0", 2)) << program->Log();
  EXPECT_NE(lab_->Requests().find("update.json"), std::string::npos);
  Say("quit");
  EXPECT_EQ(program->Wait(), 0);
}

// With a fresh cached feed and the release host gone, the automatic check
// finds the newer release; a manual check that fails keeps it known.
TEST_F(UpdateEndToEnd, AFailedManualCheckKeepsTheNewerRelease) {
  update_release_t r = Publish("cached", &key_);
  upd_test::Write(root_ + "/.gvn-update/update.json", upd_test::Feed(r));
  unlink((docroot_ + "/update.json").c_str());
  auto program = Start();
  ASSERT_TRUE(program->WaitFor("update: v0.4.0 is out, this is 0.3.0")) << program->Log();
  Say("update_check");
  ASSERT_TRUE(program->WaitFor("update: no answer from the release (")) << program->Log();
  Say("update_status");
  ASSERT_TRUE(program->WaitFor("update: available, this 0.3.0, release v0.4.0, 0%")) << program->Log();
  Say("quit");
  EXPECT_EQ(program->Wait(), 0);
}

// A release file longer than the feed says fails the size check with its
// size, from the release host and from a feed folder alike.
TEST_F(UpdateEndToEnd, AFileLongerThanTheReleaseSaysFailsTheSizeCheck) {
  Publish("long", &key_);
  upd_test::Write(docroot_ + "/" + name_, archive_ + std::string(100000, 'x'));
  std::string expected = "update: v0.4.0 failed: " + name_ + " is " + std::to_string(archive_.size() + 100000) +
                         " bytes, the release says " + std::to_string(archive_.size());
  auto program = Start();
  ASSERT_TRUE(program->WaitFor("update: v0.4.0 is out")) << program->Log();
  Say("update_install");
  ASSERT_TRUE(program->WaitFor(expected)) << program->Log();
  Say("quit");
  EXPECT_EQ(program->Wait(), 0);
  EXPECT_FALSE(gvn_test::Exists(root_ + "/.gvn-update/" + name_ + ".part"));
  ExpectOldInstall();
}

// A release file answered by a 404 whose body trickles two bytes a second:
// the install fails at once with the code, and a check after it is served.
TEST_F(UpdateEndToEnd, AnErrorAnswerThatNeverEndsFailsTheInstallAtOnce) {
  Publish("never installed", &key_);
  std::string marker = docroot_ + "/" + name_ + ".trickle";
  upd_test::Write(marker, "");
  auto program = Start();
  ASSERT_TRUE(program->WaitFor("update: v0.4.0 is out")) << program->Log();
  Say("update_install");
  bool failed = program->WaitFor("update: v0.4.0 failed: the server answered 404");
  unlink(marker.c_str());
  ASSERT_TRUE(failed) << program->Log();
  Say("update_check\nupdate_status");
  ASSERT_TRUE(program->WaitFor("update: v0.4.0 is out", 2)) << program->Log();
  ASSERT_TRUE(program->WaitFor("update: failed, this 0.3.0, release v0.4.0, 0%, the server answered 404"))
      << program->Log();
  Say("quit");
  EXPECT_EQ(program->Wait(), 0) << program->Log();
  EXPECT_FALSE(gvn_test::Exists(root_ + "/.gvn-update/" + name_ + ".part"));
  ExpectOldInstall();
}

TEST_F(UpdateEndToEnd, TamperedAndUnsignedReleasesAreRefused) {
  static upd_test::Key stranger;
  struct Case {
    const char *what;
    void (*spoil)(UpdateEndToEnd *test, update_release_t *record);
    const char *check;    // what the check says
    const char *install;  // what update_install then says
  };
  const char *const unknown = "update: no newer release known (update_check looks)";
  const Case cases[] = {
      {"the archive was replaced on the server",
       [](UpdateEndToEnd *t, update_release_t *) {
         std::string evil = t->archive_;
         evil[evil.size() / 2] ^= 0x55;
         upd_test::Write(t->docroot_ + "/" + t->name_, evil);
       },
       "update: v0.4.0 is out, this is 0.3.0",
       "update: v0.4.0 failed: gorvane-0.4.0-linux-x86_64.tar.gz does not match the release's SHA-256"},
      {"the feed's digest was changed to another archive",
       [](UpdateEndToEnd *t, update_release_t *r) {
         std::string evil = upd_test::Gzip(upd_test::Tar(upd_test::ReleaseFiles("evil")));
         upd_test::Write(t->docroot_ + "/" + t->name_, evil);
         update_release_t forged = upd_test::Record("0.4.0", t->name_, evil, nullptr);
         memcpy(forged.signature, r->signature, 64);
         forged.has_signature = 1;
         upd_test::Write(t->docroot_ + "/update.json", upd_test::Feed(forged));
       },
       "update: refused the newest release: release v0.4.0 is not signed with this program's release key", unknown},
      {"unsigned",
       [](UpdateEndToEnd *t, update_release_t *r) {
         r->has_signature = 0;
         upd_test::Write(t->docroot_ + "/update.json", upd_test::Feed(*r));
       },
       "update: refused the newest release: release v0.4.0 is not signed, so it is not installed", unknown},
      {"signed with a key this program does not trust",
       [](UpdateEndToEnd *t, update_release_t *r) {
         upd_test::Sign(r, stranger);
         upd_test::Write(t->docroot_ + "/update.json", upd_test::Feed(*r));
       },
       "update: refused the newest release: release v0.4.0 is not signed with this program's release key", unknown},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(root_ + "/.gvn-update");  // no cached feed from the case before
    update_release_t r = Publish("genuine", &key_);
    c.spoil(this, &r);
    unlink((dir_ / "output.log").c_str());
    auto program = Start();
    ASSERT_TRUE(program->WaitFor(c.check)) << program->Log();
    Say("update_install");
    ASSERT_TRUE(program->WaitFor(c.install)) << program->Log();
    Say("quit");
    EXPECT_EQ(program->Wait(), 0) << program->Log();
    ExpectOldInstall();
    EXPECT_FALSE(gvn_test::Exists(root_ + "/.gvn-update/ready"));
    EXPECT_FALSE(gvn_test::Exists(root_ + "/.gvn-update/staged"));
    EXPECT_FALSE(gvn_test::Exists(root_ + "/.gvn-update/" + name_));
    EXPECT_FALSE(gvn_test::Exists(root_ + "/.gvn-update/" + name_ + ".part"));
  }
}

// A release staged by a run of the program, then spoiled before the next
// start: that start refuses it, and the old program starts and works.
TEST_F(UpdateEndToEnd, AFailedApplyLeavesTheOldProgramWorking) {
  struct Case {
    const char *what;
    void (*spoil)(UpdateEndToEnd *test);
    const char *reason;
    bool still_staged;
  };
  const Case cases[] = {
      {"a file cannot be placed",
       [](UpdateEndToEnd *t) { upd_test::Write(t->root_ + "/lib", "a file where a folder must be"); },
       "cannot replace lib/libgame.so (is another copy of the game running?)", true},
      {"the kept archive was changed",
       [](UpdateEndToEnd *t) {
         std::string path = t->root_ + "/.gvn-update/" + t->name_;
         std::string bytes = upd_test::Read(path);
         bytes[bytes.size() / 2] ^= 1;
         upd_test::Write(path, bytes);
       },
       "gorvane-0.4.0-linux-x86_64.tar.gz does not match the release's SHA-256", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Publish("new program", &key_);
    unlink((dir_ / "output.log").c_str());
    {
      auto program = Start();
      ASSERT_TRUE(program->WaitFor("update: v0.4.0 is out")) << program->Log();
      Say("update_install");
      ASSERT_TRUE(program->WaitFor("update: v0.4.0 is ready")) << program->Log();
      Say("quit");
      ASSERT_EQ(program->Wait(), 0) << program->Log();
    }
    c.spoil(this);
    unlink((dir_ / "output.log").c_str());
    auto program = Start();
    ASSERT_TRUE(program->WaitFor("update: v0.4.0 is out")) << program->Log();
    EXPECT_NE(program->Log().find(std::string("update: the downloaded release could not be installed: ") + c.reason),
              std::string::npos)
        << program->Log();
    Say("update_status");
    ASSERT_TRUE(program->WaitFor(std::string("update: failed, this 0.3.0, release v0.4.0, 0%, ") + c.reason))
        << program->Log();
    Say("quit");
    EXPECT_EQ(program->Wait(), 0) << program->Log();
    EXPECT_EQ(upd_test::Read(root_ + "/bin/veldmark"), old_program_);
    EXPECT_EQ(gvn_test::Exists(root_ + "/.gvn-update/ready"), c.still_staged);
    std::filesystem::remove_all(root_ + "/lib");
    std::filesystem::remove_all(root_ + "/.gvn-update");
  }
}

}  // namespace
