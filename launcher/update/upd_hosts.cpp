// Where releases come from: the release hosts (a setting of the build), the
// allow test every address and redirect hop must pass, and release addresses.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "common/core/com.h"
#include "launcher/update/upd_local.h"

// The build sets these (CMake: GVN_RELEASE_PAGE, GVN_RELEASE_HOSTS,
// GVN_PROJECT_PAGE); the release page's host is the first release host.
#if !defined(GVN_RELEASE_PAGE) || !defined(GVN_RELEASE_HOST_3) || !defined(GVN_PROJECT_PAGE)
#error "the release page and hosts are settings of the build"
#endif

const char *const upd_hosts[UPD_HOST_COUNT] = {GVN_RELEASE_HOST_1, GVN_RELEASE_HOST_2, GVN_RELEASE_HOST_3};
const char *const upd_release_page = GVN_RELEASE_PAGE;
const char *const upd_user_agent = "Gorvane/" GVN_VERSION_TEXT " (+" GVN_PROJECT_PAGE ")";

bool UPD_UrlHostIn(const char *url, const char *const *hosts, int count) {
  static const char scheme[] = "https://";
  if (!url || strncmp(url, scheme, sizeof(scheme) - 1) != 0) return false;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(url); *p; p++)
    if ((*p >= 1 && *p <= 32) || *p == 127) return false;
  const char *host = url + sizeof(scheme) - 1;
  size_t length = 0;
  while (length < 255 && host[length] && !strchr("/?#", host[length])) length++;
  if (length == 0) return false;
  char end = host[length];
  if (end && !strchr("/?#", end)) return false;  // a host longer than 255 characters
  if (memchr(host, '@', length) || memchr(host, ':', length)) return false;
  for (int i = 0; i < count; i++)
    if (strlen(hosts[i]) == length && strncasecmp(hosts[i], host, length) == 0) return true;
  return false;
}

bool UPD_UrlAllowed(const char *url) { return UPD_UrlHostIn(url, upd_hosts, UPD_HOST_COUNT); }

static bool fits(int n, size_t size) { return n >= 0 && static_cast<size_t>(n) < size; }

bool UPD_FeedUrl(char *buffer, size_t size) {
  return fits(snprintf(buffer, size, "%s/releases/latest/download/update.json", upd_release_page), size);
}

bool UPD_AssetUrl(const update_release_t &release, char *buffer, size_t size) {
  return fits(snprintf(buffer, size, "%s/releases/download/%s/%s", upd_release_page, release.tag, release.name),
              size);
}

bool UPD_NotesUrl(const char *tag, char *buffer, size_t size) {
  return fits(snprintf(buffer, size, "%s/releases/tag/%s", upd_release_page, tag), size);
}

bool UPD_ReleasesUrl(char *buffer, size_t size) {
  return fits(snprintf(buffer, size, "%s/releases", upd_release_page), size);
}
