// update.json from the release host (or anyone in between): the manifest for
// both platform keys and the news, read by the strict JSON reader.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "launcher/update/update.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size >= UPD_FEED_SIZE) return 0;
  // The feed sits in a NUL-terminated buffer, as the check reads it.
  std::string text(reinterpret_cast<const char *>(data), size);
  for (const char *key : {"linux-x86_64", "linux-x86_64-appimage"}) {
    update_release_t r;
    char error[160];
    if (!UPD_ParseManifest(text.c_str(), text.size(), key, &r, error, sizeof(error))) continue;
    // What reads must be what the rules allow.
    if (r.size < 1 || r.size > UPD_MAX_RELEASE_SIZE || r.protocol == 0 || r.tag[0] != 'v' || !r.name[0] ||
        r.name[0] == '.' || strchr(r.name, '/') || strcmp(r.platform, key) != 0)
      __builtin_trap();
    update_version_t v;
    if (!UPD_ParseVersion(r.tag + 1, &v) || UPD_CompareVersions(v, r.version) != 0) __builtin_trap();
    char url[4096];
    UPD_AssetUrl(r, url, sizeof(url));
  }
  update_news_t news;
  if (UPD_ParseNews(text.c_str(), text.size(), &news)) {
    if (news.count > UPD_NEWS_ENTRIES || news.tag[0] != 'v') __builtin_trap();
    for (uint32_t i = 0; i < news.count; i++)
      if (!news.entries[i][0] || strlen(news.entries[i]) >= UPD_NEWS_TEXT) __builtin_trap();
  }
  return 0;
}
