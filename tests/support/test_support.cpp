#include "support/test_support.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

extern char **environ;

namespace gvn_test {

TempDir::TempDir() {
  char pattern[] = "/tmp/gvn-test-XXXXXX";
  const char *made = mkdtemp(pattern);
  path_ = made ? made : "/tmp";
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (path_ != "/tmp") std::filesystem::remove_all(path_, ignored);
}

std::string BuildPath(const std::string &name) { return std::string(GVN_BUILD_DIR) + "/" + name; }

long PeakMemoryKb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

pid_t Spawn(const std::string &program, const std::vector<std::string> &args, const RunOptions &options, int in_fd,
            int out_fd, int err_fd, std::string *error) {
  std::string path = program.find('/') == std::string::npos ? BuildPath(program) : program;
  std::vector<std::string> env_strings = options.env;
  // The program's update check reads a (missing) local feed folder instead of
  // reaching out to the release host.
  bool feed_given = false;
  for (auto &e : env_strings) feed_given = feed_given || e.rfind("GVN_UPDATE_FEED=", 0) == 0;
  if (!feed_given) env_strings.push_back("GVN_UPDATE_FEED=/nonexistent/gvn-test-releases");
  // Keep what the sanitizers and the dynamic loader need.
  for (const char *keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS", "LD_LIBRARY_PATH"}) {
    if (const char *value = getenv(keep)) {
      bool given = false;
      for (auto &e : env_strings) given = given || e.rfind(std::string(keep) + "=", 0) == 0;
      if (!given) env_strings.push_back(std::string(keep) + "=" + value);
    }
  }
  std::vector<char *> envp;
  for (auto &e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings{path};
  bool program_is_engine = path.size() >= 9 && path.compare(path.size() - 9, 9, "/veldmark") == 0;
  if (program_is_engine && !options.update_check) argv_strings.insert(argv_strings.end(), {"+set", "cl_update_check", "0"});
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned == 0) return pid;
  if (error) *error = "spawn failed: " + std::string(strerror(spawned));
  return -1;
}

// Writes to a child's standard input; a child that has already ended makes
// the write fail (EPIPE), which must not end the test as a signal would.
static void write_to_child(int fd, const char *bytes, size_t size) {
  sigset_t pipe_signal, before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  ssize_t written = write(fd, bytes, size);
  if (written < 0 && errno == EPIPE) {
    timespec now{};
    sigtimedwait(&pipe_signal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

static int exit_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

RunResult Run(const std::string &program, const std::vector<std::string> &args, const RunOptions &options) {
  RunResult result;
  int out_pipe[2], err_pipe[2], in_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC) || pipe2(in_pipe, O_CLOEXEC)) return result;
  auto started = std::chrono::steady_clock::now();
  pid_t pid = Spawn(program, args, options, in_pipe[0], out_pipe[1], err_pipe[1], &result.err);
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }
  if (!options.stdin_text.empty()) write_to_child(in_pipe[1], options.stdin_text.data(), options.stdin_text.size());
  close(in_pipe[1]);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string *sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  bool killed = false;
  while (open_count > 0) {
    int wait_ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (wait_ms <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    // The peak is sampled while the program runs: its own high-water mark,
    // which no resource count of the spawning process inflates.
    result.max_rss_kb = std::max(result.max_rss_kb, PeakMemoryKb(pid));
    if (poll(fds, 2, std::min(wait_ms, 5)) < 0) break;
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char chunk[4096];
      ssize_t got = read(fds[i].fd, chunk, sizeof(chunk));
      if (got > 0) {
        sinks[i]->append(chunk, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        open_count--;
      }
    }
  }
  for (auto &fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  result.max_rss_kb = std::max(result.max_rss_kb, PeakMemoryKb(pid));
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  result.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result.status = exit_status(status);
  if (killed) result.err += "\n[killed after timeout]\n";
  return result;
}

Process::Process(const std::string &program, const std::vector<std::string> &args, const RunOptions &options) {
  out_path_ = dir_ / "stdout";
  err_path_ = dir_ / "stderr";
  int in_pipe[2];
  int out_fd = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int err_fd = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out_fd >= 0 && err_fd >= 0 && pipe2(in_pipe, O_CLOEXEC) == 0) {
    std::string error;
    pid_ = Spawn(program, args, options, in_pipe[0], out_fd, err_fd, &error);
    close(in_pipe[0]);
    stdin_fd_ = in_pipe[1];
    if (pid_ < 0) WriteFile(err_path_, error);
  }
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
}

Process::~Process() {
  if (Running()) {
    kill(pid_, SIGKILL);
    Wait(10);
  }
  CloseStdin();
}

void Process::Write(const std::string &text) {
  if (stdin_fd_ >= 0) write_to_child(stdin_fd_, text.data(), text.size());
}

void Process::CloseStdin() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  stdin_fd_ = -1;
}

void Process::Signal(int signal) {
  if (Running()) kill(pid_, signal);
}

bool Process::Running() {
  if (pid_ < 0 || status_ >= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = exit_status(status);
    return false;
  }
  return true;
}

int Process::Wait(int timeout_seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (Running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      status_ = exit_status(status);
      break;
    }
    usleep(10000);
  }
  return status_;
}

std::string Process::Out() const {
  std::string text;
  ReadFile(out_path_, &text);
  return text;
}

std::string Process::Err() const {
  std::string text;
  ReadFile(err_path_, &text);
  return text;
}

bool Process::WaitFor(const std::string &text, bool in_err, int timeout_seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  for (;;) {
    if ((in_err ? Err() : Out()).find(text) != std::string::npos) return true;
    // What it wrote just before it ended still counts.
    if (!Running()) return (in_err ? Err() : Out()).find(text) != std::string::npos;
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(10000);
  }
}

uint16_t FreeUdpPort() {
  // The kernel hands out ports of its ephemeral range to every client socket
  // (lanpeers and programs of other tests running at the same time), so a
  // port it handed out and took back may be given away again before the
  // server binds it. Ports below that range are only ever chosen here.
  int lowest_ephemeral = 32768;
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  range >> lowest_ephemeral;
  const int first = 10000, count = std::max(lowest_ephemeral - first, 1000);
  static std::mt19937 pick(std::random_device{}() ^ static_cast<uint32_t>(getpid()));
  for (int attempt = 0; attempt < 200; attempt++) {
    uint16_t port = static_cast<uint16_t>(first + pick() % static_cast<uint32_t>(count));
    int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) break;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    bool free = bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    close(probe);
    if (free) return port;
  }
  return 0;
}

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (char &c : s) c = static_cast<char>(rng());
  return s;
}

std::string SampleText(size_t size) {
  std::string s;
  for (int i = 0; s.size() < size; i++) s += "peon " + std::to_string(i % 31) + " builds a farm\n";
  s.resize(size);
  return s;
}

bool WriteFile(const std::string &path, const std::string &text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  return static_cast<bool>(file);
}

bool WriteFileWhole(const std::string &path, const std::string &text) {
  const std::string part = path + ".part";
  return WriteFile(part, text) && rename(part.c_str(), path.c_str()) == 0;
}

bool ReadFile(const std::string &path, std::string *text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  *text = content.str();
  return true;
}

bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void MakeDirs(const std::string &path) {
  std::error_code ignored;
  std::filesystem::create_directories(path, ignored);
}

bool SendCommands(const std::string &path, const std::string &text, int seconds) {
  if (!WaitUntil([&] { return !Exists(path); }, seconds)) return false;
  return WriteFileWhole(path, text.empty() || text.back() != '\n' ? text + "\n" : text);
}

bool WaitUntil(const std::function<bool()> &condition, int seconds) {
  return HoldsWithin(condition, seconds * 1000);
}

bool HoldsWithin(const std::function<bool()> &condition, int milliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::vector<std::string> NeededLibraries(const std::string &path) {
  std::vector<std::string> libraries;
  RunResult dynamic = Run("/usr/bin/readelf", {"-d", path});
  if (dynamic.status != 0) return libraries;
  std::istringstream lines(dynamic.out);
  std::string line;
  while (std::getline(lines, line)) {
    size_t open = line.find("(NEEDED)");
    if (open == std::string::npos) continue;
    size_t from = line.find('[', open), to = line.find(']', open);
    if (from != std::string::npos && to != std::string::npos) libraries.push_back(line.substr(from + 1, to - from - 1));
  }
  return libraries;
}

// The folder becomes read-only for this process alone: a read-only bind
// mount of it in a mount namespace of its own (root writes through any
// permissions), or its permissions for anyone else.
static bool make_read_only(const std::string &path) {
  if (geteuid() != 0) return chmod(path.c_str(), 0555) == 0;
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount(path.c_str(), path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
         mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

std::string InReadOnlyFolder(const std::string &path, const std::function<std::string()> &body) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "no pipe";
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    std::string report = make_read_only(path) ? body() : "skip";
    for (size_t done = 0; done < report.size();) {
      ssize_t n = write(pipe_fds[1], report.data() + done, report.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof(buffer))) > 0;) report.append(buffer, size_t(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (geteuid() != 0) chmod(path.c_str(), 0755);
  return report;
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  struct rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  saved_current_ = limit.rlim_cur;
  saved_most_ = limit.rlim_max;
  // The signal a write past the limit raises would end the process.
  saved_handler_ = signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  struct rlimit limit;
  limit.rlim_cur = saved_current_;
  limit.rlim_max = saved_most_;
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, saved_handler_);
}

size_t CountOf(const std::string &text, const std::string &part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
  return count;
}

}  // namespace gvn_test
