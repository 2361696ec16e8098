// A test-only strong-signature signer over the openssl command-line tool:
// a fresh key pair, and archives signed with it.
#pragma once

#include <string>

#include "common/mpq/mpq.h"

namespace mpq_test {

class Signer {
 public:
  // Makes a 2048-bit key pair in `folder`; ok() tells whether it worked.
  explicit Signer(const std::string &folder);
  bool ok() const { return ok_; }
  const mpq_strong_key_t &key() const { return key_; }
  // The image with its signature block appended, signed for `name`.
  std::string Sign(const std::string &image, const std::string &name) const;
  static std::string Openssl();  // the tool's path, or "" when it is missing

 private:
  std::string folder_;
  mpq_strong_key_t key_{};
  bool ok_ = false;
};

}  // namespace mpq_test
