// Helpers for tests that drive the real programs: temporary folders and
// running a built program with its output captured.
#pragma once

#include <cstddef>
#include <cstdint>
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
  long max_rss_kb = 0;  // the program's peak resident memory, sampled as it runs
};

struct RunOptions {
  std::vector<std::string> env;  // "NAME=value" entries added to a clean environment
  std::string stdin_text;
  std::string cwd;
  int timeout_seconds = 60;
};

// Runs a program of the build folder (by its name there) with the arguments.
RunResult Run(const std::string &program, const std::vector<std::string> &args, const RunOptions &options = {});
std::string BuildPath(const std::string &name);
// The peak resident memory of a running process, 0 once it has ended.
long PeakMemoryKb(int pid);

// Test data: bytes that do not compress, and text that does.
std::string RandomBytes(size_t size, uint32_t seed);
std::string SampleText(size_t size);

bool WriteFile(const std::string &path, const std::string &text);
bool ReadFile(const std::string &path, std::string *text);
bool Exists(const std::string &path);
void MakeDirs(const std::string &path);

}  // namespace gvn_test
