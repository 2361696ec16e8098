// Helpers for tests that drive the real programs: temporary folders and
// running a built program with its output captured.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gvn_test {

// A fresh folder under /tmp, removed with everything in it when destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  double seconds = 0;   // wall time from start to exit
  double cpu_seconds = 0;  // processor time the program used (user and system)
  long max_rss_kb = 0;  // the program's peak resident memory, sampled as it runs
};

struct RunOptions {
  std::vector<std::string> env;  // "NAME=value" entries added to a clean environment
  std::string stdin_text;
  std::string cwd;
  int timeout_seconds = 60;
  // The program's automatic update check runs on a thread of its own and
  // prints whenever it ends; only tests of the updater want it.
  bool update_check = false;
};

// Runs a program of the build folder (by its name there) with the arguments.
RunResult Run(const std::string &program, const std::vector<std::string> &args, const RunOptions &options = {});
// Starts a program as Run does, with the given descriptors as its standard
// input, output and error, and returns its process id (-1 and the reason in
// error when it cannot start); options.stdin_text and timeout are not used.
pid_t Spawn(const std::string &program, const std::vector<std::string> &args, const RunOptions &options, int in_fd,
            int out_fd, int err_fd, std::string *error = nullptr);
std::string BuildPath(const std::string &name);
// The shared libraries an ELF file names as NEEDED, as readelf lists them;
// empty when readelf fails.
std::vector<std::string> NeededLibraries(const std::string &path);
// The peak resident memory of a running process, 0 once it has ended.
long PeakMemoryKb(int pid);

// A program of the build folder left running while a test talks to it: its
// standard input stays open, its output goes to files read at any time.
class Process {
 public:
  Process(const std::string &program, const std::vector<std::string> &args, const RunOptions &options = {});
  ~Process();  // kills it when still running
  Process(const Process &) = delete;
  Process &operator=(const Process &) = delete;
  void Write(const std::string &text);  // to its standard input
  void CloseStdin();
  void Signal(int signal);
  bool Running();
  int Wait(int timeout_seconds);  // the exit status (128 + signal); killed after the time-out
  std::string Out() const;
  std::string Err() const;
  int pid() const { return pid_; }
  // Waits until standard output (or error) holds the text; false when the
  // program ended or the time ran out first.
  bool WaitFor(const std::string &text, bool in_err, int timeout_seconds);

 private:
  TempDir dir_;
  std::string out_path_, err_path_;
  int pid_ = -1;
  int stdin_fd_ = -1;
  int status_ = -1;
};

// A UDP port nobody holds, for a server socket a test or program binds; it
// lies outside the range the kernel gives client sockets.
uint16_t FreeUdpPort();

// Test data: bytes that do not compress, and text that does.
std::string RandomBytes(size_t size, uint32_t seed);
std::string SampleText(size_t size);
// How many times `part` occurs in `text`, overlaps counted.
size_t CountOf(const std::string &text, const std::string &part);

// Runs body in a child process in which the folder at path cannot be
// written (a read-only bind mount in a mount namespace of its own, or,
// without root, its permissions), and returns what body returned; "skip"
// when the folder cannot be made read-only here.
std::string InReadOnlyFolder(const std::string &path, const std::function<std::string()> &body);

// While it lives, no file this process (or a program it starts) writes
// can grow past `bytes`: the write that would is cut short and the next
// fails with EFBIG, as writes to a full disk are cut short and then fail
// with ENOSPC. Root cannot fill a small disk without a mount of its own;
// this works for anyone.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;

 private:
  uint64_t saved_current_, saved_most_;
  void (*saved_handler_)(int);
};

bool WriteFile(const std::string &path, const std::string &text);
// Writes a file that another process may pick up at any moment (a
// program's command file): under another name first, then renamed, so it
// is never seen half written.
bool WriteFileWhole(const std::string &path, const std::string &text);
bool ReadFile(const std::string &path, std::string *text);
bool Exists(const std::string &path);
void MakeDirs(const std::string &path);

// Hands a running program console text through its command file (the
// path its com_cmdfile names): waits until it took the previous file,
// which it deletes once read, then writes this one whole (WriteFileWhole).
// False when the previous file was never taken.
bool SendCommands(const std::string &path, const std::string &text, int seconds = 30);

// Waits (in real time) until the condition holds; false when it never did.
bool WaitUntil(const std::function<bool()> &condition, int seconds = 20);
// The same for a short while: a chance for code that would do wrong to show it.
bool HoldsWithin(const std::function<bool()> &condition, int milliseconds);

}  // namespace gvn_test
