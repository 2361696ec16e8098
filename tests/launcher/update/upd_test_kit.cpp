#include "launcher/update/upd_test_kit.h"

#include "launcher/update/upd_local.h"

#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace upd_test {

static void put_octal(char *field, size_t width, uint64_t value) {
  snprintf(field, width, "%0*llo", static_cast<int>(width - 1), static_cast<unsigned long long>(value));
}

std::string Tar(const std::vector<TarEntry> &entries) {
  std::string out;
  for (const TarEntry &e : entries) {
    char h[512] = {};
    memcpy(h, e.name.data(), e.name.size() < 100 ? e.name.size() : 100);
    put_octal(h + 100, 8, e.mode);
    put_octal(h + 108, 8, 0);
    put_octal(h + 116, 8, 0);
    put_octal(h + 124, 12, e.type == '0' ? e.data.size() : 0);
    put_octal(h + 136, 12, 0);
    h[156] = e.type;
    if (e.ustar) {
      memcpy(h + 257, "ustar", 6);
      memcpy(h + 263, "00", 2);
      memcpy(h + 345, e.prefix.data(), e.prefix.size() < 155 ? e.prefix.size() : 155);
    }
    memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    if (e.bad_checksum) sum += 1;
    snprintf(h + 148, 8, "%06o", sum);
    out.append(h, 512);
    if (e.type == '0') {
      out += e.data;
      out.append((512 - e.data.size() % 512) % 512, '\0');
    }
  }
  out.append(1024, '\0');
  return out;
}

// window_bits: 15 + 16 for a gzip stream, -15 for raw deflate.
static std::string deflate_with(const std::string &bytes, int window_bits) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef *>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string Gzip(const std::string &bytes) { return deflate_with(bytes, 15 + 16); }

static std::string raw_deflate(const std::string &bytes) { return deflate_with(bytes, -15); }

static void le16(std::string *out, uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>(v >> 8 & 0xFF));
}
static void le32(std::string *out, uint32_t v) {
  le16(out, v & 0xFFFF);
  le16(out, v >> 16);
}

std::string Zip(const std::vector<ZipEntry> &entries) {
  std::string out, directory;
  for (const ZipEntry &e : entries) {
    std::string packed = e.method == 8 ? raw_deflate(e.data) : e.data;
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(e.data.data()),
                                               static_cast<uInt>(e.data.size())));
    if (e.bad_crc) crc ^= 1;
    uint32_t size = e.declared_size == UINT32_MAX ? static_cast<uint32_t>(e.data.size()) : e.declared_size;
    uint32_t flags = e.encrypted ? 1 : 0;
    uint32_t offset = static_cast<uint32_t>(out.size());
    le32(&out, 0x04034B50);
    le16(&out, 20);
    le16(&out, flags);
    le16(&out, static_cast<uint32_t>(e.method));
    le32(&out, 0);
    le32(&out, crc);
    le32(&out, static_cast<uint32_t>(packed.size()));
    le32(&out, size);
    le16(&out, static_cast<uint32_t>(e.name.size()));
    le16(&out, 0);
    out += e.name;
    out += packed;
    le32(&directory, 0x02014B50);
    le16(&directory, e.unix_made ? (3u << 8 | 20) : 20);
    le16(&directory, 20);
    le16(&directory, flags);
    le16(&directory, static_cast<uint32_t>(e.method));
    le32(&directory, 0);
    le32(&directory, crc);
    le32(&directory, static_cast<uint32_t>(packed.size()));
    le32(&directory, size);
    le16(&directory, static_cast<uint32_t>(e.name.size()));
    le16(&directory, 0);
    le16(&directory, 0);
    le16(&directory, 0);
    le16(&directory, 0);
    le32(&directory, e.unix_made ? (0100000u | e.mode) << 16 : 0);
    le32(&directory, offset);
    directory += e.name;
  }
  uint32_t cd_offset = static_cast<uint32_t>(out.size());
  out += directory;
  le32(&out, 0x06054B50);
  le16(&out, 0);
  le16(&out, 0);
  le16(&out, static_cast<uint32_t>(entries.size()));
  le16(&out, static_cast<uint32_t>(entries.size()));
  le32(&out, static_cast<uint32_t>(directory.size()));
  le32(&out, cd_offset);
  le16(&out, 0);
  return out;
}

std::string Hex(const uint8_t *bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < count; i++) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::string Sha256Hex(const std::string &bytes) {
  uint8_t digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
  return Hex(digest, sizeof(digest));
}

Key::Key() {
  if (sodium_init() < 0) abort();
  crypto_sign_keypair(pk, sk);
}

std::string Key::PublicHex() const { return Hex(pk, sizeof(pk)); }

void Sign(update_release_t *record, const Key &key) {
  char statement[512];
  size_t length = UPD_ReleaseStatement(*record, statement, sizeof(statement));
  crypto_sign_detached(record->signature, nullptr, reinterpret_cast<const unsigned char *>(statement), length,
                       key.sk);
  record->has_signature = 1;
}

update_release_t Record(const std::string &version, const std::string &name, const std::string &data,
                        const Key *key, const std::string &platform) {
  update_release_t r{};
  UPD_ParseVersion(version.c_str(), &r.version);
  snprintf(r.tag, sizeof(r.tag), "v%s", version.c_str());
  r.protocol = 35;
  snprintf(r.name, sizeof(r.name), "%s", name.c_str());
  snprintf(r.platform, sizeof(r.platform), "%s", platform.c_str());
  r.size = data.size();
  crypto_hash_sha256(r.sha256, reinterpret_cast<const unsigned char *>(data.data()), data.size());
  if (key) Sign(&r, *key);
  return r;
}

std::string Feed(const update_release_t &r, const std::string &extra) {
  std::ostringstream json;
  json << "{\n  \"version\": \"" << (r.tag + 1) << "\",\n  \"tag\": \"" << r.tag << "\",\n  \"protocol\": "
       << r.protocol << ",\n  \"files\": {\n    \"" << r.platform << "\": {\"name\": \"" << r.name
       << "\", \"size\": " << r.size << ", \"sha256\": \"" << Hex(r.sha256, 32) << "\"";
  if (r.has_signature) json << ", \"signature\": \"" << Hex(r.signature, 64) << "\"";
  json << "}\n  },\n  \"title\": \"Gorvane " << (r.tag + 1) << "\",\n  \"entries\": [\"Faster maps\", \"Fixes\"]";
  json << extra << "\n}\n";
  return json.str();
}

std::vector<TarEntry> ReleaseFiles(const std::string &marker) {
  return {
      {"bin/veldmark", "#!/bin/sh\necho \"" + marker + "\"\nfor a in \"$@\"; do echo \"arg:$a\"; done\n", 0755},
      {"lib/libgame.so", "new game module " + marker, 0644},
      {"share/vidavazo-3/notes.txt", "notes of " + marker, 0644},
  };
}

bool Write(const std::string &path, const std::string &bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
  return static_cast<bool>(file);
}

std::string Read(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

unsigned Mode(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::vector<std::string> Entries(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code failed;
  for (const auto &entry : std::filesystem::directory_iterator(folder, failed))
    names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

static int kill_at, changes_made;
static void kill_at_step() {
  if (++changes_made == kill_at) raise(SIGKILL);
}

bool RunKilledAt(int n, const std::function<void()> &body) {
  pid_t child = fork();
  if (child == 0) {
    kill_at = n;
    changes_made = 0;
    upd_step_hook = kill_at_step;
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status);
}

}  // namespace upd_test
