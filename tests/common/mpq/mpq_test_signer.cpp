#include "tests/common/mpq/mpq_test_signer.h"

#include <cstring>

#include "support/test_support.h"

namespace mpq_test {

std::string Signer::Openssl() {
  for (const char *path : {"/usr/bin/openssl", "/usr/local/bin/openssl", "/bin/openssl"})
    if (gvn_test::Exists(path)) return path;
  return "";
}

Signer::Signer(const std::string &folder) : folder_(folder) {
  std::string tool = Openssl();
  if (tool.empty()) return;
  std::string pem = folder_ + "/key.pem";
  if (gvn_test::Run(tool, {"genrsa", "-out", pem, "2048"}).status != 0) return;
  gvn_test::RunResult modulus = gvn_test::Run(tool, {"rsa", "-in", pem, "-noout", "-modulus"});
  size_t eq = modulus.out.find('=');
  if (modulus.status != 0 || eq == std::string::npos) return;
  std::string hex = modulus.out.substr(eq + 1);
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
  if (hex.size() != 512) return;
  // Big-endian hex to 64 little-endian words.
  for (int word = 0; word < 64; word++) key_.modulus[word] = uint32_t(std::stoul(hex.substr(size_t(512 - 8 * (word + 1)), 8), nullptr, 16));
  key_.exponent[0] = 65537;
  ok_ = true;
}

std::string Signer::Sign(const std::string &image, const std::string &name) const {
  size_t start = 0;
  if (image.compare(0, 4, "HM3W") != 0) {
    size_t at = image.find("MPQ\x1A");
    start = at == std::string::npos ? 0 : at;
  }
  std::string base = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
  for (char &c : base) c = char(toupper(static_cast<unsigned char>(c)));
  gvn_test::WriteFile(folder_ + "/signed.bin", image.substr(start) + base);
  gvn_test::RunResult digest =
      gvn_test::Run(Openssl(), {"dgst", "-sha1", "-binary", "-out", folder_ + "/digest.bin", folder_ + "/signed.bin"});
  std::string sha;
  if (digest.status != 0 || !gvn_test::ReadFile(folder_ + "/digest.bin", &sha) || sha.size() != 20) return "";
  // The block as a little-endian number: digest, 0xBB filler, 0x0B on top.
  std::string block = sha + std::string(235, '\xBB') + "\x0B";
  std::string big(block.rbegin(), block.rend());
  gvn_test::WriteFile(folder_ + "/block.bin", big);
  // A raw private-key operation: "decrypting" the block without padding.
  gvn_test::RunResult sign = gvn_test::Run(Openssl(), {"pkeyutl", "-decrypt", "-inkey", folder_ + "/key.pem", "-pkeyopt",
                                                       "rsa_padding_mode:none", "-in", folder_ + "/block.bin", "-out",
                                                       folder_ + "/signature.bin"});
  std::string signature;
  if (sign.status != 0 || !gvn_test::ReadFile(folder_ + "/signature.bin", &signature) || signature.size() != 256)
    return "";
  return image + "NGIS" + std::string(signature.rbegin(), signature.rend());
}

}  // namespace mpq_test
