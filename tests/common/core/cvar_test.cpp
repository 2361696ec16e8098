// Console variables in process: readings, flags, retirement, aliases, the
// configuration writer and the command-line passes.
#include <gtest/gtest.h>
#include <locale.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/core/cmd.h"
#include "common/core/com.h"
#include "common/core/cvar.h"
#include "support/core_init.h"
#include "support/test_support.h"

namespace {

class Cvars : public ::testing::Test {
 protected:
  void SetUp() override { gvn_test::InitCore(); }
};

TEST_F(Cvars, GetKeepsAnExistingValueAndAddsFlags) {
  cvar_t *var = Cvar_Get("gvn_keep", "first", 0);
  ASSERT_NE(var, nullptr);
  EXPECT_EQ(var->modified, 1);
  cvar_t *again = Cvar_Get("gvn_keep", "second", CVAR_ARCHIVE);
  EXPECT_EQ(again, var);
  EXPECT_STREQ(var->string, "first");
  EXPECT_EQ(var->flags, CVAR_ARCHIVE);
}

TEST_F(Cvars, SettingTheSameTextChangesNothing) {
  cvar_t *var = Cvar_Set("gvn_same", "text");
  var->modified = 0;
  char *before = var->string;
  Cvar_Set("gvn_same", "text");
  EXPECT_EQ(var->string, before);
  EXPECT_EQ(var->modified, 0);
  Cvar_Set("gvn_same", "other");
  EXPECT_EQ(var->modified, 1);
}

struct ReadingCase {
  const char *text;
  float value;
  int32_t integer;
};

TEST_F(Cvars, ReadingsAreDefinedForEveryText) {
  const ReadingCase cases[] = {
      {"12", 12.0f, 12},         {"-2.75", -2.75f, -2},        {"1e20", 1e20f, INT32_MAX},
      {"-1e20", -1e20f, INT32_MIN}, {"inf", INFINITY, INT32_MAX}, {"words", 0.0f, 0},
      {"", 0.0f, 0},             {"0x10", 16.0f, 16},
  };
  for (const ReadingCase &c : cases) {
    SCOPED_TRACE(c.text);
    cvar_t *var = Cvar_Set("gvn_reading", c.text);
    EXPECT_EQ(var->value, c.value);
    EXPECT_EQ(var->integer, c.integer);
  }
  cvar_t *nan_var = Cvar_Set("gvn_reading", "nan");
  EXPECT_TRUE(std::isnan(nan_var->value));
  EXPECT_EQ(nan_var->integer, 0);
}

TEST_F(Cvars, NumbersReadInTheCLocaleWhateverTheProcessLocale) {
  // A locale whose decimal separator is a comma, when the machine has one.
  const char *previous = setlocale(LC_NUMERIC, nullptr);
  std::string saved = previous ? previous : "C";
  bool comma = setlocale(LC_NUMERIC, "de_DE.UTF-8") || setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  cvar_t *var = Cvar_Set("gvn_locale", "2.5");
  EXPECT_EQ(var->value, 2.5f);
  Cvar_SetValue("gvn_locale", 0.25f);
  EXPECT_STREQ(Cvar_String("gvn_locale", ""), "0.25");
  setlocale(LC_NUMERIC, saved.c_str());
  if (!comma) GTEST_SKIP() << "no comma locale installed; checked in the C locale only";
}

TEST_F(Cvars, InvalidAndRefusedNames) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(Cvar_Get("two words", "x", 0), nullptr);
  EXPECT_EQ(Cvar_Get("semi;colon", "x", 0), nullptr);
  EXPECT_EQ(Cvar_Get("quo\"te", "x", 0), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Cvar_Get: invalid cvar name \"two words\""), std::string::npos);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Cvar_Set("r_module", "x"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Cvars, ReplacedStringsAreRetiredWhileConcurrent) {
  cvar_t *var = Cvar_Set("gvn_retire", "one");
  const char *held = Cvar_String("gvn_retire", "");
  Cvar_SetConcurrent(true);
  Cvar_Set("gvn_retire", "two");
  Cvar_Set("gvn_retire", "three");
  EXPECT_EQ(Cvar_RetiredCount(), 2u);
  EXPECT_STREQ(held, "one");  // still readable until the release between frames
  Cvar_ReleaseRetired();
  EXPECT_EQ(Cvar_RetiredCount(), 0u);
  Cvar_SetConcurrent(false);
  Cvar_Set("gvn_retire", "four");
  EXPECT_EQ(Cvar_RetiredCount(), 0u);
  EXPECT_STREQ(var->string, "four");
}

TEST_F(Cvars, SetAndSetaCommands) {
  Cmd_ExecuteString("set gvn_words one two   three");
  EXPECT_STREQ(Cvar_String("gvn_words", ""), "one two three");
  EXPECT_EQ(Cvar_Flags("gvn_words") & CVAR_ARCHIVE, 0u);
  Cmd_ExecuteString("seta gvn_words kept");
  EXPECT_EQ(Cvar_Flags("gvn_words") & CVAR_ARCHIVE, CVAR_ARCHIVE);
  testing::internal::CaptureStdout();
  Cmd_ExecuteString("set gvn_words");
  Cmd_ExecuteString("set gvn_never_defined");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\"gvn_words\" is \"kept\"\n"), std::string::npos);
  EXPECT_NE(out.find("\"gvn_never_defined\" is undefined\n"), std::string::npos);
}

TEST_F(Cvars, VariableNamedAsACommandPrintsOrSets) {
  Cvar_GetD("gvn_described", "v", 0, "what it is");
  testing::internal::CaptureStdout();
  Cmd_ExecuteString("gvn_described");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\"gvn_described\" is \"v\"  \xE2\x80\x94 what it is\n");
  Cmd_ExecuteString("gvn_described new value");
  EXPECT_STREQ(Cvar_String("gvn_described", ""), "new value");
}

TEST_F(Cvars, AliasesOnlyInsideTheStartupWindow) {
  Cvar_Set("gvn_canonical", "c");
  Cvar_Set("gvn_old", "from-old");
  Cvar_SetAliasWindow(true);
  Cmd_ExecuteString("cvar_alias gvn_old gvn_canonical");
  EXPECT_STREQ(Cvar_String("gvn_canonical", ""), "from-old");
  EXPECT_EQ(Cvar_Find("gvn_old"), Cvar_Find("gvn_canonical"));
  Cmd_ExecuteString("gvn_old via-alias");
  EXPECT_STREQ(Cvar_String("gvn_canonical", ""), "via-alias");
  Cvar_EndConfig();
  Cvar_Set("gvn_canonical2", "x");
  testing::internal::CaptureStderr();
  Cmd_ExecuteString("cvar_alias gvn_late gvn_canonical2");
  Cmd_ExecuteString("cvar_alias gvn_x gvn_missing_canonical");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cvar_alias: declare gvn_late in startup config before modules cache cvars"), std::string::npos);
  EXPECT_NE(err.find("cvar_alias: define canonical cvar gvn_missing_canonical first"), std::string::npos);
}

TEST_F(Cvars, WriterRefusesControlCharactersAndReplacesTheFileWhole) {
  gvn_test::TempDir dir;
  std::string path = dir / "config.cfg";
  gvn_test::WriteFile(path, "old contents\n");
  Cvar_Get("gvn_multiline", "", CVAR_ARCHIVE);
  Cvar_Set("gvn_multiline", "line\nquit");
  Cvar_Get("gvn_quoted", "", CVAR_ARCHIVE);
  Cvar_Set("gvn_quoted", "say \"hi\" \\o/");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Cvar_WriteConfig(path.c_str()));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Cvar_WriteConfig: gvn_multiline holds a control character and is not written"),
            std::string::npos);
  std::string text;
  ASSERT_TRUE(gvn_test::ReadFile(path, &text));
  EXPECT_EQ(text.find("gvn_multiline"), std::string::npos);
  EXPECT_EQ(text.find("old contents"), std::string::npos);
  EXPECT_NE(text.find("seta gvn_quoted \"say \\\"hi\\\" \\\\o/\"\n"), std::string::npos) << text;
  Cvar_Set("gvn_multiline", "");
  // Reading the file back gives the same value.
  Cvar_Set("gvn_quoted", "changed");
  ASSERT_TRUE(Cvar_LoadConfig(path.c_str()));
  Cbuf_Execute();
  EXPECT_STREQ(Cvar_String("gvn_quoted", ""), "say \"hi\" \\o/");
  // No temporary file is left beside it.
  int entries = 0;
  for (auto &entry : std::filesystem::directory_iterator(dir.path())) entries += entry.is_regular_file();
  EXPECT_EQ(entries, 1);
}

// Files beside the configuration other than itself (temporaries).
int Leftovers(const std::string &dir, const std::string &name) {
  int count = 0;
  for (auto &entry : std::filesystem::directory_iterator(dir)) {
    std::string file = entry.path().filename().string();
    count += file != name && file.rfind(name, 0) == 0;
  }
  return count;
}

// A file larger than the command buffer runs whole, in pieces as the buffer
// empties, and before what is added after it; one line longer than the
// whole buffer is dropped with its line.
TEST_F(Cvars, LoadConfigRunsAFileLargerThanTheBufferInPieces) {
  gvn_test::TempDir dir;
  std::string text;
  for (int i = 0; i < 600; i++) text += "set gvn_piece_" + std::to_string(i) + " \"" + std::string(400, 'p') + "\"\n";
  text += "set gvn_piece_order config\n";
  text += "set gvn_piece_long " + std::string(CMD_BUFFER_SIZE + 10, 'l') + "\n";
  text += "set gvn_piece_last done";
  ASSERT_GT(text.size(), 2 * CMD_BUFFER_SIZE);
  gvn_test::WriteFile(dir / "big.cfg", text);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Cvar_LoadConfig((dir / "big.cfg").c_str()));
  EXPECT_TRUE(Cbuf_AddText("set gvn_piece_order after\n"));
  Cbuf_Execute();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("overflow"), std::string::npos) << err;
  EXPECT_NE(err.find("Cbuf_Execute: a line of 131101 bytes, more than 1023, not run: set gvn_piece_long lll"), std::string::npos) << err;
  for (int i = 0; i < 600; i += 599)
    EXPECT_EQ(std::string(Cvar_String(("gvn_piece_" + std::to_string(i)).c_str(), "")), std::string(400, 'p'));
  EXPECT_STREQ(Cvar_String("gvn_piece_order", ""), "after");
  EXPECT_STREQ(Cvar_String("gvn_piece_long", "unset"), "unset");
  EXPECT_STREQ(Cvar_String("gvn_piece_last", ""), "done");
  EXPECT_FALSE(Cvar_LoadConfig((dir / "missing.cfg").c_str()));
  EXPECT_FALSE(Cvar_LoadConfig(""));
}

// What the writer writes reads back: a file of 200 KB, values with tabs,
// the longest value a line holds; a longer one is refused when set.
TEST_F(Cvars, WhatTheWriterWritesReadsBack) {
  gvn_test::TempDir dir;
  std::string path = dir / "config.cfg";
  std::string long_value(380, 'v');
  for (int i = 0; i < 520; i++) Cmd_ExecuteString(("seta gvn_many_" + std::to_string(i) + " " + long_value).c_str());
  Cvar_Get("gvn_tabbed", "", CVAR_ARCHIVE);
  Cvar_Set("gvn_tabbed", "a\tb\t\"c\"");
  // "seta gvn_longest \"...\"" is exactly the longest line that runs.
  const std::string longest(MAX_CMD_LINE - strlen("seta gvn_longest \"\""), 'x');
  Cvar_Get("gvn_longest", "", CVAR_ARCHIVE);
  Cvar_Set("gvn_longest", longest.c_str());
  testing::internal::CaptureStderr();
  Cvar_Set("gvn_longest", (longest + "y").c_str());
  Cmd_ExecuteString(("seta gvn_too_long " + std::string(1013, 'z')).c_str());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Cvar_Set: gvn_longest is kept in the configuration file, where a value of 1005 characters would "
                     "not read back (a line of 1024 bytes, at most 1023); not set"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Cvar_Set: gvn_too_long is kept"), std::string::npos) << err;
  EXPECT_EQ(std::string(Cvar_String("gvn_longest", "")), longest);
  EXPECT_STREQ(Cvar_String("gvn_too_long", "unset"), "unset");

  ASSERT_TRUE(Cvar_WriteConfig(path.c_str()));
  std::string text;
  ASSERT_TRUE(gvn_test::ReadFile(path, &text));
  EXPECT_GT(text.size(), 200u * 1024);
  for (int i = 0; i < 520; i += 519) Cvar_Set(("gvn_many_" + std::to_string(i)).c_str(), "lost");
  Cvar_Set("gvn_tabbed", "lost");
  Cvar_Set("gvn_longest", "lost");
  ASSERT_TRUE(Cvar_LoadConfig(path.c_str()));
  Cbuf_Execute();
  for (int i = 0; i < 520; i += 519) EXPECT_EQ(std::string(Cvar_String(("gvn_many_" + std::to_string(i)).c_str(), "")), long_value);
  EXPECT_STREQ(Cvar_String("gvn_tabbed", ""), "a\tb\t\"c\"");
  EXPECT_EQ(std::string(Cvar_String("gvn_longest", "")), longest);
  EXPECT_EQ(Leftovers(dir.path(), "config.cfg"), 0);
}

// A configuration that is a link (a dotfiles set-up) is written through to
// its target, which keeps its permissions; the link stays a link, also when
// its target does not exist yet.
TEST_F(Cvars, AWriteGoesThroughALinkedConfiguration) {
  gvn_test::TempDir dir;
  gvn_test::MakeDirs(dir / "dotfiles");
  std::string path = dir / "config.cfg";
  gvn_test::WriteFile(dir / "dotfiles/config.cfg", "old\n");
  ASSERT_EQ(chmod((dir / "dotfiles/config.cfg").c_str(), 0640), 0);
  ASSERT_EQ(symlink("dotfiles/config.cfg", path.c_str()), 0);
  Cmd_ExecuteString("seta gvn_linked through");
  ASSERT_TRUE(Cvar_WriteConfig(path.c_str()));
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  std::string text;
  ASSERT_TRUE(gvn_test::ReadFile(dir / "dotfiles/config.cfg", &text));
  EXPECT_NE(text.find("seta gvn_linked \"through\"\n"), std::string::npos) << text;
  EXPECT_EQ(std::filesystem::status(dir / "dotfiles/config.cfg").permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0640));
  std::string dangling = dir / "other.cfg";
  ASSERT_EQ(symlink((dir / "dotfiles/new.cfg").c_str(), dangling.c_str()), 0);
  ASSERT_TRUE(Cvar_WriteConfig(dangling.c_str()));
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  EXPECT_TRUE(gvn_test::ReadFile(dir / "dotfiles/new.cfg", &text));
  EXPECT_EQ(Leftovers(dir / "dotfiles", "config.cfg") + Leftovers(dir / "dotfiles", "new.cfg"), 0);
}

// A writer killed at any moment leaves at most its one temporary name,
// which the next write removes; the configuration is the old one or the
// new one, whole.
TEST_F(Cvars, KilledWritesLeaveNoTemporaries) {
  gvn_test::TempDir dir;
  std::string path = dir / "config.cfg";
  for (int i = 0; i < 300; i++) Cmd_ExecuteString(("seta gvn_kill_" + std::to_string(i) + " " + std::string(300, 'k')).c_str());
  gvn_test::WriteFile(path + ".tmp", "left by a writer that died");
  for (int round = 0; round < 20; round++) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      FILE *quiet = freopen("/dev/null", "w", stderr);
      (void)quiet;
      for (int i = 0;; i++) {
        Cvar_WriteConfig(path.c_str());
        if (i == 0 && write(ready[1], "x", 1) != 1) _exit(1);
      }
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);  // one write is whole: the next is under way
    close(ready[0]);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string text;
    ASSERT_TRUE(gvn_test::ReadFile(path, &text));
    EXPECT_NE(text.find("seta gvn_kill_99 "), std::string::npos) << "round " << round;
  }
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Cvar_WriteConfig(path.c_str()));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Leftovers(dir.path(), "config.cfg"), 0);
}

struct EarlyCase {
  std::vector<const char *> argv;
  const char *variable;
  const char *value;
  const char *late;  // the late pass's text after the consuming early pass
};

TEST_F(Cvars, EarlyAndLatePassesOverTheArguments) {
  Cvar_Get("gvn_flag", "0", 0);
  const EarlyCase cases[] = {
      {{"veldmark", "+set", "gvn_flag", "5"}, "gvn_flag", "5", ""},
      {{"veldmark", "+gvn_flag", "word", "-tft"}, "gvn_flag", "word", ""},
      {{"veldmark", "+gvn_flag", "+menu_thing"}, "gvn_flag", "1", "menu_thing\n"},
      {{"veldmark", "+gvn_flag"}, "gvn_flag", "1", ""},
      {{"veldmark", "+gvn_flag", "-"}, "gvn_flag", "-", ""},
      {{"veldmark", "+tft"}, "fs_expansion", "1", ""},
      {{"veldmark", "+load", "my save", "+say", "a\"b", "c\\d"}, "gvn_flag", "0", "load \"my save\"\nsay \"a\\\"b\" c\\d\n"},
      {{"veldmark", "+set", "gvn_flag"}, "gvn_flag", "0", "set gvn_flag\n"},
  };
  for (const EarlyCase &c : cases) {
    SCOPED_TRACE(c.argv[1]);
    Cvar_Set("gvn_flag", "0");
    Cvar_Set("fs_expansion", "0");
    std::vector<char *> argv;
    for (const char *a : c.argv) argv.push_back(const_cast<char *>(a));
    COM_InitArgv(static_cast<int>(argv.size()), argv.data());
    Cbuf_AddEarlyCommands(false);
    EXPECT_STREQ(Cvar_String(c.variable, ""), c.value);
    Cbuf_AddEarlyCommands(true);
    uint32_t before = Cbuf_Pending();
    Cbuf_AddLateCommands();
    std::string late(Cbuf_Tail() - (Cbuf_Pending() - before), Cbuf_Pending() - before);
    EXPECT_EQ(late, c.late);
    // "load" looks for the save in the portable folder, which it makes
    // relative to the working folder: not the build folder, where the
    // programs the other tests run would take it for the shipped one.
    gvn_test::TempDir elsewhere;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Cbuf_Execute();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(chdir(cwd), 0);
  }
  char program[] = "veldmark";
  char *argv[] = {program, nullptr};
  COM_InitArgv(1, argv);
}

TEST_F(Cvars, ArgumentTableKeeps64AndEmptiesLongOnes) {
  std::vector<std::string> strings(70, "x");
  strings[1] = std::string(1024, 'L');
  strings[2] = std::string(1023, 'k');
  std::vector<char *> argv;
  for (auto &s : strings) argv.push_back(s.data());
  testing::internal::CaptureStderr();
  COM_InitArgv(70, argv.data());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("argc > MAX_NUM_ARGVS"), std::string::npos);
  EXPECT_EQ(COM_Argc(), 64);
  EXPECT_STREQ(COM_Argv(1), "");
  EXPECT_EQ(std::string(COM_Argv(2)).size(), 1023u);
  EXPECT_STREQ(COM_Argv(64), "");
  EXPECT_STREQ(COM_Argv(-1), "");
  COM_ClearArgv(2);
  EXPECT_STREQ(COM_Argv(2), "");
  char program[] = "veldmark";
  char *one[] = {program, nullptr};
  COM_InitArgv(1, one);
}

// Errors one after another are one line each, with or without a line feed
// of their own; none of them nests in the one before.
TEST_F(Cvars, EachErrorIsOneLine) {
  testing::internal::CaptureStderr();
  Com_Error(ERR_DATA, "first %d\n", 1);
  Com_Error(ERR_DATA, "Invalid loading screen payload");
  Com_Error(ERR_INTERNAL, "%s", "");
  Com_Error(ERR_DATA, "CL_ParseUIEntityStats: %s", "short");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "first 1\nInvalid loading screen payload\n\nCL_ParseUIEntityStats: short\n");
  EXPECT_STREQ(Com_LastError(), "CL_ParseUIEntityStats: short\n");
}

}  // namespace
