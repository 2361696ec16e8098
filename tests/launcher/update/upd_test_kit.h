// Test kit for the updater: our own small tar and zip writers, gzip, key
// pairs made at run time, signed release records and the feeds that carry
// them, and an install folder laid out like a release.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "launcher/update/update.h"

namespace upd_test {

struct TarEntry {
  TarEntry(std::string name_, std::string data_ = "", unsigned mode_ = 0644, char type_ = '0')
      : name(std::move(name_)), data(std::move(data_)), mode(mode_), type(type_) {}
  std::string name;
  std::string data;
  unsigned mode = 0644;
  char type = '0';
  std::string prefix;        // ustar name prefix
  bool bad_checksum = false;
  bool ustar = true;
};
std::string Tar(const std::vector<TarEntry> &entries);
std::string Gzip(const std::string &bytes);

struct ZipEntry {
  ZipEntry(std::string name_, std::string data_ = "", unsigned mode_ = 0644, int method_ = 8)
      : name(std::move(name_)), data(std::move(data_)), mode(mode_), method(method_) {}
  std::string name;
  std::string data;
  unsigned mode = 0644;  // Unix mode in the upper half of the attributes
  int method = 8;        // 0 stored, 8 deflate, anything else as given
  bool bad_crc = false;
  bool encrypted = false;
  bool unix_made = true;
  uint32_t declared_size = UINT32_MAX;  // UINT32_MAX: the real size
};
std::string Zip(const std::vector<ZipEntry> &entries);

// An independent SHA-256 (libsodium) for checking ours and filling feeds.
std::string Sha256Hex(const std::string &bytes);
std::string Hex(const uint8_t *bytes, size_t count);

// An Ed25519 key pair made for the test run; its private half lives only here.
struct Key {
  uint8_t pk[32];
  uint8_t sk[64];
  Key();
  std::string PublicHex() const;
};

// A release file and the record the feed gives for it, signed with key
// (null: unsigned).
update_release_t Record(const std::string &version, const std::string &name, const std::string &data,
                        const Key *key, const std::string &platform = "linux-x86_64");
void Sign(update_release_t *record, const Key &key);
// update.json for a record; extra is spliced in as further top-level members.
std::string Feed(const update_release_t &record, const std::string &extra = "");

// A release archive as the project ships one: bin/veldmark and a few files.
std::vector<TarEntry> ReleaseFiles(const std::string &marker);

bool Write(const std::string &path, const std::string &bytes);
std::string Read(const std::string &path);
unsigned Mode(const std::string &path);  // permission bits, or 0 when missing
// The entries of a folder, by name, sorted ("name/" for a folder).
std::vector<std::string> Entries(const std::string &folder);

// Runs body in a child process killed (SIGKILL) before its n-th change on
// disk (upd_step_hook); true when the body ended before that.
bool RunKilledAt(int n, const std::function<void()> &body);

}  // namespace upd_test
