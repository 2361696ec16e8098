// The allow test every address and redirect hop must pass, a redirect's
// target read from its answer's header, and the release addresses built
// from the release page.
#include <gtest/gtest.h>

#include <string>

#include "launcher/update/upd_local.h"

namespace {

const char *const test_hosts[] = {"gorvane.org", "downloads.gorvane.org"};

struct AllowCase {
  std::string url;
  bool allowed;
};

TEST(UpdateAllow, UrlsOfListedHostsOnly) {
  std::string long_host(256, 'a'), max_host(255, 'a');
  const char *const long_list[] = {long_host.c_str(), max_host.c_str()};
  const AllowCase cases[] = {
      {"https://gorvane.org", true},
      {"https://gorvane.org/", true},
      {"https://gorvane.org/gorvane/releases?x=1#top", true},
      {"https://gorvane.org?q", true},
      {"https://gorvane.org#frag", true},
      {"https://GORVANE.ORG/x", true},
      {"https://Downloads.Gorvane.Org/blob", true},
      {"http://gorvane.org/", false},
      {"HTTPS://gorvane.org/", false},
      {"https:/gorvane.org/", false},
      {"ftp://gorvane.org/", false},
      {"https://", false},
      {"https:///x", false},
      {"https://gorvane.org:443/", false},
      {"https://gorvane.org:8443", false},
      {"https://u@gorvane.org/", false},
      {"https://gorvane.org@evil.test/", false},
      {"https://evil.test/gorvane.org", false},
      {"https://gorvane.org.evil.test/", false},
      {"https://sub.gorvane.org/", false},
      {"https://gorvane.org/a b", false},
      {"https://gorvane.org/?q=a\tb", false},
      {"https://gorvane.org/\x7f", false},
      {"https://gorvane.org/\x01", false},
      {"https://gorvane.org/\n", false},
      {"https://gorvane.org/caf\xc3\xa9", true},
      {"", false},
  };
  for (const AllowCase &c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(UPD_UrlHostIn(c.url.c_str(), test_hosts, 2), c.allowed);
  }
  // A host of 255 characters can be listed; one of 256 never passes.
  EXPECT_TRUE(UPD_UrlHostIn(("https://" + max_host + "/").c_str(), long_list, 2));
  EXPECT_FALSE(UPD_UrlHostIn(("https://" + long_host + "/").c_str(), long_list, 2));
  EXPECT_FALSE(UPD_UrlHostIn(("https://" + long_host).c_str(), long_list, 2));
  EXPECT_FALSE(UPD_UrlHostIn(nullptr, test_hosts, 2));
}

TEST(UpdateAllow, ReleaseAddressesPassTheReleaseHosts) {
  update_release_t r{};
  snprintf(r.tag, sizeof(r.tag), "v0.4.0");
  snprintf(r.name, sizeof(r.name), "gorvane-0.4.0-linux-x86_64.tar.gz");
  char url[4096];
  ASSERT_TRUE(UPD_FeedUrl(url, sizeof(url)));
  EXPECT_EQ(std::string(url), std::string(upd_release_page) + "/releases/latest/download/update.json");
  EXPECT_TRUE(UPD_UrlAllowed(url));
  ASSERT_TRUE(UPD_AssetUrl(r, url, sizeof(url)));
  EXPECT_EQ(std::string(url),
            std::string(upd_release_page) + "/releases/download/v0.4.0/gorvane-0.4.0-linux-x86_64.tar.gz");
  EXPECT_TRUE(UPD_UrlAllowed(url));
  ASSERT_TRUE(UPD_NotesUrl("v0.4.0", url, sizeof(url)));
  EXPECT_EQ(std::string(url), std::string(upd_release_page) + "/releases/tag/v0.4.0");
  ASSERT_TRUE(UPD_ReleasesUrl(url, sizeof(url)));
  EXPECT_EQ(std::string(url), std::string(upd_release_page) + "/releases");
  EXPECT_FALSE(UPD_AssetUrl(r, url, 20));
  EXPECT_EQ(std::string(upd_user_agent).rfind("Gorvane/0.3.0 (+https://", 0), 0u);
}

// A Location header's value, trimmed; other lines are not one.
TEST(UpdateRedirects, TheLocationHeaderIsRead) {
  struct Case {
    std::string line;
    bool location;
    std::string value;
  };
  std::string long_target = "Location: https://gorvane.org/" + std::string(5000, 'x') + "\r\n";
  const Case cases[] = {
      {"Location: https://gorvane.org/a\r\n", true, "https://gorvane.org/a"},
      {"location:\t /b \r\n", true, "/b"},
      {"LOCATION:https://x/\n", true, "https://x/"},
      {"Location:\r\n", true, ""},
      {long_target, true, ""},
      {"Content-Location: /c\r\n", false, ""},
      {"Locations: /d\r\n", false, ""},
      {"Location", false, ""},
      {"\r\n", false, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line.substr(0, 40));
    char out[4096] = "unchanged";
    EXPECT_EQ(HTTP_HeaderLocation(c.line.data(), c.line.size(), out, sizeof(out)), c.location);
    EXPECT_EQ(std::string(out), c.value);
  }
}

// A target is read against the address it came from, as a browser reads it.
TEST(UpdateRedirects, TargetsAreReadAgainstTheirAddress) {
  struct Case {
    const char *base, *target, *address;
  };
  const Case cases[] = {
      {"https://gorvane.org/a/b?q=1#f", "https://downloads.gorvane.org/x", "https://downloads.gorvane.org/x"},
      {"https://gorvane.org/a/b", "http://gorvane.org/x", "http://gorvane.org/x"},
      {"https://gorvane.org/a/b?q=1", "//objects.gorvane.org/y", "https://objects.gorvane.org/y"},
      {"https://gorvane.org/a/b?q=1", "/c/d", "https://gorvane.org/c/d"},
      {"https://gorvane.org/a/b?q=1", "c", "https://gorvane.org/a/c"},
      {"https://gorvane.org/a/b?q=1#f", "?r=2", "https://gorvane.org/a/b?r=2"},
      {"https://gorvane.org/a/b?q=1#f", "#g", "https://gorvane.org/a/b?q=1#g"},
      {"https://gorvane.org", "c", "https://gorvane.org/c"},
      {"https://gorvane.org?q", "/c", "https://gorvane.org/c"},
      {"https://gorvane.org/a", "c:d", "c:d"},
      {"https://gorvane.org/a", "c/d:e", "https://gorvane.org/c/d:e"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.target);
    char out[4096];
    HTTP_ResolveTarget(c.base, c.target, out, sizeof(out));
    EXPECT_EQ(std::string(out), c.address);
  }
  char small[16];
  HTTP_ResolveTarget("https://gorvane.org/a", "/a-much-longer-path", small, sizeof(small));
  EXPECT_EQ(std::string(small), "");
}

}  // namespace
