// Saves and script storage: names, paths, the live tree, copies, renames
// and removals, and the storage services of the game module.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <utime.h>

#include <string>
#include <vector>

#include "common/files/fs.h"
#include "tests/common/files/fs_fixture.h"

using fs_test::FsHome;
using fs_test::ReadTree;
using fs_test::Write;

namespace {

struct NameCase {
  const char *name;
  bool directory;
  bool ok;
  const char *scope;
  const char *file;
};

TEST(ScriptNames, ParseIntoScopeAndFile) {
  const std::string c64(64, 'c'), c65(65, 'c'), long_name = "Blizzard/zones/" + std::string(190, 'x');
  const NameCase cases[] = {
      {"save1", false, true, "", "save1.sav"},
      {"save1.sav", false, true, "", "save1.sav"},
      {"Save1.SAV", false, true, "", "Save1.SAV"},
      {"Blizzard/zones/Map1", false, true, "Blizzard/Zones", "Map1.sav"},
      {"blizzard\\Other\\f.SAV", false, true, "Blizzard/Other", "f.SAV"},
      {"a/b", false, false, "", ""},
      {"Other/x/y", false, false, "", ""},
      {"Blizzard/a/b/c", false, false, "", ""},
      {"COM1.txt", false, false, "", ""},
      {"aux", false, false, "", ""},
      {"NUL .txt", false, false, "", ""},
      {"LPT9", false, false, "", ""},
      {"COM0", false, true, "", "COM0.sav"},
      {"COM10", false, true, "", "COM10.sav"},
      {".hidden", false, false, "", ""},
      {"x.", false, false, "", ""},
      {"x ", false, false, "", ""},
      {"a b-c_d.e", false, true, "", "a b-c_d.e.sav"},
      {"semi;colon", false, false, "", ""},
      {c64.c_str(), false, true, "", ""},
      {c65.c_str(), false, false, "", ""},
      {"..", false, false, "", ""},
      {"../x", false, false, "", ""},
      {"/abs", false, false, "", ""},
      {"Blizzard//x", false, false, "", ""},
      {"", false, false, "", ""},
      {long_name.c_str(), false, false, "", ""},
      {"Blizzard/Zones/", true, true, "Blizzard", "Zones"},
      {"blizzard\\Act1", true, true, "Blizzard", "Act1"},
      {"Blizzard", true, false, "", ""},
      {"Blizzard/a/b", true, false, "", ""},
      {"Other/a", true, false, "", ""},
  };
  for (const NameCase &c : cases) {
    SCOPED_TRACE(c.name);
    char scope[256] = "?", file[256] = "?";
    bool ok = FS_ParseScriptName(c.name, c.directory, scope, sizeof(scope), file, sizeof(file));
    EXPECT_EQ(ok, c.ok);
    if (ok && c.file[0]) {
      EXPECT_STREQ(scope, c.scope);
      EXPECT_STREQ(file, c.file);
    }
  }
}

class Saves : public FsHome {};

TEST_F(Saves, PathAddsTheExtensionOnce) {
  char a[256], b[256];
  FS_SavePath("game", a, sizeof(a));
  FS_SavePath("game.sav", b, sizeof(b));
  EXPECT_EQ(std::string(a), saves_ + "/game.sav");
  EXPECT_STREQ(a, b);
  EXPECT_TRUE(fs_test::stdfs::is_directory(saves_));
  for (const char *bad : {"", ".", "..", "a/b", "a\\b", "../../config"}) {
    SCOPED_TRACE(bad);
    FS_SavePath(bad, a, sizeof(a));
    EXPECT_STREQ(a, "");
  }
  char tiny[8] = "x";
  FS_SavePath("game", tiny, sizeof(tiny));
  EXPECT_STREQ(tiny, "") << "a cut path would name another file";
}

TEST_F(Saves, ListedNewestFirstThenByName) {
  WriteSave("beta", "1");
  WriteSave("Alpha", "2");
  WriteSave("gamma", "3");
  WriteSave("old", "4");
  Write(saves_ + "/notes.txt", "x");
  Write(saves_ + "/.sav", "x");
  fs_test::stdfs::create_directory(saves_ + "/folder.sav");
  ASSERT_EQ(symlink((saves_ + "/beta.sav").c_str(), (saves_ + "/link.sav").c_str()), 0);
  struct utimbuf same{1000000, 1000000}, older{900000, 900000};
  for (const char *n : {"beta", "Alpha", "gamma"}) utime((saves_ + "/" + n + ".sav").c_str(), &same);
  utime((saves_ + "/old.sav").c_str(), &older);

  std::vector<std::string> names;
  uint32_t count = FS_VisitSaveNames([](const char *name, void *user) {
    static_cast<std::vector<std::string> *>(user)->push_back(name);
  }, &names);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "gamma", "old"}));

  char buffer[64];
  EXPECT_EQ(FS_ListSaves(buffer, sizeof(buffer)), 4u);
  EXPECT_EQ(std::string(buffer, 22), std::string("Alpha\0beta\0gamma\0old\0\0", 22));
  // Room for two names and the closing empty name, not for the third.
  char small[12];
  EXPECT_EQ(FS_ListSaves(small, sizeof(small)), 2u);
  EXPECT_EQ(std::string(small, 12), std::string("Alpha\0beta\0\0", 12));
  EXPECT_EQ(PF_VisitCatalog(1, nullptr, nullptr), 4);
}

TEST_F(Saves, DeleteRemovesTheSaveItsGroupsAndItsBinding) {
  WriteSave("doomed", "save");
  Write(saves_ + "/doomed.sav.groups", "CRG1");
  WriteSave("kept", "save");
  EXPECT_TRUE(FS_DeleteSave("doomed"));
  EXPECT_FALSE(gvn_test::Exists(saves_ + "/doomed.sav"));
  EXPECT_FALSE(gvn_test::Exists(saves_ + "/doomed.sav.groups"));
  EXPECT_TRUE(gvn_test::Exists(saves_ + "/kept.sav"));
  EXPECT_FALSE(FS_DeleteSave("doomed"));
  for (const char *bad : {"", ".", "..", "../kept", "a\\b"}) {
    SCOPED_TRACE(bad);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(FS_DeleteSave(bad));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "FS_DeleteSave: invalid save basename\n");
  }
  EXPECT_TRUE(gvn_test::Exists(saves_ + "/kept.sav"));
  EXPECT_TRUE(PF_EditStorage(STORAGE_SAVE, STORAGE_REMOVE, "kept", nullptr));
  EXPECT_FALSE(gvn_test::Exists(saves_ + "/kept.sav"));
}

class ScriptStorage : public FsHome {};

TEST_F(ScriptStorage, SavePathsLieInTheSessionsLiveTree) {
  const char *id = FS_ScriptScopeIdentity();
  ASSERT_EQ(strlen(id), 32u);
  EXPECT_EQ(std::string(id).find_first_not_of("0123456789abcdef"), std::string::npos);
  char path[256];
  ASSERT_TRUE(FS_ScriptSavePath("Blizzard/zones/Map1", path, sizeof(path)));
  std::string live = saves_ + "/campaigns/" + id + "/live";
  EXPECT_EQ(std::string(path), live + "/Blizzard/Zones/Map1.sav");
  for (const std::string &dir : {saves_ + "/campaigns", live, live + "/Blizzard", live + "/Blizzard/Zones"})
    EXPECT_EQ(fs_test::Mode(dir), 0700) << dir;
  ASSERT_TRUE(FS_ScriptSavePath("top", path, sizeof(path)));
  EXPECT_EQ(std::string(path), live + "/top.sav");
  EXPECT_FALSE(FS_ScriptSaveExists("top"));
  Write(path, "data");
  EXPECT_TRUE(FS_ScriptSaveExists("top.sav"));

  fs_test::stdfs::create_directory(live + "/dir.sav");
  EXPECT_FALSE(FS_ScriptSavePath("dir", path, sizeof(path)));
  EXPECT_STREQ(path, "");
  EXPECT_FALSE(FS_ScriptSaveExists("dir"));
  char tiny[16];
  EXPECT_FALSE(FS_ScriptSavePath("top", tiny, sizeof(tiny)));

  ASSERT_TRUE(FS_ScriptCachePath("scores", path, sizeof(path)));
  EXPECT_EQ(std::string(path), live + "/cache/scores");
  EXPECT_TRUE(FS_ScriptCacheReadPath("scores", path, sizeof(path)));
  EXPECT_FALSE(FS_ScriptCachePath("a/b", path, sizeof(path)));

  std::string old_id = id;
  FS_ResetScriptSaveScope();
  EXPECT_FALSE(gvn_test::Exists(saves_ + "/campaigns/" + old_id));
  EXPECT_TRUE(gvn_test::Exists(saves_ + "/campaigns"));
  EXPECT_STRNE(FS_ScriptScopeIdentity(), "");
  EXPECT_STRNE(FS_ScriptScopeIdentity(), old_id.c_str());
  EXPECT_FALSE(FS_ScriptSaveExists("top"));
}

struct StorageCase {
  const char *what;
  int area, access;
  const char *name;
  bool ok;
  const char *path;  // expected path below the per-user directory ("" for none)
};

TEST_F(ScriptStorage, StoragePathServesEachAreaAndAccess) {
  char path[256];
  ASSERT_TRUE(FS_ScriptSavePath("present", path, sizeof(path)));
  Write(path, "x");
  std::string live = std::string(path).substr(home_.size() + 1);
  live = live.substr(0, live.rfind('/'));
  Write(home_ + "/profile/stats.txt", "x");

  const StorageCase cases[] = {
      {"user read", STORAGE_USER, STORAGE_READ, "profile/stats.txt", true, "profile/stats.txt"},
      {"user write, new folder", STORAGE_USER, STORAGE_WRITE, "new/file.txt", true, "new/file.txt"},
      {"user exists", STORAGE_USER, STORAGE_EXISTS, "profile/stats.txt", false, ""},
      {"user dot-dot", STORAGE_USER, STORAGE_READ, "../outside.txt", false, ""},
      {"user dot-dot inside", STORAGE_USER, STORAGE_WRITE, "profile/../../x", false, ""},
      {"user absolute", STORAGE_USER, STORAGE_READ, "/etc/passwd", false, ""},
      {"user backslash absolute", STORAGE_USER, STORAGE_READ, "\\etc\\passwd", false, ""},
      {"user folder as file", STORAGE_USER, STORAGE_WRITE, "profile", false, ""},
      {"save read", STORAGE_SAVE, STORAGE_READ, "slot1", true, "saves/slot1.sav"},
      {"save write", STORAGE_SAVE, STORAGE_WRITE, "slot1.sav", true, "saves/slot1.sav"},
      {"save exists", STORAGE_SAVE, STORAGE_EXISTS, "slot1", false, ""},
      {"save dot-dot", STORAGE_SAVE, STORAGE_WRITE, "..", false, ""},
      {"save slash", STORAGE_SAVE, STORAGE_WRITE, "../config.cfg", false, ""},
      {"script save read", STORAGE_SCRIPT_SAVE, STORAGE_READ, "present", false, ""},
      {"script save exists", STORAGE_SCRIPT_SAVE, STORAGE_EXISTS, "present", true, ""},
      {"script save missing", STORAGE_SCRIPT_SAVE, STORAGE_EXISTS, "absent", false, ""},
      {"script cache exists", STORAGE_SCRIPT_CACHE, STORAGE_EXISTS, "c", false, ""},
      {"empty name", STORAGE_SCRIPT_SAVE, STORAGE_WRITE, "", false, ""},
      {"other area", 9, STORAGE_READ, "x", false, ""},
      {"other access", STORAGE_USER, 7, "x", false, ""},
  };
  for (const StorageCase &c : cases) {
    SCOPED_TRACE(c.what);
    strcpy(path, "stale");
    EXPECT_EQ(PF_StoragePath(c.area, c.access, c.name, path, sizeof(path)), c.ok);
    std::string expected = c.path[0] ? home_ + "/" + c.path : "";
    if (c.access != STORAGE_EXISTS) {
      EXPECT_EQ(std::string(path), expected);
    }
  }
  EXPECT_TRUE(PF_StoragePath(STORAGE_SCRIPT_SAVE, STORAGE_EXISTS, "present", nullptr, 0));
  EXPECT_FALSE(PF_StoragePath(STORAGE_SCRIPT_SAVE, STORAGE_WRITE, "present", nullptr, 0));
  ASSERT_TRUE(PF_StoragePath(STORAGE_SCRIPT_SAVE, STORAGE_WRITE, "Blizzard/Zones/z", path, sizeof(path)));
  EXPECT_EQ(std::string(path), home_ + "/" + live + "/Blizzard/Zones/z.sav");
  ASSERT_TRUE(PF_StoragePath(STORAGE_SCRIPT_CACHE, STORAGE_WRITE, "c", path, sizeof(path)));
  EXPECT_EQ(std::string(path), home_ + "/" + live + "/cache/c");
}

TEST_F(ScriptStorage, CopyRenameAndRemove) {
  char path[256];
  ASSERT_TRUE(FS_ScriptSavePath("Blizzard/Zones/a", path, sizeof(path)));
  Write(path, "zone a");
  std::string live = Live();
  EXPECT_TRUE(PF_EditStorage(STORAGE_SCRIPT_SAVE, STORAGE_COPY, "Blizzard/Zones/a", "Blizzard/Act2/b"));
  EXPECT_EQ(ReadTree(live + "/Blizzard/Act2"), (std::map<std::string, std::string>{{"b.sav", "zone a"}}));
  EXPECT_TRUE(FS_ScriptCopySave("Blizzard/Zones/a", "Blizzard/zones/a.sav")) << "same file: it exists";
  EXPECT_FALSE(FS_ScriptCopySave("Blizzard/Zones/none", "x"));
  EXPECT_FALSE(FS_ScriptCopySave("Blizzard/Zones/none", "Blizzard/Zones/none"));

  // A destination that is a folder: the copy fails and leaves no temporary.
  fs_test::stdfs::create_directories(live + "/Blizzard/Zones/dir.sav");
  EXPECT_FALSE(FS_ScriptCopySave("Blizzard/Zones/a", "Blizzard/Zones/dir"));
  for (auto &[name, kind] : ReadTree(live)) EXPECT_EQ(name.find(".copy-"), std::string::npos) << name;
  fs_test::stdfs::remove(live + "/Blizzard/Zones/dir.sav");

  EXPECT_TRUE(PF_EditStorage(STORAGE_SCRIPT_SAVE, STORAGE_RENAME, "Blizzard/Act2", "Blizzard/Act3"));
  EXPECT_TRUE(gvn_test::Exists(live + "/Blizzard/Act3/b.sav"));
  EXPECT_FALSE(FS_ScriptRenameDirectory("Blizzard/Act3", "Blizzard/Zones")) << "destination exists";
  EXPECT_FALSE(FS_ScriptRenameDirectory("Blizzard/Act3", "Blizzard/act3")) << "same name";
  EXPECT_FALSE(FS_ScriptRenameDirectory("Blizzard/None", "Blizzard/Other"));

  fs_test::stdfs::create_directories(live + "/Blizzard/Act3/sub");
  EXPECT_FALSE(PF_EditStorage(STORAGE_SCRIPT_SAVE, STORAGE_REMOVE, "Blizzard/Act3", nullptr));
  EXPECT_TRUE(gvn_test::Exists(live + "/Blizzard/Act3/b.sav")) << "nothing is removed when anything else is inside";
  fs_test::stdfs::remove(live + "/Blizzard/Act3/sub");
  EXPECT_TRUE(PF_EditStorage(STORAGE_SCRIPT_SAVE, STORAGE_REMOVE, "Blizzard/Act3", nullptr));
  EXPECT_FALSE(gvn_test::Exists(live + "/Blizzard/Act3"));

  EXPECT_FALSE(PF_EditStorage(STORAGE_SCRIPT_SAVE, STORAGE_COPY, "Blizzard/Zones/a", nullptr));
  EXPECT_FALSE(PF_EditStorage(STORAGE_SCRIPT_SAVE, STORAGE_REMOVE, "Blizzard/Zones", "x"));
  EXPECT_FALSE(PF_EditStorage(STORAGE_SCRIPT_CACHE, STORAGE_REMOVE, "x", nullptr));
  EXPECT_FALSE(PF_EditStorage(STORAGE_SCRIPT_SAVE, 9, "x", "y"));
}

// A link planted where a path is opened never sends a read or a write
// outside the save directory.
TEST_F(ScriptStorage, PlantedLinksLeaveEverythingOutsideUntouched) {
  std::string outside = tmp_ / "outside";
  struct Plant {
    const char *where;  // relative to the live tree, or "saves:" + relative to the save directory
    bool directory;     // the link points at a folder (else at a file)
  };
  const Plant plants[] = {
      {"saves:campaigns", true},      {"session", true},       {"live", true},
      {"Blizzard", true},             {"Blizzard/Zones", true}, {"cache", true},
      {"Blizzard/Zones/z.sav", false}, {"cache/c", false},     {"top.sav", false},
  };
  for (const Plant &plant : plants) {
    SCOPED_TRACE(plant.where);
    FS_ResetScriptSaveScope();
    fs_test::stdfs::remove_all(saves_);
    fs_test::stdfs::remove_all(outside);
    Write(outside + "/z.sav", "outside");
    Write(outside + "/c", "outside");
    Write(outside + "/top.sav", "outside");
    Write(outside + "/keep", "outside");
    auto before = ReadTree(outside);

    const char *id = FS_ScriptScopeIdentity();
    std::string live = saves_ + "/campaigns/" + id + "/live";
    std::string where = plant.where;
    std::string link;
    if (where.rfind("saves:", 0) == 0)
      link = saves_ + "/" + where.substr(6);
    else if (where == "session")
      link = saves_ + "/campaigns/" + id;
    else if (where == "live")
      link = live;
    else
      link = live + "/" + where;
    gvn_test::MakeDirs(fs_test::stdfs::path(link).parent_path().string());
    std::string target = plant.directory ? outside : outside + "/" + fs_test::stdfs::path(link).filename().string();
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    char path[256];
    if (FS_ScriptSavePath("Blizzard/Zones/z", path, sizeof(path))) Write(path, "written");
    if (FS_ScriptSavePath("top", path, sizeof(path))) Write(path, "written");
    if (FS_ScriptCachePath("c", path, sizeof(path))) Write(path, "written");
    FS_ScriptCopySave("Blizzard/Zones/z", "top");
    FS_ScriptRemoveDirectory("Blizzard/Zones");
    FS_ScriptRenameDirectory("Blizzard/Zones", "Blizzard/Moved");
    FS_ResetScriptSaveScope();
    EXPECT_EQ(ReadTree(outside), before);
  }
}

TEST_F(ScriptStorage, UserPathsRefuseLinksOnTheWay) {
  std::string outside = tmp_ / "outside";
  Write(outside + "/secret.txt", "x");
  ASSERT_EQ(symlink(outside.c_str(), (home_ + "/linked").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/secret.txt").c_str(), (home_ + "/file.txt").c_str()), 0);
  char path[256];
  EXPECT_FALSE(PF_StoragePath(STORAGE_USER, STORAGE_WRITE, "linked/secret.txt", path, sizeof(path)));
  EXPECT_FALSE(PF_StoragePath(STORAGE_USER, STORAGE_READ, "file.txt", path, sizeof(path)));
  fs_test::stdfs::create_directories(saves_);
  ASSERT_EQ(symlink((outside + "/secret.txt").c_str(), (saves_ + "/planted.sav").c_str()), 0);
  EXPECT_FALSE(PF_StoragePath(STORAGE_SAVE, STORAGE_WRITE, "planted", path, sizeof(path)));
  EXPECT_STREQ(path, "");
}

// A copy killed at any moment leaves the destination as it was or whole.
TEST_F(ScriptStorage, ACopyKilledMidWayLeavesTheOldFileWhole) {
  const size_t size = 4 << 20;
  char path[256];
  ASSERT_TRUE(FS_ScriptSavePath("Blizzard/Zones/dst", path, sizeof(path)));
  std::string dst = path;
  ASSERT_TRUE(FS_ScriptSavePath("Blizzard/Zones/src", path, sizeof(path)));
  std::string src = path;
  for (int attempt = 0; attempt < 3; attempt++) {
    SCOPED_TRACE(attempt);
    Write(dst, std::string(size, 'O'));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fs_test::Spawn([&] {
      close(ready[0]);
      for (int k = 0;; k++) {
        std::string temp = src + ".next";
        if (!gvn_test::WriteFile(temp, std::string(size, k % 2 ? 'B' : 'A')) || rename(temp.c_str(), src.c_str()) != 0)
          return 1;
        if (k == 1) (void)!write(ready[1], "x", 1);
        if (!FS_ScriptCopySave("Blizzard/Zones/src", "Blizzard/Zones/dst")) return 2;
      }
    });
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    for (int spin = 0; spin < attempt * 5000; spin++) sched_yield();
    kill(child, SIGKILL);
    EXPECT_EQ(fs_test::Wait(child), 128 + SIGKILL);
    std::string text;
    ASSERT_TRUE(gvn_test::ReadFile(dst, &text));
    ASSERT_EQ(text.size(), size);
    EXPECT_TRUE(text == std::string(size, 'O') || text == std::string(size, 'A') || text == std::string(size, 'B'));
  }
}

}  // namespace
