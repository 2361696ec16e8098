#include "support/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "support/test_support.h"

extern char **environ;

namespace gvn_test {

bool HaveProgram(const char *name) {
  const char *path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

VirtualDisplay::VirtualDisplay(const std::string &screen) {
  if (!HaveProgram("Xvfb")) return;
  int fds[2];
  if (pipe(fds) != 0) return;
  // Xvfb picks a free display and writes its number to the pipe.
  std::string fd_text = std::to_string(fds[1]);
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd_text, "-screen", "0", screen, "-nolisten", "tcp"};
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    pid_ = -1;
    close(fds[0]);
    return;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

std::string RunOnDisplay(const VirtualDisplay &display, const std::vector<std::string> &command, int timeout_seconds) {
  RunOptions options;
  options.env = {display.env()};
  options.timeout_seconds = timeout_seconds;
  std::string program = command.front();
  for (const char *dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
    if (access((dir + program).c_str(), X_OK) == 0) {
      program = dir + program;
      break;
    }
  RunResult result = Run(program, std::vector<std::string>(command.begin() + 1, command.end()), options);
  return result.status == 0 ? result.out : "";
}

std::string FindWindow(const VirtualDisplay &display, const std::vector<std::string> &criteria, bool newest) {
  std::vector<std::string> command = {"xdotool", "search", "--sync"};
  command.insert(command.end(), criteria.begin(), criteria.end());
  // A search fails outright when a window it looks at goes meanwhile, as
  // one may while a program starts: it is asked again.
  for (int attempt = 0; attempt < 60; attempt++) {
    std::string found = RunOnDisplay(display, command);
    while (!found.empty() && found.back() == '\n') found.pop_back();
    if (!found.empty()) return newest ? found.substr(found.rfind('\n') + 1) : found.substr(0, found.find('\n'));
    usleep(250000);
  }
  return "";
}

}  // namespace gvn_test
