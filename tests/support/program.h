// A built program running as a separate process (inside a network namespace
// when one is named), its standard output and error going to a log file,
// with waits on what it writes there.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace gvn_test {

class Program {
 public:
  // env: the whole environment besides PATH and the sanitizers' options.
  Program(const std::string &ns, const std::string &program, const std::vector<std::string> &args,
          const std::vector<std::string> &env, const std::string &log);
  ~Program();  // kills it when it still runs
  Program(const Program &) = delete;
  Program &operator=(const Program &) = delete;

  std::string Log() const;
  // Waits until the log holds text count times (false when the program
  // ended or the time ran out first).
  bool WaitFor(const std::string &text, int count = 1, int seconds = 30) const;
  // The exit status (128 + signal), or -1 when it still runs after seconds.
  int Wait(int seconds = 30);

 private:
  std::string log_;
  mutable pid_t pid_ = -1;
  mutable int status_ = 0;
};

}  // namespace gvn_test
