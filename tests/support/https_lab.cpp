#include "support/https_lab.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "support/test_support.h"

extern char **environ;

namespace gvn_test {

static int Shell(const std::string &command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A key and a certificate signed by an authority (or by itself when ca is
// empty), for the given subjectAltName.
static bool MakeCertificate(const std::string &dir, const std::string &name, const std::string &ca,
                            const std::string &alt_names) {
  std::string key = dir + "/" + name + ".key", pem = dir + "/" + name + ".pem";
  std::string curve = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + key;
  if (ca.empty())
    return Shell("openssl req -x509 " + curve + " -out " + pem + " -days 2 -subj /CN=" + name +
                 " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign") == 0;
  std::string ext = dir + "/" + name + ".ext";
  WriteFile(ext, "subjectAltName=" + alt_names + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  return Shell("openssl req " + curve + " -out " + dir + "/" + name + ".csr -subj /CN=" + name) == 0 &&
         Shell("openssl x509 -req -in " + dir + "/" + name + ".csr -CA " + dir + "/" + ca + ".pem -CAkey " + dir +
               "/" + ca + ".key -CAcreateserial -days 2 -out " + pem + " -extfile " + ext) == 0;
}

bool HttpsLab::Launch(const std::vector<std::string> &names, const std::string &redirect_host,
                      std::string *why_not) {
  if (geteuid() != 0) {
    *why_not = "network namespaces need root; the HTTPS tests run as root in CI";
    return false;
  }
  if (Shell("command -v ip") != 0 || Shell("command -v openssl") != 0 ||
      Shell("python3 -c 'import ssl'") != 0) {
    *why_not = "ip, openssl or python3 with ssl is missing";
    return false;
  }
  ns_ = "gvn-https-" + std::to_string(getpid());
  if (Shell("ip netns add " + ns_) != 0) {
    *why_not = "cannot make a network namespace here";
    return false;
  }
  made_ns_ = true;
  if (Shell("ip netns exec " + ns_ + " ip link set lo up") != 0) {
    *why_not = "cannot bring up loopback in the namespace";
    return false;
  }
  // ip netns exec puts this file in place of /etc/hosts for what it runs.
  hosts_dir_ = "/etc/netns/" + ns_;
  std::string listed;
  for (const std::string &host : names) listed += " " + host;
  MakeDirs(hosts_dir_);
  if (!WriteFile(hosts_dir_ + "/hosts", "127.0.0.1 localhost" + listed + "\n")) {
    *why_not = "cannot write " + hosts_dir_ + "/hosts";
    return false;
  }
  char pattern[] = "/tmp/gvn-https-XXXXXX";
  if (!mkdtemp(pattern)) {
    *why_not = "no temporary folder";
    return false;
  }
  dir_ = pattern;
  docroot_ = dir_ + "/docroot";
  log_ = dir_ + "/requests.log";
  std::filesystem::create_directories(docroot_ + "/sites");
  WriteFile(log_, "");
  std::string alt = "IP:127.0.0.1,DNS:localhost";
  for (const std::string &host : names) alt += ",DNS:" + host;
  if (!MakeCertificate(dir_, "test-ca", "", "") || !MakeCertificate(dir_, "rogue-ca", "", "") ||
      !MakeCertificate(dir_, "trusted", "test-ca", alt) ||
      !MakeCertificate(dir_, "rogue", "rogue-ca", "IP:127.0.0.2") ||
      !MakeCertificate(dir_, "elsewhere", "test-ca", "DNS:elsewhere.test")) {
    *why_not = "openssl could not make the test certificates";
    return false;
  }
  ca_ = dir_ + "/test-ca.pem";
  std::vector<std::string> args = {"ip", "netns", "exec", ns_, "python3",
                                   std::string(GVN_SOURCE_DIR) + "/tests/support/https_server.py",
                                   "--docroot", docroot_, "--log", log_, "--redirect-host", redirect_host,
                                   "--lifetime", "900"};
  for (const char *listen : {"127.0.0.1,trusted", "127.0.0.2,rogue", "127.0.0.4,elsewhere"}) {
    std::string entry = listen;
    std::string address = entry.substr(0, entry.find(',')), name = entry.substr(entry.find(',') + 1);
    args.push_back("--listen");
    args.push_back(address + "," + dir_ + "/" + name + ".pem," + dir_ + "/" + name + ".key");
  }
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string ready = dir_ + "/ready";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, ready.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (dir_ + "/server.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, "ip", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    *why_not = "cannot start the test server";
    return false;
  }
  server_ = pid;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string text;
  while (!ReadFile(ready, &text) || text.find("ready") == std::string::npos) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid || std::chrono::steady_clock::now() > deadline) {
      server_ = -1;
      std::string err;
      ReadFile(dir_ + "/server.err", &err);
      *why_not = "the test server did not start: " + err;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

HttpsLab::~HttpsLab() {
  if (server_ > 0) {
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
  if (made_ns_) Shell("ip netns del " + ns_);
  std::error_code ignored;
  if (!hosts_dir_.empty()) std::filesystem::remove_all(hosts_dir_, ignored);
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

std::unique_ptr<HttpsLab> HttpsLab::Start(const std::vector<std::string> &names, const std::string &redirect_host,
                                          std::string *why_not) {
  std::unique_ptr<HttpsLab> lab(new HttpsLab);
  if (!lab->Launch(names, redirect_host, why_not)) lab.reset();
  return lab;
}

std::string HttpsLab::Requests() const {
  std::string text;
  ReadFile(log_, &text);
  return text;
}
void HttpsLab::ClearRequests() const { WriteFile(log_, ""); }

bool HttpsLab::RunInside(const std::function<void()> &work) const {
  bool entered = false;
  std::thread inside([&] {
    int fd = open(("/var/run/netns/" + ns_).c_str(), O_RDONLY | O_CLOEXEC);
    entered = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0) close(fd);
    // As "ip netns exec" does: the namespace's hosts file in place of
    // /etc/hosts, in a mount namespace of this thread's own.
    entered = entered && unshare(CLONE_NEWNS) == 0 && mount("", "/", nullptr, MS_SLAVE | MS_REC, nullptr) == 0 &&
              mount((hosts_dir_ + "/hosts").c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
    if (entered) work();
  });
  inside.join();
  return entered;
}

}  // namespace gvn_test
