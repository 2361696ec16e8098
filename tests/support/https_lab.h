// A local HTTPS server on loopback, in a network namespace of its own, with
// certificates from a test authority made at run time: 127.0.0.1 holds a
// trusted certificate for the given host names, 127.0.0.2 one from an
// unknown authority, 127.0.0.4 a trusted one for another name. Inside the
// namespace the given names resolve to 127.0.0.1.
//
// Besides its fixed answers (https_server.py) the server serves a site for
// each host that has a folder Docroot()/sites/<host>: a path ending in '/'
// reads index.html there, a query string is part of the file name
// ("maps/index.html?n=red"), a file beside it named <file>.redirect answers
// with a redirect to the address it holds, <file>.once is served (and
// renamed to <file>.once.served) in place of the file the first time, for
// <file>.stall the answer stops after its first 64 KiB, and for
// <file>.trickle it is a 404 whose body comes two bytes a second. A release
// file of the docroot with a <file>.trickle beside it answers the same.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gvn_test {

class HttpsLab {
 public:
  // names: the hosts 127.0.0.1 answers for; release files are redirected to
  // redirect_host. Null with the reason when it cannot be made here (network
  // namespaces need root).
  static std::unique_ptr<HttpsLab> Start(const std::vector<std::string> &names, const std::string &redirect_host,
                                         std::string *why_not);
  ~HttpsLab();

  const std::string &Namespace() const { return ns_; }
  const std::string &Authority() const { return ca_; }  // the test authority's certificate
  const std::string &Docroot() const { return docroot_; }
  std::string Site(const std::string &host) const { return docroot_ + "/sites/" + host; }
  std::string Requests() const;  // "host path" lines, one a request
  void ClearRequests() const;
  // Runs work on a thread that has entered the namespace, where the names
  // resolve as inside it; threads it starts stay inside too.
  bool RunInside(const std::function<void()> &work) const;

 private:
  HttpsLab() = default;
  bool Launch(const std::vector<std::string> &names, const std::string &redirect_host, std::string *why_not);

  std::string ns_, dir_, ca_, docroot_, log_, hosts_dir_;
  int server_ = -1;
  bool made_ns_ = false;
};

}  // namespace gvn_test
