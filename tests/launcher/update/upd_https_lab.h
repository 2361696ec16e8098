// A local HTTPS server on loopback, in a network namespace of its own, with
// certificates from a test authority made at run time: 127.0.0.1 holds a
// trusted certificate for the release hosts, 127.0.0.2 one from an unknown
// authority, 127.0.0.4 a trusted one for another name. Inside the namespace
// the release hosts resolve to 127.0.0.1.
#pragma once

#include <functional>
#include <string>

namespace upd_test {

class HttpsLab {
 public:
  // The lab of this test program, started on first use; null with the reason
  // when it cannot be made here (network namespaces need root).
  static HttpsLab *Get(std::string *why_not);
  ~HttpsLab();

  const std::string &Namespace() const { return ns_; }
  const std::string &Authority() const { return ca_; }  // the test authority's certificate
  const std::string &Docroot() const { return docroot_; }
  std::string Requests() const;  // "host path" lines, one a request
  void ClearRequests() const;
  // Runs work on a thread that has entered the namespace.
  bool RunInside(const std::function<void()> &work) const;

 private:
  HttpsLab() = default;
  bool Start(std::string *why_not);

  std::string ns_, dir_, ca_, docroot_, log_, hosts_dir_;
  int server_ = -1;
  bool made_ns_ = false;
};

}  // namespace upd_test
