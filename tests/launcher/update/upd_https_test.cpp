// HTTP_Get against a local HTTPS server in its own network namespace: plain
// answers, redirect budgets, hops off the list, refused certificates, bounds
// on the body, cancelling, error answers whose bodies never end, the least
// rate and the total bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "launcher/launcher_https_lab.h"
#include "launcher/update/upd_test_kit.h"

namespace {

bool LabHosts(const char *url) {
  static const char *const hosts[] = {"127.0.0.1", "127.0.0.2", "127.0.0.4"};
  return UPD_UrlHostIn(url, hosts, 3);
}

class UpdateHttps : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    lab_ = launcher_test::TrustedHttpsLab(&why);
    if (!lab_) GTEST_SKIP() << why;
  }
  void TearDown() override { unsetenv("CURL_CA_BUNDLE"); }

  struct Result {
    bool ok;
    std::string error;
    std::string body;
    uint64_t length;
    int64_t total;
  };
  Result Get(const std::string &url, http_request_t request = {}) {
    static char buffer[4096];
    if (!request.File && !request.Buffer) {
      request.Buffer = buffer;
      request.Capacity = sizeof(buffer);
    }
    if (!request.Allow) request.Allow = LabHosts;
    if (!request.ConnectTimeout) request.ConnectTimeout = 5;
    if (!request.Timeout) request.Timeout = 20;
    Result r{};
    char error[256] = "";
    EXPECT_TRUE(lab_->RunInside([&] { r.ok = HTTP_Get(url.c_str(), &request, error, sizeof(error)); }));
    r.error = error;
    if (request.Buffer) r.body.assign(request.Buffer, request.Length);
    r.length = request.Length;
    r.total = request.Total;
    return r;
  }

  gvn_test::HttpsLab *lab_ = nullptr;
};

TEST_F(UpdateHttps, AnswersRedirectsAndRefusals) {
  struct Case {
    const char *what;
    std::string url;
    bool ok;
    std::string text;  // the body, or the error
  };
  const Case cases[] = {
      {"plain 200", "https://127.0.0.1/ok", true, "hello over https\n"},
      {"four redirects", "https://127.0.0.1/redirect/4", true, "arrived\n"},
      {"a redirect to a path", "https://127.0.0.1/relative/path", true, "hello over https\n"},
      {"a redirect beside this path", "https://127.0.0.1/relative/sibling", true, "hello over https\n"},
      {"a redirect to the same scheme", "https://127.0.0.1/relative/host", true, "hello over https\n"},
      {"a redirect to a query", "https://127.0.0.1/relative/query", true, "with a query\n"},
      {"a fifth redirect", "https://127.0.0.1/redirect/5", false, "too many redirects"},
      {"a hop off the list", "https://127.0.0.1/offlist", false, "refused to reach https://127.0.0.3/ok"},
      {"a hop to plain HTTP", "https://127.0.0.1/plain", false, "refused to reach http://127.0.0.1/ok"},
      {"not found", "https://127.0.0.1/missing", false, "the server answered 404"},
      {"a host off the list", "https://127.0.0.3/ok", false, "refused to reach https://127.0.0.3/ok"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Result r = Get(c.url);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(c.ok ? r.body : r.error, c.text);
    if (!c.ok) {
      EXPECT_EQ(r.length, 0u);  // redirect and error pages are never kept
    }
  }
  EXPECT_EQ(Get("https://127.0.0.1/ok").total, 17);
}

// Certificates are always verified: an unknown authority, a name the
// certificate does not hold, or no test authority at all.
TEST_F(UpdateHttps, UntrustedCertificatesAreRefused) {
  for (const char *url : {"https://127.0.0.2/ok", "https://127.0.0.4/ok"}) {
    Result r = Get(url);
    EXPECT_FALSE(r.ok) << url;
    EXPECT_NE(r.error.find("certificate"), std::string::npos) << url << ": " << r.error;
    EXPECT_EQ(r.length, 0u);
  }
  unsetenv("CURL_CA_BUNDLE");
  Result r = Get("https://127.0.0.1/ok");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("certificate"), std::string::npos) << r.error;
}

TEST_F(UpdateHttps, BodiesStayWithinTheirBounds) {
  char buffer[100];
  http_request_t request{};
  request.Buffer = buffer;
  request.Capacity = sizeof(buffer);
  Result r = Get("https://127.0.0.1/size/99", request);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.body, std::string(99, 's'));
  EXPECT_EQ(buffer[99], 0);
  r = Get("https://127.0.0.1/size/100", request);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "the answer is too large");

  // A file receives the body alone, whatever it held before, and no more
  // than its bound.
  FILE *file = tmpfile();
  ASSERT_NE(file, nullptr);
  fputs(std::string(5000, 'j').c_str(), file);
  http_request_t to_file{};
  to_file.File = file;
  to_file.MaxBytes = 1000;
  r = Get("https://127.0.0.1/size/1000", to_file);
  EXPECT_TRUE(r.ok) << r.error;
  fseek(file, 0, SEEK_END);
  EXPECT_EQ(ftell(file), 1000);
  to_file.MaxBytes = 999;
  r = Get("https://127.0.0.1/size/1000", to_file);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "the answer is too large");
  fclose(file);
}

std::set<int> OpenDescriptors() {
  std::set<int> fds;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = atoi(entry.path().filename().c_str());
    if (fcntl(fd, F_GETFD) >= 0) fds.insert(fd);
  }
  return fds;
}

// Cancelled mid-body; meanwhile every descriptor the transfer opened is
// closed on exec, so a program started then (the launcher starts the game
// while a download runs) inherits none.
TEST_F(UpdateHttps, CancelStopsATransferMidBody) {
  SDL_atomic_t cancel{};
  FILE *file = tmpfile();
  struct Seen {
    SDL_atomic_t *cancel;
    uint64_t received;
    std::set<int> before;
    std::vector<int> inherited;
  } seen{&cancel, 0, OpenDescriptors(), {}};
  http_request_t request{};
  request.File = file;
  request.Cancel = &cancel;
  request.User = &seen;
  request.Progress = [](uint64_t received, int64_t, void *user) {
    Seen *s = static_cast<Seen *>(user);
    s->received = received;
    for (int fd : OpenDescriptors()) {
      if (s->before.count(fd) || (fcntl(fd, F_GETFD) & FD_CLOEXEC)) continue;
      // libcurl's own wake-up socket pair is beyond the caller's reach.
      int domain = 0;
      socklen_t length = sizeof(domain);
      if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 && domain == AF_UNIX) continue;
      s->inherited.push_back(fd);
    }
    SDL_AtomicSet(s->cancel, 1);
  };
  auto start = std::chrono::steady_clock::now();
  Result r = Get("https://127.0.0.1/stall", request);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  EXPECT_GT(seen.received, 0u);
  EXPECT_LT(seen.received, 50000000u);
  EXPECT_LT(seconds, 10.0);
  EXPECT_TRUE(seen.inherited.empty()) << seen.inherited.size() << " descriptors would be inherited";
  fclose(file);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// An answer that is not 200 ends at its header, however slowly its body
// would come (each of these takes two minutes to send): an error is the
// code, a redirect is followed at once.
TEST_F(UpdateHttps, AnswersThatAreNot200EndAtTheirHeader) {
  struct Case {
    const char *url;
    bool ok;
    const char *text;  // the body, or the error
  };
  const Case cases[] = {
      {"https://127.0.0.1/missing-trickle", false, "the server answered 404"},
      {"https://127.0.0.1/failed-trickle", false, "the server answered 500"},
      {"https://127.0.0.1/moved-trickle", true, "hello over https\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url);
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    http_request_t in_memory{}, to_file{};
    to_file.File = file;
    to_file.MaxBytes = 1000;
    for (http_request_t request : {in_memory, to_file}) {
      request.Timeout = 60;
      auto start = std::chrono::steady_clock::now();
      Result r = Get(c.url, request);
      EXPECT_LT(SecondsSince(start), 30.0);
      EXPECT_EQ(r.ok, c.ok);
      if (request.File) {
        fseek(file, 0, SEEK_END);
        EXPECT_EQ(ftell(file), c.ok ? static_cast<long>(strlen(c.text)) : 0L);
      } else {
        EXPECT_EQ(c.ok ? r.body : r.error, c.text);
      }
    }
    fclose(file);
  }
}

// A 200 answer slower than the least rate ends after the low-speed time;
// the default least rate is far above a byte a second.
TEST_F(UpdateHttps, ATrickleBelowTheLeastRateEnds) {
  struct Case {
    const char *url;
    uint32_t least_rate;  // 0: the default
  };
  const Case cases[] = {{"https://127.0.0.1/trickle", 0}, {"https://127.0.0.1/flow/200/60", 0},
                        {"https://127.0.0.1/flow/2000/60", 4096}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url);
    FILE *file = tmpfile();
    http_request_t request{};
    request.File = file;
    request.LowSpeedTime = 2;
    request.LeastRate = c.least_rate;
    request.Timeout = 60;
    auto start = std::chrono::steady_clock::now();
    Result r = Get(c.url, request);
    double seconds = SecondsSince(start);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "the answer came slower than " +
                           std::to_string(c.least_rate ? c.least_rate : HTTP_LEAST_RATE) + " bytes a second");
    EXPECT_GE(seconds, 2.0);
    EXPECT_LT(seconds, 30.0);
    fclose(file);
  }
}

// The total bound holds for the whole request, redirects included: four
// hops of a second each do not fit in two seconds. A request without a
// bound of its own gets one from the most it may receive.
TEST_F(UpdateHttps, TheTotalBoundCoversEveryHop) {
  http_request_t request{};
  request.Timeout = 2;
  auto start = std::chrono::steady_clock::now();
  Result r = Get("https://127.0.0.1/slow-redirect/4", request);
  double seconds = SecondsSince(start);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "no whole answer within 2 seconds");
  EXPECT_LT(seconds, 3.5);
  request.Timeout = 20;
  r = Get("https://127.0.0.1/slow-redirect/2", request);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.body, "arrived slowly\n");

  EXPECT_EQ(HTTP_TotalBound(0, 1024), HTTP_UNBOUNDED_SECONDS);
  EXPECT_EQ(HTTP_TotalBound(1024 * 1024, 1024), HTTP_SLACK_SECONDS + 1024);
  EXPECT_EQ(HTTP_TotalBound(1024 * 1024, 0), HTTP_SLACK_SECONDS + 1024 * 1024 / HTTP_LEAST_RATE);
}

}  // namespace
