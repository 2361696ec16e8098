// The real program started as a user starts it: a temporary HOME, a data
// folder, and the exit status and output it gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/net/net_test_socket.h"
#include "support/test_support.h"


using gvn_test::RunOptions;
using gvn_test::TempDir;

namespace {

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = home_.path() + "/data";
    gvn_test::MakeDirs(data_ + "/Maps");
    user_ = home_.path() + "/.local/share/vidavazo-3";
  }
  RunOptions Options() const {
    RunOptions options;
    options.env = {"HOME=" + home_.path()};
    return options;
  }
  gvn_test::RunResult Veldmark(std::vector<std::string> args) const { return gvn_test::Run("veldmark", args, Options()); }

  TempDir home_;
  std::string data_;
  std::string user_;
};

struct ExitCase {
  const char *name;
  std::vector<std::string> args;  // "$DATA" stands for the data folder
  int status;
  const char *out;  // text standard output must hold ("" for no check)
  const char *err;  // text standard error must hold
};

TEST_F(Startup, ArgumentsGiveTheirStatusAndText) {
  const ExitCase cases[] = {
      {"version", {"-version"}, 0, "0.3.0\n", ""},
      {"version wins over everything", {"+dedicated", "1", "-data", "/nowhere", "-version"}, 0, "0.3.0\n", ""},
      {"no data folder", {}, 1, "Usage:\n  veldmark -data <folder> +map <map>", ""},
      {"usage examples keep two backslashes", {}, 1, "+map Maps\\\\Campaign\\\\Human02.w3m", ""},
      {"data folder missing", {"-data", "/nonexistent/folder"}, 1, "", "Failed to add data directory: /nonexistent/folder\n"},
      {"dedicated without map",
       {"-data", "$DATA", "+dedicated", "1"},
       1,
       "",
       "Dedicated server requires +map <map> unless an external controller is active\n"},
      {"map that does not exist", {"-data", "$DATA", "+map", "Nothing"}, 1, "", "Can't find map Nothing\nRun \"maps\" to list available maps.\n"},
      {"frame limit ends the run", {"-data", "$DATA", "+set", "com_frame_limit", "2"}, 0, "", "Veldmark initialized."},
  };
  for (const ExitCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    for (const std::string &a : c.args) args.push_back(a == "$DATA" ? data_ : a);
    auto result = Veldmark(args);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
  }
}

TEST_F(Startup, VersionRunsNothingElse) {
  auto result = Veldmark({"-version"});
  EXPECT_EQ(result.out, "0.3.0\n");
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(gvn_test::Exists(user_));
}

TEST_F(Startup, PerUserDirectoryFollowsXdgOnlyWhenAbsolute) {
  TempDir xdg;
  RunOptions options = Options();
  options.env.push_back("XDG_DATA_HOME=" + xdg.path());
  gvn_test::Run("veldmark", {"-data", data_, "+set", "com_frame_limit", "1"}, options);
  EXPECT_TRUE(gvn_test::Exists(xdg.path() + "/vidavazo-3/Maps/Download"));

  options = Options();
  options.env.push_back("XDG_DATA_HOME=relative/place");
  gvn_test::Run("veldmark", {"-data", data_, "+set", "com_frame_limit", "1"}, options);
  EXPECT_TRUE(gvn_test::Exists(user_ + "/Maps/Download"));
}

TEST_F(Startup, CommandLineWinsOverConfigFiles) {
  gvn_test::MakeDirs(user_);
  gvn_test::WriteFile(user_ + "/config.cfg", "seta name \"FromConfig\"\nseta sv_hostname \"ConfigHost\"\n");
  gvn_test::WriteFile(user_ + "/autoexec.cfg", "set name FromAutoexec\nset scr_showfps 7\n");
  // The command line wins; autoexec.cfg runs after config.cfg.
  auto result = Veldmark({"-data", data_, "+name", "FromCommandLine", "+set", "com_frame_limit", "2", "+cvarlist"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("name                         \"FromCommandLine\""), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("scr_showfps                  \"7\""), std::string::npos);
  EXPECT_NE(result.out.find("sv_hostname                  \"ConfigHost\""), std::string::npos);
}

TEST_F(Startup, ArchivedValuesSurviveWriteconfigAndRestart) {
  const std::vector<std::string> values = {
      "plain",
      "with \"quotes\" inside",
      "back\\slash",
      "a\\\";quit;\\\"",
      "semi;colon;quit",
      "trailing backslash\\",
      "// not a comment",
      "",
  };
  std::string cmdfile = home_.path() + "/cmd.txt";
  for (const std::string &value : values) {
    SCOPED_TRACE(value);
    // The value goes in through a command file, so no shell quoting stands
    // between the test and the engine's own tokenizer.
    std::string escaped;
    for (char c : value) {
      if (c == '"' || c == '\\') escaped += '\\';
      escaped += c;
    }
    gvn_test::WriteFile(cmdfile, "seta gvn_test_value \"" + escaped + "\"\nwriteconfig\n");
    auto first = Veldmark({"-data", data_, "+set", "com_cmdfile", cmdfile, "+set", "com_frame_limit", "3"});
    ASSERT_EQ(first.status, 0) << first.err;
    std::string config;
    ASSERT_TRUE(gvn_test::ReadFile(user_ + "/config.cfg", &config));

    // Restart: the value comes back from config.cfg unchanged, and nothing
    // in it ran as a command of its own.
    gvn_test::WriteFile(cmdfile, "gvn_test_value\nwriteconfig\n");
    auto second = Veldmark({"-data", data_, "+set", "com_cmdfile", cmdfile, "+set", "com_frame_limit", "3"});
    EXPECT_EQ(second.err.find("Unknown command"), std::string::npos) << second.err << config;
    EXPECT_NE(second.out.find("\"gvn_test_value\" is \"" + value + "\"\n"), std::string::npos) << second.out << config;
    std::string rewritten;
    ASSERT_TRUE(gvn_test::ReadFile(user_ + "/config.cfg", &rewritten));
    EXPECT_EQ(rewritten, config);
  }
}

TEST_F(Startup, WrittenConfigurationStartsWithItsHeader) {
  std::string cmdfile = home_.path() + "/cmd.txt";
  gvn_test::WriteFile(cmdfile, "seta safe ok\nwriteconfig\n");
  auto result = Veldmark({"-data", data_, "+set", "com_cmdfile", cmdfile, "+set", "com_frame_limit", "3"});
  ASSERT_EQ(result.status, 0);
  std::string config;
  ASSERT_TRUE(gvn_test::ReadFile(user_ + "/config.cfg", &config));
  EXPECT_EQ(config.rfind("// generated by vidavazo-3, do not modify\n"
                         "// Loaded after the shipped game defaults and before autoexec.cfg.\n\n",
                         0),
            0u);
  EXPECT_NE(config.find("seta safe \"ok\"\n"), std::string::npos);
  EXPECT_NE(config.find("seta data \"" + data_ + "\"\n"), std::string::npos);
}

TEST_F(Startup, CommandFileRunsOnceAndIsDeleted) {
  std::string cmdfile = home_.path() + "/cmd.txt";
  const std::string text = "set gvn_marker yes\ngvn_marker\n";
  gvn_test::WriteFile(cmdfile, text);
  auto result = gvn_test::Run("veldmark", {"-data", data_, "+set", "com_cmdfile", cmdfile, "+set", "com_frame_limit", "3"}, Options());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(gvn_test::Exists(cmdfile));
  EXPECT_NE(result.err.find("com_cmdfile: running " + std::to_string(text.size()) + " bytes from " + cmdfile), std::string::npos) << result.err;
  EXPECT_NE(result.out.find("\"gvn_marker\" is \"yes\""), std::string::npos) << result.out;
}

// A command file that is no regular file (a FIFO, a folder) never blocks
// or repeats: it is said once and not run, and the run goes on to its end.
TEST_F(Startup, ACommandFileThatIsNoRegularFileIsSaidOnce) {
  std::string fifo = home_.path() + "/cmd.fifo", folder = home_.path() + "/cmd.dir";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  gvn_test::MakeDirs(folder);
  for (const std::string &path : {fifo, folder}) {
    SCOPED_TRACE(path);
    RunOptions options = Options();
    options.timeout_seconds = 30;
    auto result = gvn_test::Run("veldmark", {"-data", data_, "+set", "com_cmdfile", path, "+set", "com_frame_limit", "20"},
                                options);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string line = "com_cmdfile: " + path + " is no regular file; it is not run\n";
    size_t first = result.err.find(line);
    EXPECT_NE(first, std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(line, first + 1), std::string::npos) << "said once";
    EXPECT_EQ(result.err.find("not run: -1 bytes"), std::string::npos) << result.err;
  }
}

// A command file that cannot be removed (in a folder that cannot be
// written, or another user's in a sticky folder) runs once and is said
// once; it runs again only once it changes.
TEST_F(Startup, ACommandFileThatCannotBeRemovedRunsOncePerChange) {
  std::string folder = home_.path() + "/commands", cmdfile = folder + "/cmd.cfg";
  std::string alias = home_.path() + "/alias.cfg";  // the same file, reached from a folder that can be written
  gvn_test::MakeDirs(folder);
  gvn_test::WriteFile(cmdfile, "set gvn_marker first\ngvn_marker\n");
  ASSERT_EQ(link(cmdfile.c_str(), alias.c_str()), 0);
  const std::string stays = "com_cmdfile: " + cmdfile + " cannot be removed (";
  std::string report = gvn_test::InReadOnlyFolder(folder, [&]() -> std::string {
    auto frames = gvn_test::Run("veldmark", {"-data", data_, "+set", "com_cmdfile", cmdfile, "+set", "com_frame_limit",
                                             "30"}, Options());
    if (gvn_test::CountOf(frames.out, "\"gvn_marker\" is \"first\"") != 1) return "not run once in 30 frames: " + frames.out;
    if (gvn_test::CountOf(frames.err, stays) != 1) return "not said once: " + frames.err;
    gvn_test::Process program("veldmark", {"-data", data_, "+set", "com_cmdfile", cmdfile}, Options());
    if (!program.WaitFor("\"gvn_marker\" is \"first\"", false, 30)) return "no first run: " + program.Err();
    int fd = open(alias.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    std::string changed = "set gvn_marker second\ngvn_marker\n";
    bool wrote = fd >= 0 && write(fd, changed.data(), changed.size()) == static_cast<ssize_t>(changed.size());
    if (fd >= 0) close(fd);
    if (!wrote) return "cannot change the file";
    if (!program.WaitFor("\"gvn_marker\" is \"second\"", false, 30)) return "not run after the change: " + program.Out();
    program.Signal(SIGTERM);
    program.Wait(30);
    if (gvn_test::CountOf(program.Out(), "\"gvn_marker\" is \"first\"") != 1) return "run twice: " + program.Out();
    if (gvn_test::CountOf(program.Err(), stays) != 1) return "said again: " + program.Err();
    return "";
  });
  if (report == "skip") GTEST_SKIP() << "the folder cannot be made read-only here";
  EXPECT_EQ(report, "");
}

// exec says one true thing: a large file runs; one that is there but
// cannot be run says why, and not that it is missing.
TEST_F(Startup, ExecSaysOneTrueThing) {
  std::string big = home_.path() + "/big.cfg";
  std::string text;
  while (text.size() < 160 * 1024) text += "set gvn_marker " + std::string(100, 'b') + "\n";
  gvn_test::WriteFile(big, text + "set gvn_marker ran\ngvn_marker\n");
  gvn_test::MakeDirs(home_.path() + "/folder.cfg");
  auto result = Veldmark({"-data", data_, "+set", "com_frame_limit", "3", "+exec", big, "+exec",
                          home_.path() + "/folder.cfg"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err.find("overflow"), std::string::npos) << result.err;
  EXPECT_NE(result.out.find("\"gvn_marker\" is \"ran\""), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("Cvar_LoadConfig: cannot read " + home_.path() +
                            "/folder.cfg: it is a folder, not a regular file\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("is no game file and no disk file"), std::string::npos) << result.err;
}

// What is no regular file in a game folder (a FIFO that no one writes, a
// folder) is refused at once with what it is; the program goes on.
TEST_F(Startup, ExecOfAFifoInAGameFolderSaysWhatItIs) {
  ASSERT_EQ(mkfifo((data_ + "/fifo.cfg").c_str(), 0600), 0);
  gvn_test::MakeDirs(data_ + "/folder.cfg");
  gvn_test::WriteFile(data_ + "/after.cfg", "set gvn_marker after\ngvn_marker\n");
  auto result = Veldmark({"-data", data_, "+set", "com_frame_limit", "3", "+exec", "fifo.cfg", "+exec", "folder.cfg",
                          "+exec", "after.cfg"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("FS_ReadLooseFile: cannot read " + data_ + "/fifo.cfg: it is a FIFO, not a regular file\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("FS_ReadLooseFile: cannot read " + data_ + "/folder.cfg: it is a folder, not a regular file\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("is no game file and no disk file"), std::string::npos) << result.err;
  EXPECT_NE(result.out.find("\"gvn_marker\" is \"after\""), std::string::npos) << result.out;
}

// A NUL byte ends what a configuration file runs: said with its line.
TEST_F(Startup, AConfigurationFileWithANulByteSaysWhere) {
  std::string path = home_.path() + "/nul.cfg";
  gvn_test::WriteFile(path, std::string("set gvn_marker before\ngvn_marker\nset gvn_other x") + '\0' +
                                "set gvn_marker after\ngvn_marker\n");
  auto result = Veldmark({"-data", data_, "+set", "com_frame_limit", "3", "+exec", path});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("Cvar_LoadConfig: " + path + " has a NUL byte on line 3; the file is run only up to it\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.out.find("\"gvn_marker\" is \"before\""), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("after"), std::string::npos) << result.out;
}

// A configuration that cannot be written whole (a full disk) gives the
// system's reason and keeps the file it had.
TEST_F(Startup, AConfigurationThatCannotBeWrittenSaysWhy) {
  std::string config = home_.path() + "/my.cfg";
  gvn_test::WriteFile(config, "seta gvn_kept \"yes\"\n");
  std::string before;
  ASSERT_TRUE(gvn_test::ReadFile(config, &before));
  gvn_test::RunResult result;
  {
    gvn_test::FileSizeLimit full(64);  // less than the header the file starts with
    result = Veldmark({"-config", config, "-data", data_, "+set", "com_frame_limit", "3", "+writeconfig"});
  }
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("Couldn't write " + config + ": " + strerror(EFBIG) + "\n"), std::string::npos) << result.err;
  std::string after;
  ASSERT_TRUE(gvn_test::ReadFile(config, &after));
  EXPECT_EQ(after, before);
}

// A configuration that is no regular file is read (or refused) at start
// and left as it is at the end: never replaced by a file.
TEST_F(Startup, AConfigurationThatIsNoRegularFileIsLeftAtQuit) {
  std::string fifo = home_.path() + "/config.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto result = Veldmark({"-config", fifo, "-data", data_, "+set", "com_frame_limit", "3", "+writeconfig"});
  EXPECT_EQ(result.status, 0) << result.err;
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_NE(result.err.find("Couldn't write " + fifo + ": it is a FIFO, not a regular file; it is left as it is\n"),
            std::string::npos)
      << result.err;
}

TEST_F(Startup, CommandFileTooBigIsDeletedUnrun) {
  std::string cmdfile = home_.path() + "/cmd.txt";
  std::string text = "set gvn_marker ran\n";
  text.resize(200 * 1024, '\n');
  gvn_test::WriteFile(cmdfile, text);
  auto result = gvn_test::Run("veldmark", {"-data", data_, "+set", "com_cmdfile", cmdfile, "+set", "com_frame_limit", "3", "+gvn_marker"}, Options());
  EXPECT_FALSE(gvn_test::Exists(cmdfile));
  EXPECT_NE(result.err.find("not run: 204800 bytes, the command buffer has"), std::string::npos) << result.err;
  EXPECT_EQ(result.out.find("ran"), std::string::npos);
}

TEST_F(Startup, ProfileLinePrintedOncePerSecond) {
  auto result = Veldmark({"-data", data_, "+set", "com_profile", "1", "+set", "com_maxfps", "100", "+set",
                          "com_frame_limit", "130"});
  ASSERT_EQ(result.status, 0) << result.err;
  size_t at = result.err.find("[COM_FRAME] loops=");
  ASSERT_NE(at, std::string::npos) << result.err;
  EXPECT_NE(result.err.find(" server_worker_ms=", at), std::string::npos);
  EXPECT_NE(result.err.find(" async=0\n", at), std::string::npos);
}

TEST_F(Startup, DashSwitchesSetTheirVariables) {
  // "+set NAME" with no value is left for the late pass, which prints it.
  struct SwitchCase {
    std::vector<std::string> switches;
    const char *printed;
  } cases[] = {
      {{"-tft"}, "\"fs_expansion\" is \"1\""},
      {{"-tft", "-roc"}, "\"fs_expansion\" is \"0\""},
      {{"+tft"}, "\"fs_expansion\" is \"1\""},
  };
  for (const SwitchCase &c : cases) {
    std::vector<std::string> args = {"-data", data_};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    args.insert(args.end(), {"+set", "com_frame_limit", "1", "+set", "fs_expansion"});
    auto result = Veldmark(args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(c.printed), std::string::npos) << c.switches[0] << result.out;
  }
}

TEST_F(Startup, QuitWritesTheConfiguration) {
  std::string cmdfile = home_.path() + "/cmd.txt";
  gvn_test::WriteFile(cmdfile, "seta name Quitter\nquit\n");
  auto result = Veldmark({"-data", data_, "+set", "com_cmdfile", cmdfile});
  ASSERT_EQ(result.status, 0) << result.err;
  std::string config;
  ASSERT_TRUE(gvn_test::ReadFile(user_ + "/config.cfg", &config));
  EXPECT_NE(config.find("seta name \"Quitter\"\n"), std::string::npos);
}

TEST_F(Startup, WithoutAPerUserDirectoryTheShippedConfigurationIsKept) {
  std::string shipped_path = std::string(GVN_SOURCE_DIR) + "/share/vidavazo-3/config.cfg";
  std::string before;
  ASSERT_TRUE(gvn_test::ReadFile(shipped_path, &before));
  std::string cmdfile = home_.path() + "/cmd.txt";
  gvn_test::WriteFile(cmdfile, "seta name Nobody\nwriteconfig\nquit\n");
  gvn_test::RunOptions options;  // neither HOME nor XDG_DATA_HOME
  auto result = gvn_test::Run("veldmark", {"-data", data_, "+set", "com_cmdfile", cmdfile}, options);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("no per-user directory; the shipped"), std::string::npos) << result.err;
  std::string after;
  ASSERT_TRUE(gvn_test::ReadFile(shipped_path, &after));
  EXPECT_EQ(after, before);
}

// A configuration of 200 KB that the program wrote is read back whole at
// the next start, its binding and its long and tabbed values included.
TEST_F(Startup, ALargeConfigurationReadsBackAtTheNextStart) {
  std::string commands = "bind F5 \"say bound\"\nseta gvn_tabbed \"a\tb\"\n";
  for (int i = 0; i < 520; i++) commands += "seta gvn_big_" + std::to_string(i) + " \"" + std::string(400, 'v') + "\"\n";
  commands += "writeconfig\nquit\n";
  gvn_test::WriteFile(home_.path() + "/big.cfg", commands);
  std::string cmdfile = home_.path() + "/cmd.txt";
  gvn_test::WriteFile(cmdfile, "exec " + home_.path() + "/big.cfg\n");
  auto written = Veldmark({"-data", data_, "+set", "com_cmdfile", cmdfile});
  ASSERT_EQ(written.status, 0) << written.err;
  std::string text;
  ASSERT_TRUE(gvn_test::ReadFile(user_ + "/config.cfg", &text));
  EXPECT_GT(text.size(), 200u * 1024);
  gvn_test::WriteFile(cmdfile, "gvn_big_519\ngvn_tabbed\nbindlist\nquit\n");
  auto read = Veldmark({"-data", data_, "+set", "com_cmdfile", cmdfile});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.err.find("overflow"), std::string::npos) << read.err;
  EXPECT_NE(read.out.find("\"gvn_big_519\" is \"" + std::string(400, 'v') + "\""), std::string::npos) << read.out;
  EXPECT_NE(read.out.find("\"gvn_tabbed\" is \"a\tb\""), std::string::npos) << read.out;
  EXPECT_NE((read.out + read.err).find("say bound"), std::string::npos) << read.out << read.err;
  ASSERT_TRUE(gvn_test::ReadFile(user_ + "/config.cfg", &text));
  EXPECT_GT(text.size(), 200u * 1024) << "the next write keeps it all";
}

TEST_F(Startup, FrameLimitDoesNotWriteTheConfiguration) {
  auto result = Veldmark({"-data", data_, "+set", "com_frame_limit", "2", "+seta", "name", "Changed"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(gvn_test::Exists(user_ + "/config.cfg"));
}

TEST_F(Startup, DedicatedServerReadsConsoleLinesFromStandardInput) {
  gvn_test::WriteFile(data_ + "/Maps/Demo.w3x", "not really a map");
  RunOptions options = Options();
  options.stdin_text = "set gvn_marker typed\ngvn_marker\n";
  options.timeout_seconds = 20;
  auto result = gvn_test::Run("veldmark", {"-data", data_, "+dedicated", "1", "+set", "game_port", std::to_string(gvn_test::FreeUdpPort()), "+map", "Demo", "+set", "com_frame_limit", "20"}, options);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("Dedicated server starting on map: Maps\\Demo.w3x"), std::string::npos) << result.err;
  EXPECT_NE(result.out.find("\"gvn_marker\" is \"typed\""), std::string::npos) << result.out;
}

// A console line is at most 255 characters: a longer one is not run, and
// the lines around it are.
TEST_F(Startup, ADedicatedConsoleLineOverItsBoundIsNotRun) {
  gvn_test::WriteFile(data_ + "/Maps/Demo.w3x", "not really a map");
  RunOptions options = Options();
  options.stdin_text = "set gvn_marker first\nset gvn_marker " + std::string(300, 'x') + "\ngvn_marker\n";
  options.timeout_seconds = 20;
  auto result = gvn_test::Run("veldmark", {"-data", data_, "+dedicated", "1", "+set", "game_port", std::to_string(gvn_test::FreeUdpPort()), "+map", "Demo", "+set", "com_frame_limit", "20"}, options);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("console: a line of 315 characters, more than 255, not run: set gvn_marker xxx"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.out.find("\"gvn_marker\" is \"first\""), std::string::npos) << result.out;
}

// Endless input without a line end neither holds the loop nor hides a
// quit signal from it.
TEST_F(Startup, ADedicatedServerFedEndlessBytesEndsOnSigterm) {
  gvn_test::WriteFile(data_ + "/Maps/Demo.w3x", "not really a map");
  std::string log = home_.path() + "/server.log";
  int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(log_fd, 0);
  ASSERT_GE(zero, 0);
  std::string error;
  pid_t pid = gvn_test::Spawn("veldmark",
                              {"-data", data_, "+dedicated", "1", "+set", "game_port",
                               std::to_string(gvn_test::FreeUdpPort()), "+map", "Demo"},
                              Options(), zero, log_fd, log_fd, &error);
  close(zero);
  close(log_fd);
  ASSERT_GT(pid, 0) << error;
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (text.find("Veldmark initialized.") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    gvn_test::ReadFile(log, &text);
  }
  ASSERT_NE(text.find("Veldmark initialized."), std::string::npos) << text;
  kill(pid, SIGTERM);
  int status = 0;
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  bool ended = kill(pid, 0) != 0;
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  gvn_test::ReadFile(log, &text);
  EXPECT_TRUE(ended) << "still running after SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(text.find("Quitting on signal."), std::string::npos);
}

// A server whose log goes to a file and that is killed keeps every console
// line it printed, in the order it printed them beside standard error.
TEST_F(Startup, ConsoleLinesReachALogFileBeforeAKill) {
  gvn_test::WriteFile(data_ + "/Maps/Demo.w3x", "not really a map");
  std::string log = home_.path() + "/server.log";
  int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(log_fd, 0);
  int in[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  std::string error;
  pid_t pid = gvn_test::Spawn("veldmark", {"-data", data_, "+dedicated", "1", "+set", "game_port", std::to_string(gvn_test::FreeUdpPort()), "+map", "Demo"},
                              Options(), in[0], log_fd,
                              log_fd, &error);
  close(in[0]);
  close(log_fd);
  ASSERT_GT(pid, 0) << error;
  // "maps" answers on standard error: once its count is in the log, the
  // line printed before it has been written too, or never will be.
  const std::string typed = "set gvn_marker typed\nset gvn_marker\nmaps\n";
  EXPECT_EQ(write(in[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (text.find("1 maps\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    gvn_test::ReadFile(log, &text);
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(in[1]);
  gvn_test::ReadFile(log, &text);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << text;
  size_t listed = text.find("1 maps\n");
  ASSERT_NE(listed, std::string::npos) << text;
  size_t printed = text.find("\"gvn_marker\" is \"typed\"\n");
  ASSERT_NE(printed, std::string::npos) << text;
  EXPECT_LT(printed, listed) << text;
}

TEST_F(Startup, TestCommandEndsAtOnceWithTheResult) {
  auto pass = Veldmark({"-data", data_, "+test", "cmd.*"});
  EXPECT_EQ(pass.status, 0) << pass.out << pass.err;
  EXPECT_NE(pass.out.find("test cmd.tokenizer: ok"), std::string::npos);
  auto none = Veldmark({"-data", data_, "+test", "no.such.test"});
  EXPECT_EQ(none.status, 1);
}

// A data folder that cannot be read gives no archives and no maps: start-up
// says so and ends, instead of adding it and then missing every map.
TEST_F(Startup, ADataFolderThatCannotBeReadIsRefused) {
  std::string locked = home_.path() + "/locked";
  gvn_test::MakeDirs(locked + "/Maps");
  gvn_test::WriteFile(locked + "/Maps/Demo.w3x", "x");
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  std::vector<std::string> args = {"-data", locked, "+dedicated", "1", "+map", "Demo"};
  gvn_test::RunResult result;
  if (geteuid() == 0) {
    // Root reads through permissions: the program runs without that power.
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run without reading through permissions";
    args.insert(args.begin(), {"--bounding-set=-dac_override,-dac_read_search", gvn_test::BuildPath("veldmark"), "+set",
                               "cl_update_check", "0"});
    result = gvn_test::Run("/usr/bin/setpriv", args, Options());
  } else {
    result = Veldmark(args);
  }
  chmod(locked.c_str(), 0755);
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("FS_AddDataDirectory: " + locked + " cannot be read: " + strerror(EACCES) +
                            "\nFailed to add data directory: " + locked + "\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("Added game directory '" + locked), std::string::npos) << result.err;
}

// Arguments the table cannot keep are said, each one, so that a "+map"
// among them is seen to be gone before the program says it has no map.
TEST_F(Startup, ArgumentsThatCannotBeKeptAreSaid) {
  std::vector<std::string> many = {"-data", data_, "+dedicated", "1"};
  while (many.size() < 63) many.push_back("+gvn_unknown_tail");
  many.insert(many.end(), {"+set", "game_port", "1", "+map", "Demo"});
  auto result = Veldmark(many);
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("argc > MAX_NUM_ARGVS\n"), std::string::npos) << result.err;
  // (The test runner adds arguments of its own in front.)
  const std::string dropped = " +gvn_unknown_tail +set game_port 1 +map Demo\n";
  size_t said = result.err.find(dropped);
  ASSERT_NE(said, std::string::npos) << result.err;
  size_t line = result.err.rfind('\n', said) + 1;
  EXPECT_EQ(result.err.compare(line, 56, "COM_InitArgv: only the first 64 arguments are kept; the "), 0) << result.err;
  EXPECT_EQ(result.err.find(dropped, said + 1), std::string::npos) << "said once";
  EXPECT_LT(said, result.err.find("Dedicated server requires +map")) << result.err;

  std::string map = "Maps\\" + std::string(1100, 'm') + ".w3x";
  auto long_one = Veldmark({"-data", data_, "+dedicated", "1", "+map", map});
  EXPECT_EQ(long_one.status, 1) << long_one.err;
  EXPECT_NE(long_one.err.find(" has 1109 characters, more than 1023; it is ignored: Maps\\" +
                              std::string(56, 'm') + "...\n"),
            std::string::npos)
      << long_one.err;
}

TEST_F(Startup, MapsAndDirListWhatTheFoldersHold) {
  gvn_test::MakeDirs(data_ + "/Maps/Sub");
  gvn_test::WriteFile(data_ + "/Maps/Sub/Alpha.w3x", "x");
  gvn_test::WriteFile(data_ + "/Maps/Beta.W3M", "x");
  gvn_test::WriteFile(data_ + "/Maps/readme.txt", "x");
  auto result = Veldmark({"-data", data_, "+set", "com_frame_limit", "1", "+maps", "+dir", "Maps", "w3x"});
  EXPECT_NE(result.err.find("Maps\\Beta.W3M\nMaps\\Sub\\Alpha.w3x\n2 maps\n"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Maps\\Sub\\Alpha.w3x\n1 files\n"), std::string::npos) << result.err;
}

TEST_F(Startup, AmbiguousMapNameListsBoth) {
  gvn_test::MakeDirs(data_ + "/Maps/A");
  gvn_test::WriteFile(data_ + "/Maps/A/Twin.w3m", "x");
  gvn_test::WriteFile(data_ + "/Maps/Twin.w3x", "x");
  auto result = Veldmark({"-data", data_, "+map", "twin"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Map name \"twin\" is ambiguous:\n  Maps\\A\\Twin.w3m\n  Maps\\Twin.w3x\n"), std::string::npos)
      << result.err;
}

}  // namespace
