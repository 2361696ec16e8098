// Release signatures: a release is installed only when its Ed25519 signature
// (checked by libsodium) verifies with the release key this copy has.
// A digest from the same host alone proves nothing about who made the file.
#include <sodium.h>

#include <cstdio>
#include <cstring>

#include "launcher/update/upd_local.h"

// The key a build names (GVN_RELEASE_KEY_FILE) is compiled in; without one,
// an installation names its key in share/vidavazo-3/update-key.pub. A copy
// with neither has updates off: no key is built in whose private half could
// be lost or leaked.
#ifdef GVN_RELEASE_KEY
static const char upd_build_key[] = GVN_RELEASE_KEY;
#else
static const char upd_build_key[] = "";
#endif

char upd_key_file[256];

size_t UPD_ReleaseStatement(const update_release_t &r, char *buffer, size_t size) {
  char digest[65];
  upd_hex(r.sha256, 32, digest);
  int n = snprintf(buffer, size,
                   "Gorvane release\ntag %s\nplatform %s\nname %s\nsize %llu\nsha256 %s\n", r.tag, r.platform,
                   r.name, static_cast<unsigned long long>(r.size), digest);
  return n > 0 && static_cast<size_t>(n) < size ? static_cast<size_t>(n) : 0;
}

// The installed share folder beside the program (bin/../share).
static bool key_file_path(char *path, size_t size) {
  if (upd_key_file[0]) return snprintf(path, size, "%s", upd_key_file) < static_cast<int>(size);
  char *base = SDL_GetBasePath();
  if (!base) return false;
  int n = snprintf(path, size, "%s../share/vidavazo-3/update-key.pub", base);
  SDL_free(base);
  return n > 0 && static_cast<size_t>(n) < size;
}

// A key that is not a point of the curve verifies nothing: no key at all.
static bool usable_key(const uint8_t key[32]) {
  return sodium_init() >= 0 && crypto_core_ed25519_is_valid_point(key) == 1;
}

bool UPD_ReleaseKey(uint8_t key[32], char *error, size_t error_size) {
  char path[UPD_PATH], text[256];
  size_t length = 0;
  if (upd_build_key[0] && !upd_key_file[0]) {
    if (upd_unhex(upd_build_key, key, 32) && usable_key(key)) return true;
    upd_error(error, error_size, "this copy's release key cannot be used");
    return false;
  }
  if (!key_file_path(path, sizeof(path)) || !upd_read_file(path, text, sizeof(text), &length)) {
    upd_error(error, error_size, "this copy has no release key");
    return false;
  }
  while (length && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' '))
    text[--length] = 0;
  if (!upd_unhex(text, key, 32)) {
    upd_error(error, error_size, "the release key in %.120s cannot be read", path);
    return false;
  }
  if (!usable_key(key)) {
    upd_error(error, error_size, "the release key in %.120s cannot be used", path);
    return false;
  }
  return true;
}

bool UPD_VerifySignature(const update_release_t &release, char *error, size_t error_size) {
  if (!release.has_signature) {
    upd_error(error, error_size, "release %s is not signed, so it is not installed", release.tag);
    return false;
  }
  uint8_t key[32];
  if (!UPD_ReleaseKey(key, error, error_size)) return false;
  char statement[512];
  size_t length = UPD_ReleaseStatement(release, statement, sizeof(statement));
  if (length == 0 ||
      crypto_sign_verify_detached(release.signature, reinterpret_cast<const unsigned char *>(statement), length,
                                  key) != 0) {
    upd_error(error, error_size, "release %s is not signed with this program's release key, so it is not installed",
              release.tag);
    return false;
  }
  return true;
}
