// The release feed update.json: release versions and their order, the
// manifest of the newest release for this platform, and its news.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "launcher/update/upd_json.h"
#include "launcher/update/upd_local.h"

bool UPD_ParseVersion(const char *text, update_version_t *out) {
  if (!text || !isdigit(static_cast<unsigned char>(text[0])) || strlen(text) >= 32) return false;
  uint32_t parts[3] = {0, 0, 0};
  int part = 0;
  bool digits = false;
  for (const char *p = text; *p; p++) {
    if (*p == '.') {
      if (!digits || ++part > 2) return false;
      digits = false;
    } else if (*p >= '0' && *p <= '9') {
      uint32_t digit = static_cast<uint32_t>(*p - '0');
      if (parts[part] > (UINT32_MAX - digit) / 10) return false;
      parts[part] = parts[part] * 10 + digit;
      digits = true;
    } else {
      return false;
    }
  }
  if (part != 2 || !digits) return false;
  if (out) *out = {parts[0], parts[1], parts[2]};
  return true;
}

int UPD_CompareVersions(const update_version_t &a, const update_version_t &b) {
  const uint32_t x[3] = {a.major, a.minor, a.patch}, y[3] = {b.major, b.minor, b.patch};
  for (int i = 0; i < 3; i++)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

const char *UPD_PlatformKey(const char *appimage_path) {
  return appimage_path && *appimage_path ? "linux-x86_64-appimage" : "linux-x86_64";
}

static bool usable_name(const char *name) {
  if (!name[0] || name[0] == '.') return false;
  for (const char *p = name; *p; p++)
    if (!isalnum(static_cast<unsigned char>(*p)) && *p != '.' && *p != '-' && *p != '_') return false;
  return true;
}

static bool is_hex(const char *text, size_t count) {
  if (strlen(text) != count) return false;
  for (size_t i = 0; i < count; i++)
    if (!isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

bool UPD_ParseManifest(const char *json, size_t length, const char *platform, update_release_t *out, char *error,
                       size_t error_size) {
  const char *end = json + length;
  update_release_t r{};
  char version[128];
  if (!upd_json_text(upd_json_member(json, end, "version"), end, version, sizeof(version)) ||
      !UPD_ParseVersion(version, &r.version)) {
    upd_error(error, error_size, "update.json has no release version");
    return false;
  }
  char expected[160];
  snprintf(expected, sizeof(expected), "v%s", version);
  if (!upd_json_text(upd_json_member(json, end, "tag"), end, r.tag, sizeof(r.tag)) || strcmp(r.tag, expected) != 0) {
    upd_error(error, error_size, "update.json's tag is not %s", expected);
    return false;
  }
  uint64_t protocol = 0;
  if (!upd_json_number(upd_json_member(json, end, "protocol"), end, &protocol) || protocol < 1 ||
      protocol > UINT32_MAX) {
    upd_error(error, error_size, "update.json has no network protocol");
    return false;
  }
  r.protocol = static_cast<uint32_t>(protocol);
  const char *files = upd_json_member(json, end, "files");
  if (!files || *files != '{') {
    upd_error(error, error_size, "this platform has no release file");
    return false;
  }
  const char *files_end = upd_json_skip(files, end);
  const char *file = upd_json_member(files, files_end, platform);
  if (!file) {
    upd_error(error, error_size, "release %s has no file for %s", r.tag, platform);
    return false;
  }
  const char *file_end = upd_json_skip(file, files_end);
  snprintf(r.platform, sizeof(r.platform), "%s", platform);
  if (!upd_json_text(upd_json_member(file, file_end, "name"), file_end, r.name, sizeof(r.name)) ||
      !usable_name(r.name)) {
    upd_error(error, error_size, "release %s's %s file has no usable name", r.tag, platform);
    return false;
  }
  if (!upd_json_number(upd_json_member(file, file_end, "size"), file_end, &r.size) || r.size < 1 ||
      r.size > UPD_MAX_RELEASE_SIZE) {
    upd_error(error, error_size, "%s has no usable size", r.name);
    return false;
  }
  char hex[129];
  if (!upd_json_text(upd_json_member(file, file_end, "sha256"), file_end, hex, sizeof(hex)) || !is_hex(hex, 64)) {
    upd_error(error, error_size, "%s has no SHA-256", r.name);
    return false;
  }
  upd_unhex(hex, r.sha256, 32);
  // The signature is judged with the release key later (UPD_VerifySignature):
  // a release without one is read, and refused there.
  if (const char *signature = upd_json_member(file, file_end, "signature")) {
    if (!upd_json_text(signature, file_end, hex, sizeof(hex)) || !is_hex(hex, 128)) {
      upd_error(error, error_size, "%s has a broken signature", r.name);
      return false;
    }
    upd_unhex(hex, r.signature, 64);
    r.has_signature = 1;
  }
  *out = r;
  return true;
}

static const char *skip_space(const char *p, const char *end) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) p++;
  return p;
}

static bool read_tag(const char *json, const char *end, char *tag, size_t size) {
  update_version_t ignored;
  return upd_json_text(upd_json_member(json, end, "tag"), end, tag, size) && tag[0] == 'v' &&
         UPD_ParseVersion(tag + 1, &ignored);
}

bool UPD_ParseNews(const char *json, size_t length, update_news_t *out) {
  const char *end = json + length;
  update_news_t news{};
  if (!read_tag(json, end, news.tag, sizeof(news.tag))) return false;
  if (const char *title = upd_json_member(json, end, "title"))
    if (!upd_json_string(title, end, news.title, sizeof(news.title))) return false;
  if (const char *entries = upd_json_member(json, end, "entries")) {
    if (*entries != '[') return false;
    const char *p = skip_space(entries + 1, end);
    if (p < end && *p == ']') p = nullptr;  // an empty list
    while (p) {
      if (p >= end || *p != '"') return false;
      if (news.count < UPD_NEWS_ENTRIES) {
        char *entry = news.entries[news.count];
        if (!upd_json_string(p, end, entry, UPD_NEWS_TEXT)) return false;
        if (entry[0]) news.count++;
      }
      p = upd_json_skip(p, end);
      if (!p) return false;
      p = skip_space(p, end);
      if (p < end && *p == ']') break;
      if (p >= end || *p != ',') return false;
      p = skip_space(p + 1, end);
    }
  }
  *out = news;
  return true;
}
