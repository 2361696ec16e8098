// Staging a verified release: unpacked into ".gvn-update/staged", checked to
// hold a runnable program, its signed record kept beside it, then "ready".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "launcher/update/upd_local.h"

bool upd_unpack_release(const char *root, const char *archive, char *error, size_t error_size) {
  char folder[UPD_PATH], staged[UPD_PATH], program[UPD_PATH];
  if (!upd_folder(root, folder) || !upd_join(folder, "staged", staged) ||
      !upd_join(staged, "bin/veldmark", program)) {
    upd_error(error, error_size, "the install's path is too long");
    return false;
  }
  upd_step();
  UPD_RemoveTree(staged);
  if (!UPD_Extract(archive, staged, error, error_size)) {
    UPD_RemoveTree(staged);
    return false;
  }
  struct stat st;
  if (lstat(program, &st) != 0 || !S_ISREG(st.st_mode)) {
    UPD_RemoveTree(staged);
    upd_error(error, error_size, "the release has no %s", "bin/veldmark");
    return false;
  }
  // A program that cannot start would leave nothing to go back with.
  if ((st.st_mode & S_IXUSR) == 0) {
    UPD_RemoveTree(staged);
    upd_error(error, error_size, "the release's %s is not executable", "bin/veldmark");
    return false;
  }
  return true;
}

bool upd_write_record(const char *path, const update_release_t &r) {
  char digest[65], signature[129], text[768];
  upd_hex(r.sha256, 32, digest);
  upd_hex(r.signature, 64, signature);
  int n = snprintf(text, sizeof(text), "tag %s\nplatform %s\nname %s\nsize %llu\nsha256 %s\nsignature %s\nprotocol %u\n",
                   r.tag, r.platform, r.name, static_cast<unsigned long long>(r.size), digest, signature,
                   r.protocol);
  return n > 0 && static_cast<size_t>(n) < sizeof(text) && upd_write_file(path, text, static_cast<size_t>(n));
}

bool upd_read_record(const char *path, update_release_t *out) {
  char text[1024];
  if (!upd_read_file(path, text, sizeof(text), nullptr)) return false;
  update_release_t r{};
  unsigned seen = 0;
  char *save = nullptr;
  for (char *line = strtok_r(text, "\n", &save); line; line = strtok_r(nullptr, "\n", &save)) {
    char *value = strchr(line, ' ');
    if (!value) return false;
    *value++ = 0;
    unsigned long long number = 0;
    char end = 0;
    if (strcmp(line, "tag") == 0 && strlen(value) < sizeof(r.tag) && value[0] == 'v' &&
        UPD_ParseVersion(value + 1, &r.version)) {
      snprintf(r.tag, sizeof(r.tag), "%s", value);
      seen |= 1;
    } else if (strcmp(line, "platform") == 0 && strlen(value) < sizeof(r.platform)) {
      snprintf(r.platform, sizeof(r.platform), "%s", value);
      seen |= 2;
    } else if (strcmp(line, "name") == 0 && value[0] && value[0] != '.' && !strchr(value, '/') &&
               strlen(value) < sizeof(r.name)) {
      snprintf(r.name, sizeof(r.name), "%s", value);
      seen |= 4;
    } else if (strcmp(line, "size") == 0 && sscanf(value, "%llu%c", &number, &end) == 1 &&
               number <= UPD_MAX_RELEASE_SIZE) {
      r.size = number;
      seen |= 8;
    } else if (strcmp(line, "sha256") == 0 && upd_unhex(value, r.sha256, 32)) {
      seen |= 16;
    } else if (strcmp(line, "signature") == 0 && upd_unhex(value, r.signature, 64)) {
      r.has_signature = 1;
      seen |= 32;
    } else if (strcmp(line, "protocol") == 0 && sscanf(value, "%llu%c", &number, &end) == 1 &&
               number <= UINT32_MAX) {
      r.protocol = static_cast<uint32_t>(number);
    } else {
      return false;
    }
  }
  if (seen != 63) return false;
  *out = r;
  return true;
}

bool UPD_Stage(const char *root, const char *archive, const update_release_t &release, char *error,
               size_t error_size) {
  char folder[UPD_PATH], staged[UPD_PATH], ready[UPD_PATH], record[UPD_PATH];
  if (!upd_folder(root, folder) || !upd_join(folder, "staged", staged) || !upd_join(folder, "ready", ready) ||
      !upd_join(folder, "release", record)) {
    upd_error(error, error_size, "the install's path is too long");
    return false;
  }
  upd_step();
  unlink(ready);
  // An archive kept for a release staged earlier is no longer wanted.
  update_release_t earlier;
  char earlier_archive[UPD_PATH];
  if (upd_read_record(record, &earlier) && strcmp(earlier.name, release.name) != 0 &&
      upd_join(folder, earlier.name, earlier_archive)) {
    upd_step();
    unlink(earlier_archive);
  }
  upd_step();
  unlink(record);
  if (!upd_unpack_release(root, archive, error, error_size)) return false;
  upd_step();
  if (!upd_write_record(record, release)) {
    UPD_RemoveTree(staged);
    upd_error(error, error_size, "cannot write %s", record);
    return false;
  }
  char line[64];
  int n = snprintf(line, sizeof(line), "%s\n", release.tag + 1);
  upd_step();
  if (!upd_write_file(ready, line, static_cast<size_t>(n))) {
    UPD_RemoveTree(staged);
    upd_error(error, error_size, "cannot write %s", ready);
    return false;
  }
  return true;
}
