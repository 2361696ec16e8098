// Binding named saves to checkpoints of the script storage: bind, change,
// restore; tampered saves and binding files; the checkpoint forms and their
// budget; the orphan sweep; links; two processes; a process killed mid-way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/files/fs.h"
#include "common/files/fs_internal.h"
#include "tests/common/files/fs_fixture.h"

using fs_test::FsHome;
using fs_test::Spawn;
using fs_test::Wait;
using fs_test::ReadTree;
using fs_test::Write;
namespace stdfs = std::filesystem;

namespace {

std::string Random(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string text(size, 0);
  for (char &c : text) c = static_cast<char>(generator());
  return text;
}

std::string Compressible(size_t size) {
  std::string text;
  while (text.size() < size) text += "set zone_flag_" + std::to_string(text.size() % 97) + " = true\n";
  text.resize(size);
  return text;
}

class Scopes : public FsHome {
 protected:
  std::string Bindings() const { return saves_ + "/script/bindings"; }
  std::string Checkpoints() const { return saves_ + "/script/checkpoints"; }
  std::string Binding(const std::string &save) const { return Bindings() + "/" + save + ".sav.scope"; }
  // The checkpoint folder a binding names.
  std::string CheckpointOf(const std::string &save) const {
    std::string line;
    gvn_test::ReadFile(Binding(save), &line);
    return line.size() > 42 ? Checkpoints() + "/" + line.substr(10, 32) : "";
  }
  void LayOut(const std::map<std::string, std::string> &files) {
    std::string live = Live();
    for (auto &[name, text] : files) Write(live + "/" + name, text);
  }
  // A checkpoint folder that nobody names, last changed days ago.
  std::string MakeOrphan(int index, int days) {
    char id[33];
    snprintf(id, sizeof(id), "%032x", index + 0x1000);
    std::string dir = Checkpoints() + "/" + id;
    Write(dir + "/file", "old");
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time(nullptr) - days * 86400 - 60;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    utimensat(AT_FDCWD, dir.c_str(), times, 0);
    return dir;
  }
};

const std::map<std::string, std::string> kTree = {
    {"top.sav", "unnamed scope"},
    {"cache/scores", "1 2 3"},
    {"Blizzard/Zones/Act1.sav", "zone one"},
    {"Blizzard/Zones/big.txt", Compressible(100 * 1024)},
    {"Blizzard/Other/noise.bin", Random(5000, 1)},
};

std::map<std::string, std::string> Files(const std::map<std::string, std::string> &tree) {
  std::map<std::string, std::string> files;
  for (auto &[name, text] : tree)
    if (text != "<dir>") files[name] = text;
  return files;
}

TEST_F(Scopes, BindChangeRestoreGivesTheTreeBack) {
  LayOut(kTree);
  std::string live = Live();
  WriteSave("campaign", "the saved game");
  ASSERT_TRUE(FS_BindScriptSaveScope("campaign"));
  EXPECT_EQ(fs_test::Mode(Binding("campaign")), 0600);
  EXPECT_EQ(fs_test::Mode(Bindings() + "/.storage.lock"), 0600);
  for (const std::string &dir : {saves_ + "/script", Bindings(), Checkpoints(), CheckpointOf("campaign")})
    EXPECT_EQ(fs_test::Mode(dir), 0700) << dir;
  std::string line;
  gvn_test::ReadFile(Binding("campaign"), &line);
  EXPECT_EQ(line.size(), 77u);
  EXPECT_EQ(line.rfind("KELSCOPE2 ", 0), 0u);

  // The session goes on and changes its storage.
  Write(live + "/top.sav", "changed");
  stdfs::remove(live + "/cache/scores");
  Write(live + "/Blizzard/Zones/Act2.sav", "new zone");
  std::string old_identity = FS_ScriptScopeIdentity();

  ASSERT_TRUE(FS_RestoreScriptSaveScope("campaign.sav"));
  EXPECT_STRNE(FS_ScriptScopeIdentity(), old_identity.c_str());
  EXPECT_FALSE(gvn_test::Exists(live)) << "the old live tree is reset";
  auto restored = Files(ReadTree(Live()));
  restored.erase("probe.sav");
  EXPECT_EQ(restored, kTree);

  // Restoring again gives the same tree; the binding and checkpoint stay.
  ASSERT_TRUE(FS_RestoreScriptSaveScope("campaign"));
  restored = Files(ReadTree(Live()));
  restored.erase("probe.sav");
  EXPECT_EQ(restored, kTree);
}

TEST_F(Scopes, CheckpointFilesAreCompressedOnlyWhenSmaller) {
  LayOut(kTree);
  WriteSave("c", "save");
  ASSERT_TRUE(FS_BindScriptSaveScope("c"));
  std::string checkpoint = CheckpointOf("c");
  std::string stored;
  ASSERT_TRUE(gvn_test::ReadFile(checkpoint + "/Blizzard/Zones/big.txt", &stored));
  ASSERT_EQ(stored.rfind("KELPGZ1!\x1f\x8b", 0), 0u);
  EXPECT_LT(stored.size(), 20000u);
  EXPECT_EQ(fs_test::Mode(checkpoint + "/Blizzard/Zones/big.txt"), 0600);
  std::string random;
  ASSERT_TRUE(gvn_test::ReadFile(checkpoint + "/Blizzard/Other/noise.bin", &random));
  EXPECT_EQ(random, kTree.at("Blizzard/Other/noise.bin")) << "random bytes are stored as they are";

  // An independent gzip reads the stream after the magic.
  std::string gz = tmp_ / "big.gz";
  Write(gz, stored.substr(8));
  auto result = gvn_test::Run("/bin/sh", {"-c", "gzip -dc \"$0\"", gz});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, kTree.at("Blizzard/Zones/big.txt"));
}

TEST_F(Scopes, LiveFilesThatLookCompressedSurviveUnchanged) {
  // A file that is itself a checkpoint-compressed stream, and one that only
  // starts like one.
  std::string real_checkpoint;
  LayOut({{"a.txt", Compressible(50000)}});
  WriteSave("first", "x");
  ASSERT_TRUE(FS_BindScriptSaveScope("first"));
  ASSERT_TRUE(gvn_test::ReadFile(CheckpointOf("first") + "/a.txt", &real_checkpoint));
  ASSERT_EQ(real_checkpoint.rfind("KELPGZ1!", 0), 0u);
  FS_ResetScriptSaveScope();

  const std::map<std::string, std::string> tricky = {
      {"packed.bin", real_checkpoint},
      {"fake.bin", std::string("KELPGZ1!\x1f\x8b", 10) + Random(3000, 7)},
      {"magic-only.bin", "KELPGZ1!"},
      {"empty.bin", ""},
  };
  LayOut(tricky);
  WriteSave("second", "y");
  ASSERT_TRUE(FS_BindScriptSaveScope("second"));
  ASSERT_TRUE(FS_RestoreScriptSaveScope("second"));
  auto restored = Files(ReadTree(Live()));
  restored.erase("probe.sav");
  EXPECT_EQ(restored, tricky);
}

TEST_F(Scopes, ATamperedSaveOrBindingRestoresNothing) {
  LayOut(kTree);
  WriteSave("c", "the saved game");
  ASSERT_TRUE(FS_BindScriptSaveScope("c"));
  std::string good;
  ASSERT_TRUE(gvn_test::ReadFile(Binding("c"), &good));

  struct Tamper {
    const char *what;
    std::string save;     // the save file's text
    std::string binding;  // the binding file's text
    bool restores;
  };
  std::string id = good.substr(10, 32), rest = good.substr(42);
  const Tamper tampers[] = {
      {"untouched", "the saved game", good, true},
      {"trailing white space", "the saved game", good + " \t\n", true},
      {"same size, other bytes", "the saved gamE", good, false},
      {"longer save", "the saved game!", good, false},
      {"text after the hash", "the saved game", good.substr(0, 76) + " x\n", false},
      {"upper-case magic missing", "the saved game", "kelscope2" + good.substr(9), false},
      {"id not hexadecimal", "the saved game", "KELSCOPE2 " + std::string(31, '0') + "g" + rest, false},
      {"id too short", "the saved game", "KELSCOPE2 " + id.substr(1) + rest, false},
      {"empty binding", "the saved game", "", false},
      {"overlong binding", "the saved game", good.substr(0, 76) + std::string(100, ' ') + "\n", false},
  };
  for (const Tamper &t : tampers) {
    SCOPED_TRACE(t.what);
    WriteSave("c", t.save);
    Write(Binding("c"), t.binding);
    bool restored = FS_RestoreScriptSaveScope("c");
    EXPECT_EQ(restored, t.restores);
    char live[256];
    if (!restored) {
      EXPECT_FALSE(FS_ScriptSaveExists("top")) << "a failed restore leaves an empty live tree";
    } else {
      ASSERT_TRUE(FS_ScriptSavePath("top", live, sizeof(live)));
      std::string text;
      gvn_test::ReadFile(live, &text);
      EXPECT_EQ(text, "unnamed scope");
    }
  }
  EXPECT_FALSE(FS_RestoreScriptSaveScope("nobody"));
  EXPECT_FALSE(FS_RestoreScriptSaveScope("../c"));
}

// Any name a save may have binds: the binding is named after the save's
// file, whatever its characters (those a script name may not hold too).
TEST_F(Scopes, EveryNameASaveMayHaveBindsAndRestores) {
  const struct {
    const char *what;
    std::string name, file;
  } cases[] = {
      {"a device name elsewhere", "con", "con.sav"},
      {"a plus", "a+b", "a+b.sav"},
      {"brackets", "x(1)", "x(1).sav"},
      {"accents", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9.sav"},
      {"its extension given", "kept.sav", "kept.sav"},
      {"its extension in capitals", "LOUD.SAV", "LOUD.SAV"},
      {"200 characters", std::string(200, 'n'), std::string(200, 'n') + ".sav"},
      {"the longest", std::string(FS_SAVE_FILE_NAME_MAX - 4, 'm'), std::string(FS_SAVE_FILE_NAME_MAX - 4, 'm') + ".sav"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    FS_ResetScriptSaveScope();
    LayOut(kTree);
    Write(saves_ + "/" + c.file, "the saved game");
    ASSERT_TRUE(FS_BindScriptSaveScope(c.name.c_str()));
    EXPECT_TRUE(gvn_test::Exists(Bindings() + "/" + c.file + ".scope"));
    Write(Live() + "/top.sav", "changed");
    ASSERT_TRUE(FS_RestoreScriptSaveScope(c.name.c_str()));
    auto restored = Files(ReadTree(Live()));
    restored.erase("probe.sav");
    EXPECT_EQ(restored, kTree);
    ASSERT_TRUE(FS_UnbindScriptSaveScope(c.name.c_str()));
    EXPECT_FALSE(gvn_test::Exists(Bindings() + "/" + c.file + ".scope"));
  }
}

TEST_F(Scopes, EmptyTreeUnbindsAndBadEntriesFailTheBind) {
  LayOut(kTree);
  WriteSave("c", "save");
  ASSERT_TRUE(FS_BindScriptSaveScope("c"));
  ASSERT_TRUE(gvn_test::Exists(Binding("c")));

  // Nothing to keep: the binding goes.
  FS_ResetScriptSaveScope();
  ASSERT_TRUE(FS_BindScriptSaveScope("c"));
  EXPECT_FALSE(gvn_test::Exists(Binding("c")));
  stdfs::create_directories(Live() + "/Blizzard/Empty");
  stdfs::remove(Live() + "/probe.sav");
  EXPECT_TRUE(FS_BindScriptSaveScope("c")) << "folders without files hold no data";
  EXPECT_FALSE(gvn_test::Exists(Binding("c")));

  struct Bad {
    const char *what;
    void (*plant)(const std::string &live, const std::string &outside);
  };
  const Bad bads[] = {
      {"link at the top",
       [](const std::string &live, const std::string &outside) { ASSERT_EQ(symlink(outside.c_str(), (live + "/l").c_str()), 0); }},
      {"link to a file in a scope",
       [](const std::string &live, const std::string &outside) {
         ASSERT_EQ(symlink((outside + "/f").c_str(), (live + "/Blizzard/Zones/l.sav").c_str()), 0);
       }},
      {"folder at the top", [](const std::string &live, const std::string &) { stdfs::create_directory(live + "/other"); }},
      {"file in Blizzard", [](const std::string &live, const std::string &) { Write(live + "/Blizzard/loose", "x"); }},
      {"folder in cache", [](const std::string &live, const std::string &) { stdfs::create_directories(live + "/cache/sub"); }},
      {"folder in a scope",
       [](const std::string &live, const std::string &) { stdfs::create_directories(live + "/Blizzard/Zones/deeper"); }},
      {"hidden name", [](const std::string &live, const std::string &) { Write(live + "/.hidden", "x"); }},
      {"name with a colon", [](const std::string &live, const std::string &) { Write(live + "/a:b", "x"); }},
      {"fifo", [](const std::string &live, const std::string &) { mkfifo((live + "/pipe").c_str(), 0600); }},
  };
  std::string outside = tmp_ / "outside";
  Write(outside + "/f", "outside");
  for (const Bad &bad : bads) {
    SCOPED_TRACE(bad.what);
    FS_ResetScriptSaveScope();
    LayOut(kTree);
    ASSERT_TRUE(FS_BindScriptSaveScope("c"));
    ASSERT_TRUE(gvn_test::Exists(Binding("c")));
    bad.plant(Live(), outside);
    EXPECT_FALSE(FS_BindScriptSaveScope("c"));
    EXPECT_FALSE(FS_RestoreScriptSaveScope("c")) << "the old binding is gone";
  }
}

TEST_F(Scopes, BindFailsWhenTheSaveIsNoPlainFile) {
  LayOut(kTree);
  EXPECT_FALSE(FS_BindScriptSaveScope("missing"));
  std::string outside = tmp_ / "outside.sav";
  Write(outside, "x");
  stdfs::create_directories(saves_);
  ASSERT_EQ(symlink(outside.c_str(), (saves_ + "/linked.sav").c_str()), 0);
  EXPECT_FALSE(FS_BindScriptSaveScope("linked"));
  EXPECT_FALSE(FS_BindScriptSaveScope("bad/name"));
  EXPECT_FALSE(FS_BindScriptSaveScope("COM1"));
}

TEST_F(Scopes, TheBudgetLimitsFilesAndBytes) {
  std::string live = Live();
  stdfs::remove(live + "/probe.sav");
  for (int i = 0; i < 2049; i++) Write(live + "/f" + std::to_string(i), "x");
  WriteSave("big", "save");
  EXPECT_FALSE(FS_BindScriptSaveScope("big"));
  EXPECT_FALSE(gvn_test::Exists(Binding("big")));
  EXPECT_TRUE(ReadTree(Checkpoints()).empty()) << "no checkpoint is left behind";

  // The copy itself keeps to the budget it is given.
  std::string from = tmp_ / "from", to = tmp_ / "to";
  Write(from + "/a", "0123456789");
  struct Case {
    fs_copy_budget_t budget;
    bool compress;
    bool ok;
  };
  const Case cases[] = {
      {{0, 0}, true, true},
      {{2047, 0}, true, true},
      {{2048, 0}, true, false},
      {{0, CHECKPOINT_MAX_BYTES - 10}, true, true},
      {{0, CHECKPOINT_MAX_BYTES - 9}, true, false},
      {{0, CHECKPOINT_MAX_BYTES - 9}, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.budget.files << " files, " << c.budget.bytes << " bytes");
    stdfs::remove_all(to);
    stdfs::create_directory(to);
    fs_fd source(open(from.c_str(), O_RDONLY | O_DIRECTORY)), dest(open(to.c_str(), O_RDONLY | O_DIRECTORY));
    fs_copy_budget_t budget = c.budget;
    EXPECT_EQ(FS_CheckpointCopyTree(source.get(), dest.get(), 0, "", &budget, c.compress), c.ok);
    if (c.ok) {
      EXPECT_EQ(budget.files, c.budget.files + 1);
    }
  }
}

TEST_F(Scopes, SweepRemovesOldOrphansEightAtATime) {
  LayOut(kTree);
  WriteSave("kept", "save");
  ASSERT_TRUE(FS_BindScriptSaveScope("kept"));
  std::string bound = CheckpointOf("kept");
  struct timespec old_times[2] = {{time(nullptr) - 8 * 86400, 0}, {time(nullptr) - 8 * 86400, 0}};
  utimensat(AT_FDCWD, bound.c_str(), old_times, 0);
  std::vector<std::string> old_orphans;
  for (int i = 0; i < 9; i++) old_orphans.push_back(MakeOrphan(i, 8));
  std::string young = MakeOrphan(20, 6);
  Write(Checkpoints() + "/not-an-id/file", "x");

  FS_ScopeCollectOrphans();
  int left = 0;
  for (auto &dir : old_orphans) left += gvn_test::Exists(dir);
  EXPECT_EQ(left, 1) << "one sweep removes eight";
  EXPECT_TRUE(gvn_test::Exists(young));
  EXPECT_TRUE(gvn_test::Exists(bound));
  EXPECT_TRUE(gvn_test::Exists(Checkpoints() + "/not-an-id/file"));

  // A binding that cannot be read, or is too long, might name any
  // checkpoint: nothing is removed while it is there.
  stdfs::create_directory(Bindings() + "/odd.sav.scope");
  FS_ScopeCollectOrphans();
  left = 0;
  for (auto &dir : old_orphans) left += gvn_test::Exists(dir);
  EXPECT_EQ(left, 1);
  stdfs::remove(Bindings() + "/odd.sav.scope");
  Write(Bindings() + "/odd.sav.scope", std::string(159, 'x'));
  FS_ScopeCollectOrphans();
  left = 0;
  for (auto &dir : old_orphans) left += gvn_test::Exists(dir);
  EXPECT_EQ(left, 1);
  stdfs::remove(Bindings() + "/odd.sav.scope");

  // Unbinding sweeps too, and the checkpoint it freed is a week old.
  EXPECT_TRUE(FS_UnbindScriptSaveScope("kept"));
  EXPECT_FALSE(gvn_test::Exists(Binding("kept")));
  for (auto &dir : old_orphans) EXPECT_FALSE(gvn_test::Exists(dir));
  EXPECT_FALSE(gvn_test::Exists(bound));
  EXPECT_TRUE(gvn_test::Exists(young));
  EXPECT_TRUE(FS_UnbindScriptSaveScope("never-bound"));
}

TEST_F(Scopes, PlantedLinksInTheScriptFoldersAreNotFollowed) {
  std::string outside = tmp_ / "outside";
  struct Plant {
    const char *where;  // below the save directory
    bool directory;
  };
  const Plant plants[] = {
      {"script", true},
      {"script/bindings", true},
      {"script/checkpoints", true},
      {"script/bindings/.storage.lock", false},
      {"script/bindings/c.sav.scope", false},
  };
  for (const Plant &plant : plants) {
    SCOPED_TRACE(plant.where);
    FS_ResetScriptSaveScope();
    stdfs::remove_all(saves_ + "/script");
    stdfs::remove_all(outside);
    Write(outside + "/c.sav.scope", "KELSCOPE2 outside");
    Write(outside + "/.storage.lock", "outside");
    Write(outside + "/keep", "outside");
    auto before = ReadTree(outside);
    std::string link = saves_ + "/" + plant.where;
    gvn_test::MakeDirs(stdfs::path(link).parent_path().string());
    std::string target = plant.directory ? outside : outside + "/" + stdfs::path(link).filename().string();
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    LayOut(kTree);
    WriteSave("c", "save");
    FS_BindScriptSaveScope("c");
    FS_RestoreScriptSaveScope("c");
    FS_UnbindScriptSaveScope("c");
    FS_ScopeCollectOrphans();
    EXPECT_EQ(ReadTree(outside), before);
  }
  // The temporary name of a binding is created exclusively.
  FS_ResetScriptSaveScope();
  stdfs::remove_all(saves_ + "/script");
  LayOut(kTree);
  WriteSave("c", "save");
  gvn_test::MakeDirs(Bindings());
  std::string temp = Bindings() + "/.c.sav." + FS_ScriptScopeIdentity() + ".tmp";
  ASSERT_EQ(symlink((outside + "/keep").c_str(), temp.c_str()), 0);
  EXPECT_FALSE(FS_BindScriptSaveScope("c"));
  std::string kept;
  gvn_test::ReadFile(outside + "/keep", &kept);
  EXPECT_EQ(kept, "outside");
}

// Lays out generation k of a tree whose files all say k, then the save.
bool WriteGeneration(int k, const std::string &saves) {
  char path[256];
  for (const char *name : {"top", "Blizzard/Zones/a", "Blizzard/Zones/b", "Blizzard/Act2/c"}) {
    if (!FS_ScriptSavePath(name, path, sizeof(path))) return false;
    std::string text = std::to_string(k) + "\n" + Compressible(static_cast<size_t>(2000 + k % 7));
    if (!gvn_test::WriteFile(path, text)) return false;
  }
  std::string temp = saves + "/c.sav.tmp";
  return gvn_test::WriteFile(temp, "save " + std::to_string(k)) && rename(temp.c_str(), (saves + "/c.sav").c_str()) == 0;
}

// After a restore every file of the live tree comes from one generation.
int RestoredGeneration() {
  char path[256];
  int generation = -1;
  for (const char *name : {"top", "Blizzard/Zones/a", "Blizzard/Zones/b", "Blizzard/Act2/c"}) {
    if (!FS_ScriptSavePath(name, path, sizeof(path))) return -2;
    std::string text;
    if (!gvn_test::ReadFile(path, &text)) return -2;
    int k = atoi(text.c_str());
    if (generation >= 0 && k != generation) return -2;
    generation = k;
  }
  return generation;
}

TEST_F(Scopes, TwoProcessesBindAndRestoreAtOnce) {
  const int rounds = 25;
  pid_t binder = Spawn([&] {
    for (int k = 0; k < rounds; k++) {
      FS_ResetScriptSaveScope();
      if (!WriteGeneration(k, saves_) || !FS_BindScriptSaveScope("c")) return 1;
    }
    return 0;
  });
  pid_t restorer = Spawn([&] {
    int restored = 0;
    for (int i = 0; i < rounds * 4; i++) {
      if (!FS_RestoreScriptSaveScope("c")) continue;
      int generation = RestoredGeneration();
      if (generation < 0) return 2;  // a mixed or broken tree
      restored++;
    }
    return 0;
  });
  EXPECT_EQ(Wait(binder), 0);
  EXPECT_EQ(Wait(restorer), 0);
  std::string save;
  gvn_test::ReadFile(saves_ + "/c.sav", &save);
  ASSERT_TRUE(FS_RestoreScriptSaveScope("c"));
  EXPECT_EQ(RestoredGeneration(), rounds - 1);
}

TEST_F(Scopes, AProcessKilledWhileBindingLeavesNoHalfFiles) {
  for (int attempt = 0; attempt < 4; attempt++) {
    SCOPED_TRACE(attempt);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = Spawn([&] {
      close(ready[0]);
      for (int k = 0;; k++) {
        FS_ResetScriptSaveScope();
        if (!WriteGeneration(k, saves_) || !FS_BindScriptSaveScope("c")) return 1;
        if (k == 2 + attempt) (void)!write(ready[1], "x", 1);
      }
    });
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    // Let it run into the middle of another bind, wherever that is.
    for (int spin = 0; spin < attempt * 20000; spin++) sched_yield();
    kill(child, SIGKILL);
    EXPECT_EQ(Wait(child), 128 + SIGKILL);

    // Any binding left is whole, and a restore it allows gives one
    // generation: the one the save names.
    std::string line;
    if (gvn_test::ReadFile(Binding("c"), &line)) {
      EXPECT_EQ(line.size(), 77u);
      EXPECT_EQ(line.back(), '\n');
    }
    if (FS_RestoreScriptSaveScope("c")) {
      std::string save;
      gvn_test::ReadFile(saves_ + "/c.sav", &save);
      EXPECT_EQ("save " + std::to_string(RestoredGeneration()), save);
    }
  }
}

}  // namespace
