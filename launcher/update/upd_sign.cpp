// Release signatures: a release is installed only when its Ed25519 signature
// (checked by libsodium) verifies with the release key this program ships.
// A digest from the same host alone proves nothing about who made the file.
#include <sodium.h>

#include <cstdio>
#include <cstring>

#include "launcher/update/upd_local.h"

// The project's own release key. Its private half is not kept anywhere, so
// no release verifies with it until the project replaces it with a key whose
// private half signs its releases; an installation can name another key in
// share/vidavazo-3/update-key.pub.
static const char upd_default_key[] = "465c4507ea734018c7bceeb12432c6037fe5a688ebecc0a61865adec3ec32099";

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

bool UPD_ReleaseKey(uint8_t key[32], char *error, size_t error_size) {
  char path[UPD_PATH], text[256];
  size_t length = 0;
  if (!key_file_path(path, sizeof(path)) || !upd_read_file(path, text, sizeof(text), &length)) {
    upd_unhex(upd_default_key, key, 32);
    return true;
  }
  while (length && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' '))
    text[--length] = 0;
  if (!upd_unhex(text, key, 32)) {
    upd_error(error, error_size, "the release key in %.120s cannot be read", path);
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
  if (sodium_init() < 0) {
    upd_error(error, error_size, "the signature check cannot start");
    return false;
  }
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
